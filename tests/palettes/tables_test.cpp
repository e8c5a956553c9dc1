// The palettes' fixed tables: the 213 characters byte for byte, the hit
// tests of both palettes, the icon strip's buttons, the help text's
// placement rule and the checks of library entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "palettes/palettes.h"
#include "shell/state.h"
#include "shell/text.h"
#include "fixture.h"

using namespace velmora;
using palettetest::SymbolFileOf;
using palettetest::TextElementBytes;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST(PaletteChars, TheFiveBandsHoldTheir213CharactersAsCp932Text) {
  const int counts[] = {62, 26, 30, 26, 69};
  int total = 0;
  for (int b = 0; b < 5; ++b) {
    ASSERT_EQ(static_cast<int>(PaletteChars(b).size()), counts[b]) << b;
    EXPECT_EQ(PaletteBandTable[static_cast<std::size_t>(b)].count, counts[b]);
    total += counts[b];
    for (const std::string& c : PaletteChars(b)) {
      EXPECT_EQ(c.size(), b == 1 ? 1u : 2u) << b << " " << Hex(c);
      EXPECT_NE(c, "?");
    }
  }
  EXPECT_EQ(total, 213);
  // Byte for byte at the ends of each run.
  struct Spot {
    int band, n;
    const char* hex;
  };
  const Spot spots[] = {{0, 0, "824F"},  {0, 9, "8258"},  {0, 10, "8260"}, {0, 35, "8279"}, {0, 36, "8281"},
                        {0, 61, "829A"}, {1, 0, "61"},    {1, 25, "7A"},   {2, 0, "83A6"},  {2, 5, "83B6"},
                        {2, 6, "83BF"},  {2, 29, "83D6"}, {3, 0, "81E0"},  {3, 6, "81E3"},  {3, 9, "8798"},
                        {3, 10, "8799"}, {3, 25, "81C9"}, {4, 0, "8141"},  {4, 15, "8160"}, {4, 16, "8161"},
                        {4, 33, "817C"}, {4, 48, "818F"}, {4, 66, "81F0"}, {4, 68, "81CC"}};
  for (const Spot& s : spots)
    EXPECT_EQ(Hex(PaletteChars(s.band)[static_cast<std::size_t>(s.n)]), s.hex) << s.band << " " << s.n;
}

TEST(PaletteChars, HeadingsNameTheBandAndItsCount) {
  EXPECT_EQ(vplat::Cp932ToUtf8(BandHeading(0)), "・英数字（６２文字）");
  EXPECT_EQ(vplat::Cp932ToUtf8(BandHeading(4)), "・記号（６９文字）");
}

class HitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    PaletteImageX = 32;
    PaletteImageY = 32;
    SymbolPaletteHeight = 738;
    ExtPaletteHeight = 608;
  }
  // PalCell, PalBand, CellX, CellY of a client point at an offset.
  struct Hit {
    int cell, band, x, y;
  };
  static Hit At(int win, int offset, int x, int y) {
    FormIdx = static_cast<std::int16_t>(win);
    (win == kSymbolPalette ? SymbolPaletteScroll : ExtPaletteScroll) = offset;
    LoadPaletteWorkingSet();
    HitTestPaletteAt(x, y);
    return Hit{PalCell, PalBand, CellX, CellY};
  }
};

