// The band drags of a font window's border: with the left button a window of
// several elements or of images is resized to the band's kept size (red
// dotted band); with the right button the window's canvas takes the band's
// size round the unchanged content (blue dotted band).
#include <algorithm>
#include <new>
#include <vector>

#include "editing/editing.h"
#include "editing/gdi_slots.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ink/ink.h"
#include "platform/core/numbers.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/surface.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

namespace {

constexpr std::int32_t kRed = 0x0000FF, kBlue = 0xFF0000;

vforms::Form* MainForm() {
  vforms::Form* f = Forms[kMainForm];
  return f != nullptr && f->Exists() ? f : nullptr;
}
vforms::Form* FontForm() {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(CurWin));
  return f != nullptr && f->Exists() ? f : nullptr;
}

void SetPointers(int shape) {
  if (vforms::Form* m = MainForm()) m->SetMousePointer(shape);
  if (vforms::Form* f = FontForm()) f->SetMousePointer(shape);
}

}  // namespace

void TrackBorderBand() {
  if (vforms::Form* m = MainForm()) m->SetMousePointer(EdgeCursor);
  HostForm = 0;
  MarginX = 0;
  MarginY = 0;
  MinW = 10, MaxW = 350, MinH = 10, MaxH = 300;
  BandPenStyle = 2;  // PS_DOT
  BeginBand();
  InitDragRect();
  do {
    if (!PollPointerMoved()) continue;
    if (DragMoves != 0) EraseBand();
    AccumulateDragDelta();
    ComputeDragRect();
    BandW = std::clamp<std::int32_t>(BandW, MinW, MaxW);
    BandH = std::clamp<std::int32_t>(BandH, MinH, MaxH);
    DrawBand();
    ++DragMoves;
    ShowW = static_cast<std::int16_t>(BandW);
    ShowH = static_cast<std::int16_t>(BandH);
    ShowWindowGeometry();
  } while (EitherButtonDown());
  EndBand();  // erases the last outline
}

void ResizeCompositeWindow() {
  KeepAspect = (WinRec.at(static_cast<std::size_t>(CurWin)).TypeBits & kTypeText) != 0 ? 1 : 0;
  BandColor = kRed;
  TrackBorderBand();
  if (DragMoves == 0) {
    ReleaseSlotDC(FormHwnd[static_cast<std::size_t>(CurWin)], WinDC[11]);
    DrawDC = 0;
    return;
  }
  ResizeToBand();
}

void ResizeToBand() {
  AppliedW = BandW;
  AppliedH = BandH;
  SetPointers(vforms::kPointerWait);
  if (vforms::Form* f = FontForm()) f->Cls();
  UseWinColors = 1;
  CreateGlyphSurface();
  UseWinColors = 0;
  FinishBorderResize();
  SetPointers(vforms::kPointerArrow);
  RefreshMainForm();
}

void ResizeCanvasByBand() {
  KeepAspect = 0;
  BandColor = kBlue;
  TrackBorderBand();
  if (DragMoves == 0) return;
  // Every pixel of the content is read back, a second and more for a large
  // picture: the pointer shows the wait shape meanwhile.
  const vplat::WaitPointer working;
  const WindowState st = WinRec.at(static_cast<std::size_t>(CurWin)).States[1];
  MarginX = st.InsetX;
  MarginY = st.InsetY;
  BoxW = st.ContentW;
  BoxH = st.ContentH;
  const HWND h = FormHwnd[static_cast<std::size_t>(CurWin)];
  vforms::Form* f = FontForm();
  if (h == 0 || f == nullptr || BoxW < 1 || BoxH < 1) return;
  // The window's pixels whole again after the band.
  vplat::InvalidateRect(h, nullptr, TRUE);
  vplat::UpdateWindow(h);
  vforms::DoEvents();
  // The content as the screen shows it; a pixel that cannot be read stays white.
  std::vector<std::uint32_t> px(static_cast<std::size_t>(BoxW) * static_cast<std::size_t>(BoxH),
                                vplat::PixelFromColor(0xFFFFFF));
  const HDC dc = vplat::GetDC(h);
  for (int x = MarginX; x < MarginX + BoxW; ++x)
    for (int y = MarginY; y < MarginY + BoxH; ++y) {
      const COLORREF c = vplat::GetPixel(dc, x, y);
      if (c == CLR_INVALID) continue;
      px[static_cast<std::size_t>(y - MarginY) * static_cast<std::size_t>(BoxW) + static_cast<std::size_t>(x - MarginX)] =
          vplat::PixelFromColor(c & 0xFFFFFF);
    }
  vplat::ReleaseDC(h, dc);
  Bmp[21].Release();
  try {
    Bmp[21] = vforms::Picture::New(BoxW, BoxH);
    Bmp[21].SetPixels(px);
    f->SetBackColor(static_cast<COLORREF>(st.BackColorRef));
    f->Cls();
    const int width = std::max<std::int32_t>(BandW, BoxW), height = std::max<std::int32_t>(BandH, BoxH);
    MarginX = vplat::CInt((width - BoxW) / 2.0);
    MarginY = vplat::CInt((height - BoxH) / 2.0);
    f->SetSize(width, height);
    f->PaintPicture(Bmp[21], MarginX, MarginY, BoxW, BoxH, 0, 0);
  } catch (const std::bad_alloc&) {
    Bmp[21].Release();  // the content read back goes with the enlargement
    throw;
  }
  StoreCurrentBox();
}

}  // namespace velmora::editing
