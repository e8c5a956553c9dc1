// Small pattern-table and learning-file fixtures written by the tests into a
// fresh directory of their own.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "recognizer/norvel_core.h"
#include "tests/support/temp_folder.h"

namespace norvel {
inline bool operator==(const PenPoint& a, const PenPoint& b) { return a.code == b.code && a.x == b.x && a.y == b.y; }
inline void PrintTo(const PenPoint& p, std::ostream* os) { *os << "(" << p.code << ": " << p.x << "," << p.y << ")"; }
}  // namespace norvel

namespace fixtures {

using norvel::PenPoint;

// Point records written as {pen code, x, y}.
inline std::vector<PenPoint> Pts(std::initializer_list<std::array<int, 3>> v) {
  std::vector<PenPoint> out;
  for (auto [c, x, y] : v) out.push_back(PenPoint{std::int16_t(c), std::int16_t(x), std::int16_t(y)});
  return out;
}

// A fresh directory; Base() ends with a separator, as the program passes it.
class TempDir {
 public:
  TempDir() {
    path_ = testtmp::MakeTempFolder("norvel_test_").string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Base() const { return path_ + "/"; }

 private:
  std::string path_;
};

inline void MakeDir(const std::string& cp932Path) { ::mkdir(norvel::DiskPath(cp932Path).c_str(), 0777); }

inline void WriteBytes(const std::string& cp932Path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(norvel::DiskPath(cp932Path).c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& cp932Path) {
  std::vector<std::uint8_t> out;
  FILE* f = std::fopen(norvel::DiskPath(cp932Path).c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return out;
}

inline bool Exists(const std::string& cp932Path) {
  return ::access(norvel::DiskPath(cp932Path).c_str(), F_OK) == 0;
}

inline std::vector<std::uint8_t> Words(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

inline void Append(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) { a.insert(a.end(), b.begin(), b.end()); }

// A symbol record: cluster, one code, strokes, kind, features.
inline norvel::SymbolPattern Symbol(int cluster, std::uint16_t code, int strokes, int kind,
                                    std::vector<std::int16_t> features) {
  norvel::SymbolPattern s;
  s.head.Cluster = static_cast<std::int16_t>(cluster);
  s.head.CodeCount = 1;
  s.head.Codes[0] = static_cast<std::int16_t>(code);
  s.head.Strokes = static_cast<std::int16_t>(strokes);
  s.head.Kind = static_cast<std::int16_t>(kind);
  s.features = std::move(features);
  return s;
}

// One-stroke features of a horizontal line, as the extraction makes them:
// 8 samples of (100, 0), then start (0, 0) and end (97, 0) for a 40-pixel line.
inline std::vector<std::int16_t> HorizontalFeatures() {
  std::vector<std::int16_t> f;
  for (int i = 0; i < 8; ++i) {
    f.push_back(100);
    f.push_back(0);
  }
  f.insert(f.end(), {0, 0, 97, 0});
  return f;
}

// The smallest usable table set: one stroke count with one centroid of zeros
// and the given symbol records.
inline void WriteTinyTables(const std::string& base, std::vector<norvel::SymbolPattern> symbols) {
  std::vector<norvel::StrokeTableData> data(1);
  data[0].centroids.push_back(std::vector<std::int16_t>(20, 0));
  data[0].symbols = std::move(symbols);
  std::string error;
  if (!norvel::WritePatternTables(base, data, {1}, &error)) std::abort();
}

// The learning directories and files the registration needs.
inline void WriteLearningFiles(const std::string& base, int countEntries) {
  MakeDir(base + norvel::names::kLearnDir);
  MakeDir(base + norvel::names::kOtherDir);
  MakeDir(base + norvel::names::kSampleDir);
  WriteBytes(base + norvel::names::kCountFile, std::vector<std::uint8_t>(4 * countEntries, 0));
  WriteBytes(base + norvel::names::kRegisteredCodes, {});
}

// Points of one stroke through the given positions, with its pen-up record.
inline std::vector<PenPoint> Stroke(const std::vector<std::pair<int, int>>& pts) {
  std::vector<PenPoint> out;
  for (auto [x, y] : pts)
    out.push_back(PenPoint{static_cast<std::int16_t>(out.empty() ? 1 : 2), static_cast<std::int16_t>(x),
                           static_cast<std::int16_t>(y)});
  out.push_back(PenPoint{3, out.back().x, out.back().y});
  return out;
}

inline std::vector<PenPoint> Join(std::initializer_list<std::vector<PenPoint>> strokes) {
  std::vector<PenPoint> out;
  for (const auto& s : strokes) out.insert(out.end(), s.begin(), s.end());
  return out;
}

}  // namespace fixtures
