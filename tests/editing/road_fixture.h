// The started program with every subsystem, driven through the main loop by
// pointer and keyboard scripts on the headless desktop, as a user would.
#pragma once
#include "platform/desktop/script.h"
#include "shell/program.h"
#include "tests/shell/shell_fixture.h"

namespace roadtest {

inline RECT RectOf(HWND h) {
  RECT r{};
  vplat::GetWindowRect(h, &r);
  return r;
}
inline POINT Centre(HWND h) {
  const RECT r = RectOf(h);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An empty place of the main form's work area, where the pointer rests
// between the steps (on a font window the mouse handling would wait for it).
inline POINT restPoint{};

// Plays the script through the main loop until every step has been played
// and the program has had a few more passes with the pointer at rest.
inline void Play(vplat::Script s) {
  s.Move(restPoint.x, restPoint.y, 50).Wait(100);
  vplat::ScriptOptions o;
  o.idleLimitMs = 60000;
  vplat::RunScript(s, o);
  for (int i = 0; i < 2000 && !vplat::ScriptFinished(); ++i) velmora::MainLoop(20);
  velmora::MainLoop(50);
  vplat::StopScript();
}

inline void Click(vplat::Script& s, POINT p, int button = vplat::MK_LBUTTON) {
  s.Move(p.x, p.y, 50).Press(button, 50).Release(button, 50);
}

// A drag through `moves` steps from p by (dx, dy).
inline void DragBy(vplat::Script& s, POINT p, int dx, int dy, int moves, int button) {
  s.Move(p.x, p.y, 80).Press(button, 80);
  for (int i = 1; i <= moves; ++i) s.Move(p.x + dx * i / moves, p.y + dy * i / moves, 20);
  s.Release(button, 50);
}

// Starts the program with the subsystems' hooks as they installed them (and
// `install` putting back those a reset clears), the drawing window moved out
// of the way and the rest point set.
template <class Install>
void StartProgram(Install install) {
  shelltest::ResetKeepingSubsystems(install);
  velmora::RegisterEventProcedures();
  velmora::LoadMainForm();
  velmora::StartUp();
  const RECT main = RectOf(velmora::FormHwnd[0]);
  velmora::Forms[1]->Move(main.right + 10, main.top);
  const RECT client = vplat::ClientScreenRect(velmora::FormHwnd[0]);
  restPoint = POINT{client.right - 30, client.bottom - 60};
}

}  // namespace roadtest
