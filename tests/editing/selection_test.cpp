// The right-drag on the main form and in the drawing window: a click opens
// the font-window menu, a drag selects the windows the band meets, least
// recently used first, and composes them.
#include "platform/forms/menu.h"
#include "tests/editing/fixture.h"

using namespace edittest;

namespace {

class SelectionTest : public EditTest {
 protected:
  // A right-drag from `from` through `path` on the main form, as the shell's
  // pointer tracking starts it.
  void RightDrag(POINT from, const std::vector<POINT>& path) {
    HostForm = 0;
    MenuChoice.clear();
    Drag(vplat::MK_RBUTTON, from, path, [] { StartRightDragSelection(); });
  }
};

struct MovesCase {
  int moves;
  bool menu;
};

class MoveCounts : public SelectionTest, public ::testing::WithParamInterface<MovesCase> {};

TEST_P(MoveCounts, FewerThanThreeMovesOpenTheMenu) {
  Type("ab", 400, 300);
  Type("cd", 520, 320);
  const int before = NextWinIdx;
  const int dcs = vplat::GdiDcCount();
  const POINT a = MainPoint(380, 280), b = MainPoint(640, 380);
  const int objects = LiveObjects();
  RightDrag(a, Steps(a, b, GetParam().moves));
  EXPECT_EQ(DragMoves, GetParam().moves);
  // The band, the window DCs read from and the strips are all gone again.
  EXPECT_EQ(LiveObjects(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  if (GetParam().menu) {
    EXPECT_EQ(MenuChoice, vforms::kMenuDismissed);  // the menu was shown (and dismissed)
    EXPECT_EQ(NextWinIdx, before);
  } else {
    EXPECT_TRUE(MenuChoice.empty());
    EXPECT_EQ(NextWinIdx, before + 1);
    EXPECT_EQ(SelCount, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveCounts,
                         ::testing::Values(MovesCase{0, true}, MovesCase{1, true}, MovesCase{2, true},
                                           MovesCase{3, false}, MovesCase{12, false}));

TEST_F(SelectionTest, BothDirectionsSelectTheSameWindowsInRecencyOrder) {
  const int first = Type("ab", 400, 300);
  const int second = Type("cd", 520, 320);
  // The first window used last: it is the most recent one now.
  CurWin = static_cast<std::int16_t>(first);
  PushRecentFontWindow();
  const POINT a = MainPoint(380, 280), b = MainPoint(640, 380);
  RightDrag(a, Steps(a, b, 5));
  ASSERT_EQ(SelCount, 2);
  EXPECT_EQ(SelList[0], second);
  EXPECT_EQ(SelList[1], first);
  const std::int32_t l = BandL, t = BandT;
  RightDrag(b, Steps(b, a, 5));
  ASSERT_EQ(SelCount, 2);
  EXPECT_EQ(SelList[0], second);
  EXPECT_EQ(SelList[1], first);
  // The composed windows at (224, 8) are outside the band; the band left is
  // the normalised one of the drag that ended where the first began.
  EXPECT_EQ(BandL, l);
  EXPECT_EQ(BandT, t);
  EXPECT_LE(BandL, BandR);
  EXPECT_LE(BandT, BandB);
}

TEST_F(SelectionTest, ABandOnAWindowsLastColumnSelectsIt) {
  const int n = Type("ab", 400, 300);
  const RECT r = WindowRect(FormHwnd[n]);
  // From the window's last column to the right, down over its last row.
  const POINT a{r.right - 1, r.bottom - 1}, b{r.right + 60, r.bottom + 40};
  RightDrag(a, Steps(a, b, 4));
  ASSERT_EQ(SelCount, 1);
  EXPECT_EQ(SelList[0], n);
  // One pixel further off: nothing.
  const POINT c{r.right, r.top}, d{r.right + 60, r.bottom + 40};
  RightDrag(c, Steps(c, d, 4));
  EXPECT_EQ(SelCount, 0);
}

TEST_F(SelectionTest, ABandOverTheMarginOnlyCreatesNothing) {
  // A square root counts itself in its record; composing must not leave that
  // count behind when it takes nothing.
  const int n = Type("\x81\xe3", 400, 300);  // √
  ASSERT_EQ(WinRec[n].RootCount, 1);
  const int before = NextWinIdx;
  const RECT r = WindowRect(FormHwnd[n]);
  const POINT a{r.right - 1, r.top - 20}, b{r.right + 40, r.bottom + 20};  // the right margin column
  RightDrag(a, Steps(a, b, 4));
  ASSERT_EQ(SelCount, 1);
  EXPECT_EQ(NextWinIdx, before);
  EXPECT_EQ(WinRec[before].RootCount, 0);
  EXPECT_EQ(+WinRec[before].States[0].ListHeap, 0);
  EXPECT_EQ(Forms[before], nullptr);
  EXPECT_EQ(Forms[0]->MousePointer(), vforms::kPointerArrow);
}

TEST_F(SelectionTest, TheDrawingWindowDragFillsTheSelectionWhateverItsMoves) {
  ASSERT_TRUE(LoadInkWindowForm());
  InkForms[0]->Move(40, 30, 60, 40);
  HostForm = 1;
  BandPenStyle = 2;
  BandColor = 0xFF0000;
  MenuChoice.clear();
  const POINT a = [] {
    POINT p{20, 20};
    vplat::ClientToScreen(FormHwnd[1], &p);
    return p;
  }();
  Drag(vplat::MK_RBUTTON, a, {POINT{a.x + 90, a.y + 60}}, [] { editing::TrackRightDragSelection(); });
  EXPECT_EQ(DragMoves, 1);
  ASSERT_EQ(SelCount, 1);
  EXPECT_EQ(SelList[0], 0);
  EXPECT_TRUE(MenuChoice.empty());
}

// More windows under the band than the selection holds: the first 301 by
// number, those in the recent list first by recency, the others after them in
// ascending order: no stale number is left in the selection.
TEST_F(SelectionTest, ABandOverMoreThan301WindowsTakesTheFirst301) {
  for (int n = 15; n < 15 + 305; ++n) {
    Forms[n] = vforms::Form::Load("FORM10");
    FormHwnd[n] = Forms[n]->hWnd();
    vplat::SetParent(FormHwnd[n], FormHwnd[0]);
    Forms[n]->Move(400 + (n % 7), 300 + (n % 5), 20, 20);
    Forms[n]->Show();
  }
  NextWinIdx = 15 + 305;
  FontRecentCount = 0;
  for (int n : {40, 20, 300}) {  // 300 ends as the most recent
    CurWin = static_cast<std::int16_t>(n);
    PushRecentFontWindow();
  }
  const POINT a = MainPoint(380, 280), b = MainPoint(460, 360);
  RightDrag(a, Steps(a, b, 3));
  ASSERT_EQ(SelCount, 301);
  EXPECT_EQ(SelList[0], 40);
  EXPECT_EQ(SelList[1], 20);
  EXPECT_EQ(SelList[2], 300);
  int k = 3;
  for (int n = 15; n < 15 + 301; ++n) {
    if (n == 40 || n == 20 || n == 300) continue;
    ASSERT_EQ(SelList[k], n) << "entry " << k;
    ++k;
  }
  EXPECT_EQ(k, 301);
}

}  // namespace
