// The desktop's own pointer handling, driven by scripts: caption drags move
// top-level windows, a click raises and activates one, and the task bar holds
// a button per shown captioned top-level window that brings it back.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/script.h"
#include "platform/desktop/user32.h"

using namespace vplat;

namespace {

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDesktop();
    UseVirtualClock(true);
  }
  void TearDown() override { StopScript(); }
};

HWND Captioned(const char* caption, int x, int y, int w, int h, COLORREF back) {
  HWND hw = CreateWindowExA(0, "Form", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h);
  SetWindowBackground(hw, back);
  ClearPersistentImage(hw);
  return hw;
}

POINT CaptionPoint(HWND h, int dx) {
  RECT r{};
  GetWindowRect(h, &r);
  RECT band = CaptionRect(h);
  return POINT{r.left + band.left + dx, r.top + (band.top + band.bottom) / 2};
}

bool Play(const Script& s) {
  RunScript(s);
  return RunScriptToEnd();
}

int QueuedButtonMessages() {
  int n = 0;
  InputMessage m;
  while (PeekInputMessage(m)) n += m.kind == InputKind::ButtonDown || m.kind == InputKind::ButtonUp;
  return n;
}

TEST_F(ManagerTest, ACaptionDragMovesTheWindowAndTheProgramSeesNoPress) {
  HWND back = Captioned("back", 100, 100, 400, 300, RGB(255, 0, 0));
  HWND front = Captioned("front", 150, 150, 300, 200, RGB(0, 0, 255));
  ClearInputMessages();
  const POINT p = CaptionPoint(back, 30);  // the back window's caption, left of the front one
  ASSERT_EQ(WindowFromPoint(p), back);
  Script s;
  s.Move(p.x, p.y).Press(MK_LBUTTON);
  for (int k = 1; k <= 10; ++k) s.Move(p.x + 40 * k, p.y + 20 * k);
  s.Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  RECT r{};
  GetWindowRect(back, &r);
  EXPECT_EQ(r.left, 100 + 400);
  EXPECT_EQ(r.top, 100 + 200);
  EXPECT_EQ(GetActiveWindow(), back);
  EXPECT_EQ(GetTopWindow(0), back);
  EXPECT_EQ(QueuedButtonMessages(), 0);
  EXPECT_EQ(WindowMouse(back).buttons, 0);
  // The place the window left shows the window that was behind it.
  POINT c{10, 10};
  ClientToScreen(front, &c);
  EXPECT_EQ(ColorFromPixel(Screen().At(c.x, c.y)), RGB(0, 0, 255));
}

TEST_F(ManagerTest, APressInTheClientAreaRaisesAndStillReachesTheWindow) {
  HWND a = Captioned("a", 100, 100, 400, 300, RGB(255, 0, 0));
  HWND b = Captioned("b", 150, 150, 400, 300, RGB(0, 0, 255));
  ASSERT_EQ(GetTopWindow(0), b);
  ClearInputMessages();
  POINT p{0, 0};
  ClientToScreen(a, &p);
  p.x += 10;
  p.y += 10;  // a's client corner, left of b
  Script s;
  s.Move(p.x, p.y).Press(MK_LBUTTON).Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  EXPECT_EQ(GetTopWindow(0), a);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(QueuedButtonMessages(), 2);
  // a now covers b where they overlap.
  POINT mid{300, 300};
  EXPECT_EQ(WindowFromPoint(mid), a);
  EXPECT_EQ(ColorFromPixel(Screen().At(mid.x, mid.y)), RGB(255, 0, 0));
}

TEST_F(ManagerTest, APressHeldInOneWindowRaisesNothingWhenThePointerCrossesAnother) {
  HWND a = Captioned("a", 100, 100, 300, 300, RGB(255, 0, 0));
  HWND b = Captioned("b", 500, 100, 300, 300, RGB(0, 0, 255));
  POINT pa{0, 0};
  ClientToScreen(a, &pa);
  Script s;
  s.Move(pa.x + 50, pa.y + 50).Press(MK_LBUTTON);
  for (int k = 1; k <= 10; ++k) s.Move(pa.x + 50 + 50 * k, pa.y + 50);
  s.Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetTopWindow(0), a);
  EXPECT_EQ(WindowFromPoint(POINT{pa.x + 550, pa.y + 50}), b);
}

