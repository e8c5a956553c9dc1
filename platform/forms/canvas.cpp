/*
 * Draws pixels, lines, edges, images and text onto a surface through a Canvas. Callers work in
 * client coordinates; drawing adds the origin (ox, oy), keeps to the clip rectangles and the
 * surface bounds, and widens `dirty` in surface coordinates. Single pixels go through Plot and
 * Blend, while fills and block copies cut the area once per clip rectangle and write whole rows.
 * Text is first rendered by GDI into a temporary bitmap, then blended in by its brightness. A
 * caller drawing through Part has to hand the result back with TakeDirty for the parent to know of
 * it.
 */
#include "platform/forms/canvas.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <map>
#include <tuple>

#include "platform/gdi/gdi32.h"

namespace vforms {

using namespace vplat;

using vplat::ColorFromPixel;
using vplat::PixelFromColor;

Canvas Canvas::Whole(vplat::Surface& s) {
  Canvas c;
  c.surf = &s;
  c.clip.push_back(RECT{0, 0, s.width, s.height});
  return c;
}

// Moves the client rectangle to the surface and intersects it with each clip rectangle. With
// origin (100, 50), client (0, 0, 20, 10) becomes (100, 50, 120, 60); a clip ending at x 110 cuts
// its right side to 110. If nothing overlaps, the clip is empty and the part draws nothing.
Canvas Canvas::Part(const RECT& client) const {
  Canvas k = *this;
  k.clip.clear();
  const RECT s{client.left + ox, client.top + oy, client.right + ox, client.bottom + oy};
  for (const RECT& r : clip) {
    RECT i{std::max(r.left, s.left), std::max(r.top, s.top), std::min(r.right, s.right), std::min(r.bottom, s.bottom)};
    if (i.left < i.right && i.top < i.bottom) k.clip.push_back(i);
  }
  return k;
}

void Canvas::TakeDirty(const Canvas& part) {
  if (!part.Dirty()) return;
  dirty.left = std::min(dirty.left, part.dirty.left);
  dirty.top = std::min(dirty.top, part.dirty.top);
  dirty.right = std::max(dirty.right, part.dirty.right);
  dirty.bottom = std::max(dirty.bottom, part.dirty.bottom);
}

bool Canvas::Visible(int sx, int sy) const {
  if (!surf || !surf->Contains(sx, sy)) return false;
  for (const RECT& r : clip)
    if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) return true;
  return false;
}

void Canvas::Plot(int x, int y, COLORREF c) {
  int sx = x + ox, sy = y + oy;
  if (!Visible(sx, sy)) return;
  surf->At(sx, sy) = PixelFromColor(c);
  dirty.left = std::min<LONG>(dirty.left, sx);
  dirty.top = std::min<LONG>(dirty.top, sy);
  dirty.right = std::max<LONG>(dirty.right, sx + 1);
  dirty.bottom = std::max<LONG>(dirty.bottom, sy + 1);
}

void Canvas::Blend(int x, int y, COLORREF c, int a) {
  if (a <= 0) return;
  if (a >= 255) return Plot(x, y, c);
  COLORREF d;
  if (!Read(x, y, d)) return;
  // Each channel moves from the old value t towards s by a/255, rounded by the 127: white over
  // black at 128 gives (255 * 128 + 127) / 255 = 128.
  auto mix = [a](int s, int t) { return t + ((s - t) * a + 127) / 255; };
  Plot(x, y, RGB(mix(GetRValue(c), GetRValue(d)), mix(GetGValue(c), GetGValue(d)), mix(GetBValue(c), GetBValue(d))));
}

bool Canvas::Read(int x, int y, COLORREF& c) const {
  int sx = x + ox, sy = y + oy;
  if (!Visible(sx, sy)) return false;
  c = ColorFromPixel(surf->At(sx, sy));
  return true;
}

RECT Canvas::DirtyClient() const {
  // The untouched rectangle holds extreme values; subtracting the origin from them could overflow,
  // so an empty rectangle is returned instead.
  if (!Dirty()) return RECT{};
  return RECT{dirty.left - ox, dirty.top - oy, dirty.right - ox, dirty.bottom - oy};
}

