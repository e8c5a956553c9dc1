// Normalisation, outline replacement of small strokes and feature extraction,
// against worked examples computed by hand.
#include <gtest/gtest.h>

#include <memory>

#include "recognizer/engine.h"
#include "tests/recognizer/fixtures.h"

namespace {

using fixtures::Join;
using fixtures::Stroke;
using norvel::Engine;
using norvel::PenPoint;

using fixtures::Pts;

// Feeds pen strokes to the engine and compares what it holds afterwards with expected values. Most
// tests go through Run, which hands a whole input to Preprocess; the outline tests call
// ReplaceSmallStroke directly with one stroke and its size. Results are read back through the
// engine's accessors and describe the latest call, so they have to be checked before the next one.
// Vec and Values copy the returned spans into vectors, which can be compared as a whole and do not
// change when the engine runs again.
std::vector<PenPoint> Vec(std::span<const PenPoint> s) { return {s.begin(), s.end()}; }

std::vector<std::int16_t> Values(std::span<const std::int16_t> s) { return {s.begin(), s.end()}; }

class EngineTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so a new engine, but several runs inside one test share it.
  // Some tests below rely on that to look for leftovers.
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  int Run(const std::vector<PenPoint>& p) { return engine->Preprocess(int(p.size()), p.data(), nullptr); }
};

TEST_F(EngineTest, RepeatedPointsAreRemovedAndTheStrokeMeasured) {
  // Six records with two repeats: the second (5, 5) and the second (6, 5) go, while the pen-up
  // stays although it repeats the position before it.
  const auto input = Pts({{1, 5, 5}, {2, 5, 5}, {2, 6, 5}, {2, 6, 5}, {2, 30, 9}, {3, 30, 9}});
  ASSERT_EQ(Run(input), 1);
  const auto& s = engine->LastStroke();
  EXPECT_EQ(s.minX, 5);
  EXPECT_EQ(s.minY, 5);
  // Sizes count both end pixels: 30 - 5 + 1 = 26 and 9 - 5 + 1 = 5.
  EXPECT_EQ(s.width, 26);
  EXPECT_EQ(s.height, 5);
  EXPECT_EQ(s.span, 5);
  // The normalised stroke is shifted by its minimum, so (30, 9) becomes (25, 4); the rebuilt list
  // keeps the input's coordinates.
  EXPECT_EQ(Vec(engine->NormStroke()), Pts({{1, 0, 0}, {2, 1, 0}, {2, 25, 4}, {3, 25, 4}}));
  EXPECT_EQ(Vec(engine->Rebuilt()), Pts({{1, 5, 5}, {2, 6, 5}, {2, 30, 9}, {3, 30, 9}}));
  // The input count still includes the repeats that were dropped.
  EXPECT_EQ(engine->InputCount(), 6);
  EXPECT_EQ(engine->DotCount(), 0);
  // The caller's points are kept as they came.
  EXPECT_EQ(Vec(engine->Original()), input);
}

TEST_F(EngineTest, InputBoxTakesThePenUpAsPassedWhileTheListRepeatsThePosition) {
  // The pen-up lies at (0, 0), away from the last point (8, 5). Only that record can bring the
  // box's minimum down to 0.
  ASSERT_EQ(Run(Pts({{1, 5, 5}, {2, 8, 5}, {3, 0, 0}})), 1);
  EXPECT_EQ(engine->InputBox().MinX, 0);
  EXPECT_EQ(engine->InputBox().MaxX, 8);
  EXPECT_EQ(engine->InputBox().MinY, 0);
  EXPECT_EQ(engine->InputBox().MaxY, 5);
  EXPECT_EQ(engine->Rebuilt().back(), (PenPoint{3, 8, 5}));
}

