// One re-render of the correction dialog after an applied font size on a
// window of 10 elements: the size written into the initial list, the window
// rendered at scale 1 and shown in its copy, captured, the selection read
// again, the fields refilled and the dialog laid out. Run in a started
// program on the headless desktop, in a temporary current directory holding
// the extended-symbol files, with the build's program directory (bin/)
// beside the benchmark.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "correction/dialog.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/window.h"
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
using namespace velmora;

namespace {

void Reset() {
  progstart::ResetProgram();
  correction::ResetCorrectionState();
}

void BM_RerenderAfterAppliedSize(benchmark::State& state) {
  const progstart::StartFilesDir dir("velmora-correction-bench-");
  Reset();
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();

  // Ten characters in a row, made as the composing makes a window.
  std::vector<CharBoxInput> boxes;
  for (int i = 0; i < 10; ++i) boxes.push_back({std::string(1, static_cast<char>('A' + i)), 40 * i, (i % 3) * 6, 30, 40});
  if (!BuildFontWindowFromBoxes(boxes)) state.SkipWithError("no window record");
  ScaleX = ScaleY = 0.8f;
  RenderFontWindow();
  FontWindowRecord& rec = WinRec.at(CurWin);
  std::memcpy(ListBytesOf(rec, 0), ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes));
  CreateWindowFromWorkBitmap();

  if (!correction::PrepareCorrectionDialog()) state.SkipWithError("the dialog did not open");
  correction::OpenCorrectionDialog();
  correction::SelectElementAtCursor();  // the first selection: element 0, laid out
  correction::FirstSelect = 0.0f;
  int k = 0;
  for (auto _ : state) {
    correction::EditW = static_cast<std::int16_t>(20 + (k++ & 1));
    correction::ApplyEditedValues();
    benchmark::DoNotOptimize(correction::RenderCount);
  }
  EventCode = kEvCancel;
  correction::EndCorrectionDialog();
  Reset();
}
BENCHMARK(BM_RerenderAfterAppliedSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
