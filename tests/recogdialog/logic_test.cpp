/*
 * Checks the logic behind a pen-recognition dialog without opening a window: ink records go in,
 * and groups, scores, positions and texts come out. The tests follow the ink's path. Strokes are
 * split into growing groups, measured, scored and compared, then the chosen group's character is
 * displayed, corrected by dragging a bar, and accepted. A second path scales a group onto a 12 x
 * 12 grid and matches its packed bits against a table, and there MeasureStrokeGroup has to run
 * before RasterizeStrokeGroup, which takes its result. Each test builds its own input, and
 * Japanese text passes through Cp932 because the expected lengths count bytes, two for a
 * full-width character.
 */
#include "recogdialog/logic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/recogdialog/pen_points.h"

namespace velmora::recog {
namespace {

using recogtest::Points;
using recogtest::Stroke;

std::string Hex(const std::string& s) {
  std::string h;
  char b[4];
  // Bytes are taken as unsigned char: where char is signed, 0x82 would reach %X as a negative int
  // and print as FFFFFF82 cut short by the buffer, not as 82.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    h += b;
  }
  return h;
}

// The four-byte field holds the text, then one zero byte, then blanks. Text of four bytes or more
// fills the field and leaves no room for the zero byte, so a reader must not rely on a terminator.
// Expected values pass an explicit length because a plain literal would stop at its first zero.
TEST(FixedText, TextZeroByteThenBlanks) {
  struct Case {
    std::string in;
    std::string bytes;
  } cases[] = {
      {"", std::string("\0   ", 4)},
      {"c", std::string("c\0  ", 4)},
      {Cp932("√"), Cp932("√") + std::string("\0 ", 2)},
      {"abc", std::string("abc\0", 4)},
      {"abcd", "abcd"},
      {"abcdef", "abcd"},
  };
  for (const Case& c : cases) {
    const Text4 t = FixedText4(c.in);
    EXPECT_EQ(Text4Bytes(t), c.bytes) << c.in;
    EXPECT_EQ(Text4Text(t), c.in.substr(0, 4)) << c.in;
  }
  // The first character is counted in characters, not bytes: a full-width one yields both its
  // bytes. A lone lead byte at the end of the text comes back as it is, with no read past the end.
  EXPECT_EQ(FirstChar(Cp932("ａｂ")), Cp932("ａ"));
  EXPECT_EQ(FirstChar("ab"), "a");
  EXPECT_EQ(FirstChar(""), "");
  EXPECT_EQ(FirstChar(std::string("\x82", 1)), std::string("\x82", 1));
}

TEST(SplitNextStrokes, TakesAtMostSixStrokesFromTheStart) {
  std::vector<Stroke> strokes;
  for (int i = 0; i < 7; ++i) strokes.push_back({{i, 0}, {i, 5}});
  const auto p = Points(strokes);
  std::array<StrokeGroup, kStrokeGroupCount> g{};
  // Marker values in the seventh entry reveal a write beyond the six groups that one call may
  // fill.
  g[6].Start = 77;
  g[6].End = 78;
  // Two points plus the pen-up record make three records a stroke, so stroke j covers records 3j
  // up to, not including, 3j + 3. Seven strokes give 21 records.
  EXPECT_EQ(SplitNextStrokes(p.data(), static_cast<int>(p.size()), 0, g), 6);
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(g[j].Start, 3 * j);
    EXPECT_EQ(g[j].End, 3 * j + 3);
  }
  EXPECT_EQ(g[6].Start, 77);  // the seventh waits for a later turn
  EXPECT_EQ(g[6].End, 78);
  // The next turn after accepting strokes 0..2.
  EXPECT_EQ(SplitNextStrokes(p.data(), static_cast<int>(p.size()), 9, g), 4);
  // Starting at record 9 leaves strokes 3 to 6, which is four groups. Indexes restart at 0 for
  // each call, while Start and End remain positions in the whole record array.
  EXPECT_EQ(g[0].Start, 9);
  EXPECT_EQ(g[3].End, 21);
}

TEST(SplitNextStrokes, AStrokeWithoutPenDownStartsBehindThePreviousOne) {
  // Record 3 follows a pen-up but is a move (2), not a pen-down (1). The second stroke must still
  // begin there, and the 4000 placed in its Start below must be overwritten, or the group would
  // point far outside these six records.
  std::vector<PenPoint> p = {{1, 0, 0}, {2, 5, 0}, {3, 5, 0}, {2, 1, 1}, {2, 2, 2}, {3, 2, 2}};
  std::array<StrokeGroup, kStrokeGroupCount> g{};
  g[1].Start = 4000;  // left by an earlier, longer ink window
  ASSERT_EQ(SplitNextStrokes(p.data(), 6, 0, g), 2);
  EXPECT_EQ(g[1].Start, 3);
  EXPECT_EQ(g[1].End, 6);
}

