// Border zones, cursors and moving symbol windows.
#include <cstring>

#include "fontwin/window.h"
#include "tests/ink/fixture.h"

using namespace inktest;

namespace {

// One window size and pointer position with the result expected. The edge bits add up: 1 is left,
// 2 right, 4 top and 8 bottom, so a corner is a sum such as 5 for top left.
struct EdgeCase {
  const char* name;
  int w, h;    // window size at (100, 200)
  int x, y;    // pointer
  int edges, cursor;
};

// These cases derive from the plain gtest base, not from InkTest, because both functions under
// test get what they need as arguments and no desktop has to be set up.
class EdgeCases : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCases, ZonesAndCursors) {
  const EdgeCase& c = GetParam();
  // The bits from the first call feed the second, so a wrong zone usually shows up as a wrong
  // cursor too. The window's corner is fixed at (100, 200), which makes pointer x 102 the third
  // column.
  const int bits = EdgeBitsAt(c.x, c.y, 100, 200, c.w, c.h);
  EXPECT_EQ(bits, c.edges);
  EXPECT_EQ(CursorForEdges(bits), c.cursor);
}

// The zone grows with the window: two pixels at width 9, three at 10 and 13, four at 14. At width
// 10 the columns 100 to 102 are the left zone and 103 is inside. At width 3 the middle column
// belongs to both sides, giving 1 + 2 = 3, which has no resize cursor and yields 0. Opposite
// corners share a cursor: 5 and 10 give 7, 6 and 9 give 8.
INSTANTIATE_TEST_SUITE_P(
    Windows, EdgeCases,
    ::testing::Values(EdgeCase{"TenWideLeftZoneHasThreePixels", 10, 40, 102, 220, 1, 9},
                      EdgeCase{"TenWidePastTheLeftZone", 10, 40, 103, 220, 0, 0},
                      EdgeCase{"FourteenWideFourPixels", 14, 40, 103, 220, 1, 9},
                      EdgeCase{"FourteenWidePastTheZone", 14, 40, 104, 220, 0, 0},
                      EdgeCase{"ThirteenWideThreePixels", 13, 40, 103, 220, 0, 0},
                      EdgeCase{"NineWideTwoPixels", 9, 40, 101, 220, 1, 9},
                      EdgeCase{"NineWideRightZone", 9, 40, 107, 220, 2, 9},
                      EdgeCase{"TopLeftCorner", 40, 40, 101, 201, 5, 7},
                      EdgeCase{"BottomLeftCorner", 40, 40, 101, 238, 9, 8},
                      EdgeCase{"TopRightCorner", 40, 40, 138, 201, 6, 8},
                      EdgeCase{"BottomRightCorner", 40, 40, 138, 238, 10, 7},
                      EdgeCase{"Bottom", 40, 40, 120, 237, 8, 10},
                      EdgeCase{"ThreeWideMiddleIsBothSides", 3, 40, 101, 220, 3, 0},
                      EdgeCase{"FourWideHasNoInside", 4, 40, 102, 220, 2, 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveLimits, TheLeftLimitKeepsWindowsRightOfThePanel) {
  const MoveLimits m = MoveLimitsFor(50, 30, 800, 500, 20);
  // The left limit depends on the window's width: 232 - 50 = 182. A wider window may therefore
  // start further left.
  EXPECT_EQ(m.left, 182);
  EXPECT_EQ(m.right, 784);
  // A step is taken only strictly inside; each axis on its own.
  EXPECT_EQ(MoveStep(POINT{200, 100}, -18, 0, m).x, 200);  // 182 is out
  EXPECT_EQ(MoveStep(POINT{200, 100}, -17, 0, m).x, 183);
  EXPECT_EQ(MoveStep(POINT{783, 100}, 1, 0, m).x, 783);
  // The step up is refused because -13 - 5 lies beyond the top limit, yet the 5 pixels to the
  // right still count: a window held at one limit can slide along it.
  const POINT diag = MoveStep(POINT{300, -13}, 5, -5, m);  // the top is at its limit
  EXPECT_EQ(diag.x, 305);
  EXPECT_EQ(diag.y, -13);
}

TEST(MoveLimits, TheBottomLimitAndTheRepaintLine) {
  const MoveLimits m = MoveLimitsFor(50, 30, 800, 500, 20);
  EXPECT_EQ(m.bottom, 464);
  EXPECT_EQ(m.repaintLine, 450);
  // The limit 464 is itself excluded, so 463 is the last row reached: the step from 462 is taken,
  // and the next one leaves the window at 463.
  EXPECT_EQ(MoveStep(POINT{300, 462}, 0, 1, m).y, 463);
  EXPECT_EQ(MoveStep(POINT{300, 463}, 0, 1, m).y, 463);
}

// Adds scripted drags to the ink fixture. A test sets HoverWin, HostForm and the current window
// number before it calls Drag, since Drag itself sets none of them.
class DragTest : public InkTest {
 protected:
  // A drag of HoverWin with the left button from the screen point `from` by
  // the given steps.
  void Drag(POINT from, const std::vector<POINT>& steps) {
    vplat::SetCursorPos(from.x, from.y);
    vplat::Script s;
    s.Press(vplat::MK_LBUTTON, 0);
    POINT p = from;
    // Each step is relative to the one before, while the script wants screen positions, so the
    // steps are summed up in p.
    for (const POINT& d : steps) {
      p.x += d.x;
      p.y += d.y;
      s.Move(p.x, p.y);
    }
    s.Release(vplat::MK_LBUTTON);
    vplat::RunScript(s);
    // The input is pumped before the call so that the press has arrived when DragMoveWindow
    // starts. Whatever is left of the script is played afterwards, so that it can't reach a later
    // step of the test.
    vplat::PumpInput();
    DragMoveWindow();
    vplat::RunScriptToEnd();
  }
  // Gives the window's place in the host form's client area. Both rectangles are in screen pixels,
  // so the host's frame, and at the top its caption too, must come off.
  POINT ClientPos(HWND win, int host) {
    const RECT w = WindowRect(win), h = WindowRect(FormHwnd[host]);
    return POINT{w.left - h.left - FrameCX, w.top - h.top - FrameCY - CaptionCY};
  }
};

TEST_F(DragTest, AnInkWindowMovesByThePointersDisplacement) {
  Write({{300, 200}, {330, 220}});
  ink::ConvertNewStrokes();
  HoverWin = InkFormHwnd[0];
  HostForm = 1;
  CurInkWin = 0;
  const RECT r = WindowRect(HoverWin);
  // The steps add up to (5 + 7 - 2, 0 + 3 + 11) = (10, 14), the displacement expected below.
  Drag(POINT{r.left + 10, r.top + 10}, {{5, 0}, {7, 3}, {-2, 11}});
  const POINT at = ClientPos(HoverWin, 1);
  EXPECT_EQ(at.x, 300 + 10);
  EXPECT_EQ(at.y, 200 + 14);
  EXPECT_EQ(DragMoved, 1);
  // The ink spans 30 by 20, which is 31 by 21 pixels, and the margin of 2 on every side makes 35
  // by 25.
  EXPECT_EQ(ShowW, 35);
  EXPECT_EQ(ShowH, 25);
  // What the status bar shows: the whole outer size and the new place.
  EXPECT_EQ(HoverOffsetX - FrameCX, 310);
  EXPECT_EQ(HoverOffsetY - FrameCY - CaptionCY, 214);
  // Drawn again at its size, scale 1.
  EXPECT_FLOAT_EQ(PtScaleX, 1.0f);
  EXPECT_EQ(InkPixel(0, 2, 2), 0xFFFFFFu);
}

TEST_F(DragTest, AWindowGrabbedLeftOfItsLimitJumpsInside) {
  Write({{5, 200}, {54, 215}});  // a window 53 pixels wide at x 5
  ink::ConvertNewStrokes();
  HoverWin = InkFormHwnd[0];
  HostForm = 1;
  CurInkWin = 0;
  const RECT r = WindowRect(HoverWin);
  Drag(POINT{r.left + 20, r.top + 5}, {});
  // The limit is 232 - 54 = 178 and is itself excluded, so the window lands on 179. No pointer
  // movement was scripted, which is why DragMoved stays 0 although the window changed its place.
  EXPECT_EQ(ClientPos(HoverWin, 1).x, 232 - 54 + 1);
  EXPECT_EQ(DragMoved, 0);
}

TEST_F(DragTest, AFontWindowMovesAndLeavesItsContentSize) {
  ASSERT_TRUE(BuildFontWindowFromBoxes({{"y", 0, 10, 20, 30}, {"=", 22, 10, 20, 30}}));
  ScaleX = ScaleY = 1.0f;
  ASSERT_TRUE(RenderFontWindow());
  ASSERT_TRUE(CreateWindowFromWorkBitmap());
  CurWin = 15;
  HoverWin = FormHwnd[15];
  HostForm = 0;
  const POINT before = ClientPos(HoverWin, 0);
  EXPECT_EQ(before.x, 224);
  const RECT r = WindowRect(HoverWin);
  // Cleared so that the comparison below can pass only if the drag itself fills in the content
  // size.
  ListW = ListH = 0;
  Drag(POINT{r.left + 5, r.top + 5}, {{40, 0}, {0, 25}, {-3, -3}});
  const POINT at = ClientPos(HoverWin, 0);
  EXPECT_EQ(at.x, 224 + 37);
  EXPECT_EQ(at.y, before.y + 22);
  const WindowState st = WinRec[15].States[1];
  EXPECT_EQ(ListW, st.ContentW);
  EXPECT_EQ(ListH, st.ContentH);
  StoreWindowGeometry();
  // The stored left edge counts from the host's outer edge, hence the client position 261 plus the
  // frame width.
  EXPECT_EQ(+WinRec[15].WinLeft, 224 + 37 + FrameCX);
}

// The right button on font and ink windows: what each place of the window
// hands over to.
class RightButtonTest : public DragTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first: it replaces all hand-overs with fresh ones and would wipe
    // out the recorders installed below.
    DragTest::SetUp();
    HandOvers().StartRightDragSelection = [this] { calls.push_back("select"); };
    HandOvers().ResizeCanvasByBand = [this] { calls.push_back("resize canvas"); };
    HandOvers().TrackRightDragSelection = [this] {
      // The same hand-over serves more than one caller, so the record tells the drawing window's
      // band apart by its host form and band colour.
      calls.push_back(HostForm == 1 && BandColor == 0xFF0000 ? "ink band" : "band");
      DragMoves = 0;  // a click: no band
    };
  }
  // Presses the right button at `at`, runs the mouse handling of the window
  // under it, and releases the button.
  void RightPress(POINT at) {
    vplat::SetCursorPos(at.x, at.y);
    vplat::Script s;
    s.Press(vplat::MK_RBUTTON, 0).Release(vplat::MK_RBUTTON, 50);
    vplat::RunScript(s);
    vplat::PumpInput();
    ink::HandleWindowMouse();
    vplat::RunScriptToEnd();
  }
  // Builds the first font window, number 15, and makes it the hovered one. The checks are EXPECT
  // because gtest's ASSERT macros can't be used in a function that returns a value.
  HWND MakeFontWindow() {
    EXPECT_TRUE(BuildFontWindowFromBoxes({{"y", 0, 10, 20, 30}, {"=", 22, 10, 20, 30}}));
    ScaleX = ScaleY = 1.0f;
    EXPECT_TRUE(RenderFontWindow());
    EXPECT_TRUE(CreateWindowFromWorkBitmap());
    CurWin = 15;
    HoverWin = FormHwnd[15];
    HostForm = 0;
    return HoverWin;
  }
  std::vector<std::string> calls;
};

