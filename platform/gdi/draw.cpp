// Pixels, rectangles, lines and blits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/objects.h"

namespace vplat {
using namespace vplat::gdi;

namespace {

// Floor division for a positive divisor; wide enough for products of two
// coordinate differences.
long long FloorDiv(__int128 n, __int128 d) {
  __int128 q = n / d;
  if ((n % d != 0) && (n < 0)) --q;
  return static_cast<long long>(q);
}

// n / d rounded to the nearest integer, exact halves toward the smaller
// value, so a line lights the same pixels whichever end it starts from.
long long RoundHalfDown(__int128 n, long long d) { return FloorDiv(2 * n + d - 1, 2 * static_cast<__int128>(d)); }

// Style patterns of one-pixel pens, in pixels along the major axis: on,
// off, on, off ...
struct Pattern {
  int len = 0;
  int seg[6] = {};
  int period = 0;
};

Pattern PatternFor(int style) {
  Pattern p;
  auto set = [&](std::initializer_list<int> s) {
    for (int v : s) {
      p.seg[p.len++] = v;
      p.period += v;
    }
  };
  switch (style) {
    case PS_DASH: set({18, 6}); break;
    case PS_DOT: set({3, 3}); break;
    case PS_DASHDOT: set({9, 6, 3, 6}); break;
    case PS_DASHDOTDOT: set({9, 3, 3, 3, 3, 3}); break;
    default: break;
  }
  return p;
}

bool PatternOn(const Pattern& p, long long pos) {
  if (p.len == 0) return true;
  int r = static_cast<int>(pos % p.period);
  for (int i = 0; i < p.len; ++i) {
    if (r < p.seg[i]) return (i % 2) == 0;
    r -= p.seg[i];
  }
  return true;
}

// Bounding box of the target's clip rectangles in DC coordinates; false when
// nothing is visible. Line drawing walks only the part of a segment inside it,
// so a segment with far-off end points costs no more than one on the surface.
bool ClipBounds(const Target& t, long long& left, long long& top, long long& right,
                long long& bottom) {
  if (t.clip.empty()) return false;
  left = top = 0x7FFFFFFFLL;
  right = bottom = -0x7FFFFFFFLL;
  for (const RECT& r : t.clip) {
    left = std::min<long long>(left, r.left);
    top = std::min<long long>(top, r.top);
    right = std::max<long long>(right, r.right);
    bottom = std::max<long long>(bottom, r.bottom);
  }
  left -= t.ox;
  right -= t.ox;
  top -= t.oy;
  bottom -= t.oy;
  return left < right && top < bottom;
}

// One-pixel line from a to b, b itself not drawn; `stylePos` carries the
// style pattern from segment to segment.
void CosmeticSegment(Target& t, const Dc& dc, const Pen& pen, const Pattern& pat, POINT a,
                     POINT b, long long& stylePos) {
  long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
  long long adx = std::llabs(dx), ady = std::llabs(dy);
  long long steps = std::max(adx, ady);
  long long base = stylePos;
  stylePos += steps;
  // Steps whose major-axis coordinate falls outside the clip box plot nothing.
  long long left, top, right, bottom;
  if (!ClipBounds(t, left, top, right, bottom)) return;
  bool xMajor = adx >= ady;
  long long from = xMajor ? a.x : a.y, lo = xMajor ? left : top, hi = (xMajor ? right : bottom) - 1;
  bool up = xMajor ? dx > 0 : dy > 0;
  long long k0 = std::max(0LL, up ? lo - from : from - hi);
  long long k1 = std::min(steps, (up ? hi - from : from - lo) + 1);
  std::uint32_t ink = PixelFromColor(pen.color), gap = PixelFromColor(dc.bkColor);
  bool opaque = dc.bkMode == OPAQUE;
  for (long long k = k0; k < k1; ++k) {
    long long x, y;
    if (xMajor) {
      x = a.x + (dx > 0 ? k : -k);
      y = a.y + RoundHalfDown(static_cast<__int128>(k) * dy, adx);
    } else {
      y = a.y + (dy > 0 ? k : -k);
      x = a.x + RoundHalfDown(static_cast<__int128>(k) * dx, ady);
    }
    bool on = PatternOn(pat, base + k);
    if (on)
      t.Plot(static_cast<int>(x), static_cast<int>(y), ink);
    else if (opaque)
      t.Plot(static_cast<int>(x), static_cast<int>(y), gap);
  }
}

// Wide line: every pixel whose centre lies within width/2 of the segment
// (round ends), end points included.
void WideSegment(Target& t, const Pen& pen, POINT a, POINT b) {
  long long left, top, right, bottom;
  if (!ClipBounds(t, left, top, right, bottom)) return;
  double r = pen.width / 2.0;
  // The segment's bounding box, cut down to the clip box.
  int minx = static_cast<int>(std::max<double>(left, std::floor(std::min(a.x, b.x) - r) - 1));
  int maxx = static_cast<int>(std::min<double>(right - 1, std::ceil(std::max(a.x, b.x) + r) + 1));
  int miny = static_cast<int>(std::max<double>(top, std::floor(std::min(a.y, b.y) - r) - 1));
  int maxy = static_cast<int>(std::min<double>(bottom - 1, std::ceil(std::max(a.y, b.y) + r) + 1));
  double vx = static_cast<double>(b.x) - a.x, vy = static_cast<double>(b.y) - a.y;
  double len2 = vx * vx + vy * vy;
  std::uint32_t ink = PixelFromColor(pen.color);
  // Pixel centres sit at integer coordinates; an odd width then covers
  // exactly `width` pixels across a straight line.
  double lim = r * r - 1e-9;
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x) {
      double px = static_cast<double>(x) - a.x, py = static_cast<double>(y) - a.y;
      double u = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
      double ex = px - u * vx, ey = py - u * vy;
      // Half-open on one side keeps even widths at exactly `width` pixels.
      if (ex * ex + ey * ey < lim || (ex * ex + ey * ey <= r * r && (ex < 0 || ey < 0)))
        t.Plot(x, y, ink);
    }
}

BOOL DrawPolyline(HDC hdc, const POINT* pts, int count, bool updatePos) {
  Dc* dc = GetDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Pen* pen = GetPen(dc->pen);
  if (!pen) return FALSE;
  Target t;
  if (!ResolveTarget(*dc, t)) return FALSE;
  if (pen->style != PS_NULL) {
    Pattern pat = PatternFor(pen->style);
    long long stylePos = 0;
    for (int i = 1; i < count; ++i) {
      if (pen->width > 1)
        WideSegment(t, *pen, pts[i - 1], pts[i]);
      else
        CosmeticSegment(t, *dc, *pen, pat, pts[i - 1], pts[i], stylePos);
    }
  }
  Finish(t);
  if (updatePos) dc->pos = pts[count - 1];
  return TRUE;
}

// Clips a destination rectangle (DC coordinates) against one clip rect
// (surface coordinates); result in surface coordinates.
bool Intersect(const RECT& dcRect, const Target& t, const RECT& clip, RECT& out) {
  out.left = std::max(dcRect.left + t.ox, clip.left);
  out.top = std::max(dcRect.top + t.oy, clip.top);
  out.right = std::min(dcRect.right + t.ox, clip.right);
  out.bottom = std::min(dcRect.bottom + t.oy, clip.bottom);
  return out.left < out.right && out.top < out.bottom;
}

std::uint32_t ApplyRop(DWORD rop, std::uint32_t src, std::uint32_t dst, std::uint32_t pat) {
  switch (rop) {
    case SRCCOPY: return src;
    case SRCPAINT: return src | dst;
    case SRCAND: return src & dst;
    case SRCINVERT: return (src ^ dst) & 0x00FFFFFF;
    case NOTSRCCOPY: return ~src & 0x00FFFFFF;
    case DSTINVERT: return ~dst & 0x00FFFFFF;
    case PATCOPY: return pat;
    case BLACKNESS: return 0;
    case WHITENESS: return 0x00FFFFFF;
  }
  return src;
}

bool RopNeedsSource(DWORD rop) {
  return rop != DSTINVERT && rop != PATCOPY && rop != BLACKNESS && rop != WHITENESS;
}

bool KnownRop(DWORD rop) {
  switch (rop) {
    case SRCCOPY: case SRCPAINT: case SRCAND: case SRCINVERT: case NOTSRCCOPY:
    case DSTINVERT: case PATCOPY: case BLACKNESS: case WHITENESS: return true;
  }
  return false;
}

// Copies source pixels for a blit up front, so a blit within one surface
// reads what was there before it started. `ok` marks pixels that exist.
struct SourceBlock {
  int w = 0, h = 0;
  bool mono = false;
  std::uint32_t bk = 0;  // the source DC's background colour, as a pixel
  std::vector<std::uint32_t> px;
  std::vector<std::uint8_t> ok;
};

bool ReadBlock(HDC src, int sx, int sy, int w, int h, int step, SourceBlock& b) {
  Dc* dc = GetDc(src);
  if (!dc) return false;
  Target t;
  if (!ResolveTarget(*dc, t)) return false;
  b.w = w;
  b.h = h;
  b.mono = t.mono;
  b.bk = PixelFromColor(dc->bkColor);
  b.px.assign(static_cast<size_t>(w) * h, 0);
  b.ok.assign(static_cast<size_t>(w) * h, 0);
  (void)step;
  const Surface& s = *t.surf;
  for (int y = 0; y < h; ++y) {
    int yy = sy + y + t.oy;
    if (yy < 0 || yy >= s.height) continue;
    int x0 = std::max(0, -(sx + t.ox)), x1 = std::min(w, s.width - (sx + t.ox));
    if (x0 >= x1) continue;
    size_t row = static_cast<size_t>(y) * w;
    std::copy_n(s.px.data() + static_cast<size_t>(yy) * s.width + (sx + t.ox + x0), x1 - x0, &b.px[row + x0]);
    std::fill_n(&b.ok[row + x0], x1 - x0, 1);
  }
  return true;
}

}  // namespace

