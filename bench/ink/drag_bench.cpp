// One poll step of dragging a font window across the main form on the
// 1280 x 1024 desktop: the pointer moves, the window moves by the pointer's
// displacement, the status bar's geometry is written and the area the window
// uncovered is repainted. Reported as the median of repeated runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/description.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "shell/state.h"
#include "tests/support/program_start.h"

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

void BM_FontWindowDragPoll(benchmark::State& state) {
  const progstart::TempWorkDir work("/tmp/ink_bench_XXXXXX");
  if (!MakeScene()) {
    state.SkipWithError("no font window");
    return;
  }
  RECT r{};
  vplat::GetWindowRect(HoverWin, &r);
  POINT p{r.left + 10, r.top + 10};
  vplat::InjectPointerMove(p.x, p.y);
  MoveDrag d;
  BeginMoveDrag(d);
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 400 pixels, 7 pixels right and 3 down a step.
    const int dir = (step++ / 60) % 2 == 0 ? 1 : -1;
    p.x += 7 * dir;
    p.y += 3 * dir;
    vplat::InjectPointerMove(p.x, p.y);
    MoveDragPoll(d);
    vforms::DoEvents();  // the uncovered area repaints
    benchmark::DoNotOptimize(vplat::Screen().At(p.x, p.y));  // the screen as shown
  }
  RECT after{};
  vplat::GetWindowRect(HoverWin, &after);
  if (DragMoved == 0) state.SkipWithError("the window did not move");
  state.counters["window_w"] = d.w;
  state.counters["window_h"] = d.h;
  vforms::ResetForms();
  vplat::UseVirtualClock(false);
}

}  // namespace

BENCHMARK(BM_FontWindowDragPoll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
