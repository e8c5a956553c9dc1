// Window, client and screen DCs: they draw into the screen framebuffer at
// the window's current place, clipped to what is visible of it.
#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/desktop/desktop.h"
#include "platform/gdi/objects.h"

namespace vplat::gdi {

HDC MakeWindowDc(DcKind kind, HWND hwnd);
bool FreeDc(HDC h);

namespace {

bool ResolveWindowTarget(Dc& dc, Target& t) {
  Surface& screen = Screen();
  t.surf = &screen;
  t.mono = false;
  t.screen = true;
  t.clip.clear();
  if (dc.dcKind == DcKind::Screen || dc.hwnd == 0) {
    t.ox = t.oy = 0;
    t.clip.push_back(RECT{0, 0, screen.width, screen.height});
    return true;
  }
  if (!WindowExists(dc.hwnd)) return false;
  bool whole = dc.dcKind == DcKind::Window;
  RECT r = whole ? WindowScreenRect(dc.hwnd) : ClientScreenRect(dc.hwnd);
  t.ox = r.left;
  t.oy = r.top;
  VisibleRegion(dc.hwnd, whole, t.clip);
  // The desktop's rectangles are screen coordinates; keep them on the
  // framebuffer.
  for (RECT& c : t.clip) {
    c.left = std::max(c.left, 0);
    c.top = std::max(c.top, 0);
    c.right = std::min(c.right, screen.width);
    c.bottom = std::min(c.bottom, screen.height);
  }
  return true;
}

void ReportScreenChange(const RECT& r) { ScreenChanged(r); }

// Caption text: the caption font, white on an active band and light grey on
// an inactive one, left-aligned after a small inset and centred vertically.
void PaintCaptionText(Surface& screen, const RECT& band, const std::vector<RECT>& clip,
                      const std::string& cp932, bool active) {
  std::vector<RECT> cut;
  for (const RECT& c : clip) {
    RECT r{std::max(c.left, band.left), std::max(c.top, band.top),
           std::min(c.right, band.right - 4), std::min(c.bottom, band.bottom)};
    if (r.left < r.right && r.top < r.bottom) cut.push_back(r);
  }
  if (cut.empty()) return;
  // The DC and the font go on every way out, a drawing that fails for
  // memory among them.
  struct Painting {
    HDC dc = 0;
    HFONT font = 0;
    HGDIOBJ old = 0;
    ~Painting() {
      if (old != 0) SelectObject(dc, old);
      if (font != 0) DeleteObject(font);
      if (dc != 0) DeleteDC(dc);
    }
  } p;
  p.dc = MakeSurfaceDc(screen, cut);
  p.font = CreateFontA(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "MS UI Gothic");
  p.old = SelectObject(p.dc, p.font);
  SetBkMode(p.dc, TRANSPARENT);
  SetTextColor(p.dc, active ? RGB(255, 255, 255) : RGB(212, 208, 200));
  TEXTMETRICA tm;
  GetTextMetricsA(p.dc, &tm);
  int y = band.top + (band.bottom - band.top - tm.tmHeight) / 2;
  TextOutA(p.dc, band.left + 4, y, cp932.data(), static_cast<int>(cp932.size()));
}

void InstallHooks() {
  if (Hooks().resolve) return;
  Hooks().resolve = ResolveWindowTarget;
  Hooks().changed = ReportScreenChange;
  SetCaptionTextPainter(PaintCaptionText);
}

HDC NewWindowDc(DcKind kind, HWND hwnd) {
  InstallHooks();
  return MakeWindowDc(kind, hwnd);
}

}  // namespace
}  // namespace vplat::gdi

namespace vplat {
using namespace vplat::gdi;

void InstallCaptionText() { InstallHooks(); }

HDC GetDC(HWND hwnd) {
  if (hwnd != 0 && !WindowExists(hwnd)) return 0;
  return NewWindowDc(hwnd == 0 ? DcKind::Screen : DcKind::Client, hwnd);
}

HDC GetWindowDC(HWND hwnd) {
  if (hwnd != 0 && !WindowExists(hwnd)) return 0;
  return NewWindowDc(hwnd == 0 ? DcKind::Screen : DcKind::Window, hwnd);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  Dc* dc = GetDc(hdc);
  if (!dc || dc->dcKind == DcKind::Memory || dc->dcKind == DcKind::External || dc->hwnd != hwnd)
    return 0;
  return FreeDc(hdc) ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!GetDc(hdc)) return 0;
  InstallHooks();
  bool mono = MonoCompatible(hdc);
  switch (index) {
    case HORZRES: return Screen().width;
    case VERTRES: return Screen().height;
    case BITSPIXEL: return mono ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return mono ? 2 : -1;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0200 | 0x0800;  // BITBLT, BITMAP64, DI_BITMAP, STRETCHBLT
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
  }
  return 0;
}

}  // namespace vplat
