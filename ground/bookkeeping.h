// Window bookkeeping of the symbol windows: the abort check of their mouse
// handling, the most-recently-used lists of font and ink windows, restacking,
// rectangle selection with its recency sort, the release of a font window's
// element-list heaps.
//
// Everything works on the shared state of ground/state.h.
#pragma once
#include <cstdint>

namespace velmora {

// One poll of the mouse handling on a symbol window. Sets MouseAction to 1
// (give up: an event is queued, the pointer is over neither FormHwnd(CurWin)
// nor InkFormHwnd(CurInkWin), End or F8 is held), then overrides it with 3
// when HoverWin records the left button down or 4 for the right button. When
// nothing applies MouseAction keeps its value. Updates CursorPos.
void PollMouseAction();

// (The recent lists are kept by PushRecentFontWindow / PushRecentInkWindow,
// ground/state.h.)

// Activates the existing windows of a recent list, least recently used first,
// so that the most recently used ends on top.
void RestackFontWindows();
void RestackInkWindows();

// Appends to SelList the windows that share at least one pixel with the
// rectangle BandL..BandR x BandT..BandB (inclusive, relative to the outer
// top-left of the host: the main form for font windows, the drawing window for
// ink windows), in ascending number. The selection holds at most 301 windows;
// further windows are not taken.
void SelectFontWindowsInRect();
void SelectInkWindowsInRect();

// Orders SelList from the least to the most recently used window. Selected
// windows that the recent list no longer holds follow, in ascending number.
void SortSelectionByRecency();
void SortInkSelectionByRecency();

// Releases both element-list heaps of font window n while its window exists;
// nothing once the window is gone (so the heaps are never released twice).
void FreeFontWindowData(int n);
// Releases both element-list heaps of the work record WinRec(4).
void FreeWorkRecordHeaps();

// (New font-window numbers are checked by FontWindowNumberFree, fontwin/window.h.)

}  // namespace velmora
