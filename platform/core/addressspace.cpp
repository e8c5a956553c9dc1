#include "platform/core/addressspace.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <limits>

namespace vplat {

bool AddressSpaceFree(std::uint64_t bytes) {
  if (bytes == 0) return true;
  if (bytes > std::numeric_limits<std::size_t>::max()) return false;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  ::munmap(p, static_cast<std::size_t>(bytes));
  return true;
}

std::uint64_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  // The first field of statm is the whole address space, in pages. It is
  // read without the C library's buffered files, which take memory: this is
  // asked where an allocation has just failed.
  unsigned long long pages = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      pages = pages * 10 + static_cast<unsigned long long>(text[i] - '0');
  }
  const std::uint64_t held = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return held >= limit.rlim_cur ? 0 : limit.rlim_cur - held;
}

}  // namespace vplat
