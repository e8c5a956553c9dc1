/*
 * Offers two separate sets of file operations on POSIX descriptors. Numbered files live in Table:
 * Open adds an entry, later calls look it up by number, work from the position kept in it and
 * raise run-time errors, and Close drops it. Low-level files live in LowHandles, leave the
 * position to the system and report failure as -1. The descriptor helpers further down deal with
 * short transfers, interrupted calls and names that are not regular files.
 */
#include "platform/core/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <map>

#include "platform/core/cp932.h"
#include "platform/core/errors.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"

namespace vplat {
namespace {

constexpr int kMaxFileNumber = 511;

struct OpenFile {
  OpenMode mode;
  // Stays -1 for Input, whose file is closed again as soon as its content is loaded.
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  // Reads and writes go through pread and pwrite at this position, so the descriptor's own offset
  // plays no part; for Input it is an index into content.
  long long pos = 0;      // 0-based byte position
  long long recLen = 128;
  std::string content;    // Input mode: the whole file
};

std::map<int, OpenFile>& Table() {
  static std::map<int, OpenFile> t;
  return t;
}

// The reference stays good while other numbers are opened or closed, as map entries do not move,
// but not once this number is closed.
OpenFile& Lookup(int fn) {
  auto it = Table().find(fn);
  if (fn < 1 || fn > kMaxFileNumber || it == Table().end()) Raise(err::kBadFileNumber);
  return it->second;
}

// Tells a missing file from a missing directory, as ENOENT stands for both. For "a/b.txt" it looks
// at "a", for "/b.txt" at "/"; a name without a slash lies in the current directory.
bool ParentExists(const std::string& disk) {
  auto slash = disk.rfind('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : disk.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void RaiseOpenError(int e, const std::string& disk, int missingFileError) {
  switch (e) {
    case ENOENT: Raise(ParentExists(disk) ? missingFileError : err::kPathNotFound);
    case ENOTDIR: Raise(err::kPathNotFound);
    case EMFILE:
    case ENFILE: Raise(err::kTooManyFiles);
    case ENOSPC: Raise(err::kDiskFull);
    default: Raise(err::kPathFileAccess);
  }
}

long long FileSize(const OpenFile& f) {
  // Input has no descriptor left to ask.
  if (f.mode == OpenMode::Input) return static_cast<long long>(f.content.size());
  struct stat st;
  if (::fstat(f.fd, &st) != 0) Raise(err::kDeviceIO);
  return st.st_size;
}

// Writes at f.pos and moves it only when every byte is out. After an error the position is still
// at the start, though part of the data may be in the file.
void WriteAll(OpenFile& f, const void* data, std::size_t bytes) {
  auto p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < bytes) {
    // pwrite may take fewer bytes than asked, so each round goes on from what is done so far.
    ssize_t n = ::pwrite(f.fd, p + done, std::min(bytes - done, kLargestWriteCall), static_cast<off_t>(f.pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Raise(errno == ENOSPC ? err::kDiskFull : err::kDeviceIO);
    }
    done += static_cast<std::size_t>(n);
  }
  f.pos += static_cast<long long>(bytes);
}

constexpr long long kMaxOffset = std::numeric_limits<long long>::max();

// Byte position of record `position` (1-based) of a file with records of
// `recLen` bytes; error 63 when it lies beyond any file this system can hold.
long long RecordStart(long long position, long long recLen) {
  // Dividing keeps the test itself from overflowing; recLen is at least 1 because Open sees to it.
  // With records of 128 bytes, record 3 starts at byte 256.
  if (position - 1 > kMaxOffset / recLen) Raise(err::kBadRecordNumber);
  return (position - 1) * recLen;
}

// Where a Get or Put of `bytes` bytes at `position` (0: the current
// position) starts; error 63 when the access or the position after it would
// end beyond any file.
long long AccessStart(const OpenFile& f, long long position, std::size_t bytes) {
  long long at = position == 0 ? f.pos : RecordStart(position, f.recLen);
  // A Random access moves on by a whole record even when it transfers less, so the larger of the
  // two lengths has to fit. The inner min keeps a huge size from turning negative in the cast.
  long long span = std::max<long long>(f.recLen, static_cast<long long>(std::min<std::size_t>(bytes, kMaxOffset)));
  if (at > kMaxOffset - span) Raise(err::kBadRecordNumber);
  return at;
}

// Wildcard match of CP932 names (one character an element), "*" and "?"
// standing for characters, ASCII letters compared without case. Greedy with
// one backtracking point, the latest "*": a later star can take over whatever
// an earlier one would have, so time is at most pattern x name steps.
bool Match(const std::vector<std::string>& pat, const std::vector<std::string>& name) {
  auto same = [](const std::string& p, const std::string& n) {
    if (p == "?") return true;
    // Double-byte characters must be equal as they stand; folding one of their bytes as a letter
    // would make different characters match.
    if (p.size() != 1 || n.size() != 1) return p == n;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(p[0]) == lower(n[0]);
  };
  // star equal to pat.size() means that no "*" has been met yet; mark is where the name goes on
  // after what the latest star has taken.
  std::size_t pi = 0, ni = 0, star = pat.size(), mark = 0;
  while (ni < name.size()) {
    if (pi < pat.size() && pat[pi] == "*") {
      star = pi++;
      mark = ni;
    } else if (pi < pat.size() && same(pat[pi], name[ni])) {
      ++pi;
      ++ni;
    } else if (star != pat.size()) {
      // The latest star takes one more character and the rest is tried again. For "a*c" and "abcc"
      // it first takes nothing, then "b", and as a "c" is left over, "bc", after which the last
      // "c" matches.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < pat.size() && pat[pi] == "*") ++pi;
  // Pattern left over means that the name was too short: "a?" does not match "a".
  return pi == pat.size();
}

}  // namespace

WriteField::WriteField(long long v) : text(NumText(v)), quoted(false) {}
WriteField::WriteField(double v) : text(NumText(v)), quoted(false) {}

// Reserves nothing: two calls without an Open between them return the same number.
int FreeFile() {
  for (int fn = 1; fn <= kMaxFileNumber; ++fn)
    if (!Table().count(fn)) return fn;
  Raise(err::kTooManyFiles);
}

// The entry is built locally and enters the table last, so a failed Open leaves the number free.
// The file itself may by then have been created or emptied.
void Open(std::string_view name, OpenMode mode, int fileNumber, OpenAccess access, int recordLength) {
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) Raise(err::kBadFileNumber);
  if (Table().count(fileNumber)) Raise(err::kFileAlreadyOpen);
  if (mode == OpenMode::Random && recordLength < 1) Raise(err::kBadRecordLength);
  std::string disk = ToDiskPath(name);
  if (disk.empty()) Raise(err::kBadFileNumber);
  struct stat st;
  bool exists = ::stat(disk.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) Raise(err::kPathFileAccess);

  OpenFile f;
  f.mode = mode;
  // Records of one byte let Seek and RecordStart treat positions in the other modes as plain byte
  // numbers.
  f.recLen = mode == OpenMode::Random ? recordLength : 1;
  int flags = O_CLOEXEC;
  int missing = err::kFileNotFound;
  switch (mode) {
    case OpenMode::Input: flags |= O_RDONLY; break;
    case OpenMode::Output: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    // No O_APPEND is needed: pos is set to the file's size below, and writing goes on from there.
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT; break;
    case OpenMode::Binary:
    case OpenMode::Random:
      switch (access) {
        // Read access creates nothing, so the file can turn out to be missing, which is error 63
        // here instead of 53.
        case OpenAccess::Read: flags |= O_RDONLY; missing = err::kBadRecordNumber; break;
        case OpenAccess::Write: flags |= O_WRONLY | O_CREAT; break;
        default: flags |= O_RDWR | O_CREAT; break;
      }
      break;
  }
  // A file opened only to be read is read only when it is a regular file.
  const bool readOnly = (flags & O_ACCMODE) == O_RDONLY;
  int fd = readOnly ? OpenRegularFileForReading(disk) : ::open(disk.c_str(), flags, 0666);
  // Falls back only when the caller named no access. canWrite then comes out false, and a later
  // Put raises 54.
  if (fd < 0 && errno == EACCES && exists && (mode == OpenMode::Binary || mode == OpenMode::Random) &&
      access == OpenAccess::Default) {
    fd = OpenRegularFileForReading(disk);  // a read-only file opens for reading
  }
  if (fd < 0) RaiseOpenError(errno, disk, missing);
  // The descriptor is the table's once its entry stands: until then it is
  // closed on every way out (a read that fails, no memory for the content or
  // for the table's entry).
  int owned = fd;
  try {
    // The descriptor is asked, as the fallback may have opened it with less access than flags
    // says.
    int acc = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    f.fd = fd;
    f.canRead = acc == O_RDONLY || acc == O_RDWR;
    f.canWrite = acc == O_WRONLY || acc == O_RDWR;
    if (mode == OpenMode::Input) {
      // The file is loaded whole in pieces of 64 KB, so LineInput and Eof work from memory and do
      // not see later changes on disk.
      char buf[65536];
      for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Raise(err::kDeviceIO);
        if (n == 0) break;
        f.content.append(buf, static_cast<std::size_t>(n));
      }
      ::close(fd);
      // If the table's entry cannot be made after this, the catch must not close the same
      // descriptor number a second time.
      owned = -1;
      f.fd = -1;
    } else if (mode == OpenMode::Append) {
      f.pos = FileSize(f);
    }
    Table().emplace(fileNumber, std::move(f));
  } catch (...) {
    if (owned >= 0) ::close(owned);
    throw;
  }
}

// Closing a number that is not open does nothing.
void Close(int fileNumber) {
  auto it = Table().find(fileNumber);
  if (it == Table().end()) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  Table().erase(it);
}

// Takes the first entry afresh each round, since Close erases it and would leave a kept iterator
// dangling.
void CloseAll() {
  while (!Table().empty()) Close(Table().begin()->first);
}

// The position moves only after a complete read; when the read fails, data may already be partly
// filled.
void Get(int fileNumber, long long position, void* data, std::size_t bytes) {
  OpenFile& f = Lookup(fileNumber);
  if (f.mode != OpenMode::Binary && f.mode != OpenMode::Random) Raise(err::kBadFileMode);
  if (!f.canRead) Raise(err::kBadFileMode);
  if (position < 0) Raise(err::kBadRecordNumber);
  if (f.mode == OpenMode::Random && static_cast<long long>(bytes) > f.recLen) Raise(err::kBadRecordLength);
  long long at = AccessStart(f, position, bytes);
  // Only the bytes asked for have to exist, so a last record that the file cuts short can still be
  // read in part.
  if (at + static_cast<long long>(bytes) > FileSize(f)) Raise(err::kBadFileMode);
  if (!ReadFullyAt(f.fd, data, bytes, at)) Raise(err::kDeviceIO);
  // With records of 128 bytes, reading 100 bytes of record 2 starts at 128 and leaves the position
  // at 256, the start of record 3.
  f.pos = at + (f.mode == OpenMode::Random ? f.recLen : static_cast<long long>(bytes));
}

void Put(int fileNumber, long long position, const void* data, std::size_t bytes) {
  OpenFile& f = Lookup(fileNumber);
  if (f.mode != OpenMode::Binary && f.mode != OpenMode::Random) Raise(err::kBadFileMode);
  if (!f.canWrite) Raise(err::kBadFileMode);
  if (position < 0) Raise(err::kBadRecordNumber);
  if (f.mode == OpenMode::Random && static_cast<long long>(bytes) > f.recLen) Raise(err::kBadRecordLength);
  long long at = AccessStart(f, position, bytes);
  // WriteAll starts from f.pos, so it is set first; after a failed write it stays here.
  f.pos = at;
  WriteAll(f, data, bytes);
  // The rest of a short record is not written: it keeps its old bytes, or reads as zeros once a
  // later write lies beyond it.
  if (f.mode == OpenMode::Random) f.pos = at + f.recLen;
}

// CR, LF and CR LF each end a line, and the last line needs no ending. "ab\r\ncd" gives "ab" and
// position 4, then "cd" and position 6, and the next call raises 62.
std::string LineInput(int fileNumber) {
  OpenFile& f = Lookup(fileNumber);
  if (f.mode != OpenMode::Input) Raise(err::kBadFileMode);
  const std::string& c = f.content;
  if (f.pos >= static_cast<long long>(c.size())) Raise(err::kInputPastEnd);
  std::size_t start = static_cast<std::size_t>(f.pos);
  std::size_t end = c.find_first_of("\r\n", start);
  if (end == std::string::npos) end = c.size();
  std::string line = c.substr(start, end - start);
  std::size_t next = end;
  if (next < c.size()) {
    next += (c[next] == '\r' && next + 1 < c.size() && c[next + 1] == '\n') ? 2 : 1;
  }
  f.pos = static_cast<long long>(next);
  return line;
}

void Print(int fileNumber, std::string_view text, bool newline) {
  OpenFile& f = Lookup(fileNumber);
  if (f.mode != OpenMode::Output && f.mode != OpenMode::Append) Raise(err::kBadFileMode);
  // Text and line end go out in one WriteAll, so the position moves past both or neither.
  std::string s(text);
  if (newline) s += "\r\n";
  WriteAll(f, s.data(), s.size());
}

// A quoted ab and an unquoted 5 become "ab",5 with a line end; an empty list writes an empty line.
// Print checks the number and mode.
void Write(int fileNumber, const std::vector<WriteField>& fields) {
  std::string s;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) s += ',';
    s += fields[i].quoted ? "\"" + fields[i].text + "\"" : fields[i].text;
  }
  Print(fileNumber, s, true);
}

