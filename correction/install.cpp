// Puts the correction dialog into the ink subsystem's hand-over, through which
// the composing after recognition and the font-window menu open it. The
// program takes every object of this library, so the registration below
// always runs there.
#include "correction/dialog.h"
#include "ink/ink.h"

namespace velmora::correction {

void InstallCorrectionHandOver() { HandOvers().RunCorrectionDialog = &RunCorrectionDialog; }

namespace {
const bool installed = [] {
  InstallCorrectionHandOver();
  return true;
}();
}  // namespace

}  // namespace velmora::correction
