// The whole layer in one picture: text in each of the four mapped faces, a
// root-like polyline and a blitted bitmap drawn into a window, checked on
// the screen and saved as gdi_demo.png in the test's build folder, wherever
// the test is run from.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "tests/platform/gdi/gdi_fixture.h"
#include "tests/support/screenshot_file.h"

namespace {

int InkIn(HDC dc, RECT r, COLORREF back) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      n += c != back && c != CLR_INVALID;
    }
  return n;
}

TEST(GdiDemo, TextPolylineAndBitmapInAWindow) {
  ResetDesktop();
  InstallCaptionText();
  // "描画テスト" as the caption.
  HWND w = CreateWindowExA(0, "Form", "\x95\x60\x89\xE6\x83\x65\x83\x58\x83\x67",
                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 420);
  SetActiveWindow(w);
  HDC dc = GetDC(w);
  RECT client{0, 0, 624, 386};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &client, white);
  DeleteObject(white);

  struct Line {
    const char* face;
    BYTE charset;
    bool italic;
    std::string text;
  } lines[] = {
      {"MS UI Gothic", SHIFTJIS_CHARSET, false, "MS UI Gothic: \x82\xA0\x82\xA2\x82\xA4 \x87\x94 x+y"},
      {"\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9", SHIFTJIS_CHARSET, false,
       "\x82\x6C\x82\x72 \x96\xBE\x92\xA9: \x90\x94\x8A\x77\x8B\x4C\x8D\x86 abc"},  // 数学記号
      {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", SHIFTJIS_CHARSET, false,
       "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E: \x83\x65\x83\x4C\x83\x58\x83\x67 123"},  // テキスト
      {"Times New Roman", ANSI_CHARSET, true, "Times New Roman: f(x) = ax + b"},
  };
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  int y = 10;
  for (const Line& l : lines) {
    HFONT f = CreateFontA(28, 0, 0, 0, 0, l.italic, 0, 0, l.charset, 0, 0, DEFAULT_QUALITY, 0, l.face);
    HGDIOBJ old = SelectObject(dc, f);
    TextOutA(dc, 10, y, l.text.data(), static_cast<int>(l.text.size()));
    SIZE sz;
    GetTextExtentPoint32A(dc, l.text.data(), static_cast<int>(l.text.size()), &sz);
    SelectObject(dc, old);
    DeleteObject(f);
    EXPECT_GT(sz.cx, 200) << l.face;
    EXPECT_GT(InkIn(dc, RECT{10, y, 10 + sz.cx, y + 28}, RGB(255, 255, 255)), 300) << l.face;
    y += 36;
  }

  // A square-root sign from the root template, three times its size.
  const POINT root[] = {{0, 11}, {2, 9}, {7, 17}, {9, 0}, {36, 0}};
  POINT pts[5];
  for (int i = 0; i < 5; ++i) pts[i] = POINT{20 + root[i].x * 3, 170 + root[i].y * 3};
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 160));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polyline(dc, pts, 5);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  EXPECT_EQ(GetPixel(dc, 20 + 60, 170), RGB(0, 0, 160));  // on the top bar

  // A bitmap drawn off-screen, then blitted in.
  MemSurface pic(160, 120);
  for (int yy = 0; yy < 120; ++yy)
    for (int xx = 0; xx < 160; ++xx) SetPixelV(pic.dc, xx, yy, RGB(xx * 255 / 159, yy * 255 / 119, 128));
  HFONT big = CreateFontA(-40, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, DEFAULT_QUALITY, 0,
                          "MS UI Gothic");
  HGDIOBJ oldFont = SelectObject(pic.dc, big);
  SetBkMode(pic.dc, TRANSPARENT);
  SetTextColor(pic.dc, RGB(255, 255, 255));
  TextOutA(pic.dc, 20, 40, "\x87\x94\x81\xE3", 4);  // ∑√
  SelectObject(pic.dc, oldFont);
  DeleteObject(big);
  ASSERT_TRUE(BitBlt(dc, 300, 160, 160, 120, pic.dc, 0, 0, SRCCOPY));
  for (int yy = 0; yy < 120; yy += 13)
    for (int xx = 0; xx < 160; xx += 11) EXPECT_EQ(GetPixel(dc, 300 + xx, 160 + yy), pic.At(xx, yy));
  ReleaseDC(w, dc);

  const std::string png = GDI_DEMO_PNG;
  ASSERT_TRUE(SaveScreenshot(png));
  EXPECT_EQ(testshot::DiffersFromScreen(png), "");
}

}  // namespace
