// Start-up to the first main-loop pass: the forms and the window table, the
// images and menus, backgrounds and status bars, the extended-symbol index
// and the recognition-library open with its tables, then one pass. Run in a
// temporary current directory holding the extended-symbol files, with the
// build's program directory (bin/) beside the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "fontwin/render_state.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/desktop/backend.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "shell/seams.h"
#include "shell/state.h"

namespace fs = std::filesystem;

namespace {

void Reset() {
  vplat::ResetDesktop();
  vforms::ResetForms();
  vforms::ResetEvents();
  vforms::ClearAnswers();
  vforms::ClearUiLog();
  vforms::SetUnattended(true);
  vforms::SetHaltWaits(false);
  vforms::SetProgramEndHandler([] {});
  velmora::ResetState();
  velmora::ResetRenderState();
  velmora::ResetProgramEnding();
}

void BM_StartUpToFirstPass(benchmark::State& state) {
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path bin = vplat::ProgramDir();
  fs::copy_file(bin / u8"拡張R4.BMP", dir / u8"拡張R4.BMP", fs::copy_options::overwrite_existing);
  fs::copy_file(bin / u8"拡張記号インデックス", dir / u8"拡張記号インデックス", fs::copy_options::overwrite_existing);
  fs::current_path(dir);
  for (auto _ : state) {
    state.PauseTiming();
    Reset();
    state.ResumeTiming();
    velmora::RegisterEventProcedures();
    velmora::LoadMainForm();
    velmora::StartUp();
    velmora::MainLoopPass();
    benchmark::DoNotOptimize(velmora::LibraryOpenResult);
  }
  if (velmora::LibraryOpenResult != 1) state.SkipWithError("the recognition library did not open");
  Reset();
  fs::current_path(old);
  fs::remove_all(dir);
}
BENCHMARK(BM_StartUpToFirstPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
