// Pattern tables and learning files from outside. The input is parts joined
// by fuzz::kPartSeparator: the index, the table blob, the centroid and
// symbol-pattern files of stroke counts 1 to 3, the learned-count file, the
// registered codes, and a point list (six bytes a point); a part that is not
// there is a missing file. The library opens the directory (or refuses it)
// and answers recognition and learning calls on the point list.
#include "tests/fuzz/norvel_fuzz.h"

namespace names = norvel::names;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = fuzz::MakeBase("tables");
  const std::vector<std::string> parts = fuzz::SplitParts(data, size);
  auto part = [&](std::size_t i) { return i < parts.size() ? &parts[i] : nullptr; };
  fuzz::PutFile(base + names::kIndex, part(0));
  fuzz::PutFile(base + names::kTableBlob, part(1));
  for (int k = 1; k <= 3; ++k) {
    fuzz::PutFile(base + norvel::Numbered(names::kCentroidStem, k), part(2 * k));
    fuzz::PutFile(base + norvel::Numbered(names::kSymbolStem, k), part(2 * k + 1));
    fuzz::PutFile(base + norvel::Numbered(names::kLearnedCentroidStem, k), nullptr);
    fuzz::PutFile(base + norvel::Numbered(names::kLearningRecordStem, k), nullptr);
  }
  fuzz::PutFile(base + names::kCountFile, part(8));
  fuzz::PutFile(base + names::kRegisteredCodes, part(9));

  // One library for the process, as in the program: each input reopens it.
  static norvel::Library lib;
  lib.Close();
  const int open = lib.Open(base.c_str());
  if (open != 1 && open != -11 && open != -12 && open != -13 && open != -14 && open != -5) std::abort();
  std::vector<norvel::PenPoint> points;
  if (const std::string* p = part(10)) {
    points = fuzz::PointsOf(reinterpret_cast<const std::uint8_t*>(p->data()), p->size());
  } else {
    // One diagonal stroke.
    for (int i = 0; i < 12; ++i)
      points.push_back(norvel::PenPoint{static_cast<std::int16_t>(i ? 2 : 1), static_cast<std::int16_t>(10 + 4 * i),
                                        static_cast<std::int16_t>(10 + 3 * i)});
    points.push_back(norvel::PenPoint{3, 54, 43});
  }
  fuzz::RunCalls(lib, points, size ? data[size - 1] : 0);
  return 0;
}
