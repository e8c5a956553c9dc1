// Pixel drawing of the forms layer onto a surface: a window's persistent
// image (its AutoRedraw picture), the screen clipped to a window's visible
// region, or a picture's pixels. Coordinates are the window's client pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"
#include "platform/desktop/surface.h"

namespace vforms {

struct Canvas {
  vplat::Surface* surf = nullptr;
  int ox = 0, oy = 0;       // surface position of client (0, 0)
  std::vector<RECT> clip;   // surface rectangles that may be drawn
  RECT dirty{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};  // surface coords

  // A canvas covering a whole surface.
  static Canvas Whole(vplat::Surface& s);
  bool Visible(int sx, int sy) const;
  void Plot(int x, int y, COLORREF c);   // client coordinates; clipped
  void Blend(int x, int y, COLORREF c, int alpha);  // alpha 0..255
  bool Read(int x, int y, COLORREF& c) const;  // false where not drawable
  bool Dirty() const { return dirty.right > dirty.left; }
  RECT DirtyClient() const;  // the dirty rectangle in client coordinates
  // The same canvas limited to a client rectangle, and the drawing done on
  // such a part taken back into this canvas's dirty rectangle.
  Canvas Part(const RECT& client) const;
  void TakeDirty(const Canvas& part);
};

void FillRectC(Canvas& c, const RECT& r, COLORREF color);  // right and bottom excluded
// A line from (x1, y1) to (x2, y2); the end point is drawn only with `last`.
void DrawLineC(Canvas& c, int x1, int y1, int x2, int y2, COLORREF color, bool last = false, int width = 1);
// Copies a w x h block of surface pixels (0x00RRGGBB rows of `stride`
// pixels) with its top-left corner at (x, y); clipped.
void CopyPixelsC(Canvas& c, int x, int y, const std::uint32_t* src, int stride, int w, int h);
// The same from rows of blue, green, red bytes, `stride` bytes apart.
void CopyBgrRowsC(Canvas& c, int x, int y, const std::uint8_t* src, std::size_t stride, int w, int h);
// Adds n pixels given as blue, green, red bytes to the end of px.
void AppendBgrPixels(std::vector<std::uint32_t>& px, const std::uint8_t* bgr, int n);
// A rectangle outline with both corners included.
void DrawBoxC(Canvas& c, int x1, int y1, int x2, int y2, COLORREF color);
// Raised (true) or sunken 3-D edge just inside r.
void DrawEdgeC(Canvas& c, const RECT& r, bool raised);

struct TextFont {
  std::string face = "MS UI Gothic";  // CP932
  int pixelHeight = 12;              // em height in pixels
  int weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  bool operator==(const TextFont&) const = default;
};

// Transparent text with its cell's top-left corner at (x, y).
void DrawTextC(Canvas& c, int x, int y, const std::string& cp932, const TextFont& f, COLORREF color);
SIZE MeasureText(const TextFont& f, const std::string& cp932);  // cx: advance, cy: line height
int LineHeight(const TextFont& f);
int TextAscent(const TextFont& f);  // from the top of the line to the baseline

}  // namespace vforms
