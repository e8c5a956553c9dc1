// The test process's own resident size, read from /proc, for tests that bound
// what an operation holds at its peak.
#pragma once
#include <cstdint>
#include <fstream>
#include <string>

namespace progstart {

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

}  // namespace progstart
