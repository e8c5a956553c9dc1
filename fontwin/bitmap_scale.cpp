/*
 * Scales a stored picture onto a canvas by pairing source and target positions for columns and
 * rows separately, then plotting the pixel at each crossing. DrawBitmapElement checks the header
 * against the available bytes before it asks AxisMapping for the pairs. It reports the extent of
 * what was plotted, which can be smaller than the box asked for.
 */
#include "fontwin/bitmap_scale.h"

#include "fontwin/numeric.h"
#include "ground/font_records.h"

namespace velmora {

std::vector<std::pair<int, int>> AxisMapping(int sourceSize, int targetSize) {
  std::vector<std::pair<int, int>> pairs;
  if (sourceSize < 1 || targetSize < 1) return pairs;
  const float f = static_cast<float>(static_cast<double>(targetSize) / sourceSize);
  const float rf = static_cast<float>(1.0 / f);
  // The longer axis is walked, and its last position can round past the shorter one. Going from 4
  // to 2 pixels, f is 0.5 and sources 0 to 3 go to 0, 0, 1 and 2, so the caller must drop the last
  // pair.
  if (f <= 1.0f) {
    pairs.reserve(sourceSize);
    for (int s = 0; s < sourceSize; ++s)
      pairs.emplace_back(s, static_cast<int>(RoundHalfEven(static_cast<double>(f) * s)));
  } else {
    pairs.reserve(targetSize);
    for (int t = 0; t < targetSize; ++t)
      pairs.emplace_back(static_cast<int>(RoundHalfEven(static_cast<double>(rf) * t)), t);
  }
  return pairs;
}

BitmapDraw DrawBitmapElement(Canvas& c, const std::uint8_t* element, std::size_t size, std::int16_t l,
                             std::int16_t t, std::int16_t targetW, std::int16_t targetH) {
  BitmapDraw d;
  if (element == nullptr || size < static_cast<std::size_t>(kBitmapPixelOffset)) return d;
  const ElementHeader hdr = ReadHeaderBytes(element);
  const BitmapElement img = ReadBitmapHeadBytes(element + kElementHeaderBytes);
  const int pw = img.Width, ph = img.Height;
  if (pw < 1 || ph < 1 || targetW < 1 || targetH < 1) return d;
  // An exact Length that fits in size keeps every pixel read below inside the buffer.
  if (hdr.Length != BitmapElementLength(pw, ph) || static_cast<std::size_t>(hdr.Length) > size) return d;
  const std::uint8_t* pixels = element + kBitmapPixelOffset;
  const auto cols = AxisMapping(pw, targetW);
  const auto rows = AxisMapping(ph, targetH);
  // The limits start reversed so that the first plotted pixel sets all four; if they are still
  // reversed after the loops, nothing was plotted.
  int minX = 32767, minY = 32767, maxX = -32767, maxY = -32767;
  for (const auto& [sy, ty] : rows) {
    if (sy > ph - 1 || ty > targetH - 1) continue;
    for (const auto& [sx, tx] : cols) {
      if (sx > pw - 1 || tx > targetW - 1) continue;
      const std::uint8_t* p = pixels + 3 * (static_cast<std::size_t>(pw) * sy + sx);
      // Pixels are stored blue first, while a COLORREF holds red in its low byte.
      const COLORREF color = p[2] | (p[1] << 8) | (p[0] << 16);
      const int x = l + tx, y = t + ty;
      if (x < minX) minX = x;
      if (y < minY) minY = y;
      if (x > maxX) maxX = x;
      if (y > maxY) maxY = y;
      c.SetPixel(x, y, color);
    }
  }
  if (maxX < minX) return d;
  d.drawn = true;
  d.boxW = Int16Of(maxX - minX + 1);
  d.boxH = Int16Of(maxY - minY + 1);
  return d;
}

}  // namespace velmora
