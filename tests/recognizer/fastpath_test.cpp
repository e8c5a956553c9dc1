// The library's matching (vector distances, centroids ordered once, packed
// records) gives the same candidates in the same order, and the same result
// records, as the reference path on every input: real handwriting of writers
// the shipped tables left out, and tables and inputs with extreme values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>
#include <filesystem>
#include <random>

#include "recognizer/distance_unit.h"
#include "recognizer/library.h"
#include "tests/support/held_out_ink.h"
#include "tests/support/temp_folder.h"
#include "tools/tablebuilder/corpus.h"

namespace {

using norvel::Candidate;
using norvel::Engine;
using norvel::PatternTables;
using norvel::PenPoint;
using norvel::RecognitionResult;

// Matches the same features on both paths, each in an engine of its own (so
// that nothing the one leaves shows in the other's); true when the reported
// records, and then the candidates, agree field by field. The candidates are
// read after the report, as well as before it on the fast path: the report
// changes none of them.
void ExpectSamePaths(Engine& e, Engine& fast, const PatternTables& t, const std::string& what) {
  e.referencePath = true;
  const int nRef = e.Match(t);
  RecognitionResult rRef[10];
  std::memset(rRef, 0, sizeof rRef);
  const int reportRef = nRef > 0 ? e.Report(nRef, rRef) : 0;
  const std::vector<Candidate> ref = e.Candidates();
  ASSERT_EQ(static_cast<int>(ref.size()), nRef) << what;
  const int nFast = fast.Match(t);
  ASSERT_EQ(nFast, nRef) << what;
  const std::vector<Candidate> found = fast.Candidates();
  RecognitionResult rFast[10];
  std::memset(rFast, 0, sizeof rFast);
  const int reportFast = nFast > 0 ? fast.Report(nFast, rFast) : 0;
  ASSERT_EQ(reportFast, reportRef) << what;
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(std::memcmp(&rRef[i], &rFast[i], sizeof rRef[i]), 0)
        << what << ": record " << i << " score " << rRef[i].Score << " vs " << rFast[i].Score << ", aux "
        << rRef[i].Aux[0] << "/" << rRef[i].Aux[1] << " vs " << rFast[i].Aux[0] << "/" << rFast[i].Aux[1];
  const std::vector<Candidate> after = fast.Candidates();
  ASSERT_EQ(after.size(), ref.size()) << what;
  for (int i = 0; i < nRef; ++i) {
    const Candidate& a = ref[static_cast<std::size_t>(i)];
    for (const Candidate* b : {&found[static_cast<std::size_t>(i)], &after[static_cast<std::size_t>(i)]})
      ASSERT_EQ(std::memcmp(&a, b, sizeof a), 0)
          << what << ": candidate " << i << " total " << a.Total << " vs " << b->Total << ", code " << a.Codes[0]
          << " vs " << b->Codes[0];
  }
}

// The distance units of this machine, each made the one in use while it
// lives; the unit chosen at start is restored at the end.
class EveryUnit {
 public:
  EveryUnit() : chosen_(norvel::L1DistanceUnit()) {
    for (const char* name : {"avx512bw", "avx2", "sse2", "scalar"})
      if (norvel::UseDistanceUnit(name)) units_.push_back(name);
    norvel::UseDistanceUnit(chosen_.c_str());
  }
  ~EveryUnit() { norvel::UseDistanceUnit(chosen_.c_str()); }
  const std::vector<std::string>& Units() const { return units_; }

 private:
  std::string chosen_;
  std::vector<std::string> units_;
};

// Every held-out sample of the table builder's accuracy test, on every
// distance unit of the machine: the inputs of 1 to 4 strokes, with and without
// a stroke that becomes a dot outline, all take the byte copies of the tables.
TEST(FastPath, SameAnswersOnHeldOutHandwritingWithTheShippedTables) {
  PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(std::string(VELMORA_BIN_DIR) + "/", t, &counter), 1);
  for (int k = 1; k <= 4; ++k) ASSERT_FALSE(t.strokes[k].packedBytes.empty()) << k << " strokes";
  inkset::Corpus corpus;
  std::string error;
  ASSERT_TRUE(inktest_support::LoadShippedCorpus(corpus, error)) << error;
  // The held-out writers of the table builder's accuracy test.
  const auto samples = inktest_support::HeldOutSamples(corpus);
  ASSERT_GT(samples.size(), corpus.haveData ? 1500u : 10u);
  EveryUnit units;
  ASSERT_GE(units.Units().size(), 1u);
  for (const std::string& unit : units.Units()) {
    ASSERT_TRUE(norvel::UseDistanceUnit(unit.c_str()));
    Engine e, fast;
    e.Reserve(t);
    fast.Reserve(t);
    int matched = 0;
    std::array<std::array<int, 5>, 2> byKind{};  // [dot][strokes 1..4]
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const auto& p = samples[i].pen;
      if (e.Preprocess(static_cast<int>(p.size()), p.data(), &t) != 1) continue;
      ASSERT_EQ(fast.Preprocess(static_cast<int>(p.size()), p.data(), &t), 1);
      ExpectSamePaths(e, fast, t, unit + ", sample " + std::to_string(i));
      if (HasFatalFailure()) return;
      ++matched;
      if (e.StrokeCount() <= 4) ++byKind[e.DotCount() != 0][static_cast<std::size_t>(e.StrokeCount())];
    }
    EXPECT_GT(matched, static_cast<int>(samples.size() * 9 / 10)) << unit;
    if (!corpus.haveData) continue;
    for (int dot = 0; dot <= 1; ++dot) {
      for (int k = 1; k <= 4; ++k) {
        EXPECT_GT(byKind[static_cast<std::size_t>(dot)][static_cast<std::size_t>(k)], 0)
            << unit << ": no input of " << k << " strokes" << (dot ? " with a dot stroke" : "");
      }
    }
  }
}

