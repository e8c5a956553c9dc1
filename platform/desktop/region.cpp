// Rectangle lists: the visible regions are kept as disjoint rectangles.
#include <algorithm>

#include "platform/desktop/desktop_internal.h"

namespace vplat::detail {

void Subtract(std::vector<RECT>& region, const RECT& cut) {
  if (Empty(cut)) return;
  bool any = false;
  for (const RECT& r : region) {
    if (Intersects(r, cut)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::vector<RECT> out;
  out.reserve(region.size() + 4);
  for (const RECT& r : region) {
    if (!Intersects(r, cut)) {
      out.push_back(r);
      continue;
    }
    // Up to four pieces: the bands above and below the cut, and left and right
    // of it within the cut's rows.
    if (cut.top > r.top) out.push_back(RECT{r.left, r.top, r.right, cut.top});
    if (cut.bottom < r.bottom) out.push_back(RECT{r.left, cut.bottom, r.right, r.bottom});
    LONG top = std::max(r.top, cut.top), bottom = std::min(r.bottom, cut.bottom);
    if (cut.left > r.left) out.push_back(RECT{r.left, top, cut.left, bottom});
    if (cut.right < r.right) out.push_back(RECT{cut.right, top, r.right, bottom});
  }
  region.swap(out);
}

void IntersectRegion(std::vector<RECT>& region, const RECT& clip) {
  std::vector<RECT> out;
  for (const RECT& r : region) {
    RECT i = Intersect(r, clip);
    if (!Empty(i)) out.push_back(i);
  }
  region.swap(out);
}

}  // namespace vplat::detail
