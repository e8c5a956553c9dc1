// Surface resizing.
#include <algorithm>

#include "platform/desktop/surface.h"

namespace vplat {

void Surface::Resize(int w, int h, std::uint32_t fill) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == width && h == height) return;
  std::vector<std::uint32_t> next(static_cast<size_t>(w) * h, fill);
  int cw = std::min(w, width), ch = std::min(h, height);
  for (int y = 0; y < ch; ++y) {
    std::copy_n(px.begin() + static_cast<long>(y) * width, cw, next.begin() + static_cast<long>(y) * w);
  }
  px.swap(next);
  width = w;
  height = h;
}

}  // namespace vplat
