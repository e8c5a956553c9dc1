// The engine's checking, normalisation, outline test and feature extraction
// give, to the bit, what the plain step-by-step way gives (reference::
// Preprocessor): the result, the features, the rebuilt list, the counts, the
// measures of the last stroke and of its outline test, and the state a
// refused list leaves. On all the handwriting data, and on random and odd
// point lists.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recognizer/engine.h"
#include "tests/recognizer/fixtures.h"
#include "tests/recognizer/preprocess_reference.h"
#include "tests/support/held_out_ink.h"
#include "tools/tablebuilder/corpus.h"

namespace {

using norvel::Engine;
using norvel::PenPoint;

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <typename T>
std::vector<T> Vec(std::span<const T> s) {
  return {s.begin(), s.end()};
}

std::vector<PenPoint> Front(const std::vector<PenPoint>& v, int n) { return {v.begin(), v.begin() + n}; }

// Everything the engine shows after a call, against the reference.
void ExpectSameState(const Engine& e, const reference::Preprocessor& r, const std::string& what) {
  EXPECT_EQ(e.StrokeCount(), r.strokeCount) << what;
  EXPECT_EQ(e.InputCount(), r.inputCount) << what;
  EXPECT_EQ(e.RebuiltCount(), r.rebuiltCount) << what;
  EXPECT_EQ(e.DotCount(), r.dotCount) << what;
  EXPECT_EQ(e.FeatureCount(), r.featureCount) << what;
  EXPECT_EQ(std::memcmp(&e.InputBox(), &r.inputBox, sizeof r.inputBox), 0) << what;
  EXPECT_EQ(Vec(e.Original()), Front(r.original, r.inputCount)) << what;
  EXPECT_EQ(Vec(e.Rebuilt()), Front(r.work, r.rebuiltCount)) << what;
  const int k = std::min(r.strokeCount, norvel::kMaxStrokes);
  const std::vector<std::int16_t> features(r.features.begin(), r.features.begin() + norvel::FeatureLength(k));
  EXPECT_EQ(Vec(e.Features()), features) << what;
  const auto& s = e.LastStroke();
  EXPECT_EQ(s.span, r.stroke.span) << what;
  EXPECT_EQ(s.minX, r.stroke.minX) << what;
  EXPECT_EQ(s.minY, r.stroke.minY) << what;
  EXPECT_TRUE(SameBits(s.width, r.stroke.width)) << what;
  EXPECT_TRUE(SameBits(s.height, r.stroke.height)) << what;
  EXPECT_EQ(Vec(e.NormStroke()), Front(r.norm, r.normCount)) << what;
  const auto& o = e.LastOutline();
  EXPECT_EQ(o.outlineCount, r.outline.outlineCount) << what;
  EXPECT_EQ(o.interiorSum, r.outline.interiorSum) << what;
  EXPECT_TRUE(SameBits(o.fillRatio, r.outline.fillRatio)) << what << ": fill ratio";
  EXPECT_TRUE(SameBits(o.meanTurnAll, r.outline.meanTurnAll)) << what << ": mean turn " << o.meanTurnAll;
  EXPECT_TRUE(SameBits(o.meanPairAll, r.outline.meanPairAll)) << what << ": mean pair " << o.meanPairAll;
  EXPECT_TRUE(SameBits(o.meanTurnPart, r.outline.meanTurnPart)) << what << ": part turn " << o.meanTurnPart;
  EXPECT_TRUE(SameBits(o.meanPairPart, r.outline.meanPairPart)) << what << ": part pair " << o.meanPairPart;
}

// One call on both, with or without tables; false after a difference.
class Both {
 public:
  bool Run(const std::vector<PenPoint>& p, const norvel::PatternTables* tables, const std::string& what) {
    const int n = static_cast<int>(p.size());
    const int got = engine_->Preprocess(n, p.empty() ? nullptr : p.data(), tables);
    const int want = ref_->Preprocess(n, p.empty() ? nullptr : p.data(), tables);
    EXPECT_EQ(got, want) << what;
    ExpectSameState(*engine_, *ref_, what);
    if (want == norvel::kSuccess) ++succeeded;
    dots += want == norvel::kSuccess && ref_->dotCount != 0;
    return !::testing::Test::HasFailure();
  }
  bool Replace(const std::vector<PenPoint>& s, double w, double h, const std::string& what) {
    EXPECT_EQ(engine_->ReplaceSmallStroke(s, w, h), ref_->ReplaceSmallStroke(s, w, h)) << what;
    EXPECT_EQ(engine_->DotCount(), ref_->dotCount) << what;
    EXPECT_EQ(Vec(engine_->NormStroke()), Front(ref_->norm, ref_->normCount)) << what;
    const auto& o = engine_->LastOutline();
    EXPECT_EQ(o.outlineCount, ref_->outline.outlineCount) << what;
    EXPECT_EQ(o.interiorSum, ref_->outline.interiorSum) << what;
    EXPECT_TRUE(SameBits(o.fillRatio, ref_->outline.fillRatio)) << what;
    EXPECT_TRUE(SameBits(o.meanTurnAll, ref_->outline.meanTurnAll)) << what;
    EXPECT_TRUE(SameBits(o.meanPairAll, ref_->outline.meanPairAll)) << what;
    EXPECT_TRUE(SameBits(o.meanTurnPart, ref_->outline.meanTurnPart)) << what;
    EXPECT_TRUE(SameBits(o.meanPairPart, ref_->outline.meanPairPart)) << what;
    dots += ref_->dotCount;
    return !::testing::Test::HasFailure();
  }
  int succeeded = 0, dots = 0;

