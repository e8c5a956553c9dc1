#include "platform/core/filebuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>

namespace vplat {

namespace {

constexpr int kMaxOpenFiles = 64;

struct FileBuffer {
  std::size_t length = 0;  // of the mapping, whole pages
  int fd = -1;             // the memory file while the buffer is its one writer
};

// The file buffers given out, by start, and the open files among them (the
// heaps they serve are the program's one thread's).
struct Buffers {
  std::map<const void*, FileBuffer> live;
  int openFiles = 0;
};

Buffers& All() {
  static Buffers b;
  return b;
}

std::size_t PageRound(std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* MapFileBuffer(std::size_t bytes) {
  if (bytes < kFileBufferBytes) return nullptr;
  Buffers& b = All();
  const std::size_t length = PageRound(bytes);
  if (b.openFiles >= kMaxOpenFiles) return nullptr;
  const int fd = ::memfd_create("velmora-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* p = ::ftruncate(fd, static_cast<off_t>(length)) == 0
                ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                : MAP_FAILED;
  if (p == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  ++b.openFiles;
  b.live.emplace(p, FileBuffer{length, fd});
  return p;
}

void UnmapFileBuffer(void* p) {
  Buffers& b = All();
  auto it = b.live.find(p);
  if (it == b.live.end()) return;
  ::munmap(p, it->second.length);
  if (it->second.fd >= 0) {
    ::close(it->second.fd);
    --b.openFiles;
  }
  b.live.erase(it);
}

void* ShareFileBuffer(void* p) {
  Buffers& b = All();
  auto it = b.live.find(p);
  if (it == b.live.end() || it->second.fd < 0) return nullptr;
  FileBuffer& f = it->second;
  void* mine = ::mmap(nullptr, f.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, f.fd, 0);
  if (mine == MAP_FAILED) return nullptr;
  // p's own mapping becomes private too, in one step at the same address, so
  // that its bytes never go missing.
  void* theirs = ::mmap(nullptr, f.length, PROT_READ | PROT_WRITE, MAP_PRIVATE, f.fd, 0);
  if (theirs == MAP_FAILED || ::mremap(theirs, f.length, f.length, MREMAP_MAYMOVE | MREMAP_FIXED, p) == MAP_FAILED) {
    if (theirs != MAP_FAILED) ::munmap(theirs, f.length);
    ::munmap(mine, f.length);
    return nullptr;
  }
  ::close(f.fd);
  f.fd = -1;
  --b.openFiles;
  b.live.emplace(mine, FileBuffer{f.length, -1});
  return mine;
}

}  // namespace vplat
