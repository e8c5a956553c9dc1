// Making one more font window from typed text in the started program, with
// 100, 300 or 1000 font windows already on the main form, all at the place a
// new one appears: the text in EDIT9, the Enter button's event and the
// main-loop pass that runs it (window, show, activation, move, main caption,
// repaint). Between runs the new window is discarded again with the timing
// paused, so that every run meets the same number of windows.
#include <benchmark/benchmark.h>

#include "editing/menu.h"
#include "ground/state.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "tests/support/started_program.h"

namespace {

bool TypeOneWindow() {
  const int before = velmora::NextWinIdx;
  velmora::Edits[9]->SetText("abc");
  vforms::QueueEvent("BUTTON5", "ON");
  velmora::MainLoopPass();
  return velmora::NextWinIdx == before + 1;
}

void BM_TypedFontWindowCreation(benchmark::State& state) {
  const progstart::StartFilesDir dir("velmora-bench-creation-");
  progstart::ResetProgram();
  velmora::RegisterEventProcedures();
  velmora::LoadMainForm();
  velmora::StartUp();
  velmora::MainLoopPass();
  for (int i = 0; i < state.range(0); ++i) {
    if (!TypeOneWindow()) {
      state.SkipWithError("no font window was made");
      progstart::ResetProgram();
      return;
    }
  }
  for (auto _ : state) {
    if (!TypeOneWindow()) {
      state.SkipWithError("no font window was made");
      break;
    }
    state.PauseTiming();
    velmora::NextWinIdx = static_cast<std::int16_t>(velmora::NextWinIdx - 1);
    velmora::editing::DiscardFontWindow(velmora::NextWinIdx);
    velmora::MainLoopPass();
    state.ResumeTiming();
  }
  state.counters["windows"] = static_cast<double>(velmora::WinCount);
  progstart::ResetProgram();
}
BENCHMARK(BM_TypedFontWindowCreation)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(1384)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
