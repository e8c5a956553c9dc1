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
#include "platform/core/paths.h"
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

void BM_BuildFractionOfTwoThreeCharacterTexts(benchmark::State& state) {
  ::setenv("VELMORA_DISPLAY", "headless", 1);
  const fs::path old = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("velmora-editing-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path bin = vplat::ProgramDir();
  fs::copy_file(bin / u8"拡張R4.BMP", dir / u8"拡張R4.BMP", fs::copy_options::overwrite_existing);
  fs::copy_file(bin / u8"拡張記号インデックス", dir / u8"拡張記号インデックス", fs::copy_options::overwrite_existing);
  fs::current_path(dir);
  Reset();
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
  Reset();
  fs::current_path(old);
  fs::remove_all(dir);
}
BENCHMARK(BM_BuildFractionOfTwoThreeCharacterTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