TEST(SplitNextStrokes, GroupLengthsCoverWholeStrokes) {
  // Strokes of 5 and 4 points: 6 and 5 records.
  const auto p = Points({{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}});
  std::array<StrokeGroup, kStrokeGroupCount> g{};
  ASSERT_EQ(SplitNextStrokes(p.data(), static_cast<int>(p.size()), 0, g), 2);
  EXPECT_EQ(g[0].End - g[0].Start, 6);
  // Candidate j reaches from the start of entry 0 to the end of entry j, so its length is the sum
  // of the strokes so far: 6 + 5 = 11. Each entry by itself describes a single stroke.
  EXPECT_EQ(g[1].End - g[0].Start, 11);
}

TEST(MeasureStrokeGroup, BoxStrokesAndEndPoints) {
  const auto p = Points({{{10, 20}, {30, 25}, {12, 40}}, {{5, 22}, {7, 22}}, {{50, 1}, {50, 60}}});
  GroupMeasure m;
  // The three strokes take 4, 3 and 3 records. The box spans all of them, while end points are
  // kept for the first two, so the third stroke affects MaxX, MinY and MaxY but not the S1 and S2
  // values.
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  EXPECT_EQ(m.MinX, 5);
  EXPECT_EQ(m.MinY, 1);
  EXPECT_EQ(m.MaxX, 50);
  EXPECT_EQ(m.MaxY, 60);
  EXPECT_EQ(m.Strokes, 3);
  EXPECT_EQ(m.S1StartX, 10);
  EXPECT_EQ(m.S1EndY, 40);
  EXPECT_EQ(m.S2StartX, 5);  // the dash's pen-down record
  EXPECT_EQ(m.S2EndX, 7);    // its pen-up record, repeating the last point
  EXPECT_EQ(m.S2EndY, 22);
  // One stroke leaves the second-stroke values as they were.
  MeasureStrokeGroup(p.data(), 0, 4, m);
  EXPECT_EQ(m.Strokes, 1);
  EXPECT_EQ(m.S2StartX, 5);
  // Width and height count both edge pixels: 30 - 10 + 1 = 21 and 40 - 20 + 1 = 21.
  EXPECT_EQ(m.Width(), 21);
  EXPECT_EQ(m.Height(), 21);
}

// Builds a measure whose Width() and Height() return w and h, hence the - 1 on each maximum. It
// has one stroke, which keeps the two-stroke bracket test out of play unless a caller changes
// Strokes.
GroupMeasure Box(int w, int h) {
  GroupMeasure m;
  m.MinX = 100;
  m.MinY = 50;
  m.MaxX = static_cast<std::int16_t>(100 + w - 1);
  m.MaxY = static_cast<std::int16_t>(50 + h - 1);
  m.Strokes = 1;
  return m;
}

// The same recognised character becomes a different one depending on the ink's size. Pairs sit on
// either side of a limit: "＼" turns into "、" at 15 x 15 but stays at 16 x 15, and "〇" turns into
// "。" at 11 x 11 but stays at 12 x 11. Text of two characters, such as "11", is left alone.
TEST(LookAlikeRules, TextBySizeOfTheInk) {
  struct Case {
    const char* in;
    int w, h;
    const char* out;
  } cases[] = {
      {"1", 5, 14, "′"},   {"1", 4, 14, "｜"},  {"1", 16, 14, "｜"}, {"１", 3, 3, "′"},
      {"l", 20, 40, "｜"}, {"ｌ", 5, 5, "′"},   {"／", 20, 20, "／"}, {"／", 10, 10, "′"},
      {"＼", 15, 15, "、"}, {"＼", 16, 15, "＼"}, {"〇", 11, 11, "。"}, {"〇", 12, 11, "〇"},
      {"χ", 80, 80, "x"},  {"ａ", 5, 5, "ａ"},   {"11", 5, 5, "11"},
  };
  for (const Case& c : cases) {
    ResultSlot r{};
    r.Score = 100;
    EXPECT_EQ(ApplyLookAlikeRules(Cp932(c.in), r, Box(c.w, c.h)), Cp932(c.out)) << c.in << " " << c.w << "x" << c.h;
    // Replacing a character leaves its score untouched; the score changes through the bracket
    // test, which these inputs do not reach.
    EXPECT_EQ(r.Score, 100);
  }
}

// Kind 9 raises the score to 10000 at each j tried. Kind 6 is penalised in the third group when
// both earlier kinds are 0: the score becomes 12000 and the kind is cleared. With an earlier kind
// of 3, the same answer keeps its 300 and its kind.
TEST(Penalties, ExcludedAndDotAnswers) {
  struct Case {
    int j;
    std::int16_t kind, kind0, kind1;
    double score;
    std::int16_t kindAfter;
  } cases[] = {
      {0, 9, 0, 0, 10000, 9},  {1, 9, 5, 5, 10000, 9}, {2, 6, 0, 0, 12000, 0},
      {1, 6, 0, 0, 300, 6},    {2, 6, 0, 3, 300, 6},   {2, 9, 0, 0, 10000, 9},
      {3, 0, 0, 0, 300, 0},
  };
  for (const Case& c : cases) {
    ResultSlot r{};
    r.Score = 300;
    r.Kind = c.kind;
    ApplyAnswerPenalties(r, c.j, c.kind0, c.kind1);
    EXPECT_EQ(r.Score, c.score) << c.j << " " << c.kind;
    EXPECT_EQ(r.Kind, c.kindAfter);
  }
}

