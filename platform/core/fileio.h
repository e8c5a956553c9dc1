// The forms layer's file access: numbered files opened for sequential, binary
// or random access, with the language's run-time errors.
//
//   int fn = vplat::FreeFile();
//   vplat::Open("CheckFil", vplat::OpenMode::Binary, fn);   // read/write, created when missing
//   std::int32_t flag; vplat::Get(fn, 1, flag);              // error 54 if fewer than 4 bytes
//   vplat::Close(fn);
//
// Names are CP932 (paths.h: "\" separators, case-insensitive lookup). File
// numbers are 1..511. Positions are 1-based: bytes in Binary mode, records in
// Random mode.
//
// Errors raised:
//   52  file number out of range or not open
//   53  Input open or Kill of a file that does not exist
//   54  a statement the file's mode does not allow; a Binary or Random Get that
//       would read past the end of the file (nothing is read)
//   55  the file number is already open
//   57  the system refused a read or write
//   59  a Random record larger than the record length
//   61  the disk is full
//   62  Input or Line Input at the end of the file
//   63  a record or byte position below 1; a Binary or Random open for reading
//       only of a file that does not exist
//   67  no free file number
//   75  access refused, or the name is a directory
//   76  the directory does not exist
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vplat {

// The most bytes one write call hands the kernel. A buffered write of 2 MB or
// more makes the kernel hold the file's cache in 2 MB blocks, and on machines
// that prepare their memory lazily (virtual machines among them) each fresh
// block costs about ten times what smaller blocks cost: 72 MB written in 4 MB
// calls took 200-260 ms of processor time here, in 1 MB calls 20-25 ms, in
// 64 KB calls 30 ms. Every large write of the program goes in calls of at most
// this size.
inline constexpr std::size_t kLargestWriteCall = std::size_t{1} << 20;

// Writes every byte of [p, p + n) to the descriptor at its position, in calls
// of at most kLargestWriteCall, however few each call takes; false when a
// call fails or writes nothing.
bool WriteFully(int fd, const void* p, std::size_t n);
// Reads n bytes at file offset `at` into p, however few each call takes;
// false when a call fails or the file ends first.
bool ReadFullyAt(int fd, void* p, std::size_t n, long long at);
// How many read calls ReadFullyAt has made in this process (for tests and
// benchmarks that count what a piece of work reads).
std::uint64_t ReadCallsMade();

// Opens the file at `diskPath` (a disk path, not CP932) for reading, only when
// it is a regular file (through links, the file they lead to): the open does
// not wait (a FIFO with no writer, a device), and the kind is judged on the
// opened descriptor, so a name swapped for something else between a look and
// the open cannot slip past. Returns the descriptor, blocking again as usual
// and closed on exec; or -1 with errno set, EACCES for anything that is no
// regular file (a folder, FIFO, device or socket). Every reader of a file by
// name opens it this way. With `size` given, the file's size as the opened
// descriptor gives it goes there (no second look needed to learn it).
int OpenRegularFileForReading(const std::string& diskPath, std::uint64_t* size = nullptr);

// Why a work file of the program (a file it makes for itself under a fixed
// name and rewrites at will) could not be made.
enum class WorkFileFault {
  None,
  NotAFile,    // what stands at the name is neither a regular file nor a
               // link (a folder, a FIFO, a device, a socket): left as it is
  NotRemoved,  // the file or link at the name could not be removed
  NotCreated,  // the file could not be created (no folder, no permission,
               // no room, or the name taken again and again meanwhile)
};
struct WorkFile {
  int fd = -1;  // open for reading and writing, closed on exec; -1 on failure
  WorkFileFault fault = WorkFileFault::None;
  int error = 0;  // the errno of the call that failed
};

// What stands at `diskPath` as a work file's name: None for nothing, a
// regular file or a link (none of it followed), which CreateWorkFile would
// replace; NotAFile for anything else.
WorkFileFault WorkFileNameFault(const std::string& diskPath);

// Makes the work file at `diskPath` (a disk path) afresh and empty: a regular
// file or a link at the name is removed first (a link as the link, never the
// file it leads to), anything else there refuses; the file is then created
// exclusively and without following a link (O_CREAT | O_EXCL | O_NOFOLLOW), so
// it is a new file of the program's own and the call never waits on what
// stands at the name. `mode` is the new file's permission before the process's
// file mask. Every work file of the program is made this way.
WorkFile CreateWorkFile(const std::string& diskPath, unsigned mode = 0666);

// An open descriptor, closed when its owner goes (on every way out, an
// exception included) or by Close. -1 holds none.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  // Closes it now; false when the close reports a failed write.
  bool Close();

 private:
  int fd_;
};

