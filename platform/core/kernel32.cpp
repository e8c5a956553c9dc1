#include "platform/core/kernel32.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/cp932.h"
#include "platform/core/eventlog.h"
#include "platform/core/filebuffers.h"
#include "platform/core/fileio.h"
#include "platform/core/never_destroyed.h"
#include "platform/core/paths.h"

namespace vplat {
namespace {

DWORD g_lastError = 0;

// ---------------------------------------------------------------------------
// The 32-bit address space: live heap blocks and mapped views, each a region
// [base, base + size). Free space between regions keeps a guard gap so that a
// copy running off one region never lands in the next.
// ---------------------------------------------------------------------------
constexpr DWORD kSpaceStart = 0x00100000;
constexpr DWORD kSpaceEnd = 0x7FFF0000;  // addresses stay positive as int32
constexpr DWORD kGuard = 64;
constexpr DWORD kAlign = 16;

// The bytes of a heap block, zero-filled when made: a small block from
// calloc, a large one (kFileBufferBytes and more) a file buffer
// (filebuffers.h), so that a copy of it (HeapAllocCopy) shares its pages until
// either is written.
class BlockStorage {
 public:
  BlockStorage() = default;
  BlockStorage(const BlockStorage&) = delete;
  BlockStorage& operator=(const BlockStorage&) = delete;
  BlockStorage(BlockStorage&& o) noexcept { *this = std::move(o); }
  BlockStorage& operator=(BlockStorage&& o) noexcept {
    if (this != &o) {
      Release();
      std::swap(bytes_, o.bytes_);
      std::swap(file_, o.file_);
    }
    return *this;
  }
  ~BlockStorage() { Release(); }
  BYTE* Data() const { return bytes_; }

  // `size` zero bytes; false when the memory cannot be had.
  bool Allocate(DWORD size) {
    Release();
    if (!AllocationAllowed(size)) return false;
    if (void* p = MapFileBuffer(size)) {
      bytes_ = static_cast<BYTE*>(p);
      file_ = true;
      return true;
    }
    bytes_ = static_cast<BYTE*>(std::calloc(size == 0 ? 1 : size, 1));
    return bytes_ != nullptr;
  }

  // `size` bytes equal to those of `from` (a block of that size): the same
  // pages where the file buffer of `from` can share them, else a copy.
  bool CopyOf(BlockStorage& from, DWORD size) {
    Release();
    if (!AllocationAllowed(size)) return false;
    if (from.file_) {
      if (void* p = ShareFileBuffer(from.bytes_)) {
        bytes_ = static_cast<BYTE*>(p);
        file_ = true;
        return true;
      }
    }
    if (!Allocate(size)) return false;
    if (size != 0) std::memcpy(bytes_, from.bytes_, size);
    return true;
  }

 private:
  void Release() {
    if (file_) {
      UnmapFileBuffer(bytes_);
    } else {
      std::free(bytes_);
    }
    bytes_ = nullptr;
    file_ = false;
  }

