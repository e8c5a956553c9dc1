#include "fontwin/canvas.h"

#include <cstdlib>

namespace velmora {

void SurfaceCanvas::SetPixel(int x, int y, COLORREF color) {
  ++pixels_;
  if (s_.Contains(x, y)) s_.At(x, y) = vplat::PixelFromColor(color);
}

// Bresenham's line without its last pixel, as a Windows polyline of two points.
void SurfaceCanvas::Line(POINT from, POINT to) {
  int x = from.x, y = from.y;
  const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  int err = dx + dy;
  while (x != to.x || y != to.y) {
    if (s_.Contains(x, y)) s_.At(x, y) = vplat::PixelFromColor(pen_);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace velmora