TEST_F(HitTest, SymbolPaletteCellsGapsAndEmptyPlaces) {
  struct Case {
    int offset, x, y, cell, band;
  };
  const Case cases[] = {
      {0, 64, 77, 0, 0},       // the first pixel of cell 0 below the band's top row
      {0, 64, 76, 1001, 0},    // the band's top row lies in no band
      {0, 93, 105, 0, 0},      // the 2-px gaps right of and below the tile belong to it
      {0, 94, 80, 1, 0},
      {0, 63, 80, 1001, 0},    // left margin
      {0, 543, 80, 15, 0},     // last column
      {0, 544, 80, 1001, 0},   // right of the last column
      {0, 484 + 5, 170, 1001, 0},  // the empty places after cell 61
      {0, 454, 170, 61, 0},
      {30, 70, 230, 1001, 0},  // band 1's first row cut by the view's bottom
      {60, 70, 200, 0, 1},     // ... and wholly inside it further down
      {50, 70, 40, 1001, 0},   // a row cut by the view's top
      {50, 70, 60, 16, 0},
      {528, 187, 195, 68, 4},  // the last cell of band 4
  };
  for (const Case& c : cases) {
    const Hit h = At(kSymbolPalette, c.offset, c.x, c.y);
    EXPECT_EQ(h.cell, c.cell) << c.offset << " " << c.x << "," << c.y;
    if (c.cell < 1000) {
      EXPECT_EQ(h.band, c.band) << c.x << "," << c.y;
    }
  }
}

TEST_F(HitTest, EveryCharacterIsFoundAtItsCell) {
  // Each cell seen at an offset that brings its row into the view.
  for (int b = 0; b < 5; ++b)
    for (int n = 0; n < PaletteBandTable[static_cast<std::size_t>(b)].count; ++n) {
      const POINT t = SymbolTileCorner(b, n);
      const int offset = std::clamp(static_cast<int>(t.y) - 100, 0, 528);
      const int x = 32 + t.x + 12, y = 32 + t.y - offset + 12;
      const Hit h = At(kSymbolPalette, offset, x, y);
      ASSERT_EQ(h.cell, n) << b << " " << n;
      EXPECT_EQ(h.band, b);
      EXPECT_EQ(h.x, 32 + t.x);
      EXPECT_EQ(h.y, 32 + t.y - offset);
    }
}

TEST_F(HitTest, ExtendedPaletteTilesHaveADeadRim) {
  struct Case {
    int offset, x, y, cell, cx, cy;
  };
  const Case cases[] = {
      {0, 48, 48, 0, 48, 48},     // the tile's corner
      {0, 101, 101, 0, 48, 48},   // the last hot pixel: corner + 53
      {0, 102, 60, 1001, 0, 0},   // the tile's right 4 px are dead
      {0, 60, 102, 1001, 0, 0},   // and its bottom 4 px
      {0, 110, 60, 1001, 0, 0},   // the gap between tiles
      {0, 122, 60, 1, 122, 48},
      {0, 566, 60, 7, 566, 48},
      {0, 625, 60, 1001, 0, 0},
      {0, 47, 60, 1001, 0, 0},
      {0, 60, 240, 16, 48, 196},
      {0, 60, 250, 1001, 0, 0},   // 54 px below the corner: the dead rim
      {0, 60, 275, 1001, 0, 0},   // row 3 is cut by the view's bottom
      {370, 566, 48 + 518 - 370 + 10, 63, 566, 48 + 518 - 370},
  };
  for (const Case& c : cases) {
    const Hit h = At(kExtPalette, c.offset, c.x, c.y);
    EXPECT_EQ(h.cell, c.cell) << c.x << "," << c.y;
    if (c.cell < 1000) {
      EXPECT_EQ(h.x, c.cx);
      EXPECT_EQ(h.y, c.cy);
    }
  }
}

TEST(ToolButtons, EdgesAreInsideGapsAreNothing) {
  struct Case {
    int x, y, button;
  };
  const Case cases[] = {{8, 6, 0},     {39, 25, 0},   {7, 10, -1},  {8, 5, -1},    {40, 10, -1}, {51, 10, -1},
                        {52, 6, 1},    {71, 25, 1},   {72, 10, -1}, {84, 10, 2},   {113, 20, 2}, {84, 9, -1},
                        {100, 21, -1}, {125, 4, 3},   {148, 27, 3}, {149, 10, -1}, {200, 10, -1}};
  for (const Case& c : cases) EXPECT_EQ(FindToolButton(c.x, c.y), c.button) << c.x << "," << c.y;
  EXPECT_STREQ(ToolBtnTable[2].tip, "拡 張 記 号");
  EXPECT_STREQ(ToolBtnTable[3].tip, "開  く");
}

