// The exported calls of libpicconv.so and the table of DIB handles.
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/imgconv/internal.h"

#define PICCONV_EXPORT extern "C" PICCONV_API

namespace picconv {

namespace {

// Handles are 0x4D000000 plus a running number of 24 bits, so they never
// meet the failure values, which all lie below 0x100000.
constexpr std::uint32_t kHandleBase = 0x4D000000u;
constexpr std::uint32_t kHandleMask = 0x00FFFFFFu;

class HandleTable {
 public:
  std::uint32_t Add(std::unique_ptr<Picture> pic) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pictures_.size() >= kHandleMask) return PICCONV_TOO_LARGE;
    std::uint32_t h;
    do {
      next_ = (next_ & kHandleMask) + 1;
      if (next_ > kHandleMask) next_ = 1;
      h = kHandleBase | next_;
    } while (pictures_.count(h));
    pictures_.emplace(h, std::move(pic));
    return h;
  }

  // The picture stays owned by the table; callers hold the lock object.
  const Picture* Find(std::uint32_t h, std::unique_lock<std::mutex>& lock) {
    lock = std::unique_lock<std::mutex>(mutex_);
    auto it = pictures_.find(h);
    return it == pictures_.end() ? nullptr : it->second.get();
  }

  bool Remove(std::uint32_t h) {
    std::unique_ptr<Picture> gone;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = pictures_.find(h);
    if (it == pictures_.end()) return false;
    gone = std::move(it->second);
    pictures_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, std::unique_ptr<Picture>> pictures_;
  std::uint32_t next_ = 0;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

// Runs a step that makes a picture and keeps it under a new handle; a step
// that runs out of memory gives PICCONV_TOO_LARGE, any other throw bad data.
template <typename Make>
std::uint32_t Keep(Make make) {
  try {
    auto pic = std::make_unique<Picture>();
    const Status st = make(*pic);
    if (st != kOk) return PublicStatus(st);
    return Table().Add(std::move(pic));
  } catch (const std::bad_alloc&) {
    return PICCONV_TOO_LARGE;
  } catch (...) {
    return PICCONV_BAD_DATA;
  }
}

// JPEG, PNG and GIF files are decoded as they are read, so the file is never
// held beside its picture.
using Decoder = Status (*)(Source&, Picture&);

std::uint32_t Read(const char* path, Decoder decode) {
  if (!path || !*path) return PICCONV_BAD_ARGUMENT;
  return Keep([&](Picture& pic) {
    FileSource file;
    const Status st = file.Open(path);
    return st != kOk ? st : decode(file, pic);
  });
}

std::uint32_t ReadBmp(const char* path) {
  if (!path || !*path) return PICCONV_BAD_ARGUMENT;
  return Keep([&](Picture& pic) { return ReadBmpFile(path, pic); });
}

// The encoders write the file as they go: no whole output is held, and a
// failed write removes what it had written.
template <typename Encode>
std::int32_t Write(const char* path, std::uint32_t dib, Encode encode) {
  if (!path || !*path) return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
  try {
    std::unique_lock<std::mutex> lock;
    const Picture* pic = Table().Find(dib, lock);
    if (!pic) return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
    FileSink out;
    Status st = out.Open(path);
    if (st == kOk) st = encode(*pic, out);
    GiveBackFreedMemory();
    if (st == kOk) st = out.Finish();
    if (st != kOk) out.Discard();
    return st == kOk ? PICCONV_OK : static_cast<std::int32_t>(st);
  } catch (const std::bad_alloc&) {
    return static_cast<std::int32_t>(PICCONV_TOO_LARGE);
  } catch (...) {
    return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
  }
}

}  // namespace

}  // namespace picconv

using namespace picconv;

PICCONV_EXPORT std::uint32_t JPGtoDIB(const char* path) { return Read(path, DecodeJpeg); }
PICCONV_EXPORT std::uint32_t PNGtoDIB(const char* path) { return Read(path, DecodePng); }
PICCONV_EXPORT std::uint32_t GIFtoDIB(const char* path) { return Read(path, DecodeGif); }
PICCONV_EXPORT std::uint32_t ToDIB(const char* path) { return ReadBmp(path); }

PICCONV_EXPORT std::int32_t DIBtoBMP(const char* path, std::uint32_t dib) {
  if (!path || !*path) return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
  try {
    std::unique_lock<std::mutex> lock;
    const Picture* pic = Table().Find(dib, lock);
    if (!pic) return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
    // The picture's rows are the file's; they are written as they are held.
    const Status st = WriteBmpFile(path, *pic);
    return st == kOk ? PICCONV_OK : static_cast<std::int32_t>(st);
  } catch (const std::bad_alloc&) {
    return static_cast<std::int32_t>(PICCONV_TOO_LARGE);
  }
}

PICCONV_EXPORT std::int32_t DIBtoJPG(const char* path, std::uint32_t dib, std::int32_t quality, std::int32_t) {
  if (quality < 1 || quality > 100) return static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
  return Write(path, dib,
               [quality](const Picture& p, FileSink& out) { return EncodeJpeg(p, quality, out); });
}

PICCONV_EXPORT std::int32_t DIBtoPNG(const char* path, std::uint32_t dib, std::int32_t) {
  return Write(path, dib, [](const Picture& p, FileSink& out) { return EncodePng(p, out); });
}

PICCONV_EXPORT std::int32_t DIBtoGIF(const char* path, std::uint32_t dib, std::int32_t) {
  return Write(path, dib, [](const Picture& p, FileSink& out) { return EncodeGif(p, out); });
}

PICCONV_EXPORT std::int32_t DeleteDIB(std::uint32_t dib) {
  return Table().Remove(dib) ? PICCONV_OK : static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT);
}
