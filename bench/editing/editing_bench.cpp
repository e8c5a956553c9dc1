// Speed of font-window editing on the 1280 x 1024 desktop:
//   - one poll step of an aspect-keeping resize of a window of 10 elements:
//     the list scaled to the new size, drawn into the window and shown
//     (goal: under 8 ms);
//   - composing 20 windows of about 120 x 60 pixels into one (goal: under
//     20 ms);
//   - drawing and erasing the rubber band of a 1000 x 700 rectangle (goal:
//     under 1 ms).
// Reported as the median of repeated runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "editing/editing.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/window.h"
#include "ground/state.h"
#include "ink/ink.h"
#include "platform/core/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/user32.h"
#include "platform/forms/description.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "tests/support/program_start.h"

using namespace velmora;

namespace {

// A fresh current directory (the work file goes there) for one benchmark.
class TempDir {
 public:
  ~TempDir() {
    vforms::ResetForms();
    vplat::UseVirtualClock(false);
  }

 private:
  progstart::TempWorkDir work_{"editing_bench_"};
};

// The main form over the whole screen with its grid.
void MakeDesktop() {
  progstart::ResetDesktopAndForms();
  vplat::UseVirtualClock(true);
  vforms::SetResourceDir(EDITING_RESOURCE_DIR);
  ResetState();
  ResetRenderState();
  ResetInkState();
  ResetEditingState();
  progstart::SetWindowDefaults();
  progstart::SetFrameMetrics();
  progstart::LoadScreenMainForm();
}

// A font window of the character boxes at (x, y) of the main form.
int MakeWindow(const std::vector<CharBoxInput>& boxes, int x, int y) {
  if (!FontWindowNumberFree() || !BuildFontWindowFromBoxes(boxes)) return -1;
  ScaleX = ScaleY = 1.0f;
  if (!RenderFontWindow() || !CreateWindowFromWorkBitmap()) return -1;
  const int n = NextWinIdx - 1;
  Forms[n]->Move(x, y);
  CurWin = static_cast<std::int16_t>(n);
  StoreWindowGeometry();
  return n;
}

void BM_AspectResizePoll(benchmark::State& state) {
  TempDir dir;
  MakeDesktop();
  std::vector<CharBoxInput> boxes;
  const char* chars[] = {"y", "=", "a", "x", "+", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 10; ++i) boxes.push_back({chars[i], i * 22, 10, 20, 30});
  const int n = MakeWindow(boxes, 300, 200);
  if (n < 0) {
    state.SkipWithError("no font window");
    return;
  }
  // As the border-resize start leaves it.
  CurWin = static_cast<std::int16_t>(n);
  LoadWindowColors();
  WinDC[11] = vplat::GetDC(FormHwnd[n]);
  DrawDC = WinDC[11];
  const WindowState s0 = WinRec[n].States[0];
  ResizeLeft = 300;
  ResizeTop = 200;
  UseWinColors = 1;
  CreateGlyphSurface();
  UseWinColors = 0;
  const float aspect = static_cast<float>(s0.ContentW) / static_cast<float>(s0.ContentH);
  int step = 0;
  for (auto _ : state) {
    // Heights going up and down between 20 and 120 pixels.
    const int h = 20 + (step < 100 ? step : 200 - step);
    step = (step + 1) % 200;
    ListH = h;
    ListW = static_cast<std::int32_t>(h * aspect + 0.5f);
    editing::ApplyResizeScale();
    benchmark::DoNotOptimize(vplat::Screen().At(310, 210));
  }
  state.counters["elements"] = WinRec[n].ElementCount;
  editing::ReleaseResizeSurfaces();
}

void BM_ComposeTwentyWindows(benchmark::State& state) {
  TempDir dir;
  MakeDesktop();
  std::vector<int> wins;
  for (int i = 0; i < 20; ++i) {
    const int n = MakeWindow({{"a", 0, 0, 62, 62}, {"b", 76, 0, 62, 62}}, 240 + (i % 5) * 130, 100 + (i / 5) * 70);
    if (n < 0) {
      state.SkipWithError("no font window");
      return;
    }
    wins.push_back(n);
  }
  const RECT first = [&] {
    RECT r{};
    vplat::GetWindowRect(FormHwnd[wins.front()], &r);
    return r;
  }();
  RECT main{};
  vplat::GetWindowRect(FormHwnd[0], &main);
  const int next = NextWinIdx;
  long pixels = 0;
  for (auto _ : state) {
    SelCount = 0;
    for (int w : wins) SelList[SelCount++] = static_cast<std::int16_t>(w);
    BandL = 200, BandT = 60, BandR = 960, BandB = 420;
    editing::ComposeWindowsInBand();
    state.PauseTiming();
    if (NextWinIdx != next + 1) {
      state.SkipWithError("nothing composed");
      break;
    }
    pixels = static_cast<long>(WinRec[next].States[1].ContentW) * WinRec[next].States[1].ContentH;
    FreeFontWindowHeaps(WinRec[next]);
    Forms[next]->Unload();
    Forms[next] = nullptr;
    FormHwnd[next] = 0;
    WinRec[next] = FontWindowRecord{};
    NextWinIdx = static_cast<std::int16_t>(next);
    state.ResumeTiming();
  }
  state.counters["window_w"] = first.right - first.left;
  state.counters["window_h"] = first.bottom - first.top;
  state.counters["composed_px"] = static_cast<double>(pixels);
  (void)main;
}

void BM_BandDrawAndErase(benchmark::State& state) {
  TempDir dir;
  MakeDesktop();
  HostForm = 0;
  BandPenStyle = 3;
  BandColor = 0;
  editing::BeginBand();
  int step = 0;
  for (auto _ : state) {
    BandL = 100 + step % 7;
    BandT = 100;
    BandR = BandL + 999;
    BandB = 799;
    step++;
    editing::DrawBand();
    ++DragMoves;
    editing::EraseBand();
    benchmark::DoNotOptimize(vplat::Screen().At(500, 100));
  }
  editing::EndBand();
}

}  // namespace

BENCHMARK(BM_AspectResizePoll)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ComposeTwentyWindows)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BandDrawAndErase)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
