// Border resize of a font window keeping its aspect ratio: the height follows
// the pointer, the width follows the height in the ratio of the initial
// content, the window is drawn again at every move and, on release, rendered
// once more, trimmed to its ink and shown inside its margins. Also the
// finishing steps the other border resizes share.
#include <algorithm>
#include <cmath>

#include "editing/editing.h"
#include "editing/gdi_slots.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

namespace {

constexpr int kDragRoom = 30;     // the window is this much larger than its content while dragged
constexpr int kMinHeight = 5, kMaxHeight = 220;
constexpr int kFinishPauseMs = 300;
constexpr int kLargestWidth = 32767 - kDragRoom;

vforms::Form* FontForm() {
  vforms::Form* f = Forms.at(static_cast<std::size_t>(CurWin));
  return f != nullptr && f->Exists() ? f : nullptr;
}

// The change of the height for a pointer step, by the grabbed border: the
// bottom-left corner follows the horizontal movement, the other corners the
// vertical one.
int HeightChange(int edges, int dx, int dy) {
  switch (edges) {
    case 1: return -dx;
    case 2: return dx;
    case 4:
    case 5:
    case 6: return -dy;
    case 9: return -dx;
    default: return dy;
  }
}

}  // namespace

// The whole main form repainted (its background), pending messages handled.
void RefreshMainForm() {
  if (FormHwnd[kMainForm] != 0) vplat::InvalidateRect(FormHwnd[kMainForm], nullptr, TRUE);
  vforms::DoEvents();
}

// The first element's header of CurWin's current list into ElemHdr (the
// status display loaded it when the pointer came; read again here so that a
// window whose list changed since is judged by what it holds).
void LoadFirstHeader() {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  const DWORD list = static_cast<DWORD>(rec.States[1].ListData);
  if (rec.ListBytes >= kElementHeaderBytes && vplat::IsValidRange(list, kElementHeaderBytes))
    vplat::RtlMoveMemory(&ElemHdr, list, kElementHeaderBytes);
}

std::int32_t MaxHeightForAspect(float aspect) {
  if (!(aspect > 0.0f)) return kMaxHeight;
  const double fit = std::floor(kLargestWidth / static_cast<double>(aspect));
  std::int32_t h = static_cast<std::int32_t>(std::clamp(fit, 1.0, static_cast<double>(kMaxHeight)));
  // The rounding of the width may still pass by one.
  while (h > 1 && vplat::CLng(static_cast<double>(h) * aspect) > kLargestWidth) --h;
  return h;
}

void ResizeFontWindowBorder() {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  LoadFirstHeader();
  if (rec.TypeBits > 1 || rec.ElementCount > 1) {
    ResizeCompositeWindow();
    return;
  }
  RECT r{};
  vplat::GetWindowRect(FormHwnd[static_cast<std::size_t>(CurWin)], &r);
  ListW = r.right - r.left - 4;
  ListH = r.bottom - r.top - 4;
  const WindowState& s0 = rec.States[0];
  ResizeAspect = static_cast<float>(s0.ContentW) / static_cast<float>(s0.ContentH > 0 ? s0.ContentH : 1);
  TakePointerAsPrevious();
  ResizeMoved = 0;
  const int kind = ElemHdr.Kind;
  if (rec.ElementCount == 1 && (kind == kKindSquareRoot || kind == kKindHorizontalBar || kind == kKindVerticalBar)) {
    ResizeRootOrBar();
    return;
  }
  ResizeKeepingAspect();
}

void ResizeKeepingAspect() {
  UseWinColors = 1;
  CreateGlyphSurface();
  UseWinColors = 0;
  const std::int32_t highest = std::min<std::int32_t>(kMaxHeight, MaxHeightForAspect(ResizeAspect));
  do {
    if (!PollPointerMoved()) continue;
    StepDX = static_cast<std::int16_t>(CursorX - PrevCursorX);
    StepDY = static_cast<std::int16_t>(CursorY - PrevCursorY);
    const int change = HeightChange(EdgeBits, StepDX, StepDY);
    if (ResizeMoved == 0) {
      ResizeMoved = 1;
      OthersShown = 0;
      ShowOtherFontWindows();
      if (vforms::Form* f = FontForm()) f->Cls();
    }
    RefreshMainForm();
    PrevCursorX = CursorX;
    PrevCursorY = CursorY;
    ListH = std::clamp<std::int32_t>(ListH + change, std::min<std::int32_t>(kMinHeight, highest), highest);
    ListW = vplat::CLng(static_cast<double>(ListH) * ResizeAspect);
    ApplyResizeScale();
    ShowW = static_cast<std::int16_t>(std::clamp<std::int32_t>(ListW, -32768, 32767));
    ShowH = static_cast<std::int16_t>(std::clamp<std::int32_t>(ListH, -32768, 32767));
    ShowWindowGeometry();
  } while (vplat::GetAsyncKeyState(vplat::VK_LBUTTON) < 0 && !vforms::ProgramEnded());
  if (ResizeMoved == 0) {
    ReleaseResizeSurfaces();
    return;
  }
  vplat::Sleep(kFinishPauseMs);
  FinishBorderResize();
}

