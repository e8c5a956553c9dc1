// The fraction builder: two 3-character texts in EDIT7 and EDIT8 to the
// shown fraction window (three part windows made, rendered, assembled and
// closed again). Run in the started program on the headless desktop, in a
// temporary current directory holding the extended-symbol files, with the
// build's program directory (bin/) beside the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "editing/fraction.h"
#include "editing/menu.h"
#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "tests/support/started_program.h"

namespace fs = std::filesystem;

namespace {

void BM_BuildFractionOfTwoThreeCharacterTexts(benchmark::State& state) {
  ::setenv("VELMORA_DISPLAY", "headless", 1);
  const progstart::StartFilesDir dir("velmora-editing-bench-");
  progstart::ResetProgram();
  velmora::RegisterEventProcedures();
  velmora::LoadMainForm();
  velmora::StartUp();
  velmora::Edits[7]->SetText("abc");
  velmora::Edits[8]->SetText("x+y");
  const std::int16_t first = velmora::NextWinIdx;
  for (auto _ : state) {
    velmora::editing::BuildFraction();
    state.PauseTiming();
    if (velmora::NextWinIdx != first + 1) {
      state.SkipWithError("no fraction window was made");
      break;
    }
    // The slot is given back, so that the window table never fills.
    velmora::editing::DiscardFontWindow(velmora::CurWin);
    velmora::NextWinIdx = first;
    state.ResumeTiming();
  }
  progstart::ResetProgram();
}
BENCHMARK(BM_BuildFractionOfTwoThreeCharacterTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
