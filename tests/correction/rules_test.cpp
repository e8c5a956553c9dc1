// The dialog's rules on their own: the layout numbers, the hit test with the
// root's corner rule, the value ranges, reading and checking typed values,
// and the shift of a list to the origin.
#include <gtest/gtest.h>

#include <cstring>

#include "correction/rules.h"
#include "ground/font_records.h"
#include "ground/text.h"

using namespace velmora;
using namespace velmora::correction;

namespace {

// The three characters that the dialog treats specially, converted by J so that they match the
// element text and the rules byte for byte.
std::string Root() { return J("√"); }
std::string HBar() { return J("－"); }
std::string VBar() { return J("｜"); }

// A list of text elements of 93 bytes at the given boxes.
struct Elem {
  // Plain ints keep the tables short. List narrows each one to 16 bits, so a test must stay within
  // -32768..32767 or the header will hold another number.
  int x, y, w, h;
  std::string text;
};
std::vector<std::uint8_t> List(const std::vector<Elem>& elems) {
  // Sized for exactly the elements given and zero-filled, so bytes that neither write below
  // touches are 0, and list.size() is the true bound that the tests pass on.
  std::vector<std::uint8_t> list(elems.size() * kTextElementLength);
  std::size_t at = 0;
  for (const Elem& e : elems) {
    ElementHeader h{};
    h.Type = kTypeText;
    h.Length = kTextElementLength;
    h.X = static_cast<std::int16_t>(e.x);
    h.Y = static_cast<std::int16_t>(e.y);
    h.W = static_cast<std::int16_t>(e.w);
    h.H = static_cast<std::int16_t>(e.h);
    TextElement t{};
    SetTextField(t.Text, e.text);
    t.FontSize = 16;
    WriteHeaderBytes(h, list.data() + at);
    WriteTextBytes(t, list.data() + at + kElementHeaderBytes);
    // Advances by the same length that the header states; a reader that steps by h.Length
    // therefore lands on the next header.
    at += kTextElementLength;
  }
  return list;
}

// The gap stays at 60 for small, zero and even negative heights. The rows 134 and 135 pin the step
// where it starts to grow, from 60 to 61.
TEST(CorrectionLayout, GapFollowsTheTallestElement) {
  struct Case {
    int tallest, gap;
  } cases[] = {{100, 60}, {150, 67}, {200, 90}, {0, 60}, {-32767, 60}, {133, 60}, {134, 60}, {135, 61}};
  for (const Case& c : cases) EXPECT_EQ(LayoutGap(c.tallest), c.gap) << c.tallest;
}

TEST(CorrectionLayout, CopyPlaceRoundsHalvesToEven) {
  // CopyY is half the gap: 61 -> 30, 67 -> 34.
  EXPECT_EQ(CentredOffset(40 + 61, 40), 30);
  // One half goes down and the other up: 61 / 2 = 30.5 gives 30, 67 / 2 = 33.5 gives 34.
  // Truncating would fail here, and rounding halves up would fail the line before.
  EXPECT_EQ(CentredOffset(40 + 67, 40), 34);
  // CopyX beside a 448-pixel panel: 101 wide -> 194, 103 wide -> 192.
  EXPECT_EQ(CentredOffset(DialogClientWidth(448, 101), 101), 194);
  // The dialog is 488 wide for both copies, so the places are (488 - 101) / 2 = 193.5 -> 194 and
  // (488 - 103) / 2 = 192.5 -> 192.
  EXPECT_EQ(CentredOffset(DialogClientWidth(448, 103), 103), 192);
}

// The wider of panel and copy sets the width, with 40 pixels added: 448 + 40 = 488, 600 + 40 =
// 640. Those 40 split evenly into the 20 on each side of the wide copy.
TEST(CorrectionLayout, WideCopyWidensTheDialog) {
  EXPECT_EQ(DialogClientWidth(448, 448), 488);
  EXPECT_EQ(DialogClientWidth(448, 600), 640);
  // The copy then stands 20 pixels in, its frame 5.
  EXPECT_EQ(CentredOffset(DialogClientWidth(448, 600), 600), 20);
}

// Only x differs between the two layouts; the rows at y 132 and 95 stay. With a root, edit3 moves
// from 360 to 268, and edit4 stands at the 360 that edit3 has in the plain layout.
TEST(CorrectionLayout, ButtonsMoveLeftWithARoot) {
  const PanelPlaces plain = PanelPlacesFor(1, false);
  EXPECT_EQ(plain.button3, (POINT{160, 132}));
  EXPECT_EQ(plain.button6, (POINT{230, 132}));
  EXPECT_EQ(plain.edit3, (POINT{360, 95}));
  EXPECT_EQ(plain.label1400, (POINT{286, 100}));
  const PanelPlaces root = PanelPlacesFor(2, true);
  EXPECT_EQ(root.button3, (POINT{40, 132}));
  EXPECT_EQ(root.button6, (POINT{108, 132}));
  EXPECT_EQ(root.edit3, (POINT{268, 95}));
  EXPECT_EQ(root.edit4, (POINT{360, 95}));
  EXPECT_EQ(root.label1401, (POINT{250, 100}));
  EXPECT_EQ(root.label1402, (POINT{332, 100}));
}

// The zone is the smaller of half the height and a quarter of the width, with halves rounded to
// even. For 14 x 40 that is the smaller of 20 and 3.5, so 4.
TEST(CorrectionHitTest, RootZone) {
  EXPECT_EQ(RootZone(37, 18), 9);   // 18 / 2 = 9, 37 / 4 = 9.25
  EXPECT_EQ(RootZone(10, 10), 2);   // 10 / 4 = 2.5 -> 2
  EXPECT_EQ(RootZone(14, 40), 4);   // 3.5 -> 4
}

// Among other elements a root takes hits only in its left strip, up to 9 pixels in, and in its top
// strip, up to 2 pixels down. The space under its bar stays free. Elsewhere the box decides, and
// list order settles an overlap.
TEST(CorrectionHitTest, Table) {
  // A root 37 x 18 at (10, 5), an "A" overlapping a "B", and a "C" apart.
  const std::vector<std::uint8_t> list =
      List({{10, 5, 37, 18, Root()}, {60, 0, 20, 20, "A"}, {70, 10, 20, 20, "B"}, {120, 0, 10, 10, "C"}});
  const std::vector<ElementBox> boxes = ListBoxes(list.data(), list.size(), 4);
  // The expected hits are indices into boxes, so the table means nothing unless all four elements
  // were read.
  ASSERT_EQ(boxes.size(), 4u);
  struct Case {
    int x, y;
    bool first;
    int hit;
  } cases[] = {
      {75, 15, false, 1},   // the overlap: the earlier element wins
      {85, 25, false, 2},   // B alone
      {125, 5, false, 3},
      {100, 5, false, -1},  // between elements
      {10 + 10, 5 + 3, false, -1},  // root: 10 right and 3 below its corner misses
      {10 + 9, 5 + 17, false, 0},   // 9 right: any height in the box
      {10 + 36, 5 + 2, false, 0},   // 2 below the top: anywhere along the width
      {10 + 36, 5 + 3, false, -1},
      {47, 5, false, -1},           // just right of the box
      {500, 500, true, 0},          // the first selection takes element 0 wherever
  };
  for (const Case& c : cases) EXPECT_EQ(HitTest(boxes, c.x, c.y, c.first), c.hit) << c.x << "," << c.y;
}

// Both inner points would miss under the corner rule, (20, 10) being more than 9 right and more
// than 2 down; the rule applies only when there are other elements. The right edge is exclusive:
// 36 hits, 37 does not.
TEST(CorrectionHitTest, LoneRootIsHitAnywhereInItsBox) {
  const std::vector<std::uint8_t> list = List({{0, 0, 37, 18, Root()}});
  const std::vector<ElementBox> boxes = ListBoxes(list.data(), list.size(), 1);
  EXPECT_EQ(HitTest(boxes, 36, 17, false), 0);
  EXPECT_EQ(HitTest(boxes, 20, 10, false), 0);
  EXPECT_EQ(HitTest(boxes, 37, 10, false), -1);
}

// Reading stops at the first element whose length does not fit. The list holds two elements of 93
// bytes, 186 in all, so a length of 5000 ends it after "A" although the count says 2. A null list
// gives no boxes, whatever the count.
TEST(CorrectionHitTest, DamagedListGivesTheElementsBeforeTheDamage) {
  std::vector<std::uint8_t> list = List({{0, 0, 5, 5, "A"}, {10, 0, 5, 5, "B"}});
  ElementHeader h = ReadHeaderBytes(list.data() + kTextElementLength);
  h.Length = 5000;  // reaches past the list
  WriteHeaderBytes(h, list.data() + kTextElementLength);
  EXPECT_EQ(ListBoxes(list.data(), list.size(), 2).size(), 1u);
  EXPECT_TRUE(ListBoxes(nullptr, 0, 2).empty());
}

// A plain character has mode 1; images, roots and bars have mode 2. A bar's thin axis is limited
// to 1..3: the height of the horizontal one, the width of the vertical one. The thickness range is
// the same for every kind, even where no thickness is read.
TEST(CorrectionValues, RangesByKind) {
  struct Case {
    bool image;
    std::string chr;
    int mode, minW, maxW, minH, maxH;
  } cases[] = {
      {false, "A", 1, 8, 150, 8, 250},
      {true, "", 2, 8, 500, 8, 500},
      {false, Root(), 2, 8, 200, 8, 200},
      {false, HBar(), 2, 8, 400, 1, 3},
      {false, VBar(), 2, 1, 3, 8, 250},
  };
  for (const Case& c : cases) {
    const int mode = EditModeFor(c.image, c.chr);
    EXPECT_EQ(mode, c.mode);
    const ValueRanges r = RangesFor(mode, c.chr, c.image);
    EXPECT_EQ(r.minW, c.minW);
    EXPECT_EQ(r.maxW, c.maxW);
    EXPECT_EQ(r.minH, c.minH);
    EXPECT_EQ(r.maxH, c.maxH);
    EXPECT_EQ(r.minThick, 1);
    EXPECT_EQ(r.maxThick, 3);
  }
}

// Leading blanks and a sign are accepted, reading stops at the first character that does not fit,
// and halves round to even. Text without a number counts as 0, while a number outside 16 bits
// gives no value instead of being clamped.
TEST(CorrectionValues, ReadingANumber) {
  struct Case {
    const char* text;
    std::optional<std::int16_t> value;
  } cases[] = {{"12.5", 12},   {"13.5", 14},  {"7abc", 7},      {"", 0},          {"abc", 0},
               {"  42", 42},   {"-3", -3},    {"+9", 9},        {"1 2", 1},       {".5", 0},
               {"2.", 2},      {"32767", 32767}, {"32768", std::nullopt}, {"-32769", std::nullopt},
               {"99999999999999999999999", std::nullopt}, {"1e3", 1}};
  for (const Case& c : cases) EXPECT_EQ(FieldValue(c.text), c.value) << c.text;
}

// Fields are checked in order and the first bad one alone gives the message. Empty text reads as 0
// and fails a minimum of 8; 40000 has no 16-bit value and is reported as out of range too. The
// third field matters only for a root, so an image passes with it empty.
TEST(CorrectionValues, CheckTable) {
  struct Case {
    std::string chr;
    bool image;
    const char *e3, *e4, *e5;
    bool failed;
    std::string message;
  } cases[] = {
      {"A", false, "151", "", "", true, J("フォントサイズの範囲は 8 ～ 150 です。")},
      {"A", false, "150", "x", "x", false, ""},  // mode 1 reads EDIT3 alone
      {"A", false, "", "", "", true, J("フォントサイズの範囲は 8 ～ 150 です。")},
      {HBar(), false, "401", "2", "", true, J("幅の範囲は 8 ～ 400 です。")},
      {VBar(), false, "4", "20", "", true, J("幅の範囲は 1 ～ 3 です。")},
      {Root(), false, "37", "0", "1", true, J("高さの範囲は 8 ～ 200 です。")},
      {Root(), false, "37", "18", "4", true, J("線の太さの範囲は 1 ～ 3 です。")},
      {Root(), false, "37", "18", "101", true, J("線の太さの範囲は 1 ～ 3 です。")},  // automatic
      {Root(), false, "37", "18", "2", false, ""},
      {Root(), false, "1000", "0", "9", true, J("幅の範囲は 8 ～ 200 です。")},  // the first field only
      {"", true, "500", "8", "", false, ""},
      {"", true, "40000", "8", "", true, J("幅の範囲は 8 ～ 500 です。")},
  };
  for (const Case& c : cases) {
    const int mode = EditModeFor(c.image, c.chr);
    const ValueCheck v = CheckValues(mode, c.chr, RangesFor(mode, c.chr, c.image), c.e3, c.e4, c.e5);
    EXPECT_EQ(v.failed, c.failed) << c.e3 << " " << c.e4 << " " << c.e5;
    EXPECT_EQ(v.message, c.message) << c.e3;
  }
}

// The bytes are spelled out here because the table above builds its expected messages with J,
// where a wrong conversion could go unnoticed.
TEST(CorrectionValues, MessageBytes) {
  // "幅の範囲は 1 ～ 3 です。" in code page 932, the wave dash 81 60.
  const std::string expected =
      "\x95\x9D\x82\xCC\x94\xCD\x88\xCD\x82\xCD\x20\x31\x20\x81\x60\x20\x33\x20\x82\xC5\x82\xB7\x81\x42";
  EXPECT_EQ(RangeText(J("幅"), 1, 3), expected);
}

// The second field is the bar's height, so the 2 lands in h and no separate thickness is read. The
// empty third field must not count as a failure.
TEST(CorrectionValues, HorizontalBarHeightIsItsThickness) {
  const int mode = EditModeFor(false, HBar());
  const ValueCheck v = CheckValues(mode, HBar(), RangesFor(mode, HBar(), false), "120", "2", "");
  EXPECT_FALSE(v.failed);
  EXPECT_EQ(v.w, 120);
  EXPECT_EQ(v.h, 2);
  EXPECT_FALSE(v.thickRead);
}

// The smallest left is -10, so every element moves 10 right: 20 -> 30 and 40 -> 50. The smallest
// top is already 0 and y stays. The extent is measured after the shift: 50 + 8 = 58 wide and 4 +
// 10 = 14 high.
TEST(CorrectionNormalize, LeftmostDraggedFurtherLeftShiftsTheOthers) {
  std::vector<std::uint8_t> list = List({{0, 4, 10, 10, "A"}, {20, 0, 10, 12, "B"}, {40, 2, 8, 8, "C"}});
  ElementHeader h = ReadHeaderBytes(list.data());
  h.X = -10;  // the drop
  WriteHeaderBytes(h, list.data());
  const ListExtent e = NormalizePositions(list.data(), list.size(), 3);
  ASSERT_TRUE(e.ok);
  const std::vector<ElementBox> b = ListBoxes(list.data(), list.size(), 3);
  EXPECT_EQ(b[0].left, 0);
  EXPECT_EQ(b[1].left, 30);
  EXPECT_EQ(b[2].left, 50);
  EXPECT_EQ(b[0].top, 4);
  EXPECT_EQ(b[1].top, 0);
  EXPECT_EQ(e.w, 58);
  EXPECT_EQ(e.h, 14);
}

// The shift works both ways: -7 is raised to 0 and 13 is lowered to 0. With one element, a drag
// therefore never changes its stored place.
TEST(CorrectionNormalize, LoneElementGoesBackToTheOrigin) {
  std::vector<std::uint8_t> list = List({{-7, 13, 10, 10, "A"}});
  ASSERT_TRUE(NormalizePositions(list.data(), list.size(), 1).ok);
  const ElementHeader h = ReadHeaderBytes(list.data());
  EXPECT_EQ(+h.X, 0);
  EXPECT_EQ(+h.Y, 0);
}

// Moving the left element to 0 would put the other at 60000, beyond 32767. The whole list has to
// be checked before the first write, since a failure must leave every byte as it was.
TEST(CorrectionNormalize, SpreadBeyondSixteenBitsChangesNothing) {
  std::vector<std::uint8_t> list = List({{-30000, 0, 10, 10, "A"}, {30000, 0, 10, 10, "B"}});
  const std::vector<std::uint8_t> before = list;
  EXPECT_FALSE(NormalizePositions(list.data(), list.size(), 2).ok);
  EXPECT_EQ(list, before);
}

}  // namespace
