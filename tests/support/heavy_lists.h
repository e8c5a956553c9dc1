// Character lists that ask for the most drawing, in families of one
// parameter, for the tests and the benchmark of the drawing bound: glyphs far
// larger than their boxes, bold and italic, in many faces and sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fontwin/textplan.h"
#include "ground/font_records.h"
#include "tests/support/text_element.h"

namespace progstart {

struct HeavyList {
  std::vector<std::uint8_t> bytes;
  int count = 0;
  void Add(const std::vector<std::uint8_t>& e) {
    bytes.insert(bytes.end(), e.begin(), e.end());
    ++count;
  }
};

// One character element in a box of 1 x 1 at (x, y).
inline std::vector<std::uint8_t> GlyphElement(const std::string& text, float size, std::string_view face,
                                              bool bold, bool italic, std::uint8_t charSet, int x = 0, int y = 0) {
  velmora::TextElement t{};
  velmora::SetTextField(t.Text, text);
  t.FontSize = size;
  t.Weight = bold ? 700 : 400;
  t.Italic = italic ? 1 : 0;
  t.CharSet = charSet;
  velmora::SetTextField(t.Face, face);
  return TextElementRecord(TextHeader(x, y, 1, 1, velmora::kKindCharacter, 0), t);
}

// The n-th kanji of the first row of level 1 (亜, 唖, 娃, ...), n < 94.
inline std::string Kanji(int n) { return std::string{'\x88', static_cast<char>(0x9F + n)}; }

// `count` distinct bold italic Mincho kanji of sizes `size` down, by one,
// from the `first` kanji on.
inline HeavyList BigKanji(int size, int count = 30, int first = 0) {
  HeavyList l;
  for (int i = 0; i < count; ++i)
    l.Add(GlyphElement(Kanji((first + i) % 94), static_cast<float>(size - i), velmora::cp932::kMincho, true, true,
                       128));
  return l;
}

// One bold italic "W" of a size, its box far off from the content origin.
inline HeavyList BigLetter(int size) {
  HeavyList l;
  l.Add(GlyphElement("W", static_cast<float>(size), velmora::kFaceTimes, true, true, 0, -1200, -600));
  return l;
}

// `count` one-character elements cycling through `sizes` sizes, the three
// faces, bold and italic, on a grid of 100 x 100 pixels.
inline HeavyList ManyFonts(int count, int sizes) {
  const std::string_view faces[] = {velmora::kFaceTimes, velmora::kFaceGothic, velmora::cp932::kMincho};
  const std::string texts[] = {"x", "\x82\xA0", Kanji(0)};
  HeavyList l;
  for (int i = 0; i < count; ++i) {
    const int f = i % 3;
    l.Add(GlyphElement(texts[f], static_cast<float>(i % sizes), faces[f], i / 3 % 2 == 1, i / 6 % 2 == 1,
                       f == 0 ? 0 : 128, i % 10 * 10, i / 10 % 10 * 10));
  }
  return l;
}

// `count` italic "x" whose sizes cycle through 0 .. 65.
inline HeavyList CyclingSizes(int count) {
  HeavyList l;
  for (int i = 0; i < count; ++i)
    l.Add(GlyphElement("x", static_cast<float>(i % 66), velmora::kFaceTimes, false, true, 0, i % 10 * 10,
                       i / 10 % 10 * 10));
  return l;
}

// `count` elements of `text` at (0, 0), each in a face name of its own (none
// of them installed; the `first` on), bold and italic or plain, sizes cycling
// 1 .. `sizes`.
inline HeavyList OwnFaces(int count, const std::string& text, int sizes, bool boldItalic, int first = 0) {
  HeavyList l;
  for (int i = 0; i < count; ++i) {
    const std::string face = "Face " + std::to_string(100000 + first + i);
    l.Add(GlyphElement(text, static_cast<float>(1 + i % sizes), face, boldItalic, boldItalic, 128));
  }
  return l;
}

// Fifteen kanji, 亜 to 旭.
inline std::string FifteenKanji() {
  std::string s;
  for (int i = 0; i < 15; ++i) s += Kanji(i);
  return s;
}

// `count` elements of one kanji in the Latin face, which has none (each is
// drawn from the fallback face at its size), sizes cycling 10 .. 10 + `sizes` - 1.
inline HeavyList KanjiInLatinFace(int count, int sizes) {
  HeavyList l;
  for (int i = 0; i < count; ++i)
    l.Add(GlyphElement(Kanji(0), static_cast<float>(10 + i % sizes), velmora::kFaceTimes, false, false, 0,
                       i % 10 * 10, i / 10 % 10 * 10));
  return l;
}

// The largest parameter from lo (accepted) to hi whose list `accepts` takes,
// for a family whose drawing grows with its parameter.
template <class Make, class Accepts>
int LargestAccepted(Make make, int lo, int hi, Accepts accepts) {
  if (accepts(make(hi))) return hi;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    (accepts(make(mid)) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace progstart
