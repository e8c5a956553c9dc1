#include "fontwin/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fontwin/bitmap_scale.h"
#include "fontwin/bmpfile.h"
#include "fontwin/drawing_work.h"
#include "fontwin/lines.h"
#include "fontwin/numeric.h"
#include "fontwin/scaling.h"
#include "fontwin/textplan.h"
#include "ground/refusal.h"
#include "ground/state.h"
#include "ground/workfiles.h"
#include "platform/core/cp932.h"
#include "platform/core/cputime.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"

namespace velmora {

using namespace vplat;

namespace {

// The part of the glyph surface that may hold ink of the last text.
RECT GlyphDirty{0, 0, 0, 0};

GlyphSurfaceCounts Counts;

std::int64_t AreaOf(const RECT& r) {
  return r.right > r.left && r.bottom > r.top ? std::int64_t{r.right - r.left} * (r.bottom - r.top) : 0;
}

constexpr const char* kDefaultWorkFile = "wkkk&oo1&.bmp";

const std::string& WorkFileName() {
  static const std::string fallback = kDefaultWorkFile;
  return TempBmpFile.empty() ? fallback : TempBmpFile;
}

COLORREF Ref(std::int32_t c) { return static_cast<COLORREF>(c); }


// Draws straight into DrawDC; glyphs are copied from the glyph surface.
class DcPainter : public ElementPainter {
 public:
  explicit DcPainter(HDC dc) : canvas_(dc), dc_(dc) {}
  Canvas& Target() override { return canvas_; }
  GlyphBox RenderGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) override {
    return RenderElementGlyph(text, font, fontH);
  }
  void CopyGlyph(int x, int y, const GlyphBox& b) override {
    BitBlt(dc_, x, y, b.boxW, b.boxH, WorkDC[0], b.marginX, b.marginY, SRCCOPY);
  }

 private:
  DcCanvas canvas_;
  HDC dc_;
};

// The largest picture a rendering makes (kMaxPicturePixels, a window of
// about 3,500 pixels square): making, capturing and showing a picture costs
// some 15 passes over it. Lists that need more come from damaged files.
constexpr long long kMaxPixels = kMaxPicturePixels;

bool AreaFits(long long l, long long t, long long r, long long b) {
  return r >= l && b >= t && (r - l + 1) * (b - t + 1) <= kMaxPixels;
}

// A canvas in content coordinates that grows to hold whatever is drawn, so
// that no element of a rendering is clipped by a surface sized beforehand.
//
// What it holds is a rectangle that grows, round each pixel that falls
// outside, by 64 pixels of slack, up to kMaxPixels (a pixel beyond that is
// dropped). The pixels live in a larger allocation that grows by a quarter
// of its size at a time, so that a drawing creeping outwards (a thick root
// past its box) copies the canvas a few times instead of once every 64 pixels.
class GrowCanvas : public Canvas {
 public:
  GrowCanvas(int left, int top, int right, int bottom, std::uint32_t back) : back_(back) {
    l_ = left;
    t_ = top;
    r_ = std::max(right, left);
    b_ = std::max(bottom, top);
    ox_ = l_;
    oy_ = t_;
    surf_ = vplat::Surface(r_ - l_ + 1, b_ - t_ + 1, back_);
  }
  void SetPixel(int x, int y, COLORREF color) override { PutPixel(x, y, vplat::PixelFromColor(color)); }
  void PutPixel(int x, int y, std::uint32_t pixel) {
    if (!Ensure(x, y)) return;
    surf_.At(x - ox_, y - oy_) = pixel;
    minX_ = std::min(minX_, x);
    minY_ = std::min(minY_, y);
    maxX_ = std::max(maxX_, x);
    maxY_ = std::max(maxY_, y);
  }
  // Makes room for the rectangle (l, t) .. (r, b), inclusive, as pixel by
  // pixel setting would: false when the canvas could not hold all of it (the
  // pixels must then go one at a time).
  bool Reserve(int l, int t, int r, int b) {
    // The canvas is a rectangle: holding both corners, it holds every pixel
    // between them. Growing to the corners' slack takes in every step the
    // pixels in between would have taken, so where this fits, they fit too.
    return Ensure(l, t) && Ensure(r, b);
  }
  // n pixels of a row from (x, y) rightwards, inside a Reserve'd rectangle.
  void PutRow(int x, int y, const std::uint32_t* px, int n) {
    if (n < 1) return;
    std::copy_n(px, n, &surf_.At(x - ox_, y - oy_));
    minX_ = std::min(minX_, x);
    minY_ = std::min(minY_, y);
    maxX_ = std::max(maxX_, x + n - 1);
    maxY_ = std::max(maxY_, y);
  }
  void BeginPen(COLORREF color) override { pen_ = color; }
  void EndPen() override {}
  void Line(POINT from, POINT to) override {
    ForEachLinePixel(from, to, [&](int x, int y) { SetPixel(x, y, pen_); });
  }
  // Painted extent (content coordinates); empty when nothing was painted.
  int minX() const { return minX_; }
  int minY() const { return minY_; }
  int maxX() const { return maxX_; }
  int maxY() const { return maxY_; }
  // The pixel at a content position, the background where nothing was drawn.
  std::uint32_t At(int x, int y) const {
    const int sx = x - ox_, sy = y - oy_;
    return surf_.Contains(sx, sy) ? surf_.At(sx, sy) : back_;
  }
  // Row y from x to x + n - 1 into out, the background where nothing was drawn.
  void ReadRow(int x, int y, int n, std::uint32_t* out) const {
    std::fill_n(out, n, back_);
    const int sy = y - oy_;
    if (sy < 0 || sy >= surf_.height) return;
    const int from = std::max(x, ox_), to = std::min(x + n, ox_ + surf_.width);
    if (from < to) std::copy_n(&surf_.px[static_cast<std::size_t>(sy) * surf_.width + (from - ox_)], to - from, out + (from - x));
  }
  // Gives the pixels back; the canvas reads as background afterwards.
  void Release() { surf_ = vplat::Surface(); }

