// Drawing a root sign with automatic thickness into a plain surface, for box
// sizes up to the largest an element can have. The cost should grow with the
// area of the ink (size x pen width, the pen being a fortieth of the size).
#include <benchmark/benchmark.h>

#include "fontwin/canvas.h"
#include "fontwin/lines.h"

using namespace velmora;

namespace {

void BM_RootSignAutomaticThickness(benchmark::State& s) {
  const auto size = static_cast<std::int16_t>(s.range(0));
  vplat::Surface surf(size + 2 * size / 40 + 8, size + 2 * size / 40 + 8);
  SurfaceCanvas canvas(surf);
  for (auto _ : s) {
    ElementHeader hdr{};
    hdr.Kind = kKindSquareRoot;
    hdr.Thickness = 101;
    benchmark::DoNotOptimize(DrawRootSign(canvas, 0, 0, size, size, hdr, 0));
  }
}
BENCHMARK(BM_RootSignAutomaticThickness)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
