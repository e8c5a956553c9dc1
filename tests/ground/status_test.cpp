/*
 * Checks the texts of the status bars and the grid drawn behind the windows. The plain tests call
 * the text builders directly; the fixture's tests set up a window, point the shared globals CurWin
 * or CurInkWin, HoverWin and HostForm at it, call ShowWindowStatus and read the bar's parts back.
 * Those globals must be set before the call, since it takes no arguments. For a font window the
 * element list also has to be in place in the record's second state.
 */
#include "ground/status.h"
#include "ground/text.h"

#include <cstring>

#include "platform/core/kernel32.h"
#include "platform/forms/shell.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

TEST(StatusTexts, SizeAndPosition) {
  EXPECT_EQ(U8(GeometrySizeText(120, 45)), " 120 x 45 ﾋﾟｸｾﾙ");
  EXPECT_EQ(U8(GeometryPositionText(224, 8, 343, 52)), "(224 ，8)ー(343 ，52)");
  EXPECT_EQ(U8(GeometryPositionText(-5, 8, 114, 52)), "(-5 ，8)ー(114 ，52)");
  // Checks the raw CP932 bytes: a blank and the full-width comma 81 43 between coordinates, and 81
  // 5B between the two corners.
  const std::string sep = GeometryPositionText(1, 2, 3, 4);
  EXPECT_NE(sep.find("\x20\x81\x43"), std::string::npos);
  EXPECT_NE(sep.find(")\x81\x5B("), std::string::npos);
}

// Numbers are padded with full-width zeros to three digits; longer ones are kept whole, as 1234
// shows.
TEST(StatusTexts, InkWindowNames) {
  EXPECT_EQ(U8(InkWindowName(0)), "Ｄｒａｗ＿０００");
  EXPECT_EQ(U8(InkWindowName(7)), "Ｄｒａｗ＿００７");
  EXPECT_EQ(U8(InkWindowName(12)), "Ｄｒａｗ＿０１２");
  EXPECT_EQ(U8(InkWindowName(1234)), "Ｄｒａｗ＿１２３４");
}

// The first array has no terminator, so reading must stop at the given width; in the second the
// NUL ends the text and the blanks after it are ignored.
TEST(StatusTexts, FixedWidthFields) {
  const char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FieldText(full, 4), "abcd");
  const char cut[6] = {'a', 'b', 0, ' ', ' ', ' '};
  EXPECT_EQ(FieldText(cut, 6), "ab");
}

namespace {

struct Element {
  std::uint8_t type = kTypeText;
  std::uint8_t kind = kKindCharacter;
  const char* text = "";
  float size = 16;
};

class StatusTest : public Started {
 protected:
  // Font window 15 on the main form with the given elements in its current list.
  HWND MakeWindow(const std::vector<Element>& elems) {
    // The outer size is 4 more than the reported size both ways: 124 by 49 shows as 120 x 45.
    const HWND h = vplat::CreateWindowExA(0, "Form", "", vplat::WS_CHILD | vplat::WS_VISIBLE, 224, 8, 124, 49,
                                          FormHwnd[0]);
    FormHwnd[15] = h;
    NextWinIdx = 16;
    FontWindowRecord& rec = WinRec[15];
    // Clears what an earlier case left in the record.
    rec = FontWindowRecord{};
    std::strcpy(rec.FileName, "Symbol261219_000");
    std::strcpy(rec.ContentText, J("テキスト").c_str());
    rec.ElementCount = static_cast<std::int16_t>(elems.size());
    std::vector<std::uint8_t> list;
    for (const Element& e : elems) {
      ElementHeader hdr{};
      hdr.Type = e.type;
      hdr.Kind = e.kind;
      if (e.type == kTypeText) {
        hdr.Length = 93;
        TextElement t{};
        std::strncpy(t.Text, J(e.text).c_str(), sizeof t.Text - 1);
        t.FontSize = e.size;
        std::strcpy(t.Face, "MS UI Gothic");
        // The structs' own bytes go into the list, so the declared length of 93 is right only
        // while they are laid out without padding, 16 and 77 bytes long.
        const auto* hp = reinterpret_cast<const std::uint8_t*>(&hdr);
        const auto* tp = reinterpret_cast<const std::uint8_t*>(&t);
        list.insert(list.end(), hp, hp + sizeof hdr);
        list.insert(list.end(), tp, tp + sizeof t);
      } else {
        hdr.Length = 16 + 8 + 3;
        const auto* hp = reinterpret_cast<const std::uint8_t*>(&hdr);
        list.insert(list.end(), hp, hp + sizeof hdr);
        // Width 1 and height 1 as little-endian words, four zero bytes, then the three bytes of a
        // single pixel.
        const std::uint8_t bmp[11] = {1, 0, 1, 0, 0, 0, 0, 0, 9, 9, 9};
        list.insert(list.end(), bmp, bmp + 11);
      }
    }
    const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(list.size()), 0);
    const DWORD addr = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(list.size()));
    vplat::RtlMoveMemory(addr, list.data(), static_cast<DWORD>(list.size()));
    rec.States[1].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[1].ListData = static_cast<std::int32_t>(addr);
    rec.ListBytes = static_cast<std::int32_t>(list.size());
    CurWin = 15;
    HoverWin = h;
    HostForm = 0;
    return h;
  }
  // Host 0 is the main form's bar and host 1 the drawing window's. Parts 0 to 2 hold name, size
  // and position; on the main form 3 and 4 hold the content and the font.
  std::string Part(int host, int part) { return U8(vforms::StatusBarText(StatusHwnd[static_cast<std::size_t>(host)], part)); }
};

}  // namespace

