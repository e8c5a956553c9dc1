// Window tree, hit testing, visible regions and repainting of exposed areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "tests/support/temp_folder.h"

using namespace vplat;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);

// What GetPixel on a client DC of hwnd reads: the screen where the client pixel
// is visible, CLR_INVALID where it is covered or off-screen.
COLORREF ClientPixel(HWND hwnd, int x, int y) {
  RECT c = ClientScreenRect(hwnd);
  int sx = c.left + x, sy = c.top + y;
  std::vector<RECT> vis;
  VisibleRegion(hwnd, false, vis);
  for (const RECT& r : vis) {
    if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) {
      return ColorFromPixel(Screen().At(sx, sy));
    }
  }
  return CLR_INVALID;
}

void Fill(HWND hwnd, COLORREF c) {
  SetWindowBackground(hwnd, c);
  ClearPersistentImage(hwnd);
}

HWND Popup(int x, int y, int w, int h, COLORREF c, DWORD extra = 0) {
  HWND hw = CreateWindowExA(0, "Form", "", WS_POPUP | extra, x, y, w, h);
  Fill(hw, c);
  return hw;
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDesktop(); }
};

TEST_F(DesktopTest, MetricsAndClientArea) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_GT(fx, 0);
  EXPECT_GT(cap, 18);
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW, 50, 60, 400, 300);
  RECT wr, cr;
  ASSERT_TRUE(GetWindowRect(main, &wr));
  EXPECT_EQ(wr, (RECT{50, 60, 450, 360}));
  ASSERT_TRUE(GetClientRect(main, &cr));
  EXPECT_EQ(cr, (RECT{0, 0, 400 - 2 * fx, 300 - 2 * fy - cap}));
  // The program's rule: the client origin is (left + frame, top + frame + caption).
  POINT p{0, 0};
  ClientToScreen(main, &p);
  EXPECT_EQ(p, (POINT{50 + fx, 60 + fy + cap}));
  ScreenToClient(main, &p);
  EXPECT_EQ(p, (POINT{0, 0}));
  EXPECT_EQ(PersistentImage(main)->width, cr.right);
  EXPECT_EQ(PersistentImage(main)->height, cr.bottom);
  // A borderless popup has no non-client area.
  HWND pop = CreateWindowExA(0, "Form", "", WS_POPUP, 5, 5, 30, 20);
  EXPECT_EQ(ClientScreenRect(pop), (RECT{5, 5, 35, 25}));
}