// Tables of random values over the whole int16 range (the tables are read
// from files, so any value can occur), and over the byte range the byte
// copies take (its ends included); clusters of any size, dot and excluded
// records, several records of one character, records of equal values, records
// of one character with equal totals, and random inputs.
TEST(FastPath, SameAnswersOnTablesWithExtremeValues) {
  EveryUnit units;
  for (const std::string& unit : units.Units()) {
    ASSERT_TRUE(norvel::UseDistanceUnit(unit.c_str()));
    for (const bool byteRange : {false, true}) {
      const testtmp::TempFolder folder("norvel_fastpath_");
      const std::string dir = folder / "";
      std::mt19937 rng(20261219);
      std::uniform_int_distribution<int> any(-32768, 32767), small(-60, 60), pick(0, 9), byte(-128, 127);
      // Within the bytes: the ends of the byte range now and then.
      const auto value = [&] {
        if (!byteRange) return static_cast<std::int16_t>(pick(rng) < 3 ? any(rng) : small(rng));
        const int m = pick(rng);
        return static_cast<std::int16_t>(m == 0 ? -128 : m == 1 ? 127 : m < 4 ? byte(rng) : small(rng));
      };
      constexpr int kStrokes = 5;
      std::vector<norvel::StrokeTableData> data(kStrokes);
      for (int k = 1; k <= kStrokes; ++k) {
        auto& d = data[static_cast<std::size_t>(k - 1)];
        const int centroids = 3 + 12 * k;  // 15 to 63: fewer and more than twice the passes
        for (int c = 0; c < centroids; ++c) {
          std::vector<std::int16_t> v(static_cast<std::size_t>(20 * k));
          for (auto& x : v) x = value();
          d.centroids.push_back(v);
        }
        // At 3 strokes more characters than the 300 candidates a search
        // keeps on to: the search stops early.
        const int records = k == 3 ? 1200 : 400;
        const int characters = k == 3 ? 4000 : k % 2 == 1 ? 300 : 60;
        for (int s = 0; s < records; ++s) {
          norvel::SymbolPattern sp;
          sp.head.Cluster = static_cast<std::int16_t>(pick(rng) == 0 ? centroids + 1 : std::abs(any(rng)) % centroids);
          sp.head.CodeCount = 1;
          // Few characters (candidates of many records), or at odd stroke
          // counts many (new candidates all through the first pass).
          sp.head.Codes[0] = static_cast<std::int16_t>(0x8260 + std::abs(any(rng)) % characters);
          sp.head.Strokes = static_cast<std::int16_t>(k);
          // At odd stroke counts four records in ten are excluded ones, so
          // that the first pass merges long lists of both kinds, whose order
          // decides the order of the candidates.
          const int kind = pick(rng);
          const bool excluded = k % 2 == 1 ? kind >= 1 && kind <= 4 : kind == 1;
          sp.head.Kind = static_cast<std::int16_t>(kind == 0 ? norvel::kDotKind : excluded ? norvel::kExcludedKind : 0);
          sp.features.resize(static_cast<std::size_t>(20 * k));
          for (auto& x : sp.features) x = value();
          // Half the records repeat the values, cluster and kind of the one
          // before under another code, so that candidates of equal totals
          // occur and their order is seen.
          const int repeat = s > 0 ? pick(rng) : 9;
          if (repeat < 5) {
            const norvel::SymbolPattern& before = d.symbols[static_cast<std::size_t>(s - 1)];
            sp.features = before.features;
            sp.head.Cluster = before.head.Cluster;
            sp.head.Kind = before.head.Kind;
          } else if (repeat == 5) {
            // One in ten repeats the one before under the same code, its
            // first direction value 4 more and its first position value 1
            // less, both on the far side of every input's value (directions
            // lie within -100..100; every input's first position value is
            // 0): the two totals are equal for any input while their parts
            // differ, so which of the two the character keeps is seen.
            norvel::SymbolPattern& before = d.symbols[static_cast<std::size_t>(s - 1)];
            const std::size_t firstPosition = static_cast<std::size_t>(16 * k);
            before.features[0] = static_cast<std::int16_t>(100 + pick(rng));
            before.features[firstPosition] = static_cast<std::int16_t>(1 + pick(rng));
            sp = before;
            sp.features[0] = static_cast<std::int16_t>(sp.features[0] + 4);
            sp.features[firstPosition] = static_cast<std::int16_t>(sp.features[firstPosition] - 1);
          }
          d.symbols.push_back(sp);
        }
      }
      std::string error;
      ASSERT_TRUE(norvel::WritePatternTables(dir, data, {1}, &error)) << error;
      PatternTables t;
      int counter = 0;
      ASSERT_EQ(norvel::LoadPatternTables(dir, t, &counter), 1);
      for (int k = 1; k <= kStrokes; ++k) ASSERT_EQ(t.strokes[k].packedBytes.empty(), !byteRange) << k << " strokes";

      Engine e, fast;
      e.Reserve(t);
      fast.Reserve(t);
      std::uniform_int_distribution<int> coord(0, 400), len(2, 12), dot(0, 4);
      int matched = 0;
      for (int trial = 0; trial < 600; ++trial) {
        const int k = 1 + trial % kStrokes;
        std::vector<PenPoint> p;
        for (int s = 0; s < k; ++s) {
          // Now and then a stroke of a pixel or two, which becomes a dot outline.
          const bool tiny = dot(rng) == 0;
          const int n = tiny ? 3 : len(rng);
          const int x0 = coord(rng), y0 = coord(rng);
          for (int i = 0; i < n; ++i) {
            const auto x = static_cast<std::int16_t>(tiny ? x0 + i % 2 : coord(rng));
            const auto y = static_cast<std::int16_t>(tiny ? y0 + i / 2 : coord(rng));
            p.push_back(PenPoint{static_cast<std::int16_t>(i == 0 ? 1 : 2), x, y});
          }
          p.push_back(PenPoint{3, p.back().x, p.back().y});
        }
        if (e.Preprocess(static_cast<int>(p.size()), p.data(), &t) != 1) continue;
        ASSERT_EQ(fast.Preprocess(static_cast<int>(p.size()), p.data(), &t), 1);
        ExpectSamePaths(e, fast, t, unit + (byteRange ? ", byte range" : ", int16 range") + ", trial " + std::to_string(trial));
        if (HasFatalFailure()) break;
        ++matched;
      }
      EXPECT_GT(matched, 300);
    }
  }
}