 private:
  bool Ensure(int x, int y) {
    if (x >= l_ && x <= r_ && y >= t_ && y <= b_) return true;
    const int slack = 64;
    const int l = std::min(l_, x - slack), t = std::min(t_, y - slack);
    const int r = std::max(r_, x + slack), b = std::max(b_, y + slack);
    if (static_cast<long long>(r - l + 1) * (b - t + 1) > kMaxPixels) return false;
    l_ = l;
    t_ = t;
    r_ = r;
    b_ = b;
    if (l_ >= ox_ && t_ >= oy_ && r_ < ox_ + surf_.width && b_ < oy_ + surf_.height) return true;
    // A new allocation round the grown rectangle, a quarter of the canvas
    // wider and higher on the sides it grew on (within kMaxPixels).
    const int w = r_ - l_ + 1, h = b_ - t_ + 1;
    const int mx = w / 4, my = h / 4;
    int al = l_ < ox_ ? l_ - mx : l_, at = t_ < oy_ ? t_ - my : t_;
    int ar = r_ >= ox_ + surf_.width ? r_ + mx : r_, ab = b_ >= oy_ + surf_.height ? b_ + my : b_;
    if (static_cast<long long>(ar - al + 1) * (ab - at + 1) > kMaxPixels) {
      al = l_;
      at = t_;
      ar = r_;
      ab = b_;
    }
    al = std::min(al, ox_);
    at = std::min(at, oy_);
    ar = std::max(ar, ox_ + surf_.width - 1);
    ab = std::max(ab, oy_ + surf_.height - 1);
    vplat::Surface grown(ar - al + 1, ab - at + 1, back_);
    for (int yy = 0; yy < surf_.height; ++yy)
      std::copy_n(&surf_.px[static_cast<std::size_t>(yy) * surf_.width], surf_.width,
                  &grown.px[static_cast<std::size_t>(yy + oy_ - at) * grown.width + (ox_ - al)]);
    surf_ = std::move(grown);
    ox_ = al;
    oy_ = at;
    return true;
  }
  std::uint32_t back_;
  COLORREF pen_ = 0;
  int l_ = 0, t_ = 0, r_ = -1, b_ = -1;  // what the canvas holds (inclusive)
  vplat::Surface surf_;                   // its pixels, from (ox_, oy_)
  int ox_ = 0, oy_ = 0;
  int minX_ = 32767, minY_ = 32767, maxX_ = -32767, maxY_ = -32767;
};

// Draws into a GrowCanvas; glyph ink boxes are read from the glyph surface.
class MemoryPainter : public ElementPainter {
 public:
  explicit MemoryPainter(GrowCanvas& c) : canvas_(c) {}
  Canvas& Target() override { return canvas_; }
  GlyphBox RenderGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) override {
    return RenderElementGlyph(text, font, fontH);
  }
  // The box goes over row by row, the part on the glyph surface read in
  // blocks of rows; what lies beyond the surface's edges is background. A box
  // the canvas cannot hold is not copied at all, and the rendering fails
  // (Overflowed).
  void CopyGlyph(int x, int y, const GlyphBox& b) override {
    const int w = b.boxW, h = b.boxH;
    if (w < 1 || h < 1) return;
    if (!canvas_.Reserve(x, y, x + w - 1, y + h - 1)) {
      overflowed_ = true;
      return;
    }
    const std::uint32_t back = vplat::PixelFromColor(Ref(BackColor));
    // Columns i of the box in [inL, inR) and rows in [inT, inB) lie on the surface.
    const int inL = std::clamp(-b.marginX, 0, w), inR = std::clamp(kSurfaceW - b.marginX, inL, w);
    const int inT = std::clamp(-b.marginY, 0, h), inB = std::clamp(kSurfaceH - b.marginY, inT, h);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w), back);
    Counts.pixelsCopied += std::int64_t{w} * h;
    auto put = [&](int j) { canvas_.PutRow(x, y + j, row.data(), w); };
    for (int j = 0; j < inT; ++j) put(j);
    constexpr int kStrip = 64;
    for (int j0 = inT; j0 < inB; j0 += kStrip) {
      const int j1 = std::min(inB, j0 + kStrip);
      const std::vector<std::uint32_t> strip =
          ReadGlyphSurface(b.marginX + inL, b.marginY + j0, b.marginX + inR, b.marginY + j1);
      for (int j = j0; j < j1; ++j) {
        if (strip.empty()) {
          std::fill(row.begin() + inL, row.begin() + inR, back);  // no surface: nothing but background
        } else {
          std::copy_n(&strip[static_cast<std::size_t>(j - j0) * (inR - inL)], inR - inL,
                      &row[static_cast<std::size_t>(inL)]);
        }
        put(j);
      }
    }
    std::fill(row.begin(), row.end(), back);
    for (int j = std::max(inB, inT); j < h; ++j) put(j);
  }

  // Whether a glyph's box was too large for the canvas.
  bool Overflowed() const { return overflowed_; }

 private:
  GrowCanvas& canvas_;
  bool overflowed_ = false;
};

void SetBand(const Bounds& b) {
  BandL = b.l;
  BandT = b.t;
  BandR = b.r;
  BandB = b.b;
}

// The font of the next glyph, as the drawing routines read it.
void SetFontAttributes(const FontAttributes& a) {
  FaceName = a.faceName;
  FontWeight = a.weight;
  FontItalic = a.italic;
  FontUnderline = a.underline;
  FontStrikeOut = a.strikeOut;
  FontCharSet = static_cast<float>(a.charSet);
  FontEscapement = a.escapement;
}

}  // namespace