TEST_F(DesktopTest, HitTestingAndVisibilityTable) {
  int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  // A: framed main form at (100, 100), 400 x 300, red client.
  HWND a = CreateWindowExA(0, "Form", "A", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300);
  Fill(a, kRed);
  ShowWindow(a, SW_SHOW);
  int ax = 100 + fx, ay = 100 + fy + cap;  // A's client origin on the screen
  // C and D: popups re-parented into A; D overlaps C and is in front.
  HWND c = Popup(0, 0, 50, 40, kBlue);
  SetParent(c, a);
  MoveWindow(c, 10, 10, 50, 40);
  ShowWindow(c, SW_SHOWNA);
  HWND d = Popup(0, 0, 50, 40, kYellow);
  SetParent(d, a);
  MoveWindow(d, 30, 20, 50, 40);
  ShowWindow(d, SW_SHOWNA);
  // E: a child hanging over A's right client edge (clipped there).
  HWND e = Popup(0, 0, 60, 30, kCyan);
  SetParent(e, a);
  int clientW = 400 - 2 * fx;
  MoveWindow(e, clientW - 20, 10, 60, 30);
  ShowWindow(e, SW_SHOWNA);
  // B: a top-level popup in front of A, over A's lower right part.
  HWND b = Popup(300, 200, 300, 200, kGreen, WS_VISIBLE);
  ASSERT_EQ(GetActiveWindow(), b);

  struct Case {
    const char* what;
    POINT screen;
    HWND under;
  } cases[] = {
      {"A caption", {150, 100 + fy + 3}, a},
      {"A left frame", {100, 200}, a},
      {"A top frame", {200, 100}, a},
      {"A client", {ax + 200, ay + 5}, a},
      {"C alone", {ax + 12, ay + 12}, c},
      {"D over C", {ax + 35, ay + 25}, d},
      {"D alone", {ax + 75, ay + 55}, d},
      {"E inside A's client", {ax + clientW - 10, ay + 15}, e},
      {"A's right frame beside E", {ax + clientW + 1, ay + 15}, a},
      {"E's part beyond A's outer edge is not there", {ax + clientW + 10, ay + 15}, 0},
      {"B over A", {350, 250}, b},
      {"B alone", {550, 350}, b},
      {"desktop", {50, 50}, 0},
      {"off-screen", {-5, 10}, 0},
      {"off-screen right", {1280, 10}, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(WindowFromPoint(k.screen), k.under) << k.what;

  struct PixelCase {
    const char* what;
    HWND hwnd;
    POINT client;
    COLORREF expect;
  } pixels[] = {
      {"A's own client", a, {200, 5}, kRed},
      {"A covered by B", a, {300 - ax + 100, 250 - ay + 50}, CLR_INVALID},
      {"A over its child C (no clip-children): C's pixel shows", a, {12, 12}, kBlue},
      {"C visible", c, {2, 2}, kBlue},
      {"C under D", c, {25, 15}, CLR_INVALID},
      {"D visible over C", d, {5, 5}, kYellow},
      {"E inside A's client", e, {5, 5}, kCyan},
      {"E beyond A's client", e, {45, 5}, CLR_INVALID},
      {"B", b, {10, 10}, kGreen},
      {"B off-screen part? no: inside", b, {299, 199}, kGreen},
  };
  for (const PixelCase& k : pixels) EXPECT_EQ(ClientPixel(k.hwnd, k.client.x, k.client.y), k.expect) << k.what;

  // A parent with clip-children does not see its children's pixels.
  SetWindowLongA(a, GWL_STYLE, GetWindowLongA(a, GWL_STYLE) | WS_CLIPCHILDREN);
  EXPECT_EQ(ClientPixel(a, 12, 12), CLR_INVALID);
  EXPECT_EQ(ClientPixel(c, 2, 2), kBlue);

  // A window partly off the screen.
  HWND off = Popup(1250, 10, 100, 50, kRed, WS_VISIBLE);
  EXPECT_EQ(ClientPixel(off, 10, 10), kRed);
  EXPECT_EQ(ClientPixel(off, 40, 10), CLR_INVALID);

  // Hiding the parent hides the children.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{ax + 12, ay + 12}), 0u);
  EXPECT_EQ(ClientPixel(c, 2, 2), CLR_INVALID);
  EXPECT_FALSE(IsWindowVisible(c));
}

TEST_F(DesktopTest, TopmostStaysInFrontAndActivationRaises) {
  HWND t = Popup(100, 100, 100, 100, kRed, WS_VISIBLE);
  SetWindowPos(t, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  HWND n = Popup(150, 150, 100, 100, kGreen, WS_VISIBLE);
  HWND m = Popup(160, 160, 100, 100, kBlue, WS_VISIBLE);
  EXPECT_EQ(WindowFromPoint(POINT{170, 170}), t);
  EXPECT_EQ(WindowFromPoint(POINT{220, 220}), m);
  SetActiveWindow(n);
  EXPECT_EQ(WindowFromPoint(POINT{220, 220}), n);
  EXPECT_EQ(WindowFromPoint(POINT{170, 170}), t);
  EXPECT_EQ(ClientPixel(n, 70, 70), kGreen);
  EXPECT_EQ(ClientPixel(m, 60, 60), CLR_INVALID);
  // Deactivating passes activation down without moving the window.
  DeactivateWindow(n);
  EXPECT_EQ(GetActiveWindow(), m);
  EXPECT_EQ(WindowFromPoint(POINT{220, 220}), n);
  SetWindowPos(t, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{170, 170}), t);
  SetWindowPos(t, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{170, 170}), n);
}

TEST_F(DesktopTest, OwnedWindowsStayInFrontOfTheirOwner) {
  HWND owner = Popup(100, 100, 300, 300, kRed, WS_VISIBLE);
  HWND dialog = CreateWindowExA(0, "Form", "", WS_POPUP | WS_VISIBLE, 150, 150, 100, 100, owner);
  HWND other = Popup(120, 120, 300, 300, kGreen, WS_VISIBLE);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);
  EXPECT_EQ(GetParent(dialog), 0u);  // top-level, owned
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), other);
  SetActiveWindow(owner);
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), dialog);
  EXPECT_EQ(WindowFromPoint(POINT{130, 130}), owner);
  SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), dialog);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(WindowFromPoint(POINT{160, 160}), other);
}