 private:
  std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
  std::unique_ptr<reference::Preprocessor> ref_ = std::make_unique<reference::Preprocessor>();
};

// Every sample of the handwriting data, the held-out writers' and the
// others', without tables and then with the shipped tables (which refuse
// stroke counts they have nothing for, leaving the state of a refused list).
TEST(Preprocessing, SameAsThePlainWayOnAllHandwriting) {
  inkset::Corpus corpus;
  std::string error;
  ASSERT_TRUE(inktest_support::LoadShippedCorpus(corpus, error)) << error;
  // Each sample as it is and one jittered copy of it, as the table builder
  // makes them; none is refused (the preparation checks them on the engine).
  inkset::PrepareJob job;
  job.indexes = inkset::Select(corpus, inkset::Selection{});
  job.copies.assign(job.indexes.size(), 1);
  job.keepPen = true;
  long refused = 0;
  const auto samples = inkset::PrepareSamples(corpus, job, &refused);
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(refused, 0);
  norvel::PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(std::string(VELMORA_BIN_DIR) + "/", t, &counter), 1);
  Both both;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& p = samples[i].pen;
    if (!both.Run(p, nullptr, "sample " + std::to_string(i))) return;
    if (!both.Run(p, &t, "sample " + std::to_string(i) + " with tables")) return;
  }
  EXPECT_GT(both.succeeded, static_cast<int>(samples.size()));
  if (!corpus.haveData) GTEST_SKIP() << "only the stroke templates compared: no handwriting data in " VELMORA_INK_DATA_DIR;
  EXPECT_GT(both.dots, 40);
}

// Point lists of the kinds below, many of each, from a fixed seed.
struct Kind {
  const char* what;
  int trials;
  bool refused;  // every list of the kind is refused
  std::vector<PenPoint> (*make)(std::mt19937&);
};

std::int16_t I16(int v) { return static_cast<std::int16_t>(v); }

int Pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Strokes of n points at random places inside a box of w x h from (x0, y0),
// each point repeated now and then, with pen codes 1 then 2 or, with odd
// codes, any value.
void AddStroke(std::vector<PenPoint>& p, std::mt19937& rng, int n, int x0, int y0, int w, int h, bool oddCodes) {
  for (int i = 0; i < n; ++i) {
    const std::int16_t code = oddCodes && Pick(rng, 0, 3) == 0 ? I16(Pick(rng, -3, 9)) : I16(i == 0 ? 1 : 2);
    if (code == 3) continue;  // a pen-up inside a stroke ends it: that is another kind of list
    const PenPoint q{code, I16(x0 + Pick(rng, 0, w - 1)), I16(y0 + Pick(rng, 0, h - 1))};
    p.push_back(q);
    if (Pick(rng, 0, 4) == 0) p.push_back(PenPoint{2, q.x, q.y});
  }
  if (p.empty() || p.back().code == 3) p.push_back(PenPoint{1, I16(x0), I16(y0)});
  // The pen-up as passed may carry any position.
  p.push_back(Pick(rng, 0, 3) == 0 ? PenPoint{3, I16(Pick(rng, -32768, 32767)), I16(Pick(rng, -32768, 32767))}
                                   : PenPoint{3, p.back().x, p.back().y});
}