void FillRectC(Canvas& c, const RECT& r, COLORREF color) {
  if (!c.surf) return;
  std::uint32_t px = PixelFromColor(color);
  for (const RECT& k : c.clip) {
    int l = std::max<int>(k.left, r.left + c.ox), t = std::max<int>(k.top, r.top + c.oy);
    int rr = std::min<int>({k.right, r.right + c.ox, c.surf->width});
    int b = std::min<int>({k.bottom, r.bottom + c.oy, c.surf->height});
    l = std::max(l, 0);
    t = std::max(t, 0);
    if (l >= rr || t >= b) continue;
    for (int y = t; y < b; ++y) std::fill(&c.surf->At(l, y), &c.surf->At(l, y) + (rr - l), px);
    c.dirty.left = std::min<LONG>(c.dirty.left, l);
    c.dirty.top = std::min<LONG>(c.dirty.top, t);
    c.dirty.right = std::max<LONG>(c.dirty.right, rr);
    c.dirty.bottom = std::max<LONG>(c.dirty.bottom, b);
  }
}

namespace {

// Copies a block of w x h pixels to (x, y) of the canvas, inside its clip:
// `copy(row, column, n, out)` writes n pixels of the block's row from its
// column on.
template <typename Copy>
void CopyBlockC(Canvas& c, int x, int y, int w, int h, Copy copy) {
  if (!c.surf || w <= 0 || h <= 0) return;
  for (const RECT& k : c.clip) {
    int l = std::max<int>({k.left, x + c.ox, 0}), t = std::max<int>({k.top, y + c.oy, 0});
    int r = std::min<int>({k.right, x + c.ox + w, c.surf->width});
    int b = std::min<int>({k.bottom, y + c.oy + h, c.surf->height});
    if (l >= r || t >= b) continue;
    // The surface position is turned back into the block's own row and column. A 20 pixel wide
    // block at x -5, origin 0, on a wide clip starting at 0 is copied from column 5 for 15 pixels.
    for (int sy = t; sy < b; ++sy) copy(sy - c.oy - y, l - c.ox - x, r - l, &c.surf->At(l, sy));
    c.dirty.left = std::min<LONG>(c.dirty.left, l);
    c.dirty.top = std::min<LONG>(c.dirty.top, t);
    c.dirty.right = std::max<LONG>(c.dirty.right, r);
    c.dirty.bottom = std::max<LONG>(c.dirty.bottom, b);
  }
}

}  // namespace

void CopyPixelsC(Canvas& c, int x, int y, const std::uint32_t* src, int stride, int w, int h) {
  CopyBlockC(c, x, y, w, h, [&](int row, int col, int n, std::uint32_t* out) {
    const std::uint32_t* from = src + static_cast<size_t>(row) * stride + col;
    std::transform(from, from + n, out, [](std::uint32_t v) { return v & 0x00FFFFFFu; });
  });
}

namespace {

// Blue, green, red bytes read as one little-endian word are the pixel
// (0x00RRGGBB) once the next pixel's blue byte is masked off; the last pixel
// of a run, whose word would reach past it, is put together byte by byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as little-endian words");

// Reads four bytes, so one byte past the pixel has to be readable. memcpy is used because p need
// not be aligned. Bytes 10 20 30 40 (hex) load as 0x40302010 and leave 0x302010.
std::uint32_t BgrWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v & 0x00FFFFFFu;
}

std::uint32_t BgrBytes(const std::uint8_t* p) {
  return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The pixels of a run but its last, read as words, for adding a run to the
// end of a surface's storage in one pass.
struct BgrWords {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::uint32_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const std::uint32_t*;
  using reference = std::uint32_t;
  const std::uint8_t* p;
  std::uint32_t operator*() const { return BgrWord(p); }
  BgrWords& operator++() {
    p += 3;
    return *this;
  }
  BgrWords operator++(int) {
    BgrWords was = *this;
    p += 3;
    return was;
  }
  BgrWords& operator--() {
    p -= 3;
    return *this;
  }
  BgrWords& operator+=(difference_type n) {
    p += 3 * n;
    return *this;
  }
  // Counts pixels, not bytes. insert can take the length from it up front and make room for the
  // run once.
  difference_type operator-(const BgrWords& o) const { return (p - o.p) / 3; }
  bool operator==(const BgrWords& o) const { return p == o.p; }
};

}  // namespace

