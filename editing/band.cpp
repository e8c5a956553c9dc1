// The rubber band: a rectangle outline drawn straight onto the host form's
// window DC and erased by putting back the pixels it covered.
#include <algorithm>
#include <utility>

#include <new>

#include "editing/editing.h"
#include "editing/gdi_slots.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/desktop/user32.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

namespace {

constexpr int kStripLength = 2000;  // the shortest strip; longer for a larger host

// The host window's size, taken at BeginBand: saving and restoring are clipped
// to it (drawing is clipped there anyway).
int hostW = 0, hostH = 0;
HGDIOBJ oldPen = 0;
HGDIOBJ oldStripBmp[2] = {0, 0};
bool begun = false;

int HostSlot() { return HostForm == 1 ? 1 : 0; }
HWND HostHwnd() { return FormHwnd[HostForm == 1 ? kDrawWin : kMainForm]; }

// The part [from, to] of a row or column of the band that lies inside
// [0, limit); false when none does.
bool ClipSpan(std::int32_t from, std::int32_t to, int limit, int& a, int& b) {
  a = std::max<std::int32_t>(from, 0);
  b = std::min<std::int32_t>(to, limit - 1);
  return a <= b;
}

// The four edges between the window DC and the strips: save (toStrip) or
// restore. Row 0 / 1 of the horizontal strip hold the top / bottom edge,
// column 0 / 1 of the vertical strip the left / right edge, each from the
// first pixel of the edge inside the window.
void CopyEdges(bool toStrip) {
  const HDC win = WinDC[static_cast<std::size_t>(HostSlot())];
  if (win == 0) return;
  int a = 0, b = 0;
  if (ClipSpan(BandL, BandR, hostW, a, b)) {
    const int w = b - a + 1;
    const std::int32_t rows[2] = {BandT, BandB};
    for (int k = 0; k < 2; ++k) {
      if (rows[k] < 0 || rows[k] >= hostH) continue;
      if (toStrip) vplat::BitBlt(WorkDC[0], 0, k, w, 1, win, a, rows[k], vplat::SRCCOPY);
      else vplat::BitBlt(win, a, rows[k], w, 1, WorkDC[0], 0, k, vplat::SRCCOPY);
    }
  }
  if (ClipSpan(BandT, BandB, hostH, a, b)) {
    const int h = b - a + 1;
    const std::int32_t cols[2] = {BandL, BandR};
    for (int k = 0; k < 2; ++k) {
      if (cols[k] < 0 || cols[k] >= hostW) continue;
      if (toStrip) vplat::BitBlt(WorkDC[1], k, 0, 1, h, win, cols[k], a, vplat::SRCCOPY);
      else vplat::BitBlt(win, cols[k], a, 1, h, WorkDC[1], k, 0, vplat::SRCCOPY);
    }
  }
}

}  // namespace

void AnchorBand() {
  TakePointerAsPrevious();
  RECT host{};
  vplat::GetWindowRect(HostHwnd(), &host);
  StartL = CursorPos.x - host.left;
  StartT = CursorPos.y - host.top;
  BandL = StartL;
  BandT = StartT;
  StartR = StartL;
  StartB = StartT;
}

bool BandBegun() { return begun; }

void BeginBand() {
  DragMoves = 0;
  begun = true;
  const HWND host = HostHwnd();
  RECT r{};
  vplat::GetWindowRect(host, &r);
  hostW = std::max<int>(0, r.right - r.left);
  hostH = std::max<int>(0, r.bottom - r.top);
  const std::size_t slot = static_cast<std::size_t>(HostSlot());
  WinDC[slot] = vplat::GetWindowDC(host);
  const int across = std::max(kStripLength, hostW), down = std::max(kStripLength, hostH);
  WorkDC[0] = vplat::CreateCompatibleDC(WinDC[slot]);
  WorkBmp[0] = vplat::CreateCompatibleBitmap(WinDC[slot], across, 2);
  oldStripBmp[0] = vplat::SelectObject(WorkDC[0], WorkBmp[0]);
  WorkDC[1] = vplat::CreateCompatibleDC(WinDC[slot]);
  WorkBmp[1] = vplat::CreateCompatibleBitmap(WinDC[slot], 2, down);
  oldStripBmp[1] = vplat::SelectObject(WorkDC[1], WorkBmp[1]);
  DrawPen = vplat::CreatePen(BandPenStyle, 1, static_cast<COLORREF>(BandColor));
  oldPen = vplat::SelectObject(WinDC[slot], DrawPen);
}

void DrawBandFromAnchor() {
  BandL = StartL;
  BandT = StartT;
  DrawBand();
}

void DrawBand() {
  NormalizeBand();
  CopyEdges(true);
  DrawBandOutline();
}

void DrawBandOutline() {
  PolyPoints[0] = POINT{BandL, BandT};
  PolyPoints[1] = POINT{BandR, BandT};
  PolyPoints[2] = POINT{BandR, BandB};
  PolyPoints[3] = POINT{BandL, BandB};
  PolyPoints[4] = POINT{BandL, BandT};
  PolyCount = 5;
  const HDC win = WinDC[static_cast<std::size_t>(HostSlot())];
  if (win != 0) vplat::Polyline(win, PolyPoints.data(), PolyCount);
}

void EraseBand() {
  NormalizeBand();
  CopyEdges(false);
}

void NormalizeBand() {
  if (BandL > BandR) std::swap(BandL, BandR);
  if (BandT > BandB) std::swap(BandT, BandB);
}

namespace {

// The strips, the pen and the window DC go, the slots zeroed.
void FreeBand() {
  const std::size_t slot = static_cast<std::size_t>(HostSlot());
  // Every object leaves its DC before it is deleted.
  if (WorkDC[0] != 0 && oldStripBmp[0] != 0) vplat::SelectObject(WorkDC[0], oldStripBmp[0]);
  DeleteSlotDC(WorkDC[0]);
  DeleteSlotObject(WorkBmp[0]);
  if (WinDC[slot] != 0 && oldPen != 0) vplat::SelectObject(WinDC[slot], oldPen);
  DeleteSlotObject(DrawPen);
  if (WorkDC[1] != 0 && oldStripBmp[1] != 0) vplat::SelectObject(WorkDC[1], oldStripBmp[1]);
  DeleteSlotDC(WorkDC[1]);
  DeleteSlotObject(WorkBmp[1]);
  ReleaseSlotDC(HostHwnd(), WinDC[slot]);
  oldPen = 0;
  oldStripBmp[0] = oldStripBmp[1] = 0;
  begun = false;
}

}  // namespace

void EndBand() {
  try {
    if (DragMoves != 0) EraseBand();
  } catch (const std::bad_alloc&) {
    // Not the memory to erase it: what it holds goes all the same.
    FreeBand();
    throw;
  }
  FreeBand();
}

}  // namespace velmora::editing