TEST_F(DesktopTest, ChildrenActivateWithinSiblings) {
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
  HWND f1 = Popup(0, 0, 80, 80, kRed);
  HWND f2 = Popup(0, 0, 80, 80, kGreen);
  SetParent(f1, main);
  SetParent(f2, main);
  MoveWindow(f1, 10, 10, 80, 80);
  MoveWindow(f2, 50, 50, 80, 80);
  ShowWindow(f1, SW_SHOWNA);
  ShowWindow(f2, SW_SHOWNA);
  POINT overlap{60, 60};
  ClientToScreen(main, &overlap);
  EXPECT_EQ(WindowFromPoint(overlap), f2);
  SetActiveWindow(f1);
  EXPECT_EQ(WindowFromPoint(overlap), f1);
  EXPECT_EQ(GetFocus(), f1);
  DeactivateWindow(f1);
  EXPECT_EQ(GetActiveWindow(), f2);
  EXPECT_EQ(WindowFromPoint(overlap), f1);
  // A disabled child passes the point to its parent.
  EnableWindow(f1, FALSE);
  EXPECT_EQ(WindowFromPoint(overlap), main);
  DestroyWindow(main);
  EXPECT_FALSE(IsWindow(f1));
  EXPECT_FALSE(IsWindow(f2));
}

// A status bar stays in front of its siblings: a child raised by activation
// or by SetWindowPos (a panel reaching down over the window's bottom edge)
// never covers it, while the bar itself comes first among them.
TEST_F(DesktopTest, StatusBarsStayInFrontOfTheirSiblings) {
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
  const RECT c = ClientScreenRect(main);
  const int h = c.bottom - c.top;
  HWND bar = CreateWindowExA(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, 0, h - 20, 600, 20, main);
  HWND panel = CreateWindowExA(0, "Form", "", WS_CHILD | WS_VISIBLE, 0, 0, 216, 1000, main);
  HWND other = CreateWindowExA(0, "Form", "", WS_CHILD | WS_VISIBLE, 100, h - 40, 100, 100, main);
  POINT onBar{20, h - 10};
  ClientToScreen(main, &onBar);
  EXPECT_EQ(WindowFromPoint(onBar), bar);
  SetActiveWindow(panel);
  EXPECT_EQ(WindowFromPoint(onBar), bar);
  SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(onBar), bar);
  POINT onBoth{150, h - 10};
  ClientToScreen(main, &onBoth);
  SetActiveWindow(other);
  EXPECT_EQ(WindowFromPoint(onBoth), bar);
  // Above the bar the raised child is in front of the panel.
  POINT above{150, h - 30};
  ClientToScreen(main, &above);
  EXPECT_EQ(WindowFromPoint(above), other);
  DestroyWindow(main);
}

