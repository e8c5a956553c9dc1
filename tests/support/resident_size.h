// The test process's own resident size, read from /proc, for tests that bound
// what an operation holds at its peak.
#pragma once
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace progstart {

// Whether the test runs on the plain allocator: the sanitizer's allocator
// and shadow hold memory of their own, so bounds on memory hold only without.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

// The process's resident size or its peak (VmRSS, VmHWM), in bytes; -1 when
// the line is not there.
inline std::int64_t StatusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  return -1;
}

// Starts the peak over from the resident size now; false where the system
// cannot.
inline bool ResetResidentPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// The memory the process holds of its own allocations, whether its pages
// are resident or not: what the C heap has given out (operator new takes it
// there too) and the memory files of the program's file buffers
// (platform/core/filebuffers.h) that are mapped, which no leak checker sees.
inline std::int64_t HeldBytes() {
  const struct mallinfo2 m = mallinfo2();
  std::int64_t held = static_cast<std::int64_t>(m.uordblks) + static_cast<std::int64_t>(m.hblkhd);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("velmora-buffer") == std::string::npos) continue;
    const std::size_t dash = line.find('-'), space = line.find(' ');
    held += static_cast<std::int64_t>(std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16) -
                                      std::stoull(line.substr(0, dash), nullptr, 16));
  }
  return held;
}

}  // namespace progstart
