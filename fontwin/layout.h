// Layout rules of a new font window: the margin round the content, the box
// written into the state slots, generated window names and the auto-redraw
// threshold.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/font_records.h"

namespace velmora {

// Margin on every side: 2; 0 when the window holds a bitmap element and is
// not a fraction; 4 for a window of one element whose kind (as the working
// header holds it) is a horizontal or vertical bar.
std::int16_t LayoutMargin(const FontWindowRecord& rec, int headerKind);

// A state's margins (both pairs) and content size.
void StoreBox(WindowState& st, std::int16_t marginX, std::int16_t marginY, std::int16_t boxW,
              std::int16_t boxH);

// Generated window name: type code, YY, MM, DD, "_" and the sequence number
// in at least three digits ("Symbol260102_000"; number 1000 gives four).
std::string MakeWindowName(std::string_view typeCode, std::string_view yy, std::string_view mm,
                           std::string_view dd, int seq);

// Auto-redraw is asked for when the content area exceeds 10,000 pixels.
inline bool AboveAutoRedrawArea(long long w, long long h) { return w * h > 10000; }

}  // namespace velmora
