// The variables of font-window editing and their start values.
#include "editing/editing.h"

namespace velmora {

// Holds the drag and composition state that the editing routines share as globals; static storage
// starts it all at zero, and ResetEditingState gives the values that differ from that.
std::int32_t StartL, StartT, StartR, StartB, SumDX, SumDY;
std::int16_t StepDX, StepDY;
std::int16_t MinW, MaxW, MinH, MaxH;
std::int16_t KeepAspect;
float DragAspect;
std::int16_t AspectFlip;
float ResizeAspect;
std::uint8_t ResizeMoved;
std::uint8_t FreeDragMoved;
std::int16_t OthersShown;
std::int32_t AppliedW, AppliedH;

std::vector<std::uint8_t> ElemListBuf;
std::int32_t ElemListLen;
std::int16_t ComposeCount;
std::int32_t TakenL, TakenT, TakenR, TakenB;
std::int16_t TakenMinX, TakenMinY;
std::int32_t PickL, PickT, PickR, PickB;
std::int16_t ComposePartial;
std::int16_t SrcWin, SrcOffX, SrcOffY;
std::int16_t SrcMarginX, SrcMarginY, SrcW, SrcH;
std::int16_t MixedInk, MixedBack;

void ResetEditingState() {
  StartL = StartT = StartR = StartB = SumDX = SumDY = 0;
  StepDX = StepDY = 0;
  MinW = MaxW = MinH = MaxH = 0;
  KeepAspect = 0;
  DragAspect = 0.0f;
  AspectFlip = 0;
  ResizeAspect = 0.0f;
  ResizeMoved = 0;
  FreeDragMoved = 0;
  // Show, not hide: zero would mean the other font windows are hidden.
  OthersShown = -1;
  AppliedW = AppliedH = 0;
  // The byte length is kept apart from the vector, so both are emptied together.
  ElemListBuf.clear();
  ElemListLen = 0;
  ComposeCount = 0;
  // An inverted box is empty: minimum and maximum with a first element spanning 10 to 50 give
  // exactly 10 and 50.
  TakenL = TakenT = 32767;
  TakenR = TakenB = -32767;
  TakenMinX = TakenMinY = 32767;
  PickL = PickT = PickR = PickB = 0;
  ComposePartial = 0;
  SrcWin = SrcOffX = SrcOffY = 0;
  SrcMarginX = SrcMarginY = SrcW = SrcH = 0;
  MixedInk = MixedBack = 0;
}

}  // namespace velmora