void ApplyResizeScale() {
  const WindowState& s0 = WinRec.at(static_cast<std::size_t>(CurWin)).States[0];
  ScaleX = static_cast<float>(ListW) / static_cast<float>(s0.ContentW > 0 ? s0.ContentW : 1);
  ScaleY = static_cast<float>(ListH) / static_cast<float>(s0.ContentH > 0 ? s0.ContentH : 1);
  ScaleElementList();
  AppliedW = ListW;
  AppliedH = ListH;
  vplat::MoveWindow(FormHwnd[static_cast<std::size_t>(CurWin)], ResizeLeft, ResizeTop, ListW + kDragRoom,
                    ListH + kDragRoom, FALSE);
  FillWindowBackground();
  DrawElementList();
}

void FillWindowBackground() {
  // The brush goes also when the filling runs out of memory.
  struct Brush {
    HBRUSH h = vplat::CreateSolidBrush(static_cast<COLORREF>(BackColor));
    ~Brush() { vplat::DeleteObject(h); }
  } brush;
  RECT r{};
  vplat::SetRect(&r, 0, 0, ListW + kDragRoom, ListH + kDragRoom);
  vplat::FillRect(DrawDC, &r, brush.h);
  vplat::SetBkColor(DrawDC, static_cast<COLORREF>(BackColor));
  vplat::SetTextColor(DrawDC, static_cast<COLORREF>(InkColor));
}

void TrimSizeToInk() {
  const COLORREF back = static_cast<COLORREF>(BackColor) & 0xFFFFFF;
  // A pixel that cannot be read (outside the visible part of the window)
  // counts as background, whatever the background colour.
  auto ink = [&](int x, int y) {
    const COLORREF c = vplat::GetPixel(DrawDC, x, y);
    return c != CLR_INVALID && (c & 0xFFFFFF) != back;
  };
  int right = 0;
  for (int y = 0; y <= ListH + kDragRoom - 1; ++y)
    for (int x = ListW + kDragRoom - 1; x >= 0; --x)
      if (ink(x, y)) {
        right = std::max(right, x);
        break;
      }
  ListW = right + 1;
  int bottom = 0;
  for (int x = 0; x <= ListW + kDragRoom - 1; ++x)
    for (int y = ListH + kDragRoom - 1; y >= 0; --y)
      if (ink(x, y)) {
        bottom = std::max(bottom, y);
        break;
      }
  ListH = bottom + 1;
}

namespace {
HGDIOBJ offScreenOld = 0;  // the bitmap the memory DC came with
}  // namespace

void BeginOffScreenFrame(int w, int h) {
  WorkDC[3] = vplat::CreateCompatibleDC(WinDC[11]);
  WorkBmp[3] = vplat::CreateCompatibleBitmap(WinDC[11], std::max(1, w), std::max(1, h));
  offScreenOld = vplat::SelectObject(WorkDC[3], WorkBmp[3]);
  DrawDC = WorkDC[3];
}

void EndOffScreenFrame() {
  if (WorkDC[3] != 0 && offScreenOld != 0) vplat::SelectObject(WorkDC[3], offScreenOld);
  offScreenOld = 0;
  DeleteSlotDC(WorkDC[3]);
  DeleteSlotObject(WorkBmp[3]);
  DrawDC = WinDC[11];
}

void ReleaseResizeSurfaces() {
  ReleaseSlotDC(FormHwnd.at(static_cast<std::size_t>(CurWin)), WinDC[11]);
  DrawDC = 0;
  FreeGlyphSurface();
}

void ShowOtherFontWindows() {
  for (int i = kFirstFontWin; i < NextWinIdx && i < kTableSize; ++i) {
    if (i == CurWin) continue;
    const HWND h = FormHwnd[static_cast<std::size_t>(i)];
    if (h == 0 || !vplat::IsWindow(h)) continue;
    // Shown again without activation: activating would raise each window in
    // turn, and the resized one would end behind them all. Each keeps the
    // place in the stacking it had before it was hidden.
    vplat::ShowWindow(h, OthersShown == -1 ? vplat::SW_SHOWNA : vplat::SW_HIDE);
  }
}

void ShowResizedWindowBitmap() {
  const HWND h = FormHwnd.at(static_cast<std::size_t>(CurWin));
  const HWND above = h != 0 ? vplat::GetWindow(h, vplat::GW_HWNDPREV) : 0;
  ShowFontWindowBitmap();
  if (above != 0 && vplat::IsWindow(above))
    vplat::SetWindowPos(h, above, 0, 0, 0, 0, vplat::SWP_NOMOVE | vplat::SWP_NOSIZE | vplat::SWP_NOACTIVATE);
}

void FinishBorderResize() {
  ListW = AppliedW;
  ListH = AppliedH;
  ApplyResizeScale();
  // The trim and the capture read the same drawing made off screen, whole
  // also where the window reaches past the visible part of the main form.
  BeginOffScreenFrame(ListW + kDragRoom, ListH + kDragRoom);
  FillWindowBackground();
  DrawElementList();
  TrimSizeToInk();
  CaptureSurfaceToBitmap(0, 0);
  EndOffScreenFrame();
  ShowResizedWindowBitmap();
  RefreshMainForm();
  ReleaseResizeSurfaces();
  OthersShown = -1;
  ShowOtherFontWindows();
}

}  // namespace velmora::editing
