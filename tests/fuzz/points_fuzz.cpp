// Recognition point lists from outside (six bytes a point: code, x, y as
// 16-bit values) against a small table set of our own: recognition,
// learning and the sample file answer each with one of their codes.
#include "tests/fuzz/norvel_fuzz.h"

namespace {

// Three stroke counts of a few centroids and records, the values spread
// over the range the features take.
std::string WriteTables() {
  std::string base = fuzz::MakeBase("points");
  std::vector<norvel::StrokeTableData> data(3);
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int16_t>(static_cast<int>((state >> 16) % 401) - 200);
  };
  for (int k = 1; k <= 3; ++k) {
    auto& d = data[static_cast<std::size_t>(k - 1)];
    for (int c = 0; c < 3; ++c) {
      std::vector<std::int16_t> v(norvel::FeatureLength(k));
      for (auto& x : v) x = next();
      d.centroids.push_back(v);
    }
    for (int s = 0; s < 8; ++s) {
      norvel::SymbolPattern sp;
      sp.head.Cluster = static_cast<std::int16_t>(s % 3);
      sp.head.CodeCount = 1;
      sp.head.Codes[0] = static_cast<std::int16_t>(0x8260 + s);  // Ａ, Ｂ ...
      sp.head.Strokes = static_cast<std::int16_t>(k);
      sp.head.Kind = static_cast<std::int16_t>(s == 7 ? 6 : 0);
      sp.features.resize(norvel::FeatureLength(k));
      for (auto& x : sp.features) x = next();
      d.symbols.push_back(sp);
    }
  }
  std::string error;
  if (!norvel::WritePatternTables(base, data, {1, 2, 3, 4}, &error)) std::abort();
  std::string count(4, '\0');
  fuzz::PutFile(base + norvel::names::kCountFile, &count);
  std::string none;
  fuzz::PutFile(base + norvel::names::kRegisteredCodes, &none);
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = WriteTables();
  static norvel::Library lib;
  static const int open = lib.Open(base.c_str());
  if (open != 1) std::abort();
  fuzz::RunCalls(lib, fuzz::PointsOf(data, size), size ? data[0] : 0);
  return 0;
}
