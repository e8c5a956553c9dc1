// The real window (SDL on a private X display, run by sdl_wait.sh) while the
// program works after a dialog: the dialog is gone from what the display
// shows before the work begins, and the X pointer takes another shape while
// a wait scope runs and its own shape again afterwards; setting the forms
// layer's hourglass pointer shows the screen as it is as well.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/surface.h"
#include "platform/desktop/user32.h"
#include "platform/forms/answers.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"

// Last: Xlib's macros (None, PointerWindow, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

using namespace vplat;

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++failures;
}

// Whether the display shows, where the SDL window lies, the desktop's
// framebuffer pixel for pixel.
bool DisplayShowsTheScreen(Display* dpy) {
  POINT origin{};
  if (!BackendWindowOrigin(origin)) return false;
  const Surface& scr = vplat::Screen();
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), origin.x, origin.y, static_cast<unsigned>(scr.width),
                          static_cast<unsigned>(scr.height), AllPlanes, ZPixmap);
  if (!img) return false;
  bool same = true;
  for (int y = 0; y < scr.height && same; ++y)
    for (int x = 0; x < scr.width && same; ++x)
      same = (XGetPixel(img, x, y) & 0xFFFFFF) == (scr.At(x, y) & 0xFFFFFF);
  XDestroyImage(img);
  return same;
}

// The pixels of the pointer the display shows now.
std::vector<unsigned long> PointerImage(Display* dpy) {
  XSync(dpy, False);
  XFixesCursorImage* c = XFixesGetCursorImage(dpy);
  if (!c) return {};
  std::vector<unsigned long> px(c->pixels, c->pixels + c->width * c->height);
  px.push_back(c->width);
  px.push_back(c->height);
  px.push_back(c->xhot);
  px.push_back(c->yhot);
  XFree(c);
  return px;
}

void PushKey(SDL_Keycode k, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = k;
  SDL_PushEvent(&e);
}

}  // namespace

int main() {
  if (StartBackend(BackendKind::Sdl) != BackendKind::Sdl) {
    std::fprintf(stderr, "FAIL: the SDL back end did not start\n");
    return 1;
  }
  Display* dpy = XOpenDisplay(nullptr);
  int fixesEvent = 0, fixesError = 0;
  if (!dpy || !XFixesQueryExtension(dpy, &fixesEvent, &fixesError)) {
    std::fprintf(stderr, "FAIL: no X display with the XFIXES extension\n");
    return 1;
  }
  vforms::SetResourceDir(VFORMS_TEST_DIR);
  vforms::Form* owner = vforms::Form::Load("TESTFORM");
  owner->Show();
  vforms::SetUnattended(false);
  SetCursorPos(owner->Left() + 40, owner->Top() + 60);
  for (int i = 0; i < 50; ++i) {
    PumpInput();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  PresentNow();
  const std::vector<unsigned long> arrow = PointerImage(dpy);
  Expect(!arrow.empty(), "the display tells no pointer image");
  Expect(CurrentCursorShape() == IDC_ARROW, "the pointer over the form is not the arrow");

  // A message box answered with Enter once it has been on the display a
  // while: once it returns, the display shows it gone, before the program
  // pumps again. (SDL takes pushed events from any thread.)
  std::thread answerer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PushKey(SDLK_RETURN, true);
    PushKey(SDLK_RETURN, false);
  });
  const int answer = vforms::MessageBoxA(owner->hWnd(), "work follows", "box", vforms::MB_OK);
  answerer.join();
  Expect(answer == vforms::IDOK, "the box was not answered by its key");
  Expect(DisplayShowsTheScreen(dpy), "the display still shows the closed box");

  // Work: the pointer takes the wait shape at once, and what was drawn just
  // before shows without a pump.
  owner->SetBackColor(RGB(40, 120, 40));
  owner->Cls();
  {
    const WaitPointer working;
    Expect(CurrentCursorShape() == IDC_WAIT, "the desktop's pointer is not the wait shape");
    Expect(DisplayShowsTheScreen(dpy), "the work began with the display behind the screen");
    std::vector<unsigned long> wait;
    for (int i = 0; i < 200 && (wait.empty() || wait == arrow); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      wait = PointerImage(dpy);
    }
    Expect(!wait.empty() && wait != arrow, "the display's pointer did not change during the work");
  }
  Expect(CurrentCursorShape() == IDC_ARROW, "the desktop's pointer is not the arrow after the work");
  // The server takes the back end's cursor request in its own time: the
  // display is asked again for a while before the shape counts as wrong.
  bool arrowAgain = false;
  for (int i = 0; i < 200 && !arrowAgain; ++i) {
    arrowAgain = PointerImage(dpy) == arrow;
    if (!arrowAgain) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Expect(arrowAgain, "the display's pointer is not the arrow again after the work");

  // The forms layer's hourglass pointer, set before work of the same kind,
  // shows what was drawn before it at once as well.
  owner->SetBackColor(RGB(120, 40, 40));
  owner->Cls();
  owner->SetMousePointer(vforms::kPointerWait);
  Expect(DisplayShowsTheScreen(dpy), "the hourglass was set with the display behind the screen");
  owner->SetMousePointer(vforms::kPointerArrow);

  XCloseDisplay(dpy);
  vforms::SetUnattended(true);
  vforms::ResetForms();
  StopBackend();
  if (failures) return 1;
  std::printf("the closed box and the work's pointer showed on the display\n");
  return 0;
}