GlyphBox RenderElementGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH) {
  SymbolText = std::string(text);
  SetFontAttributes(font);
  FontH = fontH;
  FontW = 0;
  RenderGlyph();
  return GlyphBox{MarginX, MarginY, BoxW, BoxH};
}

std::vector<std::uint32_t> ReadGlyphSurface(int left, int top, int right, int bottom) {
  left = std::clamp<int>(left, 0, kSurfaceW);
  right = std::clamp<int>(right, left, kSurfaceW);
  top = std::clamp<int>(top, 0, kSurfaceH);
  bottom = std::clamp<int>(bottom, top, kSurfaceH);
  const int w = right - left, h = bottom - top;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
  if (w == 0 || h == 0) return px;
  // Whole rows from column 0 to `right`, top-down from row `top`: the
  // surface's own 32-bit pixels.
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(right) * h);
  BITMAPINFO bi = TopDownRows32(right, kSurfaceH);
  const int got = GetDIBits(WorkDC[0], WorkBmp[0], static_cast<UINT>(top), static_cast<UINT>(h), rows.data(), &bi,
                            DIB_RGB_COLORS);
  if (got != h) return {};
  Counts.pixelsRead += std::int64_t{right} * h;
  for (int j = 0; j < h; ++j)
    std::copy_n(&rows[static_cast<std::size_t>(j) * right + left], w, &px[static_cast<std::size_t>(j) * w]);
  return px;
}

// ---------------------------------------------------------------------------
// Device-context canvas

void DcCanvas::SetPixel(int x, int y, COLORREF color) { SetPixelV(dc_, x, y, color); }
void DcCanvas::BeginPen(COLORREF color) {
  pen_ = CreatePen(PS_SOLID, 1, color);
  old_ = SelectObject(dc_, pen_);
}
void DcCanvas::EndPen() {
  if (old_ != 0) SelectObject(dc_, old_);
  if (pen_ != 0) DeleteObject(pen_);
  pen_ = 0;
  old_ = 0;
}
void DcCanvas::Line(POINT from, POINT to) {
  const POINT pts[2] = {from, to};
  Polyline(dc_, pts, 2);
}


// ---------------------------------------------------------------------------
// Colours and the glyph surface

void LoadWindowColors() {
  const WindowState& st = WinRec.at(CurWin).States[1];
  SavedInkColor = st.InkColorRef;
  SavedBackColor = st.BackColorRef;
  InkColor = SavedInkColor;
  BackColor = SavedBackColor;
}

namespace {

// The glyph surface outlives a rendering: making and clearing 2000 x 1000
// pixels each time was most of the cost of a small window. Outside the
// rectangle the last rendering inked (GlyphDirty then) it holds the
// background colour it was last cleared with, and RenderGlyph clears that
// rectangle before it draws, so a reused surface reads as a fresh one.
struct KeptSurface {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  COLORREF back = CLR_INVALID;  // what lies outside `dirty`
  RECT dirty{0, 0, 0, 0};
};
KeptSurface kept;

bool KeptSurfaceValid() {
  if (kept.dc == 0 || kept.bitmap == 0) return false;
  if (GetObjectType(kept.dc) != OBJ_MEMDC || GetObjectType(kept.bitmap) != OBJ_BITMAP) return false;
  return GetCurrentObject(kept.dc, OBJ_BITMAP) == kept.bitmap;
}

}  // namespace

void ReleaseKeptGlyphSurface() {
  if (KeptSurfaceValid()) {
    DeleteDC(kept.dc);
    DeleteObject(kept.bitmap);
  }
  kept = KeptSurface{};
}

void CreateGlyphSurface(COLORREF ground) {
  WinDC[0] = GetDC(0);
  BITMAPINFOHEADER& h = BmpInfo[10].bmiHeader;
  h.biBitCount = 24;
  h.biWidth = kSurfaceW;
  h.biHeight = kSurfaceH;
  h.biSizeImage = static_cast<DWORD>(BmpStride(kSurfaceW, 24) * kSurfaceH);
  if (!KeptSurfaceValid()) {
    kept = KeptSurface{};
    kept.dc = CreateCompatibleDC(WinDC[0]);
    kept.bitmap = CreateDIBitmap(WinDC[0], &h, 0, nullptr, &BmpInfo[10], DIB_RGB_COLORS);
    SelectObject(kept.dc, kept.bitmap);
  }
  WorkDC[0] = kept.dc;
  WorkBmp[0] = kept.bitmap;
  BackColor = 0xFFFFFF;
  InkColor = 0;
  SetMapMode(WinDC[0], MM_TEXT);
  SetMapMode(WorkDC[0], MM_TEXT);
  const std::uint8_t origin = WinRec.at(CurWin).Origin;
  if (origin == kOriginOldSymbolFile || origin == kOriginSymbolFile || origin == kOriginComposed) LoadWindowColors();
  if (UseWinColors == 1) LoadWindowColors();
  if (ground != CLR_INVALID) BackColor = static_cast<std::int32_t>(ground);
  BackBrush = CreateSolidBrush(Ref(BackColor));
  SelectObject(WorkDC[0], BackBrush);
  if (kept.back != Ref(BackColor)) {
    // Another background: the whole surface once.
    RECT r{0, 0, kSurfaceW, kSurfaceH};
    FillRect(WorkDC[0], &r, BackBrush);
    Counts.pixelsCleared += AreaOf(r);
    kept.back = Ref(BackColor);
    kept.dirty = RECT{0, 0, 0, 0};
  }
  GlyphDirty = kept.dirty;
  SetBkColor(WorkDC[0], Ref(BackColor));
  SetTextColor(WorkDC[0], Ref(InkColor));
}

