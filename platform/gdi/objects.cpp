// The handle table, stock objects, DC bookkeeping, selection and deletion.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/objects.h"

namespace vplat::gdi {
namespace {

// Owns each object of the layer, DCs included, under its handle. The objects sit behind
// unique_ptr, so a raw pointer from Find stays valid while the map grows and dies only when its
// entry is erased.
struct Table {
  std::unordered_map<HGDIOBJ, std::unique_ptr<Object>> objects;
  HGDIOBJ next = 0x00000400;
  // Indexed by the stock constants. Indices without an object, such as 9 to 12, stay 0, and
  // GetStockObject returns that 0 as failure.
  HGDIOBJ stock[20] = {};
  HBITMAP defaultBitmap = 0;
};

Table& T() {
  static Table t;
  return t;
}

// The stock flag makes DeleteObject leave the object alone, keeps it out of GdiObjectCount and
// lets a stock bitmap sit in several DCs at once.
HGDIOBJ InsertStock(std::unique_ptr<Object> o) {
  o->stock = true;
  return Insert(std::move(o));
}

void MakeStock() {
  Table& t = T();
  // defaultBitmap is assigned last, so a nonzero value means the whole set exists and later calls
  // do nothing.
  if (t.defaultBitmap) return;
  auto brush = [](COLORREF c, UINT style = BS_SOLID) {
    auto b = std::make_unique<Brush>();
    b->color = c;
    b->style = style;
    return InsertStock(std::move(b));
  };
  auto pen = [](COLORREF c, int style = PS_SOLID) {
    auto p = std::make_unique<Pen>();
    p->color = c;
    p->style = style;
    return InsertStock(std::move(p));
  };
  t.stock[WHITE_BRUSH] = brush(RGB(255, 255, 255));
  t.stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
  t.stock[GRAY_BRUSH] = brush(RGB(128, 128, 128));
  t.stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
  t.stock[BLACK_BRUSH] = brush(RGB(0, 0, 0));
  t.stock[NULL_BRUSH] = brush(0, BS_NULL);
  t.stock[WHITE_PEN] = pen(RGB(255, 255, 255));
  t.stock[BLACK_PEN] = pen(RGB(0, 0, 0));
  t.stock[NULL_PEN] = pen(0, PS_NULL);
  auto font = [](const char* face, int height) {
    auto f = std::make_unique<FontObj>();
    // lfFaceName starts zeroed and at most 31 bytes are copied, so the name stays terminated even
    // when it is cut.
    std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    f->lf.lfHeight = height;
    f->lf.lfCharSet = SHIFTJIS_CHARSET;
    f->lf.lfWeight = FW_NORMAL;
    return InsertStock(std::move(f));
  };
  t.stock[SYSTEM_FONT] = font("System", 16);
  t.stock[DEFAULT_GUI_FONT] = font("MS UI Gothic", -12);
  auto bmp = std::make_unique<Bitmap>();
  bmp->surf = Surface(1, 1, 0);
  bmp->bpp = 1;
  t.defaultBitmap = InsertStock(std::move(bmp));
}

// Stock objects must exist first, because a new DC starts with their handles. The raw pointer
// stays good after the move, since only ownership passes to the table.
Dc* NewDc(DcKind kind, HWND hwnd, HDC& out) {
  MakeStock();
  auto dc = std::make_unique<Dc>();
  dc->dcKind = kind;
  dc->hwnd = hwnd;
  dc->pen = T().stock[BLACK_PEN];
  dc->brush = T().stock[WHITE_BRUSH];
  dc->font = T().stock[SYSTEM_FONT];
  // All memory DCs share this 1x1 monochrome bitmap until another is selected. Being stock, it
  // never records a DC in selectedIn.
  if (kind == DcKind::Memory) dc->bitmap = T().defaultBitmap;
  Dc* raw = dc.get();
  out = Insert(std::move(dc));
  return raw;
}

// Deselects everything from a DC before it goes away, so the objects can be
// deleted afterwards.
void ReleaseSelection(Dc& dc) {
  // Only bitmaps remember their DC. Pens, brushes and fonts are free once the DC's fields are
  // cleared, because SelectedAnywhere looks at those fields.
  if (Bitmap* b = GetBitmap(dc.bitmap); b && !b->stock) b->selectedIn = 0;
  dc.bitmap = dc.pen = dc.brush = dc.font = 0;
}

// Walks the whole table and compares the four selections of each DC, so the cost grows with the
// number of live objects.
bool SelectedAnywhere(HGDIOBJ h) {
  for (auto& [handle, o] : T().objects) {
    if (o->kind != Kind::Dc) continue;
    auto* dc = static_cast<Dc*>(o.get());
    if (dc->bitmap == h || dc->pen == h || dc->brush == h || dc->font == h) return true;
  }
  return false;
}

}  // namespace

HGDIOBJ Insert(std::unique_ptr<Object> obj) {
  Table& t = T();
  // The counter only moves forward. If the stock set is made first, its 12 objects take 0x400 to
  // 0x40B and the next object gets 0x40C.
  HGDIOBJ h = t.next++;
  t.objects.emplace(h, std::move(obj));
  return h;
}

Object* Find(HGDIOBJ h) {
  if (h == 0) return nullptr;
  auto& m = T().objects;
  auto it = m.find(h);
  return it == m.end() ? nullptr : it->second.get();
}

HBITMAP NewBitmap(int w, int h, int bpp, std::uint32_t fill) {
  // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which would overflow a 32-bit
  // int before the limit could reject it. Zero sizes pass.
  if (w < 0 || h < 0 || static_cast<long long>(w) * h > kMaxPixels) return 0;
  auto b = std::make_unique<Bitmap>();
  b->surf = Surface(w, h, fill);
  b->bpp = bpp;
  return Insert(std::move(b));
}

// True for a memory DC that still holds its default bitmap, as that has 1 bit per pixel. Window,
// screen and external DCs give false.
bool MonoCompatible(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || dc->dcKind != DcKind::Memory) return false;
  Bitmap* b = GetBitmap(dc->bitmap);
  return b && b->bpp == 1;
}

