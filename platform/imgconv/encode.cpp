// What the writers share: the file an encoder writes as it goes, the number
// of workers it may run, and the read of the BMP work file a save hands over.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/fileio.h"
#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

constexpr std::size_t kSinkBuffer = vplat::kLargestWriteCall;

// Writes every byte of [p, p + n), however few each call takes.
bool WriteFully(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, std::min(n, vplat::kLargestWriteCall));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}


std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Reads the rows of a plain 24-bit bottom-up BMP file; PICCONV_UNSUPPORTED
// when the file is of another kind, which DecodeBmp then reads.
Status ReadPlainBmp(const std::string& disk, Picture& pic) {
  const int fd = ::open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PICCONV_CANNOT_OPEN;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return PICCONV_CANNOT_OPEN;
  std::uint8_t head[kBmpHeaderBytes];
  iovec headSpan{head, sizeof head};
  if (!MoveAllSpans(fd, &headSpan, 1, ::readv)) return PICCONV_UNSUPPORTED;
  const std::int32_t width = static_cast<std::int32_t>(U32(head + 18));
  const std::int32_t height = static_cast<std::int32_t>(U32(head + 22));
  const bool plain = head[0] == 'B' && head[1] == 'M' && U32(head + 10) == kBmpHeaderBytes && U32(head + 14) == 40 &&
                     width >= 1 && height >= 1 && (head[26] | head[27] << 8) == 1 && (head[28] | head[29] << 8) == 24 &&
                     U32(head + 30) == 0;
  if (!plain) return PICCONV_UNSUPPORTED;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  const std::size_t pad = (4 - rowBytes % 4) % 4;
  const std::uint64_t rows = (rowBytes + pad) * static_cast<std::uint64_t>(height);
  if (static_cast<std::uint64_t>(st.st_size) < kBmpHeaderBytes + rows) return PICCONV_UNSUPPORTED;
  // The file's rows, padded or not, are the picture's rows as they lie in
  // the file, a stride of the padded row apart: the file is mapped rather
  // than read into a copy, and the pages come in as an encoder reads them
  // (and go as it gives them back).
  if (width <= PICCONV_MAX_SIDE && height <= PICCONV_MAX_SIDE &&
      static_cast<std::int64_t>(width) * height <= kMaxPixels) {
    const auto mapBytes = static_cast<std::size_t>(kBmpHeaderBytes + rows);
    void* map = ::mmap(nullptr, mapBytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      pic.width = width;
      pic.height = height;
      pic.stride = rowBytes + pad;
      pic.bottomUp = true;
      pic.bgr.adopt(static_cast<std::uint8_t*>(map), mapBytes, kBmpHeaderBytes, static_cast<std::size_t>(rows));
      return kOk;
    }
  }
  const Status alloc = AllocatePicture(pic, width, height, static_cast<std::size_t>(st.st_size), Fill::None);
  if (alloc != kOk) return alloc;
  // Where the kernel offers large pages on request, the whole 2 MB pieces of
  // the picture take them as the rows are read in: a fault each instead of
  // one for every 4 KB.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(pic.bgr.data());
  const std::uintptr_t from = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t to = (begin + pic.bgr.size()) & ~(kLargePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // The file's rows, bottom row first, land in the picture's rows; the
  // padding after each goes to a scrap, a batch of rows a call.
  std::uint8_t scrap[3];
  constexpr int kMaxSpans = IOV_MAX;
  iovec spans[kMaxSpans];
  int count = 0;
  for (int y = pic.height - 1; y >= 0; --y) {
    spans[count++] = {pic.Row(y), rowBytes};
    if (pad != 0) spans[count++] = {scrap, pad};
    if (count > kMaxSpans - 2 || y == 0) {
      if (!MoveAllSpans(fd, spans, count, ::readv)) return PICCONV_BAD_DATA;
      count = 0;
    }
  }
  return kOk;
}

}  // namespace

void PixelBytes::adopt(std::uint8_t* map, std::size_t mapBytes, std::size_t skip, std::size_t n) {
  clear();
  map_ = map;
  mapBytes_ = mapBytes;
  mapSkip_ = skip;
  size_ = n;
}

void PixelBytes::unmap() {
  ::munmap(map_, mapBytes_);
  map_ = nullptr;
  mapBytes_ = mapSkip_ = 0;
}