TEST_F(EngineTest, PointListChecks) {
  struct Case {
    const char* what;
    std::vector<PenPoint> points;
    int expected;
  };
  // One point over the limit, with proper first and last codes, so that the length is the only
  // reason for refusal.
  std::vector<PenPoint> tooMany(norvel::kMaxInputPoints + 1, PenPoint{2, 1, 1});
  tooMany.front().code = 1;
  tooMany.back().code = 3;
  std::vector<PenPoint> strokes26, strokes25;
  // Both lists share their first 25 strokes, which puts the limit exactly between 25 and 26.
  for (int i = 0; i < 26; ++i) {
    auto s = Stroke({{0, 10 * i}, {30, 10 * i}});
    strokes26.insert(strokes26.end(), s.begin(), s.end());
    if (i < 25) strokes25.insert(strokes25.end(), s.begin(), s.end());
  }
  // Expected results: 1 for accepted, 0 for too many points or strokes, -4 for misplaced pen-ups,
  // -5 for too few records. A lone pen-up gives -5, not -4, so the count is judged first. Pen
  // codes other than 1, 2 and 3 are accepted.
  const std::vector<Case> cases = {
      {"one pen-up", Pts({{3, 0, 0}}), -5},
      {"last not a pen-up", Pts({{1, 0, 0}, {3, 1, 1}, {2, 4, 4}}), -4},
      {"pen-up first", Pts({{3, 0, 0}, {2, 4, 4}, {3, 4, 4}}), -4},
      {"two pen-ups in a row", Pts({{1, 0, 0}, {2, 5, 5}, {3, 5, 5}, {3, 5, 5}}), -4},
      {"too many points", tooMany, 0},
      {"26 strokes", strokes26, 0},
      {"25 strokes", strokes25, 1},
      {"extreme coordinates", Pts({{1, -32768, -32768}, {2, 32767, 32767}, {3, 32767, -32768}}), 1},
      {"unknown pen codes", Pts({{7, 0, 0}, {0, 9, 9}, {-2, 3, 1}, {3, 3, 1}}), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.points), c.expected) << c.what;
  // Counts below 2 are refused before the list is looked at.
  const PenPoint one{3, 0, 0};
  EXPECT_EQ(engine->Preprocess(0, &one, nullptr), -5);
  EXPECT_EQ(engine->Preprocess(-3, &one, nullptr), -5);
  EXPECT_EQ(engine->Preprocess(1, &one, nullptr), -5);
  EXPECT_EQ(engine->Preprocess(5, nullptr, nullptr), -5);
}

// The size is passed to the engine as given here, not measured from the stroke. An empty outline
// on a replaced stroke means that its points are not compared.
struct OutlineCase {
  const char* what;
  std::vector<PenPoint> stroke;
  double width, height;
  bool replaced;
  std::vector<PenPoint> outline;  // when replaced
};

TEST_F(EngineTest, SmallStrokesBecomeTheirOutline) {
  // Size alone does not decide: the diagonal and the flat line are as small as the ring and stay
  // as they are. The ring's outline has 13 records and closes where it began, at (2, 0).
  const std::vector<OutlineCase> cases = {
      {"ring", Stroke({{2, 0}, {4, 1}, {4, 3}, {2, 4}, {0, 3}, {0, 1}, {2, 0}}), 5, 5, true,
       Pts({{1, 2, 0}, {2, 1, 1}, {2, 0, 1}, {2, 0, 2}, {2, 0, 3}, {2, 1, 4}, {2, 2, 4}, {2, 3, 4}, {2, 4, 3},
            {2, 4, 2}, {2, 4, 1}, {2, 3, 1}, {3, 2, 0}})},
      {"3x3 block", Stroke({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2}, {2, 2}}), 3, 3, true,
       Pts({{1, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {2, 2, 1}, {2, 2, 0}, {2, 1, 0}, {2, 0, 0},
            {2, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {3, 0, 0}})},
      {"small V", Stroke({{0, 0}, {3, 3}, {0, 3}}), 4, 4, true, {}},
      {"diagonal", Stroke({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}), 5, 5, false, {}},
      {"flat line", Stroke({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}), 5, 1, false, {}},
      {"too wide", Stroke({{0, 0}, {17, 8}, {0, 16}}), 18, 17, false, {}},
      {"three records", Stroke({{0, 0}, {1, 1}}), 2, 2, false, {}},
  };
  // All cases share one engine. Three replaced strokes in a row each expect a dot count of 1, so a
  // direct call must not add to the count of the call before.
  for (const auto& c : cases) {
    EXPECT_EQ(engine->ReplaceSmallStroke(c.stroke, c.width, c.height), c.replaced) << c.what;
    EXPECT_EQ(engine->DotCount(), c.replaced ? 1 : 0) << c.what;
    if (!c.outline.empty()) {
      EXPECT_EQ(Vec(engine->NormStroke()), c.outline) << c.what;
    }
    if (!c.replaced) {
      // A stroke that is not replaced is still stored, record for record as passed.
      EXPECT_EQ(Vec(engine->NormStroke()), c.stroke) << c.what;
    }
  }
}

TEST_F(EngineTest, RoundnessMeasuresOfTheWorkedStrokes) {
  // The same ring as above. The measures are copied into m before the next stroke is traced, and
  // the tolerance of 1e-4 matches the four decimals given.
  ASSERT_TRUE(engine->ReplaceSmallStroke(Stroke({{2, 0}, {4, 1}, {4, 3}, {2, 4}, {0, 3}, {0, 1}, {2, 0}}), 5, 5));
  auto m = engine->LastOutline();
  EXPECT_EQ(m.outlineCount, 13);
  EXPECT_EQ(m.fillRatio, 0);
  EXPECT_NEAR(m.meanTurnAll, 0.8926, 1e-4);
  EXPECT_NEAR(m.meanPairAll, 2.8456, 1e-4);
  EXPECT_NEAR(m.meanTurnPart, 1.0472, 1e-4);
  EXPECT_NEAR(m.meanPairPart, 3.1997, 1e-4);

  ASSERT_TRUE(engine->ReplaceSmallStroke(Stroke({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 2}, {2, 2}}), 3, 3));
  m = engine->LastOutline();
  EXPECT_EQ(m.outlineCount, 14);
  // No interior is expected for the 3x3 block, although its outline passes through the middle cell
  // (1, 1).
  EXPECT_EQ(m.interiorSum, 0);
  EXPECT_NEAR(m.meanTurnAll, 1.2566, 1e-4);
  EXPECT_NEAR(m.meanPairAll, 1.8412, 1e-4);

  ASSERT_TRUE(engine->ReplaceSmallStroke(Stroke({{0, 0}, {3, 3}, {0, 3}}), 4, 4));
  m = engine->LastOutline();
  EXPECT_NEAR(m.meanTurnAll, 1.1781, 1e-4);
  EXPECT_NEAR(m.meanPairAll, 2.7071, 1e-4);
}