WindowHooks& Hooks() {
  static WindowHooks h;
  return h;
}

// Turns a DC into a surface, an origin offset and clip rectangles. The target borrows the surface,
// so it must not outlive the bitmap or external surface behind it. Window and screen DCs depend on
// the resolve hook and fail while it is unset.
bool ResolveTarget(Dc& dc, Target& t) {
  if (dc.dcKind == DcKind::External) {
    t.surf = dc.external;
    t.ox = t.oy = 0;
    t.clip = dc.clip;
    t.mono = false;
    t.screen = false;
    return t.surf != nullptr;
  }
  if (dc.dcKind != DcKind::Memory) return Hooks().resolve && Hooks().resolve(dc, t);
  Bitmap* b = GetBitmap(dc.bitmap);
  if (!b) return false;
  t.surf = &b->surf;
  t.ox = t.oy = 0;
  // Replaces any earlier clip list with one rectangle covering the whole bitmap.
  t.clip.assign(1, RECT{0, 0, b->surf.width, b->surf.height});
  t.mono = b->bpp == 1;
  t.screen = false;
  return true;
}

// To be called after drawing, once t.dirty covers the touched pixels. Only a screen target with a
// non-empty dirty rectangle is reported.
void Finish(Target& t) {
  if (t.screen && t.dirty.left < t.dirty.right && t.dirty.top < t.dirty.bottom)
    if (Hooks().changed) Hooks().changed(t.dirty);
}

// Adds the target's origin to the DC coordinates and checks only the surface bounds, not the clip
// list. On false, px is left as it was.
bool ReadSource(const Target& t, int x, int y, std::uint32_t& px) {
  int sx = x + t.ox, sy = y + t.oy;
  if (!t.surf->Contains(sx, sy)) return false;
  px = t.surf->At(sx, sy);
  return true;
}

// Internal access for window DCs.
HDC MakeWindowDc(DcKind kind, HWND hwnd) {
  HDC h = 0;
  NewDc(kind, hwnd, h);
  return h;
}

HDC MakeSurfaceDc(Surface& s, const std::vector<RECT>& clip) {
  HDC h = 0;
  Dc* dc = NewDc(DcKind::External, 0, h);
  // Only the address is kept: the caller still owns the surface and must keep it alive as long as
  // the DC.
  dc->external = &s;
  dc->clip = clip;
  return h;
}

bool FreeDc(HDC h) {
  Dc* dc = GetDc(h);
  if (!dc) return false;
  // Must come before the erase. Otherwise the bitmap's selectedIn would still name the dead DC,
  // and SelectObject would refuse it everywhere else.
  ReleaseSelection(*dc);
  T().objects.erase(h);
  return true;
}

}  // namespace vplat::gdi