// A stroke that walks in steps of at most `reach` each way, sometimes along
// one direction for a while, as handwriting does.
void AddWalk(std::vector<PenPoint>& p, std::mt19937& rng, int n, int x, int y, int reach) {
  int dx = 0, dy = 0;
  for (int i = 0; i < n; ++i) {
    p.push_back(PenPoint{I16(i == 0 ? 1 : 2), I16(x), I16(y)});
    if (Pick(rng, 0, 2) == 0) {
      dx = Pick(rng, -reach, reach);
      dy = Pick(rng, -reach, reach);
    }
    x += dx;
    y += dy;
  }
  p.push_back(PenPoint{3, p.back().x, p.back().y});
}

const Kind kKinds[] = {
    {"dots and small strokes beside longer ones", 3000, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int k = Pick(rng, 1, 5);
       for (int s = 0; s < k; ++s) {
         if (Pick(rng, 0, 1) == 0)
           AddStroke(p, rng, Pick(rng, 1, 40), Pick(rng, 0, 500), Pick(rng, 0, 500), Pick(rng, 1, 18), Pick(rng, 1, 18), false);
         else
           AddWalk(p, rng, Pick(rng, 2, 80), Pick(rng, 0, 500), Pick(rng, 0, 500), Pick(rng, 1, 4));
       }
       return p;
     }},
    {"small strokes of every size about the 17-pixel limit and the side ratios", 3000, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int w = Pick(rng, 1, 19), h = Pick(rng, 1, 19);
       AddStroke(p, rng, Pick(rng, 2, 60), Pick(rng, -100, 100), Pick(rng, -100, 100), w, h, Pick(rng, 0, 3) == 0);
       if (Pick(rng, 0, 1) == 0) AddWalk(p, rng, Pick(rng, 2, 30), Pick(rng, 0, 300), Pick(rng, 0, 300), 3);
       return p;
     }},
    {"walks with steps up to and past the tabulated lengths", 2000, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int k = Pick(rng, 1, 4);
       for (int s = 0; s < k; ++s) AddWalk(p, rng, Pick(rng, 2, 120), Pick(rng, 0, 2000), Pick(rng, 0, 2000), Pick(rng, 1, 40));
       return p;
     }},
    {"coordinates over the whole 16-bit range", 2000, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int k = Pick(rng, 1, 4);
       for (int s = 0; s < k; ++s) {
         const int n = Pick(rng, 1, 30);
         for (int i = 0; i < n; ++i) {
           const int m = Pick(rng, 0, 5);
           const int x = m == 0 ? -32768 : m == 1 ? 32767 : Pick(rng, -32768, 32767);
           const int y = m == 2 ? -32768 : m == 3 ? 32767 : Pick(rng, -32768, 32767);
           p.push_back(PenPoint{I16(i == 0 ? 1 : 2), I16(x), I16(y)});
         }
         p.push_back(PenPoint{3, p.back().x, p.back().y});
       }
       return p;
     }},
    {"many strokes: eleven and more merge, 25 is the most, 26 too many", 400, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int k = Pick(rng, 8, 27);
       for (int s = 0; s < k; ++s) {
         if (Pick(rng, 0, 2) == 0)
           AddStroke(p, rng, Pick(rng, 1, 12), Pick(rng, 0, 400), Pick(rng, 0, 400), Pick(rng, 1, 12), Pick(rng, 1, 12), false);
         else
           AddWalk(p, rng, Pick(rng, 2, 40), Pick(rng, 0, 400), Pick(rng, 0, 400), Pick(rng, 1, 20));
       }
       return p;
     }},
    {"long lists: scribbles in a small box, up to and past 5001 points", 40, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int n = Pick(rng, 0, 2) == 0 ? Pick(rng, 4990, 5010) : Pick(rng, 200, 3000);
       const int w = Pick(rng, 2, 20), h = Pick(rng, 2, 20);
       for (int i = 0; i + 1 < n; ++i)
         p.push_back(PenPoint{I16(i == 0 ? 1 : 2), I16(Pick(rng, 0, w - 1)), I16(Pick(rng, 0, h - 1))});
       p.push_back(PenPoint{3, p.back().x, p.back().y});
       return p;
     }},
    {"one pen-up right after another anywhere in a longer list", 2000, true,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p;
       const int n = Pick(rng, 9, 60);
       while (static_cast<int>(p.size()) < n) AddWalk(p, rng, Pick(rng, 1, 9), Pick(rng, 0, 99), Pick(rng, 0, 99), 3);
       // A second pen-up after one of the strokes' pen-ups.
       std::vector<int> ups;
       for (std::size_t j = 0; j < p.size(); ++j)
         if (p[j].code == 3) ups.push_back(static_cast<int>(j));
       const int at = ups[static_cast<std::size_t>(Pick(rng, 0, static_cast<int>(ups.size()) - 1))];
       p.insert(p.begin() + at + 1, PenPoint{3, 1, 1});
       return p;
     }},
    {"broken lists: pen-ups first, in a row, missing at the end; any codes", 2000, false,
     [](std::mt19937& rng) {
       std::vector<PenPoint> p(static_cast<std::size_t>(Pick(rng, 0, 30)));
       for (auto& q : p) {
         q.code = I16(Pick(rng, 0, 2) == 0 ? 3 : Pick(rng, -2, 5));
         q.x = I16(Pick(rng, -40, 40));
         q.y = I16(Pick(rng, -40, 40));
       }
       if (!p.empty() && Pick(rng, 0, 3) != 0) p.back().code = 3;
       return p;
     }},
};

