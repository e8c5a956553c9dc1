// Interactive message boxes, popup menus and common dialogs drawn inside the
// desktop. The layer installs them when the first form is loaded; they are
// used whenever a user can answer (the SDL back end) and no scripted answer
// is waiting.
#pragma once

namespace vforms {

void InstallInteractiveModals();

}  // namespace vforms
