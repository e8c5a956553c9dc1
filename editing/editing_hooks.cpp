// Puts the editing routines into the shell's seams and the ink windows'
// hand-overs. The program takes every object of this library, so the
// registration below always runs there.
#include <new>

#include "editing/editing.h"
#include "editing/keep.h"
#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ink/ink.h"

namespace velmora {

namespace {

// A border drag of a font window that runs out of memory part way: its
// band, surfaces and off-screen frame go, the other windows show again, and
// the window is put back as it was, drawn again (the drag drew into it).
void KeepingDrag(void (*drag)()) {
  editing::KeepingWindow(
      [drag] {
        try {
          drag();
        } catch (const std::bad_alloc&) {
          try {
            editing::EndBand();
          } catch (const std::bad_alloc&) {
            // The band's strips are gone all the same.
          }
          if (WorkDC[3] != 0) editing::EndOffScreenFrame();
          editing::ReleaseResizeSurfaces();
          OthersShown = -1;
          editing::ShowOtherFontWindows();
          throw;
        }
      },
      true);
}

}  // namespace

void editing::InstallEditing() {
  Seams().StartRightDragSelection = &editing::StartRightDragSelection;
  InkHandOvers& h = HandOvers();
  h.TrackRightDragSelection = &editing::TrackRightDragSelection;
  h.StartRightDragSelection = &editing::StartRightDragSelection;
  h.ResizeCanvasByBand = [] { KeepingDrag(&editing::ResizeCanvasByBand); };
  h.ResizeInkWindow = &editing::ResizeInkWindow;
  h.ResizeFontWindowBorder = [] { KeepingDrag(&editing::ResizeFontWindowBorder); };
}

namespace {
const bool installed = [] {
  editing::InstallEditing();
  return true;
}();
}  // namespace

}  // namespace velmora
