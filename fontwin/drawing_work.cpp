#include "fontwin/drawing_work.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <unordered_map>

#include "fontwin/draw_list.h"
#include "fontwin/lines.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "fontwin/textplan.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

namespace {

// What a step costs, relative to clearing or copying one pixel of a block:
// a pixel painted on its own (roots, bars, images: a call and a bounds check
// each), a pixel of a glyph rastered, a pixel of the glyph surface cleared
// round a glyph, a pixel of the picture of the whole list (the canvas, the
// capture, the work file, the window's picture and its copies), and what any
// element costs before its first pixel (its font made, its glyph looked up,
// its box written back).
constexpr std::int64_t kSinglePixel = 8;
constexpr std::int64_t kRasterPixel = 3;
constexpr std::int64_t kClearPixel = 3;
constexpr std::int64_t kPicturePixel = 160;
constexpr std::int64_t kElementFixed = 16384;
// A font instance made afresh (its size set up, its hinting program run, its
// glyphs loaded again): the font layer keeps vplat::kFontInstancesKept, the
// least recently used going first.
constexpr std::int64_t kFontMade = std::int64_t{1} << 19;

// The largest height the font layer makes a font of.
constexpr std::int64_t kMaxFontHeight = 4096;

// The largest glyph coverage the font layer keeps, rendered whole; a larger
// glyph is rendered only where it lands on the glyph surface.
constexpr std::int64_t kWholeGlyphPixels = std::int64_t{1} << 20;

constexpr std::int64_t kSurfacePixels = std::int64_t{kSurfaceW} * kSurfaceH;

std::int64_t Overlap(std::int64_t from, std::int64_t to, std::int64_t lo, std::int64_t hi) {
  return std::max<std::int64_t>(0, std::min(to, hi) - std::max(from, lo));
}

// What drawing a text of n characters at font height s whose measure is m
// asks for: the surface cleared round its real extent, its glyphs rastered
// where the font layer renders them, and its real ink box copied out (bold,
// slant and wide glyphs included).
std::int64_t TextWork(const GlyphMeasure& m, std::int64_t fontH, std::int64_t n) {
  const std::int64_t s = std::min<std::int64_t>(std::llabs(fontH), kMaxFontHeight);
  const std::int64_t cx = std::max<std::int64_t>(0, m.extent.cx), cy = std::max<std::int64_t>(0, m.extent.cy);
  // The part of the glyph surface cleared round the text and filled as its
  // opaque ground: its extent and two font heights more each way, within the
  // surface.
  const std::int64_t pad = 2 * std::min<std::int64_t>(s, 2000) + 16;
  const std::int64_t clear =
      std::min<std::int64_t>(kSurfaceW, 10 + cx + pad) * std::min<std::int64_t>(kSurfaceH, 10 + cy + pad);
  const std::int64_t w = std::max<std::int64_t>(0, m.box.boxW), h = std::max<std::int64_t>(0, m.box.boxH);
  std::int64_t raster = 0, scan = 0;
  if (m.exact) {
    // One glyph: rendered whole when the font layer keeps it, else only its
    // part on the surface.
    const std::int64_t on = Overlap(m.box.marginX, m.box.marginX + w, 0, kSurfaceW) *
                            Overlap(m.box.marginY, m.box.marginY + h, 0, kSurfaceH);
    raster = w * h <= kWholeGlyphPixels ? w * h : on;
  } else {
    // Several characters, each within the surface at most; the scan reads
    // the extent box on it.
    raster = n * std::min(kSurfacePixels, 2 * cy * cy);
    scan = w * h;
  }
  // The ink box is copied whole, background beyond the surface included.
  return kClearPixel * (clear + scan) + kRasterPixel * raster + w * h;
}

// Which fonts a walk of the list makes afresh, with the font layer keeping
// the kFontInstancesKept it used last.
class FontsMade {
 public:
  bool Use(const std::string& key) {
    auto it = where_.find(key);
    if (it != where_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return false;
    }
    order_.push_front(key);
    where_[key] = order_.begin();
    if (order_.size() > vplat::kFontInstancesKept) {
      where_.erase(order_.back());
      order_.pop_back();
    }
    return true;
  }