TEST_F(EngineTest, FilledBlockPassesTheFillTest) {
  // A zigzag over a 5 x 5 square, drawn three times, fills every cell; the
  // trace keeps the inner cells off the outline.
  std::vector<PenPoint> s;
  for (int pass = 0; pass < 3; ++pass)
    for (int y = 0; y < 5; ++y) {
      // Even rows run from 0 to 4 and odd rows back from 4 to 0, so each row starts under the end
      // of the one above. Only the very first record is a pen-down; three passes give 30 records
      // plus the pen-up.
      const int a = (y % 2) ? 4 : 0, b = 4 - a;
      s.push_back(PenPoint{std::int16_t(s.empty() ? 1 : 2), std::int16_t(a), std::int16_t(y)});
      s.push_back(PenPoint{2, std::int16_t(b), std::int16_t(y)});
    }
  s.push_back(PenPoint{3, s.back().x, s.back().y});
  ASSERT_TRUE(engine->ReplaceSmallStroke(s, 5, 5));
  const auto m = engine->LastOutline();
  EXPECT_GE(m.interiorSum, m.outlineCount);
  EXPECT_GE(m.fillRatio, 1);
  // Sixteen border cells, then the return to (0, 0) and the same closing steps round the corner as
  // for the 3x3 block. Of the nine inner cells only (1, 1) appears.
  EXPECT_EQ(Vec(engine->NormStroke()),
            Pts({{1, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 0, 3}, {2, 0, 4}, {2, 1, 4}, {2, 2, 4}, {2, 3, 4},
                 {2, 4, 4}, {2, 4, 3}, {2, 4, 2}, {2, 4, 1}, {2, 4, 0}, {2, 3, 0}, {2, 2, 0}, {2, 1, 0},
                 {2, 0, 0}, {2, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 1, 1}, {3, 0, 0}}));
}

TEST_F(EngineTest, SizeLimitOfTheOutlineTest) {
  // 17 x 17 is tried (an outline is traced), 18 x 17 is not.
  EXPECT_FALSE(engine->ReplaceSmallStroke(Stroke({{0, 0}, {16, 8}, {0, 16}}), 17, 17));
  // Both calls return false, so the outline count is what tells a stroke that was traced and
  // rejected from one that was never tried.
  EXPECT_GT(engine->LastOutline().outlineCount, 0);
  EXPECT_FALSE(engine->ReplaceSmallStroke(Stroke({{0, 0}, {17, 8}, {0, 16}}), 18, 17));
  // The count was above 0 after the call before, so 0 here also shows that the measures are reset.
  EXPECT_EQ(engine->LastOutline().outlineCount, 0);
}

