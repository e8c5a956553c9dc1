// The symbol palette (window 6) and the extended-symbol palette (window 9):
// the hit test of the pointer, the highlight of the hovered cell, the pick
// and the drag that scrolls the picture.
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/refusal.h"
#include "ground/seams.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "palettes/palettes.h"
#include "platform/core/clock.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

// Runs one visit of the pointer to whichever palette FormIdx selects. HandlePaletteHover loads
// that palette's measures and looks for a cell under the pointer. Between cells a held button
// scrolls the picture; on a cell the highlight stays until the pointer leaves or the button goes
// down. The hit test leaves its result in PalCell, PalBand, CellX and CellY, and the frame drawing
// reads the corner from there, so a cell must be found first. The scroll position outlives the
// visit in one variable per palette.
std::int16_t PalCell = kNotThisPalette;
std::int16_t PalBand = 0;
std::int16_t HoverCell = 0;
std::int16_t HoverBand = 0;
std::int16_t CellX = 0, CellY = 0;
std::int16_t PalBmp = 2;
std::int32_t PalOffset = 0;
std::int32_t PalImageH = 0;
std::int16_t PalViewW = 0, PalViewH = 0;
std::int16_t PalCellSize = 25;

namespace {

vforms::Form* Palette() {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(FormIdx));
  return f && f->Exists() ? f : nullptr;
}

bool Ending() { return ProgramEnding(); }

bool PaletteButtonDown() {
  vforms::Form* p = Palette();
  return p && p->LeftButtonDown();
}

// Returned by reference so that a finished drag can store its offset in the right palette's
// variable.
std::int32_t& RememberedOffset() { return FormIdx == kSymbolPalette ? SymbolPaletteScroll : ExtPaletteScroll; }

void FillBox(HDC dc, int l, int t, int r, int b, HBRUSH brush) {
  RECT rc{l, t, r, b};
  vplat::FillRect(dc, &rc, brush);
}

}  // namespace

void LoadPaletteWorkingSet() {
  // Picture, offset, picture height used, view and cell size of each palette.
  struct WorkingSet {
    std::int16_t bmp;
    std::int32_t offset, imageH;
    std::int16_t viewW, viewH, cellSize;
  };
  const WorkingSet w = FormIdx == kSymbolPalette
                           ? WorkingSet{2, SymbolPaletteScroll, SymbolPaletteHeight, 544, 210, 25}
                           : WorkingSet{4, ExtPaletteScroll, ExtPaletteHeight, 608, 238, 55};
  PalBmp = w.bmp;
  PalOffset = w.offset;
  PalImageH = w.imageH;
  PalViewW = w.viewW;
  PalViewH = w.viewH;
  PalCellSize = w.cellSize;
}

// Takes client coordinates. PalCell stays kNoCell on every early return, and the corner and band
// then keep their earlier values, so they mean something only after a hit.
void HitTestPaletteAt(int x, int y) {
  PalCell = kNoCell;
  const int vx = static_cast<int>(PaletteImageX), vy = static_cast<int>(PaletteImageY);
  if (FormIdx == kSymbolPalette) {
    const int off = SymbolPaletteScroll;
    if (x < vx + 32 || x > vx + 512) return;
    int band = -1, t = 0;
    for (int b = 0; b < 5; ++b) {
      const int tb = PaletteBandTable[static_cast<std::size_t>(b)].top + vy;
      const int ub = PaletteBandTable[static_cast<std::size_t>(b)].bottom + vy;
      // Band limits are in picture coordinates, so the scroll offset is added to y; both limits
      // themselves lie outside the band.
      if (tb < y + off && y + off < ub) {
        band = b;
        t = tb;
        break;
      }
    }
    if (band < 0) return;
    // At x = vx + 100 the column is (100 - 32) / 30 = 2, whose cell starts at vx + 92. The gap
    // after a cell counts as part of it.
    const int col = (x - vx - 32) / 30;
    const int row = (off + y - t) / 30;
    // x = vx + 512 passes the range test but gives 480 / 30 = 16, one past the last column.
    if (col > 15) return;
    const int n = col + 16 * row;
    // The last row of a band may be partly filled; places after its final character are no cell.
    if (n > PaletteBandTable[static_cast<std::size_t>(band)].count - 1) return;
    const int cx = 30 * col + vx + 32;
    const int cy = 30 * row + t - off;
    // A cell cut off by the top or bottom of the view cannot be picked, because its frame would be
    // drawn outside the picture.
    if (cy < vy || cy + 27 > vy + 210) return;
    CellX = static_cast<std::int16_t>(cx);
    CellY = static_cast<std::int16_t>(cy);
    PalCell = static_cast<std::int16_t>(n);
    PalBand = static_cast<std::int16_t>(band);
    return;
  }
  const int off = ExtPaletteScroll;
  if (x < vx + 16 || x > vx + 592) return;
  if (y + off < vy + 16 || y + off > vy + ExtPaletteHeight) return;
  const int col = (x - vx - 16) / 74;
  const int row = (off + y - vy - 16) / 74;
  if (col > 7 || col + 8 * row > 63) return;
  const int cx = 74 * col + vx + 16;
  const int cy = 74 * row + vy + 16 - off;
  if (cy < vy || cy + 53 > vy + 237) return;
  // Here the gaps are dead, unlike in the symbol palette. x = vx + 150 gives column 1, spanning vx
  // + 90 to vx + 143, so the point misses and can start a scroll.
  if (x < cx || x > cx + 53 || y < cy || y > cy + 53) return;
  CellX = static_cast<std::int16_t>(cx);
  CellY = static_cast<std::int16_t>(cy);
  PalCell = static_cast<std::int16_t>(col + 8 * row);
}

