// The started program with its ink routines: strokes written with the mouse
// in the drawing window become an ink window on the right click, and a moved
// ink window shows its geometry in the drawing window's status bar.
#include <cmath>

#include "ground/status.h"
#include "ink/ink.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/forms/shell.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/program_start.h"

using namespace velmora;
using namespace shelltest;

namespace {

class InkProgram : public Started {
 protected:
  void SetUp() override {
    Started::SetUp();
    ink::InstallIntoShell();
    ResetInkState();
    HandOvers() = InkHandOvers{};
  }
  void TearDown() override {
    HandOvers() = InkHandOvers{};
    Started::TearDown();
  }
};

// Plays the script through main-loop passes until it has finished.
void PlayInProgram(const vplat::Script& s) {
  vplat::RunScript(s);
  for (int i = 0; i < 6000 && !vplat::ScriptFinished(); ++i) MainLoopPass();
  for (int i = 0; i < 50; ++i) MainLoopPass();
  vplat::StopScript();
}

// The stored values of a stroke through `path` (screen points) in the
// window whose client area is `client`: each point, then the end pair.
std::vector<std::int16_t> StoredStroke(const std::vector<POINT>& path, const RECT& client) {
  std::vector<std::int16_t> want;
  for (const POINT& p : path) {
    want.push_back(static_cast<std::int16_t>(p.x - client.left));
    want.push_back(static_cast<std::int16_t>(p.y - client.top));
  }
  want.push_back(kStrokeEnd);
  want.push_back(kStrokeEnd);
  return want;
}

// A stroke from screen point a down to the right, then a right click beside it.
vplat::Script StrokeAndRightClick(POINT a) {
  vplat::Script s;
  s.Move(a.x, a.y, 50).Press(vplat::MK_LBUTTON, 20);
  for (int i = 1; i <= 20; ++i) s.Move(a.x + i * 2, a.y + i, 10);
  s.Release(vplat::MK_LBUTTON, 20);
  s.Move(a.x + 60, a.y + 40, 50).Press(vplat::MK_RBUTTON, 20).Release(vplat::MK_RBUTTON, 20).Wait(300);
  return s;
}

TEST_F(InkProgram, StrokesWrittenWithTheMouseBecomeAnInkWindowOnTheRightClick) {
  Forms[1]->Show();
  Forms[1]->SetFocus();
  PlayInProgram(StrokeAndRightClick(ScreenOf(FormHwnd[1], 250, 120)));
  ASSERT_GT(StrokeLenUp, 0) << "no stroke was recorded";
  EXPECT_EQ(StrokeBuffer[static_cast<int>(StrokeLenUp) - 1], kStrokeEnd);
  ASSERT_EQ(NextInkWinIdx, 1) << "the right click made no ink window";
  EXPECT_EQ(StrokeDone, StrokeLenUp);
  const InkWindowRecord rec = InkWinRec[0];
  EXPECT_GT(+rec.InkPointCount, 3);
  // The window lies where the ink was written, in white on dark grey.
  RECT r{};
  vplat::GetWindowRect(InkFormHwnd[0], &r);
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  EXPECT_EQ(r.left - client.left, InkMinX);
  EXPECT_EQ(r.top - client.top, InkMinY);
  EXPECT_EQ(r.right - r.left, rec.SpanX[0] + 5);
  EXPECT_EQ(InkForms[0]->BackColor(), 0x404040u);
}

// A circle written fast, as a stroke of one pointer move a millisecond (1000
// moves a second, as a fast mouse or a pen reports them): every move the
// pointer reports while the button is held becomes a point of the stroke, in
// the order reported, however many come between two passes of the loop.
TEST_F(InkProgram, EveryMoveOfAFastStrokeBecomesAPoint) {
  Forms[1]->Show();
  Forms[1]->SetFocus();
  const POINT c = ScreenOf(FormHwnd[1], 300, 220);
  std::vector<POINT> circle;
  for (int i = 0; i <= 130; ++i) {
    const double a = 2 * 3.14159265358979 * i / 130;
    circle.push_back({c.x + static_cast<int>(std::lround(90 * std::cos(a))),
                      c.y + static_cast<int>(std::lround(90 * std::sin(a)))});
  }
  vplat::Script s;
  s.Move(circle[0].x, circle[0].y, 50).Press(vplat::MK_LBUTTON, 20).Wait(40);
  for (std::size_t i = 1; i < circle.size(); ++i) s.Move(circle[i].x, circle[i].y, 1);
  s.Release(vplat::MK_LBUTTON, 1).Wait(100);
  PlayInProgram(s);
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  const std::vector<std::int16_t> want = StoredStroke(circle, client);
  ASSERT_EQ(StrokeLenUp, StrokeLen);
  const std::vector<std::int16_t> got(StrokeBuffer.begin(), StrokeBuffer.begin() + static_cast<int>(StrokeLen));
  EXPECT_EQ(got.size(), want.size()) << "points stored: " << got.size() / 2 - 1 << " of " << circle.size();
  EXPECT_EQ(got, want);
}

// A stroke whose first moves come with its press or within a millisecond of
// it (a quick hand, or another program driving the pointer): the moves are
// taken in the pass that takes the press, before the stroke's loop first
// looks. The stroke still starts at the press and holds every move after it;
// and one written while the pen is armed by an earlier stroke alike.
struct QuickStart {
  const char* name;
  DWORD firstMoveMs;  // after the press
  DWORD betweenMs;    // between two moves
};
void PrintTo(const QuickStart& q, std::ostream* os) { *os << q.name; }

class QuickStarts : public InkProgram, public ::testing::WithParamInterface<QuickStart> {};

TEST_P(QuickStarts, AStrokeStartsAtItsPressAndHoldsEveryMove) {
  const QuickStart& q = GetParam();
  Forms[1]->Show();
  Forms[1]->SetFocus();
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  // A first slow stroke arms the pen; the quick one follows.
  vplat::Script s;
  const POINT a = ScreenOf(FormHwnd[1], 100, 100);
  s.Move(a.x, a.y, 50).Press(vplat::MK_LBUTTON, 20).Move(a.x + 5, a.y + 5, 30).Move(a.x + 9, a.y + 5, 30);
  s.Release(vplat::MK_LBUTTON, 30).Wait(100);
  const POINT b = ScreenOf(FormHwnd[1], 250, 150);
  std::vector<POINT> path{b};
  for (int i = 1; i <= 12; ++i) path.push_back({b.x + 4 * i, b.y + (i % 2 == 0 ? 3 * i : -i)});
  s.Move(b.x, b.y, 50).Press(vplat::MK_LBUTTON, 20);
  for (std::size_t i = 1; i < path.size(); ++i) s.Move(path[i].x, path[i].y, i == 1 ? q.firstMoveMs : q.betweenMs);
  s.Release(vplat::MK_LBUTTON, 20).Wait(100);
  PlayInProgram(s);
  ASSERT_EQ(StrokeLenUp, StrokeLen);
  // The second stroke: after the first one's end pair.
  int at = 0;
  while (at + 1 < static_cast<int>(StrokeLen) && StrokeBuffer[at] != kStrokeEnd) at += 2;
  at += 2;
  ASSERT_LT(at, static_cast<int>(StrokeLen)) << "only one stroke was stored";
  const std::vector<std::int16_t> want = StoredStroke(path, client);
  const std::vector<std::int16_t> got(StrokeBuffer.begin() + at, StrokeBuffer.begin() + static_cast<int>(StrokeLen));
  EXPECT_EQ(got, want) << "the stroke holds " << got.size() / 2 - 1 << " points of the " << path.size()
                       << " it was written with";
}

INSTANTIATE_TEST_SUITE_P(Strokes, QuickStarts,
                         ::testing::Values(QuickStart{"MovesWithThePress", 0, 0},
                                           QuickStart{"MovesAMillisecondApart", 1, 1},
                                           QuickStart{"FirstMoveAMillisecondAfter", 1, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A press while the pen is not armed (the first of the program's run, or the
// first since the drawing window got the focus back) only arms it: the
// stroke begins on the next pass, where the pointer is then, not at the
// press, and holds every move from there on.
TEST_F(InkProgram, APressThatOnlyArmsStartsItsStrokeOnTheNextPass) {
  Forms[1]->Show();
  Forms[1]->SetFocus();
  DrawArmed = 0;
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  const POINT b = ScreenOf(FormHwnd[1], 250, 150);
  std::vector<POINT> path{b};
  for (int i = 1; i <= 12; ++i) path.push_back({b.x + 4 * i, b.y + i});
  vplat::Script s;
  // The first move comes with the press, so the next pass finds the pointer
  // past it.
  s.Move(b.x, b.y, 50).Press(vplat::MK_LBUTTON, 20);
  for (std::size_t i = 1; i < path.size(); ++i) s.Move(path[i].x, path[i].y, i == 1 ? 0 : 10);
  s.Release(vplat::MK_LBUTTON, 20).Wait(100);
  PlayInProgram(s);
  ASSERT_GE(StrokeLen, 6);
  const POINT start{StrokeBuffer[0], StrokeBuffer[1]};
  EXPECT_FALSE(start.x == b.x - client.left && start.y == b.y - client.top) << "the stroke starts at the press";
  // From its start on, every move.
  std::vector<std::int16_t> want;
  for (const POINT& p : path) {
    const std::int16_t x = static_cast<std::int16_t>(p.x - client.left), y = static_cast<std::int16_t>(p.y - client.top);
    if (want.empty() && !(x == start.x && y == start.y)) continue;
    want.push_back(x);
    want.push_back(y);
  }
  want.push_back(kStrokeEnd);
  want.push_back(kStrokeEnd);
  const std::vector<std::int16_t> got(StrokeBuffer.begin(), StrokeBuffer.begin() + static_cast<int>(StrokeLen));
  EXPECT_EQ(got, want);
}

// A tap that only arms the pen (released a millisecond after its press, in
// the rest of the pass that armed the pen, so that no later pass sees it
// down) and then a quick stroke, its moves coming with its press: the
// stroke's press is another than the one that armed the pen, so the stroke
// starts at its press and holds every move, as one written while the pen
// is armed does.
TEST_F(InkProgram, AQuickStrokeAfterATapThatArmedThePenStartsAtItsPress) {
  Forms[1]->Show();
  Forms[1]->SetFocus();
  DrawArmed = 0;
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  const POINT a = ScreenOf(FormHwnd[1], 100, 100), b = ScreenOf(FormHwnd[1], 250, 150);
  std::vector<POINT> path{b};
  for (int i = 1; i <= 12; ++i) path.push_back({b.x + 4 * i, b.y + (i % 2 == 0 ? 3 * i : -i)});
  vplat::Script s;
  s.Move(a.x, a.y, 50).Press(vplat::MK_LBUTTON, 20).Release(vplat::MK_LBUTTON, 1).Wait(100);
  s.Move(b.x, b.y, 50).Press(vplat::MK_LBUTTON, 20);
  for (std::size_t i = 1; i < path.size(); ++i) s.Move(path[i].x, path[i].y, 0);
  s.Release(vplat::MK_LBUTTON, 20).Wait(100);
  PlayInProgram(s);
  EXPECT_EQ(DrawArmed, 1);
  const std::vector<std::int16_t> want = StoredStroke(path, client);
  // The tap left no stroke of its own (a single point is none).
  const std::vector<std::int16_t> got(StrokeBuffer.begin(), StrokeBuffer.begin() + static_cast<int>(StrokeLen));
  EXPECT_EQ(got, want) << "the stroke holds " << got.size() / 2 << " values";
}

TEST_F(InkProgram, AMovedInkWindowShowsItsGeometryInTheStatusBar) {
  Forms[1]->Show();
  StrokeBuffer.assign(kStrokeBufferSize, 0);
  // A stroke written straight into the buffer, converted.
  const std::int16_t v[] = {300, 200, 330, 220, kStrokeEnd, kStrokeEnd};
  std::copy(std::begin(v), std::end(v), StrokeBuffer.begin());
  StrokeLen = StrokeLenUp = 6;
  ink::ConvertNewStrokes();
  ASSERT_EQ(NextInkWinIdx, 1);
  HoverWin = InkFormHwnd[0];
  HostForm = 1;
  CurInkWin = 0;
  RECT r{};
  vplat::GetWindowRect(HoverWin, &r);
  std::vector<std::pair<std::string, std::string>> shown;
  vplat::SetCursorPos(r.left + 10, r.top + 10);
  vplat::Script s;
  s.Press(vplat::MK_LBUTTON, 0).Move(r.left + 17, r.top + 13).Move(r.left + 25, r.top + 30).Release(vplat::MK_LBUTTON);
  vplat::RunScript(s);
  vplat::PumpInput();
  DragMoveWindow();
  vplat::RunScriptToEnd();
  RECT after{};
  vplat::GetWindowRect(HoverWin, &after);
  EXPECT_EQ(after.left - r.left, 15);
  EXPECT_EQ(after.top - r.top, 20);
  const RECT client = vplat::ClientScreenRect(FormHwnd[1]);
  const int x = after.left - client.left, y = after.top - client.top;
  EXPECT_EQ(x, 315);
  EXPECT_EQ(vforms::StatusBarText(StatusHwnd[1], 1), GeometrySizeText(35, 25));
  EXPECT_EQ(vforms::StatusBarText(StatusHwnd[1], 2), GeometryPositionText(x, y, x + 34, y + 24));
}

// A font window dragged poll by poll among others: after every move the main
// form's status bar names the window's new place (its size part stays), it
// looks as the whole bar drawn again, and the screen as a full repaint.
TEST_F(InkProgram, ADraggedFontWindowShowsItsPlaceAfterEveryMove) {
  for (const char* text : {"x", "y", "=", "a"}) {
    ASSERT_TRUE(progstart::MakeTypedTextWindow(text));
    vplat::MoveWindow(FormHwnd.at(CurWin), 300 + 30 * (CurWin - 15), 200 + 10 * (CurWin - 15), 40, 40, TRUE);
  }
  CurWin = 15;
  HoverWin = FormHwnd[15];
  HostForm = 0;
  ShowWindowStatus();
  vforms::Form* bar = vforms::Form::FromHandle(StatusHwnd[0]);
  ASSERT_NE(bar, nullptr);
  RECT r{};
  vplat::GetWindowRect(HoverWin, &r);
  POINT p{r.left + 10, r.top + 10};
  vplat::InjectPointerMove(p.x, p.y);
  MoveDrag d;
  ASSERT_TRUE(BeginMoveDrag(d));
  const std::string size = GeometrySizeText(d.w, d.h);
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  for (int step = 0; step < 6; ++step) {
    p.x += step < 3 ? 7 : -11;
    p.y += 3;
    vplat::InjectPointerMove(p.x, p.y);
    MoveDragPoll(d);
    vforms::DoEvents();
    vplat::GetWindowRect(HoverWin, &r);
    const int x = r.left - client.left, y = r.top - client.top;
    EXPECT_EQ(vforms::StatusBarText(StatusHwnd[0], 1), size) << "step " << step;
    EXPECT_EQ(vforms::StatusBarText(StatusHwnd[0], 2),
              GeometryPositionText(x, y, x + d.w - 1, y + d.h - 1)) << "step " << step;
    const std::vector<std::uint32_t> shown = vplat::PersistentImage(StatusHwnd[0])->px;
    bar->PaintControl();
    EXPECT_EQ(vplat::PersistentImage(StatusHwnd[0])->px, shown) << "step " << step;
    vforms::DoEvents();
    EXPECT_EQ(vplat::Screen().px, vplat::RepaintedScreen().px) << "step " << step;
  }
}

// The mouse on an ink window through the main loop: a left press inside
// moves it, the border shows a sizing cursor, and the End key gives up
// without any action.
TEST_F(InkProgram, TheMouseOnAnInkWindowMovesItAndShowsBorderCursors) {
  Forms[1]->Show();
  StrokeBuffer.assign(kStrokeBufferSize, 0);
  const std::int16_t v[] = {300, 200, 330, 220, kStrokeEnd, kStrokeEnd};
  std::copy(std::begin(v), std::end(v), StrokeBuffer.begin());
  StrokeLen = StrokeLenUp = 6;
  ink::ConvertNewStrokes();
  ASSERT_EQ(NextInkWinIdx, 1);
  RECT r{};
  vplat::GetWindowRect(InkFormHwnd[0], &r);
  vplat::Script s;
  s.Move(r.left + 12, r.top + 10, 30).Press(vplat::MK_LBUTTON, 30);
  s.Move(r.left + 15, r.top + 12).Move(r.left + 19, r.top + 14).Release(vplat::MK_LBUTTON, 30);
  s.Move(r.left + 7 + 1, r.top + 4 + 12, 60).KeyDown(vplat::VK_END, 60).Wait(60);
  s.Move(r.left + 200, r.top + 150, 20).KeyUp(vplat::VK_END, 60).Wait(100);
  vplat::RunScript(s);
  int endedOnBorder = 0;
  for (int i = 0; i < 4000 && !vplat::ScriptFinished(); ++i) {
    MainLoopPass();
    if (EdgeBits == 1 && EdgeCursor == 9 && MouseAction == kMouseGiveUp) ++endedOnBorder;
  }
  vplat::StopScript();
  RECT after{};
  vplat::GetWindowRect(InkFormHwnd[0], &after);
  EXPECT_EQ(after.left - r.left, 7);
  EXPECT_EQ(after.top - r.top, 4);
  EXPECT_GT(endedOnBorder, 0) << "the left border gave no west-east cursor";
  EXPECT_EQ(InkRecent[0], 0);
  EXPECT_EQ(Forms[1]->MousePointer(), 0);  // the arrow once the handling ends
  EXPECT_EQ(vforms::StatusBarText(StatusHwnd[1], 1), "");
}

}  // namespace

TEST_F(InkProgram, PressesOnADotSizedInkWindowLeaveStrokesAndTheRightButtonWorking) {
  Forms[1]->Show();
  Forms[1]->SetFocus();
  const POINT a = ScreenOf(FormHwnd[1], 250, 120);
  vplat::Script dot;
  dot.Move(a.x, a.y, 50).Press(vplat::MK_LBUTTON, 20).Move(a.x + 1, a.y + 1, 10).Move(a.x + 2, a.y + 2, 10);
  dot.Release(vplat::MK_LBUTTON, 20);
  dot.Move(a.x + 60, a.y + 40, 50).Press(vplat::MK_RBUTTON, 20).Release(vplat::MK_RBUTTON, 20).Wait(300);
  PlayInProgram(dot);
  ASSERT_EQ(NextInkWinIdx, 1);
  RECT r{};
  vplat::GetWindowRect(InkFormHwnd[0], &r);
  ASSERT_LE(r.right - r.left, 9) << "the ink window is not dot-sized";
  // Left and right presses at every pixel of the little window and around it.
  vplat::Script presses;
  for (int y = r.top - 1; y <= r.bottom; ++y)
    for (int x = r.left - 1; x <= r.right; ++x)
      for (int b : {vplat::MK_LBUTTON, vplat::MK_RBUTTON})
        presses.Move(x, y, 20).Press(b, 20).Move(x + 1, y, 20).Release(b, 20);
  presses.Move(a.x + 100, a.y + 100, 50).Wait(100);
  PlayInProgram(presses);
  // Strokes and the right button still work.
  const int before = NextInkWinIdx;
  PlayInProgram(StrokeAndRightClick(ScreenOf(FormHwnd[1], 350, 200)));
  EXPECT_EQ(NextInkWinIdx, before + 1) << "strokes or the right button no longer work";
  EXPECT_EQ(vplat::GetTopWindow(0), FormHwnd[1]) << "the drawing window is covered";
}
