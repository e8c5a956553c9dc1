// One poll step of dragging a font window across the main form on the
// 1280 x 1024 desktop: the pointer moves, the window moves by the pointer's
// displacement, the status bar's geometry is written and the area the window
// uncovered is repainted. Reported as the median of repeated runs.
//
// BM_FontWindowDragPoll drags the only window of a bare main form;
// BM_FontWindowDragStep/N drags the bottom-most of N font windows in a
// started program, with its status bars, as a long session has them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/description.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/program.h"
#include "tests/support/program_start.h"
#include "tests/support/started_program.h"

using namespace velmora;

namespace {

// The main form over the whole screen and a font window of six characters on it.
bool MakeScene() {
  progstart::ResetDesktopAndForms();
  vplat::UseVirtualClock(true);
  vforms::SetResourceDir(INK_RESOURCE_DIR);
  ResetState();
  ResetRenderState();
  ResetInkState();
  progstart::SetWindowDefaults();
  progstart::SetFrameMetrics();
  StatusBarH = 20;
  progstart::LoadScreenMainForm();
  const std::vector<CharBoxInput> boxes = {{"y", 0, 10, 20, 30}, {"=", 22, 10, 20, 30}, {"a", 44, 10, 20, 30},
                                           {"x", 66, 10, 20, 30}, {"+", 88, 10, 20, 30}, {"b", 110, 10, 20, 30}};
  if (!BuildFontWindowFromBoxes(boxes)) return false;
  ScaleX = ScaleY = 1.0f;
  if (!RenderFontWindow() || !CreateWindowFromWorkBitmap()) return false;
  CurWin = 15;
  HoverWin = FormHwnd[15];
  HostForm = 0;
  return true;
}

// Grabs HoverWin 10 pixels inside its corner and drags it, a poll and a
// message pass each iteration: back and forth over 400 pixels, 7 pixels right
// and 3 down a step. False, with the benchmark skipped, when it did not move.
bool DragHoverWindow(benchmark::State& state, MoveDrag& d) {
  RECT r{};
  vplat::GetWindowRect(HoverWin, &r);
  POINT p{r.left + 10, r.top + 10};
  vplat::InjectPointerMove(p.x, p.y);
  BeginMoveDrag(d);
  int step = 0;
  for (auto _ : state) {
    const int dir = (step++ / 60) % 2 == 0 ? 1 : -1;
    p.x += 7 * dir;
    p.y += 3 * dir;
    vplat::InjectPointerMove(p.x, p.y);
    MoveDragPoll(d);
    vforms::DoEvents();  // the uncovered area repaints
    benchmark::DoNotOptimize(vplat::Screen().At(p.x, p.y));  // the screen as shown
  }
  if (DragMoved != 0) return true;
  state.SkipWithError("the window did not move");
  return false;
}

void BM_FontWindowDragPoll(benchmark::State& state) {
  const progstart::TempWorkDir work("ink_bench_");
  if (!MakeScene()) {
    state.SkipWithError("no font window");
    return;
  }
  MoveDrag d;
  DragHoverWindow(state, d);
  state.counters["window_w"] = d.w;
  state.counters["window_h"] = d.h;
  vforms::ResetForms();
  vplat::UseVirtualClock(false);
}

// A started program with `count` one-character font windows spread over the
// main form's work area; the first one made (the bottom-most, at (300, 200))
// is the one under the pointer, its status shown.
bool MakeStartedScene(int count) {
  progstart::ResetProgram();
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  MainLoopPass();
  const std::string texts[] = {"x", "y", "a", "b", "+", "="};
  int first = 0;
  for (int i = 0; i < count; ++i) {
    if (!progstart::MakeTypedTextWindow(texts[i % 6])) return false;
    if (i == 0) first = CurWin;
    const int x = i == 0 ? 300 : 240 + (i * 37) % 940, y = i == 0 ? 200 : 10 + (i * 53) % 860;
    vplat::MoveWindow(FormHwnd.at(CurWin), x, y, 40, 40, TRUE);
  }
  vforms::DoEvents();
  CurWin = static_cast<std::int16_t>(first);
  HoverWin = FormHwnd.at(first);
  HostForm = 0;
  ShowWindowStatus();
  return true;
}

void BM_FontWindowDragStep(benchmark::State& state) {
  const progstart::StartFilesDir dir("velmora-dragbench-");
  if (!MakeStartedScene(static_cast<int>(state.range(0)))) {
    state.SkipWithError("the font windows could not be made");
    return;
  }
  MoveDrag d;
  DragHoverWindow(state, d);
  progstart::ResetProgram();
  vplat::UseVirtualClock(false);
}

}  // namespace

BENCHMARK(BM_FontWindowDragStep)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FontWindowDragPoll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
