/*
 * Works out a font window's margin, copies one box into its state slots and builds its generated
 * name.
 */
#include "fontwin/layout.h"

#include <cstdio>

namespace velmora {

std::int16_t LayoutMargin(const FontWindowRecord& rec, int headerKind) {
  std::int16_t m = 2;
  if (rec.Origin != kOriginFraction && (rec.TypeBits & kTypeBitmap) != 0) m = 0;
  // Tested last, so a lone bar gets 4 even where the bitmap rule has just set 0.
  if (rec.ElementCount == 1 && (headerKind == kKindHorizontalBar || headerKind == kKindVerticalBar)) m = 4;
  return m;
}

void StoreBox(WindowState& st, std::int16_t marginX, std::int16_t marginY, std::int16_t boxW,
              std::int16_t boxH) {
  st.InsetX = marginX;
  st.InsetY = marginY;
  st.InsetCopyX = marginX;
  st.InsetCopyY = marginY;
  st.ContentW = boxW;
  st.ContentH = boxH;
}

std::string MakeWindowName(std::string_view typeCode, std::string_view yy, std::string_view mm,
                           std::string_view dd, int seq) {
  char digits[16];
  // A negative seq prints as 000; the longest int, ten digits, fits the buffer.
  std::snprintf(digits, sizeof digits, "%03d", seq < 0 ? 0 : seq);
  std::string name;
  name.reserve(24);
  name.append(typeCode).append(yy).append(mm).append(dd).append("_").append(digits);
  return name;
}

}  // namespace velmora
