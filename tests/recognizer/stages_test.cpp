// Each stage of the engine driven on its own: the feature extraction on
// normalised strokes built by hand, and the search and the report on feature
// vectors built by hand, the fast path against the reference; then the
// stages one after the other with another input normalised in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/engine.h"
#include "tests/recognizer/fixtures.h"

namespace {

using norvel::FeatureVector;
using norvel::PenPoint;
using norvel::RecognitionResult;

// ------------------------------------------------------- feature extraction

// A straight run of unit steps from (x, y), count of them, dx and dy each -1, 0 or 1.
std::vector<std::pair<int, int>> Steps(int x, int y, int dx, int dy, int count) {
  std::vector<std::pair<int, int>> out{{x, y}};
  for (int i = 0; i < count; ++i) out.emplace_back(x += dx, y += dy);
  return out;
}

// Two runs one after the other, the second starting where the first ends.
std::vector<std::pair<int, int>> Joined(std::vector<std::pair<int, int>> a, const std::vector<std::pair<int, int>>& b) {
  a.insert(a.end(), b.begin() + 1, b.end());
  return a;
}

// n copies of the pair (x, y).
std::vector<std::int16_t> Repeat(int n, int x, int y) {
  std::vector<std::int16_t> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
  return out;
}

// The parts one after the other.
std::vector<std::int16_t> Cat(std::initializer_list<std::vector<std::int16_t>> parts) {
  std::vector<std::int16_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The eight direction samples of a stroke, then per stroke its start and end
// relative to the first stroke's start, scaled by min(10000 / (width + 1),
// 10000 / (height + 1)) / 100 of the input's box.
TEST(FeatureStage, ValuesOfHandBuiltNormalisedStrokes) {
  const struct {
    const char* what;
    std::vector<std::vector<PenPoint>> strokes;
    norvel::InkBox box;
    int dots;
    std::vector<std::int16_t> values;  // all the vector's values, FeatureLength of the strokes
    int count;                         // of them written
  } kCases[] = {
      // 16 steps: two a sample; scale 10000 / 17 = 588, 16 * 588 / 100 = 94.
      {"sixteen steps right", {fixtures::Stroke(Steps(0, 0, 1, 0, 16))}, {0, 16, 0, 0}, 0,
       Cat({Repeat(8, 100, 0), {0, 0, 94, 0}}), 20},
      // Three steps: each sample falls on the step under it (2, 3 and 3 of
      // them); scale 5000, the end (0, 1) at (0, 50).
      {"right, down, left", {fixtures::Stroke({{0, 0}, {1, 0}, {1, 1}, {0, 1}})}, {0, 1, 0, 1}, 0,
       Cat({Repeat(2, 100, 0), Repeat(3, 0, 100), Repeat(3, -100, 0), {0, 0, 0, 50}}), 20},
      // A record of three steps and a diagonal one (length 141, so 70 a
      // side): six samples on the first, two on the diagonal; scale 2000.
      {"a long step and a diagonal", {fixtures::Stroke({{0, 0}, {3, 0}, {4, 1}})}, {0, 4, 0, 1}, 0,
       Cat({Repeat(6, 100, 0), Repeat(2, 70, 70), {0, 0, 80, 20}}), 20},
      // 12 steps: samples of 1, 2, 1, 2, ... steps; the fourth takes the
      // last step right and the first down. Scale 1250: (5, 7) at (62, 87).
      {"a sample across the turn", {fixtures::Stroke(Joined(Steps(0, 0, 1, 0, 5), Steps(5, 0, 0, 1, 7)))},
       {0, 5, 0, 7}, 0, Cat({Repeat(3, 100, 0), {50, 50}, Repeat(4, 0, 100), {0, 0, 62, 87}}), 20},
      // Two strokes, their ends relative to the first one's start (0, 23)
      // at scale 588; the dot count passes through.
      {"two strokes", {fixtures::Stroke(Steps(0, 4, 1, 0, 16)), fixtures::Stroke(Steps(8, 0, 0, 1, 8))}, {0, 16, 0, 8}, 1,
       Cat({Repeat(8, 100, 0), Repeat(8, 0, 100), {0, 0, 94, 0, 47, -23, 47, 24}}), 40},
      // A stroke that does not move has no directions: its positions follow
      // the first stroke's samples and the rest stays 0. Scale 1111.
      {"a stroke without movement", {fixtures::Stroke(Steps(0, 0, 1, 0, 8)), fixtures::Stroke({{4, 4}})}, {0, 8, 0, 4}, 0,
       Cat({Repeat(8, 100, 0), {0, 0, 88, 0, 44, 44, 44, 44}, std::vector<std::int16_t>(16, 0)}), 24},
  };
  for (const auto& c : kCases) {
    std::vector<PenPoint> rebuilt;
    for (const auto& s : c.strokes) rebuilt.insert(rebuilt.end(), s.begin(), s.end());
    const int k = static_cast<int>(c.strokes.size());
    const norvel::NormalizedInk ink{k, c.dots, c.box, rebuilt};
    norvel::FeatureExtractor extractor;
    const FeatureVector& f = extractor.Extract(ink);
    EXPECT_EQ(f.strokeCount, k) << c.what;
    EXPECT_EQ(f.dotCount, c.dots) << c.what;
    EXPECT_EQ(f.count, c.count) << c.what;
    EXPECT_EQ(std::vector<std::int16_t>(f.Values().begin(), f.Values().end()), c.values) << c.what;
  }
}

// ------------------------------------------------------- search and report

// A symbol record of one stroke: the input's values (a horizontal line)
// with the given changes, so that its distances are known.
norvel::SymbolPattern Near(std::vector<std::uint16_t> codes, int kind, std::initializer_list<std::pair<int, int>> changes) {
  auto values = fixtures::HorizontalFeatures();
  for (auto [at, by] : changes) values[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(values[static_cast<std::size_t>(at)] + by);
  norvel::SymbolPattern s = fixtures::Symbol(0, codes[0], 1, kind, values);
  s.head.CodeCount = static_cast<std::int16_t>(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) s.head.Codes[i] = static_cast<std::int16_t>(codes[i]);
  return s;
}

FeatureVector HandBuiltFeatures(int dots) {
  FeatureVector f;
  f.strokeCount = 1;
  f.dotCount = dots;
  const auto values = fixtures::HorizontalFeatures();
  std::copy(values.begin(), values.end(), f.values.begin());
  f.count = static_cast<int>(values.size());
  return f;
}

// What a reported record holds: its code text's first bytes, Score, Kind and
// the two distance parts.
struct Reported {
  std::uint16_t code;
  double score;
  int kind, dir, pos;
};

void ExpectRecord(const RecognitionResult& r, const Reported& e, const std::string& what) {
  char name[4];
  norvel::WriteCodeText(name, e.code);
  EXPECT_EQ(std::memcmp(r.Name, name, 4), 0) << what;
  EXPECT_EQ(r.Score, e.score) << what;
  EXPECT_EQ(r.Kind, e.kind) << what;
  EXPECT_EQ(r.Aux[0], e.dir) << what;
  EXPECT_EQ(r.Aux[1], e.pos) << what;
  EXPECT_EQ(r.Aux[2], 0) << what;
}

// The search on a feature vector built by hand, then the report on what it
// found, on both paths: the records are the worked ones, the same on both,
// and a second report of the same matching gives them again (the report
// changes nothing of what it reads). Position values weigh 4 in a Total.
TEST(SearchAndReportStages, HandBuiltFeaturesGiveTheWorkedRecordsOnBothPaths) {
  const struct {
    const char* what;
    std::vector<norvel::SymbolPattern> records;
    int dots;
    bool bytes;  // every value fits the tables' byte copies
    int result;
    std::vector<Reported> reported;
  } kCases[] = {
      {"in order of Total",
       {Near({0x8250}, 0, {{0, 10}, {16, 5}}), Near({0x8251}, 0, {{1, -7}, {17, 1}}), Near({0x8252}, 0, {{18, 3}})},
       0, true, 3, {{0x8251, 11, 0, 7, 1}, {0x8252, 12, 0, 0, 3}, {0x8250, 30, 0, 10, 5}}},
      // 'a' improves on its first record; 'c' ties with it and came later.
      {"a character's best record, ties to the first made",
       {Near({'a'}, 0, {{0, 8}}), Near({'b'}, 9, {{16, 2}}), Near({'a'}, 0, {{16, 1}}), Near({'c'}, 0, {{2, 4}})},
       0, true, 3, {{'a', 4, 0, 0, 1}, {'c', 4, 0, 4, 0}, {'b', 8, 9, 0, 2}}},
      // Only the first record carries a Score.
      {"a symbol of several characters",
       {Near({0x82A0, 0x82A2, 'x'}, 0, {{3, 1}}), Near({'y'}, 0, {{3, 2}})},
       0, true, 23, {{0x82A0, 1, -1, -1, -1}, {0x82A2, -1, -1, -1, -1}, {'x', -1, -1, -1, -1}}},
      // Totals 100, 33000 and 34000: the reported mark 32000 lies below the
      // two others, so the first candidate is reported three times.
      {"the reported mark",
       {Near({0x8260}, 0, {{0, 100}}), Near({0x8261}, 0, {{0, 16500}, {1, 16500}}),
        Near({0x8262}, 0, {{0, 17000}, {1, 17000}})},
       0, false, 3, {{0x8260, 100, 0, 100, 0}, {0x8260, 32000, 0, 100, 0}, {0x8260, 32000, 0, 100, 0}}},
      // An input with a dot stroke meets the dot records alone.
      {"a dot input", {Near({'p'}, 0, {{0, 1}}), Near({'q'}, norvel::kDotKind, {{0, -50}})}, 1, true, 1,
       {{'q', 50, norvel::kDotKind, 50, 0}}},
  };
  for (const auto& c : kCases) {
    fixtures::TempDir dir;
    fixtures::WriteTinyTables(dir.Base(), c.records);
    norvel::PatternTables t;
    int counter = 0;
    ASSERT_EQ(norvel::LoadPatternTables(dir.Base(), t, &counter), 1) << c.what;
    ASSERT_EQ(t.strokes[1].packedBytes.empty(), !c.bytes) << c.what;
    const FeatureVector f = HandBuiltFeatures(c.dots);
    RecognitionResult first[2][10];
    for (const bool reference : {true, false}) {
      const std::string what = std::string(c.what) + (reference ? ", reference" : ", fast path");
      norvel::Search search;
      norvel::Reporter reporter;
      search.Reserve(t);
      reporter.Reserve(t);
      const norvel::MatchedCandidates found = search.Match(t, f, reference);
      ASSERT_GT(found.Count(), 0) << what;
      RecognitionResult* r = first[reference];
      std::memset(r, 0x5a, sizeof first[0]);
      ASSERT_EQ(reporter.Write(found, found.Count(), r, reference), c.result) << what;
      for (std::size_t i = 0; i < c.reported.size(); ++i) {
        const Reported& e = c.reported[i];
        if (e.kind >= 0) {
          ExpectRecord(r[i], e, what + ", record " + std::to_string(i));
          continue;
        }
        // A further code of a symbol of several characters: its text alone.
        char name[4];
        norvel::WriteCodeText(name, e.code);
        EXPECT_EQ(std::memcmp(r[i].Name, name, 4), 0) << what << ", record " << i;
        EXPECT_EQ(r[i].Kind, 0x5a5a) << what << ", record " << i;
        if (i == 0) {
          EXPECT_EQ(r[i].Score, e.score) << what;
        } else {
          std::uint64_t score;
          std::memcpy(&score, &r[i].Score, sizeof score);
          EXPECT_EQ(score, 0x5a5a5a5a5a5a5a5aull) << what << ", record " << i;
        }
      }
      RecognitionResult again[10];
      std::memset(again, 0x5a, sizeof again);
      ASSERT_EQ(reporter.Write(found, found.Count(), again, reference), c.result) << what;
      EXPECT_EQ(std::memcmp(again, r, sizeof again), 0) << what << ": a second report differs";
    }
    EXPECT_EQ(std::memcmp(first[0], first[1], sizeof first[0]), 0) << c.what << ": the paths differ";
  }
}

// The engine's stages one after the other, another input normalised and its
// features extracted between the search and the report: the report still
// gives the records of the input that was matched.
TEST(SearchAndReportStages, ReportAfterAnotherInputIsNormalisedGivesTheMatchedInputsRecords) {
  fixtures::TempDir dir;
  std::vector<std::int16_t> vertical = fixtures::HorizontalFeatures();
  for (int i = 0; i < 8; ++i) std::swap(vertical[static_cast<std::size_t>(2 * i)], vertical[static_cast<std::size_t>(2 * i + 1)]);
  std::swap(vertical[18], vertical[19]);
  fixtures::WriteTinyTables(dir.Base(), {fixtures::Symbol(0, 0x817C, 1, 0, fixtures::HorizontalFeatures()),
                                         fixtures::Symbol(0, 0x8162, 1, 0, vertical),
                                         fixtures::Symbol(0, 'l', 1, 0, vertical)});
  norvel::PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(dir.Base(), t, &counter), 1);
  const auto matched = fixtures::Stroke({{0, 0}, {13, 1}, {27, 0}, {40, 2}});
  const auto other = fixtures::Stroke({{0, 0}, {2, 15}, {1, 30}});
  const auto records = [&](norvel::Engine& e, const std::vector<PenPoint>& p, const std::vector<PenPoint>* between,
                           RecognitionResult* r) {
    EXPECT_EQ(e.Preprocess(static_cast<int>(p.size()), p.data(), &t), 1);
    const int c = e.Match(t);
    EXPECT_EQ(c, 3);
    if (between != nullptr) {
      EXPECT_EQ(e.Preprocess(static_cast<int>(between->size()), between->data(), &t), 1);
    }
    std::memset(r, 0, 10 * sizeof(RecognitionResult));
    return e.Report(c, r);
  };
  for (const bool reference : {true, false}) {
    norvel::Engine e, alone, others;
    e.referencePath = alone.referencePath = others.referencePath = reference;
    e.Reserve(t);
    alone.Reserve(t);
    others.Reserve(t);
    RecognitionResult r[10], expected[10], otherRecords[10];
    ASSERT_EQ(records(e, matched, &other, r), 3);
    ASSERT_EQ(records(alone, matched, nullptr, expected), 3);
    ASSERT_EQ(records(others, other, nullptr, otherRecords), 3);
    // The two inputs' records differ, so a report that read the other input
    // would show.
    ASSERT_NE(std::memcmp(expected, otherRecords, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(r, expected, sizeof r), 0) << (reference ? "reference" : "fast path");
  }
}

}  // namespace
