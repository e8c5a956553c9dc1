// The shell's services for the ink routines.
#include "ink/services.h"

#include <cstring>

#include "ink/ink.h"
#include "platform/forms/menu.h"
#include "ground/bookkeeping.h"
#include "shell/program.h"
#include "ground/state.h"
#include "ground/status.h"

namespace velmora {

void InkShowWindowStatus() { ShowWindowStatus(); }
void InkShowWindowGeometry() { ShowWindowGeometry(); }
void InkClearWindowStatus() { ClearWindowStatus(); }
void InkPollMouseAction() { PollMouseAction(); }
void InkPushRecentFontWindow() { PushRecentFontWindow(); }
void InkPushRecentInkWindow() { PushRecentInkWindow(); }
void InkRestackInkWindows() { RestackInkWindows(); }

bool InkOptionChecked(const char* item) {
  if (OptionsMenu != nullptr && OptionsMenu->Find(item) != nullptr) return OptionsMenu->Checked(item);
  return std::strcmp(item, "ctrl1") == 0 || std::strcmp(item, "ctrl32") == 0;
}

}  // namespace velmora
