// The two back ends of the desktop: `headless` (tests; input from scripts and
// injected events) and `sdl` (a real window showing the framebuffer 1:1, real
// mouse, keyboard, text input, dropped files, clipboard text and tones).
#pragma once
#include <cstdint>
#include <string>

#include "platform/core/wintypes.h"

namespace vplat {

enum class BackendKind { Headless, Sdl };

// Starts the back end: VELMORA_DISPLAY=headless|sdl overrides `preferred`.
// Without a call the desktop runs headless. Returns the kind started; when SDL
// cannot start (no display), the desktop falls back to headless and says so on
// stderr. Starting again replaces the running back end.
BackendKind StartBackend(BackendKind preferred);
BackendKind CurrentBackend();
void StopBackend();

// Presents the framebuffer now (SDL), whatever the throttle says.
void PresentNow();
// The same when the screen changed since the last frame; nothing otherwise.
// For a change the user must see before the program goes on working without
// pumping (a dialog gone before the work it asked for).
void PresentChangesNow();
// Number of frames the back end has presented (for checks).
std::uint64_t PresentedFrames();

// Plays a tone (SDL audio); headless does nothing. The SDL back end installs
// it as the Beep hook while it runs. Where no sound device opens, the tone
// and the run's later ones are skipped, and SDL's audio is not kept running.
void PlayTone(DWORD frequency, DWORD milliseconds);

// The system clipboard's text, for the forms layer's CF_TEXT: CP932 in and out
// (converted to UTF-8 for SDL). Headless keeps it in memory.
void SetSystemClipboardText(const std::string& cp932);
bool GetSystemClipboardText(std::string& cp932);
// The system clipboard's text when it changed since the program last set or
// fetched it (someone else copied); false when unchanged. Together with
// SetSystemClipboardText this is what the forms layer's clipboard sync needs.
bool SystemClipboardTextChanged(std::string& cp932);

// Where the SDL window lies on the real display (false when headless).
bool BackendWindowOrigin(POINT& origin);

// A message box of the real display's own (UTF-8 text), over the SDL window,
// waited for until it is closed: for what the program must say when it cannot
// run its desktop. SIGTERM and SIGINT end the process from then on (the box
// is not the desktop's, which ends on them as its main loop asks). Headless,
// and where the box cannot be shown, nothing happens. Returns whether it was
// shown.
bool ShowSystemMessageBox(const char* utf8Title, const char* utf8Text);

// The shortest time the SDL back end lets a mouse button be down: a release
// that comes sooner after its press (a quick click's press and release come
// together) is taken only once that time has gone by, so that the program,
// which asks after a press whether the button is still down, sees it down.
// A setting that tests change.
inline constexpr std::uint32_t kShortestPressMs = 50;
void SetShortestPressMs(std::uint32_t ms);

// The passes of the input (pumps and waits) that go by after the SDL back end
// has taken a mouse button's release before it takes anything more: a press
// that came soon after the release (two quick strokes, a release held back
// to the shortest press) is taken only once the program has looked and seen
// the button up, whether it asks the button's state or what its window last
// saw, and whichever of its loops is following the press.
inline constexpr int kPassesAfterRelease = 8;

}  // namespace vplat
