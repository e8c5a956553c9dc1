// File access for the image library: CP932 paths to disk paths, whole-file
// reads and writes.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/core/cputime.h"
#include "platform/core/fileio.h"
#include "platform/imgconv/internal.h"

namespace picconv {

bool MoveAllSpans(int fd, iovec* spans, int count, ssize_t (*move)(int, const iovec*, int)) {
  while (count > 0) {
    const ssize_t n = move(fd, spans, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    std::size_t done = static_cast<std::size_t>(n);
    while (count > 0 && done >= spans->iov_len) {
      done -= spans->iov_len;
      ++spans;
      --count;
    }
    if (count > 0) {
      spans->iov_base = static_cast<std::uint8_t*>(spans->iov_base) + done;
      spans->iov_len -= done;
    }
  }
  return true;
}

namespace {

constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;

std::optional<std::string> Cp932ToUtf8(const char* text) {
  // The strings are made before the converter is opened, so that a copy
  // failing for memory leaves no converter open.
  std::string in(text);
  std::string out(in.size() * 3 + 4, '\0');
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char* src = in.data();
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || srcLeft != 0) return std::nullopt;
  out.resize(out.size() - dstLeft);
  return out;
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Finds an entry of `dir` whose name equals `name` without regard to ASCII
// case, the first by sorted name when several do. Empty when there is none.
std::string FindFolded(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (found.empty() || found > e->d_name)) {
      found = e->d_name;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::optional<std::string> DiskPath(const char* cp932) {
  if (!cp932 || !*cp932) return std::nullopt;
  auto utf8 = Cp932ToUtf8(cp932);
  if (!utf8) return std::nullopt;
  // A 0x5C that is the second byte of a double-byte character has become part
  // of a multi-byte UTF-8 sequence, so every "\" left is a separator.
  for (char& c : *utf8) {
    if (c == '\\') c = '/';
  }
  if (Exists(*utf8)) return utf8;

  // Walk the components, replacing each one that is missing by an entry of
  // the same name in another letter case.
  std::string result;
  std::size_t pos = 0;
  const std::string& p = *utf8;
  if (p[0] == '/') {
    result = "/";
    pos = 1;
  }
  bool resolving = true;
  while (pos <= p.size()) {
    std::size_t slash = p.find('/', pos);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(pos, slash - pos);
    if (!part.empty()) {
      std::string candidate = result + part;
      if (resolving && !Exists(candidate) && part != "." && part != "..") {
        std::string folded = FindFolded(result, part);
        if (!folded.empty()) {
          candidate = result + folded;
        } else {
          resolving = false;
        }
      }
      result = candidate;
    }
    if (slash < p.size()) result += '/';
    pos = slash + 1;
  }
  return result;
}

namespace {

// Opens a regular file of at most kMaxFileBytes for reading, by CP932 path.
// Non-blocking, so that a pipe or device name cannot hang the caller.
Status OpenForReading(const char* cp932, int& fd, std::size_t& size) {
  auto path = DiskPath(cp932);
  if (!path) return cp932 && *cp932 ? PICCONV_CANNOT_OPEN : PICCONV_BAD_ARGUMENT;
  fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return PICCONV_CANNOT_OPEN;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return PICCONV_CANNOT_OPEN;
  }
  if (st.st_size > kMaxFileBytes) {
    close(fd);
    return PICCONV_TOO_LARGE;
  }
  size = static_cast<std::size_t>(st.st_size);
  return kOk;
}

}  // namespace

Status ReadWholeFile(const char* cp932, Bytes& out) {
  int fd = -1;
  std::size_t size = 0;
  const Status opened = OpenForReading(cp932, fd, size);
  if (opened != kOk) return opened;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    close(fd);
    return PICCONV_TOO_LARGE;
  }
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return PICCONV_CANNOT_OPEN;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  out.resize(got);
  return kOk;
}

std::size_t MemorySource::Read(std::uint8_t* p, std::size_t n) {
  n = std::min(n, bytes_.size() - pos_);
  if (n != 0) std::memcpy(p, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

FileSource::~FileSource() {
  if (file_) std::fclose(file_);
}

Status FileSource::Open(const char* cp932) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  int fd = -1;
  const Status opened = OpenForReading(cp932, fd, size_);
  if (opened != kOk) return opened;
  file_ = fdopen(fd, "rb");
  if (!file_) {
    close(fd);
    size_ = 0;
    return PICCONV_CANNOT_OPEN;
  }
  return kOk;
}

std::size_t FileSource::Read(std::uint8_t* p, std::size_t n) {
  // A read error ends the input as its end would (the decoders then find
  // the file cut short).
  return file_ && n != 0 ? std::fread(p, 1, n, file_) : 0;
}

void FileSource::Skip(std::size_t n) {
  if (!file_ || n == 0) return;
  const off_t at = ftello(file_);
  if (at < 0) return;
  const off_t to = static_cast<off_t>(std::min<std::uint64_t>(size_, static_cast<std::uint64_t>(at) + n));
  if (to > at) fseeko(file_, to, SEEK_SET);
}

Status WriteWholeFile(const char* cp932, const Bytes& data) {
  auto path = DiskPath(cp932);
  if (!path) return cp932 && *cp932 ? PICCONV_CANNOT_OPEN : PICCONV_BAD_ARGUMENT;
  FILE* f = std::fopen(path->c_str(), "wb");
  if (!f) return PICCONV_CANNOT_OPEN;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) {
    std::remove(path->c_str());
    return PICCONV_CANNOT_OPEN;
  }
  return kOk;
}

Status WriteBmpFile(const char* cp932, const Picture& pic) {
  std::uint8_t head[kBmpHeaderBytes];
  if (!BmpFileHeader(pic.width, pic.height, head)) return PICCONV_TOO_LARGE;
  auto path = DiskPath(cp932);
  if (!path) return cp932 && *cp932 ? PICCONV_CANNOT_OPEN : PICCONV_BAD_ARGUMENT;
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return PICCONV_CANNOT_OPEN;
  // The rows go to the file from where the picture holds them, bottom row
  // first, each followed by its padding, a batch of rows a call. Before each
  // batch the thread's deadline is asked: a write past it gives up and
  // leaves no file.
  static const std::uint8_t kPadding[3] = {0, 0, 0};
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(pic.width);
  const std::size_t pad = (4 - rowBytes % 4) % 4;
  // At most IOV_MAX spans and at most vplat::kLargestWriteCall bytes a call
  // (a row is at most 3 x 32767 bytes, so every batch holds rows whole).
  constexpr int kMaxSpans = IOV_MAX;
  iovec spans[kMaxSpans];
  spans[0] = {head, sizeof head};
  int count = 1;
  std::size_t batch = sizeof head;
  bool ok = true, late = false;
  for (int y = pic.height - 1; ok && y >= 0; --y) {
    spans[count++] = {const_cast<std::uint8_t*>(pic.Row(y)), rowBytes};
    if (pad != 0) spans[count++] = {const_cast<std::uint8_t*>(kPadding), pad};
    batch += rowBytes + pad;
    if (count > kMaxSpans - 2 || batch + rowBytes + pad > vplat::kLargestWriteCall || y == 0) {
      late = vplat::PastCpuDeadline();
      ok = !late && MoveAllSpans(fd, spans, count, ::writev);
      count = 0;
      batch = 0;
    }
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path->c_str());
    return late ? PICCONV_BAD_DATA : PICCONV_CANNOT_OPEN;
  }
  return kOk;
}

Status AllocatePicture(Picture& pic, std::int64_t width, std::int64_t height, std::size_t dataBytes,
                       Fill fill) {
  if (width < 1 || height < 1) return PICCONV_BAD_DATA;
  if (width > PICCONV_MAX_SIDE || height > PICCONV_MAX_SIDE || width * height > kMaxPixels) {
    return PICCONV_TOO_LARGE;
  }
  std::int64_t describable = std::max(kFreePixels, static_cast<std::int64_t>(dataBytes) * kMaxPixelsPerByte);
  if (width * height > describable) return PICCONV_BAD_DATA;
  try {
    const std::size_t bytes = static_cast<std::size_t>(width * height * 3);
    if (fill == Fill::White) {
      // Whitened a megabyte at a time, the deadline asked between: the
      // picture of a large screen takes a good part of a deadline to fill,
      // and a decoder asks it only once its reads begin.
      pic.bgr.resize(bytes);
      constexpr std::size_t kBand = std::size_t{1} << 20;
      for (std::size_t at = 0; at < bytes; at += kBand) {
        if (vplat::PastCpuDeadline()) {
          pic.bgr.clear();
          return kPastDeadline;
        }
        std::memset(pic.bgr.data() + at, 0xFF, std::min(kBand, bytes - at));
      }
    } else {
      // Only the size: the decoder writes every byte before anything reads
      // it, so the pages are first touched as the rows come in.
      pic.bgr.resize(bytes);
    }
  } catch (const std::bad_alloc&) {
    return PICCONV_TOO_LARGE;
  }
  pic.width = static_cast<int>(width);
  pic.height = static_cast<int>(height);
  pic.stride = pic.RowBytes();
  return kOk;
}

}  // namespace picconv
