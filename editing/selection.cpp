// The right-drag selection: a band follows the pointer while the right button
// is down; a click on the main form opens the font-window menu, a drag selects
// the windows the band meets and, on the main form, composes them.
#include "editing/editing.h"
#include "ground/bookkeeping.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"

namespace velmora::editing {

namespace {

constexpr int kMovesForDrag = 3;  // fewer pointer moves are a click

}  // namespace

void StartRightDragSelection() {
  RestackFontWindows();
  BandPenStyle = 3;  // PS_DASHDOT
  BandColor = 0;
  TrackRightDragSelection();
}

void TrackRightDragSelection() {
  AnchorBand();
  BeginBand();
  SumDX = 0;
  SumDY = 0;
  do {
    if (!PollPointerMoved()) continue;
    if (DragMoves != 0) EraseBand();
    StepDX = static_cast<std::int16_t>(CursorX - PrevCursorX);
    StepDY = static_cast<std::int16_t>(CursorY - PrevCursorY);
    PrevCursorX = CursorX;
    PrevCursorY = CursorY;
    SumDX += StepDX;
    SumDY += StepDY;
    BandR = StartR + SumDX;
    BandB = StartB + SumDY;
    ++DragMoves;
    DrawBandFromAnchor();
  } while (vplat::GetAsyncKeyState(vplat::VK_RBUTTON) < 0 && !vforms::ProgramEnded());
  EndBand();
  if (FormHwnd[kMainForm] != 0) vplat::SetActiveWindow(FormHwnd[kMainForm]);

  if (HostForm != 1 && DragMoves < kMovesForDrag) {
    ShowFontWindowMenu();
    return;
  }
  NormalizeBand();
  SelCount = 0;
  if (HostForm == 1) SelectInkWindowsInRect();
  else SelectFontWindowsInRect();
  if (SelCount == 0) return;
  if (HostForm == 1) {
    SortInkSelectionByRecency();
    return;
  }
  SortSelectionByRecency();
  CurWin = SelList[0];
  ComposeWindowsInBand();
}

}  // namespace velmora::editing