// Help texts measured at 7 pixels a byte (a full-width character 14), in
// either style: what the layout is given to fit.
std::array<std::string, 29> HelpCp932Texts() {
  std::array<std::string, 29> t;
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = J(HelpFragments[i].text);
  return t;
}
int SevenAByte(const std::string& s, bool) { return 7 * static_cast<int>(s.size()); }

TEST(HelpText, RedFragmentsFollowTheFirstWithAGapOfTwoAndThePlainOneFollowsAtOnce) {
  const std::array<std::string, 29> t = HelpCp932Texts();
  // Wide enough for every line: the fragments as the table has them.
  const std::vector<HelpPiece> p = LayOutHelpText(t, SevenAByte, 2000);
  ASSERT_EQ(p.size(), 29u);
  auto w = [&](int i) { return SevenAByte(t[static_cast<std::size_t>(i)], false); };
  for (std::size_t i = 0; i < 29; ++i) {
    EXPECT_EQ(p[i].text, t[i]);
    EXPECT_EQ(p[i].y, HelpFragments[i].y);
    EXPECT_EQ(p[i].red, HelpFragments[i].red);
    EXPECT_EQ(p[i].heading, HelpFragments[i].heading);
  }
  // Fragments 8, 9, 10 (1-based) on one line.
  EXPECT_EQ(p[7].x, 16);
  EXPECT_EQ(p[8].x, 16 + w(7) + 2);
  EXPECT_EQ(p[9].x, 16 + w(7) + w(8) + 2);
  // Fragments 17 and 18: a red one ends the line.
  EXPECT_EQ(p[16].x, 16);
  EXPECT_EQ(p[17].x, 16 + w(16) + 2);
  EXPECT_EQ(p[18].x, 16);
  int red = 0;
  for (const HelpFragment& f : HelpFragments) red += f.red;
  EXPECT_EQ(red, 5);
  // The texts as they stand, typos included.
  EXPECT_NE(std::string(HelpFragments[23].text).find("変わりせん"), std::string::npos);
  EXPECT_EQ(std::string(HelpFragments[28].text).rfind("　　 　", 0), 0u);
  EXPECT_EQ(std::string(HelpFragments[1].text).rfind("       分母", 0), 0u);
}

// A layout's pieces gathered by line (by y, in UTF-8), with each line's
// right end, and its text run together.
struct LaidHelp {
  std::string text;  // CP932
  std::map<int, std::string> lines;
  std::map<int, int> ends;
  bool inReadingOrder = true;
};
LaidHelp LayHelp(const std::array<std::string, 29>& t, int width) {
  LaidHelp l;
  int lastY = 0, lastX = 0;
  for (const HelpPiece& q : LayOutHelpText(t, SevenAByte, width)) {
    l.text += q.text;
    if (!(q.y > lastY || (q.y == lastY && q.x >= lastX))) l.inReadingOrder = false;
    lastY = q.y, lastX = q.x;
    l.ends[q.y] = q.x + SevenAByte(q.text, q.heading);
    l.lines[q.y] += vplat::Cp932ToUtf8(q.text);
  }
  return l;
}

// The text without its blanks: a line broken inside the text goes on after
// the indent of the line below, or on a line of its own indented as its
// first, so only blanks move or are added.
std::string Unblank(const std::string& cp932) {
  std::string u = vplat::Cp932ToUtf8(cp932), out;
  for (std::size_t at = 0, n = 0; at < u.size(); at += n) {
    n = u.compare(at, 3, "　") == 0 ? 3 : 1;
    if (n == 1 && u[at] != ' ') out += u[at];
  }
  return out;
}

