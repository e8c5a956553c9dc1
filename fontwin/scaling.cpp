/*
 * Scales drawing elements stored as packed byte lists and evens out their box sizes.
 * ScaleElementList walks the initial and current lists in step, passing boxes through ScaleBox and
 * character sizes through ScaledFontHeight. Since it starts from the initial list each time,
 * repeated scalings do not pile up rounding losses. EqualizeElementSizes instead changes its one
 * list in place, once ElementOffsets has accepted the lengths.
 */
#include "fontwin/scaling.h"

#include <cmath>
#include <vector>

#include "fontwin/numeric.h"

namespace velmora {

// Position and size are truncated separately, so boxes that touch may part: at factor 1.5, x = 1,
// w = 1 gives pixel 1 alone, while its neighbour at x = 2 moves to 3.
ScaledBox ScaleBox(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h, float sx, float sy) {
  ScaledBox s;
  // The products of a 16-bit value and a single are exact in double precision.
  s.l = TruncInt16(static_cast<double>(x) * static_cast<double>(sx));
  s.w = TruncInt16(static_cast<double>(w) * static_cast<double>(sx));
  if (s.w < 1) s.w = 1;
  // The right edge is inclusive, hence the -1; the sum is formed as int so that Int16Of gets the
  // full value before narrowing.
  s.r = Int16Of(static_cast<int>(s.l) + s.w - 1);
  s.t = TruncInt16(static_cast<double>(y) * static_cast<double>(sy));
  s.h = TruncInt16(static_cast<double>(h) * static_cast<double>(sy));
  if (s.h < 1) s.h = 1;
  s.b = Int16Of(static_cast<int>(s.t) + s.h - 1);
  return s;
}

// The smaller factor keeps a glyph from outgrowing its box in either direction: size 25 with
// factors 1.5 and 0.75 gives 18.75, stored as 18.
std::int16_t ScaledFontHeight(float fontSize, float sx, float sy) {
  const float f = sy < sx ? sy : sx;
  // Two singles multiply exactly in double precision.
  return FloorInt16(static_cast<double>(fontSize) * static_cast<double>(f));
}

ListScale ScaleElementList(const std::uint8_t* initial, std::size_t initialSize, std::uint8_t* current,
                           std::size_t currentSize, int count, float sx, float sy) {
  ListScale res;
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    if (initialSize < pos + kElementHeaderBytes || currentSize < pos + kElementHeaderBytes) {
      res.error = "element " + std::to_string(i) + " lies past the end of a list";
      return res;
    }
    ElementHeader hdr = ReadHeaderBytes(initial + pos);
    const ElementHeader cur = ReadHeaderBytes(current + pos);
    // The check above ensures pos is within both sizes, so these subtractions cannot wrap; a
    // negative length is rejected before the casts.
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > initialSize - pos ||
        static_cast<std::size_t>(hdr.Length) > currentSize - pos) {
      res.error = "element " + std::to_string(i) + " has a bad length " + std::to_string(hdr.Length);
      return res;
    }
    if (cur.Type != hdr.Type || cur.Length != hdr.Length) {
      res.error = "element " + std::to_string(i) + " differs between the initial and current list";
      return res;
    }
    if (hdr.Type == kTypeText && hdr.Length < kTextElementLength) {
      res.error = "element " + std::to_string(i) + " is a text element of length " + std::to_string(hdr.Length);
      return res;
    }
    const ScaledBox box = ScaleBox(hdr.X, hdr.Y, hdr.W, hdr.H, sx, sy);
    res.bounds.Extend(box.l, box.t, box.w, box.h);
    hdr.X = box.l;
    hdr.Y = box.t;
    hdr.W = box.w;
    hdr.H = box.h;
    if (hdr.Kind == kKindSquareRoot || hdr.Kind == kKindHorizontalBar || hdr.Kind == kKindVerticalBar) {
      hdr.Thickness = cur.Thickness;  // the current list's line width survives
    }
    WriteHeaderBytes(hdr, current + pos);
    res.lastHeader = hdr;
    if (hdr.Type == kTypeText) {
      const TextElement from = ReadTextBytes(initial + pos + kElementHeaderBytes);
      TextElement text = ReadTextBytes(current + pos + kElementHeaderBytes);
      text.FontSize = static_cast<float>(ScaledFontHeight(from.FontSize, sx, sy));
      WriteTextBytes(text, current + pos + kElementHeaderBytes);
    }
    pos += static_cast<std::size_t>(hdr.Length);
    ++res.elements;
  }
  res.ok = true;
  return res;
}

FontAttributes LoadFontAttributes(const TextElement& t) {
  FontAttributes a;
  a.faceName = GetTextField(t.Face);
  a.weight = t.Weight;
  a.italic = t.Italic != 0 ? 1 : 0;
  a.underline = 0;
  a.strikeOut = 0;
  a.charSet = t.CharSet;
  a.escapement = 0;
  return a;
}

namespace {

// Offsets of the headers of `count` elements, or empty when they do not fit.
bool ElementOffsets(const std::uint8_t* list, std::size_t size, int count, std::vector<std::size_t>& out) {
  out.clear();
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    if (size < pos + kElementHeaderBytes) return false;
    const ElementHeader h = ReadHeaderBytes(list + pos);
    // A length of at least one header also guarantees that the walk moves forward.
    if (h.Length < kElementHeaderBytes || static_cast<std::size_t>(h.Length) > size - pos) return false;
    out.push_back(pos);
    pos += static_cast<std::size_t>(h.Length);
  }
  return true;
}

// For ref 20 this accepts 15 to 25. It is not symmetric: ref 15 accepts only 12 to 18, so not 20.
// Ref 0 matches only 0, and a negative ref matches nothing.
bool Similar(int ref, int v) { return 4 * std::abs(ref - v) <= ref; }

}  // namespace

// Later references see the sizes written by earlier ones, so element order matters. Widths 10, 12,
// 14 become 11, 11, 14 with the first as reference, stay so with the second, and end as 12, 12, 12
// with the third.
bool EqualizeElementSizes(std::uint8_t* list, std::size_t size, int count) {
  std::vector<std::size_t> at;
  if (!ElementOffsets(list, size, count, at)) return false;
  for (std::size_t r = 0; r < at.size(); ++r) {
    const ElementHeader ref = ReadHeaderBytes(list + at[r]);
    // Copies taken before any write: the second pass overwrites the reference too, yet must select
    // the same elements as the first.
    const int wr = ref.W, hr = ref.H;
    long long wSum = 0, hSum = 0;
    int wCount = 0, hCount = 0;
    for (std::size_t pos : at) {
      const ElementHeader e = ReadHeaderBytes(list + pos);
      if (Similar(wr, e.W)) {
        wSum += e.W;
        ++wCount;
      }
      if (Similar(hr, e.H)) {
        hSum += e.H;
        ++hCount;
      }
    }
    // The reference passes its own tests unless its size is negative.
    if (wCount == 0 && hCount == 0) continue;
    // The 0 for an empty group is never stored, as the count is tested again before writing.
    const std::int16_t wMean = wCount ? CInt16(static_cast<double>(wSum) / wCount) : 0;
    const std::int16_t hMean = hCount ? CInt16(static_cast<double>(hSum) / hCount) : 0;
    for (std::size_t pos : at) {
      ElementHeader e = ReadHeaderBytes(list + pos);
      if (wCount && Similar(wr, e.W)) e.W = wMean;
      if (hCount && Similar(hr, e.H)) e.H = hMean;
      WriteHeaderBytes(e, list + pos);
    }
  }
  return true;
}

}  // namespace velmora
