// A 32-bit pixel surface: the screen framebuffer, a window's persistent image,
// a bitmap's pixels. Pixels are 0x00RRGGBB (blue in the lowest byte in memory,
// like a 32-bit DIB row), so COLORREF values must be converted with the helpers.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/wintypes.h"

namespace vplat {

constexpr std::uint32_t PixelFromColor(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr COLORREF ColorFromPixel(std::uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> px;  // row-major, top row first

  Surface() = default;
  Surface(int w, int h, std::uint32_t fill = 0x00FFFFFF)
      : width(w), height(h), px(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0), fill) {}
  void Resize(int w, int h, std::uint32_t fill = 0x00FFFFFF);  // keeps the overlapping part

  // A part of a resized surface that its caller writes as the surface is made
  // instead of the kept pixels or the fill (which it would write over):
  // `rect` cut to the new size, whose rows are added top row first by
  // append(px, y, x0, x1) with the pixels of row y from column x0 up to x1, at
  // the end of px.
  struct Cover {
    RECT rect{};
    std::function<void(std::vector<std::uint32_t>& px, int y, int x0, int x1)> append;
  };
  // Resize with `cover` written in its place; each pixel of the new surface
  // is written once.
  void Resize(int w, int h, std::uint32_t fill, const Cover& cover);
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t& At(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  std::uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

}  // namespace vplat