TEST(Preprocessing, SameAsThePlainWayOnRandomAndOddPointLists) {
  std::mt19937 rng(20261219);
  // Tables with records for stroke counts 1 to 3 only, so that the others are refused.
  fixtures::TempDir dir;
  std::vector<norvel::StrokeTableData> data(3);
  for (int k = 1; k <= 3; ++k) {
    auto& d = data[static_cast<std::size_t>(k - 1)];
    d.centroids.push_back(std::vector<std::int16_t>(static_cast<std::size_t>(norvel::FeatureLength(k))));
    norvel::SymbolPattern sp;
    sp.head.CodeCount = 1;
    sp.head.Codes[0] = 0x8260;
    sp.head.Strokes = static_cast<std::int16_t>(k);
    sp.features.resize(static_cast<std::size_t>(norvel::FeatureLength(k)));
    d.symbols.push_back(sp);
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(dir.Base(), data, {1}, &error)) << error;
  norvel::PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(dir.Base(), t, &counter), 1);

  Both both;
  for (const Kind& kind : kKinds) {
    const int before = both.succeeded;
    for (int i = 0; i < kind.trials; ++i) {
      const auto p = kind.make(rng);
      const std::string what = std::string(kind.what) + ", list " + std::to_string(i);
      if (!both.Run(p, Pick(rng, 0, 3) == 0 ? &t : nullptr, what)) return;
    }
    if (kind.refused) EXPECT_EQ(both.succeeded, before) << kind.what;
    else EXPECT_GT(both.succeeded, before) << kind.what;
  }
  EXPECT_GT(both.dots, 500);
  // Counts the list does not have, and no list.
  const PenPoint one{3, 0, 0};
  for (const int n : {0, 1, -3})
    EXPECT_EQ(Engine().Preprocess(n, &one, nullptr), norvel::kTooFewPoints);
  std::unique_ptr<Engine> e = std::make_unique<Engine>();
  EXPECT_EQ(e->Preprocess(5, nullptr, nullptr), norvel::kTooFewPoints);
}

// The outline test on its own, as the tests of the normalisation call it: any
// positions, any box the caller names, any pen codes.
TEST(Preprocessing, SameOutlineTestAsThePlainWayForAnyStroke) {
  std::mt19937 rng(7);
  Both both;
  for (int i = 0; i < 6000; ++i) {
    std::vector<PenPoint> s;
    const int n = Pick(rng, 0, 3) == 0 ? Pick(rng, 1, 6) : Pick(rng, 4, 40);
    const int w = Pick(rng, 1, 18), h = Pick(rng, 1, 18);
    const int spill = Pick(rng, 0, 4) == 0 ? Pick(rng, 1, 40) : 0;  // positions beyond the named box
    for (int j = 0; j < n; ++j) {
      const std::int16_t code = Pick(rng, 0, 5) == 0 ? I16(Pick(rng, -1, 4)) : I16(j == 0 ? 1 : 2);
      s.push_back(PenPoint{code, I16(Pick(rng, -spill, w - 1 + spill)), I16(Pick(rng, -spill, h - 1 + spill))});
    }
    if (!s.empty()) s.back().code = 3;
    const double width = Pick(rng, 0, 9) == 0 ? Pick(rng, 0, 20) + 0.5 : w;
    if (!both.Replace(s, width, h, "stroke " + std::to_string(i))) return;
  }
  EXPECT_GT(both.dots, 500);
}

}  // namespace
