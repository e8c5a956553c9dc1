// Hooks between the desktop and its back ends (not for other subsystems).
#pragma once
#include "platform/core/wintypes.h"

namespace vplat::detail {

// A screen area changed: the back end presents it at its next frame.
void BackendScreenChanged(const RECT& r);
// Presents what changed since the last frame at once, whatever the throttle
// says (SDL); nothing when nothing changed.
void BackendPresentChanges();
// Lets the back end read its events (SDL) and present a due frame.
void BackendPump();
// Waits up to `ms` for the back end's next event and takes it in; false (no
// wait) when the back end has no events of its own (headless).
bool BackendWait(DWORD ms);
// The pointer was moved by the program (SetCursorPos).
void BackendWarpPointer(int x, int y);
void BackendShowCursor(bool show);
// The cursor shape to show changed.
void BackendCursorChanged(unsigned shape);
// Runs due script steps and advances the virtual clock of a running script.
void ScriptPump();

}  // namespace vplat::detail
