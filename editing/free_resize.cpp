// Free border resize: width and height follow the pointer each on its own,
// within the limits of the window's kind, for a lone square root or bar on
// the main form and for an ink window in the drawing window. Also the drag
// rectangle every border drag measures with.
#include <algorithm>
#include <cstring>

#include "editing/editing.h"
#include "editing/gdi_slots.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ink/ink.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/state.h"
#include "shell/status.h"

namespace velmora::editing {

namespace {

// Limits of a lone root or bar by its kind.
void SetRootOrBarLimits(int kind) {
  switch (kind) {
    case kKindHorizontalBar:
      MinW = 8, MaxW = 450, MinH = 1, MaxH = 25;
      break;
    case kKindVerticalBar:
      MinW = 1, MaxW = 25, MinH = 8, MaxH = 250;
      break;
    default:  // square root
      MinW = 10, MaxW = 320, MinH = 10, MaxH = 220;
      break;
  }
}

bool FixedThickness(int t) { return t >= 1 && t <= 3; }

// The size of a lone root or bar from the band; a bar of fixed thickness
// keeps its thickness.
void SizeRootOrBar() {
  const int kind = ElemHdr.Kind, thickness = ElemHdr.Thickness;
  if (kind == kKindHorizontalBar && FixedThickness(thickness)) BandH = thickness;
  if (kind == kKindVerticalBar && FixedThickness(thickness)) BandW = thickness;
  TargetW = static_cast<std::int16_t>(BandW);
  TargetH = static_cast<std::int16_t>(BandH);
  BoxW = TargetW;
  BoxH = TargetH;
}

// The element drawn at (0, 0) of DrawDC at that size on the window's
// background; its header goes back into the current list.
void DrawRootOrBarFrame() {
  FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  const int kind = ElemHdr.Kind;
  ListW = BandW - 26;
  ListH = BandH - 26;
  FillWindowBackground();
  ElemL = 0;
  ElemT = 0;
  if (kind == kKindHorizontalBar) DrawHorizontalBar();
  else if (kind == kKindVerticalBar) DrawVerticalBar();
  else DrawRootSign();
  rec.LineWidth = PenW;
  const DWORD list = static_cast<DWORD>(rec.States[1].ListData);
  if (rec.ListBytes >= kElementHeaderBytes && vplat::IsValidRange(list, kElementHeaderBytes))
    vplat::RtlMoveMemory(list, &ElemHdr, kElementHeaderBytes);
}

// One move of a lone root or bar: the window at its new size keeps its top
// left corner and 2 pixels round the content; the element drawn at (0, 0).
void RedrawRootOrBar() {
  if (ResizeMoved == 0) {
    ResizeMoved = 1;
    OthersShown = 0;
    ShowOtherFontWindows();
    if (vforms::Form* f = Forms[static_cast<std::size_t>(CurWin)]; f != nullptr && f->Exists()) f->Cls();
  }
  SizeRootOrBar();
  if (FormHwnd[kMainForm] != 0) vplat::InvalidateRect(FormHwnd[kMainForm], nullptr, TRUE);
  vplat::MoveWindow(FormHwnd[static_cast<std::size_t>(CurWin)], ResizeLeft, ResizeTop, BandW + 4, BandH + 4, FALSE);
  DrawRootOrBarFrame();
}

}  // namespace

bool PollPointerMoved() {
  // Each pass of a drag's loop rests until the pointer moves or a button
  // changes, as every waiting loop does.
  vforms::DoEventsAndRest();
  POINT c{};
  vplat::GetCursorPos(&c);
  CursorPos = c;
  CursorX = static_cast<std::int16_t>(c.x);
  CursorY = static_cast<std::int16_t>(c.y);
  return CursorX != PrevCursorX || CursorY != PrevCursorY;
}

void TakePointerAsPrevious() {
  vplat::GetCursorPos(&CursorPos);
  PrevCursorX = static_cast<std::int16_t>(CursorPos.x);
  PrevCursorY = static_cast<std::int16_t>(CursorPos.y);
}

bool EitherButtonDown() {
  return (vplat::GetAsyncKeyState(vplat::VK_LBUTTON) < 0 || vplat::GetAsyncKeyState(vplat::VK_RBUTTON) < 0) &&
         !vforms::ProgramEnded();
}

void InitDragRect() {
  RECT w{}, f{};
  vplat::GetWindowRect(HoverWin, &w);
  vplat::GetWindowRect(FormHwnd[HostForm == 1 ? kDrawWin : kMainForm], &f);
  const int W = w.right - w.left, H = w.bottom - w.top;
  StartL = w.left + MarginX - f.left;
  StartT = w.top + MarginY - f.top;
  StartR = w.left + W - 1 - MarginX - f.left;
  StartB = w.top + H - 1 - MarginY - f.top;
  SumDX = 0;
  SumDY = 0;
  TakePointerAsPrevious();
  AspectFlip = 0;
  // A content narrower or lower than a pixel is measured as one pixel.
  const int cw = std::max(1, W - 2 * MarginX), ch = std::max(1, H - 2 * MarginY);
  DragAspect = static_cast<float>(ch) / static_cast<float>(cw);
  if (DragAspect > 1.0f) {
    AspectFlip = 1;
    DragAspect = 1.0f / DragAspect;
  }
}

void AccumulateDragDelta() {
  StepDX = static_cast<std::int16_t>(CursorX - PrevCursorX);
  StepDY = static_cast<std::int16_t>(CursorY - PrevCursorY);
  PrevCursorX = CursorX;
  PrevCursorY = CursorY;
  if (KeepAspect == 1) {
    if (std::abs(StepDX) > std::abs(StepDY)) StepDY = StepDX;
    else StepDX = StepDY;
  } else if (EdgeBits == 1 || EdgeBits == 2) {
    StepDY = 0;
  } else if (EdgeBits == 4 || EdgeBits == 8) {
    StepDX = 0;
  }
  SumDX += StepDX;
  SumDY += StepDY;
}

void ComputeDragRect() {
  BandR = StartR + SumDX;
  BandB = StartB + SumDY;
  BandL = StartL;
  BandT = StartT;
  BandW = BandR - BandL + 1;
  BandH = BandB - BandT + 1;
  if (KeepAspect != 1) return;
  if (AspectFlip == 0) BandH = vplat::CLng(static_cast<double>(DragAspect) * BandW);
  else BandW = vplat::CLng(static_cast<double>(DragAspect) * BandH);
}

void DragBorderFree() {
  KeepAspect = 0;
  InitDragRect();
  FreeDragMoved = 0;
  do {
    if (!PollPointerMoved()) continue;
    FreeDragMoved = 1;
    AccumulateDragDelta();
    ComputeDragRect();
    BandW = BandR - BandL + 1;
    BandH = BandB - BandT + 1;
    if (BandW < MinW) BandW = MinW;
    if (BandH < MinH) BandH = MinH;
    if (BandW > MaxW) BandW = MaxW;
    if (BandH > MaxH) BandH = MaxH;
    if (HostForm == 1) DrawInkWindow();
    else RedrawRootOrBar();
    ShowW = static_cast<std::int16_t>(BandW);
    ShowH = static_cast<std::int16_t>(BandH);
    ShowWindowGeometry();
  } while (EitherButtonDown());
  ListW = BandW;
  ListH = BandH;
}

void ResizeRootOrBar() {
  SetRootOrBarLimits(ElemHdr.Kind);
  ElemL = 0;
  ElemT = 0;
  FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
  MarginX = rec.States[1].InsetX;
  MarginY = rec.States[1].InsetY;
  DragBorderFree();
  if (ResizeMoved != 0 && FreeDragMoved != 0) {
    // The last frame drawn again off screen, to capture it whole also where
    // the window reaches past the visible part of the main form.
    BeginOffScreenFrame(BandW + 4, BandH + 4);
    DrawRootOrBarFrame();
    rec.WinWidth = BoxW;
    rec.WinHeight = BoxH;
    ListW = BoxW;
    ListH = BoxH;
    rec.States[1].ContentW = BoxW;
    rec.States[1].ContentH = BoxH;
    ElemHdr.W = BoxW;
    ElemHdr.H = BoxH;
    const DWORD list = static_cast<DWORD>(rec.States[1].ListData);
    if (rec.ListBytes >= kElementHeaderBytes && vplat::IsValidRange(list, kElementHeaderBytes))
      vplat::RtlMoveMemory(list, &ElemHdr, kElementHeaderBytes);
    CaptureSurfaceToBitmap(0, 0);
    EndOffScreenFrame();
    ShowResizedWindowBitmap();
    rec.WinWidth = static_cast<std::int16_t>(ListW);
    rec.WinHeight = static_cast<std::int16_t>(ListH);
    OthersShown = -1;
    ShowOtherFontWindows();
  }
  if (FormHwnd[kMainForm] != 0) vplat::InvalidateRect(FormHwnd[kMainForm], nullptr, TRUE);
  ReleaseSlotDC(FormHwnd[static_cast<std::size_t>(CurWin)], WinDC[11]);
  DrawDC = 0;
}

void ResizeInkWindow() {
  InkWindowRecord& rec = InkWinRec.at(static_cast<std::size_t>(CurInkWin));
  InkRefW = rec.SpanX[0] + 1;
  InkRefH = rec.SpanY[0] + 1;
  MinW = 10, MaxW = 350, MinH = 10, MaxH = 300;
  if (InkRefW < 10) MinW = static_cast<std::int16_t>(std::max<std::int32_t>(1, InkRefW));
  if (InkRefH < 10) MinH = static_cast<std::int16_t>(std::max<std::int32_t>(1, InkRefH));
  if (InkRefW > 100) MaxW = static_cast<std::int16_t>(std::min<std::int32_t>(32767, InkRefW));
  if (InkRefH > 100) MaxH = static_cast<std::int16_t>(std::min<std::int32_t>(32767, InkRefH));
  LoadInkPoints();
  DragBorderFree();
  // The drag's own flag: an earlier drag of another window never counts here.
  if (FreeDragMoved == 0) return;
  rec.SpanX[1] = BandW - 1;
  rec.SpanY[1] = BandH - 1;
  PtScaleX = static_cast<float>(BandW) / static_cast<float>(InkRefW > 0 ? InkRefW : 1);
  PtScaleY = static_cast<float>(BandH) / static_cast<float>(InkRefH > 0 ? InkRefH : 1);
  const int count = rec.BoxCount;
  for (int i = 0; i < count; ++i) {
    const DWORD from = rec.BoxPtr[0] + static_cast<DWORD>(i * kCharBoxSize);
    const DWORD to = rec.BoxPtr[1] + static_cast<DWORD>(i * kCharBoxSize);
    if (!vplat::IsValidRange(from, kCharBoxSize) || !vplat::IsValidRange(to, kCharBoxSize)) break;
    std::uint8_t box[kCharBoxSize];
    vplat::RtlMoveMemory(box, from, kCharBoxSize);
    std::int16_t v[4];
    std::memcpy(v, box + kCharBoxX, sizeof v);
    v[0] = vplat::CInt(static_cast<double>(PtScaleX) * v[0]);
    v[1] = vplat::CInt(static_cast<double>(PtScaleY) * v[1]);
    v[2] = vplat::CInt(static_cast<double>(PtScaleX) * v[2]);
    v[3] = vplat::CInt(static_cast<double>(PtScaleY) * v[3]);
    std::memcpy(box + kCharBoxX, v, sizeof v);
    vplat::RtlMoveMemory(to, box, kCharBoxSize);
  }
}

}  // namespace velmora::editing
