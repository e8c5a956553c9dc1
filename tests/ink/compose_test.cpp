// The right button in the drawing window: strokes inside a rectangle and the
// composing of ink windows into one font window.
#include <cstring>

#include "fontwin/window.h"
#include "ground/font_records.h"
#include "platform/core/cp932.h"
#include "tests/ink/fixture.h"

using namespace inktest;

namespace {

struct Box {
  const char* text;
  int x, y, w, h;
};

// What the recognition dialog leaves in an ink window's record: the boxes in
// two private heaps.
void GiveBoxes(int n, const std::vector<Box>& boxes) {
  std::vector<std::uint8_t> raw(boxes.size() * kCharBoxSize, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::uint8_t* b = raw.data() + i * kCharBoxSize;
    std::memset(b, ' ', 4);
    const std::size_t len = std::strlen(boxes[i].text);
    std::memcpy(b, boxes[i].text, len);
    b[len] = 0;
    const std::int16_t v[4] = {static_cast<std::int16_t>(boxes[i].x), static_cast<std::int16_t>(boxes[i].y),
                               static_cast<std::int16_t>(boxes[i].w), static_cast<std::int16_t>(boxes[i].h)};
    std::memcpy(b + kCharBoxX, v, sizeof v);
  }
  InkWindowRecord& rec = InkWinRec[n];
  for (int k = 0; k < 2; ++k) {
    const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(raw.size()), 0);
    const DWORD addr = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(raw.size()));
    vplat::RtlMoveMemory(addr, raw.data(), static_cast<DWORD>(raw.size()));
    rec.BoxHeap[k] = heap;
    rec.BoxPtr[k] = addr;
  }
  rec.BoxCount = static_cast<std::int16_t>(boxes.size());
  rec.SelOffX = rec.SelOffY = 0;
}

struct RectCase {
  const char* name;
  int l, t, r, b;
  bool found;
  int start, end;  // values of the run
};

class RectCases : public InkTest, public ::testing::WithParamInterface<RectCase> {};

