// Start values of the ink subsystem's variables.
#include "ground/state.h"
#include "ink/ink.h"

namespace velmora {

// Returns the ink, border-drag and tooltip variables to their start values, then calls three
// helpers that reset the pen, the arming press and the heap choice.
void ResetInkState() {
  PrevPenX = PrevPenY = PenX = PenY = StrokePoints = 0;
  // The buffer is refilled, not emptied: it holds kPenPointsMin blank points while PointCount says
  // none are used.
  PenPoints.assign(kPenPointsMin, PenPoint{});
  PointCount = 0;
  InkMinX = InkMinY = InkMaxX = InkMaxY = 0;
  RunStart = RunEnd = 0;
  InkRefW = InkRefH = 0;
  DragMoves = 0;
  DragMoved = 0;
  ScanIdx = StrokeEndIdx = 0;
  AtBufferEnd = RunFound = FailFlag = 0;
  BandPenStyle = 0;
  BandColor = 0;
  PtScaleX = PtScaleY = 0;
  PolyPoints = {};
  PolyCount = 0;
  DrawPen = 0;
  EdgeBits = 0;
  EdgeCursor = 0;
  PrevCursorX = PrevCursorY = CursorX = CursorY = 0;
  ResizeLeft = ResizeTop = 0;
  TipText.clear();
  TipPicIdx = 0;
  CopyX = CopyY = 0;
  UseDrawingWindowPen();
  ForgetArmingPress();
  UseKernelHeaps();
}

}  // namespace velmora
