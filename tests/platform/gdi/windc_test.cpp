// Window, client and screen DCs on the virtual desktop: where they draw,
// clipping where a window is covered or off-screen, CLR_INVALID there, and
// the rubber band's save-draw-restore on a host window.
#include <gtest/gtest.h>

#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "tests/platform/gdi/gdi_fixture.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

class WindowDc : public ::testing::Test {
 protected:
  void SetUp() override { ResetDesktop(); }
  HWND Popup(int x, int y, int w, int h, COLORREF c) {
    HWND hw = CreateWindowExA(0, "Form", "", WS_POPUP | WS_VISIBLE, x, y, w, h);
    SetWindowBackground(hw, c);
    ClearPersistentImage(hw);
    return hw;
  }
  static COLORREF ScreenAt(int x, int y) { return ColorFromPixel(Screen().At(x, y)); }
  static void Fill(HDC dc, RECT r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
};

TEST_F(WindowDc, ClientAndWindowDcsDrawAtTheirOrigins) {
  HWND w = CreateWindowExA(0, "Form", "Caption", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 300, 200);
  RECT outer = WindowScreenRect(w), client = ClientScreenRect(w);
  HDC cdc = GetDC(w), wdc = GetWindowDC(w);
  ASSERT_NE(cdc, 0u);
  SetPixelV(cdc, 0, 0, kRed);
  EXPECT_EQ(ScreenAt(client.left, client.top), kRed);
  EXPECT_EQ(GetPixel(cdc, 0, 0), kRed);
  // The window DC reaches the caption; the client DC is clipped to the client.
  RECT cap = CaptionRect(w);
  ASSERT_GT(cap.bottom, cap.top);
  SetPixelV(wdc, cap.left + 5, cap.top + 5, kBlue);
  EXPECT_EQ(ScreenAt(outer.left + cap.left + 5, outer.top + cap.top + 5), kBlue);
  EXPECT_EQ(GetPixel(cdc, 5, -5), CLR_INVALID);
  COLORREF before = ScreenAt(client.left + 5, client.top - 5);
  SetPixelV(cdc, 5, -5, kGreen);
  EXPECT_EQ(ScreenAt(client.left + 5, client.top - 5), before);
  EXPECT_EQ(ReleaseDC(0, cdc), 0);  // wrong window: not released
  EXPECT_EQ(ReleaseDC(w, cdc), 1);
  EXPECT_EQ(ReleaseDC(w, wdc), 1);
  EXPECT_EQ(ReleaseDC(w, wdc), 0);
}

TEST_F(WindowDc, DrawingIsClippedWhereAWindowIsCovered) {
  HWND low = Popup(100, 100, 200, 100, kRed);
  HWND high = Popup(150, 120, 50, 50, kBlue);  // covers part of `low`
  HDC dc = GetDC(low);
  Fill(dc, RECT{0, 0, 200, 100}, kGreen);
  EXPECT_EQ(ScreenAt(110, 110), kGreen);
  EXPECT_EQ(ScreenAt(160, 130), kBlue);  // the covering window is untouched
  EXPECT_EQ(GetPixel(dc, 10, 10), kGreen);
  EXPECT_EQ(GetPixel(dc, 60, 30), CLR_INVALID);  // covered
  // A polyline across the covered part shows only where `low` is visible.
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(dc, pen);
  POINT pts[2] = {{0, 40}, {200, 40}};
  Polyline(dc, pts, 2);
  EXPECT_EQ(ScreenAt(120, 140), kRed);
  EXPECT_EQ(ScreenAt(170, 140), kBlue);
  SelectObject(dc, old);
  DeleteObject(pen);
  ReleaseDC(low, dc);
  // Copying from the covered window reads what the screen shows there.
  MemSurface m(200, 100);
  HDC src = GetDC(low);
  BitBlt(m.dc, 0, 0, 200, 100, src, 0, 0, SRCCOPY);
  EXPECT_EQ(m.At(60, 30), kBlue);
  ReleaseDC(low, src);
  (void)high;
}

TEST_F(WindowDc, OffScreenPixelsAreInvalid) {
  HWND w = Popup(-50, -20, 100, 60, kRed);
  HDC dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 10, 10), CLR_INVALID);  // at (-40, -10)
  EXPECT_EQ(GetPixel(dc, 60, 30), kRed);
  Fill(dc, RECT{0, 0, 100, 60}, kBlue);  // must not write outside the framebuffer
  EXPECT_EQ(ScreenAt(0, 0), kBlue);
  ReleaseDC(w, dc);
  HDC screen = GetDC(0);
  EXPECT_EQ(GetPixel(screen, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(screen, -1, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(screen, Screen().width, 0), CLR_INVALID);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), Screen().width);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), Screen().height);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  ReleaseDC(0, screen);
}

