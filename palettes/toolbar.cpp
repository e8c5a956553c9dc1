// The icon strip at the top of the main-menu panel MENB: four buttons (help,
// the symbol palette, the extended-symbol palette, open a file) with a
// tooltip and a silver highlight while the pointer rests on one, a sunken
// and a raised frame around a press, and the button's command.
#include <algorithm>

#include "ground/seams.h"
#include "ground/state.h"
#include "ground/text.h"
#include "ink/ink.h"
#include "palettes/palettes.h"
#include "platform/core/clock.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

int ToolBtn = -1;

namespace {

vforms::Form* Win(int n) {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  return f && f->Exists() ? f : nullptr;
}

void RepaintMenb() {
  if (MenbHwnd == 0) return;
  vplat::InvalidateRect(MenbHwnd, nullptr, FALSE);
  vplat::UpdateWindow(MenbHwnd);
}

// The two polylines of a frame around the button's frame box, through the
// forms layer (kept in MENB's picture).
void DrawFrame(COLORREF topLeft, COLORREF bottomRight) {
  const ToolButton& b = ToolBtnTable[static_cast<std::size_t>(ToolBtn)];
  const int l = b.left - 6, r = b.right + 6;
  MenbForm->Line(r, 2, l, 2, topLeft);
  MenbForm->Line(l, 2, l, 29, topLeft);
  MenbForm->Line(r, 2, r, 29, bottomRight);
  MenbForm->Line(r, 29, l, 29, bottomRight);
}

// A tool window shown at (dx, dy) from the main form's top-left on the
// screen, kept whole on the screen.
void ShowPaletteAt(int n, int dx, int dy) {
  vforms::Form* f = Win(n);
  vforms::Form* main = Win(kMainForm);
  if (!f || !main) return;
  f->Show();
  RECT m{};
  vplat::GetWindowRect(main->hWnd(), &m);
  int x = m.left + dx, y = m.top + dy;
  const int w = f->Width(), h = f->Height();
  if (ScreenW > 0) x = std::clamp(x, 0, std::max(0, ScreenW - w));
  if (ScreenH > 0) y = std::clamp(y, 0, std::max(0, ScreenH - h));
  f->Move(x, y);
}

}  // namespace

void HighlightToolButton(HDC dc) {
  const ToolButton& b = ToolBtnTable[static_cast<std::size_t>(ToolBtn)];
  for (int y = 2; y <= 29; ++y)
    for (int x = b.left - 6; x <= b.right + 6; ++x)
      if (vplat::GetPixel(dc, x, y) == kStripColor) vplat::SetPixelV(dc, x, y, kSilver);
}

void ShowMainToolbarTip() {
  const ToolButton& b = ToolBtnTable[static_cast<std::size_t>(ToolBtn)];
  TipText = J(b.tip);
  TipPicIdx = 5;
  POINT corner{0, 0};
  vplat::ClientToScreen(MenbHwnd, &corner);
  CopyX = static_cast<std::int16_t>(corner.x + b.right + 8);
  CopyY = static_cast<std::int16_t>(corner.y + 30);
  ShowTooltip();
}

void PressMainToolbarButton() {
  RepaintMenb();
  DrawFrame(0x000000, 0xFFFFFF);
  while (MenbForm->Exists() && MenbForm->LeftButtonDown() && !ProgramEnding()) vforms::DoEventsAndRest();
  DrawFrame(0xFFFFFF, 0x000000);
  switch (ToolBtn) {
    case 0:
      if (vforms::Form* help = Win(kMainHelpWin)) help->Show();
      break;
    case 1:
      ShowPaletteAt(kSymbolPalette, 500, -60);
      break;
    case 2:
      ShowPaletteAt(kExtPalette, 550, 260);
      break;
    default:
      ChooseSymbolFile();
      break;
  }
  if (MenbForm && MenbForm->Exists()) {
    MenbForm->SetFillColor(kStripColor);
    DrawFrame(kStripColor, kStripColor);
  }
}

void palettes::HandleMainToolbarHover() {
  if (!MenbForm || !MenbForm->Exists()) return;
  const POINT p = MenbForm->LastMousePos();
  ToolBtn = FindToolButton(p.x, p.y);
  if (ToolBtn < 0) return;
  const ToolButton b = ToolBtnTable[static_cast<std::size_t>(ToolBtn)];
  ShowMainToolbarTip();
  const HDC dc = vplat::GetDC(MenbHwnd);
  HighlightToolButton(dc);
  for (;;) {
    if (ProgramEnding() || !MenbForm->Exists()) break;
    POINT c;
    vplat::GetCursorPos(&c);
    if (vplat::WindowFromPoint(c) != MenbHwnd) break;
    const POINT m = MenbForm->LastMousePos();
    if (m.x < b.left || m.x > b.right || m.y < b.top || m.y > b.bottom) break;
    if (MenbForm->LeftButtonDown()) {
      PressMainToolbarButton();
      break;
    }
    vforms::DoEventsAndRest();
  }
  vplat::ReleaseDC(MenbHwnd, dc);
  RepaintMenb();
  if (vforms::Form* tip = Pictures[5]; tip && tip->Exists()) tip->Hide();
}

}  // namespace velmora
