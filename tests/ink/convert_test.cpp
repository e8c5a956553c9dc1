// Strokes into ink windows: the point records, the record and its heap, the
// window, and the refusals.
#include "platform/core/cp932.h"
#include "tests/ink/fixture.h"

using namespace inktest;

namespace {

std::vector<PenPoint> Points() { return std::vector<PenPoint>(PenPoints.begin(), PenPoints.begin() + PointCount); }

}  // namespace

namespace norvel {
bool operator==(const PenPoint& a, const PenPoint& b) { return a.code == b.code && a.x == b.x && a.y == b.y; }
}  // namespace norvel

namespace {

void TakeRun(int from, int to) {
  RunStart = from;
  RunEnd = to;
  BuildPenPoints();
}

TEST_F(InkTest, OneStrokeBecomesRecordsRelativeToItsBox) {
  Write({{10, 20}, {13, 25}});
  TakeRun(0, static_cast<int>(StrokeLenUp));
  EXPECT_EQ(Points(), (std::vector<PenPoint>{{1, 0, 0}, {2, 3, 5}, {3, 3, 5}}));
  EXPECT_EQ(InkMinX, 10);
  EXPECT_EQ(InkMinY, 20);
  EXPECT_EQ(InkMaxX, 13);
  EXPECT_EQ(InkMaxY, 25);
}

TEST_F(InkTest, EveryStrokeOpensWithCodeOneAndEndsWithCodeThree) {
  Write({{50, 50}, {60, 52}, {70, 58}});
  Write({{55, 40}, {55, 70}});
  TakeRun(0, static_cast<int>(StrokeLenUp));
  ASSERT_EQ(PointCount, 5 + 2);
  std::vector<int> codes;
  for (const PenPoint& p : Points()) codes.push_back(p.code);
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 2, 3, 1, 2, 3}));
  EXPECT_EQ(Points()[3], (PenPoint{3, 20, 18}));  // repeats (70, 58) - (50, 40)
  EXPECT_EQ(Points()[4], (PenPoint{1, 5, 0}));
}

// The box starts from the int16 extremes: strokes written entirely left of or
// above the client area still get their own box.
TEST_F(InkTest, TheBoxOfStrokesAtNegativePositions) {
  Write({{-30, -40}, {-20, -10}});
  TakeRun(0, static_cast<int>(StrokeLenUp));
  EXPECT_EQ(InkMinX, -30);
  EXPECT_EQ(InkMaxX, -20);
  EXPECT_EQ(InkMinY, -40);
  EXPECT_EQ(InkMaxY, -10);
  EXPECT_EQ(Points()[1], (PenPoint{2, 10, 30}));
}

TEST_F(InkTest, ALongRunGrowsThePointList) {
  std::vector<POINT> pts;
  for (int i = 0; i < 7000; ++i) pts.push_back({i % 300, i / 300});
  Write(pts);
  TakeRun(0, static_cast<int>(StrokeLenUp));
  EXPECT_EQ(PointCount, 7001);
  EXPECT_GE(PenPoints.size(), 7001u);
  EXPECT_EQ(Points().back().code, 3);
}

TEST_F(InkTest, ConvertingMakesAnInkWindowWhereTheInkWasWritten) {
  Write({{10, 20}, {13, 25}});
  ink::ConvertNewStrokes();
  ASSERT_EQ(NextInkWinIdx, 1);
  EXPECT_EQ(CurInkWin, 0);
  EXPECT_EQ(StrokeDone, StrokeLenUp);
  const InkWindowRecord rec = InkWinRec[0];
  EXPECT_EQ(+rec.BoxCount, 0);
  EXPECT_EQ(+rec.InkPointCount, 3);
  EXPECT_EQ(+rec.SpanX[0], 3);
  EXPECT_EQ(+rec.SpanX[1], 3);
  EXPECT_EQ(+rec.SpanY[0], 5);
  EXPECT_EQ(+rec.SpanY[1], 5);
  EXPECT_EQ(+rec.InkRGB, 0xFFFFFF);
  EXPECT_EQ(+rec.BackRGB, 0x404040);
  std::vector<PenPoint> copy(3);
  vplat::RtlMoveMemory(copy.data(), rec.PointPtr[0], 18);
  EXPECT_EQ(copy, (std::vector<PenPoint>{{1, 0, 0}, {2, 3, 5}, {3, 3, 5}}));
  EXPECT_EQ(BandW, 4);
  EXPECT_EQ(BandH, 6);
  EXPECT_EQ(InkRefW, 4);
  EXPECT_EQ(InkRefH, 6);
  // The window: at the ink's place, the ink box plus 2 pixels on every side.
  POINT client{10, 20};
  vplat::ClientToScreen(FormHwnd[1], &client);
  const RECT r = WindowRect(InkFormHwnd[0]);
  EXPECT_EQ(r.left, client.x);
  EXPECT_EQ(r.top, client.y);
  EXPECT_EQ(r.right - r.left, 8);
  EXPECT_EQ(r.bottom - r.top, 10);
  EXPECT_EQ(Forms[1]->Caption(), "Ink:1");
  // White ink at scale 1, each point at its own place + 2, on dark grey.
  EXPECT_EQ(InkPixel(0, 2, 2), 0xFFFFFFu);
  EXPECT_EQ(InkPixel(0, 0, 0), 0x404040u);
  EXPECT_EQ(InkPixel(0, 5, 2), 0x404040u);
  // Nothing is pending any more: passing the band again changes nothing.
  ink::ConvertNewStrokes();
  EXPECT_EQ(NextInkWinIdx, 1);
}