void PixelBytes::forget(std::size_t from, std::size_t to) const {
  if (!map_ || from >= to) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto a = reinterpret_cast<std::uintptr_t>(map_ + mapSkip_ + from);
  const auto b = reinterpret_cast<std::uintptr_t>(map_ + mapSkip_ + std::min(to, size_));
  const std::uintptr_t first = (a + page - 1) & ~(page - 1);
  const std::uintptr_t last = b & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

FileSink::~FileSink() { Discard(); }

Status FileSink::Open(const char* cp932) {
  Discard();
  auto path = DiskPath(cp932);
  if (!path) return cp932 && *cp932 ? PICCONV_CANNOT_OPEN : PICCONV_BAD_ARGUMENT;
  fd_ = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return PICCONV_CANNOT_OPEN;
  path_ = *path;
  failed_ = false;
  buffer_.clear();
  buffer_.reserve(kSinkBuffer);
  return kOk;
}

bool FileSink::Drain() {
  if (!failed_ && !buffer_.empty() && !WriteFully(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool FileSink::Put(const std::uint8_t* p, std::size_t n) {
  if (fd_ < 0 || failed_) return false;
  if (buffer_.size() + n > kSinkBuffer && !Drain()) return false;
  // A large piece goes to the file as it is.
  if (n >= kSinkBuffer) {
    if (!WriteFully(fd_, p, n)) failed_ = true;
    return !failed_;
  }
  buffer_.insert(buffer_.end(), p, p + n);
  return true;
}

Status FileSink::Finish() {
  if (fd_ < 0) return PICCONV_CANNOT_OPEN;
  const bool drained = Drain();
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!drained || !closed) {
    ::unlink(path_.c_str());
    return PICCONV_CANNOT_OPEN;
  }
  path_.clear();
  return kOk;
}

void FileSink::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
  path_.clear();
}

int EncoderHelpers(std::size_t jobs) {
  if (jobs < 2) return 0;
  const unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t most = std::min<std::size_t>({7, cpus - 1, jobs - 1});
  return static_cast<int>(most);
}

Status MakeInOrder(std::size_t count, const std::function<Status(std::size_t, int)>& make,
                   const std::function<bool(std::size_t)>& put) {
  const int helpers = EncoderHelpers(count);
  const std::size_t ahead = 2 * static_cast<std::size_t>(helpers + 1);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> made(count, false);
  std::size_t taken = 0, written = 0;
  bool stop = false;
  Status failed = kOk;

  // Takes pieces in order while the window allows; the caller (hand 0) also
  // puts the made ones and ends the work when all are put or one failed.
  auto work = [&](int hand) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (hand == 0) {
        while (failed == kOk && written < count && made[written]) {
          const std::size_t piece = written;
          lock.unlock();
          const bool ok = put(piece);
          lock.lock();
          if (!ok && failed == kOk) failed = PICCONV_CANNOT_OPEN;
          ++written;
          changed.notify_all();
        }
        if (failed != kOk || written == count) {
          stop = true;
          changed.notify_all();
          return;
        }
      } else if (stop || failed != kOk || taken == count) {
        return;
      }
      if (taken < count && taken < written + ahead) {
        const std::size_t piece = taken++;
        lock.unlock();
        Status st;
        try {
          st = make(piece, hand);
        } catch (const std::bad_alloc&) {
          st = PICCONV_TOO_LARGE;
        } catch (...) {
          st = PICCONV_BAD_ARGUMENT;
        }
        lock.lock();
        if (st != kOk && failed == kOk) failed = st;
        made[piece] = true;
        changed.notify_all();
        continue;
      }
      changed.wait(lock);
    }
  };

  std::vector<std::thread> threads;
  for (int hand = 1; hand <= helpers; ++hand) {
    try {
      threads.emplace_back(work, hand);
    } catch (const std::system_error&) {
      break;  // fewer hands do the work
    }
  }
  work(0);
  for (std::thread& t : threads) t.join();
  return failed;
}

Status ReadBmpFile(const char* cp932, Picture& pic) {
  auto disk = DiskPath(cp932);
  if (!disk) return cp932 && *cp932 ? PICCONV_CANNOT_OPEN : PICCONV_BAD_ARGUMENT;
  const Status plain = ReadPlainBmp(*disk, pic);
  if (plain != PICCONV_UNSUPPORTED) return plain;
  Bytes file;
  const Status read = ReadWholeFile(cp932, file);
  return read != kOk ? read : DecodeBmp(file, pic);
}

}  // namespace picconv
