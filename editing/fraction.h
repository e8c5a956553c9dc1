// The fraction builder: the numerator of EDIT7 and the denominator of EDIT8
// become one font window (origin 8) holding three elements, the numerator
// centred above a horizontal bar 8 pixels wider than the wider part and the
// denominator centred below it, at (224, 8) of the main form.
//
// Each part is first made as an ordinary text font window in the reserved
// numbers 1490 (numerator), 1491 (denominator) and 1492 (bar); their pictures
// are assembled on one canvas, their elements gathered into the new window,
// and the part windows closed again.
#pragma once
#include <cstdint>
#include <string_view>

namespace velmora::editing {

// Event 31 with both edits holding text. A part of only blanks, or one that
// draws no ink, is refused with the beep and nothing is made; so is a new
// window when the window table is full. A part longer than 28 bytes is cut
// there (never inside a double-byte character).
void BuildFraction();

// Where the parts lie in the fraction's content (pixels from its top-left).
struct FractionLayout {
  int width = 0;   // of the content and the bar: the wider part + 8
  int height = 0;  // numerator + denominator + 5
  int numX = 0;    // (width - numerator width) / 2, halves to even
  int denX = 0;
  int denY = 0;    // numerator height + 5
  int barY = 0;    // numerator height + 2
};
FractionLayout LayOutFraction(int numW, int numH, int denW, int denH);

// 1.0 (both parts single-byte: "Times New Roman" italic) unless either text
// holds a double-byte character or a "\" byte anywhere; then 0.0.
float FractionPresentation(std::string_view numerator, std::string_view denominator);

// The reserved numbers of the part windows.
constexpr int kFractionNumWin = 1490;
constexpr int kFractionDenWin = 1491;
constexpr int kFractionBarWin = 1492;

}  // namespace velmora::editing
