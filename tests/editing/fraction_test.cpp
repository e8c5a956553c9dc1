// The fraction builder: the layout of numerator, bar and denominator, the
// presentation chosen for both parts, the window it makes and what it
// refuses.
#include "platform/forms/shell.h"
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace edtest;

namespace {

using FractionTest = Editing;

// The width is the wider part plus 8, and each part starts at half of what is left over, a half
// rounding to the even number: 7.5 gives 8, 6.5 gives 6. Down the column the bar lies at numH + 2,
// the denominator at numH + 5, and the height is denY + denH, so 14 over 11 gives 16, 19 and 30.
TEST(FractionLayout, CentresBothPartsOverABarEightWider) {
  struct Case {
    int numW, numH, denW, denH;
    int width, height, numX, denX, denY, barY;
  } cases[] = {
      {20, 14, 13, 11, 28, 30, 4, 8, 19, 16},  // (28 - 13) / 2 = 7.5 gives 8
      {20, 14, 15, 11, 28, 30, 4, 6, 19, 16},  // 6.5 gives 6
      {13, 14, 20, 9, 28, 28, 8, 4, 19, 16},
      {17, 10, 17, 12, 25, 27, 4, 4, 15, 12},  // equal widths: both at 4
  };
  for (const Case& c : cases) {
    const editing::FractionLayout l = editing::LayOutFraction(c.numW, c.numH, c.denW, c.denH);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.numX, c.numX);
    EXPECT_EQ(l.denX, c.denX);
    EXPECT_EQ(l.denY, c.denY);
    EXPECT_EQ(l.barY, c.barY);
  }
}

