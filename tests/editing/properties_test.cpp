// The property commands through the menu: bold, line widths, colours and
// the face name, each changing the window at once.
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace edtest;

namespace {

using Properties = Editing;

int CountPixels(const std::vector<std::uint32_t>& px, COLORREF c) {
  int n = 0;
  for (std::uint32_t p : px) n += (p & 0xFFFFFF) == vplat::PixelFromColor(c) ? 1 : 0;
  return n;
}

TEST_F(Properties, BoldWrites700ThenZeroIntoEveryCharacterElement) {
  const int n = Fraction("ab", J("√"));
  const std::vector<std::uint32_t> plain = Picture(n);
  Menu(n, "sel31");
  EXPECT_EQ(+WinRec[n].Bold, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(+Text(n, 1, i).Weight, 700) << i;
  EXPECT_EQ(+Text(n, 0, 0).Weight, 0);  // the initial list is never written
  EXPECT_GT(CountPixels(Picture(n), 0x000000), CountPixels(plain, 0x000000)) << "bold drew no heavier strokes";
  Menu(n, "sel31");
  EXPECT_EQ(+WinRec[n].Bold, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(+Text(n, 1, i).Weight, 0) << i;
}

TEST_F(Properties, BoldLeavesTheFixedWeightCharactersAlone) {
  for (const std::string& ch : {std::string("t"), J("∑"), std::string("z")}) {
    SCOPED_TRACE(vplat::Cp932ToUtf8(ch));
    const int n = Typed(ch);
    // Drawn once by the common redraw, so both pictures come from the same path.
    editing::RedrawAfterPropertyChange();
    const std::vector<std::uint32_t> before = Picture(n);
    Menu(n, "sel31");
    ASSERT_EQ(+Text(n, 1, 0).Weight, 700);
    EXPECT_EQ(Picture(n), before);
  }
}

TEST_F(Properties, ALineWidthChangesOnlyItsKindAndAutomaticDoesNotRedraw) {
  const int n = Fraction(J("√"), "2");
  const std::vector<std::uint32_t> thin = Picture(n);
  Menu(n, "sel413");
  EXPECT_EQ(+Header(n, 1, 0).Thickness, 3);  // the root
  EXPECT_EQ(+Header(n, 1, 2).Thickness, 1);  // the bar stays
  EXPECT_EQ(+WinRec[n].LineWidth, 0);        // the record's own field is not written
  EXPECT_TRUE(FontWinMenu->Checked("sel413"));
  EXPECT_FALSE(FontWinMenu->Checked("sel411"));
  const std::vector<std::uint32_t> thick = Picture(n);
  EXPECT_GT(CountPixels(thick, 0x000000), CountPixels(thin, 0x000000));
  Menu(n, "sel424");  // the bar: automatic
  EXPECT_EQ(+Header(n, 1, 2).Thickness, kThicknessAuto);
  EXPECT_EQ(+Header(n, 1, 0).Thickness, 3);
  EXPECT_EQ(Picture(n), thick);  // not redrawn
}

TEST_F(Properties, ColoursChangeAtOnceAndEqualColoursAreRefused) {
  const int n = Typed("A");
  vforms::AnswerColor(0x0000FF);
  Menu(n, "sel0820");
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, 0x0000FF);
  EXPECT_EQ(+WinRec[n].States[0].InkColorRef, 0);
  EXPECT_GT(CountPixels(Picture(n), 0x0000FF), 0) << "the text is not red";
  vforms::AnswerColor(0x00FF00);
  Menu(n, "sel0830");
  EXPECT_EQ(+WinRec[n].States[1].BackColorRef, 0x00FF00);
  EXPECT_EQ(Forms[n]->BackColor(), 0x00FF00u);
  EXPECT_GT(CountPixels(Picture(n), 0x00FF00), 0);
  // The dialog opened on black, whatever the window's colours (red on white here).
  std::string initial;
  for (const auto& u : vforms::UiLog()) {
    if (u.kind == "color") initial = u.Get("initial");
  }
  EXPECT_EQ(initial, "&H000000");

  // A text colour equal to the background: the beep, the box, both colours kept.
  const std::vector<std::uint32_t> pic = Picture(n);
  vplat::ClearEventLog();
  vforms::AnswerColor(0x00FF00);
  Menu(n, "sel0820");
  EXPECT_EQ(Beeps(), 1);
  const auto boxes = vplat::EventsOf(vplat::EventKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, J("禁止"));
  EXPECT_EQ(boxes[0].text, J("背景色とテキストカラーは別のカラーを指定して下さい"));
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, 0x0000FF);
  EXPECT_EQ(+WinRec[n].States[1].BackColorRef, 0x00FF00);
  EXPECT_EQ(Picture(n), pic);
  // And the background equal to the text colour.
  vforms::AnswerColor(0x0000FF);
  Menu(n, "sel0830");
  EXPECT_EQ(Beeps(), 2);
  EXPECT_EQ(+WinRec[n].States[1].BackColorRef, 0x00FF00);
  // A cancelled dialog changes nothing.
  vforms::AnswerCancel(vforms::AnswerKind::Color);
  Menu(n, "sel0820");
  EXPECT_EQ(+WinRec[n].States[1].InkColorRef, 0x0000FF);
  EXPECT_EQ(Picture(n), pic);
}

TEST_F(Properties, TimesNewRomanItalicKeepsDoubleByteCharsetsPerElement) {
  const int n = Fraction(J("α"), "b");
  Menu(n, "sel841");
  const TextElement alpha = Text(n, 1, 0), b = Text(n, 1, 1), bar = Text(n, 1, 2);
  EXPECT_EQ(GetTextField(alpha.Face), "Times New Roman");
  EXPECT_EQ(+alpha.CharSet, 128);
  EXPECT_EQ(+b.CharSet, 0);
  EXPECT_EQ(+alpha.Italic, -1);
  EXPECT_EQ(+b.Italic, -1);
  EXPECT_EQ(GetTextField(bar.Face), "Times New Roman");
  // The field holds the name, a NUL and blanks to its end.
  EXPECT_EQ(+alpha.Face[15], '\0');
  EXPECT_EQ(+alpha.Face[31], ' ');
}

TEST_F(Properties, TheFontDialogGivesOnlyItsFaceAndReopensOnItForAnyWindow) {
  const int a = Typed("A");
  vforms::FontAnswer f;
  f.face = "DejaVu Sans";
  f.height = -30;
  f.weight = 700;
  f.italic = true;
  vforms::AnswerFont(f);
  Menu(a, "sel842");
  const TextElement t = Text(a, 1, 0);
  EXPECT_EQ(GetTextField(t.Face), "DejaVu Sans");
  EXPECT_EQ(+t.CharSet, 128);
  EXPECT_EQ(+t.Italic, 0);
  EXPECT_EQ(+t.Weight, 0);                          // the dialog's weight is not applied
  EXPECT_EQ(+t.FontSize, +Text(a, 0, 0).FontSize);  // nor its size
  // The dialog opened on the system font first, and reopens on the last face.
  const int b = Typed("B");
  vforms::ClearUiLog();
  vforms::AnswerCancel(vforms::AnswerKind::Font);
  const std::vector<std::uint8_t> before = ListCopy(b, 1);
  Menu(b, "sel842");
  std::string face;
  std::string height;
  for (const auto& u : vforms::UiLog())
    if (u.kind == "font") {
      face = u.Get("face");
      height = u.Get("height");
    }
  EXPECT_EQ(face, "DejaVu Sans");
  EXPECT_EQ(height, "-30");
  EXPECT_EQ(ListCopy(b, 1), before);  // cancelled: nothing changes
  EXPECT_EQ(editing::ApiRet, 0);
}

// The record starts empty: the first opening shows the system font's face,
// at size 0.
TEST_F(Properties, TheFontDialogFirstOpensOnTheSystemFontsFace) {
  const int a = Typed("A");
  vforms::AnswerCancel(vforms::AnswerKind::Font);
  Menu(a, "sel842");
  vplat::LOGFONTA sys{};
  vplat::GetObjectA(vplat::GetStockObject(vplat::SYSTEM_FONT), sizeof sys, &sys);
  const std::string systemFace = GetTextField(sys.lfFaceName, sizeof sys.lfFaceName);
  ASSERT_FALSE(systemFace.empty());
  std::vector<std::string> shown;
  for (const auto& u : vforms::UiLog())
    if (u.kind == "font") shown.push_back(u.Get("face") + " " + u.Get("height"));
  EXPECT_EQ(shown, std::vector<std::string>{systemFace + " 0"});
}

TEST_F(Properties, TheFontCommandsNeverReadPastTheTextField) {
  // A text of 30 bytes fills the field without its NUL.
  const int n = Typed("A");
  std::uint8_t* list = ListBytesOf(WinRec[n], 1);
  std::memset(list + kElementHeaderBytes, 0x82, 29);  // lead bytes ...
  list[kElementHeaderBytes + 29] = 0xA0;
  editing::NewFaceName = "Times New Roman";
  FontCharSet = 0.0f;
  FontItalic = -1;
  CurWin = static_cast<std::int16_t>(n);
  editing::ChangeFontName();
  EXPECT_EQ(+Text(n, 1, 0).CharSet, 128);
  EXPECT_EQ(editing::ElementText(list).size(), 30u);
}

}  // namespace
