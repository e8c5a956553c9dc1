// The program's services for the ink routines (ground/).
#include "ink/services.h"

#include <cstring>

#include "ground/bookkeeping.h"
#include "ground/startup_objects.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ink/ink.h"
#include "platform/forms/menu.h"

namespace velmora {

// Passes the ink routines' requests straight on to the shell's own status, mouse and recent-list
// functions, and answers whether an option is ticked from the live menu or, failing that, from
// fixed defaults.
void InkShowWindowStatus() { ShowWindowStatus(); }
void InkShowWindowGeometry() { ShowWindowGeometry(); }
void InkClearWindowStatus() { ClearWindowStatus(); }
void InkPollMouseAction() { PollMouseAction(); }
void InkPushRecentFontWindow() { PushRecentFontWindow(); }
void InkPushRecentInkWindow() { PushRecentInkWindow(); }
void InkRestackInkWindows() { RestackInkWindows(); }

// The defaults also apply when the menu exists but lacks the item; item must be a real string,
// since strcmp reads it.
bool InkOptionChecked(const char* item) {
  if (OptionsMenu != nullptr && OptionsMenu->Find(item) != nullptr) return OptionsMenu->Checked(item);
  return std::strcmp(item, "ctrl1") == 0 || std::strcmp(item, "ctrl32") == 0;
}

}  // namespace velmora
