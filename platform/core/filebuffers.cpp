#include "platform/core/filebuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>

#include "platform/core/never_destroyed.h"

namespace vplat {

namespace {

constexpr int kMaxOpenFiles = 64;

struct FileBuffer {
  std::size_t length = 0;  // of the mapping, whole pages
  int fd = -1;             // the memory file while the buffer is its one writer
};

// The file buffers given out, by start, the spare and the open files among
// them (the program's one thread's). Never destroyed: heap blocks still live
// at the program's end give theirs back into it from tables of their own,
// whose destruction may come after this one's would.
struct Buffers {
  std::map<const void*, FileBuffer> live;
  void* spare = nullptr;
  FileBuffer spareFile;
  int keepers = 0;
  int openFiles = 0;
};

Buffers& All() {
  static NeverDestroyed<Buffers> b;
  return b.get();
}

std::size_t PageRound(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

void Unmap(Buffers& b, void* p, const FileBuffer& f) {
  ::munmap(p, f.length);
  if (f.fd >= 0) {
    ::close(f.fd);
    --b.openFiles;
  }
}

std::atomic<AllocationProbe> probeSet{nullptr};

}  // namespace

void SetAllocationProbe(AllocationProbe probe) { probeSet.store(probe, std::memory_order_relaxed); }

bool AllocationAllowed(std::size_t bytes) {
  const AllocationProbe probe = probeSet.load(std::memory_order_relaxed);
  return probe == nullptr || probe(bytes);
}

void* MapFileBuffer(std::size_t bytes) {
  if (bytes < kFileBufferBytes) return nullptr;
  Buffers& b = All();
  const std::size_t length = PageRound(bytes);
  if (b.spare != nullptr && b.spareFile.length >= length && b.spareFile.length - length <= (std::size_t{64} << 10)) {
    void* p = b.spare;
    // Entered before it stops being the spare: without memory for the entry
    // it stays the spare.
    try {
      b.live.emplace(p, b.spareFile);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    b.spare = nullptr;
    std::memset(p, 0, b.spareFile.length);
    return p;
  }
  if (b.openFiles >= kMaxOpenFiles || !AllocationAllowed(length)) return nullptr;
  const int fd = ::memfd_create("velmora-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* p = ::ftruncate(fd, static_cast<off_t>(length)) == 0
                ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  try {
    b.live.emplace(p, FileBuffer{length, fd});
  } catch (const std::bad_alloc&) {
    ::munmap(p, length);
    ::close(fd);
    return nullptr;
  }
  ++b.openFiles;
  return p;
}

bool IsFileBuffer(const void* p) { return p != nullptr && All().live.count(p) != 0; }

void UnmapFileBuffer(void* p) {
  Buffers& b = All();
  auto it = b.live.find(p);
  if (it == b.live.end()) return;
  const FileBuffer f = it->second;
  b.live.erase(it);
  if (b.keepers > 0 && f.fd >= 0) {
    if (b.spare != nullptr) Unmap(b, b.spare, b.spareFile);
    b.spare = p;
    b.spareFile = f;
    return;
  }
  Unmap(b, p, f);
}

void* ShareFileBuffer(void* p) {
  Buffers& b = All();
  auto it = b.live.find(p);
  if (it == b.live.end() || it->second.fd < 0) return nullptr;
  FileBuffer& f = it->second;
  const std::size_t length = f.length;
  void* mine = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, f.fd, 0);
  if (mine == MAP_FAILED) return nullptr;
  // The copy is entered before p changes: without memory for the entry p
  // stays as it was.
  std::map<const void*, FileBuffer>::iterator entered;
  try {
    entered = b.live.emplace(mine, FileBuffer{length, -1}).first;
  } catch (const std::bad_alloc&) {
    ::munmap(mine, length);
    return nullptr;
  }
  // p's own mapping becomes private too, in one step at the same address, so
  // that its bytes never go missing.
  void* theirs = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, f.fd, 0);
  if (theirs == MAP_FAILED || ::mremap(theirs, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
    if (theirs != MAP_FAILED) ::munmap(theirs, length);
    b.live.erase(entered);
    ::munmap(mine, length);
    return nullptr;
  }
  ::close(f.fd);
  f.fd = -1;
  --b.openFiles;
  return mine;
}

void ForgetFilePages(const void* p, std::size_t n) {
  Buffers& b = All();
  auto it = b.live.upper_bound(p);
  if (it == b.live.begin() || n == 0) return;
  --it;
  const auto start = reinterpret_cast<std::uintptr_t>(it->first);
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Only a buffer that shares its file: the pages of a file's one writer
  // are its own, and letting them go would only hide them.
  if (at - start >= it->second.length || it->second.fd >= 0) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = at & ~(page - 1);
  const std::uintptr_t end = std::min<std::uintptr_t>(start + it->second.length, (at + n + page - 1) & ~(page - 1));
  // The kernel's page map tells, a 64-bit word a page, whether a page is
  // present (bit 63) and whether it is a file's page rather than one the
  // mapping made its own by writing (bit 61). It is opened once, as a save
  // asks for every piece of a list; without it nothing is taken.
  static const int map = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (map < 0) return;
  constexpr std::uint64_t kPresent = std::uint64_t{1} << 63;
  constexpr std::uint64_t kFilePage = std::uint64_t{1} << 61;
  constexpr std::size_t kWords = 512;
  std::uint64_t words[kWords];
  std::uintptr_t run = 0;  // start of the run of file pages being gathered
  auto endRun = [&run](std::uintptr_t to) {
    if (run != 0 && to > run) ::madvise(reinterpret_cast<void*>(run), to - run, MADV_DONTNEED);
    run = 0;
  };
  for (std::uintptr_t a = first; a < end;) {
    const std::size_t count = std::min<std::size_t>(kWords, (end - a) / page);
    const ssize_t got = ::pread(map, words, count * sizeof words[0], static_cast<off_t>(a / page * sizeof words[0]));
    if (got != static_cast<ssize_t>(count * sizeof words[0])) break;
    for (std::size_t k = 0; k < count; ++k, a += page) {
      if ((words[k] & (kPresent | kFilePage)) == (kPresent | kFilePage)) {
        if (run == 0) run = a;
      } else {
        endRun(a);
      }
    }
    endRun(a);
  }
}

KeepSpareBuffer::KeepSpareBuffer() { ++All().keepers; }

KeepSpareBuffer::~KeepSpareBuffer() {
  Buffers& b = All();
  if (--b.keepers == 0 && b.spare != nullptr) {
    Unmap(b, b.spare, b.spareFile);
    b.spare = nullptr;
  }
}

}  // namespace vplat
