// Costs of the desktop with many small windows on one form, as the program has
// with hundreds of font windows: moving one (a drag step), making one more
// where all the others are piled, hit testing, and the visible region a DC
// asks for after every change.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"

using namespace vplat;

namespace {

std::vector<HWND> Scene(int count, HWND& main) {
  ResetDesktop();
  main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280, 1000);
  std::vector<HWND> wins;
  for (int i = 0; i < count; ++i) {
    HWND w = CreateWindowExA(0, "Form", "", WS_POPUP, 0, 0, 60, 40);
    SetParent(w, main);
    MoveWindow(w, 220 + (i * 37) % 1000, 10 + (i * 53) % 900, 60, 40);
    ShowWindow(w, SW_SHOWNA);
    wins.push_back(w);
  }
  return wins;
}

void BM_DragStep(benchmark::State& state) {
  HWND main = 0;
  std::vector<HWND> wins = Scene(static_cast<int>(state.range(0)), main);
  HWND w = wins.front();  // the bottom-most: everything else is in front of it
  int x = 300;
  for (auto _ : state) {
    x = x == 300 ? 305 : 300;
    MoveWindow(w, x, 200, 60, 40);
  }
}
BENCHMARK(BM_DragStep)->Arg(100)->Arg(300)->Arg(1000)->Arg(1500);

// A window made as the forms layer makes a font window: a hidden pop-up,
// put on the main window, moved to where new ones appear, shown and activated.
HWND PiledWindow(HWND main) {
  HWND w = CreateWindowExA(0, "Form", "", WS_POPUP, 0, 0, 60, 40);
  SetParent(w, main);
  MoveWindow(w, 224, 8, 60, 40);
  ShowWindow(w, SW_SHOW);
  return w;
}

// One more such window where `range(0)` others of its size lie piled; it is
// destroyed again untimed.
void BM_WindowOnAPile(benchmark::State& state) {
  ResetDesktop();
  HWND main = CreateWindowExA(0, "Form", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1280, 1000);
  for (int i = 0; i < state.range(0); ++i) PiledWindow(main);
  for (auto _ : state) {
    HWND w = PiledWindow(main);
    state.PauseTiming();
    DestroyWindow(w);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WindowOnAPile)->Arg(100)->Arg(300)->Arg(1000)->Arg(1500);

void BM_WindowFromPoint(benchmark::State& state) {
  HWND main = 0;
  Scene(static_cast<int>(state.range(0)), main);
  int i = 0;
  for (auto _ : state) {
    POINT p{230 + (i * 7) % 1000, 40 + (i * 11) % 900};
    benchmark::DoNotOptimize(WindowFromPoint(p));
    ++i;
  }
}
BENCHMARK(BM_WindowFromPoint)->Arg(100)->Arg(1500);

void BM_VisibleRegionAfterChange(benchmark::State& state) {
  HWND main = 0;
  std::vector<HWND> wins = Scene(static_cast<int>(state.range(0)), main);
  std::vector<RECT> vis;
  for (auto _ : state) {
    EnableWindow(wins[1], TRUE);  // any change invalidates the cached regions
    VisibleRegion(wins.front(), false, vis);  // the bottom-most child
    benchmark::DoNotOptimize(vis.data());
  }
}
BENCHMARK(BM_VisibleRegionAfterChange)->Arg(100)->Arg(1500);

}  // namespace