 private:
  std::list<std::string> order_;
  std::unordered_map<std::string, std::list<std::string>::iterator> where_;
};

// Drawing a root or a bar of line width pen in its box.
std::int64_t LineWork(const ElementHeader& hdr, std::int64_t w, std::int64_t h, std::int64_t pen) {
  std::int64_t ink = 0;
  switch (hdr.Kind) {
    case kKindSquareRoot:
      // Square dots along the scaled template: every step of the hook, the
      // long stroke and the top bar paints the new part of its dot, at most
      // two sides of it.
      ink = 2 * (w + h + 40) * pen + pen * pen;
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

// The drawn extent of a list, gathered element by element (inclusive).
struct Extent {
  bool any = false;
  std::int64_t l = 0, t = 0, r = 0, b = 0;
  void Add(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    if (w < 1 || h < 1) return;
    l = any ? std::min(l, x) : x;
    t = any ? std::min(t, y) : y;
    r = any ? std::max(r, x + w - 1) : x + w - 1;
    b = any ? std::max(b, y + h - 1) : y + h - 1;
    any = true;
  }
};

constexpr std::int64_t kBeyond = std::numeric_limits<std::int64_t>::max();

}  // namespace

ListDrawing MeasureDrawing(const std::uint8_t* list, std::size_t size, int count) {
  ListDrawing d;
  GlyphMeter meter;
  FontsMade fonts;
  Extent ext;
  std::size_t pos = 0;
  for (int i = 0; i < count && list != nullptr && pos + kElementHeaderBytes <= size; ++i) {
    ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos) break;
    const std::int64_t x = hdr.X, y = hdr.Y;
    const std::int16_t tw = hdr.W < 1 ? std::int16_t{1} : hdr.W, th = hdr.H < 1 ? std::int16_t{1} : hdr.H;
    d.work += kElementFixed;
    const bool line = hdr.Kind == kKindSquareRoot || hdr.Kind == kKindHorizontalBar || hdr.Kind == kKindVerticalBar;
    if (hdr.Type == kTypeText && line) {
      const std::int64_t pen = std::max<std::int64_t>(1, ComputeLineWidth(hdr, tw, th));
      d.work += LineWork(hdr, tw, th, pen);
      if (hdr.Kind == kKindSquareRoot) {
        // Pen squares from 2 pixels right of and below each template point.
        const RootShape shape = ScaleRootTemplate(tw, th);
        ext.Add(x, y, shape.boxW + pen + 1, shape.boxH + pen + 1);
      } else if (hdr.Kind == kKindHorizontalBar) {
        ext.Add(x, y, tw, pen);
      } else {
        ext.Add(x, y, pen, th);
      }
    } else if (hdr.Type == kTypeText && static_cast<std::size_t>(hdr.Length) >= kTextElementLength) {
      const TextElement text = ReadTextBytes(list + pos + kElementHeaderBytes);
      // Drawn unscaled: the size rounded down, as the scaling leaves it.
      const double size = std::floor(static_cast<double>(text.FontSize));
      if (!(size >= -32768.0 && size <= 32767.0)) return ListDrawing{kBeyond, 0, 0};
      const std::string symbol = GetTextField(text.Text);
      if (!(symbol == "." && th > 50)) {
        FontAttributes font = LoadFontAttributes(text);
        font.weight = GlyphWeight(symbol, font.weight);
        const auto fontH = static_cast<std::int16_t>(size);
        const GlyphMeasure m = meter.Measure(symbol, font, fontH);
        d.work += TextWork(m, fontH, std::max(1, Cp932CharCount(symbol)));
        const std::string key = font.faceName + '\0' + std::to_string(fontH) + ',' + std::to_string(font.weight) +
                                ',' + std::to_string(font.italic) + ',' + std::to_string(font.charSet);
        if (fonts.Use(key)) d.work += kFontMade;
        ext.Add(x, y, m.box.boxW, m.box.boxH);
      }
    } else if (hdr.Type == kTypeBitmap && static_cast<std::size_t>(hdr.Length) >= kBitmapPixelOffset) {
      // Every pair of a source and a target pixel is visited.
      const BitmapElement img = ReadBitmapHeadBytes(list + pos + kElementHeaderBytes);
      d.work += kSinglePixel * std::max<std::int64_t>(img.Width, tw) * std::max<std::int64_t>(img.Height, th);
      ext.Add(x, y, tw, th);
    }
    pos += static_cast<std::size_t>(hdr.Length);
  }
  if (ext.any) {
    // The draw surface reaches from the content origin (or the leftmost,
    // topmost ink) to 20 pixels beyond the drawn extent.
    d.pictureW = ext.r - std::min<std::int64_t>(0, ext.l) + 1 + 20;
    d.pictureH = ext.b - std::min<std::int64_t>(0, ext.t) + 1 + 20;
    if (d.pictureW * d.pictureH > kMaxPicturePixels) {
      d.work = kBeyond;
      return d;
    }
    d.work += kPicturePixel * d.pictureW * d.pictureH;
  }
  return d;
}

std::int64_t DrawingWork(const std::uint8_t* list, std::size_t size, int count) {
  return MeasureDrawing(list, size, count).work;
}

bool DrawingWorkFits(const std::uint8_t* list, std::size_t size, int count) {
  return DrawingWork(list, size, count) <= kMaxDrawingWork;
}

}  // namespace velmora