// Places a horizontal first stroke of length e1 at the origin and a vertical second stroke of
// length e2 at (dx, dy), so the length ratio and the distance between starting points can be set
// independently.
GroupMeasure Bracket(int e1, int e2, int dx, int dy, int strokes = 2) {
  GroupMeasure m = Box(40, 40);
  m.Strokes = static_cast<std::uint8_t>(strokes);
  m.S1StartX = 0, m.S1StartY = 0, m.S1EndX = static_cast<std::int16_t>(e1), m.S1EndY = 0;
  m.S2StartX = static_cast<std::int16_t>(dx), m.S2StartY = static_cast<std::int16_t>(dy);
  m.S2EndX = static_cast<std::int16_t>(dx), m.S2EndY = static_cast<std::int16_t>(dy + e2);
  return m;
}

// Two separate faults are penalised: very unequal stroke lengths give 10000, and starting points
// too far apart give 11000. Values exactly on a ratio limit pass, so 60 against 20 keeps its 500
// while 70 against 20 does not. A zero length must be handled without a failing division.
TEST(BracketTest, LengthsAndStartPoints) {
  struct Case {
    GroupMeasure m;
    double score;
  } cases[] = {
      {Bracket(70, 20, 0, 0), 10000},       // ratio 3.5
      {Bracket(60, 20, 0, 0), 500},         // ratio 3 is not above 3
      {Bracket(30, 20, 10, 0), 11000},      // 10 > 6.6
      {Bracket(30, 20, 6, 0), 500},         // 6 < 6.6
      {Bracket(20, 60, 0, 0), 500},         // 0.333... is not below 0.333
      {Bracket(20, 61, 0, 0), 10000},       // 0.3279
      {Bracket(30, 20, 4, 5), 500},         // d = 6.40 -> 6
      {Bracket(30, 20, 5, 5), 11000},       // d = 7.07 -> 7
      {Bracket(30, 0, 0, 0), 10000},        // a second stroke without length
      {Bracket(0, 0, 0, 0), 10000},
      {Bracket(0, 0, 0, 0, 1), 500},        // one stroke: not tested
  };
  for (const Case& c : cases) EXPECT_EQ(BracketScore(500, c.m), c.score);
  ResultSlot r{};
  r.Score = 500;
  // The bracket test is reached through the look-alike rules: the character stays the same and
  // only its score shows the penalty.
  EXPECT_EQ(ApplyLookAlikeRules(Cp932("「"), r, Bracket(70, 20, 0, 0)), Cp932("「"));
  EXPECT_EQ(r.Score, 10000);
}

// Small ink is enlarged to 20 pixels, by 3 at most, and ink larger than the box is shrunk to fit.
// The offset centres the result behind a margin of 10, with halves going to the even number:
// extent 5 becomes 15, and 10 + (68 - 15) / 2 = 36.5 gives 36, while extent 41 gives 23.5 and so
// 24.
TEST(SlotPlacement, ScaleAndOffset) {
  struct Case {
    int extent, box;
    float scale;
    int offset;
  } cases[] = {
      {10, 68, 2.0f, 34}, {5, 68, 3.0f, 36},  {41, 68, 1.0f, 24}, {43, 68, 1.0f, 22},
      {136, 68, 0.5f, 10}, {68, 68, 1.0f, 10}, {1, 68, 3.0f, 42},  {30, 50, 1.0f, 20},
      {100, 50, 0.5f, 10}, {19, 50, 20.0f / 19, 25},
  };
  for (const Case& c : cases) {
    const SlotAxis a = SlotPlacement(c.extent, c.box);
    EXPECT_FLOAT_EQ(a.scale, c.scale) << c.extent;
    EXPECT_EQ(a.offset, c.offset) << c.extent;
  }
  // Slots repeat every 88 pixels and each bar stands at the end of its slot: 170 + 88 = 258 for
  // group 0, and 258 + 5 * 88 = 698 for group 5.
  EXPECT_EQ(SlotLeft(0), 170);
  EXPECT_EQ(SeparatorX(5), 698);
}

// The axes scale independently. Width is shrunk to 545 when it exceeds that but never enlarged
// here, whereas height is brought to 25 in either direction: 10 gives 2.5 and 100 gives 0.25.
TEST(InkStrip, ScalesAndPoints) {
  struct Case {
    int w, h;
    double sx, sy;
  } cases[] = {{300, 10, 1, 2.5}, {1090, 25, 0.5, 1}, {545, 50, 1, 0.5}, {546, 100, 545.0 / 546, 0.25}};
  for (const Case& c : cases) {
    const StripScale s = InkStripScale(c.w, c.h);
    EXPECT_DOUBLE_EQ(s.sx, c.sx) << c.w;
    EXPECT_DOUBLE_EQ(s.sy, c.sy) << c.h;
  }
  const StripScale s = InkStripScale(300, 10);
  EXPECT_EQ(InkStripPoint(s, {1, 0, 0}).x, 154);
  EXPECT_EQ(InkStripPoint(s, {2, 299, 9}).x, 453);
  EXPECT_EQ(InkStripPoint(s, {2, 299, 9}).y, 42);   // 20 + 22.5 rounds to the even 42
  EXPECT_EQ(InkStripPoint(s, {2, 0, 1}).y, 22);     // 22.5 -> 22
  EXPECT_EQ(InkStripPoint(InkStripScale(1090, 25), {2, 1089, 25}).x, 698);  // 154 + 544.5 -> 698
}

