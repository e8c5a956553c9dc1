// Pieces shared by the two recognition fuzz targets: writing a table
// directory, point lists from bytes, and one round of the library's calls.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "recognizer/library.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

// The base directory as the program passes it (ends with a separator) with
// the four directories the library reads and writes.
inline std::string MakeBase(const std::string& sub) {
  std::string dir = Scratch().Path() + "/" + sub;
  ::mkdir(dir.c_str(), 0777);
  std::string base = dir + "/";
  for (const char* d : {norvel::names::kTableDir, norvel::names::kLearnDir, norvel::names::kOtherDir,
                        norvel::names::kSampleDir})
    ::mkdir(norvel::DiskPath(base + d).c_str(), 0777);
  return base;
}

// A CP932 path below the base: written with the bytes, or removed when there
// are none to write.
inline void PutFile(const std::string& cp932Path, const std::string* bytes) {
  std::string disk = norvel::DiskPath(cp932Path);
  if (bytes) WriteBytes(disk, *bytes);
  else std::remove(disk.c_str());
}

// Six bytes a point: code, x, y as little-endian 16-bit values.
inline std::vector<norvel::PenPoint> PointsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<norvel::PenPoint> p(size / 6);
  for (std::size_t i = 0; i < p.size(); ++i) {
    std::memcpy(&p[i].code, data + 6 * i, 2);
    std::memcpy(&p[i].x, data + 6 * i + 2, 2);
    std::memcpy(&p[i].y, data + 6 * i + 4, 2);
  }
  return p;
}

// Recognition, learning and the sample file on one point list; each call
// answers one of its codes.
inline void RunCalls(norvel::Library& lib, const std::vector<norvel::PenPoint>& p, unsigned choice) {
  static const std::set<int> recognitionCodes = {-5, -4, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 23, 24, 25};
  static const std::set<int> entryCodes = {1, 0, -1, -4, -5, -20, -21};
  norvel::RecognitionResult results[10];
  const int n = static_cast<int>(p.size());
  int r = lib.Recognize(n, p.empty() ? nullptr : p.data(), results);
  if (!recognitionCodes.count(r)) std::abort();
  if (choice & 1) {
    int e = lib.Entry(n, p.empty() ? nullptr : p.data(), choice & 2 ? "\x82\x60" : "abc");
    if (!entryCodes.count(e)) std::abort();
  }
  if (choice & 4) {
    int w = lib.WriteSample(choice & 8 ? "\x82\x60" : "x");
    if (!entryCodes.count(w)) std::abort();
    std::remove(norvel::DiskPath(lib.SampleFile()).c_str());
  }
  norvel::RecordedNotifications().clear();
}

}  // namespace fuzz
