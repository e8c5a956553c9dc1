// One recognition call against tables of realistic size: for each stroke
// count 1 to 6, about 1,000 symbol records of 100 characters and 96
// centroids, generated from jittered random characters. The same input is
// also matched by a plain scan of every record with the same distance.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "recognizer/distance_unit.h"
#include "recognizer/library.h"

namespace {

using norvel::PenPoint;

constexpr int kMaxK = 6;
constexpr int kClasses = 100;
constexpr int kSamplesPerClass = 10;
constexpr int kCentroids = 96;

// A character: k strokes, each a polyline of 3 to 6 points in a 60 x 60 box.
using Shape = std::vector<std::vector<std::pair<int, int>>>;

Shape RandomShape(std::mt19937& rng, int k) {
  std::uniform_int_distribution<int> pos(0, 60), len(3, 6);
  Shape s(k);
  for (auto& stroke : s) {
    const int n = len(rng);
    for (int i = 0; i < n; ++i) stroke.emplace_back(pos(rng), pos(rng));
  }
  return s;
}

// The pen points of a shape as written: jittered, each segment drawn as
// points every few pixels, as a tablet delivers them.
std::vector<PenPoint> Write(const Shape& s, std::mt19937& rng) {
  std::normal_distribution<double> jitter(0.0, 2.0);
  std::vector<PenPoint> out;
  for (const auto& stroke : s) {
    std::vector<std::pair<double, double>> p;
    for (auto [x, y] : stroke) p.emplace_back(x + jitter(rng), y + jitter(rng));
    bool first = true;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      for (int t = 0; t < 4; ++t) {
        const double x = p[i].first + (p[i + 1].first - p[i].first) * t / 4;
        const double y = p[i].second + (p[i + 1].second - p[i].second) * t / 4;
        out.push_back(PenPoint{std::int16_t(first ? 1 : 2), std::int16_t(100 + x), std::int16_t(100 + y)});
        first = false;
      }
    }
    out.push_back(PenPoint{2, std::int16_t(100 + p.back().first), std::int16_t(100 + p.back().second)});
    out.push_back(PenPoint{3, out.back().x, out.back().y});
  }
  return out;
}

struct Fixture {
  std::string base;
  std::array<std::vector<Shape>, kMaxK + 1> shapes;
  std::unique_ptr<norvel::Library> lib = std::make_unique<norvel::Library>();

  Fixture() {
    char tmpl[] = "/tmp/norvel_bench_XXXXXX";
    base = std::string(mkdtemp(tmpl)) + "/";
    std::mt19937 rng(7);
    std::vector<norvel::StrokeTableData> data(kMaxK);
    for (int k = 1; k <= kMaxK; ++k) {
      std::vector<std::vector<std::int16_t>> features;
      std::vector<int> classOf;
      for (int c = 0; c < kClasses; ++c) {
        shapes[k].push_back(RandomShape(rng, k));
        for (int j = 0; j < kSamplesPerClass; ++j) {
          const auto f = norvel::ComputeFeatures(Write(shapes[k].back(), rng));
          if (f.status != 1 || f.dotCount != 0) continue;
          features.push_back(f.features);
          classOf.push_back(c);
        }
      }
      // Centroids: every tenth sample, then each record goes to its nearest.
      auto& d = data[k - 1];
      for (std::size_t i = 0; i < features.size() && d.centroids.size() < kCentroids; i += features.size() / kCentroids)
        d.centroids.push_back(features[i]);
      for (std::size_t i = 0; i < features.size(); ++i) {
        int best = 0;
        std::int32_t bestDist = INT32_MAX;
        for (std::size_t c = 0; c < d.centroids.size(); ++c) {
          const auto dist = norvel::L1Distance(d.centroids[c].data(), features[i].data(), 20 * k);
          if (dist < bestDist) {
            bestDist = dist;
            best = int(c);
          }
        }
        norvel::SymbolPattern sp;
        sp.head.Cluster = std::int16_t(best);
        sp.head.CodeCount = 1;
        sp.head.Codes[0] = std::int16_t(0x8260 + classOf[i]);
        sp.head.Strokes = std::int16_t(k);
        sp.features = features[i];
        d.symbols.push_back(sp);
      }
    }
    std::string error;
    if (!norvel::WritePatternTables(base, data, {1}, &error) || lib->Open(base.c_str()) != 1) std::abort();
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  std::vector<PenPoint> Input(int k) {
    std::mt19937 rng(1000 + k);
    return Write(shapes[k][17], rng);
  }
};

Fixture& Tables() {
  static Fixture f;
  return f;
}

void BM_Recognition(benchmark::State& state) {
  const int k = int(state.range(0));
  auto& f = Tables();
  const auto input = f.Input(k);
  norvel::RecognitionResult results[10];
  int r = 0;
  for (auto _ : state) {
    r = f.lib->Recognize(int(input.size()), input.data(), results);
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = r;
  state.counters["candidates"] = f.lib->WorkEngine().Match(f.lib->Tables());
  state.counters["records"] = f.lib->Tables().strokes[k].symbolCount;
  state.counters["centroids"] = f.lib->Tables().strokes[k].centroidCount;
}

// The same input matched against every record, without the centroid stage.
void BM_PlainScan(benchmark::State& state) {
  const int k = int(state.range(0));
  auto& f = Tables();
  const auto input = f.Input(k);
  norvel::RecognitionResult results[10];
  auto& engine = f.lib->WorkEngine();
  for (auto _ : state) {
    engine.Preprocess(int(input.size()), input.data(), &f.lib->Tables());
    const int c = engine.MatchAll(f.lib->Tables());
    engine.Report(c, results);
    benchmark::DoNotOptimize(results);
  }
}

BENCHMARK(BM_Recognition)->DenseRange(1, kMaxK)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainScan)->DenseRange(1, kMaxK)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
