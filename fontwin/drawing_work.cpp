#include "fontwin/drawing_work.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fontwin/lines.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"

namespace velmora {

namespace {

// What a step costs, relative to clearing or copying one pixel of a block:
// a pixel painted on its own (roots, bars, images: a call and a bounds check
// each), a pixel of a glyph rastered at its size and drawn, a pixel of the
// glyph surface cleared round a glyph, a pixel of the picture of
// the whole list (the canvas, the capture, the work file, the window's
// picture and its copies), and what any element costs before its first pixel
// (its font made, its glyph looked up, its box written back).
constexpr std::int64_t kSinglePixel = 8;
constexpr std::int64_t kRasterPixel = 3;
constexpr std::int64_t kClearPixel = 3;
constexpr std::int64_t kPicturePixel = 192;
constexpr std::int64_t kElementFixed = 16384;

// The largest height the font renderer makes a font of.
constexpr std::int64_t kMaxFontHeight = 4096;

std::int64_t TextWork(const TextElement& t) {
  const double size = std::fabs(static_cast<double>(t.FontSize));
  // A size beyond the renderer's (or no number at all) costs the largest font.
  const std::int64_t s =
      std::isfinite(size) ? std::min<std::int64_t>(std::llround(size), kMaxFontHeight) : kMaxFontHeight;
  const std::int64_t n = std::max(1, Cp932CharCount(GetTextField(t.Text)));
  // The part of the glyph surface cleared round the text (its opaque ground,
  // what the text before it left, and the ink scan of a text of several
  // characters): its extent and two font heights more each way, within the
  // surface.
  const std::int64_t pad = 2 * s + 16;
  const std::int64_t clear = std::min<std::int64_t>(kSurfaceW, 10 + n * s + pad) *
                             std::min<std::int64_t>(kSurfaceH, 10 + s + pad);
  // Every character rastered at its size, and the ink box copied out: one
  // character's box from its glyph metrics (beyond the surface as well), the
  // box of several scanned within the surface.
  const std::int64_t raster = n * s * s;
  const std::int64_t copy =
      n == 1 ? s * s : std::min<std::int64_t>(kSurfaceW, n * s) * std::min<std::int64_t>(kSurfaceH, s);
  return kClearPixel * clear + kRasterPixel * raster + copy;
}

std::int64_t LineWork(const ElementHeader& stored) {
  ElementHeader hdr = stored;
  const std::int16_t w = hdr.W < 1 ? std::int16_t{1} : hdr.W;
  const std::int16_t h = hdr.H < 1 ? std::int16_t{1} : hdr.H;
  const std::int64_t pen = std::max<std::int64_t>(1, ComputeLineWidth(hdr, w, h));
  std::int64_t ink = 0;
  switch (hdr.Kind) {
    case kKindSquareRoot:
      // Square dots along the scaled template: every step of the hook, the
      // long stroke and the top bar paints the new part of its dot, at most
      // two sides of it.
      ink = 2 * (std::int64_t{w} + h + 40) * pen + pen * pen;
      break;
    case kKindHorizontalBar:
      ink = pen * w;
      break;
    default:
      ink = pen * h;
      break;
  }
  return kSinglePixel * ink;
}

}  // namespace

std::int64_t ElementDrawingWork(const ElementHeader& hdr, const TextElement* text) {
  std::int64_t work = kElementFixed;
  if (hdr.Type == kTypeText) {
    if (hdr.Kind == kKindSquareRoot || hdr.Kind == kKindHorizontalBar || hdr.Kind == kKindVerticalBar)
      work += LineWork(hdr);
    else if (text != nullptr)
      work += TextWork(*text);
  }
  return work;
}

std::int64_t DrawingWork(const std::uint8_t* list, std::size_t size, int count) {
  std::int64_t work = 0;
  std::int64_t l = 0, t = 0, r = -1, b = -1;
  bool any = false;
  std::size_t pos = 0;
  for (int i = 0; i < count && list != nullptr && pos + kElementHeaderBytes <= size; ++i) {
    const ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos) break;
    const std::int64_t w = std::max<std::int64_t>(hdr.W, 1), h = std::max<std::int64_t>(hdr.H, 1);
    if (hdr.Type == kTypeText && static_cast<std::size_t>(hdr.Length) >= kTextElementLength) {
      const TextElement text = ReadTextBytes(list + pos + kElementHeaderBytes);
      work += ElementDrawingWork(hdr, &text);
    } else {
      work += ElementDrawingWork(hdr, nullptr);
      if (hdr.Type == kTypeBitmap && static_cast<std::size_t>(hdr.Length) >= kBitmapPixelOffset) {
        // Every pair of a source and a target pixel is visited.
        const BitmapElement img = ReadBitmapHeadBytes(list + pos + kElementHeaderBytes);
        work += kSinglePixel * std::max<std::int64_t>(img.Width, w) * std::max<std::int64_t>(img.Height, h);
      }
    }
    // The picture reaches from the content origin (or the leftmost, topmost
    // box) to 20 pixels beyond the boxes, as the renderer makes it.
    const std::int64_t x = hdr.X, y = hdr.Y;
    l = any ? std::min(l, x) : std::min<std::int64_t>(0, x);
    t = any ? std::min(t, y) : std::min<std::int64_t>(0, y);
    r = any ? std::max(r, x + w - 1) : x + w - 1;
    b = any ? std::max(b, y + h - 1) : y + h - 1;
    any = true;
    pos += static_cast<std::size_t>(hdr.Length);
  }
  if (any) {
    const std::int64_t picture =
        (std::max<std::int64_t>(r + 20, 0) - l + 1) * (std::max<std::int64_t>(b + 20, 0) - t + 1);
    if (picture > kMaxPicturePixels) return std::numeric_limits<std::int64_t>::max();
    work += kPicturePixel * picture;
  }
  return work;
}

bool DrawingWorkFits(const std::uint8_t* list, std::size_t size, int count) {
  return DrawingWork(list, size, count) <= kMaxDrawingWork;
}

}  // namespace velmora