// A vector unit is used only when the processor reports every feature its
// routines are compiled for: with any one of them hidden, as a hypervisor
// may hide a single CPUID bit, the unit is refused. The lists hold at least
// what the routines are known to take (POPCNT for the lane counts, BMI).
TEST(FastPath, UnitsNeedEveryFeatureTheyAreBuiltFor) {
  EveryUnit units;
  struct Unmask {
    ~Unmask() { norvel::MaskProcessorFeature(nullptr); }
  } unmask;
  const struct {
    const char* unit;
    std::vector<std::string> needs;
  } kCases[] = {
      {"avx512bw", {"avx512f", "avx512bw", "avx2", "bmi", "popcnt"}},
      {"avx2", {"avx2", "bmi", "popcnt"}},
      {"sse2", {"sse2"}},
      {"scalar", {}},
  };
  for (const auto& c : kCases) {
    const char* listed = norvel::DistanceUnitFeatures(c.unit);
    if (listed == nullptr) continue;  // not a unit of this processor family
    const std::string features = std::string(",") + listed + ",";
    for (const std::string& f : c.needs) EXPECT_NE(features.find("," + f + ","), std::string::npos) << c.unit << ": " << f;
    const auto& here = units.Units();
    if (std::find(here.begin(), here.end(), c.unit) == here.end()) continue;  // the machine lacks it
    std::vector<std::string> each;
    for (std::size_t at = 1; at < features.size(); at = features.find(',', at) + 1)
      if (features[at] != ',') each.push_back(features.substr(at, features.find(',', at) - at));
    for (const std::string& f : each) {
      norvel::MaskProcessorFeature(f.c_str());
      EXPECT_FALSE(norvel::UseDistanceUnit(c.unit)) << c.unit << " used without " << f;
      norvel::MaskProcessorFeature(nullptr);
      EXPECT_TRUE(norvel::UseDistanceUnit(c.unit)) << c.unit;
    }
  }
}

// The vector distance of every unit equals the plain loop for every length
// and for values at both ends of the range, where |a - b| needs 16 unsigned
// bits.
TEST(FastPath, VectorDistanceEqualsThePlainLoop) {
  EveryUnit units;
  for (const std::string& unit : units.Units()) {
    ASSERT_TRUE(norvel::UseDistanceUnit(unit.c_str()));
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 3);
    std::vector<std::int16_t> a(600), b(600);
    for (int n = 0; n <= 520; n += (n < 80 ? 1 : 37)) {
      for (int i = 0; i < n; ++i) {
        const int m = pick(rng);
        a[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(m == 0 ? -32768 : m == 1 ? 32767 : any(rng));
        b[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(m == 0 ? 32767 : m == 1 ? -32768 : any(rng));
      }
      EXPECT_EQ(norvel::L1Distance(a.data(), b.data(), n), norvel::L1DistanceScalar(a.data(), b.data(), n))
          << "length " << n << " on " << norvel::L1DistanceUnit();
    }
  }
}

}  // namespace