// A child right behind the status bar is as far forward as it goes: making
// it active again (the program does so on every pass) repaints nothing.
TEST_F(DesktopTest, ActivatingTheFrontChildBehindAStatusBarKeepsTheScreen) {
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
  CreateWindowExA(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, 0, 300, 600, 20, main);
  HWND back = CreateWindowExA(0, "Form", "", WS_POPUP, 0, 0, 100, 60);
  SetParent(back, main);
  ShowWindow(back, SW_SHOW);
  HWND front = CreateWindowExA(0, "Form", "", WS_POPUP, 0, 0, 100, 60);
  SetParent(front, main);
  ShowWindow(front, SW_SHOW);
  ASSERT_EQ(ChildWindows(main)[1], front);
  const RECT c = ClientScreenRect(front);
  Screen().At(c.left + 10, c.top + 10) = 0x00010203;  // drawn on the screen only
  const std::uint64_t gen = WindowTreeGeneration();
  for (int i = 0; i < 3; ++i) SetActiveWindow(front);
  EXPECT_EQ(WindowTreeGeneration(), gen);
  EXPECT_EQ(Screen().At(c.left + 10, c.top + 10), 0x00010203u);
  EXPECT_EQ(ChildWindows(main)[1], front);
  // The one behind it still comes forward.
  SetActiveWindow(back);
  EXPECT_EQ(ChildWindows(main)[1], back);
  EXPECT_EQ(WindowFromPoint(POINT{c.left + 10, c.top + 10}), back);
}

TEST_F(DesktopTest, UncoveredAreaIsRepaintedFromThePersistentImage) {
  HWND a = Popup(100, 100, 200, 200, kRed, WS_VISIBLE);
  // Draw a pattern into the persistent image and show it.
  Surface* img = PersistentImage(a);
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) img->At(x, y) = static_cast<std::uint32_t>((x * 7 + y * 13) & 0xFFFFFF);
  RepaintWindow(a);
  // Something drawn on the screen only (not kept), outside what will be covered.
  Screen().At(290, 290) = 0x00123456;
  HWND b = Popup(120, 120, 100, 100, kGreen, WS_VISIBLE);
  EXPECT_EQ(ClientPixel(a, 50, 50), CLR_INVALID);
  EXPECT_EQ(Screen().At(150, 150), PixelFromColor(kGreen));
  MoveWindow(b, 600, 600, 100, 100);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 5)
      ASSERT_EQ(Screen().At(100 + x, 100 + y), img->At(x, y)) << x << "," << y;
  // The pixel that was never covered was not repainted.
  EXPECT_EQ(Screen().At(290, 290), 0x00123456u);
  // Hiding the front window and destroying it uncover in the same way.
  MoveWindow(b, 150, 150, 100, 100);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(Screen().At(160, 160), img->At(60, 60));
  ShowWindow(b, SW_SHOW);
  EXPECT_EQ(Screen().At(160, 160), PixelFromColor(kGreen));
  DestroyWindow(b);
  EXPECT_EQ(Screen().At(160, 160), img->At(60, 60));
  // The desktop shows again where a window was.
  MoveWindow(a, 500, 100, 200, 200);
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), 0u);
  EXPECT_NE(Screen().At(150, 150), img->At(50, 50));
  EXPECT_EQ(Screen().At(150, 150), Screen().At(5, 5));
}

TEST_F(DesktopTest, ActivatingTheFrontWindowKeepsWhatWasDrawnOnTheScreen) {
  // The program activates the window under the pointer on every pass of its
  // loop and draws pen strokes straight onto the screen: activation must not
  // repaint a client area that stays exposed.
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
  HWND pad = CreateWindowExA(0, "Form", "pad", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 300);
  Fill(main, kRed);
  Fill(pad, kCyan);
  RECT pc = ClientScreenRect(pad);
  RECT mc = ClientScreenRect(main);
  Screen().At(pc.left + 10, pc.top + 10) = 0x00010203;  // a stroke on the pad
  Screen().At(mc.left + 5, mc.top + 5) = 0x00040506;    // and one on the main form
  std::uint64_t gen = WindowTreeGeneration();
  for (int i = 0; i < 3; ++i) SetActiveWindow(pad);
  EXPECT_EQ(WindowTreeGeneration(), gen);
  EXPECT_EQ(Screen().At(pc.left + 10, pc.top + 10), 0x00010203u);
  // Activating the main form (not covered where the stroke is) repaints only
  // its caption and the pad's area it uncovers; the stroke stays.
  SetActiveWindow(main);
  EXPECT_EQ(Screen().At(mc.left + 5, mc.top + 5), 0x00040506u);
  EXPECT_EQ(WindowFromPoint(POINT{pc.left + 10, pc.top + 10}), main);
  EXPECT_EQ(Screen().At(pc.left + 10, pc.top + 10), PixelFromColor(kRed));
}