  BYTE* bytes_ = nullptr;
  bool file_ = false;  // a file buffer, not calloc's memory
};

struct Region {
  BYTE* host = nullptr;
  DWORD size = 0;
  HANDLE heap = 0;                   // owning heap, 0 for a view
  BlockStorage storage;              // heap block bytes
  void* mapBase = nullptr;           // view: what mmap returned
  std::size_t mapLength = 0;
};

// The regions by base address. This table and the others below are never
// destroyed: blocks still live when the program ends (the windows' lists)
// hold file buffers, which are given back into a table of their own, and no
// order of destruction at the end can be relied on; the process's end takes
// all of it back.
std::map<DWORD, Region>& Regions() {
  static NeverDestroyed<std::map<DWORD, Region>> r;
  return r.get();
}
DWORD g_cursor = kSpaceStart;

DWORD AlignUp(std::uint64_t v) { return static_cast<DWORD>((v + kAlign - 1) / kAlign * kAlign); }

// Finds room for `size` bytes (at least 1 byte of address space each).
DWORD ReserveAddress(DWORD size) {
  std::uint64_t need = static_cast<std::uint64_t>(size == 0 ? 1 : size) + kGuard;
  auto& regions = Regions();
  auto fits = [&](std::uint64_t start) {
    if (start + need > kSpaceEnd) return false;
    auto next = regions.lower_bound(static_cast<DWORD>(start));
    if (next != regions.end() && start + need > next->first) return false;
    if (next != regions.begin()) {
      auto prev = std::prev(next);
      std::uint64_t prevEnd = static_cast<std::uint64_t>(prev->first) + (prev->second.size ? prev->second.size : 1) + kGuard;
      if (start < prevEnd) return false;
    }
    return true;
  };
  // Next fit: from the cursor upwards, then from the bottom up to the cursor.
  auto scan = [&](std::uint64_t from, std::uint64_t limit) -> DWORD {
    std::uint64_t candidate = AlignUp(from);
    auto it = regions.lower_bound(static_cast<DWORD>(candidate));
    if (it != regions.begin()) {
      auto prev = std::prev(it);
      std::uint64_t prevEnd = static_cast<std::uint64_t>(prev->first) + (prev->second.size ? prev->second.size : 1) + kGuard;
      if (prevEnd > candidate) candidate = AlignUp(prevEnd);
    }
    for (; candidate + need <= limit; ++it) {
      if (it == regions.end() || candidate + need <= it->first) return static_cast<DWORD>(candidate);
      candidate = AlignUp(static_cast<std::uint64_t>(it->first) + (it->second.size ? it->second.size : 1) + kGuard);
    }
    return 0;
  };
  DWORD found = fits(AlignUp(g_cursor)) ? AlignUp(g_cursor) : scan(g_cursor, kSpaceEnd);
  if (found == 0) found = scan(kSpaceStart, kSpaceEnd);
  if (found == 0) return 0;
  g_cursor = static_cast<DWORD>(found + need);
  return found;
}

Region* FindRegion(DWORD address, DWORD length, DWORD* offset = nullptr) {
  auto& regions = Regions();
  auto it = regions.upper_bound(address);
  if (it == regions.begin()) return nullptr;
  --it;
  std::uint64_t off = address - it->first;
  if (off + length > it->second.size) return nullptr;
  if (offset) *offset = static_cast<DWORD>(off);
  return &it->second;
}

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------
HANDLE g_nextHandle = 0x1000;
HANDLE NewHandle() {
  HANDLE h = g_nextHandle;
  g_nextHandle += 4;
  if (g_nextHandle >= 0x7FFFFFF0u) g_nextHandle = 0x1000;
  return h;
}

struct Heap {
  DWORD maxSize = 0;
  std::uint64_t used = 0;
  std::set<DWORD> blocks;
};
std::map<HANDLE, Heap>& Heaps() {
  static NeverDestroyed<std::map<HANDLE, Heap>> h;
  return h.get();
}

struct FileObject {
  int fd = -1;
  bool write = false;
};
struct MappingObject {
  int fd = -1;  // own duplicate of the file's descriptor
  bool write = false;
  DWORD size = 0;
};
struct ModuleObject {
  void* dl = nullptr;
  std::string path;
  int refs = 0;
};
std::map<HANDLE, FileObject>& Files() {
  static NeverDestroyed<std::map<HANDLE, FileObject>> f;
  return f.get();
}
std::map<HANDLE, MappingObject>& Mappings() {
  static NeverDestroyed<std::map<HANDLE, MappingObject>> m;
  return m.get();
}
std::map<HANDLE, ModuleObject>& Modules() {
  static NeverDestroyed<std::map<HANDLE, ModuleObject>> m;
  return m.get();
}

DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

std::function<void(DWORD, DWORD)>& BeepHook() {
  static std::function<void(DWORD, DWORD)> h;
  return h;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }

// ---------------------------------------------------------------------------
// Heaps
// ---------------------------------------------------------------------------
namespace {

// Enters the block made in `r` at `addr` into the address space and into its
// heap, both or neither: when the bookkeeping's own memory cannot be had the
// std::bad_alloc leaves both tables as they were and the block's bytes go
// with `r`.
DWORD AddBlock(Heap& hp, HANDLE heap, DWORD addr, Region r, DWORD bytes) {
  r.host = r.storage.Data();
  r.size = bytes;
  r.heap = heap;
  const auto listed = hp.blocks.insert(addr).first;
  try {
    // A node that cannot be had is asked for before r is moved into it.
    Regions().emplace(addr, std::move(r));
  } catch (...) {
    hp.blocks.erase(listed);
    throw;
  }
  hp.used += bytes;
  return addr;
}

}  // namespace

HANDLE HeapCreate(DWORD options, DWORD initialSize, DWORD maxSize) {
  if (maxSize != 0 && initialSize > maxSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  HANDLE h = NewHandle();
  Heaps()[h].maxSize = maxSize;
  return h;
}

DWORD HeapAlloc(HANDLE heap, DWORD flags, DWORD bytes) {
  auto it = Heaps().find(heap);
  auto fail = [&](DWORD code) -> DWORD {
    SetLastError(code);
    if (flags & HEAP_GENERATE_EXCEPTIONS) Raise(err::kOutOfMemory);
    return 0;
  };
  if (it == Heaps().end()) return fail(ERROR_INVALID_HANDLE);
  Heap& hp = it->second;
  if (hp.maxSize != 0 && hp.used + bytes > hp.maxSize) return fail(ERROR_NOT_ENOUGH_MEMORY);
  DWORD addr = ReserveAddress(bytes);
  if (addr == 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  Region r;
  if (!r.storage.Allocate(bytes)) return fail(ERROR_NOT_ENOUGH_MEMORY);
  return AddBlock(hp, heap, addr, std::move(r), bytes);
}

DWORD HeapAllocCopy(HANDLE heap, DWORD source) {
  auto it = Heaps().find(heap);
  auto from = Regions().find(source);
  if (it == Heaps().end() || from == Regions().end() || from->second.heap == 0) {
    SetLastError(it == Heaps().end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  Heap& hp = it->second;
  const DWORD bytes = from->second.size;
  if (hp.maxSize != 0 && hp.used + bytes > hp.maxSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  DWORD addr = ReserveAddress(bytes);
  Region r;
  if (addr == 0 || !r.storage.CopyOf(from->second.storage, bytes)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return AddBlock(hp, heap, addr, std::move(r), bytes);
}

BOOL HeapFree(HANDLE heap, DWORD flags, DWORD address) {
  auto it = Heaps().find(heap);
  if (it == Heaps().end() || !it->second.blocks.count(address)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto r = Regions().find(address);
  it->second.used -= r->second.size;
  Regions().erase(r);
  it->second.blocks.erase(address);
  return TRUE;
}

BOOL HeapDestroy(HANDLE heap) {
  auto it = Heaps().find(heap);
  if (it == Heaps().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (DWORD a : it->second.blocks) Regions().erase(a);
  Heaps().erase(it);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Copies
// ---------------------------------------------------------------------------
bool IsValidRange(DWORD address, DWORD length) { return FindRegion(address, length) != nullptr; }

BYTE* MemoryAt(DWORD address, DWORD length, int line) {
  DWORD offset = 0;
  Region* r = FindRegion(address, length, &offset);
  if (!r) Raise(err::kSubscript, line);
  return r->host + offset;
}

void RtlMoveMemory(DWORD dest, DWORD src, DWORD length, int line) {
  if (length == 0) return;
  BYTE* d = MemoryAt(dest, length, line);
  BYTE* s = MemoryAt(src, length, line);
  std::memmove(d, s, length);
}

void RtlMoveMemory(void* dest, DWORD src, DWORD length, int line) {
  if (length == 0) return;
  std::memmove(dest, MemoryAt(src, length, line), length);
}

void RtlMoveMemory(DWORD dest, const void* src, DWORD length, int line) {
  if (length == 0) return;
  std::memmove(MemoryAt(dest, length, line), src, length);
}

// ---------------------------------------------------------------------------
// Files and mapping
// ---------------------------------------------------------------------------
HANDLE CreateFileA(const char* fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = ToDiskPath(fileName);
  bool rd = desiredAccess & GENERIC_READ, wr = desiredAccess & GENERIC_WRITE;
  int flags = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  struct stat st;
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  // A file opened to be read only is opened only when it is a regular file,
  // without waiting on a FIFO or a device (fileio.h): what the name leads to
  // is refused as a folder is.
  const bool readOnly = !wr && !(flags & (O_CREAT | O_TRUNC));
  // The handle's entry is made first: without memory for it nothing is
  // opened or created.
  HANDLE h = NewHandle();
  const auto entry = Files().try_emplace(h).first;
  int fd = readOnly ? OpenRegularFileForReading(path) : ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    const int e = errno;
    Files().erase(entry);
    SetLastError(ErrorFromErrno(e));
    return INVALID_HANDLE_VALUE;
  }
  entry->second = FileObject{fd, wr};
  // Windows reports an existing file for OPEN_ALWAYS / CREATE_ALWAYS this way.
  SetLastError(existed && (creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

HANDLE FileHandleOfDescriptor(int fd, bool write) {
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  try {
    HANDLE h = NewHandle();
    Files()[h] = FileObject{fd, write};
    SetLastError(ERROR_SUCCESS);
    return h;
  } catch (...) {
    // No memory for the table's entry: the descriptor is not left open.
    ::close(fd);
    throw;
  }
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
  auto it = Files().find(file);
  struct stat st;
  if (it == Files().end() || ::fstat(it->second.fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

BOOL DeleteFileA(const char* fileName) {
  if (!fileName) return FALSE;
  std::string path = ToDiskPath(fileName);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || ::unlink(path.c_str()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, const char* name) {
  auto it = Files().find(file);
  if (it == Files().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  bool write = (protect & 0xFF) == PAGE_READWRITE;
  if (write && !it->second.write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  struct stat st;
  if (::fstat(it->second.fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::uint64_t want = (static_cast<std::uint64_t>(maxSizeHigh) << 32) | maxSizeLow;
  std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
  if (want == 0) want = fileSize;
  if (want == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return 0;
  }
  if (want > kSpaceEnd - kSpaceStart) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (want > fileSize && !write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // The handle's entry is made first: without memory for it the file is
  // left as it was.
  HANDLE h = NewHandle();
  const auto entry = Mappings().try_emplace(h).first;
  auto fail = [&](DWORD code) -> HANDLE {
    Mappings().erase(entry);
    SetLastError(code);
    return 0;
  };
  if (want > fileSize && ::ftruncate(it->second.fd, static_cast<off_t>(want)) != 0) return fail(ERROR_ACCESS_DENIED);
  int fd = ::fcntl(it->second.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  entry->second = MappingObject{fd, write, static_cast<DWORD>(want)};
  SetLastError(ERROR_SUCCESS);
  return h;
}

DWORD MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                    DWORD bytes) {
  auto it = Mappings().find(mapping);
  if (it == Mappings().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  MappingObject& m = it->second;
  bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  if ((write && !m.write) || offsetHigh != 0 || offsetLow > m.size) {
    SetLastError(write && !m.write ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD length = bytes == 0 ? m.size - offsetLow : bytes;
  if (length == 0 || static_cast<std::uint64_t>(offsetLow) + length > m.size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  long page = ::sysconf(_SC_PAGESIZE);
  DWORD aligned = offsetLow / page * page;
  std::size_t mapLen = length + (offsetLow - aligned);
  void* p = ::mmap(nullptr, mapLen, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, m.fd, aligned);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  DWORD addr = ReserveAddress(length);
  if (addr == 0) {
    ::munmap(p, mapLen);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Region r;
  r.host = static_cast<BYTE*>(p) + (offsetLow - aligned);
  r.size = length;
  r.mapBase = p;
  r.mapLength = mapLen;
  try {
    Regions().emplace(addr, std::move(r));
  } catch (...) {
    ::munmap(p, mapLen);
    throw;
  }
  return addr;
}

BOOL FlushViewOfFile(DWORD baseAddress, DWORD bytes) {
  auto& regions = Regions();
  auto it = regions.upper_bound(baseAddress);
  if (it == regions.begin()) return FALSE;
  --it;
  Region& r = it->second;
  if (!r.mapBase || baseAddress - it->first > r.size) return FALSE;
  // Like the system call it stands for, this starts writing the pages out
  // and returns: other readers of the file see the data at once anyway.
  return ::msync(r.mapBase, r.mapLength, MS_ASYNC) == 0 ? TRUE : FALSE;
}

BOOL UnmapViewOfFile(DWORD baseAddress) {
  auto it = Regions().find(baseAddress);
  if (it == Regions().end() || !it->second.mapBase) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ::munmap(it->second.mapBase, it->second.mapLength);
  Regions().erase(it);
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (auto f = Files().find(handle); f != Files().end()) {
    ::close(f->second.fd);
    Files().erase(f);
    return TRUE;
  }
  if (auto m = Mappings().find(handle); m != Mappings().end()) {
    ::close(m->second.fd);
    Mappings().erase(m);
    return TRUE;
  }
  if (Modules().count(handle)) return FreeLibrary(handle);
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// ---------------------------------------------------------------------------
// SearchPathA
// ---------------------------------------------------------------------------
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = fileName;
  // The extension is added only when the name has none.
  std::string base = name.substr(name.find_last_of("\\/") == std::string::npos ? 0 : name.find_last_of("\\/") + 1);
  if (extension && *extension && base.find('.') == std::string::npos) name += extension;

  std::vector<std::string> dirs;  // CP932 directories with "\" separators
  if (path) {
    std::string p = path, cur;
    for (char c : p) {
      if (c == ';') {
        if (!cur.empty()) dirs.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) dirs.push_back(cur);
  } else {
    dirs.push_back(ToProgramPath(ProgramDir()));
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) dirs.push_back(ToProgramPath(cwd));
  }
  auto isFile = [](const std::string& disk) {
    struct stat st;
    return ::stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  std::string found;
  for (std::string d : dirs) {
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    std::string candidate = d + name;
    if (isFile(ToDiskPath(candidate))) {
      found = candidate;
      break;
    }
    // The program's executable carries no ".exe" on this system.
    if (name.size() > 4) {
      std::string ext = name.substr(name.size() - 4);
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".exe" && isFile(ToDiskPath(d + name.substr(0, name.size() - 4)))) {
        found = candidate;
        break;
      }
    }
  }
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Make it absolute in the program's form.
  if (found[0] != '\\' && found[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) found = ToProgramPath(cwd) + "\\" + found;
  }
  for (char& c : found)
    if (c == '/') c = '\\';
  if (found.size() + 1 > bufferLength || !buffer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(found.size() + 1);
  }
  std::memcpy(buffer, found.c_str(), found.size() + 1);
  if (filePart) {
    // The name starts after the last separator that is not a trail byte.
    std::size_t start = 0;
    for (std::size_t i = 0; i < found.size(); i += (IsLeadByte(found[i]) && i + 1 < found.size()) ? 2 : 1)
      if (found[i] == '\\') start = i + 1;
    *filePart = buffer + start;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(found.size());
}

// ---------------------------------------------------------------------------
// Run-time libraries
// ---------------------------------------------------------------------------
namespace {

std::string LibraryKey(std::string_view name) {
  std::string n(name);
  auto slash = n.find_last_of("\\/");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ext : {".dll", ".so"}) {
    std::size_t l = std::strlen(ext);
    if (n.size() > l && n.compare(n.size() - l, l, ext) == 0) n.resize(n.size() - l);
  }
  return n;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The shared object for a library name, from libraries.conf or lib<name>.so.
std::string LibraryFile(const std::string& key) {
  std::ifstream conf(ProgramDir() + "/libraries.conf");
  std::string line;
  while (std::getline(conf, line)) {
    auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (LibraryKey(Trim(line.substr(0, eq))) == key) {
      std::string file = Trim(line.substr(eq + 1));
      // Only a plain file name: the library must come from the program directory.
      if (!file.empty() && file.find('/') == std::string::npos && file != "." && file != "..") return file;
    }
  }
  return "lib" + key + ".so";
}

std::map<std::string, HMODULE>& BoundLibraries() {
  static NeverDestroyed<std::map<std::string, HMODULE>> b;
  return b.get();
}

}  // namespace

HMODULE LoadLibraryA(const char* name, int line) {
  if (!name || !*name) Raise(err::kInvalidCall, line);
  std::string key = LibraryKey(name);
  if (key.empty() || key == "." || key == "..") Raise(err::kInvalidCall, line);
  std::string path = ProgramDir() + "/" + LibraryFile(key);
  for (auto& [h, m] : Modules()) {
    if (m.path == path) {
      ++m.refs;
      return h;
    }
  }
  // The handle's entry is made first: without memory for it nothing is
  // loaded.
  HANDLE h = NewHandle();
  const auto entry = Modules().try_emplace(h).first;
  void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    Modules().erase(entry);
    SetLastError(ERROR_FILE_NOT_FOUND);
    Raise(err::kInvalidCall, line);
  }
  entry->second.dl = dl;
  entry->second.path = std::move(path);
  entry->second.refs = 1;
  return h;
}

void* GetProcAddress(HMODULE module, const char* procName, int line) {
  auto it = Modules().find(module);
  if (it == Modules().end() || !procName) Raise(err::kInvalidCall, line);
  void* p = ::dlsym(it->second.dl, procName);
  if (!p) Raise(err::kInvalidCall, line);
  return p;
}

BOOL FreeLibrary(HMODULE module) {
  auto it = Modules().find(module);
  if (it == Modules().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--it->second.refs <= 0) {
    ::dlclose(it->second.dl);
    for (auto b = BoundLibraries().begin(); b != BoundLibraries().end();)
      b = b->second == module ? BoundLibraries().erase(b) : std::next(b);
    Modules().erase(it);
  }
  return TRUE;
}

void* BindFunctionAddress(std::string_view library, const char* function, int line) {
  std::string key = LibraryKey(library);
  auto& bound = BoundLibraries();
  auto it = bound.find(key);
  if (it == bound.end()) {
    // The entry is made before the library is loaded, so that a load is
    // never left without the entry that holds it.
    it = bound.emplace(key, HMODULE{0}).first;
    try {
      it->second = LoadLibraryA(std::string(library).c_str(), line);
    } catch (...) {
      bound.erase(it);
      throw;
    }
  }
  return GetProcAddress(it->second, function, line);
}

// ---------------------------------------------------------------------------
// Beep
// ---------------------------------------------------------------------------
BOOL Beep(DWORD frequency, DWORD duration) {
  LoggedEvent e;
  e.kind = EventKind::Beep;
  e.a = frequency;
  e.b = duration;
  LogEvent(std::move(e));
  if (BeepHook()) BeepHook()(frequency, duration);
  Sleep(duration);
  return TRUE;
}

void SetBeepHook(std::function<void(DWORD, DWORD)> hook) { BeepHook() = std::move(hook); }

}  // namespace vplat