// A non-negative number has a blank where the minus sign would go, and a blank follows in both
// cases. Per-stroke values fill six columns with one decimal; 15000 does not fit and is marked
// with a percent sign. The exact half 0.25 rounds up to 0.3, where printf would normally give 0.2.
TEST(DiagnosticsTexts, NumberForms) {
  EXPECT_EQ(NumberForm(0LL), " 0 ");
  EXPECT_EQ(NumberForm(32767LL), " 32767 ");
  EXPECT_EQ(NumberForm(523.0), " 523 ");
  EXPECT_EQ(NumberForm(15000.0), " 15000 ");
  EXPECT_EQ(NumberForm(-3LL), "-3 ");
  EXPECT_EQ(PerStrokeText(523.0 / 3), " 174.3");
  EXPECT_EQ(PerStrokeText(5000), "5000.0");
  EXPECT_EQ(PerStrokeText(15000), "% 15000");
  EXPECT_EQ(PerStrokeText(0.25), "   0.3");
  EXPECT_EQ(CharNumberLabel(1), " 1 ");
  EXPECT_EQ(CharNumberLabel(12), " 12");
  EXPECT_EQ(CharNumberLabel(100), "100");
}

TEST(DiagnosticsTexts, LineOfAGroup) {
  DiagnosticsItems d;
  d.j = 1;
  d.kind = 0;
  d.chars = FixedText4("x");
  d.score = 10000;
  d.unitScore = 5000;
  // A string of one zero byte has to be built by count, since appending a literal "\0" would add
  // nothing.
  const std::string zero(1, '\0');
  // The character field is written with its zero byte and blanks, so the line contains embedded
  // zeros and must be handled by length. A patCode of 0 likewise puts two zero bytes in front of
  // the last nine blanks.
  EXPECT_EQ(DiagnosticsLine(d), " 1 " + std::string("   ") + "x" + zero + "  " + "     " + " 10000 " + "     " +
                                    " 5000.0" + "  C -" + "     F:  " + " 32767 " + std::string(11, ' ') +
                                    zero + zero + std::string(9, ' '));
  d.kind = 6;
  d.aux0 = 123;
  // The code does not fit a positive 16-bit value and becomes negative in the cast. The line must
  // still carry its bytes with the high one first, 82 then A0.
  d.patCode = static_cast<std::int16_t>(0x82A0);
  const std::string s = DiagnosticsLine(d);
  EXPECT_NE(s.find(" 1  * x"), std::string::npos);
  EXPECT_NE(s.find("5000.0     C: 123     F:  "), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 11, 2), "\x82\xA0");
  // A negative value uses the sign column, so the text after "C:" starts with the minus and no
  // blank.
  d.aux0 = -4;
  EXPECT_NE(DiagnosticsLine(d).find("     C:-4     F:"), std::string::npos);
  EXPECT_EQ(ConfirmedLine(2, FixedText4("a"), 900, 300), " 2 " + std::string("   ") + "a" + zero + "  " + " " +
                                                            " 900 " + " " + " 300.0");
  EXPECT_EQ(DiagnosticsHeading(), Cp932("J  認文字(C)　全測度　単位測度　ミスビット数　認文字ビ(F)"));
}

