// One whole turn of the recognition dialog on 6 strokes, without the windows:
// the stroke split, the six library calls (the real library and tables of the
// program directory, bound by name), the penalties and look-alike rules, the
// measures, the slot placement of every point, the bit pattern and its
// comparison, the diagnostics lines and the choice. Reports the median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/cp932.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "recogdialog/logic.h"

using namespace velmora::recog;

namespace {

// Each stroke becomes 26 records: 25 samples marked 1 for the first and 2 for the rest, then the
// last position again marked 3. The six strokes together give 156.
std::vector<PenPoint> SixStrokes() {
  std::vector<PenPoint> p;
  // The bend bows x sideways by a half sine, so it is greatest at mid-stroke and vanishes at both
  // ends. With bend 6 the first stroke passes x = 11 at i = 12, where the straight line would give
  // 5.
  auto stroke = [&](int x0, int y0, int x1, int y1, int bend) {
    const int n = 24;
    for (int i = 0; i <= n; ++i) {
      const double t = static_cast<double>(i) / n;
      const int x = static_cast<int>(x0 + (x1 - x0) * t + bend * std::sin(3.14159 * t));
      const int y = static_cast<int>(y0 + (y1 - y0) * t);
      p.push_back({static_cast<std::int16_t>(i == 0 ? 1 : 2), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
    }
    p.push_back({3, p.back().x, p.back().y});
  };
  stroke(0, 0, 10, 48, 6);
  stroke(30, 20, 60, 20, 0);
  stroke(45, 5, 45, 40, 3);
  stroke(80, 0, 110, 48, 0);
  stroke(110, 0, 80, 48, 0);
  stroke(130, 10, 150, 45, 8);
  return p;
}

// Opening the library and making the strokes happen before the loop and are not timed. Binding the
// recognition function is timed, because it is repeated for every candidate.
void BM_WholeTurnOfSixStrokes(benchmark::State& state) {
  using Open = int (*)(const char*);
  std::string dir = vplat::ToProgramPath(vplat::ProgramDir());
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  if (vplat::BindFunction<Open>("norvel", "Norvel_Library_Open")(dir.c_str()) != 1) {
    state.SkipWithError("the recognition library does not open");
    return;
  }
  using Recognize = int (*)(int, const norvel::PenPoint*, norvel::RecognitionResult*);
  const std::vector<PenPoint> pts = SixStrokes();
  std::array<StrokeGroup, kStrokeGroupCount> groups{};
  std::array<std::uint8_t, kResultBufferBytes> buffer{};
  GroupMeasure m;
  PatternColumn column{};
  std::size_t printed = 0;
  for (auto _ : state) {
    const int count = SplitNextStrokes(pts.data(), static_cast<int>(pts.size()), 0, groups);
    double unit[kMaxGroupStrokes]{};
    for (int j = 0; j < count; ++j) {
      // Cleared before each call so that nothing of the previous candidate's answer can remain in
      // it.
      buffer.fill(0);
      // Candidates are cumulative: each starts at group 0 and runs up to the end of group j, End
      // being exclusive. With one stroke per group, j = 0 covers 26 points and j = 5 all 156.
      const int n = groups[j].End - groups[0].Start;
      const int status = vplat::BindFunction<Recognize>("norvel", "Norvel_Pattern_Recognition")(
          n, &pts[groups[0].Start], reinterpret_cast<norvel::RecognitionResult*>(buffer.data()));
      ResultSlot r;
      std::memcpy(&r, buffer.data(), sizeof r);
      // The length is bounded by the field, as a name that fills it has no terminating zero.
      std::string text(r.Name, strnlen(r.Name, sizeof r.Name));
      // Candidates must be taken in ascending order: the kinds passed here are overwritten below
      // with the answers for j = 0 and j = 1, so later candidates are judged by those.
      ApplyAnswerPenalties(r, j, groups[0].Kind, groups[1].Kind);
      // Measured before the look-alike rules, which need it; the stroke count, slot scales and
      // raster below use the same measure.
      MeasureStrokeGroup(pts.data(), groups[0].Start, groups[j].End, m);
      text = ApplyLookAlikeRules(text, r, m);
      groups[j].Chars[0] = FixedText4(text);
      groups[j].Kind = r.Kind;
      groups[j].Scores[0] = status >= 1 ? r.Score : kNoAnswer;
      // The score per stroke makes candidates of different length comparable: 30 over 3 strokes
      // gives 10. A status below 1 leaves kNoAnswer undivided.
      unit[j] = groups[j].UnitScores[0] = status >= 1 ? r.Score / m.Strokes : kNoAnswer;
      const SlotAxis ax = SlotPlacement(m.Width(), 68), ay = SlotPlacement(m.Height(), 50);
      int sum = 0;
      for (int k = groups[0].Start; k < groups[j].End; ++k)
        sum += vplat::CInt(ax.scale * static_cast<float>(pts[k].x - m.MinX)) +
               vplat::CInt(ay.scale * static_cast<float>(pts[k].y - m.MinY));
      benchmark::DoNotOptimize(sum);
      const Grid g = RasterizeStrokeGroup(pts.data(), groups[0].Start, groups[j].End, m);
      const PatternMatch pm = MatchBitPattern(g, column, 0);
      DiagnosticsItems d;
      d.j = j;
      d.kind = r.Kind;
      d.chars = groups[j].Chars[0];
      d.score = groups[j].Scores[0];
      d.unitScore = groups[j].UnitScores[0];
      d.patDistance = pm.distance;
      d.patCode = pm.code;
      // Summing the lengths keeps the built lines in use, so the compiler cannot drop that work.
      printed += DiagnosticsLine(d).size();
    }
    benchmark::DoNotOptimize(ChooseGroup(unit, count));
  }
  benchmark::DoNotOptimize(printed);
}

}  // namespace

BENCHMARK(BM_WholeTurnOfSixStrokes)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
