// Start-up to the first main-loop pass: the forms and the window table, the
// images and menus, backgrounds and status bars, the extended-symbol index
// and the recognition-library open with its tables, then one pass. Run in a
// temporary current directory holding the extended-symbol files, with the
// build's program directory (bin/) beside the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "tests/support/started_program.h"

namespace fs = std::filesystem;

namespace {

void BM_StartUpToFirstPass(benchmark::State& state) {
  const progstart::StartFilesDir dir("velmora-bench-");
  for (auto _ : state) {
    state.PauseTiming();
    progstart::ResetProgram();
    state.ResumeTiming();
    velmora::RegisterEventProcedures();
    velmora::LoadMainForm();
    velmora::StartUp();
    velmora::MainLoopPass();
    benchmark::DoNotOptimize(velmora::LibraryOpenResult);
  }
  if (velmora::LibraryOpenResult != 1) state.SkipWithError("the recognition library did not open");
  progstart::ResetProgram();
}
BENCHMARK(BM_StartUpToFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