// Scores are compared from the shortest group to the longest. A lower score wins, but a later
// score that is small enough wins even when it is higher: 520 replaces 500, whereas 531 does not
// replace 530. That is why three zeros choose the last group. In {600, 520, 540}, 520 beats 600
// and 540 is neither lower nor small enough.
TEST(Choice, ProposedGroup) {
  struct Case {
    std::vector<double> u;
    int chosen;
  } cases[] = {
      {{600, 520, 540}, 1},
      {{500, 520}, 1},
      {{600, 700}, 0},
      {{700, 600}, 1},
      {{530, 531}, 0},
      {{700, 700}, 0},        // 700 is exact in single precision: the earlier stays
      {{587.5, 587.5}, 0},
      {{900, 900, 2000.0 / 3, 900, 900, 4000.0 / 6}, 5},  // rounding raised the stored best
      {{32767, 40000, 32767}, 0},
      {{0, 0, 0}, 2},
      {{15000, 10000 / 2.0, 529.9}, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseGroup(c.u.data(), static_cast<int>(c.u.size())), c.chosen);
}

// The label moves 44 pixels per group, half the slot pitch, which keeps it centred as the group
// grows by a slot. The edit field starts 6 pixels after the label's text: 168 + 56 + 6 = 230.
TEST(ChosenGroupDisplay, LabelAndEditPlaces) {
  struct Case {
    int k, tw, lx, editX;
  } cases[] = {
      {0, 56, 168, 230}, {5, 56, 388, 450}, {0, 57, 168, 231}, {1, 57, 212, 275},
  };
  for (const Case& c : cases) {
    const LabelPlace p = ResultLabelPlace(c.k, c.tw);
    EXPECT_EQ(p.labelX, c.lx) << c.k << " " << c.tw;
    EXPECT_EQ(p.editX, c.editX);
  }
  EXPECT_EQ(SeparatorX(0), 258);
  EXPECT_EQ(SeparatorX(0) - 10, 248);  // where "＞" stands
}

TEST(SeparatorDrag, BarEdgesAndLimits) {
  const int ox = 100, oy = 200;
  // Bar of group 0: x 358..361, y 290..385 on the screen.
  EXPECT_TRUE(OnSeparatorBar(358, 290, ox, oy, 0));
  EXPECT_TRUE(OnSeparatorBar(361, 385, ox, oy, 0));
  EXPECT_FALSE(OnSeparatorBar(357, 300, ox, oy, 0));
  EXPECT_FALSE(OnSeparatorBar(359, 386, ox, oy, 0));
  EXPECT_FALSE(OnSeparatorBar(362, 300, ox, oy, 0));

  // The right limit depends on groupCount: the marker may go as far as the last group's bar, at ox
  // + 258 for one group and ox + 698 for six. The other limits are the same for every count.
  const Marker bar0{358, 290, 385};
  struct Case {
    Marker m;
    int dx, dy, groupCount;
    bool accepted;
  } cases[] = {
      {bar0, 1, 0, 2, true},       // right, toward the bar of group 1
      {bar0, 1, 0, 1, false},      // right of the only bar's place
      {bar0, 0, 1, 1, true},       // down, staying on the only bar's place
      {bar0, -88, 0, 1, true},     // left edge at 270 = ox + 170
      {bar0, -89, 0, 1, false},
      {bar0, 0, -20, 2, true},     // top at oy + 70
      {bar0, 0, -21, 2, false},
      {bar0, 0, 24, 2, true},      // bottom at oy + 209
      {bar0, 0, 25, 2, false},
      {{ox + 170 + 88 * 5, 290, 385}, 1, 0, 6, true},
      {{ox + 170 + 88 * 6 - 1, 290, 385}, 1, 0, 6, true},   // onto the place of the last group's bar
      {{ox + 170 + 88 * 6, 290, 385}, 1, 0, 6, false},      // right of it
  };
  for (const Case& c : cases) {
    // The first mouse position is 500, 500 in each case, so the marker moves by the difference
    // between two positions and not to the mouse. A refused step yields no value, and the caller
    // keeps the marker it had.
    const auto n = DragStep(c.m, 500, 500, 500 + c.dx, 500 + c.dy, ox, oy, c.groupCount);
    EXPECT_EQ(n.has_value(), c.accepted) << c.dx << "," << c.dy;
    if (n) {
      EXPECT_EQ(n->left, c.m.left + c.dx);
      EXPECT_EQ(n->top, c.m.top + c.dy);
      EXPECT_EQ(n->bottom, c.m.bottom + c.dy);
    }
  }
  // Where the marker's left edge lies when released, and the group chosen.
  EXPECT_EQ(NearestBarGroup(ox + 170, ox), 0);  // the drag's left limit
  EXPECT_EQ(NearestBarGroup(ox + 171, ox), 0);
}

// A released marker chooses the nearest bar, each bar's 4 columns being its
// own place: the offset of the marker's left edge from the left edge of the
// bar of group k, and the group chosen relative to k.
TEST(SeparatorDrag, ReleaseChoosesTheNearestBar) {
  // Distance is measured to the nearest column of each bar. At offset 45 the bar's own last
  // column, 3, is 42 away and the next bar's first, 88, is 43 away, so the group stays; at 46 the
  // distances swap. On the left the change comes between -42 and -43.
  const int ox = 100;
  const struct {
    int offset, group;
  } releases[] = {
      {0, 0},   {1, 0},   {2, 0},    {3, 0},    // on each of the bar's columns
      {-1, 0},  {-2, 0},  {4, 0},    {5, 0},    // a wobble either side
      {-42, 0}, {-43, -1},                      // half way to the bar on the left
      {45, 0},  {46, 1},                        // half way to the bar on the right
      {-88, -1}, {-85, -1}, {88, 1}, {91, 1},   // on a neighbour's bar
  };
  for (int k = 0; k < 6; ++k)
    for (const auto& r : releases) {
      // Places left of group 0 are held at 0, so the relative expectation does not apply to them.
      if (k + r.group < 0) continue;
      EXPECT_EQ(NearestBarGroup(ox + SeparatorX(k) + r.offset, ox), k + r.group) << k << " " << r.offset;
    }
}

// In italic mode C, X and Z, in either width and either case, become narrow italic lowercase,
// while Ａ keeps its form. Plain mode widens narrow characters and retains their case, so "c" gives
// "ｃ" and "C" gives "Ｃ". Half-width katakana is widened too, and empty text passes through
// unchanged.
TEST(ResultCharacter, DisplayForms) {
  struct Case {
    const char* in;
    Lowercase mode;
    const char* text;
    const char* font;
    bool italic;
  } cases[] = {
      {"Ｃ", Lowercase::Italic, "c", "Times New Roman", true},
      {"C", Lowercase::Italic, "c", "Times New Roman", true},
      {"ｘ", Lowercase::Italic, "x", "Times New Roman", true},
      {"x", Lowercase::Italic, "x", "Times New Roman", true},
      {"Ｚ", Lowercase::Italic, "z", "Times New Roman", true},
      {"Ａ", Lowercase::Italic, "Ａ", "MS UI Gothic", false},
      {"１", Lowercase::Italic, "１", "MS UI Gothic", false},
      {"α", Lowercase::Italic, "α", "MS UI Gothic", false},
      {"√", Lowercase::Italic, "√", "MS UI Gothic", false},
      {"∑", Lowercase::Plain, "∑", "MS UI Gothic", false},
      {"c", Lowercase::Plain, "ｃ", "MS UI Gothic", false},
      {"C", Lowercase::Plain, "Ｃ", "MS UI Gothic", false},
      {"c", Lowercase::Italic, "c", "Times New Roman", true},  // the italic c shown again
      {"b", Lowercase::Plain, "ｂ", "MS UI Gothic", false},
      {"1", Lowercase::Plain, "１", "MS UI Gothic", false},
      {"-", Lowercase::Plain, "－", "MS UI Gothic", false},
      {"ｱ", Lowercase::Plain, "ア", "MS UI Gothic", false},
      {"･", Lowercase::Italic, "・", "MS UI Gothic", false},
      {"", Lowercase::Italic, "", "MS UI Gothic", false},
  };
  for (const Case& c : cases) {
    const DisplayForm f = ResultDisplayForm(Cp932(c.in), c.mode);
    EXPECT_EQ(f.text, Cp932(c.text)) << c.in;
    EXPECT_EQ(f.font, c.font) << c.in;
    EXPECT_EQ(f.italic, c.italic) << c.in;
    EXPECT_EQ(f.size, 21);
  }
}

// Several dash-like characters are stored as one, the full-width minus 817C, and full-width points
// and commas become single bytes. The result can therefore be shorter than the input.
TEST(AcceptedCharacter, Normalisation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"￣", "－"}, {"＿", "－"}, {"ー", "－"}, {"―", "－"}, {"‐", "－"}, {"・", "."},
      {"．", "."},  {"，", ","},  {"－", "－"}, {"√", "√"},  {"a", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseAccepted(Cp932(c.in)), Cp932(c.out)) << c.in;
  EXPECT_EQ(Hex(Cp932("－")), "817C");
}

