// Drawing an ink window: its strokes in white on its dark background, scaled
// to the size it is to have, put back into the window through the work
// picture.
#include <algorithm>
#include <cstring>

#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

using namespace vplat;

float PtScaleX, PtScaleY;
std::array<POINT, 201> PolyPoints;
std::int16_t PolyCount;
HPEN DrawPen;

namespace {

constexpr UINT kSwpFrameChanged = 0x0020;
constexpr UINT kSwpNoOwnerZOrder = 0x0200;
constexpr UINT kTopmostFlags =
    SWP_NOSIZE | SWP_NOMOVE | kSwpFrameChanged | SWP_SHOWWINDOW | kSwpNoOwnerZOrder;

bool InkWindowExists(int n) {
  return n >= 0 && n < kTableSize && InkFormHwnd[n] != 0 && vplat::IsWindow(InkFormHwnd[n]) &&
         InkForms[n] != nullptr && InkForms[n]->Exists();
}

}  // namespace

void LoadInkPoints() {
  const InkWindowRecord& rec = InkWinRec.at(CurInkWin);
  const std::int32_t count = rec.InkPointCount;  // a copy: the record is packed
  const std::int32_t n = count > 0 ? count : 0;
  const DWORD bytes = static_cast<DWORD>(n) * sizeof(PenPoint);
  if (static_cast<std::int32_t>(PenPoints.size()) < n) PenPoints.resize(static_cast<std::size_t>(n));
  // A record without its point copy (none was made) loads no points.
  if (n > 0 && vplat::IsValidRange(rec.PointPtr[0], bytes)) {
    vplat::RtlMoveMemory(PenPoints.data(), rec.PointPtr[0], bytes);
    PointCount = n;
  } else {
    PointCount = 0;
  }
  PenW = 1;
  MarginX = 2;
  MarginY = 2;
  InkColor = rec.InkRGB;
  BackColor = rec.BackRGB;
}

POINT ScaledInkPoint(const PenPoint& p) {
  return POINT{vplat::CInt(static_cast<double>(p.x) * static_cast<double>(PtScaleX) + MarginX),
               vplat::CInt(static_cast<double>(p.y) * static_cast<double>(PtScaleY) + MarginY)};
}

void PolylineInPieces(HDC dc, const std::vector<POINT>& pts) {
  constexpr std::size_t kPiece = 201;
  if (pts.size() <= kPiece) {
    std::copy(pts.begin(), pts.end(), PolyPoints.begin());
    PolyCount = static_cast<std::int16_t>(pts.size());
    vplat::Polyline(dc, PolyPoints.data(), PolyCount);
    return;
  }
  // Each piece starts where the one before ended. A polyline leaves out the
  // pixel of its final point, which the next piece then draws as its first:
  // together the pieces give the pixels of one polyline.
  std::size_t start = 0;
  while (start + 1 < pts.size()) {
    const std::size_t count = std::min(kPiece, pts.size() - start);
    std::copy(pts.begin() + static_cast<std::ptrdiff_t>(start),
              pts.begin() + static_cast<std::ptrdiff_t>(start + count), PolyPoints.begin());
    PolyCount = static_cast<std::int16_t>(count);
    vplat::Polyline(dc, PolyPoints.data(), PolyCount);
    start += count - 1;
  }
}

void DrawInkWindow() {
  const HWND drawHwnd = FormHwnd[kDrawWin];
  if (drawHwnd != 0) vplat::SetWindowPos(drawHwnd, HWND_TOPMOST, 0, 0, 0, 0, kTopmostFlags);
  const bool exists = InkWindowExists(CurInkWin);
  const HWND inkHwnd = exists ? InkFormHwnd[CurInkWin] : 0;
  WinDC[11] = exists ? vplat::GetDC(inkHwnd) : 0;
  DrawDC = WinDC[11];
  if (exists) {
    vforms::Form* f = InkForms[CurInkWin];
    f->SetBackColor(static_cast<COLORREF>(BackColor));
    f->Cls();
    vplat::SetWindowPos(inkHwnd, 0, 0, 0, BandW + 2 * MarginX, BandH + 2 * MarginY,
                        SWP_NOMOVE | SWP_NOZORDER);
  }
  // Every caller gives a reference size of at least 1 (an ink box is at least
  // one pixel); a record without one is drawn at scale 1.
  PtScaleX = static_cast<float>(BandW) / static_cast<float>(InkRefW > 0 ? InkRefW : BandW > 0 ? BandW : 1);
  PtScaleY = static_cast<float>(BandH) / static_cast<float>(InkRefH > 0 ? InkRefH : BandH > 0 ? BandH : 1);
  DrawPen = vplat::CreatePen(vplat::PS_SOLID, 1, 0xFFFFFF);  // always white
  const HGDIOBJ oldPen = DrawDC != 0 ? vplat::SelectObject(DrawDC, DrawPen) : 0;
  std::vector<POINT> stroke;
  for (int i = 0; i < PointCount; ++i) {
    const PenPoint& p = PenPoints[i];
    if (p.code == 1) stroke.clear();
    stroke.push_back(ScaledInkPoint(p));
    if (p.code == 3) {
      if (DrawDC != 0) PolylineInPieces(DrawDC, stroke);
      stroke.clear();
    }
  }
  ListW = BandW;
  ListH = BandH;
  if (DrawDC != 0) CaptureSurfaceToBitmap(MarginX, MarginY);
  if (DrawDC != 0) vplat::SelectObject(DrawDC, oldPen);
  vplat::DeleteObject(DrawPen);
  DrawPen = 0;
  if (WinDC[11] != 0) vplat::ReleaseDC(inkHwnd, WinDC[11]);
  WinDC[11] = 0;
  DrawDC = 0;
  if (exists && !Bmp[20].Empty()) InkForms[CurInkWin]->PaintPicture(Bmp[20], 2, 2, ListW, ListH, 0, 0);
  Bmp[20].Release();
  if (drawHwnd != 0 && (vplat::GetWindowLongA(drawHwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0)
    vplat::SetWindowPos(drawHwnd, HWND_NOTOPMOST, 0, 0, 0, 0, kTopmostFlags);
}

}  // namespace velmora
