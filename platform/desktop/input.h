// The input source of the virtual desktop: pointer moves, buttons, keys, typed
// text and dropped files, from the SDL back end or from a test script, and the
// state each window keeps of the pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vplat {

// Mouse buttons as a mask (the MK_ flags of mouse messages).
constexpr int MK_LBUTTON = 0x0001;
constexpr int MK_RBUTTON = 0x0002;
constexpr int MK_MBUTTON = 0x0010;

// What one window last saw of the pointer. Windows see the pointer while it is
// over them, or while they hold the capture (implicit while a button pressed on
// them is held); otherwise the state is stale, as a form's is on Windows.
struct MouseState {
  POINT pos;             // client coordinates (may lie outside while captured)
  int buttons = 0;       // MK_ mask as this window last saw it
  bool seen = false;     // the window has seen the pointer at least once
  std::uint64_t moves = 0;  // number of pointer messages the window received
  POINT downPos;         // client coordinates where a button last went down here
  bool downSeen = false; // a button has gone down in this window at least once
  std::uint64_t presses = 0;  // number of first presses (no button down before) here
};

// A queued input message for the forms layer (edit controls, mouse events).
enum class InputKind { MouseMove, ButtonDown, ButtonUp, KeyDown, KeyUp, Text, DropFiles, Quit };
struct InputMessage {
  InputKind kind = InputKind::MouseMove;
  HWND hwnd = 0;          // target: focus window for keys and text, pointer window for mouse
  POINT pos;              // client coordinates of hwnd (mouse, drop)
  int button = 0;         // MK_ bit for ButtonDown/ButtonUp
  int buttons = 0;        // buttons held after the message
  int vk = 0;             // KeyDown/KeyUp
  std::string text;       // Text: CP932 bytes
  bool lossy = false;     // Text: some typed characters have no CP932 spelling and stand as "?"
  std::vector<std::string> files;  // DropFiles: UTF-8 disk paths
};

// ---- Feeding input (back ends and tests) ------------------------------------
void InjectPointerMove(int x, int y);  // screen coordinates
void InjectButton(int button, bool down);
void InjectKey(int vk, bool down);
void InjectText(const std::string& cp932, bool lossy = false);
void InjectDropFiles(int x, int y, const std::vector<std::string>& utf8Paths);
void InjectQuit();

// ---- Reading it ---------------------------------------------------------------
// Gives the input source a chance to advance (back-end events, script steps).
// GetCursorPos, GetAsyncKeyState and the forms layer's DoEvents call it.
void PumpInput();
// Whether a key, typed text, dropped files or the end request waits in the
// queue (pointer moves and buttons do not count; does not pump). A loop that
// waits on the pointer gives up then, so that the forms layer gets them.
bool KeyInputPending();
// Gives the processor back until input arrives or `ms` milliseconds have
// passed: the SDL back end waits for its next event (and takes it in), the
// headless one sleeps on the real clock or moves the virtual clock on by `ms`
// (script steps falling due are played). This is the rest of the forms
// layer's waiting pass (vforms::DoEventsAndRest), which every loop calls.
void WaitForInput(DWORD ms);
// The next queued message, if any (does not pump).
bool PeekInputMessage(InputMessage& msg, bool remove = true);
void ClearInputMessages();

POINT PointerPos();
int ButtonsDown();        // MK_ mask, physical
bool KeyDown(int vk);     // physical
MouseState WindowMouse(HWND hwnd);
// Every pointer move the window received while a button was held, since the
// press or since the last take, oldest first, as client positions (the window
// state keeps only the newest); `out` is replaced and the window's list
// emptied. A loop that follows the pointer poll by poll takes these to see
// each move, however many came in one pass.
void TakeHeldMoves(HWND hwnd, std::vector<POINT>& out);
// The window that receives pointer messages now: the capture holder, else the
// window under the pointer.
HWND PointerWindow();
// The end request: the back end was told to quit (SIGTERM, SIGINT, the display
// window closed). It stays set; every waiting loop gives up on it and the
// program's main loop then ends the program as closing its main form does.
bool QuitRequested();

}  // namespace vplat