using namespace vplat::gdi;

namespace vplat {
const std::uint32_t* BitmapPixels(HBITMAP bitmap, int* width, int* height) {
  const gdi::Bitmap* b = gdi::GetBitmap(bitmap);
  // An empty bitmap has no pixels to point at and also gives null. In each null case width and
  // height are not written.
  if (!b || b->bpp != 32 || b->surf.px.empty()) return nullptr;
  if (width) *width = b->surf.width;
  if (height) *height = b->surf.height;
  return b->surf.px.data();
}

int GdiObjectCount() {
  int n = 0;
  for (auto& [h, o] : T().objects)
    if (!o->stock && o->kind != Kind::Dc) ++n;
  return n;
}
int GdiDcCount() {
  int n = 0;
  for (auto& [h, o] : T().objects)
    if (o->kind == Kind::Dc) ++n;
  return n;
}

HDC CreateCompatibleDC(HDC hdc) {
  // hdc is only checked for validity; the new DC takes no attributes from it and starts with the
  // stock defaults.
  if (hdc != 0 && !GetDc(hdc)) return 0;
  HDC h = 0;
  NewDc(DcKind::Memory, 0, h);
  return h;
}

BOOL DeleteDC(HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc) return FALSE;
  return FreeDc(hdc) ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int which) {
  MakeStock();
  if (which < 0 || which >= 20) return 0;
  return T().stock[which];
}

DWORD GetObjectType(HGDIOBJ obj) {
  Object* o = Find(obj);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Font: return OBJ_FONT;
    case Kind::Dc: return static_cast<Dc*>(o)->dcKind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  return 0;
}

// Pens, brushes and fonts may be selected in several DCs at once, so they are simply swapped. A
// bitmap goes only into a memory DC, and a non-stock one into a single DC at a time.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Dc* dc = GetDc(hdc);
  Object* o = Find(obj);
  if (!dc || !o) return 0;
  HGDIOBJ prev = 0;
  switch (o->kind) {
    case Kind::Pen: prev = dc->pen; dc->pen = obj; return prev;
    case Kind::Brush: prev = dc->brush; dc->brush = obj; return prev;
    case Kind::Font: prev = dc->font; dc->font = obj; return prev;
    case Kind::Bitmap: {
      if (dc->dcKind != DcKind::Memory) return 0;
      auto* b = static_cast<Bitmap*>(o);
      // Has to precede the check below, which would refuse the bitmap because its selectedIn
      // already names this DC.
      if (dc->bitmap == obj) return obj;
      if (!b->stock && b->selectedIn != 0) return 0;  // one DC at a time
      // Frees the outgoing bitmap for other DCs. Selecting the old handle back is therefore what
      // lets a caller move a bitmap to a second DC or delete it.
      if (Bitmap* old = GetBitmap(dc->bitmap); old && !old->stock) old->selectedIn = 0;
      prev = dc->bitmap;
      dc->bitmap = obj;
      if (!b->stock) b->selectedIn = hdc;
      return prev;
    }
    case Kind::Dc: return 0;
  }
  return 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = GetDc(hdc);
  if (!dc) return 0;
  switch (type) {
    case OBJ_PEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    case OBJ_BITMAP: return dc->bitmap;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ obj) {
  Object* o = Find(obj);
  if (!o || o->kind == Kind::Dc) return FALSE;
  // Reports success but keeps the object. Callers can thus delete the shared bitmap that
  // CreateCompatibleBitmap returns for a zero size.
  if (o->stock) return TRUE;
  if (SelectedAnywhere(obj)) return FALSE;
  // The font layer is told while the handle is still in the table; the erase then destroys the
  // object.
  if (o->kind == Kind::Font) ForgetFont(obj);
  T().objects.erase(obj);
  return TRUE;
}