// How many lines hold `word` whole.
std::size_t WholeOnALine(const LaidHelp& l, const std::string& word) {
  std::size_t n = 0;
  for (const auto& [y, text] : l.lines)
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Narrower windows: every line ends within the right margin, nothing of the
// text is lost or reordered, a line goes on with the sentence it breaks, and
// no line breaks inside a Latin word, before a closing mark or after an
// opening bracket.
TEST(HelpText, LinesTooLongForTheWindowBreakAndGoOnBelow) {
  const std::array<std::string, 29> t = HelpCp932Texts();
  std::string all;
  for (const std::string& s : t) all += s;
  for (int width : {618, 560, 480, 420}) {
    SCOPED_TRACE(width);
    const LaidHelp l = LayHelp(t, width);
    EXPECT_TRUE(l.inReadingOrder);
    EXPECT_EQ(Unblank(l.text), Unblank(all));
    for (const auto& [y, end] : l.ends) EXPECT_LE(end, width - 16) << y << ": " << l.lines.at(y);
    int prev = -1000;
    for (const auto& [y, u] : l.lines) {
      EXPECT_GE(y - prev, 18) << y;  // no line drawn over another
      prev = y;
      const std::size_t first = u.find_first_not_of(' ');
      const std::string body = first == std::string::npos ? "" : u.substr(first);
      for (const char* mark : {"、", "。", "」", "ー", "ッ", "ャ", "ョ"}) EXPECT_NE(body.rfind(mark, 0), 0u) << u;
      EXPECT_FALSE(u.size() >= 3 && u.compare(u.size() - 3, 3, "「") == 0) << u;
    }
    EXPECT_EQ(WholeOnALine(l, "Window"), 2u);     // never split across lines
    EXPECT_EQ(WholeOnALine(l, "True Type"), 1u);
  }
}

// However narrow the window, the layout ends and every line holds some of
// the text: what fits within the margin, else one character past its
// indent; the text stays whole and in order.
TEST(HelpText, EveryLineMakesProgressAtAnyWidth) {
  const std::array<std::string, 29> shipped = HelpCp932Texts();
  // An indented Latin word longer than a line, alone and after other text.
  const std::string word = "Abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  std::array<std::string, 29> lone{}, after{};
  lone[1] = "       " + word;
  after[1] = "       " + J("記号") + word + J("です。");
  using Texts = std::array<std::string, 29>;
  for (const Texts* t : std::initializer_list<const Texts*>{&shipped, &lone, &after}) {
    std::string all;
    for (const std::string& s : *t) all += s;
    for (int width = 1; width <= 640; ++width) {
      SCOPED_TRACE(width);
      const LaidHelp l = LayHelp(*t, width);
      EXPECT_TRUE(l.inReadingOrder);
      ASSERT_EQ(Unblank(l.text), Unblank(all));
      int prev = -1000;
      for (const auto& [y, u] : l.lines) {
        EXPECT_GE(y - prev, 18) << y;
        prev = y;
        const std::string body = Unblank(J(u));
        ASSERT_FALSE(body.empty()) << y;  // no line of blanks only
        const std::size_t oneChar = static_cast<unsigned char>(body[0]) < 0x80 ? 1 : 3;
        if (body.size() > oneChar) {
          EXPECT_LE(l.ends.at(y), width - 16) << y << ": " << u;
        }
      }
    }
  }
  // At 250 pixels the word fills its lines after the indent, 24 letters each.
  const LaidHelp l = LayHelp(after, 250);
  const std::map<int, std::string> lines = {{38, "       記号"},
                                            {56, "       " + word.substr(0, 24)},
                                            {74, "       " + word.substr(24) + "です。"}};
  EXPECT_EQ(l.lines, lines);
}

// A Latin word is broken only where no other place on its line fits: the
// limit inside "Window" breaks before it, inside "Type" after "True ";
// inside "True", the first word after the indent, nothing else fits and the
// word breaks after the last letter that does.
TEST(HelpText, LatinWordsBreakOnlyWhereNothingElseFits) {
  const std::array<std::string, 29> t = HelpCp932Texts();
  const struct {
    int width;
    std::vector<std::string> lines;  // lines one below the other
  } rows[] = {
      // The limit inside "Window": "        メニューの「記号" ends at 184, "Window" at 226.
      {216, {"        メニューの「記号", "        Window作成の対象と"}},
      {240, {"        メニューの「記号", "        Window作成の対象とな"}},
      // Inside "Type": "       True " ends at 100, "Type" at 128.
      {126, {"       True ", "       Type "}},
      {140, {"       True ", "       Type "}},
      // Inside "True", which ends at 93.
      {96, {"       Tr", "       ue", "        T", "       yp"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.width);
    std::vector<std::string> laid;
    for (const auto& [y, text] : LayHelp(t, r.width).lines) laid.push_back(text);
    const auto at = std::find(laid.begin(), laid.end(), r.lines[0]);
    const auto k = static_cast<std::size_t>(at - laid.begin());
    if (at == laid.end() || k + r.lines.size() > laid.size()) {
      ADD_FAILURE() << "no line " << r.lines[0];
      continue;
    }
    EXPECT_EQ(std::vector<std::string>(laid.begin() + static_cast<std::ptrdiff_t>(k),
                                       laid.begin() + static_cast<std::ptrdiff_t>(k + r.lines.size())),
              r.lines);
  }
}

TEST(LibraryEntries, TheLoadersChecksTellGoodEntriesFromBadOnes) {
  const std::vector<std::uint8_t> good = SymbolFileOf(40, 60);
  EXPECT_TRUE(CheckSymbolBytes(good.data(), good.size()));
  // Bytes beyond the list are copied but not read.
  std::vector<std::uint8_t> longer = good;
  longer.resize(good.size() + 17, 0xAB);
  EXPECT_TRUE(CheckSymbolBytes(longer.data(), longer.size()));
  struct Bad {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  auto setI16 = [](std::vector<std::uint8_t>& b, int at, int v) {
    b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v);
    b[static_cast<std::size_t>(at) + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const Bad bads[] = {
      {"shorter than a record", [](auto& b) { b.resize(200); }},
      {"list cut short", [](auto& b) { b.resize(b.size() - 1); }},
      {"version 2", [&](auto& b) { setI16(b, 241, 2); }},
      {"two elements announced", [&](auto& b) { setI16(b, 1, 2); }},
      {"negative list size", [](auto& b) { b[215] = 0xFF; }},
      {"element length 94", [](auto& b) { b[243 + 1] = 94; }},
      {"content wider than the preview can draw", [&](auto& b) { setI16(b, 112, 2001); }},
      {"negative content height", [&](auto& b) { setI16(b, 114, -1); }},
      {"element box far out", [&](auto& b) { setI16(b, 243 + 5, 32000); }},
      {"element wider than the preview", [&](auto& b) { setI16(b, 243 + 9, 5000); }},
      {"font size 1e9", [](auto& b) {
         const float f = 1e9f;
         std::memcpy(&b[243 + 16 + 30], &f, 4);
       }},
      {"font size not a number", [](auto& b) {
         const std::uint32_t nan = 0x7FC00000;
         std::memcpy(&b[243 + 16 + 30], &nan, 4);
       }},
      {"more to draw than any symbol file may", [&](auto& b) {
         // 34 texts of 29 characters at the preview's largest size.
         const float f = 1000.0f;
         std::memcpy(&b[243 + 16 + 30], &f, 4);
         std::memset(&b[243 + 16], 'W', 29);
         b[243 + 16 + 29] = 0;
         const std::vector<std::uint8_t> e(b.begin() + 243, b.begin() + 243 + 93);
         b.resize(243);
         for (int i = 0; i < 34; ++i) b.insert(b.end(), e.begin(), e.end());
         setI16(b, 1, 34);
         setI16(b, 212, 34 * 93);
       }},
  };
  for (const Bad& bad : bads) {
    std::vector<std::uint8_t> b = good;
    bad.spoil(b);
    EXPECT_FALSE(CheckSymbolBytes(b.data(), b.size())) << bad.what;
  }
  // The older layout is converted by the loader: only its sizes are checked here.
  std::vector<std::uint8_t> old = good;
  setI16(old, 241, -1);
  EXPECT_TRUE(CheckSymbolBytes(old.data(), old.size()));
}