void FreeGlyphSurface() {
  if (WorkDC[0] != 0) {
    // The surface stays for the next rendering; the brush and the font are
    // taken out of it so they can go.
    kept.dirty = GlyphDirty;
    SelectObject(WorkDC[0], GetStockObject(WHITE_BRUSH));
    SelectObject(WorkDC[0], GetStockObject(SYSTEM_FONT));
  }
  if (BackBrush != 0) DeleteObject(BackBrush);
  if (GlyphFont != 0) DeleteObject(GlyphFont);
  if (WinDC[0] != 0) ReleaseDC(0, WinDC[0]);
  WorkDC[0] = 0;
  WorkBmp[0] = 0;
  BackBrush = 0;
  GlyphFont = 0;
  WinDC[0] = 0;
}

// ---------------------------------------------------------------------------
// Glyphs

namespace {

// The area SymbolText in the selected font can ink when drawn at (10, 10).
RECT TextArea(HDC dc) {
  SIZE ext{};
  GetTextExtentPoint32A(dc, SymbolText.c_str(), static_cast<int>(SymbolText.size()), &ext);
  return GlyphTextArea(ext, FontH);
}

}  // namespace

RECT GlyphTextArea(SIZE extent, int fontH) {
  const long pad = 2L * std::min(std::abs(static_cast<long>(fontH)), 2000L) + 16;
  RECT r{0, 0, 0, 0};
  r.right = static_cast<LONG>(std::min<long>(kSurfaceW, 10L + std::max<long>(extent.cx, 0) + pad));
  r.bottom = static_cast<LONG>(std::min<long>(kSurfaceH, 10L + std::max<long>(extent.cy, 0) + pad));
  return r;
}

vplat::LOGFONTA GlyphLogFont(const FontAttributes& font, std::int16_t fontH, std::int16_t fontW) {
  LOGFONTA lf{};
  lf.lfHeight = fontH;
  lf.lfWidth = fontW;
  lf.lfEscapement = font.escapement;
  lf.lfOrientation = font.escapement;
  lf.lfWeight = font.weight;
  lf.lfItalic = static_cast<BYTE>(font.italic);
  lf.lfUnderline = static_cast<BYTE>(font.underline);
  lf.lfStrikeOut = static_cast<BYTE>(font.strikeOut);
  lf.lfCharSet = static_cast<BYTE>(font.charSet);
  std::strncpy(lf.lfFaceName, font.faceName.c_str(), LF_FACESIZE - 1);
  return lf;
}

GlyphSurfaceCounts GetGlyphSurfaceCounts() { return Counts; }

void MeasureInkByScan() {
  const HDC dc = WorkDC[0];
  const int len = static_cast<int>(SymbolText.size());
  SIZE ext{};
  GetTextExtentPoint32A(dc, SymbolText.c_str(), len, &ext);
  TextExtent = ext;
  const RECT r = GlyphDirty;
  ExtTextOutA(dc, 10, 10, ETO_OPAQUE, &r, SymbolText.c_str(), static_cast<UINT>(len), nullptr);
  Counts.pixelsCleared += AreaOf(r);
  // Only the surface is scanned: what lies beyond its edge was not drawn.
  const int cx = std::max(0, std::min<int>(ext.cx, kSurfaceW - 10));
  const int cy = std::max(0, std::min<int>(ext.cy, kSurfaceH - 10));
  const COLORREF back = Ref(BackColor);
  // The extent box read in one block; a pixel other than the background is
  // ink (without a surface, every pixel reads as CLR_INVALID).
  const std::vector<std::uint32_t> px = ReadGlyphSurface(10, 10, 10 + cx, 10 + cy);
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(cx) * cy, px.empty() ? CLR_INVALID != back : 0);
  Counts.pixelsScanned += std::int64_t{cx} * cy;
  for (std::size_t i = 0; i < px.size(); ++i) ink[i] = vplat::ColorFromPixel(px[i]) != back;
  auto colHas = [&](int x) {
    for (int y = 0; y < cy; ++y)
      if (ink[static_cast<std::size_t>(y) * cx + x]) return true;
    return false;
  };
  auto rowHas = [&](int y) {
    for (int x = 0; x < cx; ++x)
      if (ink[static_cast<std::size_t>(y) * cx + x]) return true;
    return false;
  };
  int left = 10 + ext.cx, top = 10 + ext.cy, right = 9, bottom = 9;
  for (int x = 0; x < cx; ++x)
    if (colHas(x)) {
      left = 10 + x;
      break;
    }
  for (int y = 0; y < cy; ++y)
    if (rowHas(y)) {
      top = 10 + y;
      break;
    }
  for (int x = cx - 1; x >= 0; --x)
    if (colHas(x)) {
      right = 10 + x;
      break;
    }
  for (int y = cy - 1; y >= 0; --y)
    if (rowHas(y)) {
      bottom = 10 + y;
      break;
    }
  MarginX = Int16Of(left);
  MarginY = Int16Of(top);
  BoxW = Int16Of(right - left + 1);
  BoxH = Int16Of(bottom - top + 1);
  GlyphMetrics.gmBlackBoxX = static_cast<UINT>(BoxW);
  GlyphMetrics.gmBlackBoxY = static_cast<UINT>(BoxH);
  GlyphMetrics.gmptGlyphOrigin.x = MarginX - 10;
  GlyphMetrics.gmptGlyphOrigin.y = MarginY - 10;
}

