#include "fontwin/drawing_work.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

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
// round a glyph or scanned for its ink, a pixel of the picture of the whole
// list (the canvas, the capture, the work file, the window's picture and its
// copies), and what any element costs before its first pixel (its font
// made, its glyph looked up, its box written back).
constexpr std::int64_t kSinglePixel = 8;
constexpr std::int64_t kRasterPixel = 3;
constexpr std::int64_t kClearPixel = 3;
constexpr std::int64_t kScanPixel = 3;
constexpr std::int64_t kCopyPixel = 1;
constexpr std::int64_t kPicturePixel = 160;
constexpr std::int64_t kElementFixed = 16384;
// A font instance made afresh (its size set up, its hinting program run, its
// glyphs loaded again), and a face name resolved afresh through fontconfig
// (which weighs every installed face against it).
constexpr std::int64_t kFontMade = std::int64_t{1} << 19;
constexpr std::int64_t kFaceMatched = std::int64_t{1} << 21;

constexpr std::int64_t kSurfacePixels = std::int64_t{kSurfaceW} * kSurfaceH;

std::int64_t Overlap(std::int64_t from, std::int64_t to, std::int64_t lo, std::int64_t hi) {
  return std::max<std::int64_t>(0, std::min(to, hi) - std::max(from, lo));
}

// What drawing a text of n characters at font height fontH whose measure is
// m takes: the surface cleared round its real extent, with what the text
// before it left beyond that (`last`, the area it cleared, both from the
// surface's corner), its glyphs rastered where the font layer renders them,
// its extent box read back and scanned when it is measured by its ink, and
// its real ink box read back and copied out (bold, slant and wide glyphs
// included).
void AddTextSteps(const GlyphMeasure& m, std::int64_t fontH, std::int64_t n, RECT& last, DrawingSteps& s) {
  const std::int64_t cy = std::max<std::int64_t>(0, m.extent.cy);
  const RECT area = GlyphTextArea(m.extent, static_cast<int>(fontH));
  const std::int64_t common = std::int64_t{std::min(area.right, last.right)} * std::min(area.bottom, last.bottom);
  s.pixelsCleared += std::int64_t{area.right} * area.bottom + std::int64_t{last.right} * last.bottom - common;
  last = area;
  const std::int64_t w = std::max<std::int64_t>(0, m.box.boxW), h = std::max<std::int64_t>(0, m.box.boxH);
  if (m.exact) {
    // One glyph: rendered whole when the font layer keeps it, else only its
    // part on the surface.
    const std::int64_t on = Overlap(m.box.marginX, m.box.marginX + w, 0, kSurfaceW) *
                            Overlap(m.box.marginY, m.box.marginY + h, 0, kSurfaceH);
    s.pixelsRastered += w * h <= static_cast<std::int64_t>(vplat::kMaxKeptGlyphBytes) ? w * h : on;
  } else {
    // Several characters, each within the surface at most; the scan reads
    // the extent box on it, from the surface's left edge.
    s.pixelsRastered += n * std::min(kSurfacePixels, 2 * cy * cy);
    s.pixelsScanned += w * h;
    s.pixelsRead += (m.box.marginX + w) * h;
  }
  // The ink box is copied whole, background beyond the surface included;
  // its part on the surface is read in rows from the surface's left edge.
  s.pixelsCopied += w * h;
  if (Overlap(m.box.marginX, m.box.marginX + w, 0, kSurfaceW) > 0)
    s.pixelsRead += std::min<std::int64_t>(m.box.marginX + w, kSurfaceW) *
                    Overlap(m.box.marginY, m.box.marginY + h, 0, kSurfaceH);
}

// Which face matches and sized instances the font layer makes afresh, as it
// keeps them: the `kept` used last, the least recently used going first.
class KeptLast {
 public:
  explicit KeptLast(std::size_t kept) : kept_(kept) {}
  // Whether a use of id finds it made afresh.
  bool Use(int id) {
    auto it = where_.find(id);
    if (it != where_.end()) {
      order_.splice(order_.begin(), order_, it->second);
      return false;
    }
    order_.push_front(id);
    where_[id] = order_.begin();
    if (order_.size() > kept_) {
      where_.erase(order_.back());
      order_.pop_back();
    }
    return true;
  }

 private:
  std::size_t kept_;
  std::list<int> order_;
  std::unordered_map<int, std::list<int>::iterator> where_;
};

// The font layer's caches over a measuring and a drawing: the fonts each
// text is drawn with, by the layer's keys, and what their uses make afresh.
class FontUses {
 public:
  // Uses the fonts of a text, counting what is made afresh.
  void Use(const std::vector<vplat::FontUsed>& fonts, DrawingSteps& s) {
    for (const vplat::FontUsed& f : fonts) {
      if (matches_.Use(Id(f.faceMatch))) ++s.faceMatches;
      if (!f.instance.empty() && instances_.Use(Id(f.instance))) ++s.fontsMade;
    }
  }

 private:
  int Id(const std::string& key) { return ids_.try_emplace(key, static_cast<int>(ids_.size())).first->second; }
  std::unordered_map<std::string, int> ids_;
  KeptLast matches_{vplat::kFaceMatchesKept};
  KeptLast instances_{vplat::kFontInstancesKept};
};

