// Internal records of the graphics layer: the handle table, GDI objects, DCs
// and the drawing target a DC resolves to at the moment of drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/surface.h"
#include "platform/gdi/gdi32.h"

namespace vplat::gdi {

enum class Kind { Pen, Brush, Bitmap, Font, Dc };

struct Object {
  Kind kind;
  bool stock = false;
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
};

struct Pen : Object {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
  Pen() : Object(Kind::Pen) {}
};

struct Brush : Object {
  UINT style = BS_SOLID;
  COLORREF color = 0;
  Brush() : Object(Kind::Brush) {}
};

struct Bitmap : Object {
  Surface surf;
  int bpp = 32;    // 32 (screen format) or 1 (monochrome)
  HDC selectedIn = 0;
  Bitmap() : Object(Kind::Bitmap) {}
};

struct FontObj : Object {
  LOGFONTA lf;
  FontObj() : Object(Kind::Font) {}
};

enum class DcKind { Memory, Client, Window, Screen, External };

struct Dc : Object {
  DcKind dcKind = DcKind::Memory;
  HWND hwnd = 0;
  HBITMAP bitmap = 0;  // memory DCs: the selected bitmap (a default 1x1 one at first)
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  COLORREF bkColor = 0x00FFFFFF;
  COLORREF textColor = 0;
  int bkMode = OPAQUE;
  int mapMode = MM_TEXT;
  int stretchMode = BLACKONWHITE;
  UINT textAlign = TA_TOP | TA_LEFT;
  POINT pos;  // current position (MoveToEx / LineTo)
  // External DCs draw into a surface owned elsewhere, clipped to `clip`.
  Surface* external = nullptr;
  std::vector<RECT> clip;
  Dc() : Object(Kind::Dc) {}
};

// Handle table. Handles are never reused.
HGDIOBJ Insert(std::unique_ptr<Object> obj);
Object* Find(HGDIOBJ h);
template <class T>
T* Get(HGDIOBJ h, Kind k) {
  Object* o = Find(h);
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
inline Dc* GetDc(HDC h) { return Get<Dc>(h, Kind::Dc); }
inline Bitmap* GetBitmap(HBITMAP h) { return Get<Bitmap>(h, Kind::Bitmap); }
inline Pen* GetPen(HPEN h) { return Get<Pen>(h, Kind::Pen); }
inline Brush* GetBrush(HBRUSH h) { return Get<Brush>(h, Kind::Brush); }
inline FontObj* GetFont(HFONT h) { return Get<FontObj>(h, Kind::Font); }

// The largest bitmap or blit this layer makes, in pixels (256 MB of pixels):
// larger requests fail instead of exhausting memory.
constexpr long long kMaxPixels = 1LL << 26;

// Makes a bitmap object of w x h pixels (filled with `fill`); 0 when the
// size is negative or above kMaxPixels.
HBITMAP NewBitmap(int w, int h, int bpp, std::uint32_t fill);
// True when bitmaps compatible with this DC are monochrome (a memory DC that
// still holds its default bitmap, or a monochrome one).
bool MonoCompatible(HDC hdc);

// Where a DC's drawing lands right now: a surface, the DC origin inside it and
// the visible rectangles (surface coordinates, disjoint).
struct Target {
  Surface* surf = nullptr;
  int ox = 0, oy = 0;
  std::vector<RECT> clip;
  bool mono = false;
  bool screen = false;
  RECT dirty{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};

  bool Visible(int sx, int sy) const {
    for (const RECT& r : clip)
      if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) return true;
    return false;
  }
  void Touch(int sx, int sy) {
    if (sx < dirty.left) dirty.left = sx;
    if (sy < dirty.top) dirty.top = sy;
    if (sx + 1 > dirty.right) dirty.right = sx + 1;
    if (sy + 1 > dirty.bottom) dirty.bottom = sy + 1;
  }
  void TouchRect(const RECT& r) {
    Touch(r.left, r.top);
    Touch(r.right - 1, r.bottom - 1);
  }
  // Writes one pixel given in DC coordinates; clipped.
  void Plot(int x, int y, std::uint32_t px) {
    int sx = x + ox, sy = y + oy;
    if (!Visible(sx, sy)) return;
    surf->At(sx, sy) = mono ? MonoPixel(px) : px;
    Touch(sx, sy);
  }
  static std::uint32_t MonoPixel(std::uint32_t px) {
    int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    return r + g + b >= 3 * 128 ? 0x00FFFFFFu : 0u;
  }
};

// Resolves the DC's target (false for an invalid DC or a window that is
// gone). Finish reports changed screen areas to the desktop.
bool ResolveTarget(Dc& dc, Target& t);
void Finish(Target& t);
// Reads one pixel at DC coordinates for use as a blit source: no visibility
// test (a screen DC reads what the screen shows); false outside the surface.
bool ReadSource(const Target& t, int x, int y, std::uint32_t& px);

// Window and screen DCs live on the desktop; their module installs these
// when it makes the first such DC, so memory-only users need no desktop.
struct WindowHooks {
  bool (*resolve)(Dc& dc, Target& t) = nullptr;
  void (*changed)(const RECT& r) = nullptr;
};
WindowHooks& Hooks();

// A DC over someone else's surface (surface coordinates, clipped to `clip`);
// delete it with DeleteDC before the surface goes.
HDC MakeSurfaceDc(Surface& s, const std::vector<RECT>& clip);

// Fonts: a font object is being deleted (its rendering caches may go).
void ForgetFont(HFONT h);

}  // namespace vplat::gdi