// The character stored when the proposal is accepted as shown: its first
// character, in the display form of the lowercase mode, normalised.
TEST(AcceptedCharacter, OfTheProposedText) {
  struct Case {
    const char* text;
    Lowercase mode;
    const char* out;
  } cases[] = {
      {"Ｘ", Lowercase::Italic, "x"}, {"Ｘ", Lowercase::Plain, "Ｘ"}, {"ａ", Lowercase::Italic, "a"},
      {"ａ", Lowercase::Plain, "ａ"}, {"・", Lowercase::Italic, "."}, {"√", Lowercase::Italic, "√"},
      {"5", Lowercase::Plain, "５"},  {"", Lowercase::Italic, ""},
  };
  for (const Case& c : cases) {
    // The display form comes first and the normalisation second: "・" passes the first step
    // unchanged and then becomes ".", while "5" is widened to "５" and stays so. ProposedCharacter
    // skips both steps and returns the character as recognised.
    EXPECT_EQ(AcceptedCharacter(FixedText4(Cp932(c.text)), c.mode), Cp932(c.out)) << c.text;
    EXPECT_EQ(ProposedCharacter(FixedText4(Cp932(c.text))), Cp932(c.text)) << c.text;
  }
}

// A group's score from the library's answer: penalties, look-alike rules on
// the measured ink, the score per stroke; no answer keeps out of the choice.
TEST(ScoreAnswer, PenaltiesRulesAndScorePerStroke) {
  GroupMeasure small = Box(10, 12);
  small.Strokes = 1;
  GroupMeasure two = Box(40, 40);
  two.Strokes = 2;
  struct Case {
    const char* name;
    std::int16_t kind;
    bool answered;
    int j;
    const GroupMeasure* m;
    const char* text;
    double score, unit;
  } cases[] = {
      {"１", 0, true, 0, &small, "′", 300, 300},     {"Ｘ", 0, true, 1, &two, "Ｘ", 300, 150},
      {"＊", 9, true, 1, &two, "＊", 10000, 5000},   {"・", 6, true, 2, &two, "・", 12000, 6000},
      {"Ｘ", 0, false, 1, &two, "", kNoAnswer, kNoAnswer},
  };
  for (const Case& c : cases) {
    ResultSlot r{};
    // No terminator is copied; the zeros from r{} end the name.
    if (c.answered) std::memcpy(r.Name, Cp932(c.name).data(), Cp932(c.name).size());
    r.Score = c.answered ? 300 : 0;
    r.Kind = c.answered ? c.kind : 0;
    const ScoredGroup g = ScoreAnswer(r, c.answered, c.j, 0, 0, *c.m);
    EXPECT_EQ(Text4Text(g.chars), Cp932(c.text)) << c.name;
    EXPECT_EQ(g.score, c.score) << c.name;
    EXPECT_EQ(g.unitScore, c.unit) << c.name;
  }
  const ScoredGroup refused = RefusedGroup();
  EXPECT_EQ(Text4Bytes(refused.chars), std::string("\0   ", 4));
  EXPECT_EQ(refused.unitScore, kNoAnswer);
}