// kNotThisPalette means another window is under the pointer, kNoCell a spot on the palette without
// a cell. HwndUnder is left set for the hover loop, which looks for the popup in it.
void FindPaletteCell() {
  PalCell = kNotThisPalette;
  vplat::GetCursorPos(&CursorPos);
  HwndUnder = vplat::WindowFromPoint(CursorPos);
  vforms::Form* p = Palette();
  if (!p || HwndUnder == 0 || HwndUnder != FormHwnd.at(static_cast<std::size_t>(FormIdx))) return;
  const POINT c = p->LastMousePos();
  HitTestPaletteAt(c.x, c.y);
}

// FillRect leaves out the right and bottom edges, so with a cell size of 25 the frame covers 28 by
// 28 pixels, 2 thick. The second colour is drawn last and wins where the strips meet.
void DrawCellFrame(COLORREF first, COLORREF second) {
  const HWND h = FormHwnd.at(static_cast<std::size_t>(FormIdx));
  const HDC dc = vplat::GetDC(h);
  if (dc == 0) return;
  const int s = PalCellSize, x = CellX, y = CellY;
  HBRUSH b = vplat::CreateSolidBrush(first);
  FillBox(dc, x, y, x + s + 3, y + 2, b);
  FillBox(dc, x, y, x + 2, y + s + 3, b);
  vplat::DeleteObject(b);
  b = vplat::CreateSolidBrush(second);
  FillBox(dc, x + s + 1, y + 1, x + s + 3, y + s + 2, b);
  FillBox(dc, x + 1, y + s + 1, x + s + 3, y + s + 3, b);
  vplat::DeleteObject(b);
  vplat::ReleaseDC(h, dc);
}

void HighlightPaletteCell() {
  DrawCellFrame(0xFFFFFF, 0x808080);
  const HWND h = FormHwnd.at(static_cast<std::size_t>(FormIdx));
  const HDC dc = vplat::GetDC(h);
  if (dc != 0) {
    // The loop keeps inside the frame: for size 25 it covers offsets 2 to 25, while the frame
    // takes 0, 1, 26 and 27.
    for (int y = CellY + 2; y <= CellY + PalCellSize; ++y)
      for (int x = CellX + 2; x <= CellX + PalCellSize; ++x) {
        const COLORREF c = vplat::GetPixel(dc, x, y);
        // Colours are stored blue-green-red, so 0x0000FF is red. White background is left alone,
        // and CLR_INVALID marks a pixel that could not be read.
        if (c != 0xFFFFFF && c != CLR_INVALID) vplat::SetPixelV(dc, x, y, 0x0000FF);
      }
    vplat::ReleaseDC(h, dc);
  }
  if (FormIdx == kExtPalette) PreviewExtendedSymbol();
}