namespace {

// The ink box of one character in the font selected into dc, from its glyph
// metrics, as RenderGlyph reports it for a character drawn at (10, 10); false
// when the font gives no metrics for it.
bool MetricsBox(HDC dc, UINT code, const MAT2& matrix, GLYPHMETRICS& gm, GlyphBox& box) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  gm = GLYPHMETRICS{};
  if (GetGlyphOutline(dc, code, GGO_METRICS, &gm, 0, nullptr, &matrix) == GDI_ERROR) return false;
  box.marginX = Int16Of(static_cast<long long>(gm.gmptGlyphOrigin.x) + 10);
  box.marginY = Int16Of(static_cast<long long>(tm.tmAscent) - gm.gmptGlyphOrigin.y + 10);
  box.boxW = Int16Of(static_cast<long long>(gm.gmBlackBoxX));
  box.boxH = Int16Of(static_cast<long long>(gm.gmBlackBoxY));
  return true;
}

// The matrix the program's GlyphMatrix holds, for measuring outside it.
const MAT2& Identity() {
  static const MAT2 m = [] {
    MAT2 i{};
    i.eM11.value = 1;
    i.eM22.value = 1;
    return i;
  }();
  return m;
}

UINT CharCodeOf(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  return text.size() == 1 ? b0 : b0 * 256u + static_cast<unsigned char>(text[1]);
}

}  // namespace

GlyphMeter::GlyphMeter() : dc_(CreateCompatibleDC(0)) {}

GlyphMeter::~GlyphMeter() {
  if (dc_ != 0) DeleteDC(dc_);
}

const GlyphMeasure& GlyphMeter::Measure(std::string_view text, const FontAttributes& font, std::int16_t fontH,
                                        bool* fresh) {
  const LOGFONTA lf = GlyphLogFont(font, fontH);
  std::string key = std::string(text) + '\0' + vplat::FontRequestKey(lf);
  if (fresh) *fresh = false;
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  if (fresh) *fresh = true;
  GlyphMeasure m;
  // The font is taken out of the DC and deleted on every way out, a
  // measuring that fails for memory among them.
  struct Selected {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    ~Selected() {
      if (old != 0) SelectObject(dc, old);
      DeleteObject(font);
    }
  };
  const HFONT f = CreateFontIndirectA(&lf);
  const Selected selected{dc_, f, SelectObject(dc_, f)};
  SIZE ext{};
  GetTextExtentPoint32A(dc_, std::string(text).c_str(), static_cast<int>(text.size()), &ext);
  m.extent = ext;
  GLYPHMETRICS gm{};
  m.exact = Cp932CharCount(std::string(text)) == 1 && MetricsBox(dc_, CharCodeOf(text), Identity(), gm, m.box);
  if (!m.exact) {
    // The scan finds ink within the extent box on the surface, no more.
    m.box.marginX = 10;
    m.box.marginY = 10;
    m.box.boxW = Int16Of(std::clamp<int>(ext.cx, 0, kSurfaceW - 10));
    m.box.boxH = Int16Of(std::clamp<int>(ext.cy, 0, kSurfaceH - 10));
  }
  m.fonts = vplat::FontsUsedFor(dc_, std::string(text).c_str(), static_cast<int>(text.size()));
  return known_.emplace(std::move(key), std::move(m)).first->second;
}

void RenderGlyph() {
  const HDC dc = WorkDC[0];
  const int chars = Cp932CharCount(SymbolText);
  const int len = static_cast<int>(SymbolText.size());
  if (chars == 1) CharCode = CharCodeOf(SymbolText);
  const FontAttributes font{FaceName,      FontWeight,
                            FontItalic,    FontUnderline,
                            FontStrikeOut, static_cast<std::int32_t>(RoundHalfAway(FontCharSet)),
                            FontEscapement};
  const LOGFONTA lf = GlyphLogFont(font, FontH, FontW);
  GlyphFont = CreateFontIndirectA(&lf);
  const HGDIOBJ old = SelectObject(dc, GlyphFont);
  // The surface is background everywhere but where the last text was drawn:
  // clearing that part and the part this text takes leaves it as a clear of
  // the whole surface would, at a fraction of the cost. The part this text
  // takes is the rectangle its opaque ground fills in the background colour
  // (both areas reach from the surface's corner), so only what lies beyond
  // it is cleared here.
  const RECT r = TextArea(dc);
  const RECT beyondRight{r.right, 0, std::max(r.right, GlyphDirty.right), GlyphDirty.bottom};
  const RECT beyondBottom{0, r.bottom, std::min(r.right, GlyphDirty.right), std::max(r.bottom, GlyphDirty.bottom)};
  for (const RECT& c : {beyondRight, beyondBottom})
    if (c.right > c.left && c.bottom > c.top) {
      FillRect(dc, &c, BackBrush);
      Counts.pixelsCleared += AreaOf(c);
    }
  GlyphDirty = r;
  if (chars == 1) {
    ExtTextOutA(dc, 10, 10, ETO_OPAQUE, &r, SymbolText.c_str(), static_cast<UINT>(len), nullptr);
    Counts.pixelsCleared += AreaOf(r);
    GLYPHMETRICS gm{};
    GlyphBox box;
    if (!MetricsBox(dc, CharCode, GlyphMatrix, gm, box)) {
      MeasureInkByScan();
    } else {
      GlyphMetrics = gm;
      MarginX = box.marginX;
      MarginY = box.marginY;
      BoxW = box.boxW;
      BoxH = box.boxH;
    }
  } else {
    MeasureInkByScan();
  }
  if (old != 0) SelectObject(dc, old);
  DeleteObject(GlyphFont);
  GlyphFont = 0;
  BandW = BoxW;
  BandH = BoxH;
}

// ---------------------------------------------------------------------------
// Scaling and drawing

void ScaleElementBox() {
  const ScaledBox b = ScaleBox(ElemHdr.X, ElemHdr.Y, ElemHdr.W, ElemHdr.H, ScaleX, ScaleY);
  ElemL = b.l;
  ElemT = b.t;
  TargetW = b.w;
  TargetH = b.h;
  ElemR = b.r;
  ElemB = b.b;
}