void CopyBgrRowsC(Canvas& c, int x, int y, const std::uint8_t* src, std::size_t stride, int w, int h) {
  CopyBlockC(c, x, y, w, h, [&](int row, int col, int n, std::uint32_t* out) {
    const std::uint8_t* p = src + static_cast<size_t>(row) * stride + 3 * static_cast<size_t>(col);
    int i = 0;
    for (; i + 1 < n; ++i, p += 3) out[i] = BgrWord(p);
    for (; i < n; ++i, p += 3) out[i] = BgrBytes(p);
  });
}

void AppendBgrPixels(std::vector<std::uint32_t>& px, const std::uint8_t* bgr, int n) {
  if (n <= 0) return;
  const std::uint8_t* last = bgr + 3 * static_cast<std::size_t>(n - 1);
  // With n = 3 the words start at bytes 0 and 3, the second ending at byte 6, the first byte of
  // the last pixel. With n = 1 this range is empty.
  px.insert(px.end(), BgrWords{bgr}, BgrWords{last});
  px.push_back(BgrBytes(last));
}

void DrawLineC(Canvas& c, int x1, int y1, int x2, int y2, COLORREF color, bool last, int width) {
  auto plot = [&](int x, int y) {
    if (width <= 1) {
      c.Plot(x, y, color);
      return;
    }
    // The square brush is centred on the point as far as whole pixels allow: width 3 covers x - 1
    // to x + 1, width 2 covers x - 1 and x.
    int h = width / 2;
    FillRectC(c, RECT{x - h, y - h, x - h + width, y - h + width}, color);
  };
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // Bresenham's method for all directions: `err` tells which axis steps next, and both may step at
  // once. From (0, 0) to (3, 1) it plots (0, 0), (1, 0), (2, 1), then (3, 1) only with `last`.
  int err = dx + dy;
  int x = x1, y = y1;
  // Very long lines are cut to the canvas: nothing beyond it can show.
  long long guard = static_cast<long long>(dx) - dy + 2;
  // One round moves at least one axis, so the sum of both distances plus two is enough rounds to
  // reach the end point.
  while (guard-- > 0) {
    if (x == x2 && y == y2) {
      if (last) plot(x, y);
      break;
    }
    plot(x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void DrawBoxC(Canvas& c, int x1, int y1, int x2, int y2, COLORREF color) {
  // Ordered first because FillRectC draws nothing for a reversed rectangle; the + 1 below then
  // takes in the far row and column.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  FillRectC(c, RECT{x1, y1, x2 + 1, y1 + 1}, color);
  FillRectC(c, RECT{x1, y2, x2 + 1, y2 + 1}, color);
  FillRectC(c, RECT{x1, y1, x1 + 1, y2 + 1}, color);
  FillRectC(c, RECT{x2, y1, x2 + 1, y2 + 1}, color);
}

void DrawEdgeC(Canvas& c, const RECT& r, bool raised) {
  COLORREF hi = 0xFFFFFF, lo = 0x808080, dark = 0x404040, face = 0xE3E3E3;
  COLORREF tl1 = raised ? hi : lo, br1 = raised ? dark : hi;
  COLORREF tl2 = raised ? face : dark, br2 = raised ? lo : face;
  int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
  if (rr - l < 1 || b - t < 1) return;
  FillRectC(c, RECT{l, t, rr, t + 1}, tl1);
  FillRectC(c, RECT{l, t, l + 1, b}, tl1);
  // The bottom and right strips run the full length and so own the shared corners; the top and
  // left ones stop short of them.
  FillRectC(c, RECT{l, b, rr + 1, b + 1}, br1);
  FillRectC(c, RECT{rr, t, rr + 1, b + 1}, br1);
  FillRectC(c, RECT{l + 1, t + 1, rr - 1, t + 2}, tl2);
  FillRectC(c, RECT{l + 1, t + 1, l + 2, b - 1}, tl2);
  FillRectC(c, RECT{l + 1, b - 1, rr, b}, br2);
  FillRectC(c, RECT{rr - 1, t + 1, rr, b}, br2);
}

namespace {

bool HasDoubleByte(const std::string& face) {
  for (char ch : face)
    if (static_cast<unsigned char>(ch) >= 0x80) return true;
  return false;
}

// One font object per distinct font, kept for the run.
HFONT FontFor(const TextFont& f) {
  using Key = std::tuple<std::string, int, int, bool, bool, bool>;
  static std::map<Key, HFONT> cache;
  // The fields that shape the font are all in the key; one added to TextFont has to be added here
  // too, or two different fonts would share one handle.
  Key k{f.face, f.pixelHeight, f.weight, f.italic, f.underline, f.strikeOut};
  auto it = cache.find(k);
  if (it != cache.end()) return it->second;
  // A negative height asks GDI for the em height rather than the cell height; 0 would mean a
  // default size, hence the minimum of 1.
  HFONT h = CreateFontA(-std::max(1, f.pixelHeight), 0, 0, 0, f.weight, f.italic, f.underline, f.strikeOut,
                        HasDoubleByte(f.face) ? SHIFTJIS_CHARSET : DEFAULT_CHARSET, 0, 0, 0, 0, f.face.c_str());
  cache[k] = h;
  return h;
}

// A memory DC with the font selected, for measuring.
HDC MeasureDc(const TextFont& f) {
  // One DC serves all measuring, so its font is that of the latest call and has to be selected
  // anew each time.
  static HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, FontFor(f));
  return dc;
}

}  // namespace

SIZE MeasureText(const TextFont& f, const std::string& s) {
  HDC dc = MeasureDc(f);
  SIZE sz{};
  if (!s.empty()) GetTextExtentPoint32A(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  // Taken from the font and not the text, so an empty string still measures one line high with
  // width 0.
  sz.cy = LineHeight(f);
  return sz;
}

int LineHeight(const TextFont& f) {
  HDC dc = MeasureDc(f);
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm) || tm.tmHeight <= 0) return std::max(1, f.pixelHeight);
  return tm.tmHeight;
}

int TextAscent(const TextFont& f) {
  HDC dc = MeasureDc(f);
  TEXTMETRICA tm{};
  if (!GetTextMetricsA(dc, &tm) || tm.tmAscent <= 0) return std::max(1, f.pixelHeight);
  return tm.tmAscent;
}

void DrawTextC(Canvas& c, int x, int y, const std::string& s, const TextFont& f, COLORREF color) {
  if (s.empty() || !c.surf) return;
  SIZE sz = MeasureText(f, s);
  // Italic glyphs lean past their advance; give the patch some room.
  int w = sz.cx + sz.cy / 2 + 2, h = sz.cy;
  if (w <= 0 || h <= 0 || w > 16384 || h > 4096) return;
  // The patch's DC, bitmap and brush go on every way out, a drawing that
  // fails for memory among them.
  struct Patch {
    HDC screen = 0, dc = 0;
    HBITMAP bmp = 0;
    HBRUSH brush = 0;
    HGDIOBJ oldBmp = 0, oldFont = 0;
    // Objects have to be selected out of the DC before it is deleted, and the bitmap deleted
    // after. The body sets each handle to 0 once it has released it, so nothing is released twice.
    ~Patch() {
      if (screen != 0) ReleaseDC(0, screen);
      if (brush != 0) DeleteObject(brush);
      if (dc != 0) {
        if (oldFont != 0) SelectObject(dc, oldFont);
        if (oldBmp != 0) SelectObject(dc, oldBmp);
        DeleteDC(dc);
      }
      if (bmp != 0) DeleteObject(bmp);
    }
  } patch;
  patch.screen = GetDC(0);
  patch.dc = CreateCompatibleDC(patch.screen);
  // Made from the screen's DC: a new memory DC holds a monochrome bitmap, and one compatible with
  // it would lose the grey levels.
  patch.bmp = CreateCompatibleBitmap(patch.screen, w, h);
  ReleaseDC(0, patch.screen);
  patch.screen = 0;
  const HDC dc = patch.dc;
  const HBITMAP bmp = patch.bmp;
  patch.oldBmp = SelectObject(dc, bmp);
  patch.oldFont = SelectObject(dc, FontFor(f));
  RECT all{0, 0, w, h};
  patch.brush = CreateSolidBrush(0);
  vplat::FillRect(dc, &all, patch.brush);
  DeleteObject(patch.brush);
  patch.brush = 0;
  SetBkMode(dc, TRANSPARENT);
  // White on black makes each pixel's brightness its coverage, whatever colour is wanted in the
  // end.
  SetTextColor(dc, 0xFFFFFF);
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  ExtTextOutA(dc, 0, 0, 0, nullptr, s.c_str(), static_cast<UINT>(s.size()), nullptr);
  // GetDIBits requires that the bitmap is not selected into a DC.
  SelectObject(dc, patch.oldBmp);
  patch.oldBmp = 0;
  // The patch's pixels as drawn, read in place where the bitmap has 32 bits.
  std::vector<std::uint32_t> copy;
  int bw = 0, bh = 0;
  const std::uint32_t* bits = BitmapPixels(bmp, &bw, &bh);
  if (!bits || bw != w || bh != h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    copy.resize(static_cast<size_t>(w) * h);
    bits = GetDIBits(dc, bmp, 0, h, copy.data(), &bi, DIB_RGB_COLORS) > 0 ? copy.data() : nullptr;
  }
  SelectObject(dc, patch.oldFont);
  patch.oldFont = 0;
  DeleteDC(dc);
  patch.dc = 0;
  // `bits` may point into the bitmap itself, which is why that stays until Patch goes at the end.
  if (!bits) return;
  const std::uint32_t* px = bits;
  auto coverage = [&](int i, int j) {
    std::uint32_t p = px[static_cast<size_t>(j) * w + i];
    return std::max({int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)});
  };
  // Blend tests each pixel against the whole clip, so overlapping rectangles do not blend it
  // twice.
  if (c.clip.size() != 1) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (int a = coverage(i, j)) c.Blend(x + i, y + j, color, a);
    return;
  }
  // One drawable rectangle (a window's picture or a part of it): the patch is
  // cut to it once, and each pixel blended as Blend does.
  const RECT& k = c.clip.front();
  const int l = std::max<int>({k.left, x + c.ox, 0}), t = std::max<int>({k.top, y + c.oy, 0});
  const int r = std::min<int>({k.right, x + c.ox + w, c.surf->width});
  const int b = std::min<int>({k.bottom, y + c.oy + h, c.surf->height});
  const std::uint32_t ink = PixelFromColor(color);
  auto mix = [](int a, int s, int t) { return t + ((s - t) * a + 127) / 255; };
  // Grows only over pixels that had ink, leaving the patch's empty margin out of `dirty`.
  RECT touched{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
  for (int sy = t; sy < b; ++sy) {
    // row + sx is the index in the patch. With origin 0, x 10, y 5, w 20, the surface pixel (12,
    // 6) gives row 10 and index 22: second row, third column. `row` itself can be negative.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(sy - c.oy - y) * w - (c.ox + x);
    for (int sx = l; sx < r; ++sx) {
      if ((px[static_cast<size_t>(row + sx)] & 0x00FFFFFFu) == 0) continue;  // no ink: most of the patch
      const int a = coverage(sx - c.ox - x, sy - c.oy - y);
      std::uint32_t& d = c.surf->At(sx, sy);
      if (a >= 255) {
        d = ink;
      } else {
        const COLORREF was = ColorFromPixel(d);
        d = PixelFromColor(RGB(mix(a, GetRValue(color), GetRValue(was)), mix(a, GetGValue(color), GetGValue(was)),
                               mix(a, GetBValue(color), GetBValue(was))));
      }
      touched.left = std::min<LONG>(touched.left, sx);
      touched.top = std::min<LONG>(touched.top, sy);
      touched.right = std::max<LONG>(touched.right, sx + 1);
      touched.bottom = std::max<LONG>(touched.bottom, sy + 1);
    }
  }
  if (touched.right <= touched.left) return;
  c.dirty.left = std::min(c.dirty.left, touched.left);
  c.dirty.top = std::min(c.dirty.top, touched.top);
  c.dirty.right = std::max(c.dirty.right, touched.right);
  c.dirty.bottom = std::max(c.dirty.bottom, touched.bottom);
}

}  // namespace vforms