// The pixels of a root or a bar of line width pen in its box.
std::int64_t LinePixels(const ElementHeader& hdr, std::int64_t w, std::int64_t h, std::int64_t pen) {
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
  return ink;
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

std::int64_t WorkOf(const DrawingSteps& s) {
  return kElementFixed * s.elements + kFaceMatched * s.faceMatches + kFontMade * s.fontsMade +
         kRasterPixel * s.pixelsRastered + kClearPixel * s.pixelsCleared + kCopyPixel * s.pixelsRead +
         kScanPixel * s.pixelsScanned + kCopyPixel * s.pixelsCopied + kSinglePixel * s.pixelsPainted +
         kPicturePixel * s.picturePixels;
}

ListDrawing MeasureDrawing(const std::uint8_t* list, std::size_t size, int count) {
  ListDrawing d;
  DrawingSteps& s = d.steps;
  auto beyond = [&d] {
    d.work = kBeyond;
    return d;
  };
  GlyphMeter meter;
  FontUses fonts;
  // The measures of the texts in the order they are drawn, for the drawing
  // that follows the measuring.
  std::vector<const GlyphMeasure*> drawn;
  Extent ext;
  RECT cleared{0, 0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < count && list != nullptr && pos + kElementHeaderBytes <= size; ++i) {
    ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos) break;
    const std::int64_t x = hdr.X, y = hdr.Y;
    const std::int16_t tw = hdr.W < 1 ? std::int16_t{1} : hdr.W, th = hdr.H < 1 ? std::int16_t{1} : hdr.H;
    // The glyph surface is cleared whole when a rendering starts in another
    // background than the last.
    if (s.elements++ == 0) s.pixelsCleared += kSurfacePixels;
    const bool line = hdr.Kind == kKindSquareRoot || hdr.Kind == kKindHorizontalBar || hdr.Kind == kKindVerticalBar;
    if (hdr.Type == kTypeText && line) {
      const std::int64_t pen = std::max<std::int64_t>(1, ComputeLineWidth(hdr, tw, th));
      s.pixelsPainted += LinePixels(hdr, tw, th, pen);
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
      if (!(size >= -32768.0 && size <= 32767.0)) return beyond();
      const std::string symbol = GetTextField(text.Text);
      if (!(symbol == "." && th > 50)) {
        FontAttributes font = LoadFontAttributes(text);
        font.weight = GlyphWeight(symbol, font.weight);
        const auto fontH = static_cast<std::int16_t>(size);
        bool fresh = false;
        const GlyphMeasure& m = meter.Measure(symbol, font, fontH, &fresh);
        // Measuring asks the font layer for the text's fonts once.
        if (fresh) fonts.Use(m.fonts, s);
        drawn.push_back(&m);
        AddTextSteps(m, fontH, std::max(1, Cp932CharCount(symbol)), cleared, s);
        ext.Add(x, y, m.box.boxW, m.box.boxH);
      }
    } else if (hdr.Type == kTypeBitmap && static_cast<std::size_t>(hdr.Length) >= kBitmapPixelOffset) {
      // Every pair of a source and a target pixel is visited.
      const BitmapElement img = ReadBitmapHeadBytes(list + pos + kElementHeaderBytes);
      s.pixelsPainted += std::max<std::int64_t>(img.Width, tw) * std::max<std::int64_t>(img.Height, th);
      ext.Add(x, y, tw, th);
    }
    pos += static_cast<std::size_t>(hdr.Length);
    // Measuring is work too: it stops as soon as the list is beyond the bound.
    if (WorkOf(s) > kMaxDrawingWork) return beyond();
  }
  // Drawing asks the font layer for every text's fonts again.
  for (const GlyphMeasure* m : drawn) fonts.Use(m->fonts, s);
  if (ext.any) {
    // The draw surface reaches from the content origin (or the leftmost,
    // topmost ink) to 20 pixels beyond the drawn extent.
    d.pictureW = ext.r - std::min<std::int64_t>(0, ext.l) + 1 + 20;
    d.pictureH = ext.b - std::min<std::int64_t>(0, ext.t) + 1 + 20;
    if (d.pictureW * d.pictureH > kMaxPicturePixels) return beyond();
    s.picturePixels = d.pictureW * d.pictureH;
  }
  d.work = WorkOf(s);
  if (d.work > kMaxDrawingWork) d.work = kBeyond;
  return d;
}

std::int64_t DrawingWork(const std::uint8_t* list, std::size_t size, int count) {
  return MeasureDrawing(list, size, count).work;
}

bool DrawingWorkFits(const std::uint8_t* list, std::size_t size, int count) {
  return DrawingWork(list, size, count) <= kMaxDrawingWork;
}

std::int64_t MaxDrawnImagePixels() { return kMaxDrawingWork / kSinglePixel; }

std::uint64_t LargestListBytes(int count, int version) {
  if (count < 1) return 0;
  const auto c = static_cast<std::uint64_t>(count);
  const auto pixels = static_cast<std::uint64_t>(MaxDrawnImagePixels());
  // An image element is 24 bytes and its pixels; a character (93 bytes) is
  // larger than the 24 of any image.
  if (version == 1) return c * kTextElementLength + 3 * pixels;
  // An older element is at most 24 + 4 x 846 bytes (a character, a root of
  // 47 x 18) and 4 bytes for every pixel it is painted with: a bar of w x 1
  // or 1 x h is painted at least w or h pixels, an image all of its own.
  constexpr std::uint64_t kRootPixels = 47 * 18;
  if (version == 0 || version == -1) return c * (kBitmapPixelOffset + 4 * kRootPixels) + 4 * pixels;
  return 0;
}

}  // namespace velmora