TEST_F(DesktopTest, ParentRepaintKeepsChildrenOnTop) {
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400);
  Fill(main, kRed);
  HWND f = Popup(0, 0, 50, 50, kBlue);
  SetParent(f, main);
  MoveWindow(f, 20, 20, 50, 50);
  ShowWindow(f, SW_SHOWNA);
  // Resizing the parent from the right repaints it entirely; the child, which
  // did not move, must be painted over it again.
  MoveWindow(main, 0, 0, 620, 400);
  EXPECT_EQ(ClientPixel(f, 10, 10), kBlue);
  EXPECT_EQ(ClientPixel(main, 30, 30), kBlue);
  RepaintWindow(main);
  EXPECT_EQ(ClientPixel(main, 30, 30), kBlue);
  RECT r{0, 0, 100, 100};
  InvalidateRect(main, &r, TRUE);
  EXPECT_EQ(ClientPixel(main, 30, 30), kBlue);
  EXPECT_EQ(ClientPixel(main, 90, 90), kRed);
}

TEST_F(DesktopTest, CaptionShowsActivationAndResizeKeepsImage) {
  HWND a = CreateWindowExA(0, "Form", "A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
  HWND b = CreateWindowExA(0, "Form", "B", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 10, 300, 200);
  RECT capA = CaptionRect(a);
  POINT probe{10 + capA.left + 40, 10 + capA.top + 5};
  std::uint32_t inactive = Screen().At(probe.x, probe.y);
  SetActiveWindow(a);
  std::uint32_t active = Screen().At(probe.x, probe.y);
  EXPECT_NE(active, inactive);
  SetActiveWindow(b);
  EXPECT_EQ(Screen().At(probe.x, probe.y), inactive);

  // The close box lies inside the caption band at its right end; its cross is
  // drawn through the box's centre.
  RECT box = CloseBoxRect(a);
  ASSERT_FALSE(box.right <= box.left);
  EXPECT_GE(box.left, capA.left);
  EXPECT_LE(box.right, capA.right);
  EXPECT_GE(box.top, capA.top);
  EXPECT_LE(box.bottom, capA.bottom);
  int mid = (box.right - box.left) / 2;
  EXPECT_EQ(Screen().At(10 + box.left + mid, 10 + box.top + mid), 0u);
  SetCloseBoxEnabled(a, false);
  EXPECT_FALSE(CloseBoxEnabled(a));
  std::uint32_t grey = Screen().At(10 + box.left + mid, 10 + box.top + mid);
  EXPECT_NE(grey, 0u);
  EXPECT_NE(grey, Screen().At(10 + box.left + 1, 10 + box.top + mid));  // still a cross
  SetCloseBoxEnabled(a, true);
  EXPECT_EQ(Screen().At(10 + box.left + mid, 10 + box.top + mid), 0u);
  HWND plain = CreateWindowExA(0, "Form", "", WS_POPUP | WS_CAPTION, 0, 0, 100, 100);
  EXPECT_EQ(CloseBoxRect(plain), RECT{});  // no system menu, no close box

  Surface* img = PersistentImage(a);
  img->At(3, 3) = 0x00ABCDEF;
  MoveWindow(a, 10, 10, 200, 150);
  img = PersistentImage(a);
  EXPECT_EQ(img->At(3, 3), 0x00ABCDEFu);
  RECT cr;
  GetClientRect(a, &cr);
  EXPECT_EQ(img->width, cr.right);
  EXPECT_EQ(img->height, cr.bottom);
}

TEST_F(DesktopTest, ScreenshotWritesPng) {
  HWND a = Popup(10, 10, 50, 50, kRed, WS_VISIBLE);
  (void)a;
  const testtmp::TempFolder dir("desktop_shot_");
  const std::string path = dir / "desktop_shot.png";
  ASSERT_TRUE(SaveScreenshot(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  ASSERT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
  EXPECT_FALSE(SaveScreenshot("/nonexistent-dir/x.png"));
}

TEST(SurfaceTest, ResizeKeepsOverlap) {
  Surface s(3, 2, 1);
  s.At(2, 1) = 7;
  s.Resize(4, 3, 9);
  EXPECT_EQ(s.At(2, 1), 7u);
  EXPECT_EQ(s.At(3, 2), 9u);
  EXPECT_EQ(s.At(0, 0), 1u);
  s.Resize(1, 1);
  EXPECT_EQ(s.px.size(), 1u);
  s.Resize(-3, 5);
  EXPECT_EQ(s.width, 0);
  EXPECT_TRUE(s.px.empty());
}

TEST(SurfaceTest, AResizeWritesItsCoverInPlaceOfTheKeptPixelsAndTheFill) {
  // The surface resized with a cover is the surface resized as before (the
  // overlap kept, the rest the fill) with the cover's pixels put over it
  // afterwards, and the cover's rows are asked for once each, top first, cut
  // to the new size.
  struct Case {
    int w, h;    // the old size
    int nw, nh;  // the new one
    RECT cover;
  } cases[] = {
      {3, 2, 9, 7, {2, 1, 6, 5}},      // grown, the cover inside with background around it
      {3, 2, 9, 7, {0, 0, 9, 7}},      // the cover is the whole new surface
      {8, 6, 5, 4, {-2, 1, 3, 9}},     // shrunk, the cover reaching past it on the left and below
      {4, 4, 10, 3, {6, -1, 20, 2}},   // the cover past the old surface and the new one's right
      {0, 0, 4, 3, {1, 1, 3, 2}},      // from nothing
      {5, 5, 7, 7, {7, 0, 9, 3}},      // the cover outside: the plain resize
  };
  const auto old = [](int x, int y) { return static_cast<std::uint32_t>(0x100 * y + x); };
  const auto painted = [](int x, int y) { return static_cast<std::uint32_t>(0xAB0000 + 0x100 * y + x); };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.nw) + " x " + std::to_string(k.nh));
    Surface before(k.w, k.h, 0);
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) before.At(x, y) = old(x, y);
    Surface want(k.nw, k.nh);
    for (int y = 0; y < k.nh; ++y)
      for (int x = 0; x < k.nw; ++x)
        want.At(x, y) = x >= k.cover.left && x < k.cover.right && y >= k.cover.top && y < k.cover.bottom ? painted(x, y)
                        : x < k.w && y < k.h                                                              ? old(x, y)
                                                                                                          : 9u;
    Surface got = before;
    std::vector<std::array<int, 3>> asked;
    Surface::Cover cover{k.cover, [&](std::vector<std::uint32_t>& px, int y, int x0, int x1) {
                           asked.push_back({y, x0, x1});
                           for (int x = x0; x < x1; ++x) px.push_back(painted(x, y));
                         }};
    got.Resize(k.nw, k.nh, 9, cover);
    EXPECT_EQ(got.width, k.nw);
    EXPECT_EQ(got.height, k.nh);
    EXPECT_EQ(got.px, want.px);
    std::vector<std::array<int, 3>> rows;
    const int x0 = std::max<int>(k.cover.left, 0), x1 = std::min<int>(k.cover.right, k.nw);
    for (int y = std::max<int>(k.cover.top, 0); x0 < x1 && y < std::min<int>(k.cover.bottom, k.nh); ++y)
      rows.push_back({y, x0, x1});
    EXPECT_EQ(asked, rows);
  }
  // A cover that adds too few or too many pixels to a row leaves every row
  // its width: the rest of a short row is the fill.
  for (int extra : {-2, 3}) {
    Surface s(2, 2, 1);
    s.Resize(4, 3, 9, Surface::Cover{RECT{0, 1, 4, 2}, [&](std::vector<std::uint32_t>& px, int, int x0, int x1) {
                                       px.insert(px.end(), static_cast<std::size_t>(x1 - x0 + extra), 5);
                                     }});
    ASSERT_EQ(s.px.size(), 12u) << extra;
    EXPECT_EQ(s.At(3, 0), 9u) << extra;
    EXPECT_EQ(s.At(1, 1), 5u) << extra;
    EXPECT_EQ(s.At(3, 1), extra < 0 ? 9u : 5u) << extra;
    EXPECT_EQ(s.At(0, 2), 9u) << extra;
  }
}

}  // namespace

