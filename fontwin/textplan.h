// The decisions behind a one-element text font window, apart from drawing:
// the typed text as the text entry hands it on, the look-alike substitutions,
// the font, the line graphics ("√", "－", "｜") and their element fields.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/font_records.h"

namespace velmora {

// Code page 932 texts the text windows compare with.
namespace cp932 {
inline constexpr std::string_view kRoot = "\x81\xE3";        // √
inline constexpr std::string_view kHBar = "\x81\x7C";        // －
inline constexpr std::string_view kVBar = "\x81\x62";        // ｜
inline constexpr std::string_view kMincho = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";  // ＭＳ 明朝
inline constexpr std::string_view kSigma = "\x87\x94";       // ∑
inline constexpr std::string_view kIdeographicSpace = "\x81\x40";
}  // namespace cp932

inline constexpr std::string_view kFaceTimes = "Times New Roman";
inline constexpr std::string_view kFaceGothic = "MS UI Gothic";
inline constexpr std::string_view kFaceRoot = "Square Root";
inline constexpr std::string_view kFaceHBar = "Horizontal Line";
inline constexpr std::string_view kFaceVBar = "Vertical Line";

// Typed text accepted by the text entry: cut to 28 bytes on a character
// boundary, single-byte when it holds no double-byte character and no "\".
struct TypedText {
  bool accepted = false;     // false: empty or only blanks (refused with the beep)
  std::string text;
  float singleByte = 0.0f;   // 1.0 single-byte text
};
constexpr std::size_t kTypedTextMaxBytes = 28;
TypedText PrepareTypedText(std::string_view entry);

// Number of characters of a code page 932 text (a double-byte character counts one).
int Cp932CharCount(std::string_view s);
// True when the text is empty or holds nothing but ASCII and ideographic blanks.
bool IsBlankText(std::string_view s);

// How a one-element text window's element is made.
struct TextElementPlan {
  std::string newText;       // the text after the "・" "．" "，" substitutions
  float singleByte = 0.0f;   // the selector after those substitutions
  std::string symbolText;    // the element's text after the bar mappings
  int kind = 0;              // the header's kind: the caller's, or 8, 9, 10
  bool lineGraphic = false;  // "√", "－" or "｜"
  std::int16_t boxW = 0, boxH = 0;  // a line graphic's picture size
  // The font (and the element's payload fields).
  std::string face;
  std::uint8_t charSet = 128;
  std::int16_t italic = 0;
  std::int16_t fontH = 16;
};
// newText and singleByte as the caller set them; kind the caller's
// NewElemKind; barWidth the length a horizontal bar takes (16 through the
// first entry).
TextElementPlan PlanTextElement(std::string_view newText, float singleByte, int kind, std::int16_t barWidth);

// Turns the element in hdr / text into the line graphic symbolText names:
// "√" kind 8 37 x 18 "Square Root"; "－" kind 9, height 1, "Horizontal Line";
// anything else kind 10, width 1, "Vertical Line". Raises the matching count
// of rec (a count at 255 stays there) and returns the face name.
std::string MakeLineElement(std::string_view symbolText, ElementHeader& hdr, TextElement& text,
                            FontWindowRecord& rec);

// The element a recognised character box becomes: Kind, Face, CharSet,
// Italic and LineGraphic by the character, the box at (x, y) at least 8 x 8.
// Raises RootCount, HBarCount or VBarCount of rec for a root or bar.
void MakeCharBoxElement(std::string_view ch, int x, int y, int w, int h, ElementHeader& hdr,
                        TextElement& text, FontWindowRecord& rec);

}  // namespace velmora