TEST_F(EngineTest, DotStrokesAreCountedPerInput) {
  const auto ring = Stroke({{102, 100}, {104, 101}, {104, 103}, {102, 104}, {100, 103}, {100, 101}, {102, 100}});
  const auto ring2 = Stroke({{152, 100}, {154, 101}, {154, 103}, {152, 104}, {150, 103}, {150, 101}, {152, 100}});
  // Two 5 by 5 rings away from the origin with a long line between them. Within one input the dots
  // add up to 2, and the line is not counted.
  ASSERT_EQ(Run(Join({ring, Stroke({{0, 0}, {60, 0}}), ring2})), 1);
  EXPECT_EQ(engine->DotCount(), 2);
  EXPECT_EQ(engine->StrokeCount(), 3);
  // Each stroke still ends with its pen-up record.
  int penUps = 0;
  for (const auto& p : engine->Rebuilt()) penUps += p.code == 3;
  EXPECT_EQ(penUps, 3);
  // A ring enters with 8 records and its outline has 13, so replacement makes the list longer than
  // the input.
  EXPECT_GT(engine->RebuiltCount(), engine->InputCount());
}

struct FeatureCase {
  const char* what;
  std::vector<PenPoint> input;
  int featureCount;
  std::vector<std::int16_t> expected;  // the first values
};

TEST_F(EngineTest, FeatureValues) {
  // A full stroke has eight direction pairs, then its start and end positions. In the fourth pair,
  // 66 and 33, the L turns from horizontal to vertical. The end (9, 11) fits a scale of 10000 / 12
  // = 833, with 12 the longer side: 9 * 833 / 100 gives 74 and 11 * 833 / 100 gives 91, both cut
  // off.
  std::vector<std::int16_t> lShape = {100, 0, 100, 0, 100, 0, 66, 33, 0, 100, 0, 100, 0, 100, 0, 100, 0, 0, 74, 91};
  std::vector<std::int16_t> slope;
  // A step of (3, 4) has length 5, which gives the direction 60, 80. The end position gives the
  // same pair by another way: 10000 / 5 = 2000, then 3 * 2000 / 100 = 60.
  for (int i = 0; i < 8; ++i) slope.insert(slope.end(), {60, 80});
  slope.insert(slope.end(), {0, 0, 60, 80});
  std::vector<std::int16_t> seven;
  for (int i = 0; i < 7; ++i) seven.insert(seven.end(), {100, 0});
  // With only seven pairs the positions move up to index 14, and the last two values are the
  // unwritten tail. The end is 7 * 1250 / 100 = 87, cut off.
  seven.insert(seven.end(), {0, 0, 87, 0, 0, 0});
  std::vector<std::int16_t> scale99;
  for (int i = 0; i < 8; ++i) scale99.insert(scale99.end(), {89, 44});
  scale99.insert(scale99.end(), {0, 0, 99, 49});
  std::vector<std::int16_t> wide;
  for (int i = 0; i < 8; ++i) wide.insert(wide.end(), {100, 0});
  // A side of 10001 makes the scale 10000 / 10001 = 0 in whole numbers, so the end position
  // becomes 0 as well.
  wide.insert(wide.end(), {0, 0, 0, 0});
  std::vector<std::int16_t> diag;
  for (int i = 0; i < 8; ++i) diag.insert(diag.end(), {70, 70});
  // The last case has no expected values; it checks only that a path of 40000 steps is accepted
  // and still gives 20 features.
  const std::vector<FeatureCase> cases = {
      {"L stroke", Stroke({{0, 0}, {9, 0}, {9, 11}}), 20, lShape},
      {"one slope segment", Stroke({{0, 0}, {3, 4}}), 20, slope},
      {"seven steps give seven samples", Stroke({{0, 0}, {7, 0}}), 18, seven},
      {"position scale 99", Stroke({{0, 0}, {100, 50}}), 20, scale99},
      {"box of 10000 or more", Stroke({{0, 0}, {10000, 0}}), 20, wide},
      {"diagonal step", Stroke({{0, 0}, {1, 1}}), 20, diag},
      {"step list longer than 8500", Stroke({{0, 0}, {20000, 0}, {20000, 20000}}), 20, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(c.input), 1) << c.what;
    EXPECT_EQ(engine->FeatureCount(), c.featureCount) << c.what;
    const auto f = Values(engine->Features());
    // The vector is always 20 long here, even when only 18 values count, and the loop below
    // indexes it by that.
    ASSERT_EQ(f.size(), 20u) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(f[i], c.expected[i]) << c.what << " value " << i;
  }
}

TEST_F(EngineTest, StrokeWithoutMovementAddsNoDirections) {
  ASSERT_EQ(Run(Join({Stroke({{5, 5}, {5, 5}}), Stroke({{0, 0}, {0, 40}})})), 1);
  const auto f = Values(engine->Features());
  // Eight direction pairs from the moving stroke alone, then four position values for each of the
  // two strokes. The first pair is therefore the second stroke's, straight down.
  EXPECT_EQ(engine->FeatureCount(), 16 + 8);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 100);
  // Position values follow the second stroke's samples; stroke 1 starts left
  // of and above stroke 0's start, so its values are negative.
  EXPECT_LT(f[16 + 4], 0);
}

