// What the line-graphic and image drawing of a font window paints through.
//
// The renderer draws roots, bars and images pixel by pixel and line by line
// into a device context; tests and tools draw the same steps into a plain
// pixel surface. Both go through this interface, so the geometry is one code.
#pragma once
#include <cstddef>  // before surface.h, which uses size_t
#include <cstdint>
#include <cstdlib>

#include "platform/core/wintypes.h"
#include "platform/desktop/surface.h"

namespace velmora {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // One pixel in a COLORREF colour (SetPixelV).
  virtual void SetPixel(int x, int y, COLORREF color) = 0;
  // A solid 1-pixel pen of the colour is made and selected for the lines that
  // follow; EndPen puts the previous pen back and deletes it.
  virtual void BeginPen(COLORREF color) = 0;
  virtual void EndPen() = 0;
  // A two-point polyline with the pen: every pixel from `from` towards `to`,
  // the final one not painted.
  virtual void Line(POINT from, POINT to) = 0;
};

// Bresenham's line from `from` towards `to` without its last pixel, as a
// Windows polyline of two points: plot(x, y) for each pixel, in order.
template <class Plot>
void ForEachLinePixel(POINT from, POINT to, Plot&& plot) {
  int x = from.x, y = from.y;
  const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  int err = dx + dy;
  while (x != to.x || y != to.y) {
    plot(x, y);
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

// A canvas over a pixel surface (0x00RRGGBB); pixels outside are dropped.
class SurfaceCanvas : public Canvas {
 public:
  explicit SurfaceCanvas(vplat::Surface& s) : s_(s) {}
  void SetPixel(int x, int y, COLORREF color) override;
  void BeginPen(COLORREF color) override { pen_ = color; }
  void EndPen() override {}
  void Line(POINT from, POINT to) override;
  int pixelsSet() const { return pixels_; }

 private:
  vplat::Surface& s_;
  COLORREF pen_ = 0;
  int pixels_ = 0;
};

}  // namespace velmora
