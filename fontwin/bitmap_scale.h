// Drawing an image element scaled to its box by nearest neighbour.
//
// Each axis is mapped on its own: an axis that shrinks (or keeps its size)
// walks the source pixels and sends each to round(f x s); an axis that grows
// walks the target pixels and takes each from round(s / f), a source position
// that rounds past the picture being skipped. Factors and their reciprocals
// are singles, products are exact, rounding is to the nearest with ties to
// even. Rows are the outer loop; a later source pixel overwrites an earlier one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fontwin/canvas.h"

namespace velmora {

struct BitmapDraw {
  bool drawn = false;      // false: the element's picture is damaged and was skipped
  std::int16_t boxW = 0;   // extent of the plotted pixels
  std::int16_t boxH = 0;
};

// element: the element's first header byte, `size` bytes of it available.
// The picture must be at least 1 x 1 and the element's Length must be exactly
// 24 + 3 w h and lie inside `size`; otherwise nothing is drawn.
BitmapDraw DrawBitmapElement(Canvas& c, const std::uint8_t* element, std::size_t size, std::int16_t l,
                             std::int16_t t, std::int16_t targetW, std::int16_t targetH);

// The (source, target) position pairs of one axis of P source pixels drawn
// into T target pixels.
std::vector<std::pair<int, int>> AxisMapping(int sourceSize, int targetSize);

}  // namespace velmora
