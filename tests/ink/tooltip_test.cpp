// The tooltip box: size from the text, frame, text, place.
#include "platform/core/cp932.h"
#include "tests/ink/fixture.h"

using namespace inktest;

namespace {

class TooltipTest : public InkTest {
 protected:
  void SetUp() override {
    InkTest::SetUp();
    vforms::FormDescription d;
    d.name = "FORM4";
    d.border = vforms::BorderStyle::None;
    d.controlBox = d.minButton = d.maxButton = false;
    d.explicitStyle = vplat::WS_POPUP;
    d.backColor = 0xFFFFFF;
    d.foreColor = 0x000000;
    d.autoRedraw = true;
    d.width = 50;
    d.height = 20;
    Pictures[5] = vforms::Form::Load(d);
    Pictures[5]->SetFontSize(12);
    TipPicIdx = 5;
  }
  vforms::Form* Box() { return Pictures[5]; }
  RECT Rect() { return WindowRect(Box()->hWnd()); }
  // Pixels of the box's picture that are not white, inside the frame.
  int InkInside() {
    int n = 0;
    for (int y = 1; y < Box()->ScaleHeight() - 1; ++y)
      for (int x = 1; x < Box()->ScaleWidth() - 1; ++x) n += (Box()->Point(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

TEST_F(TooltipTest, AnEmptyTextGivesAFrameOfTenByEight) {
  TipText = "";
  CopyX = 300;
  CopyY = 40;
  ShowTooltip();
  const RECT r = Rect();
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 10);
  EXPECT_EQ(r.bottom - r.top, 8);
  EXPECT_TRUE(Box()->Visible());
  EXPECT_EQ(Box()->Point(0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(Box()->Point(9, 7) & 0xFFFFFF, 0u);
  EXPECT_EQ(Box()->Point(9, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(InkInside(), 0);
}

TEST_F(TooltipTest, TheBoxIsTheTextPlusItsMarginsAndShrinksAgain) {
  // The box fits the text's ink with the margins all round: the text starts
  // 4 pixels in and the box ends a few pixels after its last ink.
  TipText = vplat::Utf8ToCp932("記号パレットを開きます");
  CopyX = 230;
  CopyY = 30;
  ShowTooltip();
  RECT r = Rect();
  const int longW = r.right - r.left, longH = r.bottom - r.top;
  int minX = longW, maxX = -1, minY = longH, maxY = -1;
  for (int y = 1; y < longH - 1; ++y)
    for (int x = 1; x < longW - 1; ++x)
      if ((Box()->Point(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  EXPECT_GT(maxX - minX, 11 * 8);  // eleven full-width characters on one line
  EXPECT_GE(minX, 4);
  EXPECT_LE(minX, 6);
  EXPECT_GE(longW - 1 - maxX, 4);
  EXPECT_LE(longW - 1 - maxX, 8);
  EXPECT_GE(minY, 4);
  EXPECT_GE(longH - 1 - maxY, 3);
  EXPECT_LE(longH - 1 - maxY, 8);
  // A short text: the box shrinks, and nothing of the longer text is left
  // beyond the new one.
  TipText = "Help";
  ShowTooltip();
  r = Rect();
  const int shortW = r.right - r.left;
  EXPECT_LT(shortW, longW / 2);
  EXPECT_GT(shortW, 4 * 4 + 10);
  EXPECT_EQ(r.bottom - r.top, longH);  // one line of the same font
  int ink = 0;
  for (int y = 1; y < longH - 1; ++y)
    for (int x = 1; x < shortW - 1; ++x) {
      const bool dark = (Box()->Point(x, y) & 0xFFFFFF) != 0xFFFFFF;
      ink += dark;
      if (x < 4 || x >= shortW - 5 || y < 4) {
        EXPECT_FALSE(dark) << x << "," << y;
      }
    }
  EXPECT_GT(ink, 20);
}

TEST_F(TooltipTest, ThePlaceIsNotClampedToTheScreen) {
  TipText = "Open";
  CopyX = static_cast<std::int16_t>(vplat::GetSystemMetrics(vplat::SM_CXSCREEN) - 5);
  CopyY = -3;
  ShowTooltip();
  const RECT r = Rect();
  EXPECT_EQ(r.left, CopyX);
  EXPECT_EQ(r.top, -3);
}

}  // namespace