// One text element shows its text, cut to "abcdef" from eight letters, and its size with decimals
// only where needed. A square root shows its own name in place of the face stored in the element.
// Several elements, or a single bitmap, show a count instead, and the bitmap leaves the face
// empty.
TEST_F(StatusTest, AFontWindowsPartsDescribeItsElements) {
  struct Case {
    std::vector<Element> elems;
    std::string part3, part4;
  };
  const Case cases[] = {
      {{{kTypeText, kKindCharacter, "abcdefgh", 16}}, "テキスト abcdef", "ﾌｫﾝﾄｻｲｽﾞ=16  MS UI Gothic"},
      {{{kTypeText, kKindCharacter, "ab", 10.5f}}, "テキスト ab", "ﾌｫﾝﾄｻｲｽﾞ=10.5  MS UI Gothic"},
      {{{kTypeText, kKindSquareRoot, "√", 0}}, "テキスト √", "Square Root"},
      {{{kTypeText, kKindCharacter, "a"}, {kTypeText, kKindCharacter, "b"}, {kTypeText, kKindCharacter, "c"}},
       "テキスト",
       "合成記号数=3  MS UI Gothic"},
      {{{kTypeBitmap, kKindImageFile, ""}}, "テキスト", "合成記号数=1  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part4);
    const HWND h = MakeWindow(c.elems);
    ShowWindowStatus();
    EXPECT_EQ(Part(0, 0), "Symbol261219_000");
    EXPECT_EQ(Part(0, 3), c.part3);
    EXPECT_EQ(Part(0, 4), c.part4);
    EXPECT_EQ(Part(0, 1), " 120 x 45 ﾋﾟｸｾﾙ");
    // The second corner is the last pixel inside: 224 + 120 - 1 = 343 and 8 + 45 - 1 = 52.
    EXPECT_EQ(Part(0, 2), "(224 ，8)ー(343 ，52)");
    EXPECT_EQ(ElemHdr.Type, c.elems[0].type);
    ClearWindowStatus();
    for (int p = 0; p < 5; ++p) EXPECT_EQ(Part(0, p), "") << p;
    vplat::DestroyWindow(h);
  }
}

// Before the seam supplies characters the result part holds just its label; the second call picks
// them up. The 54 by 34 window shows as 50 x 30, ending at 10 + 50 - 1 = 59 and 20 + 30 - 1 = 49.
TEST_F(StatusTest, AnInkWindowShowsItsNameAndRecognisedCharacters) {
  const HWND h = vplat::CreateWindowExA(0, "Form", "", vplat::WS_CHILD | vplat::WS_VISIBLE, 10, 20, 54, 34,
                                        FormHwnd[1]);
  InkFormHwnd[7] = h;
  CurInkWin = 7;
  HoverWin = h;
  HostForm = 1;
  ShowWindowStatus();
  EXPECT_EQ(Part(1, 0), "Ｄｒａｗ＿００７");
  EXPECT_EQ(Part(1, 3), "認識結果：");
  EXPECT_EQ(Part(1, 1), " 50 x 30 ﾋﾟｸｾﾙ");
  EXPECT_EQ(Part(1, 2), "(10 ，20)ー(59 ，49)");
  Seams().InkBoxCharacters = [](int n) { return std::vector<std::string>{"x", J("√")}; };
  ShowWindowStatus();
  EXPECT_EQ(Part(1, 3), "認識結果：x√");
  // The main form's bar is untouched.
  EXPECT_EQ(Part(0, 0), "");
}

TEST_F(StatusTest, GridLinesEvery32PixelsAboveTheStatusBand) {
  vforms::Form* m = Forms[0];
  const int w = m->ScaleWidth(), h = m->ScaleHeight();
  // Drops the top byte and compares the colour with mid grey.
  auto grid = [](COLORREF c) { return (c & 0xFFFFFF) == 0x808080; };
  EXPECT_TRUE(grid(m->Point(216, 5)));   // the work area's left edge
  EXPECT_TRUE(grid(m->Point(248, 5)));
  EXPECT_FALSE(grid(m->Point(249, 5)));
  EXPECT_TRUE(grid(m->Point(300, 32)));
  EXPECT_FALSE(grid(m->Point(300, 0)));  // no line at y = 0
  // The integer division finds the last multiple of 32 within the height less a 20-pixel band: a
  // height of 600 gives 580 / 32 = 18, so row 576. Column 300 is 84 past the left edge at 216, not
  // on a vertical line, so a hit there is a horizontal one.
  const int lastRow = (h - 20) / 32 * 32;
  EXPECT_TRUE(grid(m->Point(300, lastRow)));
  (void)w;
  vforms::Form* d = Forms[1];
  EXPECT_FALSE(grid(d->Point(0, 5)));  // no line on the drawing window's left edge
  EXPECT_TRUE(grid(d->Point(32, 5)));
  EXPECT_TRUE(grid(d->Point(5, 64)));
}

TEST_F(StatusTest, AWindowWithoutAnElementListShowsNoElementStatus) {
  MakeWindow({{kTypeText, kKindCharacter, "ab", 16}});
  // The element count and list size stay set, so the zero address alone must keep the list from
  // being read, while the name still appears.
  WinRec[15].States[1].ListData = 0;
  ShowWindowStatus();
  EXPECT_EQ(Part(0, 0), "Symbol261219_000");
  EXPECT_EQ(Part(0, 4), "");
}
