// Shared pieces of the image-conversion library: the in-memory picture, file
// access by code-page-932 path, and the codecs over their libraries.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/filebuffers.h"
#include "platform/imgconv/picconv.h"

namespace picconv {

// An allocator whose elements made without a value are left as they are,
// so that sizing a buffer that is about to be filled writes nothing.
template <typename T>
struct LeftUnset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() = default;
  template <typename U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  // A buffer as large as a picture is a file buffer of the platform
  // (filebuffers.h), which the program's import takes again for the
  // window's list of the picture once the picture is given back.
  T* allocate(std::size_t n) {
    if (n * sizeof(T) >= vplat::kFileBufferBytes)
      if (void* p = vplat::MapFileBuffer(n * sizeof(T))) return static_cast<T*>(p);
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (vplat::IsFileBuffer(p)) return vplat::UnmapFileBuffer(p);
    std::allocator<T>::deallocate(p, n);
  }
};

// A decoded picture: 8-bit blue, green, red per pixel (the order of a
// 24-bit BMP's rows, so that its rows are written to a BMP file as they
// are), top row first, rows unpadded.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t, LeftUnset<std::uint8_t>> bgr;

  std::uint8_t* Row(int y) { return bgr.data() + static_cast<std::size_t>(y) * width * 3; }
  const std::uint8_t* Row(int y) const {
    return bgr.data() + static_cast<std::size_t>(y) * width * 3;
  }
};

using Bytes = std::vector<std::uint8_t>;

// Status of an internal step: 0 for success, else one of the failure values.
using Status = std::uint32_t;
constexpr Status kOk = 0xFFFFFFFFu;

// Most pixels one picture may hold (about 400 MB of RGB).
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

// The most pixels one byte of a file's data can stand for, in any of the
// formats read: deflate expands at most 1032 times (8 one-bit pixels a byte),
// a 12-bit LZW code stands for at most 4096 pixels, and a one-bit JPEG block
// code for at most 32 x 32 pixels (the coarsest subsampling).
constexpr std::int64_t kMaxPixelsPerByte = 16384;
// Pictures up to this many pixels are allocated whatever their data holds.
constexpr std::int64_t kFreePixels = std::int64_t{1} << 22;

// Checks the size and allocates the pixels. Returns kOk or a failure.
// `dataBytes` is the size of the file the pixels come from: a picture that
// claims far more pixels than that can describe is refused as bad data before
// anything is allocated. The pixels start white where the decoder may leave
// some of them as they are (`white`); otherwise they are left for the
// decoder to write, every one, before the picture is used.
enum class Fill { White, None };
Status AllocatePicture(Picture& pic, std::int64_t width, std::int64_t height, std::size_t dataBytes,
                       Fill fill);

// Composites a colour with 8-bit alpha over white, rounding to nearest.
inline std::uint8_t OverWhite(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// CP932 path with "\" separators -> path on disk (UTF-8, "/"), resolving
// existing components without regard to ASCII letter case. Empty on a path
// that is not valid CP932.
std::optional<std::string> DiskPath(const char* cp932);

// Reads a whole file (at most 1 GiB).
Status ReadWholeFile(const char* cp932, Bytes& out);

// Where a decoder's bytes come from: bytes in memory, or a file read a block
// at a time, so that decoding never holds the whole file.
class Source {
 public:
  virtual ~Source() = default;
  // Copies up to n bytes to p; fewer only at the end.
  virtual std::size_t Read(std::uint8_t* p, std::size_t n) = 0;
  // Passes over n bytes, or to the end when fewer are left.
  virtual void Skip(std::size_t n) = 0;
  // Bytes of the whole input.
  virtual std::size_t Size() const = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* p, std::size_t n) override;
  void Skip(std::size_t n) override { pos_ += std::min(n, bytes_.size() - pos_); }
  std::size_t Size() const override { return bytes_.size(); }

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

// A regular file of at most 1 GiB, by CP932 path.
class FileSource : public Source {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;
  // kOk, or the failure value ReadWholeFile gives for the same path.
  Status Open(const char* cp932);
  std::size_t Read(std::uint8_t* p, std::size_t n) override;
  void Skip(std::size_t n) override;
  std::size_t Size() const override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};
// Writes a whole file; a failed write removes what it had written.
Status WriteWholeFile(const char* cp932, const Bytes& data);
// Writes the picture as a 24-bit BMP file: the 54 header bytes, then its rows
// bottom row first, each padded to 4 bytes, straight from the picture. A
// failed write removes what it had written; so does a write that finds the
// thread past its deadline of processor time between its batches of rows
// (PICCONV_BAD_DATA).
Status WriteBmpFile(const char* cp932, const Picture& pic);

// Codecs. Decoders fill a picture from a file's bytes (read as they go, or
// in memory); encoders fill file bytes.
Status DecodeJpeg(Source& file, Picture& pic);
Status EncodeJpeg(const Picture& pic, int quality, Bytes& out);
Status DecodePng(Source& file, Picture& pic);
Status EncodePng(const Picture& pic, Bytes& out);
Status DecodeGif(Source& file, Picture& pic);
Status EncodeGif(const Picture& pic, Bytes& out);
inline Status DecodeJpeg(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodeJpeg(in, pic);
}
inline Status DecodePng(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodePng(in, pic);
}
inline Status DecodeGif(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodeGif(in, pic);
}
Status DecodeBmp(const Bytes& file, Picture& pic);
// The 54 header bytes of the 24-bit BMP file of a picture of width x
// height; false when its size does not fit the file's 32-bit fields.
constexpr std::size_t kBmpHeaderBytes = 54;
bool BmpFileHeader(int width, int height, std::uint8_t (&out)[kBmpHeaderBytes]);

// Palette of at most 256 colours and one index per pixel. Exact when the
// picture has 256 colours or fewer; otherwise median cut with Floyd-Steinberg
// error diffusion.
struct Indexed {
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint8_t> index;     // width * height, top row first
};
Indexed Quantize(const Picture& pic);

}  // namespace picconv