// One value serves both parts: 1 for the single-byte presentation, 0 for the double-byte one. The
// byte B1 has its high bit set yet is a whole character in Shift-JIS, so testing for bytes above
// 7F would choose wrongly.
TEST(FractionLayout, PresentationOfBothParts) {
  using velmora::J;
  struct Case {
    std::string num, den;
    float want;
  } cases[] = {
      {"1", "2", 1.0f},
      {"a", J("あ"), 0.0f},         // a double-byte denominator: both double-byte
      {"a\\b", "3", 0.0f},          // a backslash anywhere
      {"\xB1", "3", 1.0f},          // half-width katakana are single-byte
      {J("・"), J("あ"), 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(editing::FractionPresentation(c.num, c.den), c.want);
}

TEST_F(FractionTest, OneOverTwoIsATimesItalicFractionAt224x8) {
  const std::string caption = Caption();
  const int before = WinCount;
  // Read before building, since a successful build moves NextWinIdx on by one.
  const int slot = NextWinIdx;
  const int n = Fraction("1", "2");
  ASSERT_EQ(n, slot);
  EXPECT_EQ(NextWinIdx, slot + 1);
  EXPECT_EQ(CurWin, n);
  const FontWindowRecord& rec = WinRec[n];
  EXPECT_EQ(+rec.Origin, kOriginFraction);
  EXPECT_EQ(+rec.TypeBits, kTypeText);
  EXPECT_EQ(+rec.ElementCount, 3);
  EXPECT_EQ(+rec.ListBytes, 3 * kTextElementLength);
  EXPECT_EQ(+rec.States[0].InsetX, 2);
  EXPECT_EQ(+rec.States[0].InsetY, 2);
  EXPECT_EQ(+rec.States[0].InkColorRef, 0);
  EXPECT_EQ(+rec.States[0].BackColorRef, 0xFFFFFF);
  EXPECT_EQ(ListCopy(n, 0), ListCopy(n, 1));
  // At (224, 8) of the main form's client area.
  RECT r{};
  vplat::GetWindowRect(FormHwnd[n], &r);
  const POINT c = ScreenOf(FormHwnd[0], 0, 0);
  EXPECT_EQ(r.left - c.x, 224);
  EXPECT_EQ(r.top - c.y, 8);
  // Numerator, denominator, bar, in that order, at the places of the layout.
  const ElementHeader num = Header(n, 0, 0), den = Header(n, 0, 1), bar = Header(n, 0, 2);
  // The expected places come from the sizes stored in the elements, so the checks hold whatever
  // the font's metrics are.
  const editing::FractionLayout l = editing::LayOutFraction(num.W, num.H, den.W, den.H);
  EXPECT_EQ(+num.X, l.numX);
  EXPECT_EQ(+num.Y, 0);
  EXPECT_EQ(+den.X, l.denX);
  EXPECT_EQ(+den.Y, l.denY);
  EXPECT_EQ(+bar.X, 0);
  EXPECT_EQ(+bar.Y, l.barY);
  EXPECT_EQ(+bar.W, l.width);
  EXPECT_EQ(+bar.H, 1);
  EXPECT_EQ(+bar.Kind, kKindHorizontalBar);
  EXPECT_EQ(+bar.Thickness, 1);
  EXPECT_EQ(+num.Kind, kKindTyped);
  EXPECT_EQ(+rec.States[0].ContentW, l.width);
  EXPECT_EQ(+rec.States[0].ContentH, l.height);
  // The content plus the inset of 2 on the left and as much on the right.
  EXPECT_EQ(r.right - r.left, l.width + 4);
  for (int i = 0; i < 2; ++i) {
    const TextElement t = Text(n, 0, i);
    EXPECT_EQ(GetTextField(t.Face), "Times New Roman");
    EXPECT_NE(+t.Italic, 0);
    EXPECT_EQ(+t.FontSize, 22.0f);
    EXPECT_EQ(+t.CharSet, 0);
  }
  EXPECT_EQ(GetTextField(Text(n, 0, 0).Text), "1");
  EXPECT_EQ(GetTextField(Text(n, 0, 1).Text), "2");
  // The picture: ink above and below the bar row, which is black across.
  CurWin = static_cast<std::int16_t>(n);
  // Bmp[18] receives the picture of the whole window, margins included, so content column x is
  // read at 2 + x.
  CaptureWindowBitmap();
  for (int x = 0; x < l.width; ++x) EXPECT_EQ(Bmp[18].GetPixel(2 + x, 2 + l.barY), 0u) << x;
  // The row just above the bar belongs to the gap under the numerator, so white here shows that
  // the bar does not spread upwards.
  EXPECT_EQ(Bmp[18].GetPixel(2, 2 + l.barY - 1), 0xFFFFFFu);
  Bmp[18].Release();
  // One window more in the caption; the part windows are gone; the edits keep their texts.
  EXPECT_EQ(WinCount, before + 1);
  EXPECT_EQ(Caption(), MainCaption + std::to_string(before + 1));
  // The parts are built in windows of their own, and both the window and its list must be released
  // once the fraction exists.
  for (int p = editing::kFractionNumWin; p <= editing::kFractionBarWin; ++p) {
    EXPECT_EQ(FormHwnd[p], 0u) << p;
    EXPECT_EQ(+WinRec[p].States[0].ListHeap, 0) << p;
  }
  EXPECT_EQ(Edits[7]->Text(), "1");
  EXPECT_EQ(Edits[8]->Text(), "2");
  (void)caption;
}

TEST_F(FractionTest, RootsBarsAndDoubleByteParts) {
  const std::string root = J("√");
  {
    const int n = Fraction(root, "2");
    // A lone root sign becomes a root element instead of text, and each such part adds one to the
    // new window's count.
    EXPECT_EQ(+WinRec[n].RootCount, 1);
    const ElementHeader h = Header(n, 0, 0);
    EXPECT_EQ(+h.Kind, kKindSquareRoot);
    EXPECT_EQ(+h.W, 37);
    EXPECT_EQ(+h.H, 18);
  }
  EXPECT_EQ(+WinRec[Fraction(root, root)].RootCount, 2);
  {
    const int n = Fraction("-", "3");
    const ElementHeader h = Header(n, 0, 0);
    // A lone minus sign becomes a bar element too, one pixel high, apart from the fraction's own
    // bar.
    EXPECT_EQ(+h.Kind, kKindHorizontalBar);
    EXPECT_EQ(+h.W, 16);
    EXPECT_EQ(+h.H, 1);
  }
  {
    const int n = Fraction("a", J("あ"));
    // 128 is the Shift-JIS character set; the plain "a" gets it as well because the denominator
    // needs it.
    EXPECT_EQ(+Text(n, 0, 0).CharSet, 128);
    EXPECT_EQ(+Text(n, 0, 1).CharSet, 128);
  }
  {
    // "・" turns into "." for the numerator, and leaves the double-byte
    // denominator in the double-byte presentation.
    const int n = Fraction(J("・"), J("あ"));
    EXPECT_EQ(GetTextField(Text(n, 0, 0).Text), ".");
    const TextElement d = Text(n, 0, 1);
    EXPECT_EQ(+d.CharSet, 128);
    EXPECT_EQ(GetTextField(d.Face), J("ＭＳ 明朝"));
  }
}

TEST_F(FractionTest, LongPartsAreCutAt28BytesOnACharacterBoundary) {
  // The numerator is 27 + 2 * 2 = 31 bytes. A cut at 28 would split the first double-byte
  // character, so 27 remain; the 40 digits are cut at exactly 28.
  const int n = Fraction(std::string(27, 'a') + J("あい"), std::string(40, '7'));
  EXPECT_EQ(GetTextField(Text(n, 0, 0).Text), std::string(27, 'a'));
  EXPECT_EQ(GetTextField(Text(n, 0, 1).Text), std::string(28, '7'));
}

TEST_F(FractionTest, APartWithoutInkOrAFullTableMakesNothing) {
  // An ordinary window that must survive the refusals, checked after the loop.
  const int n = Typed("A");
  struct Case {
    std::string num, den;
    int next;
  } cases[] = {{"   ", "2", 0}, {"1", J("　"), 0}, {"1", "2", kFontWinLimit}};
  for (const Case& c : cases) {
    // The loop does not put NextWinIdx back, so the full-table case has to come last.
    if (c.next != 0) NextWinIdx = static_cast<std::int16_t>(c.next);
    const int slot = NextWinIdx;
    const int count = WinCount;
    // Clearing the log makes the count below cover this case's beep alone.
    vplat::ClearEventLog();
    Fraction(c.num, c.den);
    EXPECT_EQ(NextWinIdx, slot);
    EXPECT_EQ(WinCount, count);
    EXPECT_EQ(Beeps(), 1);
    for (int p = editing::kFractionNumWin; p <= editing::kFractionBarWin; ++p) EXPECT_EQ(FormHwnd[p], 0u);
  }
  EXPECT_NE(FormHwnd[n], 0u);
}

TEST_F(FractionTest, TheBoxCountOfInkWindowZeroIsLeftAlone) {
  // A value other than zero shows up a reset as well as an increment.
  InkWinRec[0].BoxCount = 5;
  Fraction("1", "2");
  EXPECT_EQ(+InkWinRec[0].BoxCount, 5);
}

TEST_F(FractionTest, TheMainLoopBuildsItFromTheButton) {
  Edits[7]->SetText("3");
  Edits[8]->SetText("4");
  const int slot = NextWinIdx;
  vforms::QueueEvent("BUTTON4", "ON");
  // Further passes after the build also show that one press makes just one window.
  for (int i = 0; i < 5; ++i) MainLoopPass();
  EXPECT_EQ(NextWinIdx, slot + 1);
  EXPECT_EQ(+WinRec[slot].Origin, kOriginFraction);
}

}  // namespace
