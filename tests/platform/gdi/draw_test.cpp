// Memory-DC drawing: objects and their deletion, lines with the last pixel
// left out and styles running on across corners, rectangles, pixels, blits.
#include <gtest/gtest.h>

#include "tests/platform/gdi/gdi_fixture.h"

namespace {

constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr COLORREF kBack = RGB(255, 255, 255);

std::vector<std::string> DrawPolyline(int w, int h, int style, std::vector<POINT> pts,
                                      int bkMode = OPAQUE, COLORREF bk = RGB(255, 255, 255),
                                      int width = 1) {
  MemSurface s(w, h, RGB(255, 255, 255));
  HPEN pen = CreatePen(style, width, kInk);
  HGDIOBJ old = SelectObject(s.dc, pen);
  SetBkMode(s.dc, bkMode);
  SetBkColor(s.dc, bk);
  EXPECT_TRUE(Polyline(s.dc, pts.data(), static_cast<int>(pts.size())));
  SelectObject(s.dc, old);
  EXPECT_TRUE(DeleteObject(pen));
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      COLORREF c = s.At(x, y);
      row += c == kInk ? '#' : c == RGB(255, 255, 255) ? '.' : c == bk ? 'o' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

struct LineCase {
  const char* name;
  std::vector<POINT> pts;
  std::vector<std::string> expect;
};

TEST(Polyline, SolidLinesLeaveOutTheLastPixel) {
  const LineCase cases[] = {
      {"horizontal", {{0, 0}, {5, 0}}, {"#####.", "......"}},
      {"leftward", {{5, 1}, {0, 1}}, {"......", ".#####"}},
      {"vertical", {{1, 0}, {1, 3}}, {".#....", ".#....", ".#....", "......"}},
      {"diagonal", {{0, 0}, {3, 3}}, {"#.....", ".#....", "..#...", "......"}},
      // A shallow line: the half-way steps fall the same way from either end.
      {"shallow", {{0, 0}, {4, 1}}, {"###...", "...#.."}},
      {"shallow reversed", {{4, 1}, {0, 0}}, {".##...", "...##."}},
      {"zero length", {{2, 1}, {2, 1}}, {"......", "......"}},
      // Each segment's end is the next one's start, so the corner is drawn
      // once and only the polyline's final point is left out.
      {"corner", {{0, 0}, {3, 0}, {3, 2}}, {"####..", "...#..", "......"}},
      {"closed box", {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}, {"####..", "#..#..", "####.."}},
  };
  for (const LineCase& c : cases) {
    int h = static_cast<int>(c.expect.size());
    EXPECT_EQ(DrawPolyline(6, h, PS_SOLID, c.pts), c.expect) << c.name;
  }
}

TEST(Polyline, DotPatternRunsOnAcrossCornersWithOpaqueGaps) {
  // PS_DOT: three pixels on, three off, counted along the whole polyline.
  auto rows = DrawPolyline(8, 6, PS_DOT, {{0, 0}, {5, 0}, {5, 5}}, OPAQUE, RGB(255, 255, 0));
  EXPECT_EQ(rows, (std::vector<std::string>{"###ooo..",  // 0..2 on, 3..5 off (5 = corner)
                                            ".....#..",  // 6 on
                                            ".....#..",  // 7
                                            ".....#..",  // 8
                                            ".....o..",  // 9 off
                                            "........"}));  // end point left out
}

TEST(Polyline, TransparentGapsLeaveThePixelsAlone) {
  auto rows = DrawPolyline(8, 2, PS_DOT, {{0, 0}, {8, 0}}, TRANSPARENT, RGB(255, 255, 0));
  EXPECT_EQ(rows[0], "###...##");
}

TEST(Polyline, DashDotPatternAcrossCorners) {
  // PS_DASHDOT: 9 on, 6 off, 3 on, 6 off; the rectangle outline of a band.
  std::vector<POINT> pts = {{0, 0}, {11, 0}, {11, 5}, {0, 5}, {0, 0}};
  auto rows = DrawPolyline(12, 6, PS_DASHDOT, pts, OPAQUE, RGB(255, 255, 0));
  // Positions: top 0..10, right 11..15, bottom 16..26, left 27..31.
  auto on = [](int pos) {
    int r = pos % 24;
    return r < 9 || (r >= 15 && r < 18);
  };
  std::vector<std::string> expect(6, std::string(12, '.'));
  int pos = 0;
  auto mark = [&](int x, int y) { expect[y][x] = on(pos++) ? '#' : 'o'; };
  for (int x = 0; x < 11; ++x) mark(x, 0);
  for (int y = 0; y < 5; ++y) mark(11, y);
  for (int x = 11; x > 0; --x) mark(x, 5);
  for (int y = 5; y > 0; --y) mark(0, y);
  EXPECT_EQ(rows, expect);
  EXPECT_EQ(rows[0], "#########ooo");  // spot check: the dash, then the gap starts
  EXPECT_EQ(rows[1][11], 'o');
  EXPECT_EQ(rows[3][11], 'o');
  EXPECT_EQ(rows[4][11], '#');  // the dot (positions 15..17) turns the corner
  EXPECT_EQ(rows[5].substr(9), "o##");
}

TEST(Polyline, WidePenDrawsBothEndsAndItsWidth) {
  // Round ends reach half the width past both end points.
  auto rows = DrawPolyline(9, 5, PS_SOLID, {{2, 2}, {6, 2}}, OPAQUE, kBack, 3);
  EXPECT_EQ(rows, (std::vector<std::string>{".........", ".#######.", ".#######.", ".#######.",
                                            "........."}));
  auto even = DrawPolyline(9, 6, PS_SOLID, {{2, 2}, {6, 2}}, OPAQUE, kBack, 2);
  int inkRows = 0;
  for (auto& r : even) inkRows += r.find('#') != std::string::npos;
  EXPECT_EQ(inkRows, 2);
  // Styled wide pens draw solid.
  auto styled = DrawPolyline(9, 5, PS_DOT, {{2, 2}, {6, 2}}, OPAQUE, kBack, 3);
  EXPECT_EQ(styled[2], ".#######.");
}

TEST(Polyline, NullPenDrawsNothing) {
  auto rows = DrawPolyline(4, 1, PS_NULL, {{0, 0}, {4, 0}});
  EXPECT_EQ(rows[0], "....");
}

TEST(FillRect, FillsUpToButNotIncludingRightAndBottom) {
  MemSurface s(5, 4);
  HBRUSH b = CreateSolidBrush(kInk);
  RECT r;
  SetRect(&r, 1, 1, 4, 3);
  EXPECT_TRUE(FillRect(s.dc, &r, b));
  EXPECT_EQ(s.Rows(kInk), (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
  RECT outside{-10, -10, 100, 1};  // clipped to the bitmap
  FillRect(s.dc, &outside, b);
  EXPECT_EQ(s.Rows(kInk)[0], "#####");
  DeleteObject(b);
}

TEST(Pixels, SetAndGetInsideAndOutside) {
  MemSurface s(3, 3);
  EXPECT_TRUE(SetPixelV(s.dc, 1, 2, RGB(10, 20, 30)));
  EXPECT_EQ(s.At(1, 2), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(s.dc, 3, 0), CLR_INVALID);
  EXPECT_EQ(GetPixel(s.dc, -1, 0), CLR_INVALID);
  EXPECT_TRUE(SetPixelV(s.dc, 5, 5, 0));  // outside: nothing happens
  EXPECT_EQ(SetPixel(s.dc, 0, 0, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(0x7FFFFFF0, 0, 0), CLR_INVALID);
}

TEST(Objects, SelectReturnsPreviousAndSelectedObjectsCannotBeDeleted) {
  int objects = vplat::GdiObjectCount(), dcs = vplat::GdiDcCount();
  {
    MemSurface s(4, 4);
    HPEN a = CreatePen(PS_SOLID, 1, 0), b = CreatePen(PS_DOT, 1, 0);
    HGDIOBJ stock = SelectObject(s.dc, a);
    EXPECT_EQ(stock, GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(s.dc, b), a);
    EXPECT_FALSE(DeleteObject(b));  // still selected
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_FALSE(DeleteObject(a));  // gone; handles are not reused
    EXPECT_EQ(SelectObject(s.dc, stock), b);
    EXPECT_TRUE(DeleteObject(b));
    // A selected bitmap cannot be deleted nor selected into a second DC.
    HDC other = CreateCompatibleDC(0);
    EXPECT_EQ(SelectObject(other, s.bmp), 0u);
    EXPECT_FALSE(DeleteObject(s.bmp));
    DeleteDC(other);
  }
  EXPECT_EQ(vplat::GdiObjectCount(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
}

TEST(Objects, DeletingADcFreesItsSelection) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bmp = MemSurface::MakeColourBitmap(2, 2);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  SelectObject(dc, bmp);
  SelectObject(dc, pen);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
  EXPECT_NE(GetObjectType(GetStockObject(WHITE_BRUSH)), 0u);
}

TEST(Objects, BitmapDescriptionAndCompatibility) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP mono = CreateCompatibleBitmap(dc, 10, 3);  // follows the default 1x1 monochrome bitmap
  BITMAP bm;
  EXPECT_EQ(GetObjectA(mono, 0, nullptr), 24);
  ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(bm.bmWidthBytes, 2);
  HBITMAP colour = MemSurface::MakeColourBitmap(7, 5);
  SelectObject(dc, colour);
  HBITMAP compat = CreateCompatibleBitmap(dc, 7, 5);
  ASSERT_EQ(GetObjectA(compat, 1064, &bm), 24);
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 5);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmWidthBytes, 28);
  EXPECT_EQ(GetObjectA(compat, 10, &bm), 0);  // too small a buffer
  DeleteDC(dc);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteObject(compat);
}

TEST(Objects, MonochromeBitmapsHoldBlackAndWhite) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP mono = CreateCompatibleBitmap(dc, 2, 1);
  SelectObject(dc, mono);
  SetPixelV(dc, 0, 0, RGB(200, 200, 200));
  SetPixelV(dc, 1, 0, RGB(0, 0, 120));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
  DeleteDC(dc);
  DeleteObject(mono);
}

TEST(Blit, CopiesRectanglesBetweenDcs) {
  MemSurface a(4, 3), b(4, 3, RGB(0, 0, 0));
  SetPixelV(a.dc, 0, 0, kInk);
  SetPixelV(a.dc, 1, 1, kInk);
  EXPECT_TRUE(BitBlt(b.dc, 1, 0, 3, 2, a.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(b.Rows(kInk, RGB(255, 255, 255)),
            (std::vector<std::string>{"?#..", "?.#.", "????"}));
}

TEST(Blit, OverlappingCopyWithinOneBitmapReadsTheOldPixels) {
  MemSurface s(5, 1);
  SetPixelV(s.dc, 0, 0, kInk);
  SetPixelV(s.dc, 1, 0, kInk);
  BitBlt(s.dc, 1, 0, 4, 1, s.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(s.Rows(kInk)[0], "###..");
}

TEST(Blit, SourceOutsideItsBitmapLeavesTheDestination) {
  MemSurface a(2, 2, kInk), b(4, 1);
  BitBlt(b.dc, 0, 0, 4, 1, a.dc, -1, 0, SRCCOPY);
  EXPECT_EQ(b.Rows(kInk)[0], ".##.");
}

TEST(Blit, StretchNearestNeighbourAndMirror) {
  MemSurface a(2, 1), b(4, 2), c(2, 1);
  SetPixelV(a.dc, 0, 0, kInk);
  SetStretchBltMode(b.dc, COLORONCOLOR);
  EXPECT_EQ(GetStretchBltMode(b.dc), COLORONCOLOR);
  EXPECT_TRUE(StretchBlt(b.dc, 0, 0, 4, 2, a.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(b.Rows(kInk), (std::vector<std::string>{"##..", "##.."}));
  EXPECT_TRUE(StretchBlt(c.dc, 1, 0, -2, 1, a.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(c.Rows(kInk)[0], ".#");
  // 1:1 stretches are plain copies.
  MemSurface d(2, 1);
  StretchBlt(d.dc, 0, 0, 2, 1, a.dc, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(d.Rows(kInk)[0], "#.");
}

TEST(Blit, MonochromeSourceTakesTheDestinationColours) {
  HDC mdc = CreateCompatibleDC(0);
  HBITMAP mono = CreateCompatibleBitmap(mdc, 2, 1);
  SelectObject(mdc, mono);
  SetPixelV(mdc, 0, 0, RGB(255, 255, 255));
  SetPixelV(mdc, 1, 0, RGB(0, 0, 0));
  MemSurface s(2, 1);
  SetBkColor(s.dc, RGB(1, 2, 3));
  SetTextColor(s.dc, RGB(4, 5, 6));
  BitBlt(s.dc, 0, 0, 2, 1, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(s.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(s.At(1, 0), RGB(4, 5, 6));
  DeleteDC(mdc);
  DeleteObject(mono);
}

}  // namespace

TEST(Polyline, FarEndPointsDrawOnlyTheVisiblePart) {
  // Segments reaching far outside the bitmap draw what crosses it, without
  // walking the whole length.
  constexpr int kFar = 2000000000;
  auto thin = DrawPolyline(6, 3, PS_SOLID, {{-kFar, 1}, {kFar, 1}});
  EXPECT_EQ(thin, (std::vector<std::string>{"......", "######", "......"}));
  auto down = DrawPolyline(3, 4, PS_SOLID, {{1, kFar}, {1, -kFar}});
  EXPECT_EQ(down, (std::vector<std::string>{".#.", ".#.", ".#.", ".#."}));
  auto wide = DrawPolyline(6, 5, PS_SOLID, {{-kFar, 2}, {kFar, 2}}, OPAQUE, kBack, 3);
  EXPECT_EQ(wide, (std::vector<std::string>{"......", "######", "######", "######", "......"}));
  // The dot pattern keeps its phase from the far start: 3 on, 3 off, and the
  // start lies a whole number of periods left of x = 0.
  auto dots = DrawPolyline(8, 1, PS_DOT, {{-6 * 100000000, 0}, {8, 0}}, OPAQUE, RGB(255, 255, 0));
  EXPECT_EQ(dots[0], "###ooo##");
}
