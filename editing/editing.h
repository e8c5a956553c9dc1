// Font-window editing with the mouse: the rubber band, the right-drag
// selection of font and ink windows, composing the selected font windows into
// a new one, and the border drags that resize a font or ink window or enlarge
// a font window's canvas.
//
// Like the rest of the program these routines share their state instead of
// passing arguments; the variables below are the ones this subsystem owns.
// What it shares with its neighbours lives with them:
//   - ground/state.h: the window tables, CurWin, NextWinIdx, SelList, SelCount,
//     the band rectangle BandL..BandB, HostForm, HoverWin, CursorPos, ShowW,
//     ShowH, HoverOffsetX/Y (the window's offset in its host), FrameCX ...;
//   - fontwin/render_state.h: BandW, BandH, ListW, ListH, BoxW, BoxH, MarginX,
//     MarginY, InkColor, BackColor, ScaleX, ScaleY, ElemHdr, DrawDC, the GDI
//     slots WinDC, WorkDC, WorkBmp and the pictures Bmp;
//   - ink/ink.h: the pointer of the drag loops (CursorX, CursorY, PrevCursorX,
//     PrevCursorY), the band's pen (BandPenStyle, BandColor, DrawPen), its
//     corner list (PolyPoints, PolyCount), DragMoves (the outlines drawn in the
//     last band drag, one per pointer move: fewer than 3 is a click), the
//     grabbed border (EdgeBits 1 left, 2 right, 4 top, 8 bottom, and its
//     pointer shape EdgeCursor), the resized window's client corner
//     (ResizeLeft, ResizeTop) and an ink window's reference size (InkRefW,
//     InkRefH).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/wintypes.h"

