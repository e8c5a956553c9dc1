// Drawing an element list through a painter that records what it is asked.
#include <gtest/gtest.h>

#include <vector>

#include "fontwin/draw_list.h"
#include "fontwin/textplan.h"
#include "platform/core/cputime.h"
#include "tests/support/text_element.h"

using namespace velmora;

namespace {

// Runs DrawElementList over hand-built byte lists, with a painter that notes the glyph calls and
// lets lines be painted on a real 200 x 200 surface. For text, the drawing asks RenderGlyph for an
// ink box and, where there is ink, has CopyGlyph place it; bars and roots go to the canvas. Drawn
// boxes are written back into the caller's list, so the tests read the headers again afterwards
// through HeaderAt. The result gathers the count, the bounds and the greatest height of what was
// drawn.
struct GlyphCall {
  std::string text;
  FontAttributes font;
  std::int16_t fontH;
};

// Glyphs have an ink box of fontH / 2 x fontH, or none for blanks.
class FakePainter : public ElementPainter {
 public:
  FakePainter() : surf(200, 200), canvas(surf) {}
  Canvas& Target() override { return canvas; }
  GlyphBox RenderGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) override {
    calls.push_back({std::string(text), font, fontH});
    // A negative width and height stand for no ink: the call is noted, but no copy follows and the
    // element keeps its box.
    if (IsBlankText(text)) return GlyphBox{static_cast<std::int16_t>(10 + 8), 10 + 16, -8, -16};
    // The last two numbers are the ink size that ends up in the element; its X and Y stay as they
    // were. The halving is whole-number division, so a height of 12 gives 6 x 12.
    return GlyphBox{11, 12, static_cast<std::int16_t>(fontH / 2), fontH};
  }
  void CopyGlyph(int x, int y, const GlyphBox& box) override { copies.push_back({x, y}); }
  // Must stay declared above canvas: members are built in declaration order, and canvas is
  // constructed from surf.
  vplat::Surface surf;
  SurfaceCanvas canvas;
  std::vector<GlyphCall> calls;
  std::vector<POINT> copies;
};

std::vector<std::uint8_t> TextEl(std::string_view text, std::int16_t x, std::int16_t y, std::int16_t w,
                                 std::int16_t h, float size, std::int16_t weight = 0,
                                 std::uint8_t kind = kKindCharacter, std::uint8_t thickness = 0) {
  TextElement t{};
  SetTextField(t.Text, text);
  SetTextField(t.Face, "Times New Roman");
  t.FontSize = size;
  t.Weight = weight;
  t.Italic = 1;
  return progstart::TextElementRecord(progstart::TextHeader(x, y, w, h, kind, thickness), t);
}

ElementHeader HeaderAt(const std::vector<std::uint8_t>& list, int i) { return ReadHeaderBytes(list.data() + 93 * i); }

}  // namespace

TEST(DrawElementList, WeightRulesOverrideTheElement) {
  struct Case {
    std::string text;
    // The rules look at the whole text: "t" loses its 700 while "tt" and "t2" keep it, and "z" is
    // drawn at 500 whether it asks for 0 or 700.
    std::int16_t weight, drawnWeight;
  } cases[] = {{"t", 700, 0}, {"T", 700, 700}, {"tt", 700, 700}, {"t2", 700, 700},
               {"z", 0, 500}, {"z", 700, 500}, {std::string(cp932::kSigma), 700, 0}};
  for (const Case& c : cases) {
    FakePainter p;
    auto list = TextEl(c.text, 0, 0, 10, 10, 20, c.weight);
    ASSERT_TRUE(DrawElementList(list.data(), list.size(), 1, p, 0, 0).ok);
    ASSERT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].font.weight, c.drawnWeight) << c.text;
    EXPECT_EQ(p.calls[0].font.italic, 1);
  }
}

TEST(DrawElementList, FontHeightRoundsTiesToEven) {
  // Rounding halves upwards would turn 12.5 into 13, while 13.5 gives 14 under both rules, so the
  // first pair tells them apart.
  for (auto [size, h] : {std::pair{12.5f, 12}, {13.5f, 14}, {20.0f, 20}}) {
    FakePainter p;
    auto list = TextEl("x", 0, 0, 10, 10, size);
    DrawElementList(list.data(), list.size(), 1, p, 0, 0);
    EXPECT_EQ(p.calls.at(0).fontH, h) << size;
  }
}

TEST(DrawElementList, BoxesBecomeTheDrawnBoxesAndGatherTheBounds) {
  FakePainter p;
  std::vector<std::uint8_t> list;
  auto add = [&](const std::vector<std::uint8_t>& e) { list.insert(list.end(), e.begin(), e.end()); };
  add(TextEl("x", 5, 6, 30, 30, 24));                                    // glyph 12 x 24
  add(TextEl(std::string(cp932::kHBar), 0, 40, 50, 9, 0, 0, kKindHorizontalBar, 2));
  add(TextEl(std::string(cp932::kRoot), 60, 0, 37, 18, 0, 0, kKindSquareRoot, 101));
  // The pointer is taken after the last add, since an insert may move the vector's storage. The
  // final 2 is the offset.
  const DrawListResult r = DrawElementList(list.data(), list.size(), 3, p, RGB(0, 0, 0), 2);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.drawn, 3);
  const ElementHeader g = HeaderAt(list, 0);
  EXPECT_EQ(+g.X, 5);
  EXPECT_EQ(+g.Y, 6);
  EXPECT_EQ(+g.W, 12);
  EXPECT_EQ(+g.H, 24);
  ASSERT_EQ(p.copies.size(), 1u);
  EXPECT_EQ(p.copies[0], (POINT{7, 8}));  // the offset moves glyphs only
  const ElementHeader bar = HeaderAt(list, 1);
  EXPECT_EQ(+bar.W, 50);
  EXPECT_EQ(+bar.H, 2);  // a bar's height becomes its line width
  EXPECT_EQ(p.surf.At(0, 40), 0u);  // the bar is not moved by the offset
  // The bar fills rows 40 and 41; moved by the offset, it would have started on this row.
  EXPECT_EQ(p.surf.At(0, 42), 0x00FFFFFFu);
  const ElementHeader root = HeaderAt(list, 2);
  // The header keeps 101: the line width worked out for the drawing is not stored.
  EXPECT_EQ(root.Thickness, 101);  // (37 + 18) / 40 = 1.375 -> 1
  EXPECT_EQ(+root.W, 37);
  EXPECT_EQ(r.bounds.l, 0);
  EXPECT_EQ(r.bounds.t, 0);
  // Right and bottom are the last pixels inside: the root gives 60 + 37 - 1 = 96, and the bar 40 +
  // 2 - 1 = 41, lower than the glyph's 6 + 24 - 1 = 29.
  EXPECT_EQ(r.bounds.r, 96);
  EXPECT_EQ(r.bounds.b, 41);
  EXPECT_EQ(r.tallest, 24);
  EXPECT_EQ(r.lastHeader.Kind, kKindSquareRoot);
}

