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
  const std::string longText = vplat::Utf8ToCp932("記号パレットを開きます");
  TipText = longText;
  CopyX = 230;
  CopyY = 30;
  ShowTooltip();
  const int w = Box()->TextWidth(longText), h = Box()->TextHeight(longText);
  RECT r = Rect();
  EXPECT_EQ(r.right - r.left, w + 10);
  EXPECT_EQ(r.bottom - r.top, h + 8);
  EXPECT_GT(w, 11 * 10);  // full-width characters, one line
  EXPECT_GT(InkInside(), 0);
  TipText = "Help";
  ShowTooltip();
  r = Rect();
  EXPECT_EQ(r.right - r.left, Box()->TextWidth("Help") + 10);
  // Nothing of the longer text is left: only the frame and the new text.
  int ink = 0;
  for (int y = 1; y < r.bottom - r.top - 1; ++y)
    for (int x = 1; x < r.right - r.left - 1; ++x) {
      const bool inText = x >= 4 && x < 4 + Box()->TextWidth("Help") && y >= 4 && y < 4 + Box()->TextHeight("Help");
      if (!inText) {
        EXPECT_EQ(Box()->Point(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
      }
      ink += (Box()->Point(x, y) & 0xFFFFFF) != 0xFFFFFF;
    }
  EXPECT_GT(ink, 0);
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
