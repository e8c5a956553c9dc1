// The SDL back end with quick clicks, whose presses and releases come in one
// batch (run on SDL's dummy video driver, with events pushed into SDL's
// queue): the button is seen down, through pumps and waits, until the press
// has lasted the shortest press, whether a pump or a wait took it; a release
// of a press that has lasted is taken at once; a press is seen down with the
// pointer where it was pressed, and the moves that waited behind it follow
// one a pass; and a release is seen up, by the queue and by the button-state
// query, before a later press is taken, so that two quick strokes stay two,
// each with its own points.
#include <SDL.h>

#include <cstdio>
#include <vector>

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

void PushButton(Uint8 button, bool down, int x = 50, int y = 40) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.type = e.type;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.type = e.type;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// Lets the passes after a release go by, so that the next section's input is
// taken by the pump or wait that comes to it.
void LetReleaseSettle() {
  for (int i = 0; i <= kPassesAfterRelease; ++i) PumpInput();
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

// How a program follows a press: by the button-state query, as the loops
// that wait for the button to come up do, or by what the window last saw of
// the pointer, as the stroke loop of the drawing window does.
enum class Follow { StateQuery, WindowRecord };

bool Held(Follow follow, HWND w) {
  if (follow == Follow::StateQuery) return GetAsyncKeyState(VK_LBUTTON) < 0;
  return (WindowMouse(w).buttons & MK_LBUTTON) != 0;
}

struct Followed {
  std::vector<std::vector<POINT>> strokes;  // the moves of each press, in client positions
  int downs = 0, ups = 0;                   // left-button messages read from the queue
  bool pressAfterReleaseInOneRead = false;  // the queue brought a release and a later press together
};

// A pass of the program's loop: the input pumped, the queue read whole as the
// forms layer reads it, and a rest.
void Pass(Followed& f) {
  PumpInput();
  InputMessage m;
  bool released = false;
  while (PeekInputMessage(m, true)) {
    if (m.button != MK_LBUTTON) continue;
    if (m.kind == InputKind::ButtonUp) {
      ++f.ups;
      released = true;
    }
    if (m.kind == InputKind::ButtonDown) {
      ++f.downs;
      if (released) f.pressAfterReleaseInOneRead = true;
    }
  }
  WaitForInput(1);
}

// Follows the left button as a program does, for two presses or `ms`
// milliseconds: waits for a press, then collects the moves of the press
// until it sees the button up.
Followed FollowPresses(Follow follow, HWND w, Uint32 ms) {
  Followed f;
  const Uint32 start = SDL_GetTicks();
  while (f.strokes.size() < 2 && SDL_GetTicks() - start < ms) {
    if (!Held(follow, w)) {
      Pass(f);
      continue;
    }
    std::vector<POINT> points, moves;
    while (Held(follow, w) && SDL_GetTicks() - start < ms) {
      Pass(f);
      TakeHeldMoves(w, moves);
      points.insert(points.end(), moves.begin(), moves.end());
    }
    f.strokes.push_back(points);
  }
  // The loop goes on a while, reading what is left.
  for (int i = 0; i <= kPassesAfterRelease; ++i) Pass(f);
  return f;
}

// Two quick strokes, press, moves, release, press, moves, release, `gap` ms
// apart, all in SDL's queue before the desktop takes any: the first on the
// left of screen column 130, the second on its right.
void PushTwoQuickStrokes(Uint32 gap) {
  for (int x : {40, 200}) {
    PushButton(SDL_BUTTON_LEFT, true, x, 60);
    for (int i = 1; i <= 3; ++i) PushMove(x + 10 * i, 60 + 5 * i);
    SDL_Delay(gap);
    PushButton(SDL_BUTTON_LEFT, false, x + 30, 75);
    SDL_Delay(gap);
  }
}

void ExpectTwoStrokes(Follow follow, Uint32 gap, HWND w) {
  const char* how = follow == Follow::StateQuery ? "button-state query" : "window's record";
  char what[160];
  auto expect = [&](bool ok, const char* fault) {
    std::snprintf(what, sizeof what, "%s (gap %u ms, followed by the %s)", fault, static_cast<unsigned>(gap), how);
    Expect(ok, what);
  };
  PushTwoQuickStrokes(gap);
  const Followed f = FollowPresses(follow, w, 600);
  expect(f.strokes.size() == 2, "two quick strokes were not seen as two presses");
  expect(f.downs == 2 && f.ups == 2, "the queue did not bring two presses and two releases");
  expect(!f.pressAfterReleaseInOneRead, "a release and the next press came in one read of the queue");
  const POINT origin = [&] {
    POINT p{0, 0};
    ClientToScreen(w, &p);
    return p;
  }();
  for (size_t s = 0; s < f.strokes.size() && s < 2; ++s) {
    expect(!f.strokes[s].empty(), "a stroke has no points");
    bool own = true;
    for (const POINT& p : f.strokes[s]) own = own && (p.x + origin.x < 130) == (s == 0);
    expect(own, "a stroke has points of the other");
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
  LetReleaseSettle();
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
  LetReleaseSettle();
  SetShortestPressMs(20);
  PushButton(SDL_BUTTON_LEFT, true);
  PumpInput();
  Expect(LeftDown(), "the press was not taken");
  SDL_Delay(40);
  PushButton(SDL_BUTTON_LEFT, false);
  PumpInput();
  Expect(!LeftDown(), "a release of a press that had lasted waited");

  // A press with the moves that waited behind it, in one batch: the pump
  // that takes the press stops there, so that the button is seen down with
  // the pointer where it was pressed; the moves follow one a pass, pump or
  // wait, in order, the pointer at each as it comes; and once they are
  // handed over, what comes later is taken all in one pump again.
  LetReleaseSettle();
  SetShortestPressMs(20);
  const auto at = [](int x, int y) {
    const POINT p = PointerPos();
    return p.x == x && p.y == y;
  };
  PushButton(SDL_BUTTON_LEFT, true, 100, 80);
  for (int i = 1; i <= 6; ++i) PushMove(100 + 3 * i, 80 + 2 * i);
  PumpInput();
  Expect(LeftDown(), "the press with moves behind it was not taken");
  Expect(at(100, 80), "the pointer was not where the button was pressed when the press was taken");
  bool inOrder = true;
  for (int i = 1; i <= 6; ++i) {
    if (i % 2) PumpInput();
    else WaitForInput(1);
    inOrder = inOrder && at(100 + 3 * i, 80 + 2 * i);
  }
  Expect(inOrder, "the moves behind the press did not come one a pass, in order, with the pointer at each");
  for (int i = 7; i <= 10; ++i) PushMove(100 + 3 * i, 80 + 2 * i);
  PumpInput();
  Expect(at(130, 100), "the moves after the backlog were not taken in one pump");
  {
    std::vector<POINT> moves;
    TakeHeldMoves(w, moves);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    bool every = moves.size() == 10;
    for (size_t i = 0; every && i < moves.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      every = moves[i].x + origin.x == 100 + 3 * n && moves[i].y + origin.y == 80 + 2 * n;
    }
    Expect(every, "the window did not receive every move of the press, in order");
  }
  SDL_Delay(25);
  PushButton(SDL_BUTTON_LEFT, false, 130, 100);
  PumpInput();
  Expect(!LeftDown(), "the release after the moves was not taken");

  // Two quick strokes in one batch, at the shortest press of the program: the
  // held release of the first is seen up before the second press comes.
  LetReleaseSettle();
  Drain(downs, ups);
  SetShortestPressMs(kShortestPressMs);
  for (Follow follow : {Follow::StateQuery, Follow::WindowRecord})
    for (Uint32 gap : {10u, 20u, 35u}) ExpectTwoStrokes(follow, gap, w);

  DestroyWindow(w);
  StopBackend();
  if (failures == 0) std::printf("ok\n");
  return failures == 0 ? 0 : 1;
}