TEST(StrokesLeft, OnlyCompleteStrokesCount) {
  const auto p = Points({{{0, 0}, {5, 5}}, {{9, 0}, {9, 9}}});
  const auto n = static_cast<std::int32_t>(p.size());
  EXPECT_TRUE(StrokesLeft(p.data(), n, 0));
  EXPECT_TRUE(StrokesLeft(p.data(), n, 3));
  EXPECT_FALSE(StrokesLeft(p.data(), n, n));
  // The range from record 3 holds a pen-down and a point but no pen-up once the count is cut to 5,
  // so the stroke is still being drawn and must not be offered for recognition.
  EXPECT_FALSE(StrokesLeft(p.data(), n - 1, 3));  // the last stroke lacks its pen-up record
  EXPECT_FALSE(StrokesLeft(nullptr, 0, 0));
}

// Adding the cells counts the marked ones, as long as a cell holds 0 or 1.
int MarkedCells(const Grid& g) {
  int n = 0;
  for (const auto& row : g)
    for (auto c : row) n += c;
  return n;
}

// Bits run from the highest to the lowest within each byte, and the first byte is the low half of
// the word. Bit 0 is therefore 0x0080 and bit 8 is 0x8000. A table packed in plain word order
// would not match.
TEST(BitPattern, MasksAndSinglePixel) {
  EXPECT_EQ(PatternMask(0), 0x0080);
  EXPECT_EQ(PatternMask(7), 0x0001);
  EXPECT_EQ(PatternMask(8), 0x8000);
  EXPECT_EQ(PatternMask(15), 0x0100);
  const auto p = Points({{{7, 9}, {7, 9}}});
  GroupMeasure m;
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  const Grid g = RasterizeStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  // A box of one pixel is enlarged to the full grid, so 12 x 12 = 144 cells are marked and all
  // nine packed words are full.
  EXPECT_EQ(MarkedCells(g), 144);
  for (std::uint16_t w : PackPatternBits(g, 0, 0)) EXPECT_EQ(w, 0xFFFF);
  const PatternBits left = PackPatternBits(g, -1, 0);
  for (int row = 0; row < 12; ++row) {
    // Cell (row, column) is bit 12 * row + column. Row 1, column 11 is bit 23, found in word 1
    // under mask 0x0001. A left shift has nothing to bring into this column, so it must be empty.
    const int i = 12 * row + 11;
    EXPECT_EQ(left[i / 16] & PatternMask(i % 16), 0) << row;
  }
}

TEST(BitPattern, LinesAndShifts) {
  // Horizontal stroke 24 px long, 1 px high: row 0 only.
  auto p = Points({{{0, 0}, {23, 0}}});
  GroupMeasure m;
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  Grid g = RasterizeStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  // Both axes share one scale, taken from the longer side: 12 / 24 = 0.5 puts 24 pixels into 12
  // cells while the height stays within row 0.
  EXPECT_EQ(MarkedCells(g), 12);
  for (int col = 0; col < 12; ++col) EXPECT_EQ(g[0][col], 1);
  // Bits 0..11 of the packed pattern: byte 0 = 0xFF, byte 1 = 0xF0.
  PatternBits b = PackPatternBits(g, 0, 0);
  EXPECT_EQ(b[0], 0xF0FF);
  // Shifted right, column 11 stays in column 11.
  b = PackPatternBits(g, 1, 0);
  // Column 0 is vacated, turning the first byte from FF into 7F. The bit pushed past column 11
  // must not run into the next row.
  EXPECT_EQ(b[0], 0xF07F);
  // Shifted up, row 0 stays.
  EXPECT_EQ(PackPatternBits(g, 0, -1)[0], 0xF0FF);
  // Vertical stroke 1 px wide, 30 px high: column 0 only.
  p = Points({{{5, 0}, {5, 29}}});
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  g = RasterizeStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  EXPECT_EQ(MarkedCells(g), 12);
  for (int row = 0; row < 12; ++row) EXPECT_EQ(g[row][0], 1);
  b = PackPatternBits(g, -1, 0);
  EXPECT_EQ(b, PackPatternBits(g, 0, 0));
}