TEST_F(ManagerTest, TheTaskBarHasAButtonPerCaptionedWindowAndAClickRaisesIt) {
  HWND big = Captioned("big", 50, 50, 700, 600, RGB(255, 0, 0));
  HWND inside = Captioned("inside", 150, 150, 300, 200, RGB(0, 0, 255));
  HWND popup = CreateWindowExA(0, "Form", "pop", WS_POPUP | WS_VISIBLE, 900, 100, 50, 50);
  HWND hidden = CreateWindowExA(0, "Form", "hidden", WS_OVERLAPPEDWINDOW, 900, 300, 50, 50);
  SetActiveWindow(big);  // covers `inside` completely
  ASSERT_EQ(GetTopWindow(0), big);
  const RECT bar = GetTaskBarRect();
  ASSERT_FALSE(bar.right <= bar.left);
  EXPECT_EQ(bar.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(GetWorkArea().bottom, bar.top);
  // Buttons for the two captioned shown windows only, in the order made.
  std::vector<HWND> found;
  for (int x = bar.left; x < bar.right; ++x) {
    HWND h = TaskBarButtonAt(POINT{x, (bar.top + bar.bottom) / 2});
    if (h && (found.empty() || found.back() != h)) found.push_back(h);
  }
  EXPECT_EQ(found, (std::vector<HWND>{big, inside}));
  (void)popup;
  (void)hidden;
  // The bar is drawn over the screen and no window shows there.
  EXPECT_EQ(WindowFromPoint(POINT{10, bar.top + 5}), 0u);
  int x = bar.left;
  while (TaskBarButtonAt(POINT{x, bar.top + 10}) != inside) ++x;
  ClearInputMessages();
  Script s;
  s.Move(x + 10, bar.top + 10).Press(MK_LBUTTON).Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  EXPECT_EQ(GetTopWindow(0), inside);
  EXPECT_EQ(GetActiveWindow(), inside);
  EXPECT_EQ(QueuedButtonMessages(), 0);
  POINT c{20, 20};
  ClientToScreen(inside, &c);
  EXPECT_EQ(ColorFromPixel(Screen().At(c.x, c.y)), RGB(0, 0, 255));
}

TEST_F(ManagerTest, AWindowUnderTheTaskBarIsCoveredThere) {
  const RECT bar = GetTaskBarRect();
  HWND low = Captioned("low", 100, bar.top - 100, 300, 200, RGB(0, 255, 0));
  std::vector<RECT> vis;
  VisibleRegion(low, true, vis);
  for (const RECT& r : vis) EXPECT_LE(r.bottom, bar.top);
  // The bar's pixels are not the window's.
  EXPECT_NE(ColorFromPixel(Screen().At(200, bar.top + 1)), RGB(0, 255, 0));
  // A caption drag never takes the caption under the bar.
  const POINT p = CaptionPoint(low, 20);
  Script s;
  s.Move(p.x, p.y).Press(MK_LBUTTON).Move(p.x, bar.bottom - 1).Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  const POINT q = CaptionPoint(low, 20);
  EXPECT_LT(q.y, bar.top);
}

TEST_F(ManagerTest, TheCloseBoxIsLeftToTheWindow) {
  HWND w = Captioned("w", 100, 100, 300, 200, RGB(255, 255, 255));
  RECT r{};
  GetWindowRect(w, &r);
  RECT box = CloseBoxRect(w);
  ClearInputMessages();
  Script s;
  s.Move(r.left + box.left + 2, r.top + box.top + 2).Press(MK_LBUTTON).Release(MK_LBUTTON).Wait(20);
  ASSERT_TRUE(Play(s));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(QueuedButtonMessages(), 2);
}

}  // namespace