// Four strokes of six values each: 1 at y 10, 2 at y 30, 3 at y 50, 4 at y 70.
TEST_P(RectCases, TheFirstRunOfTouchingStrokes) {
  for (int y : {10, 30, 50, 70}) Write({{10, y}, {40, y}});
  const RectCase& c = GetParam();
  BandL = c.l;
  BandT = c.t;
  BandR = c.r;
  BandB = c.b;
  FindStrokesInRect();
  EXPECT_EQ(RunFound == 1, c.found);
  if (c.found) {
    EXPECT_EQ(RunStart, c.start);
    EXPECT_EQ(RunEnd, c.end);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, RectCases,
    ::testing::Values(RectCase{"SecondOnly", 0, 25, 100, 35, true, 6, 12},
                      RectCase{"SecondAndThird", 0, 25, 100, 55, true, 6, 18},
                      RectCase{"AnEdgePointCounts", 40, 70, 60, 90, true, 18, 24},
                      RectCase{"AllFour", 0, 0, 100, 100, true, 0, 24},
                      RectCase{"NoneTouches", 50, 0, 100, 100, false, 0, 0},
                      RectCase{"BetweenTheLines", 0, 11, 100, 29, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InkTest, AStrokeAfterTheRunIsNotTaken) {
  Write({{10, 10}, {40, 10}});
  Write({{10, 30}, {40, 30}});
  Write({{10, 50}, {40, 50}});
  Write({{200, 70}, {60, 30}});  // touches too, but after the third
  BandL = 0;
  BandR = 100;
  BandT = 25;
  BandB = 35;
  FindStrokesInRect();
  ASSERT_EQ(RunFound, 1);
  EXPECT_EQ(RunStart, 6);
  EXPECT_EQ(RunEnd, 12);
}

TEST_F(InkTest, AnEmptyBufferFindsNothing) {
  BandL = BandT = 0;
  BandR = BandB = 1000;
  FindStrokesInRect();
  EXPECT_EQ(RunFound, 0);
}

TEST_F(InkTest, ARightPressWithStrokesPendingConvertsThemAndStartsNoBand) {
  Write({{10, 20}, {13, 25}});
  int bands = 0;
  HandOvers().TrackRightDragSelection = [&] { ++bands; };
  ink::EncloseAndCompose();
  EXPECT_EQ(bands, 0);
  EXPECT_EQ(NextInkWinIdx, 1);
  EXPECT_EQ(StrokeDone, StrokeLenUp);
}

TEST_F(InkTest, ARightClickWithoutDragDoesNothing) {
  Write({{10, 20}, {13, 25}});
  StrokeDone = StrokeLenUp;
  HandOvers().TrackRightDragSelection = [] {
    DragMoves = 2;
    BandL = BandT = 0;
    BandR = BandB = 500;
    SelCount = 0;
  };
  ink::EncloseAndCompose();
  EXPECT_EQ(NextInkWinIdx, 0);
}

// A rectangle over strokes that were converted before makes a second ink
// window of them; the converted mark stays where it was.
TEST_F(InkTest, ARectangleOverConvertedStrokesMakesASecondInkWindow) {
  Write({{10, 20}, {13, 25}});
  ink::ConvertNewStrokes();
  const float done = StrokeDone;
  HandOvers().TrackRightDragSelection = [] {
    DragMoves = 5;
    BandL = 0 + FrameCX;  // window pixels of the drawing window
    BandT = 0 + FrameCY + CaptionCY;
    BandR = 11 + FrameCX;
    BandB = 21 + FrameCY + CaptionCY;
    SelCount = 0;
  };
  ink::EncloseAndCompose();
  EXPECT_EQ(NextInkWinIdx, 2);
  EXPECT_EQ(+InkWinRec[1].InkPointCount, 3);
  EXPECT_EQ(StrokeDone, done);
}

// Two recognised ink windows inside the band become one font window; their
// characters keep their places relative to each other, at 0.8.
TEST_F(InkTest, ComposingTwoInkWindowsKeepsTheirRelativePlaces) {
  Write({{10, 20}, {30, 50}});
  ink::ConvertNewStrokes();
  Write({{110, 120}, {130, 150}});
  ink::ConvertNewStrokes();
  ASSERT_EQ(NextInkWinIdx, 2);
  GiveBoxes(0, {{"x", 0, 0, 21, 31}});
  GiveBoxes(1, {{"y", 0, 0, 21, 31}});
  HandOvers().TrackRightDragSelection = [] {
    DragMoves = 9;
    SelList[0] = 0;
    SelList[1] = 1;
    SelCount = 2;
  };
  int corrections = 0;
  HandOvers().RunCorrectionDialog = [&] { ++corrections; };
  ink::EncloseAndCompose();
  EXPECT_EQ(+InkWinRec[0].SelOffX, 0);
  EXPECT_EQ(+InkWinRec[0].SelOffY, 0);
  EXPECT_EQ(+InkWinRec[1].SelOffX, 100);
  EXPECT_EQ(+InkWinRec[1].SelOffY, 100);
  ASSERT_EQ(NextWinIdx, 16);
  const FontWindowRecord& rec = WinRec[15];
  ASSERT_EQ(+rec.ElementCount, 2);
  const ElementHeader a = ReadHeaderBytes(ListBytesOf(rec, 0));
  const ElementHeader b = ReadHeaderBytes(ListBytesOf(rec, 0) + kTextElementLength);
  EXPECT_EQ(b.X - a.X, 80);  // 100 x 0.8
  EXPECT_EQ(b.Y - a.Y, 80);
  // The magnified list is the initial one now.
  EXPECT_EQ(std::memcmp(ListBytesOf(rec, 0), ListBytesOf(rec, 1), 2 * kTextElementLength), 0);
  EXPECT_EQ(corrections, 1);
  EXPECT_FLOAT_EQ(ScaleX, 0.8f);
}

TEST_F(InkTest, TheMagnificationIsTheLastMarkedFactor) {
  EXPECT_FLOAT_EQ(CreationMagnification(), 0.8f);
  HandOvers().OptionChecked = [](const char* item) {
    return std::strcmp(item, "ctrl31") == 0 || std::strcmp(item, "ctrl34") == 0;
  };
  EXPECT_FLOAT_EQ(CreationMagnification(), 1.2f);
}

// The recognition dialog gets the new window; what it recognised is composed
// on its own, and without a correction dialog the hidden windows come back.
TEST_F(InkTest, ARecognisedInkWindowIsComposedOnItsOwn) {
  HandOvers().RunRecognitionDialog = [] {
    Forms[0]->Hide();
    Forms[1]->Hide();
    GiveBoxes(CurInkWin, {{"a", 0, 0, 21, 31}});
    SelList[0] = CurInkWin;
    SelCount = 1;
  };
  Write({{10, 20}, {30, 50}});
  ink::ConvertNewStrokes();
  EXPECT_EQ(NextWinIdx, 16);
  EXPECT_TRUE(Forms[0]->Visible());
  EXPECT_TRUE(Forms[1]->Visible());
}

// Every accepted result becomes a font window, or the user is told why not;
// either way the hidden windows come back.
struct AcceptCase {
  const char* name;
  std::vector<Box> boxes;
  bool window;
  const char* told;  // part of the message, when no window is made
};

class AcceptCases : public InkTest, public ::testing::WithParamInterface<AcceptCase> {};

TEST_P(AcceptCases, BecomesAWindowOrATold) {
  const AcceptCase& c = GetParam();
  HandOvers().RunRecognitionDialog = [&c] {
    Forms[0]->Hide();
    Forms[1]->Hide();
    GiveBoxes(CurInkWin, c.boxes);
    SelList[0] = CurInkWin;
    SelCount = 1;
  };
  Write({{10, 20}, {30, 50}});
  ink::ConvertNewStrokes();
  EXPECT_TRUE(Forms[0]->Visible());
  EXPECT_TRUE(Forms[1]->Visible());
  const auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
  if (c.window) {
    EXPECT_EQ(NextWinIdx, 16);
    EXPECT_TRUE(boxes.empty());
    return;
  }
  EXPECT_EQ(NextWinIdx, 15);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(vplat::Cp932ToUtf8(boxes[0].text).find(c.told), std::string::npos) << vplat::Cp932ToUtf8(boxes[0].text);
  // The record made for it holds no heaps any more.
  EXPECT_EQ(+WinRec[15].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[15].States[1].ListHeap, 0);
}

std::vector<Box> ManyBoxes(int n) { return std::vector<Box>(static_cast<std::size_t>(n), Box{"x", 0, 0, 21, 31}); }

// Two ink windows composed together: 352 characters at most.
TEST_F(InkTest, ComposingMoreCharactersThanAWindowHoldsIsTold) {
  for (auto [counts, window] : {std::pair{std::pair{200, 152}, true}, std::pair{std::pair{200, 153}, false}}) {
    vplat::ClearEventLog();
    Write({{10, 20}, {30, 50}});
    ink::ConvertNewStrokes();
    Write({{110, 120}, {130, 150}});
    ink::ConvertNewStrokes();
    const int a = NextInkWinIdx - 2, b = NextInkWinIdx - 1;
    GiveBoxes(a, ManyBoxes(counts.first));
    GiveBoxes(b, ManyBoxes(counts.second));
    HandOvers().TrackRightDragSelection = [a, b] {
      DragMoves = 9;
      SelList[0] = a;
      SelList[1] = b;
      SelCount = 2;
    };
    const int before = NextWinIdx;
    ink::EncloseAndCompose();
    const auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
    if (window) {
      EXPECT_EQ(NextWinIdx, before + 1);
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(NextWinIdx, before);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(vplat::Cp932ToUtf8(boxes[0].text).find("352"), std::string::npos);
      EXPECT_NE(vplat::Cp932ToUtf8(boxes[0].text).find("353"), std::string::npos);
    }
    EXPECT_TRUE(Forms[0]->Visible());
    EXPECT_TRUE(Forms[1]->Visible());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Results, AcceptCases,
    ::testing::Values(AcceptCase{"ALargeMiddleDot", {{"\x81\x45", 0, 0, 300, 280}}, true, ""},
                      AcceptCase{"ASmallMiddleDot", {{"\x81\x45", 0, 0, 5, 5}}, true, ""},
                      AcceptCase{"ALargeFullStopThatIsNotDrawn", {{".", 0, 0, 300, 280}}, false, "50 ピクセル"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
