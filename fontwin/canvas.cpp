/*
 * Paints pixels and lines into a memory surface, testing each point against its edges.
 */
#include "fontwin/canvas.h"

namespace velmora {

void SurfaceCanvas::SetPixel(int x, int y, COLORREF color) {
  // Counted before the bounds test, so dropped pixels are included; Line adds nothing.
  ++pixels_;
  if (s_.Contains(x, y)) s_.At(x, y) = vplat::PixelFromColor(color);
}

void SurfaceCanvas::Line(POINT from, POINT to) {
  ForEachLinePixel(from, to, [&](int x, int y) {
    if (s_.Contains(x, y)) s_.At(x, y) = vplat::PixelFromColor(pen_);
  });
}

}  // namespace velmora