TEST(DrawElementList, UndrawnElementsKeepTheirBoxAndStayOutOfTheBounds) {
  FakePainter p;
  std::vector<std::uint8_t> list;
  auto add = [&](const std::vector<std::uint8_t>& e) { list.insert(list.end(), e.begin(), e.end()); };
  add(TextEl("x", 0, 0, 10, 10, 12));        // drawn 6 x 12
  add(TextEl(".", 100, 100, 20, 51, 12));    // a "." taller than 50 is not drawn
  add(TextEl(".", 0, 20, 20, 50, 8));        // one 50 high is
  add(TextEl("  ", 150, 150, 30, 30, 12));   // blanks leave no ink
  auto graph = TextEl("g", 170, 170, 25, 25, 12);
  // The type is the element's first byte, so this changes the type and leaves the length and the
  // box alone.
  graph[0] = kTypeGraph;                     // a graph element draws nothing
  add(graph);
  const DrawListResult r = DrawElementList(list.data(), list.size(), 5, p, 0, 0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.drawn, 2);
  EXPECT_EQ(+HeaderAt(list, 1).W, 20);
  EXPECT_EQ(+HeaderAt(list, 1).H, 51);
  EXPECT_EQ(+HeaderAt(list, 3).W, 30);
  EXPECT_EQ(+HeaderAt(list, 4).H, 25);
  // The "x" gives 0 + 6 - 1 = 5, and the drawn "." gives the bottom, 20 + 8 - 1 = 27. The undrawn
  // boxes start at 100 or beyond and would show here if they were counted.
  EXPECT_EQ(r.bounds.r, 5);
  EXPECT_EQ(r.bounds.b, 27);
  EXPECT_EQ(r.tallest, 12);
  EXPECT_EQ(p.copies.size(), 2u);
}

TEST(DrawElementList, StopsAtAnElementOutsideTheList) {
  FakePainter p;
  auto list = TextEl("x", 0, 0, 10, 10, 12);
  // Two elements need 186 bytes and the list has 93; below, 50 bytes are too few even for one. A
  // count of 0 succeeds on a null list.
  EXPECT_FALSE(DrawElementList(list.data(), list.size(), 2, p, 0, 0).ok);
  EXPECT_FALSE(DrawElementList(list.data(), 50, 1, p, 0, 0).ok);
  const DrawListResult empty = DrawElementList(nullptr, 0, 0, p, 0, 0);
  EXPECT_TRUE(empty.ok);
  EXPECT_TRUE(empty.bounds.Empty());
}

// The drawing asks the thread's deadline before each element: once an
// element's drawing has run past it, no further element is drawn.
TEST(DrawElementList, GivesUpBeforeTheNextElementPastTheThreadsDeadline) {
  // Its third glyph keeps the painter busy until the deadline is over.
  struct SlowThirdPainter : FakePainter {
    GlyphBox RenderGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) override {
      // The base class adds to calls, so a size of 2 means the third glyph. The loop ends only
      // once a deadline of this thread has passed, so slow has to be false where none is set.
      if (calls.size() == 2 && slow)
        while (!vplat::PastCpuDeadline()) {
        }
      return FakePainter::RenderGlyph(text, font, fontH);
    }
    bool slow = true;
  };
  std::vector<std::uint8_t> list;
  for (int i = 0; i < 6; ++i) {
    const auto el = TextEl("x", static_cast<std::int16_t>(20 * i), 0, 10, 10, 12);
    list.insert(list.end(), el.begin(), el.end());
  }
  SlowThirdPainter p;
  DrawListResult r;
  {
    // The deadline lasts as long as this block. That is why r is declared outside it, and why the
    // second drawing below is not held to it.
    const vplat::CpuDeadline deadline(2'000'000);
    r = DrawElementList(list.data(), list.size(), 6, p, 0, 0);
  }
  EXPECT_FALSE(r.ok);
  // The glyph that overran is still finished; the check stops the element after it, which is index
  // 3 counted from 0.
  EXPECT_EQ(p.calls.size(), 3u);
  EXPECT_NE(r.error.find("element 3, past the deadline"), std::string::npos) << r.error;
  // With the deadline over, the same list draws whole.
  SlowThirdPainter again;
  again.slow = false;
  EXPECT_TRUE(DrawElementList(list.data(), list.size(), 6, again, 0, 0).ok);
  EXPECT_EQ(again.calls.size(), 6u);
}