TEST_F(RightButtonTest, InsideAFontWindowStartsTheSelectionBand) {
  const RECT r = WindowRect(MakeFontWindow());
  const int before = NextWinIdx;
  RightPress(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(calls, std::vector<std::string>{"select"});
  EXPECT_EQ(NextWinIdx, before);
  EXPECT_EQ(HoverWin, 0u);  // the handling is over
}

TEST_F(RightButtonTest, OnAFontWindowsBorderResizesTheCanvas) {
  const RECT r = WindowRect(MakeFontWindow());
  RightPress(POINT{r.right - 2, (r.top + r.bottom) / 2});
  EXPECT_EQ(calls, std::vector<std::string>{"resize canvas"});
  calls.clear();
  // Handling a press clears HoverWin, so it must be set again before the second press.
  HoverWin = FormHwnd[15];
  RightPress(POINT{r.left + 1, r.bottom - 2});  // a corner
  EXPECT_EQ(calls, std::vector<std::string>{"resize canvas"});
}

TEST_F(RightButtonTest, OnAnInkWindowIsTheDrawingWindowsBand) {
  Write({{300, 200}, {340, 230}});
  ink::ConvertNewStrokes();
  HoverWin = InkFormHwnd[0];
  HostForm = 1;
  CurInkWin = 0;
  const int fontWindows = NextWinIdx;
  const RECT r = WindowRect(HoverWin);
  // Inside and on the border alike: the band of the drawing window, which a
  // click without a drag ends without composing anything.
  RightPress(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  HoverWin = InkFormHwnd[0];
  RightPress(POINT{r.left + 1, (r.top + r.bottom) / 2});
  EXPECT_EQ(calls, (std::vector<std::string>{"ink band", "ink band"}));
  EXPECT_EQ(NextWinIdx, fontWindows);
}

TEST_F(RightButtonTest, APressOutsideTheWindowGivesUp) {
  const RECT r = WindowRect(MakeFontWindow());
  // The pointer is 30 pixels beyond the window's corner while HoverWin still names the window, so
  // neither the selection nor a resize may start.
  RightPress(POINT{r.right + 30, r.bottom + 30});
  EXPECT_TRUE(calls.empty());
}

// Without the correction dialog's mark the composing shows the windows that
// the recognition dialog hid.
TEST_F(InkTest, WithoutTheCorrectionMarkTheHiddenWindowsComeBack) {
  // Only ctrl33 answers as marked. The composing must then skip the correction dialog and keep
  // scale 1, where the unchanged options give 0.8.
  HandOvers().OptionChecked = [](const char* item) { return std::string(item) == "ctrl33"; };
  int corrections = 0;
  HandOvers().RunCorrectionDialog = [&] { ++corrections; };
  HandOvers().RunRecognitionDialog = [] {
    Forms[0]->Hide();
    Forms[1]->Hide();
    InkWindowRecord& rec = InkWinRec[CurInkWin];
    // One character record: the text with its terminating zero, padded with blanks, then x, y,
    // width and height as 16-bit values. The size 21 by 31 is that of the ink written below, from
    // (10, 20) to (30, 50).
    std::uint8_t box[kCharBoxSize] = {'a', 0, ' ', ' '};
    const std::int16_t v[4] = {0, 0, 21, 31};
    std::memcpy(box + kCharBoxX, v, sizeof v);
    // Each of the record's two box lists gets a heap of its own, filled with the same bytes.
    for (int k = 0; k < 2; ++k) {
      rec.BoxHeap[k] = vplat::HeapCreate(0, kCharBoxSize, 0);
      rec.BoxPtr[k] = vplat::HeapAlloc(rec.BoxHeap[k], HEAP_ZERO_MEMORY, kCharBoxSize);
      vplat::RtlMoveMemory(rec.BoxPtr[k], box, kCharBoxSize);
    }
    rec.BoxCount = 1;
    SelList[0] = CurInkWin;
    SelCount = 1;
  };
  Write({{10, 20}, {30, 50}});
  ink::ConvertNewStrokes();
  EXPECT_EQ(NextWinIdx, 16);
  EXPECT_EQ(corrections, 0);
  EXPECT_FLOAT_EQ(ScaleX, 1.0f);
  EXPECT_TRUE(Forms[0]->Visible());
  EXPECT_TRUE(Forms[1]->Visible());
  EXPECT_EQ(ink::InkBoxCharacters(0), std::vector<std::string>{"a"});
}

}  // namespace