// Works on HoverCell and HoverBand, not PalCell, so pointer movement while the button is held does
// not change the pick. The pick is made on release.
void ClickPaletteCell() {
  DrawCellFrame(0x000000, 0xFFFFFF);
  while (PaletteButtonDown() && !Ending()) vforms::DoEventsAndRest();
  DrawCellFrame(0xFFFFFF, 0x000000);
  if (FormIdx == kExtPalette) {
    // Only an entry whose preview wrote the work symbol file is opened; a
    // bad entry (no WK.SYM) makes no window.
    if (!PreviewReady) return;
    NewElemKind = 2;
    NewElemAux = 0;
    OpenSymbolOrImage();
    return;
  }
  const std::string& c = PaletteChars(HoverBand).at(static_cast<std::size_t>(HoverCell));
  NewText = c;
  TextIsSingleByte = HoverBand == 1 ? 1.0f : 0.0f;
  vforms::Form* dialog = Forms[kDialogWin];
  vforms::Form* edit3 = Edits[3];
  if (dialog && dialog->Exists() && dialog->Visible() && edit3 && edit3->Exists() && edit3->Visible()) {
    // Emptied first, so the text changes even when the same character is picked again.
    edit3->SetText("");
    edit3->SetText(c);
    return;
  }
  // A character without the memory for its window leaves nothing of it.
  MakingWindow([] {
    WinRec.at(static_cast<std::size_t>(NextWinIdx)).Origin = kOriginPalette;
    NewElemKind = 0;
    NewElemAux = HoverBand;
    CreateTextFontWindow();
  });
}

void DragScrollPalette() {
  vforms::Form* p = Palette();
  if (!p || !p->LeftButtonDown()) return;
  // The anchor is the last position the form saw, so movement since then counts in the first turn
  // of the loop.
  int y0 = p->LastMousePos().y;
  const int vx = static_cast<int>(PaletteImageX), vy = static_cast<int>(PaletteImageY);
  if (y0 + PalOffset > PalImageH + vy) return;
  p->SetMousePointer(vforms::kPointerSizeAll);
  const vforms::Picture& pic = ResPicture(PalBmp);
  while (vplat::GetAsyncKeyState(vplat::VK_LBUTTON) < 0 && p->Exists() && !Ending()) {
    POINT c;
    vplat::GetCursorPos(&c);
    vplat::ScreenToClient(p->hWnd(), &c);
    const int y = c.y;
    if (y != y0) {
      const int o = PalOffset + y0 - y;
      // An offset past either end is refused whole, not clamped: from offset 5, a drag of 8
      // downwards gives -3 and the picture stays at 5. The anchor y0 stays too, so the picture
      // follows again once the pointer is back in range.
      if (o >= 0 && PalImageH - o >= PalViewH) {
        PalOffset = o;
        if (!pic.Empty()) p->PaintPicture(pic, vx, vy, PalViewW, PalViewH, 0, o);
        y0 = y;
      }
    }
    vforms::DoEventsAndRest();
  }
  p->SetMousePointer(vforms::kPointerArrow);
  // Without this the drag would be lost, since the hit test and the next LoadPaletteWorkingSet
  // read the remembered offset, not PalOffset.
  RememberedOffset() = PalOffset;
}

void palettes::HandlePaletteHover() {
  if (FormIdx != kSymbolPalette && FormIdx != kExtPalette) return;
  vforms::Form* p = Palette();
  if (!p) return;
  LoadPaletteWorkingSet();
  FindPaletteCell();
  if (PalCell == kNotThisPalette) return;
  if (PalCell == kNoCell) {
    DragScrollPalette();
    return;
  }
  HoverCell = PalCell;
  HoverBand = FormIdx == kSymbolPalette ? PalBand : std::int16_t{0};
  // Each hit in the polls below rewrites CellX and CellY, so the highlighted corner is kept for
  // the click's frame.
  const std::int16_t cornerX = CellX, cornerY = CellY;
  HighlightPaletteCell();
  for (;;) {
    if (Ending()) break;
    vforms::DoEventsAndRest();
    FindPaletteCell();
    // The pointer may rest on the popup without ending the hover, though that window is not the
    // palette.
    if (HwndUnder != 0 && HwndUnder == FormHwnd[kPopupWin]) continue;
    // HoverCell is a real cell here, so kNoCell differs from it and also ends the loop. The band
    // is compared because cell numbers restart in each band.
    if (PalCell >= kNotThisPalette || PalCell != HoverCell ||
        (FormIdx == kSymbolPalette && PalBand != HoverBand))
      break;
    if (PaletteButtonDown()) {
      CellX = cornerX;
      CellY = cornerY;
      // A click refused for memory is told there, and the hover ends as
      // after any click.
      RunRefusingForMemory([] { ClickPaletteCell(); });
      break;
    }
  }
  // Looked up again because the form may have gone while events ran. The highlight was painted
  // straight onto the window, so a repaint removes it.
  if (vforms::Form* q = Palette()) {
    vplat::InvalidateRect(q->hWnd(), nullptr, FALSE);
    vplat::UpdateWindow(q->hWnd());
  }
  if (vforms::Form* popup = Forms[kPopupWin]; popup && popup->Exists()) popup->Hide();
}

}  // namespace velmora
