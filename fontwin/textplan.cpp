/*
 * Turns typed or recognised CP932 text into the values of a text element: font, box size, kind and
 * the symbol to draw. Typed text is first checked, cut to length and marked as single-byte or not,
 * and that mark picks the font in the plan. Roots and bars are drawn as line graphics, so each of
 * the building functions picks them out from ordinary characters. The two functions that fill
 * elements also keep the record's root and bar counts in step.
 */
#include "fontwin/textplan.h"

#include <algorithm>
#include <initializer_list>

namespace velmora {

namespace {

// Bytes 0xA1 to 0xDF fall between the two ranges because CP932 uses them for single-byte katakana.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool OneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

int Cp932CharCount(std::string_view s) {
  int n = 0;
  // A lead byte with nothing after it counts as one character, so the index never steps past the
  // end.
  for (std::size_t i = 0; i < s.size(); ++n) i += (IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
  return n;
}

// Empty text counts as blank, so PrepareTypedText does not accept it.
bool IsBlankText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ') {
      ++i;
    } else if (s.substr(i, 2) == cp932::kIdeographicSpace) {
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

TypedText PrepareTypedText(std::string_view entry) {
  TypedText t;
  if (IsBlankText(entry)) return t;
  t.text = std::string(entry.substr(0, Cp932CutLength(entry, kTypedTextMaxBytes)));
  // Equal counts mean no double-byte character: "ab" is 2 characters in 2 bytes and gives 1, while
  // one kanji is 1 in 2 and gives 0.
  t.singleByte = Cp932CharCount(t.text) == static_cast<int>(t.text.size()) ? 1.0f : 0.0f;
  if (t.text.find('\\') != std::string::npos) t.singleByte = 0.0f;
  t.accepted = true;
  return t;
}

TextElementPlan PlanTextElement(std::string_view newText, float singleByte, int kind, std::int16_t barWidth) {
  TextElementPlan p;
  p.newText = std::string(newText);
  p.singleByte = singleByte;
  p.kind = kind;
  if (p.newText == "\x81\x45" || p.newText == "\x81\x44") {  // ・ ．
    p.newText = ".";
    p.singleByte = 1.0f;
  } else if (p.newText == "\x81\x43") {  // ，
    p.newText = ",";
    p.singleByte = 1.0f;
  }
  if (p.singleByte == 1.0f) {
    p.face = std::string(kFaceTimes);
    p.charSet = 0;
    p.italic = 1;
    p.fontH = 22;
  } else {
    p.face = std::string(cp932::kMincho);
    p.charSet = 128;
    p.italic = 0;
    p.fontH = 16;
  }
  p.symbolText = p.newText;
  // _ - ￣ ＿ ー ― ‐ －
  if (OneOf(p.symbolText, {"_", "-", "\x81\x50", "\x81\x51", "\x81\x5B", "\x81\x5C", "\x81\x5D", cp932::kHBar})) {
    p.symbolText = std::string(cp932::kHBar);
    p.kind = kKindHorizontalBar;
    p.boxW = barWidth;
    p.boxH = 1;
    p.lineGraphic = true;
  } else if (OneOf(p.symbolText, {"|", cp932::kVBar})) {
    p.symbolText = std::string(cp932::kVBar);
    p.kind = kKindVerticalBar;
    p.boxW = 1;
    p.boxH = 16;
    p.lineGraphic = true;
  } else if (p.symbolText == cp932::kRoot) {
    p.kind = kKindSquareRoot;
    p.boxW = 37;
    p.boxH = 18;
    p.lineGraphic = true;
  }
  return p;
}

// Any symbol other than the root and the horizontal bar is made a vertical bar. A horizontal bar's
// W and a vertical bar's H keep the caller's values, as do position and Length.
std::string MakeLineElement(std::string_view symbolText, ElementHeader& hdr, TextElement& text,
                            FontWindowRecord& rec) {
  std::string_view face;
  hdr.Type = kTypeText;
  if (symbolText == cp932::kRoot) {
    hdr.Kind = kKindSquareRoot;
    hdr.W = 37;
    hdr.H = 18;
    face = kFaceRoot;
    StoreByte(rec.RootCount, rec.RootCount + 1L);
  } else if (symbolText == cp932::kHBar) {
    hdr.Kind = kKindHorizontalBar;
    hdr.H = 1;
    face = kFaceHBar;
    StoreByte(rec.HBarCount, rec.HBarCount + 1L);
  } else {
    hdr.Kind = kKindVerticalBar;
    hdr.W = 1;
    face = kFaceVBar;
    StoreByte(rec.VBarCount, rec.VBarCount + 1L);
  }
  SetTextField(text.Text, symbolText);
  SetTextField(text.Face, face);
  text.LineGraphic = 1;
  return std::string(face);
}

void MakeCharBoxElement(std::string_view ch, int x, int y, int w, int h, ElementHeader& hdr,
                        TextElement& text, FontWindowRecord& rec) {
  hdr = ElementHeader{};
  text = TextElement{};
  hdr.Type = kTypeText;
  hdr.Length = kTextElementLength;
  hdr.X = static_cast<std::int16_t>(x);
  hdr.Y = static_cast<std::int16_t>(y);
  // Boxes narrower or lower than 8 are widened to 8, so the font size below never comes from a
  // zero height.
  hdr.W = static_cast<std::int16_t>(std::max(w, 8));
  hdr.H = static_cast<std::int16_t>(std::max(h, 8));
  hdr.Kind = kKindCharacter;
  SetTextField(text.Text, ch);
  const bool single = ch.size() == 1;
  SetTextField(text.Face, single ? kFaceTimes : kFaceGothic);
  text.CharSet = single ? 0 : 128;
  text.Italic = single ? 1 : 0;
  // A character starts at a size whose ink roughly fills its box: Latin
  // capitals and digits take about 70 % of the cell, kana and kanji about 90 %.
  text.FontSize = static_cast<float>(single ? hdr.H * 1.4 : hdr.H * 1.1);
  std::string_view face;
  if (ch == cp932::kRoot) {
    hdr.Kind = kKindSquareRoot;
    face = kFaceRoot;
    StoreByte(rec.RootCount, rec.RootCount + 1L);
  } else if (ch == cp932::kHBar) {
    hdr.Kind = kKindHorizontalBar;
    face = kFaceHBar;
    StoreByte(rec.HBarCount, rec.HBarCount + 1L);
  } else if (ch == cp932::kVBar) {
    hdr.Kind = kKindVerticalBar;
    face = kFaceVBar;
    StoreByte(rec.VBarCount, rec.VBarCount + 1L);
  }
  // A face was set only for a root or bar; the character font values are then replaced, but the
  // box keeps its given size.
  if (!face.empty()) {
    SetTextField(text.Face, face);
    text.CharSet = 128;
    text.Italic = 0;
    text.LineGraphic = 1;
    text.FontSize = 0.0f;
    hdr.Thickness = 1;
  }
  rec.TypeBits |= kTypeText;
}

}  // namespace velmora