bool Eof(int fileNumber) {
  OpenFile& f = Lookup(fileNumber);
  // Not a test for equality, because Seek and Random records can leave the position beyond the
  // end.
  return f.pos >= FileSize(f);
}

long long Lof(int fileNumber) { return FileSize(Lookup(fileNumber)); }

long long Seek(int fileNumber) {
  OpenFile& f = Lookup(fileNumber);
  // Position 256 with records of 128 bytes is record 3.
  return f.pos / f.recLen + 1;
}

// May go beyond the end of the file: nothing is compared with its size or written until the next
// access. Position 0, which means the current one to Get and Put, is an error here.
void Seek(int fileNumber, long long position) {
  OpenFile& f = Lookup(fileNumber);
  if (position < 1) Raise(err::kBadRecordNumber);
  f.pos = RecordStart(position, f.recLen);
}

bool FileExists(std::string_view name) {
  struct stat st;
  std::string disk = ToDiskPath(name);
  // stat follows links, so a link to a regular file counts as a file.
  return !disk.empty() && ::stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view name) {
  struct stat st;
  std::string disk = ToDiskPath(name);
  return !disk.empty() && ::stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Kill(std::string_view name) {
  std::string disk = ToDiskPath(name);
  struct stat st;
  // lstat looks at the link itself, so a link can be removed even when it leads nowhere or to a
  // directory.
  if (disk.empty() || ::lstat(disk.c_str(), &st) != 0) Raise(err::kFileNotFound);
  if (S_ISDIR(st.st_mode) || ::unlink(disk.c_str()) != 0) Raise(err::kPathFileAccess);
}

// Returns bare names in CP932, without the directory part; a directory that cannot be opened gives
// an empty list.
std::vector<std::string> Dir(std::string_view pattern) {
  // Split at the last separator that is not a trail byte.
  std::size_t cut = std::string_view::npos;
  // Double-byte characters are stepped over whole, as their second byte can have the code of a
  // backslash.
  for (std::size_t i = 0; i < pattern.size(); i += (IsLeadByte(pattern[i]) && i + 1 < pattern.size()) ? 2 : 1)
    if (pattern[i] == '\\' || pattern[i] == '/') cut = i;
  std::string dirPart = cut == std::string_view::npos ? "" : std::string(pattern.substr(0, cut + 1));
  std::string namePart(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
  std::string disk = dirPart.empty() ? "." : ToDiskPath(dirPart);
  std::vector<std::string> out;
  DIR* d = ::opendir(disk.c_str());
  if (!d) return out;
  auto pat = SplitChars(namePart);
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    // Also skips an entry that vanished after readdir returned it.
    if (::stat((disk + "/" + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Matching is done in CP932 so that "?" stands for one character and not for one byte of
    // UTF-8.
    std::string cp = Utf8ToCp932(n);
    if (Match(pat, SplitChars(cp))) out.push_back(cp);
  }
  ::closedir(d);
  // readdir promises no order; sorting by bytes makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------
// Low-level access
// ---------------------------------------------------------------------------
namespace {
// These handles are numbers of their own, not descriptors, and are unrelated to the file numbers
// in Table.
std::map<int, int>& LowHandles() {  // handle -> descriptor
  static std::map<int, int> h;
  return h;
}
int LowFd(int handle) {
  auto it = LowHandles().find(handle);
  return it == LowHandles().end() ? -1 : it->second;
}
}  // namespace

int LowOpen(std::string_view name, int flags, int permission) {
  // Text mode is refused because LowRead and LowWrite pass bytes through unchanged.
  if (flags & lowio::kText) return -1;
  int f = O_CLOEXEC;
  switch (flags & 3) {
    case lowio::kReadOnly: f |= O_RDONLY; break;
    case lowio::kWriteOnly: f |= O_WRONLY; break;
    case lowio::kReadWrite: f |= O_RDWR; break;
    default: return -1;
  }
  if (flags & lowio::kAppend) f |= O_APPEND;
  if (flags & lowio::kCreate) f |= O_CREAT;
  if (flags & lowio::kTruncate) f |= O_TRUNC;
  if (flags & lowio::kExclusive) f |= O_EXCL;
  // Counts only when the file is created, and the umask still takes bits away. A file made
  // read-only can be written through this handle all the same.
  mode_t mode = (permission & lowio::kPermWrite) ? 0666 : 0444;
  std::string disk = ToDiskPath(name);
  struct stat st;
  if (disk.empty() || (::stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return -1;
  // Creating and truncating need the plain open, as OpenRegularFileForReading does neither.
  const bool readOnly = (f & O_ACCMODE) == O_RDONLY && !(f & (O_CREAT | O_TRUNC));
  int fd = readOnly ? OpenRegularFileForReading(disk) : ::open(disk.c_str(), f, mode);
  if (fd < 0) return -1;
  // The lowest free handle from 3 up is taken, below which lie the numbers of the three standard
  // streams; a closed handle's number can come back.
  int handle = 3;
  while (LowHandles().count(handle)) ++handle;
  LowHandles()[handle] = fd;
  return handle;
}

// Makes one read at the descriptor's own offset, so it may return fewer bytes than count, and 0 at
// the end of the file.
int LowRead(int handle, void* buffer, unsigned count) {
  int fd = LowFd(handle);
  if (fd < 0) return -1;
  ssize_t n;
  do n = ::read(fd, buffer, count); while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}

// Writes at the descriptor's own offset; when it returns false, part of the data may be written.
bool WriteFully(int fd, const void* p, std::size_t n) {
  auto at = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, at, std::min(n, kLargestWriteCall));
    if (w < 0 && errno == EINTR) continue;
    // 0 counts as failure too, or the loop could turn without end.
    if (w <= 0) return false;
    at += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

namespace {
std::atomic<std::uint64_t> readCalls{0};
}  // namespace

std::uint64_t ReadCallsMade() { return readCalls.load(std::memory_order_relaxed); }

// pread leaves the descriptor's own offset alone. A size of 0 succeeds without any read.
bool ReadFullyAt(int fd, void* p, std::size_t n, long long at) {
  auto to = static_cast<char*>(p);
  while (n > 0) {
    readCalls.fetch_add(1, std::memory_order_relaxed);
    const ssize_t r = ::pread(fd, to, n, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    // A file that ends before n bytes is a failure as well, and errno then says nothing about it.
    if (r <= 0) return false;
    to += r;
    at += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

int OpenRegularFileForReading(const std::string& diskPath, std::uint64_t* size) {
  // A look first, so that a device is not even opened; then the open without
  // waiting, and the same question asked of what was opened.
  struct stat st;
  if (::stat(diskPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO that took the name after the look, and
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself; Open turns this value into error 75.
    errno = EACCES;
    return -1;
  }
  // Taken from the open descriptor, so it belongs to the file being read even if the name has
  // changed hands.
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

WorkFileFault WorkFileNameFault(const std::string& diskPath) {
  struct stat st;
  // A name that cannot be looked at counts as no fault here; CreateWorkFile reports such errors
  // itself.
  if (::lstat(diskPath.c_str(), &st) != 0) return WorkFileFault::None;
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? WorkFileFault::None : WorkFileFault::NotAFile;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool Descriptor::Close() {
  const int fd = fd_;
  // Cleared before closing, so the destructor does not close the number again even when close
  // reports an error, as it may for data that could not be written.
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

// Leads to the open file even after its name was changed or removed, as long as this process keeps
// fd open.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A regular file or link at the name is removed, never written into, so other names of the old
// file and the target of a link keep their content.
WorkFile CreateWorkFile(const std::string& diskPath, unsigned mode) {
  WorkFile made;
  auto fail = [&made](WorkFileFault fault, int error) {
    made.fault = fault;
    made.error = error;
    return made;
  };
  // Something else may come to stand at the name between the look and the
  // creation: the name is looked at again, a few times.
  for (int tries = 0; tries < 4; ++tries) {
    struct stat st;
    if (::lstat(diskPath.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(WorkFileFault::NotAFile, EEXIST);
      // ENOENT means that the name was freed by someone else in the meantime, which serves just as
      // well.
      if (::unlink(diskPath.c_str()) != 0 && errno != ENOENT) return fail(WorkFileFault::NotRemoved, errno);
    } else if (errno != ENOENT) {
      return fail(WorkFileFault::NotCreated, errno);
    }
    // Exclusive creation opens nothing that exists, so it cannot wait on a
    // FIFO or a device, nor write where a link leads.
    const int fd =
        ::open(diskPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      made.fd = fd;
      return made;
    }
    // EEXIST means that the name was taken again after the look, which is worth another try.
    if (errno != EEXIST) return fail(WorkFileFault::NotCreated, errno);
  }
  return fail(WorkFileFault::NotCreated, EEXIST);
}

// Reports either the full count or -1; a partly written buffer is not told apart from one not
// written at all.
int LowWrite(int handle, const void* buffer, unsigned count) {
  int fd = LowFd(handle);
  if (fd < 0) return -1;
  return WriteFully(fd, buffer, count) ? static_cast<int>(count) : -1;
}

long LowSeek(int handle, long offset, int origin) {
  int fd = LowFd(handle);
  if (fd < 0 || origin < 0 || origin > 2) return -1;
  // A place beyond the end is allowed, one before the start gives -1.
  off_t r = ::lseek(fd, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  return r < 0 ? -1 : static_cast<long>(r);
}

// Closing the same handle twice gives -1 the second time, unless LowOpen has given the number out
// again.
int LowClose(int handle) {
  int fd = LowFd(handle);
  if (fd < 0) return -1;
  ::close(fd);
  LowHandles().erase(handle);
  return 0;
}

}  // namespace vplat