// The name of open descriptor `fd` (/proc/self/fd/N), for a writer that
// takes a path: it leads to the file whatever characters its own name has.
std::string DescriptorPath(int fd);

enum class OpenMode {
  Input,   // sequential reading; the file must exist
  Output,  // sequential writing; created, or emptied when it exists
  Append,  // sequential writing at the end; created when missing
  Binary,  // byte access
  Random,  // fixed-length records
};

enum class OpenAccess {
  Default,    // Binary/Random: read and write, created when missing
  Read,       // the file must exist
  Write,      // created when missing
  ReadWrite,  // created when missing
};

// The lowest file number not in use (error 67 when all are).
int FreeFile();
void Open(std::string_view name, OpenMode mode, int fileNumber, OpenAccess access = OpenAccess::Default,
          int recordLength = 128);
// Closing a number that is not open does nothing.
void Close(int fileNumber);
void CloseAll();

// --- Binary and Random ---
// position 0 reads or writes at the current position. A Random Get or Put
// uses record `position` (0: the next one) and at most the record length.
void Get(int fileNumber, long long position, void* data, std::size_t bytes);
void Put(int fileNumber, long long position, const void* data, std::size_t bytes);
template <class T>
void Get(int fileNumber, long long position, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  Get(fileNumber, position, &value, sizeof(T));
}
template <class T>
void Put(int fileNumber, long long position, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  Put(fileNumber, position, &value, sizeof(T));
}

// --- Sequential ---
// One line without its end (CR LF, LF or CR); error 62 at the end of the file.
std::string LineInput(int fileNumber);
// Writes text, then CR LF unless `newline` is false.
void Print(int fileNumber, std::string_view text, bool newline = true);
// Write #: the fields separated by commas, text in double quotes, then CR LF.
struct WriteField {
  WriteField(std::string_view t) : text(t), quoted(true) {}
  WriteField(const char* t) : text(t), quoted(true) {}
  WriteField(long long v);
  WriteField(int v) : WriteField(static_cast<long long>(v)) {}
  WriteField(double v);
  std::string text;
  bool quoted;
};
void Write(int fileNumber, const std::vector<WriteField>& fields);

// --- Any mode ---
bool Eof(int fileNumber);
long long Lof(int fileNumber);
// The position of the next read or write (1-based byte, or record in Random
// mode), and moving it.
long long Seek(int fileNumber);
void Seek(int fileNumber, long long position);

// --- Files by name ---
// True for an existing file (not a directory).
bool FileExists(std::string_view name);
bool DirectoryExists(std::string_view name);
void Kill(std::string_view name);
// The CP932 names of the files in the pattern's directory whose names match
// its last component ("*" and "?", ignoring case), sorted. "dir\*.sym".
std::vector<std::string> Dir(std::string_view pattern);

// --- Low-level unbuffered access (the C run-time's open/read/write/lseek/close) ---
// For code that works with handles instead of file numbers (the recognition
// library's learning files). Flag values are the C run-time's on Windows.
// Only untranslated (binary) access exists: an open with kText fails.
namespace lowio {
constexpr int kReadOnly = 0x0000;
constexpr int kWriteOnly = 0x0001;
constexpr int kReadWrite = 0x0002;
constexpr int kAppend = 0x0008;     // every write goes to the end
constexpr int kCreate = 0x0100;     // create when missing
constexpr int kTruncate = 0x0200;
constexpr int kExclusive = 0x0400;  // with kCreate: fail when it exists
constexpr int kText = 0x4000;
constexpr int kBinary = 0x8000;     // untranslated (the only mode)
constexpr int kPermRead = 0x0100;   // permission of a created file
constexpr int kPermWrite = 0x0080;
}  // namespace lowio
// A handle (>= 0), or -1 when the file cannot be opened.
int LowOpen(std::string_view name, int flags, int permission = lowio::kPermRead | lowio::kPermWrite);
// Bytes read (0 at the end) or written, or -1.
int LowRead(int handle, void* buffer, unsigned count);
int LowWrite(int handle, const void* buffer, unsigned count);
// origin 0 from the start, 1 from the current position, 2 from the end; the
// new position, or -1.
long LowSeek(int handle, long offset, int origin);
// 0, or -1 for a handle that is not open.
int LowClose(int handle);

}  // namespace vplat
