// Scaling of element boxes and element lists, the bounds of a drawing, the
// font attributes of a character element, and the size equalisation of a list
// built from recognised character boxes.
//
// Every rendering of a font window derives its current element list from the
// initial one: boxes are multiplied by the factors (an exact product of the
// 16-bit value and the single-precision factor, truncated toward zero, width
// and height at least 1), font sizes by the smaller factor and rounded down.
// The routines here work on element lists as byte blocks and check every
// element against the list before they touch it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ground/font_records.h"

namespace velmora {

// A box scaled by ScaleElementBox: left, top, width, height, right, bottom.
struct ScaledBox {
  std::int16_t l = 0, t = 0, w = 1, h = 1, r = 0, b = 0;
};

// Left = trunc(x sx), width = max(1, trunc(w sx)), right = left + width - 1;
// likewise vertically. A result outside int16 is the overflow error.
ScaledBox ScaleBox(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, float sx, float sy);

// A bounding box being gathered; empty is (32767, 32767, -32767, -32767).
struct Bounds {
  std::int32_t l = 32767, t = 32767, r = -32767, b = -32767;
  bool Empty() const { return r < l || b < t; }
  std::int32_t Width() const { return r - l + 1; }
  std::int32_t Height() const { return b - t + 1; }
  // Widens the bounds to cover the box at (left, top) of w x h pixels.
  void Extend(std::int32_t left, std::int32_t top, std::int32_t w, std::int32_t h) {
    if (left < l) l = left;
    if (left + w - 1 > r) r = left + w - 1;
    if (top < t) t = top;
    if (top + h - 1 > b) b = top + h - 1;
  }
};

// Font size of a character element after scaling: floor(size x the smaller
// factor), the product of the two single-precision values formed exactly.
std::int16_t ScaledFontHeight(float fontSize, float sx, float sy);

// Result of scaling a list.
struct ListScale {
  bool ok = false;           // false: the lists do not match or an element leaves them
  int elements = 0;          // elements scaled
  Bounds bounds;             // bounds of the scaled boxes
  ElementHeader lastHeader{};  // the header of the last element written
  std::string error;
};

// Rewrites the current list from the initial one: each header is the initial
// one with its box scaled (roots and bars keep the current list's Thickness);
// a character element keeps its current payload and takes the scaled font
// size. Image pixels are not touched. Walks `count` elements by the initial
// list's lengths; stops, with ok = false, at the first element that does not
// lie inside both lists or whose type or length differs between them.
ListScale ScaleElementList(const std::uint8_t* initial, std::size_t initialSize, std::uint8_t* current,
                           std::size_t currentSize, int count, float sx, float sy);

// Font attributes of a glyph, as the element's payload gives them.
struct FontAttributes {
  std::string faceName;      // the face before its first NUL
  std::int16_t weight = 0;
  std::int16_t italic = 0;   // 1 if the payload's Italic is not 0
  std::int16_t underline = 0;  // stored underline and strike-out are never drawn
  std::int16_t strikeOut = 0;
  std::int32_t charSet = 0;
  std::int32_t escapement = 0;
};
FontAttributes LoadFontAttributes(const TextElement& t);

// Gives elements of similar width or height a common width or height: every
// element in turn is the reference; all elements within a quarter of its width
// (4 |Wr - w| <= Wr) take the mean width, rounded to the nearest integer with
// ties to even, and likewise, separately, for heights. Returns false when the
// list's lengths do not hold `count` elements (nothing is changed then).
bool EqualizeElementSizes(std::uint8_t* list, std::size_t size, int count);

}  // namespace velmora
