// The shell's services for the ink routines: the shell's own where it has
// them, else the plain forms below.
#include "ink/services.h"

#include <algorithm>
#include <cstring>

#include "ink/ink.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "shell/state.h"

#if __has_include("shell/bookkeeping.h") && __has_include("shell/status.h")
#include "platform/forms/menu.h"
#include "shell/bookkeeping.h"
#include "shell/program.h"
#include "shell/status.h"
#define VELMORA_INK_SHELL_SERVICES 1
#endif

namespace velmora {

using namespace vplat;

#ifdef VELMORA_INK_SHELL_SERVICES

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

#else

namespace {
void PushFront(std::array<std::int16_t, kListSize>& list, std::int16_t& count, std::int16_t n) {
  int at = -1;
  for (int i = 0; i < std::min<int>(count, kListSize); ++i)
    if (list[i] == n) {
      at = i;
      break;
    }
  if (at < 0) {
    std::move_backward(list.begin(), list.end() - 1, list.end());
    if (count < kListSize) ++count;
  } else {
    std::move_backward(list.begin(), list.begin() + at, list.begin() + at + 1);
  }
  list[0] = n;
}
}  // namespace

void InkShowWindowStatus() {}
void InkShowWindowGeometry() {}
void InkClearWindowStatus() {}

void InkPollMouseAction() {
  vplat::GetCursorPos(&CursorPos);
  const HWND under = vplat::WindowFromPoint(CursorPos);
  const HWND font = CurWin >= 0 && CurWin < kTableSize ? FormHwnd[CurWin] : 0;
  const HWND ink = CurInkWin >= 0 && CurInkWin < kTableSize ? InkFormHwnd[CurInkWin] : 0;
  if (vforms::EventQueued() || under == 0 || (under != font && under != ink) ||
      vplat::GetAsyncKeyState(VK_END) < 0 || vplat::GetAsyncKeyState(VK_F8) < 0)
    MouseAction = kMouseGiveUp;
  const int buttons = HoverWin != 0 ? vplat::WindowMouse(HoverWin).buttons : 0;
  if (buttons & vplat::MK_LBUTTON)
    MouseAction = kMouseLeft;
  else if (buttons & vplat::MK_RBUTTON)
    MouseAction = kMouseRight;
}

void InkPushRecentFontWindow() { PushFront(FontRecent, FontRecentCount, CurWin); }
void InkPushRecentInkWindow() { PushFront(InkRecent, InkRecentCount, CurInkWin); }

void InkRestackInkWindows() {
  for (int i = std::min<int>(InkRecentCount, kListSize) - 1; i >= 0; --i) {
    const int n = InkRecent[i];
    if (n >= 0 && n < kTableSize && InkFormHwnd[n] != 0 && vplat::IsWindow(InkFormHwnd[n]))
      vplat::SetActiveWindow(InkFormHwnd[n]);
  }
}

bool InkOptionChecked(const char* item) {
  return std::strcmp(item, "ctrl1") == 0 || std::strcmp(item, "ctrl32") == 0;
}

#endif

}  // namespace velmora
