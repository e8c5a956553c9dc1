// Puts the editing routines into the shell's seams and the ink windows'
// hand-overs. The program takes every object of this library, so the
// registration below always runs there.
#include "editing/editing.h"
#include "ground/seams.h"
#include "ink/ink.h"

namespace velmora {

void editing::InstallEditing() {
  Seams().StartRightDragSelection = &editing::StartRightDragSelection;
  InkHandOvers& h = HandOvers();
  h.TrackRightDragSelection = &editing::TrackRightDragSelection;
  h.StartRightDragSelection = &editing::StartRightDragSelection;
  h.ResizeCanvasByBand = &editing::ResizeCanvasByBand;
  h.ResizeInkWindow = &editing::ResizeInkWindow;
  h.ResizeFontWindowBorder = &editing::ResizeFontWindowBorder;
}

namespace {
const bool installed = [] {
  editing::InstallEditing();
  return true;
}();
}  // namespace

}  // namespace velmora