TEST_F(WindowDc, HiddenAndDestroyedWindows) {
  HWND w = Popup(10, 10, 50, 50, kRed);
  HDC dc = GetDC(w);
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
  DestroyWindow(w);
  EXPECT_FALSE(SetPixelV(dc, 5, 5, kBlue));
  EXPECT_EQ(GetPixel(dc, 5, 5), CLR_INVALID);
  EXPECT_EQ(ReleaseDC(w, dc), 1);  // the DC itself is still ours to release
  EXPECT_EQ(GetDC(w), 0u);
}

TEST_F(WindowDc, RubberBandSaveDrawRestoreLeavesTheHostAsItWas) {
  // Host form with a child drawn over by the band (the host's window DC does
  // not clip its children), partly covered by another top-level window.
  HWND host = CreateWindowExA(0, "Form", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300);
  HWND child = CreateWindowExA(0, "Form", "", WS_CHILD | WS_VISIBLE, 50, 50, 60, 40, host);
  SetWindowBackground(child, kGreen);
  ClearPersistentImage(child);
  Popup(300, 200, 300, 200, kBlue);
  Surface before = Screen();
  HDC wdc = GetWindowDC(host);
  HDC hs = CreateCompatibleDC(wdc), vs = CreateCompatibleDC(wdc);
  HBITMAP hb = CreateCompatibleBitmap(wdc, 2000, 2), vb = CreateCompatibleBitmap(wdc, 2, 2000);
  HGDIOBJ oh = SelectObject(hs, hb), ov = SelectObject(vs, vb);
  HPEN pen = CreatePen(PS_DASHDOT, 1, RGB(0, 0, 0));
  HGDIOBJ op = SelectObject(wdc, pen);
  int frames = 0;
  for (RECT band : {RECT{20, 30, 90, 80} /* bottom = the child's top row */, RECT{300, 250, 10, 20}, RECT{60, 60, 60, 60},
                    RECT{-30, 100, 500, 400}}) {
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    int w = band.right - band.left + 1, h = band.bottom - band.top + 1;
    auto restore = [&] {
      BitBlt(wdc, band.left, band.top, w, 1, hs, 0, 0, SRCCOPY);
      BitBlt(wdc, band.left, band.bottom, w, 1, hs, 0, 1, SRCCOPY);
      BitBlt(wdc, band.left, band.top, 1, h, vs, 0, 0, SRCCOPY);
      BitBlt(wdc, band.right, band.top, 1, h, vs, 1, 0, SRCCOPY);
    };
    BitBlt(hs, 0, 0, w, 1, wdc, band.left, band.top, SRCCOPY);
    BitBlt(hs, 0, 1, w, 1, wdc, band.left, band.bottom, SRCCOPY);
    BitBlt(vs, 0, 0, 1, h, wdc, band.left, band.top, SRCCOPY);
    BitBlt(vs, 1, 0, 1, h, wdc, band.right, band.top, SRCCOPY);
    POINT pts[5] = {{band.left, band.top}, {band.right, band.top}, {band.right, band.bottom},
                    {band.left, band.bottom}, {band.left, band.top}};
    Polyline(wdc, pts, 5);
    ++frames;
    if (frames == 1) {
      // The outline shows over the child (host coordinates of the child's corner).
      RECT hr = WindowScreenRect(host), cr = WindowScreenRect(child);
      int cx = cr.left - hr.left, cy = cr.top - hr.top;
      ASSERT_EQ(band.bottom, cy);  // the bottom edge runs along the child's top row
      EXPECT_EQ(ColorFromPixel(before.At(hr.left + cx + 5, hr.top + cy)), kGreen);
      EXPECT_NE(ScreenAt(hr.left + cx + 5, hr.top + cy), kGreen);
    }
    restore();
    restore();  // twice: still the same pixels
    EXPECT_TRUE(Screen().px == before.px) << "band " << frames;
  }
  SelectObject(wdc, op);
  SelectObject(hs, oh);
  SelectObject(vs, ov);
  EXPECT_TRUE(DeleteDC(hs));
  EXPECT_TRUE(DeleteObject(hb));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteDC(vs));
  EXPECT_TRUE(DeleteObject(vb));
  EXPECT_EQ(ReleaseDC(host, wdc), 1);
}

TEST_F(WindowDc, CaptionsShowTheirText) {
  InstallCaptionText();
  HWND w = CreateWindowExA(0, "Form", "Caption text", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 100);
  SetActiveWindow(w);
  RECT outer = WindowScreenRect(w), cap = CaptionRect(w);
  int white = 0;
  for (int y = outer.top + cap.top; y < outer.top + cap.bottom; ++y)
    for (int x = outer.left + cap.left; x < outer.left + cap.right; ++x)
      white += ScreenAt(x, y) == RGB(255, 255, 255);
  EXPECT_GT(white, 20);
}

}  // namespace