TEST(BitPattern, RunningValueRoundsHalfAwayFromZero) {
  // 48 x 24 px: s = 0.25. Line (0,0)-(2,1) then stays within one cell; use a
  // 12-px box (s = 1) to see the pixels.
  const auto p = Points({{{0, 0}, {2, 1}}, {{11, 11}, {11, 11}}});
  GroupMeasure m;
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  ASSERT_EQ(m.Width(), 12);
  const Grid g = RasterizeStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  EXPECT_EQ(g[0][0], 1);
  EXPECT_EQ(g[1][1], 1);
  EXPECT_EQ(g[1][2], 1);
  EXPECT_EQ(g[0][1], 0);
  EXPECT_EQ(g[11][11], 1);
  EXPECT_EQ(MarkedCells(g), 4);
  // Equal extents step along x: (0,0)-(3,3) marks the diagonal.
  const auto d = Points({{{0, 0}, {3, 3}}, {{11, 0}, {11, 0}}, {{0, 11}, {0, 11}}});
  MeasureStrokeGroup(d.data(), 0, static_cast<int>(d.size()), m);
  const Grid gd = RasterizeStrokeGroup(d.data(), 0, static_cast<int>(d.size()), m);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gd[i][i], 1);
  // Four diagonal cells plus the two corner dots, which are there to hold the box at 12 x 12.
  EXPECT_EQ(MarkedCells(gd), 6);
}

TEST(BitPattern, EmptyTableAndOneRow) {
  const auto p = Points({{{0, 0}, {23, 0}}});
  GroupMeasure m;
  MeasureStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  const Grid g = RasterizeStrokeGroup(p.data(), 0, static_cast<int>(p.size()), m);
  PatternColumn column{};
  PatternMatch r = MatchBitPattern(g, column, 0);
  EXPECT_EQ(r.distance, 32767);
  EXPECT_EQ(r.code, 0);
  r = MatchBitPattern(g, column, 0x1234);
  EXPECT_EQ(r.code, 0x1234);  // untouched when no row is compared
  column[0].CodeCount = 1;
  column[0].Codes[0] = static_cast<std::int16_t>(0x817C);
  column[0].PatternWords[0] = 0xF0FF;  // the same row 0
  // The second row has no pattern bits and so differs from the ink in all 12 marked cells; the
  // exact first row must win.
  column[1].CodeCount = 1;
  column[1].Codes[0] = 0x31;
  r = MatchBitPattern(g, column, 0);
  EXPECT_EQ(r.distance, 0);
  EXPECT_EQ(r.code, static_cast<std::int16_t>(0x817C));
  // A row that differs in two cells after the best shift.
  column[0].PatternWords[0] = 0xF0FC;
  r = MatchBitPattern(g, column, 0);
  EXPECT_EQ(r.distance, 2);  // unshifted: 0xF0FF against 0xF0FC; the shifts give 3
}

TEST(MessageTexts, ExactBytes) {
  // Comparing hex forms keeps a failure readable, since raw CP932 bytes may not display. Trailing
  // blanks in some of the messages are part of the expected text.
  EXPECT_EQ(Hex(*RecognitionErrorText(0)), Hex(Cp932("認識対象文字が在りません。")));
  EXPECT_EQ(RecognitionErrorText(-2)->back(), ' ');
  EXPECT_EQ(*RecognitionErrorText(-3), Cp932("１ストローク内の点列数が１個又は２個です。 "));
  EXPECT_EQ(*RecognitionErrorText(-4), Cp932("点列の整合性がとれていません。 "));
  EXPECT_EQ(*RecognitionErrorText(-5), Cp932("総点列数が０個又は１個です。 "));
  EXPECT_FALSE(RecognitionErrorText(-1));
  EXPECT_FALSE(RecognitionErrorText(-7));
  EXPECT_FALSE(RecognitionErrorText(1));
  EXPECT_FALSE(RecognitionErrorText(23));

  // The library-open report, byte for byte.
  EXPECT_EQ(Hex(OpenFailureText(-11, "")), "8389834383758389838A815B82AA8CA9939682BD82E882DC82B982F18142");
  // The texts for -12 and -13 are padded with blanks to the same 23 bytes: 20 + 3 and 18 + 5.
  EXPECT_EQ(Hex(OpenFailureText(-12, "")), "837483408343838B837D8362837683478389815B202020");
  EXPECT_EQ(Hex(OpenFailureText(-13, "")), "837D8362837683728385815B83478389815B2020202020");
  EXPECT_EQ(Hex(OpenFailureText(-14, "")), "83818382838A815B82AA8A6D95DB8F6F978882DC82B982F18142");
  EXPECT_EQ(OpenFailureText(-15, ""), "");
  // Code 0 hands back the text passed in, so an earlier message survives a successful call.
  EXPECT_EQ(OpenFailureText(0, "old text"), "old text");
  EXPECT_EQ(OpenFailureText(1, ""), "");
}

}  // namespace
}  // namespace velmora::recog
