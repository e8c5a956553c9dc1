// The rubber band: drawn over the host and its font windows, erased by
// putting back exactly the pixels it covered, every GDI object freed.
#include "tests/editing/fixture.h"

using namespace edittest;

namespace {

struct BandCase {
  const char* name;
  int l, t, r, b;  // host-window coordinates, in drawing order (may be reversed)
  bool shows;      // a polyline of one point draws nothing
};

class BandCases : public EditTest, public ::testing::WithParamInterface<BandCase> {};

// Something on the main form to cover, so that a wrong restore shows.
void PaintHost() {
  Forms[0]->SetBackColor(0x00C0E0);
  Forms[0]->Cls();
  for (int i = 0; i < 600; i += 7) Forms[0]->Line(i, 0, i + 40, 600, 0x0000FF);
}

TEST_P(BandCases, DrawThenEraseLeavesTheHostAsItWas) {
  const BandCase& c = GetParam();
  const int n = Type("x+y", 300, 200);
  ASSERT_EQ(n, 15);
  PaintHost();
  const auto before = ScreenPixels();
  const int objects = vplat::GdiObjectCount(), dcs = vplat::GdiDcCount();
  HostForm = 0;
  BandPenStyle = 3;
  BandColor = 0;
  BandW = 1234;
  BandH = 567;
  editing::BeginBand();
  BandL = c.l, BandT = c.t, BandR = c.r, BandB = c.b;
  editing::DrawBand();
  ++DragMoves;
  EXPECT_LE(BandL, BandR);
  EXPECT_LE(BandT, BandB);
  // The outline shows (its first corner is always drawn, over the font window too).
  const RECT host = WindowRect(FormHwnd[0]);
  const POINT corner{host.left + std::min(c.l, c.r), host.top + std::min(c.t, c.b)};
  if (c.shows) {
    if (corner.x >= 0 && corner.y >= 0) {
      EXPECT_EQ(ScreenAt(corner), 0u) << "no outline";
    }
    EXPECT_NE(ScreenPixels(), before);
  }
  // Nothing outside the host window changes, not even while the band shows.
  const auto shown = ScreenPixels();
  const int sw = vplat::Screen().width;
  int outside = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int x = static_cast<int>(i) % sw, y = static_cast<int>(i) / sw;
    const bool in = x >= host.left && x < host.right && y >= host.top && y < host.bottom;
    outside += !in && shown[i] != before[i];
  }
  EXPECT_EQ(outside, 0);
  editing::EraseBand();
  EXPECT_EQ(ScreenPixels(), before);
  editing::EraseBand();  // twice: the same pixels again
  EXPECT_EQ(ScreenPixels(), before);
  editing::DrawBand();  // drawn again at the same place, then ended
  editing::EndBand();
  EXPECT_EQ(ScreenPixels(), before);
  EXPECT_EQ(BandW, 1234);
  EXPECT_EQ(BandH, 567);
  EXPECT_EQ(vplat::GdiObjectCount(), objects);
  EXPECT_EQ(vplat::GdiDcCount(), dcs);
  EXPECT_EQ(WinDC[0], 0u);
  EXPECT_EQ(WorkDC[0], 0u);
  EXPECT_EQ(WorkDC[1], 0u);
  EXPECT_EQ(WorkBmp[0], 0u);
  EXPECT_EQ(WorkBmp[1], 0u);
  EXPECT_EQ(DrawPen, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, BandCases,
    ::testing::Values(BandCase{"OverAFontWindow", 250, 150, 700, 420, true},
                      BandCase{"DraggedUpAndLeft", 700, 420, 250, 150, true},
                      BandCase{"OnePixel", 400, 300, 400, 300, false},
                      BandCase{"OnePixelHigh", 100, 300, 600, 300, true},
                      BandCase{"LeftAndAboveTheHost", -50, -30, 600, 500, true},
                      BandCase{"RightOfAndBelowTheHost", 300, 200, 1300, 900, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditTest, EndingABandThatWasNeverDrawnCopiesNothingBack) {
  PaintHost();
  const auto before = ScreenPixels();
  HostForm = 0;
  BandPenStyle = 2;
  BandColor = 0xFF;
  BandL = 10, BandT = 10, BandR = 300, BandB = 200;
  editing::BeginBand();
  editing::EndBand();  // the strips hold nothing of the screen
  EXPECT_EQ(ScreenPixels(), before);
}

TEST_F(EditTest, TheBandIsDrawnOnTheDrawingWindowInItsPen) {
  HostForm = 1;
  BandPenStyle = 2;
  BandColor = 0xFF0000;
  const auto before = ScreenPixels();
  editing::BeginBand();
  BandL = 20, BandT = 40, BandR = 220, BandB = 140;
  editing::DrawBand();
  ++DragMoves;
  const RECT host = WindowRect(FormHwnd[1]);
  // Blue (0x0000FF as a screen pixel) on the first dot of the top edge.
  EXPECT_EQ(ScreenAt(POINT{host.left + 20, host.top + 40}), 0x0000FFu);
  editing::EndBand();
  EXPECT_EQ(ScreenPixels(), before);
}

// A host wider than the strips' 2000 pixels gets back its own pixels along
// the whole of a long edge.
class WideHost : public EditTest {
 protected:
  void SetUp() override {
    ::setenv("VELMORA_SCREEN", "2600x900", 1);
    EditTest::SetUp();
    ::unsetenv("VELMORA_SCREEN");
  }
  int MainWidth() const override { return 2500; }
};

TEST_F(WideHost, ALongEdgeIsPutBackWhole) {
  PaintHost();
  for (int x = 0; x < 2400; x += 3) Forms[0]->Line(x, 100, x, 120, 0x00FF00);
  const auto before = ScreenPixels();
  HostForm = 0;
  BandPenStyle = 3;
  BandColor = 0;
  editing::BeginBand();
  BandL = 5, BandT = 110, BandR = 2450, BandB = 400;
  editing::DrawBand();
  ++DragMoves;
  int drawn = 0;  // outline pixels beyond the first 2000 columns
  for (int x = 2001; x <= 2450; ++x) drawn += ScreenAt(POINT{x, 110}) == 0;
  EXPECT_GT(drawn, 100);
  editing::EndBand();
  EXPECT_EQ(ScreenPixels(), before);
}

}  // namespace
