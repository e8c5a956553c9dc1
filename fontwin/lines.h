// Square-root signs, horizontal and vertical bars: character elements of kind
// 8, 9 and 10 that are drawn from their box and line thickness, not from a font.
//
// A root sign is the 8-point template scaled to the box and painted as square
// dots of the line width; a bar is as many 1-pixel rows (or columns) as the line
// width. A Thickness of 1 to 3 is that many pixels; 100 and above is automatic:
// the width follows the box at every drawing and 100 + width is written back
// into the header when it fits the byte.
#pragma once
#include <array>
#include <cstdint>

#include "fontwin/canvas.h"
#include "ground/font_records.h"

namespace velmora {

// The root template: 8 points in a 37 x 18 box, y downward.
constexpr int kRootPointCount = 8;
constexpr int kRootTemplateW = 37;
constexpr int kRootTemplateH = 18;
constexpr std::array<POINT, kRootPointCount> kRootTemplate = {
    {{0, 11}, {2, 9}, {2, 9}, {7, 17}, {7, 17}, {9, 0}, {9, 0}, {36, 0}}};

// The line width of a root or bar in a box of targetW x targetH. Automatic
// widths: a root (w + h) / 40 rounded half away from zero, a horizontal bar its
// height, a vertical bar its width; 100 + width is stored back into Thickness
// when it is at most 255. A Thickness of 0 or 4 to 99 draws 1 pixel wide.
std::int16_t ComputeLineWidth(ElementHeader& hdr, std::int16_t targetW, std::int16_t targetH);

// The root template scaled to a box: the 8 points relative to the box's corner
// and the box they span (largest x and y + 1).
struct RootShape {
  std::array<POINT, kRootPointCount> points{};
  std::int16_t boxW = 0, boxH = 0;
};
RootShape ScaleRootTemplate(std::int16_t targetW, std::int16_t targetH);

// What a drawing step drew: the line width, the box it reports, and the target
// box as the step leaves it (a bar's thickness replaces its height or width).
struct LineResult {
  std::int16_t penW = 0;
  std::int16_t boxW = 0, boxH = 0;
  std::int16_t targetW = 0, targetH = 0;
};

// A segment of square dots from a to b, stepping along the longer axis (x on
// equal spans) with halves rounded away from zero. Each dot is penW x penW
// pixels with its top-left corner 2 pixels right of and below its point.
void DrawThickLine(Canvas& c, POINT a, POINT b, int penW, COLORREF ink);
void PlotSquareDot(Canvas& c, int x, int y, int penW, COLORREF ink);

// The root sign in the box (l, t, w, h); hdr supplies Kind and Thickness and
// receives an automatic width.
LineResult DrawRootSign(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                        ElementHeader& hdr, COLORREF ink);
// penW rows from (l, t) down, each a polyline from l to l + w - 1.
LineResult DrawHorizontalBar(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                             ElementHeader& hdr, COLORREF ink);
// penW columns from (l, t) right, each a polyline from t to t + h - 1.
LineResult DrawVerticalBar(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                           ElementHeader& hdr, COLORREF ink);

}  // namespace velmora