void ExtendListBounds() {
  Bounds b{BandL, BandT, BandR, BandB};
  b.Extend(ElemL, ElemT, TargetW, TargetH);
  SetBand(b);
  ElemHdr.X = ElemL;
  ElemHdr.W = TargetW;
  ElemHdr.Y = ElemT;
  ElemHdr.H = TargetH;
}

bool ScaleElementList() {
  FontWindowRecord& rec = WinRec.at(CurWin);
  const int count = rec.ElementCount;
  SetBand(Bounds{});
  std::uint8_t* init = ListBytesOf(rec, 0);
  std::uint8_t* cur = ListBytesOf(rec, 1);
  if (count > 0 && (init == nullptr || cur == nullptr)) return false;
  const std::size_t n = rec.ListBytes > 0 ? static_cast<std::size_t>(rec.ListBytes) : 0;
  const ListScale s = ScaleElementList(init, n, cur, n, count, ScaleX, ScaleY);
  SetBand(s.bounds);
  ListW = BandR - BandL + 1;
  ListH = BandB - BandT + 1;
  if (s.elements > 0) ElemHdr = s.lastHeader;
  return s.ok;
}

namespace {

bool DrawCurrentList(ElementPainter& painter, DrawListResult& r) {
  FontWindowRecord& rec = WinRec.at(CurWin);
  const int count = rec.ElementCount;
  std::uint8_t* cur = ListBytesOf(rec, 1);
  if (count > 0 && cur == nullptr) return false;
  const std::size_t n = rec.ListBytes > 0 ? static_cast<std::size_t>(rec.ListBytes) : 0;
  r = DrawElementList(cur, n, count, painter, Ref(InkColor), DrawOffset);
  SetBand(r.bounds);
  TallestElemH = r.tallest;
  if (count > 0) ElemHdr = r.lastHeader;
  PenW = r.lastPenW;
  return r.ok;
}

}  // namespace

void LoadFontAttributes() { SetFontAttributes(LoadFontAttributes(ElemText)); }

void CreateDrawSurface() {
  const int w = std::max<std::int32_t>(ListW, 0) + 20, h = std::max<std::int32_t>(ListH, 0) + 20;
  WinDC[1] = GetWindowDC(0);
  WorkBmp[1] = CreateCompatibleBitmap(WinDC[1], w, h);
  WorkDC[1] = CreateCompatibleDC(WinDC[1]);
  SelectObject(WorkDC[1], WorkBmp[1]);
  SelectObject(WorkDC[1], BackBrush);
  RECT r{0, 0, w + 10, h + 10};
  FillRect(WorkDC[1], &r, BackBrush);
  SetBkColor(WorkDC[1], Ref(BackColor));
  SetTextColor(WorkDC[1], Ref(InkColor));
  DrawDC = WorkDC[1];
}

bool DrawElementList() {
  DcPainter painter(DrawDC);
  DrawListResult r;
  return DrawCurrentList(painter, r);
}

bool RenderFontWindow() {
  FontWindowRecord& rec = WinRec.at(CurWin);
  if (rec.ElementCount <= 0) return false;  // nothing to draw: no picture
  if (!ScaleElementList()) return false;
  CreateGlyphSurface();
  // The elements are drawn into memory first, so that the draw surface can be
  // made large enough for everything drawn, negative positions included. The
  // canvas starts round the scaled boxes; where they span more than a picture
  // may, it starts at the origin and grows only as far as the drawing goes
  // (a glyph's box stands for nothing of its ink).
  const long long l0 = std::min<std::int32_t>(0, BandL), t0 = std::min<std::int32_t>(0, BandT);
  const bool boxesFit = AreaFits(l0, t0, BandR + 20LL, BandB + 20LL);
  GrowCanvas canvas(boxesFit ? static_cast<int>(l0) : 0, boxesFit ? static_cast<int>(t0) : 0,
                    boxesFit ? BandR + 20 : 20, boxesFit ? BandB + 20 : 20, vplat::PixelFromColor(Ref(BackColor)));
  MemoryPainter painter(canvas);
  DrawListResult drawn;
  const bool ok = DrawCurrentList(painter, drawn);
  if (!ok || drawn.bounds.Empty() || painter.Overflowed()) {
    FreeGlyphSurface();
    return false;
  }
  // The capture covers the drawn bounds from the content origin, or from the
  // bounds' own corner where that lies left of or above it.
  const int ox = std::min<std::int32_t>(0, BandL), oy = std::min<std::int32_t>(0, BandT);
  ListW = BandR - ox + 1;
  ListH = BandB - oy + 1;
  const int sw = std::max<int>(ListW, canvas.maxX() - ox + 1) + 20;
  const int sh = std::max<int>(ListH, canvas.maxY() - oy + 1) + 20;
  if (!AreaFits(0, 0, sw - 1, sh - 1)) {
    FreeGlyphSurface();
    return false;
  }
  // The draw surface: a screen-compatible bitmap holding the drawing, its
  // content origin at (-ox, -oy).
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y) canvas.ReadRow(ox, y + oy, sw, &rows[static_cast<std::size_t>(y) * sw]);
  canvas.Release();  // one copy of the picture at a time
  BITMAPINFO bi = TopDownRows32(sw, sh);
  WinDC[1] = GetWindowDC(0);
  WorkBmp[1] = CreateCompatibleBitmap(WinDC[1], sw, sh);
  SetDIBits(WinDC[1], WorkBmp[1], 0, static_cast<UINT>(sh), rows.data(), &bi, DIB_RGB_COLORS);
  std::vector<std::uint32_t>().swap(rows);
  WorkDC[1] = CreateCompatibleDC(WinDC[1]);
  SelectObject(WorkDC[1], WorkBmp[1]);
  SelectObject(WorkDC[1], BackBrush);
  SetBkColor(WorkDC[1], Ref(BackColor));
  SetTextColor(WorkDC[1], Ref(InkColor));
  DrawDC = WorkDC[1];
  // A capture that gave up (a list too large for a bitmap) leaves no picture:
  // that is a failure. One kept in memory because the work file could not be
  // written is still the rendering.
  CaptureSurfaceToBitmap(0, 0);
  FreeGlyphSurface();
  return !Bmp[20].Empty();
}