TEST_F(DesktopTest, AMovedChildLeavesNoTrailOnAParentThatDrawsOverItsChildren) {
  // The parent does not clip its children, so the child lies inside the
  // parent's visible region: the place it leaves comes back from the
  // parent's picture, and a sibling it passed over shows again.
  HWND parent = CreateWindowExA(0, "Form", "p", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600, 400);
  Fill(parent, kRed);
  HWND sibling = CreateWindowExA(0, "Form", "", WS_CHILD | WS_VISIBLE, 300, 20, 50, 50, parent);
  Fill(sibling, kGreen);
  HWND child = CreateWindowExA(0, "Form", "", WS_CHILD | WS_VISIBLE, 10, 10, 60, 40, parent);
  Fill(child, kBlue);
  for (int k = 1; k <= 30; ++k) MoveWindow(child, 10 + 15 * k, 10 + 5 * k, 60, 40, TRUE);
  for (int y = 0; y < 180; y += 3) {
    for (int x = 0; x < 560; x += 3) {
      RECT now{10 + 15 * 30, 10 + 5 * 30, 10 + 15 * 30 + 60, 10 + 5 * 30 + 40};
      if (x >= now.left && x < now.right && y >= now.top && y < now.bottom) continue;
      const bool onSibling = x >= 300 && x < 350 && y >= 20 && y < 70;
      ASSERT_EQ(ClientPixel(parent, x, y) & 0xFFFFFF, onSibling ? kGreen : kRed) << x << "," << y;
    }
  }
  // Hiding and destroying leave nothing either.
  ShowWindow(sibling, SW_HIDE);
  EXPECT_EQ(ClientPixel(parent, 320, 40), kRed);
  DestroyWindow(child);
  EXPECT_EQ(ClientPixel(parent, 10 + 15 * 30 + 5, 10 + 5 * 30 + 5), kRed);
}

TEST_F(DesktopTest, ACaptionPartlyUncoveredIsRepaintedWhole) {
  // Something drawn into the caption on the screen only (as a program keeps
  // an icon there): a window passing over part of it takes all of it away, so
  // that a test of any one of its pixels tells the program to draw it again.
  HWND a = CreateWindowExA(0, "Form", "a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
  RECT band = CaptionRect(a);
  const int y0 = 100 + band.top + 2, y1 = 100 + band.bottom - 2;
  // A popup over the lower right corner of the mark, then away.
  HWND b = Popup(210, y1 - 4, 100, 100, kRed, WS_VISIBLE);
  for (int y = y0; y < y1; ++y)
    for (int x = 200; x < 220; ++x)
      if (WindowFromPoint(POINT{x, y}) == a) Screen().At(x, y) = 0x00FFD84F;
  MoveWindow(b, 600, 600, 100, 100, TRUE);
  int left = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 200; x < 220; ++x) left += Screen().At(x, y) == 0x00FFD84Fu;
  EXPECT_EQ(left, 0);
}