TEST_F(InkTest, AFailedHeapRefusesTheConversionAndKeepsTheStrokes) {
  Write({{10, 20}, {13, 25}});
  const std::vector<std::int16_t> before = Values(0, 6);
  HeapCalls().Create = [](DWORD, DWORD, DWORD) -> HANDLE { return 0; };
  ink::ConvertNewStrokes();
  EXPECT_EQ(NextInkWinIdx, 0);
  EXPECT_EQ(InkFormHwnd[0], 0u);
  EXPECT_EQ(+InkWinRec[0].InkPointCount, 0);
  EXPECT_EQ(Values(0, 6), before);
  EXPECT_EQ(RefusalBeeps(), 1);
  const auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(vplat::Cp932ToUtf8(boxes[0].text), "メモリーが確保出来ません。");
  // The strokes are still there for a rectangle to take.
  UseKernelHeaps();
  HeapCalls().Alloc = [](HANDLE, DWORD, DWORD) -> DWORD { return 0; };
  RunStart = 0;
  RunEnd = 6;
  EXPECT_FALSE(ConvertStrokesToInkWindow());
  UseKernelHeaps();
  EXPECT_TRUE(ConvertStrokesToInkWindow());
  EXPECT_EQ(NextInkWinIdx, 1);
}

TEST_F(InkTest, InkWindowNumbersStopBeforeTheEndOfTheirTable) {
  Write({{10, 20}, {13, 25}});
  NextInkWinIdx = 1501;
  ink::ConvertNewStrokes();  // refused, not a run-time error
  EXPECT_EQ(NextInkWinIdx, 1501);
  EXPECT_EQ(RefusalBeeps(), 1);
}

TEST_F(InkTest, InkWindowsAreNumberedInTheOrderMade) {
  Write({{10, 20}, {13, 25}});
  ink::ConvertNewStrokes();
  Write({{100, 120}, {113, 125}});
  Write({{100, 130}, {110, 130}});  // a horizontal line: height 1
  ink::ConvertNewStrokes();
  EXPECT_EQ(NextInkWinIdx, 2);
  EXPECT_EQ(CurInkWin, 1);
  EXPECT_EQ(+InkWinRec[1].InkPointCount, 2 + 2 + 2);
  EXPECT_EQ(InkRecent[0], 1);
  EXPECT_EQ(InkRecent[1], 0);
  EXPECT_EQ(Forms[1]->Caption(), "Ink:2");
}

// A line one pixel wide gives a window 5 pixels wide with the stroke in
// column 2, and the polyline leaves out only its final, repeated point.
TEST_F(InkTest, AVerticalStrokeOnePixelWide) {
  Write({{30, 30}, {30, 40}});
  ink::ConvertNewStrokes();
  const RECT r = WindowRect(InkFormHwnd[0]);
  EXPECT_EQ(r.right - r.left, 5);
  EXPECT_EQ(r.bottom - r.top, 15);
  for (int y = 2; y <= 11; ++y) EXPECT_EQ(InkPixel(0, 2, y), 0xFFFFFFu) << y;
  EXPECT_EQ(InkPixel(0, 2, 12), 0x404040u);  // the final point's pixel is left out
  EXPECT_EQ(InkPixel(0, 1, 5), 0x404040u);
  EXPECT_EQ(InkPixel(0, 3, 5), 0x404040u);
}

TEST_F(InkTest, ScaledPointsRoundHalfToEven) {
  PtScaleX = 10.0f / 4.0f;
  PtScaleY = 1.0f;
  MarginX = MarginY = 2;
  EXPECT_EQ(ScaledInkPoint(PenPoint{2, 1, 0}).x, 4);   // 4.5
  EXPECT_EQ(ScaledInkPoint(PenPoint{2, 3, 0}).x, 10);  // 9.5
}

// A stroke longer than the point list of one polyline is drawn in pieces
// that give the same pixels as one polyline.
TEST_F(InkTest, LongStrokesAreDrawnInPiecesWithTheSamePixels) {
  std::vector<POINT> pts;
  for (int i = 0; i < 700; ++i) pts.push_back({10 + (i * 7) % 290, 10 + (i * 13) % 180});
  auto draw = [&](bool pieces) {
    HDC screen = vplat::GetDC(0);
    HDC dc = vplat::CreateCompatibleDC(screen);
    HBITMAP bmp = vplat::CreateCompatibleBitmap(screen, 320, 200);
    HGDIOBJ oldBmp = vplat::SelectObject(dc, bmp);
    HPEN pen = vplat::CreatePen(vplat::PS_SOLID, 1, 0xFFFFFF);
    HGDIOBJ oldPen = vplat::SelectObject(dc, pen);
    if (pieces)
      PolylineInPieces(dc, pts);
    else
      vplat::Polyline(dc, pts.data(), static_cast<int>(pts.size()));
    std::vector<COLORREF> px;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) px.push_back(vplat::GetPixel(dc, x, y));
    vplat::SelectObject(dc, oldPen);
    vplat::DeleteObject(pen);
    vplat::SelectObject(dc, oldBmp);
    vplat::DeleteObject(bmp);
    vplat::DeleteDC(dc);
    vplat::ReleaseDC(0, screen);
    return px;
  };
  EXPECT_EQ(draw(true), draw(false));
}

}  // namespace