bool RenderFontWindowUnscaled() {
  ScaleX = 1.0f;
  ScaleY = 1.0f;
  return RenderFontWindow();
}

// ---------------------------------------------------------------------------
// The BMP work file

void GetColourTableSize() { ColourCount = static_cast<std::int16_t>(ColourTableSize(BitCount, ColourCount)); }

bool BeginBmpFile(vplat::WorkFileFault* fault) {
  if (fault != nullptr) *fault = vplat::WorkFileFault::None;
  const BITMAPINFOHEADER& h = BmpInfo.at(BmpInfoIdx).bmiHeader;
  BitCount = static_cast<std::uint8_t>(h.biBitCount);
  GetColourTableSize();
  const long long offBits = 54LL + 4LL * ColourCount;
  const long long size = offBits + h.biSizeImage;
  if (size > 0x7FFFFFFFLL) return false;
  BITMAPFILEHEADER& f = BmpFileHeader[0];
  f.bfType = kBmpMagic;
  f.bfSize = static_cast<DWORD>(size);
  f.bfReserved1 = 0;
  f.bfReserved2 = 0;
  f.bfOffBits = static_cast<DWORD>(offBits);
  BmpFileSize = static_cast<std::int32_t>(size);
  // A work file, made afresh: what stood at the name goes first (a link as
  // the link), and what is no regular file or link there refuses.
  const vplat::WorkFile made = vplat::CreateWorkFile(vplat::ToDiskPath(FilePath));
  if (made.fd < 0) {
    if (fault != nullptr) *fault = made.fault;
    return false;
  }
  BmpFileHandle = vplat::FileHandleOfDescriptor(made.fd, true);
  if (BmpFileHandle == INVALID_HANDLE_VALUE || BmpFileHandle == 0) {
    BmpFileHandle = 0;
    return false;
  }
  // What was had of the file and its mapping is closed again when the next
  // cannot be made, also when the memory for its handle cannot be had.
  const auto giveUp = [] {
    if (BmpMapHandle != 0) vplat::CloseHandle(BmpMapHandle);
    vplat::CloseHandle(BmpFileHandle);
    BmpMapHandle = BmpFileHandle = 0;
  };
  try {
    BmpMapHandle = vplat::CreateFileMappingA(BmpFileHandle, nullptr, PAGE_READWRITE, 0,
                                             static_cast<DWORD>(BmpFileSize), nullptr);
    if (BmpMapHandle != 0)
      BmpView = vplat::MapViewOfFile(BmpMapHandle, FILE_MAP_WRITE, 0, 0, static_cast<DWORD>(BmpFileSize));
  } catch (...) {
    giveUp();
    throw;
  }
  if (BmpMapHandle == 0 || BmpView == 0) {
    giveUp();
    return false;
  }
  vplat::RtlMoveMemory(BmpView, &f, 14);
  BmpPixelPtr = BmpView + f.bfOffBits;
  return true;
}

void EndBmpFile() {
  if (BmpView != 0) {
    vplat::RtlMoveMemory(BmpView + 14, &BmpInfo.at(BmpInfoIdx).bmiHeader, 40);
    if (ColourCount != 0)
      vplat::RtlMoveMemory(BmpView + 54, BmpInfo.at(BmpInfoIdx).bmiColors, 4u * static_cast<DWORD>(ColourCount));
    vplat::FlushViewOfFile(BmpView, 0);
    vplat::UnmapViewOfFile(BmpView);
  }
  if (BmpMapHandle != 0) vplat::CloseHandle(BmpMapHandle);
  if (BmpFileHandle != 0) vplat::CloseHandle(BmpFileHandle);
  BmpView = BmpPixelPtr = 0;
  BmpMapHandle = BmpFileHandle = 0;
}

void ReleaseDrawing() {
  // The draw surface's DC goes before the glyph surface's brush, which is
  // selected into it: a selected object cannot be deleted.
  for (const int k : {1, 2}) {
    if (WorkDC[k] != 0) DeleteDC(WorkDC[k]);
    if (WorkBmp[k] != 0) DeleteObject(WorkBmp[k]);
    if (WinDC[k] != 0) ReleaseDC(0, WinDC[k]);
    WorkDC[k] = 0;
    WorkBmp[k] = 0;
    WinDC[k] = 0;
  }
  DrawDC = 0;
  FreeGlyphSurface();
  EndBmpFile();
  Bmp[20].Release();
}

void ReleaseRefusedDrawing(std::uint64_t writesBefore) {
  ReleaseDrawing();
  if (WorkFileWrites != writesBefore && vplat::FileExists(WorkFileName())) vplat::DeleteFileA(WorkFileName().c_str());
}

bool RunDrawingCommand(const std::function<void()>& command) {
  const std::uint64_t writes = WorkFileWrites;
  return RunRefusingForMemory([&command, writes] {
    try {
      command();
    } catch (const std::bad_alloc&) {
      // What it left part way goes before the user is told.
      ReleaseRefusedDrawing(writes);
      Bmp[18].Release();
      vplat::ReleaseCapture();
      throw;
    }
  });
}

// ---------------------------------------------------------------------------
// Capture