int FillRect(HDC hdc, const RECT* r, HBRUSH hbrush) {
  Dc* dc = GetDc(hdc);
  Brush* brush = GetBrush(hbrush);
  if (!dc || !r || !brush) return 0;
  Target t;
  if (!ResolveTarget(*dc, t)) return 0;
  if (brush->style != BS_NULL) {
    std::uint32_t px = PixelFromColor(brush->color);
    if (t.mono) px = Target::MonoPixel(px);
    for (const RECT& c : t.clip) {
      RECT o;
      if (!Intersect(*r, t, c, o)) continue;
      for (int y = o.top; y < o.bottom; ++y)
        std::fill_n(&t.surf->At(o.left, y), o.right - o.left, px);
      t.TouchRect(o);
    }
  }
  Finish(t);
  return 1;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  return DrawPolyline(hdc, pts, count, false);
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->pos;
  dc->pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  POINT pts[2] = {dc->pos, POINT{x, y}};
  return DrawPolyline(hdc, pts, 2, true);
}

// Memory DCs: the pixel straight from the selected bitmap (the program scans
// and paints surfaces pixel by pixel).
static Bitmap* MemoryBitmap(Dc& dc) {
  return dc.dcKind == DcKind::Memory ? GetBitmap(dc.bitmap) : nullptr;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  if (Bitmap* b = MemoryBitmap(*dc)) {
    if (b->surf.Contains(x, y)) {
      std::uint32_t px = PixelFromColor(c & 0x00FFFFFF);
      b->surf.At(x, y) = b->bpp == 1 ? Target::MonoPixel(px) : px;
    }
    return TRUE;
  }
  Target t;
  if (!ResolveTarget(*dc, t)) return FALSE;
  t.Plot(x, y, PixelFromColor(c & 0x00FFFFFF));
  Finish(t);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  Target t;
  if (!ResolveTarget(*dc, t)) return CLR_INVALID;
  int sx = x + t.ox, sy = y + t.oy;
  if (!t.Visible(sx, sy)) return CLR_INVALID;
  t.Plot(x, y, PixelFromColor(c & 0x00FFFFFF));
  COLORREF out = ColorFromPixel(t.surf->At(sx, sy));
  Finish(t);
  return out;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  if (Bitmap* b = MemoryBitmap(*dc))
    return b->surf.Contains(x, y) ? ColorFromPixel(b->surf.At(x, y)) : CLR_INVALID;
  Target t;
  if (!ResolveTarget(*dc, t)) return CLR_INVALID;
  int sx = x + t.ox, sy = y + t.oy;
  if (!t.Visible(sx, sy)) return CLR_INVALID;
  return ColorFromPixel(t.surf->At(sx, sy));
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  Dc* ddc = GetDc(dst);
  if (!ddc || !KnownRop(rop)) return FALSE;
  if (w == 0 || h == 0) return TRUE;
  if (std::llabs(static_cast<long long>(w) * h) > kMaxPixels) return FALSE;
  bool needSrc = RopNeedsSource(rop);
  // Negative sizes mirror; normalise both rectangles to positive sizes and
  // remember the flips.
  bool flipX = false, flipY = false;
  if (w < 0) { x += w + 1; w = -w; flipX = !flipX; }
  if (h < 0) { y += h + 1; h = -h; flipY = !flipY; }
  SourceBlock block;
  if (needSrc) {
    if (sw == 0 || sh == 0) return FALSE;
    if (sw < 0) { sx += sw + 1; sw = -sw; flipX = !flipX; }
    if (sh < 0) { sy += sh + 1; sh = -sh; flipY = !flipY; }
    if (std::llabs(static_cast<long long>(sw) * sh) > kMaxPixels) return FALSE;
    if (!ReadBlock(src, sx, sy, sw, sh, 1, block)) return FALSE;
  }
  Target t;
  if (!ResolveTarget(*ddc, t)) return FALSE;
  std::uint32_t pat = 0;
  if (Brush* b = GetBrush(ddc->brush)) pat = PixelFromColor(b->color);
  RECT dr{x, y, x + w, y + h};
  bool plain = rop == SRCCOPY && !flipX && !flipY && sw == w && sh == h && block.mono == t.mono;
  for (const RECT& c : t.clip) {
    RECT o;
    if (!Intersect(dr, t, c, o)) continue;
    if (plain) {  // a straight copy, row by row
      for (int py = o.top; py < o.bottom; ++py) {
        size_t row = static_cast<size_t>(py - t.oy - y) * block.w + (o.left - t.ox - x);
        std::uint32_t* d = &t.surf->At(o.left, py);
        int n = o.right - o.left;
        const std::uint8_t* ok = &block.ok[row];
        if (std::find(ok, ok + n, 0) == ok + n) {
          std::copy_n(&block.px[row], n, d);
        } else {
          for (int i = 0; i < n; ++i)
            if (ok[i]) d[i] = block.px[row + i];
        }
      }
      t.TouchRect(o);
      continue;
    }
    for (int py = o.top; py < o.bottom; ++py) {
      int ty = py - t.oy - y;  // 0..h-1
      if (flipY) ty = h - 1 - ty;
      int srow = needSrc ? static_cast<int>((static_cast<long long>(2 * ty + 1) * sh) / (2LL * h)) : 0;
      for (int px = o.left; px < o.right; ++px) {
        int tx = px - t.ox - x;
        if (flipX) tx = w - 1 - tx;
        std::uint32_t s = 0;
        if (needSrc) {
          int scol = static_cast<int>((static_cast<long long>(2 * tx + 1) * sw) / (2LL * w));
          size_t i = static_cast<size_t>(srow) * block.w + scol;
          if (!block.ok[i]) continue;  // nothing to copy from outside the source
          s = block.px[i];
          if (block.mono && !t.mono)  // white bits take the background colour, black the text colour
            s = s ? PixelFromColor(ddc->bkColor) : PixelFromColor(ddc->textColor);
          else if (!block.mono && t.mono)  // the source background colour becomes white
            s = s == block.bk ? 0x00FFFFFFu : 0u;
        }
        std::uint32_t& d = t.surf->At(px, py);
        std::uint32_t v = ApplyRop(rop, s, d, pat);
        d = t.mono ? Target::MonoPixel(v) : v;
      }
    }
    t.TouchRect(o);
  }
  Finish(t);
  return TRUE;
}

}  // namespace vplat
