// The address space left under the process's limit (RLIMIT_AS), in child
// processes that set a limit of their own: the figure is what a mapping can
// still take, to the page.
#include "platform/core/addressspace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <limits>

namespace {

// The first field of /proc/self/statm (the whole address space, in pages),
// in bytes, read here apart from the code under test.
std::uint64_t AddressSpaceHeld() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long long pages = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs `body` in a child process and returns its exit status (-1 when it
// did not exit).
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// Without a limit there is no figure; under a limit of what the process
// holds and 64 MB more, the figure is 64 MB (less what the child mapped
// after it read what it holds), and it is exactly the largest mapping that
// can be had; under a limit below what it holds, nothing is left.
TEST(AddressSpace, WhatIsLeftIsTheLargestMappingThatCanBeHad) {
  EXPECT_EQ(InChild([] {
              const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
              if (::setrlimit(RLIMIT_AS, &none) != 0) return 10;
              return vplat::AddressSpaceLeft() == std::numeric_limits<std::uint64_t>::max() ? 0 : 1;
            }),
            0);
  constexpr std::uint64_t kRoom = std::uint64_t{64} << 20;
  EXPECT_EQ(InChild([] {
              const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
              const std::uint64_t limit = AddressSpaceHeld() + kRoom;
              const rlimit lim{limit, limit};
              if (::setrlimit(RLIMIT_AS, &lim) != 0) return 10;
              const std::uint64_t left = vplat::AddressSpaceLeft();
              if (left > kRoom || left < kRoom - (std::uint64_t{4} << 20)) return 1;
              if (!vplat::AddressSpaceFree(left)) return 2;
              if (vplat::AddressSpaceFree(left + page)) return 3;
              return 0;
            }),
            0);
  EXPECT_EQ(InChild([] {
              const std::uint64_t limit = AddressSpaceHeld() / 2;
              const rlimit lim{limit, limit};
              if (::setrlimit(RLIMIT_AS, &lim) != 0) return 10;
              return vplat::AddressSpaceLeft() == 0 ? 0 : 1;
            }),
            0);
}