int GetObjectA(HGDIOBJ obj, int cb, void* out) {
  Object* o = Find(obj);
  if (!o || cb < 0) return 0;
  // Copies a whole record or nothing: a buffer smaller than the record yields 0, and a larger one
  // still returns the record's own size.
  auto give = [&](const void* rec, int size) {
    if (!out) return size;
    if (cb < size) return 0;
    std::memcpy(out, rec, size);
    return size;
  };
  switch (o->kind) {
    case Kind::Bitmap: {
      auto* b = static_cast<Bitmap*>(o);
      BITMAP bm;
      bm.bmType = 0;
      bm.bmWidth = b->surf.width;
      bm.bmHeight = b->surf.height;
      // Rows are rounded up to 16-bit words. At 1 bit per pixel, width 17 gives (17 + 15) / 16 = 2
      // words, so 4 bytes; at 32 bits, width 3 gives 12.
      bm.bmWidthBytes = ((b->surf.width * b->bpp + 15) / 16) * 2;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bpp);
      bm.bmBits = 0;
      return give(&bm, sizeof bm);
    }
    case Kind::Pen: {
      auto* p = static_cast<Pen*>(o);
      LOGPEN lp;
      lp.lopnStyle = static_cast<UINT>(p->style);
      lp.lopnWidth = POINT{p->width, 0};
      lp.lopnColor = p->color;
      return give(&lp, sizeof lp);
    }
    case Kind::Brush: {
      auto* b = static_cast<Brush*>(o);
      LOGBRUSH lb;
      lb.lbStyle = b->style;
      lb.lbColor = b->color;
      return give(&lb, sizeof lb);
    }
    case Kind::Font: return give(&static_cast<FontObj*>(o)->lf, sizeof(LOGFONTA));
    case Kind::Dc: return 0;
  }
  return 0;
}

int SetMapMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || mode != MM_TEXT) return 0;  // only device units are supported
  int prev = dc->mapMode;
  dc->mapMode = mode;
  return prev;
}

int GetMapMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->mapMode : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF prev = dc->bkColor;
  // Dropping the top byte keeps a stored colour from ever equalling CLR_INVALID, which the getter
  // returns for a bad DC.
  dc->bkColor = c & 0x00FFFFFF;
  return prev;
}
COLORREF GetBkColor(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->bkColor : CLR_INVALID;
}
COLORREF SetTextColor(HDC hdc, COLORREF c) {
  Dc* dc = GetDc(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF prev = dc->textColor;
  dc->textColor = c & 0x00FFFFFF;
  return prev;
}
COLORREF GetTextColor(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->textColor : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  // 0 is no valid mode, so callers can tell refusal from a previous value; the DC keeps its mode.
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int prev = dc->bkMode;
  dc->bkMode = mode;
  return prev;
}
int GetBkMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->bkMode : 0;
}
int SetStretchBltMode(HDC hdc, int mode) {
  Dc* dc = GetDc(hdc);
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int prev = dc->stretchMode;
  dc->stretchMode = mode;
  return prev;
}
int GetStretchBltMode(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->stretchMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  Dc* dc = GetDc(hdc);
  // 0 cannot signal failure here, because it is a real alignment (TA_LEFT with TA_TOP).
  if (!dc) return GDI_ERROR;
  UINT prev = dc->textAlign;
  dc->textAlign = align;
  return prev;
}
UINT GetTextAlign(HDC hdc) {
  Dc* dc = GetDc(hdc);
  return dc ? dc->textAlign : GDI_ERROR;
}

// A width of 0 or less becomes 1 and keeps its style, so PS_DOT with width 0 is a one-pixel dotted
// pen, while PS_DASH with width 3 becomes solid.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
  auto p = std::make_unique<Pen>();
  p->width = std::max(1, width);
  // Styled lines exist only one pixel wide; wider styled pens draw solid.
  p->style = (p->width > 1 && style != PS_NULL) ? PS_SOLID : style;
  p->color = color & 0x00FFFFFF;
  return Insert(std::move(p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<Brush>();
  b->color = color & 0x00FFFFFF;
  return Insert(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  if (!GetDc(hdc) || w < 0 || h < 0) return 0;
  // A zero size makes no new bitmap: every such call returns the same shared 1x1 handle.
  // GetStockObject is called to make sure the stock set exists.
  if (w == 0 || h == 0) return GetStockObject(0) ? T().defaultBitmap : 0;
  // The depth follows the bitmap now selected, so a fresh memory DC yields a monochrome bitmap;
  // pass a window or screen DC for 32 bits.
  bool mono = MonoCompatible(hdc);
  return NewBitmap(w, h, mono ? 1 : 32, 0);
}

// The edges are stored as given, without sorting, so left may exceed right.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* r) {
  if (!r) return FALSE;
  *r = RECT{};
  return TRUE;
}

}  // namespace vplat
