// What the writers share: the file an encoder writes as it goes, the number
// of workers it may run, and the read of the BMP work file a save hands over.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
#include <utility>
#include <vector>

#include "platform/core/fileio.h"
#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

// What a file sink gathers of small pieces before it writes them; a piece
// of this size or more goes to the file as it is.
constexpr std::size_t kSinkBuffer = std::size_t{64} << 10;

// The files of the pictures ReadPlainBmp maps, by the first byte of their
// mapped rows: each stays open for as long as its mapping lives, for the
// encoders' RowReader.
struct MappedFile {
  const std::uint8_t* rows;
  int fd;
  off_t at;  // where the rows start in the file
};
struct MappedFiles {
  std::mutex mutex;
  std::vector<MappedFile> files;
};
MappedFiles& Mapped() {
  static auto* files = new MappedFiles;  // never destroyed: pictures may outlive it
  return *files;
}

bool RememberMappedFile(const std::uint8_t* rows, int fd, off_t at) {
  MappedFiles& m = Mapped();
  std::lock_guard<std::mutex> lock(m.mutex);
  try {
    m.files.push_back({rows, fd, at});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ForgetMappedFile(const std::uint8_t* rows) {
  MappedFiles& m = Mapped();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (auto it = m.files.begin(); it != m.files.end(); ++it)
    if (it->rows == rows) {
      ::close(it->fd);
      m.files.erase(it);
      return;
    }
}

// The file of the mapped rows and where they start in it; fd -1 when the
// rows are not a mapped file's.
MappedFile FileOf(const std::uint8_t* rows) {
  MappedFiles& m = Mapped();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (const MappedFile& f : m.files)
    if (f.rows == rows) return f;
  return {rows, -1, 0};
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
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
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
    // The file stays open beside its mapping: the encoders read the rows
    // from it (RowReader).
    void* map = ::mmap(nullptr, mapBytes, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      auto* bytes = static_cast<std::uint8_t*>(map);
      if (RememberMappedFile(bytes + kBmpHeaderBytes, fd, kBmpHeaderBytes)) {
        closer.fd = -1;
        pic.width = width;
        pic.height = height;
        pic.stride = rowBytes + pad;
        pic.bottomUp = true;
        pic.bgr.adopt(bytes, mapBytes, kBmpHeaderBytes, static_cast<std::size_t>(rows));
        return kOk;
      }
      ::munmap(map, mapBytes);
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
  ForgetMappedFile(map_ + mapSkip_);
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
  if (!failed_ && !buffer_.empty() && !vplat::WriteFully(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool FileSink::Put(const std::uint8_t* p, std::size_t n) {
  if (fd_ < 0 || failed_) return false;
  if (buffer_.size() + n > kSinkBuffer && !Drain()) return false;
  // A large piece goes to the file as it is.
  if (n >= kSinkBuffer) {
    if (!vplat::WriteFully(fd_, p, n)) failed_ = true;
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

namespace {

// The processors this thread may run on, as its affinity mask has them (a
// process started with taskset, or in a container limited to a few, may use
// fewer than the machine has), at least one. Where the mask cannot be read,
// every processor the machine has online.
unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A machine of more processors than the fixed set holds: a larger one.
  for (int n = 2 * CPU_SETSIZE; errno == EINVAL && n <= (1 << 16); n *= 2) {
    cpu_set_t* big = CPU_ALLOC(n);
    if (big == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(n);
    CPU_ZERO_S(bytes, big);
    const bool read = sched_getaffinity(0, bytes, big) == 0;
    const int count = read ? CPU_COUNT_S(bytes, big) : 0;
    CPU_FREE(big);
    if (read) return std::max(1, count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int EncoderHelpers(std::size_t jobs, int most) {
  if (jobs < 2 || most < 1) return 0;
  const unsigned cpus = UsableProcessors();
  const std::size_t n = std::min<std::size_t>({static_cast<std::size_t>(most), cpus - 1, jobs - 1});
  return static_cast<int>(n);
}

struct Turn::Order {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t taken = 0;    // pieces handed out
  std::size_t written = 0;  // pieces whose bytes are all written
  Status failed = kOk;
};

bool Turn::Wait() {
  if (mine_) return true;
  std::unique_lock<std::mutex> lock(order_.mutex);
  order_.changed.wait(lock, [this] { return order_.written == piece_ || order_.failed != kOk; });
  mine_ = order_.failed == kOk;
  return mine_;
}

Status MakeInTurn(std::size_t count, int hands, const std::function<Status(std::size_t, int, Turn&)>& make) {
  Turn::Order order;
  auto work = [&](int hand) {
    for (;;) {
      std::size_t piece;
      {
        std::lock_guard<std::mutex> lock(order.mutex);
        if (order.failed != kOk || order.taken == count) return;
        piece = order.taken++;
      }
      Turn turn(order, piece);
      Status st;
      try {
        st = make(piece, hand, turn);
      } catch (const std::bad_alloc&) {
        st = PICCONV_TOO_LARGE;
      } catch (...) {
        st = PICCONV_BAD_ARGUMENT;
      }
      // A piece that wrote nothing still waits for its turn to pass it on.
      if (st == kOk && !turn.Wait()) return;
      std::lock_guard<std::mutex> lock(order.mutex);
      if (st != kOk) {
        if (order.failed == kOk) order.failed = st;
      } else {
        order.written = piece + 1;
      }
      order.changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (int hand = 1; hand < hands; ++hand) {
    try {
      threads.emplace_back(work, hand);
    } catch (const std::system_error&) {
      break;  // fewer hands do the work
    }
  }
  work(0);
  for (std::thread& t : threads) t.join();
  return order.failed;
}

RowReader::RowReader(const Picture& pic) : pic_(pic) {
  if (!pic.bgr.mapped()) return;
  const MappedFile file = FileOf(pic.bgr.data());
  fd_ = file.fd;
  at_ = file.at;
  if (fd_ >= 0) row_.reset(new std::uint8_t[3 * static_cast<std::size_t>(pic.width)]);
}

const std::uint8_t* RowReader::Row(int y) {
  if (!pic_.bgr.mapped() || fd_ < 0) return pic_.Row(y);
  const long long at = at_ + static_cast<long long>(pic_.RowAt(y));
  return vplat::ReadFullyAt(fd_, row_.get(), pic_.RowBytes(), at) ? row_.get() : nullptr;
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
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