TEST_F(EngineTest, LongInputsMergeTheStrokesAfterTheEleventh) {
  std::vector<PenPoint> input;
  for (int i = 0; i < 12; ++i) {
    auto s = Stroke({{0, 10 * i}, {20, 10 * i}});
    input.insert(input.end(), s.begin(), s.end());
  }
  ASSERT_EQ(Run(input), 1);
  // 224 equals 11 times 16 direction values plus 12 times 4 position values. The vector has room
  // for 12 strokes of 20 values, and the 16 left over must read 0.
  EXPECT_EQ(engine->FeatureCount(), 224);
  const auto f = Values(engine->Features());
  ASSERT_EQ(f.size(), 240u);
  for (std::size_t i = 224; i < f.size(); ++i) EXPECT_EQ(f[i], 0) << i;
}

TEST_F(EngineTest, ValuesAnInputDidNotWriteAreZeroNotLeftovers) {
  // This run fills all 40 values first. The next one on the same engine writes 18 + 20, so old
  // values would show at 38 and 39.
  ASSERT_EQ(Run(Join({Stroke({{0, 0}, {40, 40}}), Stroke({{0, 40}, {40, 0}})})), 1);
  EXPECT_EQ(engine->FeatureCount(), 40);
  // Seven steps in the first stroke: 38 values, the last two must be 0.
  ASSERT_EQ(Run(Join({Stroke({{0, 0}, {7, 0}}), Stroke({{0, 40}, {40, 0}})})), 1);
  EXPECT_EQ(engine->FeatureCount(), 38);
  const auto f = Values(engine->Features());
  EXPECT_EQ(f[38], 0);
  EXPECT_EQ(f[39], 0);
}

TEST_F(EngineTest, LongStrokesAndScribblesFitTheBuffers) {
  std::vector<PenPoint> stroke;
  // Successive points differ by 37 and 91 except where they wrap, so the path is far longer than
  // the 8500 steps named above, yet the feature count stays 20.
  for (int i = 0; i < 4000; ++i)
    stroke.push_back(PenPoint{std::int16_t(i ? 2 : 1), std::int16_t((i * 37) % 3000), std::int16_t((i * 91) % 2000)});
  stroke.push_back(PenPoint{3, stroke.back().x, stroke.back().y});
  ASSERT_EQ(Run(stroke), 1);
  EXPECT_EQ(engine->FeatureCount(), 20);
  // A scribble inside a small box: many records, tried for the outline.
  std::vector<PenPoint> scribble;
  // The x values cover 0 to 15 and the y values are only 0, 5 and 10, so the box is 16 by 11,
  // within the outline limit of 17.
  for (int i = 0; i < 3000; ++i)
    scribble.push_back(PenPoint{std::int16_t(i ? 2 : 1), std::int16_t((i * 7) % 16), std::int16_t((i * 5) % 15)});
  scribble.push_back(PenPoint{3, scribble.back().x, scribble.back().y});
  ASSERT_EQ(Run(scribble), 1);
  EXPECT_EQ(engine->StrokeCount(), 1);
}

TEST(ComputeFeatures, GivesTheFeatureVectorOfASample) {
  const auto s = norvel::ComputeFeatures(Stroke({{0, 0}, {40, 0}}));
  ASSERT_EQ(s.status, 1);
  EXPECT_EQ(s.strokeCount, 1);
  EXPECT_EQ(s.dotCount, 0);
  EXPECT_EQ(s.features, fixtures::HorizontalFeatures());
  // A list that Preprocess refuses comes back with the same code in the status.
  EXPECT_EQ(norvel::ComputeFeatures(Pts({{1, 0, 0}})).status, -5);
}

TEST(RoundHalfUp, RoundsHalfUpAndTruncatesNegatives) {
  EXPECT_EQ(norvel::RoundHalfUp(2.5), 3);
  EXPECT_EQ(norvel::RoundHalfUp(2.49), 2);
  // The results fit adding 0.5 and cutting towards zero: -2.7 becomes -2.2 and then -2, where
  // rounding to nearest would give -3.
  EXPECT_EQ(norvel::RoundHalfUp(-2.5), -2);
  EXPECT_EQ(norvel::RoundHalfUp(-2.7), -2);
}

}  // namespace
