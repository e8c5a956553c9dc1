// Stroke capture into the stroke buffer.
#include "tests/ink/fixture.h"

using namespace inktest;

namespace {

constexpr std::int16_t E = kStrokeEnd;

struct CaptureCase {
  const char* name;
  std::vector<Sample> samples;
  std::vector<std::int16_t> stored;  // the values the stroke leaves
  int lines;                         // lines drawn as it is written
};

class CaptureCases : public InkTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureCases, StoresTheStrokeWithItsEndPair) {
  const CaptureCase& c = GetParam();
  Write({{1, 1}, {2, 2}});  // an earlier stroke that must stay untouched
  const int before = static_cast<int>(StrokeLen);
  SamplePen pen(c.samples);
  pen.Install();
  DrawArmed = 1;
  ink::CaptureStroke();
  EXPECT_EQ(Values(before, static_cast<int>(StrokeLen)), c.stored);
  EXPECT_EQ(StrokeLenUp, StrokeLen);
  EXPECT_EQ(Values(0, 6), (std::vector<std::int16_t>{1, 1, 2, 2, E, E}));
  EXPECT_EQ(static_cast<int>(pen.lines.size()), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, CaptureCases,
    ::testing::Values(
        CaptureCase{"TwoPoints", Stroke({{10, 20}, {13, 25}}), {10, 20, 13, 25, E, E}, 1},
        CaptureCase{"ClickLeavesNothing", Stroke({{10, 20}, {10, 20}, {10, 20}}), {}, 0},
        CaptureCase{"RepeatsAddOnePoint", Stroke({{5, 5}, {5, 5}, {6, 5}, {6, 5}, {6, 5}, {7, 7}}),
                    {5, 5, 6, 5, 7, 7, E, E}, 2},
        CaptureCase{"ReturnToAnEarlierPointAddsItAgain", Stroke({{5, 5}, {6, 6}, {5, 5}}),
                    {5, 5, 6, 6, 5, 5, E, E}, 2},
        CaptureCase{"OutsideTheClientAreaAsReported", Stroke({{3, 3}, {-4, 2}, {-9, -12}}),
                    {3, 3, -4, 2, -9, -12, E, E}, 2},
        CaptureCase{"NoCoordinateLooksLikeTheEndPair", Stroke({{32767, 5}, {40000, 32767}}),
                    {32766, 5, 32766, 32766, E, E}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkTest, AnUnarmedPressOnlyArmsAndTheStrokeStartsLater) {
  SamplePen pen(Stroke({{10, 10}, {20, 20}, {30, 30}}));
  pen.Install();
  DrawArmed = 0;
  ink::CaptureStroke();
  EXPECT_EQ(DrawArmed, 1);
  EXPECT_EQ(StrokeLen, 0);
  Pen().Pump();  // the next pass of the main loop, button still held
  ink::CaptureStroke();
  EXPECT_EQ(Values(0, static_cast<int>(StrokeLen)), (std::vector<std::int16_t>{20, 20, 30, 30, E, E}));
}

TEST_F(InkTest, NoButtonRecordsNothing) {
  SamplePen pen({{false, 5, 5}});
  pen.Install();
  DrawArmed = 1;
  ink::CaptureStroke();
  EXPECT_EQ(StrokeLen, 0);
  EXPECT_EQ(StrokeLenUp, 0);
}

TEST_F(InkTest, CaptureLeavesConvertedStrokesAlone) {
  Write({{1, 1}, {2, 2}});
  StrokeDone = StrokeLenUp;
  Write({{3, 3}, {4, 4}});
  EXPECT_EQ(StrokeDone, 6);
  EXPECT_EQ(StrokeLenUp, 12);
}

// A stroke longer than the room left ends early with its end pair and a beep;
// the buffer is never written past its end and every stroke stays terminated.
TEST_F(InkTest, ALongStrokeEndsWithItsEndPairWhenTheBufferIsFull) {
  std::vector<POINT> pts;
  for (int i = 0; i < 30000; ++i) pts.push_back({i % 500, i / 500});
  Write(pts);
  EXPECT_EQ(RefusalBeeps(), 0);
  Write(pts);  // does not fit any more
  const int len = static_cast<int>(StrokeLen);
  EXPECT_LE(len, kStrokeBufferSize);
  EXPECT_EQ(len % 2, 0);
  EXPECT_EQ(StrokeBuffer[len - 1], E);
  EXPECT_EQ(StrokeBuffer[len - 2], E);
  EXPECT_EQ(StrokeLenUp, StrokeLen);
  EXPECT_EQ(RefusalBeeps(), 1);
  // The second stroke holds what fitted: every value up to the end pair.
  EXPECT_EQ(len, 100000);
  // With no room for a stroke of two points, a press records nothing.
  Write({{1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(static_cast<int>(StrokeLen), len);
  EXPECT_EQ(RefusalBeeps(), 2);
}

// The drawing window itself as the pen: a scripted press, moves and release
// in its client area land in the buffer and are drawn in black.
TEST_F(InkTest, AScriptedStrokeInTheDrawingWindow) {
  UseDrawingWindowPen();
  POINT origin{0, 0};
  vplat::ClientToScreen(FormHwnd[1], &origin);
  vplat::Script s;
  s.Move(origin.x + 40, origin.y + 50).Press(vplat::MK_LBUTTON);
  s.Move(origin.x + 40, origin.y + 50).Move(origin.x + 60, origin.y + 50).Move(origin.x + 60, origin.y + 80);
  s.Release(vplat::MK_LBUTTON, 30).Wait(30);
  vplat::RunScript(s);
  DrawArmed = 1;
  for (int i = 0; i < 200 && StrokeLen == 0; ++i) {
    vforms::DoEvents();
    ink::CaptureStroke();
  }
  vplat::RunScriptToEnd();
  ASSERT_GT(StrokeLen, 0);
  const std::vector<std::int16_t> v = Values(0, static_cast<int>(StrokeLen));
  EXPECT_EQ(v.front(), 40);
  EXPECT_EQ(v[1], 50);
  EXPECT_EQ(Values(static_cast<int>(StrokeLen) - 4, static_cast<int>(StrokeLen)),
            (std::vector<std::int16_t>{60, 80, E, E}));
  POINT mid{50, 50};
  vplat::ClientToScreen(FormHwnd[1], &mid);
  EXPECT_EQ(vplat::Screen().At(mid.x, mid.y) & 0xFFFFFF, 0u);
}

}  // namespace
