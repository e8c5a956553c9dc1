// Text elements as the font windows' lists hold them, built field by field
// for the tests and benchmarks that hand a list to the program.
#pragma once
#include <cstdint>
#include <vector>

#include "ground/font_records.h"

namespace progstart {

// The header of a text element with box (x, y) w x h.
inline velmora::ElementHeader TextHeader(int x, int y, int w, int h, std::uint8_t kind, std::uint8_t thickness) {
  velmora::ElementHeader hd{};
  hd.Type = velmora::kTypeText;
  hd.Length = velmora::kTextElementLength;
  hd.X = static_cast<std::int16_t>(x);
  hd.Y = static_cast<std::int16_t>(y);
  hd.W = static_cast<std::int16_t>(w);
  hd.H = static_cast<std::int16_t>(h);
  hd.Kind = kind;
  hd.Thickness = thickness;
  return hd;
}

// The element's bytes: its header, then its text record.
inline std::vector<std::uint8_t> TextElementRecord(const velmora::ElementHeader& hd, const velmora::TextElement& t) {
  std::vector<std::uint8_t> e(velmora::kTextElementLength);
  velmora::WriteHeaderBytes(hd, e.data());
  velmora::WriteTextBytes(t, e.data() + velmora::kElementHeaderBytes);
  return e;
}

// An image element of pw x ph pixels (all zero) in the box (x, y) w x h.
inline std::vector<std::uint8_t> ImageElementRecord(int pw, int ph, int x, int y, int w, int h) {
  std::vector<std::uint8_t> e(static_cast<std::size_t>(velmora::BitmapElementLength(pw, ph)));
  velmora::ElementHeader hd{};
  hd.Type = velmora::kTypeBitmap;
  hd.Length = static_cast<std::int32_t>(e.size());
  hd.X = static_cast<std::int16_t>(x);
  hd.Y = static_cast<std::int16_t>(y);
  hd.W = static_cast<std::int16_t>(w);
  hd.H = static_cast<std::int16_t>(h);
  velmora::WriteHeaderBytes(hd, e.data());
  velmora::BitmapElement b{};
  b.Width = static_cast<std::int16_t>(pw);
  b.Height = static_cast<std::int16_t>(ph);
  velmora::WriteBitmapHeadBytes(b, e.data() + velmora::kElementHeaderBytes);
  return e;
}

}  // namespace progstart
