// Random and truncated tables and random point lists: every call answers
// with one of its result codes (the sanitizer build checks the memory).
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "recognizer/library.h"
#include "tests/recognizer/fixtures.h"

namespace {

using norvel::PenPoint;
namespace names = norvel::names;

// Writes a damaged table set for each of 120 rounds, opens it and sends it 40 random point lists,
// with a registration on every eighth. RandomBytes makes the noise for the files, RandomPoints the
// input, and WriteDamagedTables starts from a valid set so that part of the rounds still open. One
// generator with a fixed seed feeds all three, so a failing round repeats, and an added or removed
// draw changes everything after it.
std::vector<std::uint8_t> RandomBytes(std::mt19937& rng, std::size_t n, bool smallValues) {
  std::vector<std::uint8_t> b(n);
  std::uniform_int_distribution<int> byte(0, 255), small(0, 3);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(smallValues && i % 2 ? small(rng) : byte(rng));
  return b;
}

std::vector<PenPoint> RandomPoints(std::mt19937& rng) {
  std::uniform_int_distribution<int> count(0, 80), code(0, 4), wide(-32768, 32767), narrow(0, 20), pick(0, 3);
  const int n = count(rng);
  // Three lists in four keep to coordinates of 0 to 20, where repeated points and tiny strokes are
  // common; the rest use the whole 16-bit range.
  const bool small = pick(rng) != 0;
  std::vector<PenPoint> p(n);
  for (auto& q : p) {
    // One code in four is drawn from 0 to 4, which includes values outside 1 to 3. Of the others a
    // quarter are pen-up and the rest are 2.
    q.code = static_cast<std::int16_t>(pick(rng) == 0 ? code(rng) : (pick(rng) == 0 ? 3 : 2));
    q.x = static_cast<std::int16_t>(small ? narrow(rng) : wide(rng));
    q.y = static_cast<std::int16_t>(small ? narrow(rng) : wide(rng));
  }
  // Three in four non-empty lists end in a pen-up record, so that many get past the check that
  // answers -4.
  if (n > 0 && pick(rng) != 0) p.back().code = 3;
  return p;
}

// A table set that is well-formed, then damaged: counts off, files cut short
// or filled with noise.
void WriteDamagedTables(const std::string& base, std::mt19937& rng) {
  std::uniform_int_distribution<int> strokes(1, 6), records(0, 40), centroids(1, 8), damage(0, 5);
  std::vector<norvel::StrokeTableData> data(strokes(rng));
  std::uniform_int_distribution<int> value(-200, 200);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int k = int(i) + 1;
    const int c = centroids(rng);
    for (int j = 0; j < c; ++j) {
      std::vector<std::int16_t> v(20 * k);
      for (auto& x : v) x = static_cast<std::int16_t>(value(rng));
      data[i].centroids.push_back(v);
    }
    const int s = records(rng);
    for (int j = 0; j < s; ++j) {
      norvel::SymbolPattern sp;
      // The remainder keeps the sign, so the cluster lies within -(c+1) to c+1: negative and too
      // large values occur beside valid ones.
      sp.head.Cluster = static_cast<std::int16_t>(value(rng) % (c + 2));
      sp.head.CodeCount = static_cast<std::int16_t>(value(rng) % 9);
      // At most 200 * 150 = 30000 in size, which still fits 16 bits.
      for (auto& code : sp.head.Codes) code = static_cast<std::int16_t>(value(rng) * 150);
      sp.head.Strokes = static_cast<std::int16_t>(k);
      sp.head.Kind = static_cast<std::int16_t>(std::abs(value(rng)) % 10);
      sp.features.resize(20 * k);
      for (auto& x : sp.features) x = static_cast<std::int16_t>(value(rng));
      data[i].symbols.push_back(sp);
    }
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int k = int(i) + 1;
    for (const char* stem : {names::kCentroidStem, names::kSymbolStem}) {
      const std::string path = base + norvel::Numbered(stem, k);
      auto bytes = fixtures::ReadBytes(path);
      // Three of six outcomes damage the file, so about half stay as written.
      switch (damage(rng)) {
        case 0: bytes.resize(bytes.size() / 3); break;                 // cut short
        case 1: if (!bytes.empty()) bytes.resize(bytes.size() - 1); break;
        case 2: bytes = RandomBytes(rng, bytes.size(), false); break; // noise
        default: continue;
      }
      if (fixtures::Exists(path)) fixtures::WriteBytes(path, bytes);
    }
  }
  switch (damage(rng)) {
    // With small values the high byte of a word is 0 to 3, so the counts stay below 1024. The
    // length is random and need not be a multiple of a 4-byte pair.
    case 0: fixtures::WriteBytes(base + names::kIndex, RandomBytes(rng, std::uniform_int_distribution<int>(1, 200)(rng), true)); break;
    // This index has the right length, but its counts can be anything, negative ones included.
    case 1: fixtures::WriteBytes(base + names::kIndex, RandomBytes(rng, 4 * data.size(), false)); break;
    default: break;
  }
}

TEST(Fuzz, DamagedTablesAndRandomPointLists) {
  std::mt19937 rng(20261219);
  const std::set<int> openCodes = {1, -11, -12};
  // 1 to 10 are candidate counts; 21 to 25 stand for a symbol of one to five codes.
  std::set<int> recognitionCodes = {-5, -4, -1, 0, 21, 22, 23, 24, 25};
  for (int i = 1; i <= 10; ++i) recognitionCodes.insert(i);
  const std::set<int> entryCodes = {1, 0, -1, -4, -5, -20, -21};
  norvel::RecognitionResult results[10];
  int opened = 0, recognised = 0;
  for (int round = 0; round < 120; ++round) {
    fixtures::TempDir dir;
    WriteDamagedTables(dir.Base(), rng);
    // Every third round has an empty count file, which registration reads as no entry.
    fixtures::WriteLearningFiles(dir.Base(), round % 3);
    norvel::Library lib;
    const int open = lib.Open(dir.Base().c_str());
    ASSERT_TRUE(openCodes.count(open)) << open;
    opened += open == 1;
    for (int j = 0; j < 40; ++j) {
      const auto p = RandomPoints(rng);
      // This also runs after a failed open, where the closed library answers -1.
      const int r = lib.Recognize(int(p.size()), p.data(), results);
      ASSERT_TRUE(recognitionCodes.count(r)) << r;
      recognised += r > 0;
      if (j % 8 == 0) {
        // j is a multiple of 8 here: 8 and 24 send a two-byte code, while 0, 16 and 32 send a text
        // longer than the four bytes that are kept.
        const int e = lib.Entry(int(p.size()), p.data(), j % 16 ? "\x82\x60" : "abcdefg");
        ASSERT_TRUE(entryCodes.count(e)) << e;
      }
    }
  }
  // The list is shared by the whole process, so what these rounds left is dropped before another
  // test reads it.
  norvel::RecordedNotifications().clear();
  // Without these two checks the test would pass even if every round failed at the open.
  EXPECT_GT(opened, 0);
  EXPECT_GT(recognised, 0);
}

}  // namespace
