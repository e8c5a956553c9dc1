// Puts the editing routines into the shell's seams and the ink windows'
// hand-overs. The program takes every object of this library, so the
// registration below always runs there.
#include <new>

#include "editing/editing.h"
#include "editing/keep.h"
#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ink/ink.h"
#include "platform/desktop/user32.h"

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
          // (Only a band still standing: after it the glyph surface holds
          // the slots its strips had, and stays for the next rendering.)
          try {
            if (editing::BandBegun()) editing::EndBand();
          } catch (const std::bad_alloc&) {
            // Not the memory to erase it: the window is drawn again below.
          }
          if (WorkDC[3] != 0) editing::EndOffScreenFrame();
          editing::ReleaseResizeSurfaces();
          OthersShown = -1;
          editing::ShowOtherFontWindows();
          // The band and the frames were drawn on the screen past the
          // windows' pictures: the main form and what it holds are shown
          // from their pictures again.
          try {
            vplat::InvalidateRect(FormHwnd[kMainForm], nullptr, TRUE);
          } catch (const std::bad_alloc&) {
            // Left to the repaint the refusal makes of a painting cut short.
          }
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