bool CaptureSurfaceToBitmap(int cornerX, int cornerY) {
  const bool sized = ListW >= 1 && ListH >= 1 && ListW <= 32767 && ListH <= 32767;
  bool written = false;
  vplat::WorkFileFault fault = vplat::WorkFileFault::None;
  bool noMemory = false;  // the work file could not be mapped for want of memory
  if (sized) {
    BmpInfoIdx = 11;
    BITMAPINFOHEADER& h = BmpInfo[11].bmiHeader;
    h.biWidth = ListW;
    h.biHeight = ListH;
    h.biSizeImage = static_cast<DWORD>(BmpStride(ListW, h.biBitCount) * ListH);
    WinDC[2] = GetWindowDC(0);
    WorkBmp[2] = CreateDIBitmap(WinDC[2], &h, 0, nullptr, &BmpInfo[11], DIB_RGB_COLORS);
    WorkDC[2] = CreateCompatibleDC(WinDC[2]);
    const HGDIOBJ old = SelectObject(WorkDC[2], WorkBmp[2]);
    BitBlt(WorkDC[2], 0, 0, ListW, ListH, DrawDC, cornerX, cornerY, SRCCOPY);
    if (old != 0) SelectObject(WorkDC[2], old);
    if (WorkFileCapture) {
      ++WorkFileWrites;
      FilePath = WorkFileName();
    }
    BmpInfoIdx = 11;
    if (WorkFileCapture && BeginBmpFile(&fault)) {
      try {
        GetDIBits(WorkDC[2], WorkBmp[2], 0, static_cast<UINT>(ListH),
                  vplat::MemoryAt(BmpPixelPtr, h.biSizeImage), &BmpInfo[11], DIB_RGB_COLORS);
      } catch (...) {
        EndBmpFile();
        throw;
      }
      EndBmpFile();
      written = true;
    } else if (WorkFileCapture) {
      noMemory = fault == vplat::WorkFileFault::None && vplat::GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  // The renderer's draw surface, when one is held, ends here.
  if (WorkDC[1] != 0) DeleteDC(WorkDC[1]);
  if (WorkBmp[1] != 0) DeleteObject(WorkBmp[1]);
  if (WinDC[1] != 0) ReleaseDC(0, WinDC[1]);
  WorkDC[1] = 0;
  WorkBmp[1] = 0;
  WinDC[1] = 0;
  // The old picture never stands for this capture, whether it succeeds or not.
  Bmp[20].Release();
  if (!sized) return false;
  if (written) {
    const auto loaded = static_cast<HBITMAP>(LoadImageA(0, WorkFileName().c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (loaded != 0) Bmp[20] = vforms::Picture::FromHandle(loaded);
  }
  if (!WorkFileCapture) {
    Bmp[20] = vforms::Picture::FromHandle(WorkBmp[2]);
    WorkBmp[2] = 0;
  }
  if (WorkDC[2] != 0) DeleteDC(WorkDC[2]);
  if (WinDC[2] != 0) ReleaseDC(0, WinDC[2]);
  WorkDC[2] = 0;
  WinDC[2] = 0;
  if (!Bmp[20].Empty()) {
    if (WorkBmp[2] != 0) DeleteObject(WorkBmp[2]);
    WorkBmp[2] = 0;
    return true;
  }
  // The work file could not be written or read back: the picture stays in
  // memory as the captured bitmap, and the user is told (that there was not
  // the memory to map the file, where that was why); unless the thread
  // went past the deadline of the work it draws for (an open), which its
  // reading of the work file gave up at: that work tells the true reason.
  Bmp[20] = vforms::Picture::FromHandle(WorkBmp[2]);
  WorkBmp[2] = 0;
  if (vplat::PastCpuDeadline()) return false;
  if (noMemory) {
    TellNoMemory();
    return false;
  }
  TellWorkFileNotWritten(WorkFileName(), fault);
  return false;
}

// ---------------------------------------------------------------------------
// Single elements on DrawDC

void ComputeLineWidth() {
  PenW = velmora::ComputeLineWidth(ElemHdr, TargetW, TargetH);
}

void DrawRootSign() {
  DcCanvas c(DrawDC);
  const LineResult r = velmora::DrawRootSign(c, ElemL, ElemT, TargetW, TargetH, ElemHdr, Ref(InkColor));
  PenW = r.penW;
  BoxW = r.boxW;
  BoxH = r.boxH;
}

void DrawHorizontalBar() {
  DcCanvas c(DrawDC);
  const LineResult r = velmora::DrawHorizontalBar(c, ElemL, ElemT, TargetW, TargetH, ElemHdr, Ref(InkColor));
  PenW = r.penW;
  TargetH = r.targetH;
  BoxW = r.boxW;
  BoxH = r.boxH;
}

void DrawVerticalBar() {
  DcCanvas c(DrawDC);
  const LineResult r = velmora::DrawVerticalBar(c, ElemL, ElemT, TargetW, TargetH, ElemHdr, Ref(InkColor));
  PenW = r.penW;
  TargetW = r.targetW;
  BoxW = r.boxW;
  BoxH = r.boxH;
}

void DrawBitmapElement() {
  DcCanvas c(DrawDC);
  BoxW = 0;
  BoxH = 0;
  const DWORD addr = static_cast<DWORD>(ElemPtr1);
  if (addr == 0 || !vplat::IsValidRange(addr, kBitmapPixelOffset)) return;
  const ElementHeader h = vplat::Peek<ElementHeader>(addr);
  if (h.Length < kBitmapPixelOffset || !vplat::IsValidRange(addr, static_cast<DWORD>(h.Length))) return;
  const BitmapDraw d = velmora::DrawBitmapElement(c, vplat::MemoryAt(addr, static_cast<DWORD>(h.Length)),
                                                  static_cast<std::size_t>(h.Length), ElemL, ElemT, TargetW, TargetH);
  BoxW = d.boxW;
  BoxH = d.boxH;
}

}  // namespace velmora
