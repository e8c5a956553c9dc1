// Drawing a font window's current element list, element by element in list
// order, and writing back into the list the box each element was drawn in.
//
// Characters are drawn one glyph at a time in their TrueType font on the
// glyph surface and their ink box is copied, background included, with its
// top-left on the element's top-left; the glyph is never stretched. Roots,
// bars and images are drawn by their own routines. An element that is not
// drawn (a "." taller than 50, a glyph without ink, a damaged picture, an
// unknown type) keeps its own box and stays out of the bounds and the tallest
// height.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fontwin/canvas.h"
#include "fontwin/scaling.h"
#include "ground/font_records.h"

namespace velmora {

// The ink box of a rendered glyph on the glyph surface.
struct GlyphBox {
  std::int16_t marginX = 0, marginY = 0;  // top-left of the ink box
  std::int16_t boxW = 0, boxH = 0;        // its size (0 or less: no ink)
};

// What the element drawing paints through: a target for roots, bars and
// images, a glyph renderer and the copy of a glyph's ink box to the target.
class ElementPainter {
 public:
  virtual ~ElementPainter() = default;
  virtual Canvas& Target() = 0;
  // Draws text at (10, 10) of the glyph surface in the font and measures its ink.
  virtual GlyphBox RenderGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) = 0;
  // Copies the ink box of the last glyph to (x, y) of the target.
  virtual void CopyGlyph(int x, int y, const GlyphBox& box) = 0;
};

struct DrawListResult {
  bool ok = false;             // false: an element does not lie inside the list
  int drawn = 0;               // elements drawn
  Bounds bounds;               // bounds of the drawn boxes
  std::int16_t tallest = -32767;  // the largest drawn element height
  ElementHeader lastHeader{};  // header of the last element, as written back
  FontAttributes lastFont;     // font of the last glyph
  std::int16_t lastPenW = 0;   // line width of the last root or bar
  std::string error;
};

// The weight a glyph is drawn with: "t" and "∑" always 0, "z" always 500.
std::int16_t GlyphWeight(std::string_view text, std::int16_t weight);

// Draws `count` elements of list (size bytes) through the painter in the ink
// colour; drawOffset is added to both coordinates where a glyph is placed.
DrawListResult DrawElementList(std::uint8_t* list, std::size_t size, int count, ElementPainter& painter,
                               COLORREF ink, std::int16_t drawOffset);

}  // namespace velmora