namespace velmora {

// ---------------------------------------------------------------------------
// Drag state
// ---------------------------------------------------------------------------
// The band's anchor (StartL, StartT) and where its moving corner started
// (StartR, StartB), host-window coordinates; for the border drags the start
// rectangle of the content. SumDX, SumDY: the pointer movement summed since the
// drag began; StepDX, StepDY: the movement of the last poll.
extern std::int32_t StartL, StartT, StartR, StartB, SumDX, SumDY;
extern std::int16_t StepDX, StepDY;
// Limits of the size kept by the current border drag.
extern std::int16_t MinW, MaxW, MinH, MaxH;
// 1: both axes follow the larger pointer step and the size keeps DragAspect.
extern std::int16_t KeepAspect;
// Start height over width, or width over height with AspectFlip 1: never above 1.
extern float DragAspect;
extern std::int16_t AspectFlip;
// Initial content width over height of the window an aspect-keeping resize works on.
extern float ResizeAspect;
// 0 until the first pointer move of a font window's border resize.
extern std::uint8_t ResizeMoved;
// 0 until the first pointer move of the current free border drag (its own
// flag, for font and ink windows alike).
extern std::uint8_t FreeDragMoved;
// What ShowOtherFontWindows does: -1 show, 0 hide the other font windows.
extern std::int16_t OthersShown;
// The content size the last ApplyResizeScale drew (the finish renders at it).
extern std::int32_t AppliedW, AppliedH;

// ---------------------------------------------------------------------------
// Composition state
// ---------------------------------------------------------------------------
extern std::vector<std::uint8_t> ElemListBuf;  // the gathered element records
extern std::int32_t ElemListLen;               // its length in bytes
extern std::int16_t ComposeCount;              // elements gathered
// Bounding box of the elements taken (absolute, like the pick rectangle);
// starts 32767, 32767, -32767, -32767.
extern std::int32_t TakenL, TakenT, TakenR, TakenB;
// Smallest gathered x and y of the elements taken; start at 32767.
extern std::int16_t TakenMinX, TakenMinY;
// An element is taken when its box meets this rectangle.
extern std::int32_t PickL, PickT, PickR, PickB;
extern std::int16_t ComposePartial;            // 1 once an element was skipped
extern std::int16_t SrcWin, SrcOffX, SrcOffY;  // the window gathered from, its content origin
extern std::int16_t SrcMarginX, SrcMarginY, SrcW, SrcH;  // its current margins and content size
extern std::int16_t MixedInk, MixedBack;       // the selected windows' colours differ

// Start values of everything above.
void ResetEditingState();

namespace editing {

// ---------------------------------------------------------------------------
// Rubber band, drawn on the window DC of the host form HostForm (0 the main
// form, 1 the drawing window) in BandPenStyle and BandColor. The pixels under
// its four edges are kept in two strips (WorkDC/WorkBmp slots 0 and 1) and put
// back to erase it; the strips are at least as long as the host window is wide
// and high, and saving and restoring are clipped to the host window, so a wide
// window gets back exactly its own pixels. Use: set the pen and the anchor,
// BeginBand; per move EraseBand (DragMoves not 0), set the rectangle, DrawBand,
// DragMoves + 1; EndBand on every way out.
// ---------------------------------------------------------------------------
void AnchorBand();          // the pointer now: anchor and first corner
void BeginBand();           // DragMoves 0; window DC, strips, pen
void DrawBandFromAnchor();  // BandL, BandT := the anchor, then DrawBand
void DrawBand();            // normalise, save the edges, outline
void DrawBandOutline();
void EraseBand();           // normalise, put the saved edges back
void NormalizeBand();
void EndBand();             // erase when shown, free everything, slots zeroed
// Whether a band has begun and not yet ended (its strips hold WorkDC[0] and
// [1], which the rendering's surfaces take after it).
bool BandBegun();

// ---------------------------------------------------------------------------
// Right-drag selection
// ---------------------------------------------------------------------------
// Restacks the font windows (the most recent on top), a black dash-dot band,
// then TrackRightDragSelection.
void StartRightDragSelection();
// Follows the right-drag band in HostForm while the right button is down. On
// the main form fewer than 3 moves show the font-window menu; otherwise the
// windows the band meets are selected (SelList, least recently used first) and,
// on the main form, composed. The drawing window's caller reads SelList.
void TrackRightDragSelection();

// ---------------------------------------------------------------------------
// Composing
// ---------------------------------------------------------------------------
// A new font window at (224, 8) from the elements of the selected windows
// SelList that meet the band (host coordinates of the main form) and the
// pixels of their content boxes. Creates nothing when no element is taken,
// and refuses ("禁止") when no window number is left.
void ComposeWindowsInBand();
// SrcMarginX, SrcMarginY, SrcW, SrcH of window SrcWin.
void GetContentBox();
// Empties the gathered list and opens the taken box (TakenL..TakenB,
// TakenMinX, TakenMinY, ComposeCount, ComposePartial) for a new gathering.
void BeginComposition();
// Appends the elements of SrcWin that meet PickL..PickB to ElemListBuf,
// moved by SrcOffX, SrcOffY (absolute origin BandL, BandT); adds to the type
// bits and the square-root count (saturating at 255) of WinRec[NextWinIdx].
void AppendElementsInBand();
// The font window at NextWinIdx from the gathered list and the picture in
// Bmp[21]. Returns false (nothing made, the record emptied) when nothing was
// gathered; throws std::bad_alloc (the record emptied) when no heap can be
// had.
bool BuildComposedWindow();

// ---------------------------------------------------------------------------
// Border resizes
// ---------------------------------------------------------------------------
// The continuation of the border-resize start of the mouse handling (colours,
// WinDC[11] = DrawDC the window's DC, HoverOffsetX/Y, ResizeLeft/Top set):
// a window of images or several elements goes to the band resize, a lone root
// or bar to the free resize, a text window keeps its aspect. Releases WinDC[11].
void ResizeFontWindowBorder();
void ResizeKeepingAspect();
// The shared steps.
void FinishBorderResize();
void ApplyResizeScale();
void FillWindowBackground();
void TrimSizeToInk();
void ReleaseResizeSurfaces();
// A memory DC of w x h (GDI slot 3) standing in for the window's DC as DrawDC
// until EndOffScreenFrame, which deletes it and makes WinDC[11] DrawDC again.
// The finish of a border resize draws its last frame there once more and
// trims and captures from it: the window's DC shows only what is visible of
// the window, and where the window reaches past the visible part of the main
// form it would read as background (the trim) or as whatever the screen
// shows there (the capture).
void BeginOffScreenFrame(int w, int h);
void EndOffScreenFrame();
void ShowOtherFontWindows();
// ShowFontWindowBitmap for the resized window CurWin, which keeps its place
// among the main form's windows (the showing alone would raise it in front).
void ShowResizedWindowBitmap();
// The largest content height whose width at ResizeAspect still leaves room
// for the 30 pixels of the drag inside the int16 range.
std::int32_t MaxHeightForAspect(float aspect);
// The main form's background repainted, pending messages handled.
void RefreshMainForm();
// ElemHdr := the first element header of CurWin's current list.
void LoadFirstHeader();

// The drag rectangle of a border drag (HoverWin, HostForm, MarginX, MarginY).
void InitDragRect();
void AccumulateDragDelta();
void ComputeDragRect();
// The free drag loop; BandW, BandH the clamped size, ListW, ListH := them.
void DragBorderFree();
void ResizeRootOrBar();
void ResizeInkWindow();

// The band drags of a font window's border.
void TrackBorderBand();
void ResizeCompositeWindow();
void ResizeToBand();
void ResizeCanvasByBand();

// One poll of a drag loop: the pointer into CursorPos, CursorX, CursorY;
// true when it moved since PrevCursorX, PrevCursorY.
bool PollPointerMoved();
// The pointer now as the previous poll's (PrevCursorX, PrevCursorY).
void TakePointerAsPrevious();
// Either mouse button held (the free and band drags go on while one is).
bool EitherButtonDown();

// Puts the routines into the shell's seams and the ink windows' hand-overs
// (the program does this at start; tests that reset those call it again).
void InstallEditing();

}  // namespace editing
}  // namespace velmora
