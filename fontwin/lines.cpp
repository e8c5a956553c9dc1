#include "fontwin/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fontwin/numeric.h"
#include "platform/core/cputime.h"

namespace velmora {

std::int16_t ComputeLineWidth(ElementHeader& hdr, std::int16_t targetW, std::int16_t targetH) {
  const int thickness = hdr.Thickness;
  if (thickness >= 1 && thickness <= 3) return static_cast<std::int16_t>(thickness);
  if (thickness < 100) return 1;  // no width rule: the width a new line graphic starts with
  std::int16_t pen;
  switch (hdr.Kind) {
    case kKindSquareRoot:
      pen = Int16Of(RoundHalfAway((static_cast<double>(targetW) + targetH) / 40.0));
      break;
    case kKindHorizontalBar:
      pen = targetH;
      break;
    default:
      pen = targetW;
      break;
  }
  StoreByte(hdr.Thickness, 100L + pen);
  return pen;
}

RootShape ScaleRootTemplate(std::int16_t targetW, std::int16_t targetH) {
  RootShape s;
  // The factors are singles; a quotient of integers is formed in double first.
  float fx = static_cast<float>((targetW - 1.0) / (kRootTemplateW - 1));
  float fy = static_cast<float>((targetH - 1.0) / (kRootTemplateH - 1));
  const float aspect = static_cast<float>(static_cast<double>(targetW) / targetH);
  while (static_cast<double>(fx) * (kRootTemplateW - 1) < targetW - 1.0) fx = static_cast<float>(fx + 0.01);
  while (static_cast<double>(fy) * (kRootTemplateH - 1) < targetH - 1.0) fy = static_cast<float>(fy + 0.01);
  int maxX = -32767, maxY = -32767;
  for (int i = 0; i < kRootPointCount; ++i) {
    const int tx = kRootTemplate[i].x, ty = kRootTemplate[i].y;
    int x = CInt16(static_cast<double>(fx) * tx);
    const int y = CInt16(static_cast<double>(fy) * ty);
    if (tx < 10) {  // the hook follows the height, capped by the width's scale
      const int byH = CInt16(static_cast<double>(tx) * targetH / 20.0);
      const int byW = CInt16(static_cast<double>(tx) * targetW / 36.0);
      x = byH < byW ? byH : byW;
      if (tx > 2 && aspect > 2.0f) x = Int16Of(x + static_cast<long long>(std::floor(aspect)) - 2);
    }
    if (x > maxX) maxX = x;
    if (y > maxY) maxY = y;
    s.points[i] = POINT{x, y};
  }
  s.boxW = Int16Of(maxX + 1);
  s.boxH = Int16Of(maxY + 1);
  return s;
}

void PlotSquareDot(Canvas& c, int x, int y, int penW, COLORREF ink) {
  for (int dy = 0; dy < penW; ++dy)
    for (int dx = 0; dx < penW; ++dx) c.SetPixel(x + 2 + dx, y + 2 + dy, ink);
}

namespace {

// Plots the pixels of the pen square at (x, y) that the square at (px, py)
// did not cover. Along a segment the squares step one pixel on the long axis
// and monotonically on the short one, so a square's new pixels were never
// covered by an earlier square either: the segment costs its area.
void PlotNewPartOfSquare(Canvas& c, int x, int y, int px, int py, int penW, COLORREF ink) {
  const long long x0 = x + 2LL, x1 = x0 + penW, y0 = y + 2LL, y1 = y0 + penW;
  const long long ox0 = px + 2LL, ox1 = ox0 + penW, oy0 = py + 2LL, oy1 = oy0 + penW;
  auto plotRow = [&](long long row, long long from, long long to) {
    for (long long col = from; col < to; ++col) c.SetPixel(static_cast<int>(col), static_cast<int>(row), ink);
  };
  for (long long row = y0; row < y1; ++row) {
    if (row < oy0 || row >= oy1 || x1 <= ox0 || x0 >= ox1) {
      plotRow(row, x0, x1);
      continue;
    }
    plotRow(row, x0, std::min(x1, ox0));
    plotRow(row, std::max(x0, ox1), x1);
  }
}

}  // namespace

void DrawThickLine(Canvas& c, POINT a, POINT b, int penW, COLORREF ink) {
  if (penW < 1) return;
  long x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  bool first = true;
  int lastX = 0, lastY = 0;
  // The ink is every pen square along the stepped centre line; each square
  // paints only what its predecessor left.
  auto dot = [&](int x, int y) {
    if (first) PlotSquareDot(c, x, y, penW, ink);
    else PlotNewPartOfSquare(c, x, y, lastX, lastY, penW, ink);
    first = false;
    lastX = x;
    lastY = y;
  };
  if (std::labs(x1 - x2) >= std::labs(y1 - y2)) {
    if (x1 > x2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const float s = x1 == x2 ? 0.0f : static_cast<float>(static_cast<double>(y2 - y1) / (x2 - x1));
    float v = static_cast<float>(y1);
    for (long x = x1; x <= x2; ++x) {
      dot(static_cast<int>(x), static_cast<int>(RoundHalfAway(v)));
      v = v + s;
    }
  } else {
    if (y1 > y2) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const float s = y1 == y2 ? 0.0f : static_cast<float>(static_cast<double>(x2 - x1) / (y2 - y1));
    float u = static_cast<float>(x1);
    for (long y = y1; y <= y2; ++y) {
      dot(static_cast<int>(RoundHalfAway(u)), static_cast<int>(y));
      u = u + s;
    }
  }
}

LineResult DrawRootSign(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                        ElementHeader& hdr, COLORREF ink) {
  LineResult r;
  r.penW = ComputeLineWidth(hdr, w, h);
  const RootShape shape = ScaleRootTemplate(w, h);
  POINT prev{l + shape.points[0].x, t + shape.points[0].y};
  for (int i = 1; i < kRootPointCount; ++i) {
    const POINT next{l + shape.points[i].x, t + shape.points[i].y};
    DrawThickLine(c, prev, next, r.penW, ink);
    prev = next;
  }
  r.boxW = shape.boxW;
  r.boxH = shape.boxH;
  r.targetW = w;
  r.targetH = h;
  return r;
}

LineResult DrawHorizontalBar(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                             ElementHeader& hdr, COLORREF ink) {
  LineResult r;
  r.penW = ComputeLineWidth(hdr, w, h);
  c.BeginPen(ink);
  // A thick bar is many lines, each a pixel at a time where the canvas has
  // no faster way: past the thread's deadline the rest is left undrawn, and
  // the list's drawing gives up as it does between elements.
  for (int y = t; y < t + r.penW; ++y) {
    if (vplat::PastCpuDeadlineAfter(static_cast<std::size_t>(w))) break;
    c.Line(POINT{l, y}, POINT{l + w - 1, y});
  }
  c.EndPen();
  r.targetW = w;
  r.targetH = r.penW;
  r.boxW = w;
  r.boxH = r.penW;
  return r;
}

LineResult DrawVerticalBar(Canvas& c, std::int16_t l, std::int16_t t, std::int16_t w, std::int16_t h,
                           ElementHeader& hdr, COLORREF ink) {
  LineResult r;
  r.penW = ComputeLineWidth(hdr, w, h);
  c.BeginPen(ink);
  for (int x = l; x < l + r.penW; ++x) {
    if (vplat::PastCpuDeadlineAfter(static_cast<std::size_t>(h))) break;
    c.Line(POINT{x, t}, POINT{x, t + h - 1});
  }
  c.EndPen();
  r.targetW = r.penW;
  r.targetH = h;
  r.boxW = r.penW;
  r.boxH = h;
  return r;
}

}  // namespace velmora
