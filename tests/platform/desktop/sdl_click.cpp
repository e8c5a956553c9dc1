// The SDL back end with a quick click, whose press and release come in one
// batch (run by sdl_click.sh on a private X display): the button is seen
// down, through pumps and waits, until the press has lasted the shortest
// press, whether a pump or a wait took it; a release of a press that has
// lasted is taken at once.
#include <SDL.h>

#include <cstdio>

#include "platform/desktop/backend.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"

using namespace vplat;

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++failures;
}

void PushButton(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.type = e.type;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = 50;
  e.button.y = 40;
  SDL_PushEvent(&e);
}

bool LeftDown() { return (ButtonsDown() & MK_LBUTTON) != 0; }

// Takes every event the desktop has queued, counting the presses and
// releases of the left button.
void Drain(int& downs, int& ups) {
  InputMessage m;
  while (PeekInputMessage(m, true)) {
    if (m.kind == InputKind::ButtonDown) ++downs;
    if (m.kind == InputKind::ButtonUp) ++ups;
  }
}

}  // namespace

int main() {
  if (StartBackend(BackendKind::Sdl) != BackendKind::Sdl) {
    std::fprintf(stderr, "FAIL: the SDL back end did not start\n");
    return 1;
  }
  HWND w = CreateWindowExA(0, "Form", "click", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  PresentNow();
  for (int i = 0; i < 20; ++i) PumpInput();  // what the window's mapping brought
  int downs = 0, ups = 0;
  Drain(downs, ups);
  downs = ups = 0;
  // Long enough that no stall of a loaded machine lets the release through
  // before the checks below have looked.
  SetShortestPressMs(60'000);

  // Press and release in one batch, taken by a pump: the button stays down
  // through the pumps and waits that follow until the press has lasted.
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_LEFT, false);
  PumpInput();
  Expect(LeftDown(), "a quick click's press is not seen down after the pump that took it");
  Expect(GetAsyncKeyState(VK_LBUTTON) < 0, "the button's state, pumped again, does not say down");
  WaitForInput(10);
  Expect(LeftDown(), "a wait took the held release");
  Drain(downs, ups);
  Expect(downs == 1 && ups == 0, "the release was delivered before the press had lasted");
  SetShortestPressMs(0);
  PumpInput();
  Expect(!LeftDown(), "the release, due, was not taken");
  Drain(downs, ups);
  Expect(downs == 1 && ups == 1, "the held release was not delivered once");

  // Press and release in one batch, the press taken by a wait.
  SetShortestPressMs(60'000);
  PushButton(SDL_BUTTON_RIGHT, true);
  PushButton(SDL_BUTTON_RIGHT, false);
  WaitForInput(10);
  Expect((ButtonsDown() & MK_RBUTTON) != 0, "the wait did not take the press");
  WaitForInput(10);
  PumpInput();
  Expect((ButtonsDown() & MK_RBUTTON) != 0, "the quick click's release came after a wait's press");
  SetShortestPressMs(0);
  PumpInput();
  Expect(ButtonsDown() == 0, "the release after the wait's press was not taken when due");

  // A release of a press that has lasted is taken at once.
  SetShortestPressMs(20);
  PushButton(SDL_BUTTON_LEFT, true);
  PumpInput();
  SDL_Delay(40);
  PushButton(SDL_BUTTON_LEFT, false);
  PumpInput();
  Expect(!LeftDown(), "a release of a press that had lasted waited");

  DestroyWindow(w);
  StopBackend();
  if (failures == 0) std::printf("ok\n");
  return failures == 0 ? 0 : 1;
}
