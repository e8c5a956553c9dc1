// One recognition call on the tables the build ships in the program
// directory, with real handwriting of writers the tables left out (or, without
// the handwriting data, our own stroke templates): the library's path against
// the reference path (plain distance loop, nearest centroid searched anew in
// each pass), and the two-stage search against a plain scan of every record.
// Each benchmark cycles through the same inputs of one stroke count; its label
// says which inputs they are.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognizer/library.h"
#include "tests/support/held_out_ink.h"
#include "tools/tablebuilder/corpus.h"

namespace {

constexpr int kMaxK = 4;

struct Inputs {
  norvel::Library lib;
  std::vector<std::vector<norvel::PenPoint>> byStrokes[kMaxK + 1];
  std::string source;  // which inputs are timed, for every benchmark's label

  Inputs() {
    const std::string bin = VELMORA_BIN_DIR "/";
    if (lib.Open(bin.c_str()) != 1) {
      std::fprintf(stderr, "no pattern tables in %s\n", bin.c_str());
      std::abort();
    }
    inkset::Corpus corpus;
    std::string error;
    if (!inktest_support::LoadShippedCorpus(corpus, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    source = corpus.haveData ? "held-out handwriting"
                             : "own stroke templates, no handwriting data in " VELMORA_INK_DATA_DIR;
    std::fprintf(stderr, "inputs: %s\n", source.c_str());
    for (auto& p : inktest_support::HeldOutSamples(corpus))
      if (p.strokes >= 1 && p.strokes <= kMaxK && byStrokes[p.strokes].size() < 400)
        byStrokes[p.strokes].push_back(std::move(p.pen));
  }
};

Inputs& Data() {
  static Inputs in;
  return in;
}

// The inputs of `k` strokes; null, with the benchmark skipped, when there are none.
const std::vector<std::vector<norvel::PenPoint>>* InputsOrSkip(benchmark::State& state, const Inputs& in, int k) {
  const auto& inputs = in.byStrokes[k];
  if (inputs.empty()) {
    state.SkipWithError("no inputs of this stroke count");
    return nullptr;
  }
  return &inputs;
}

void Run(benchmark::State& state, bool reference) {
  const int k = int(state.range(0));
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in, k);
  if (cycle == nullptr) return;
  const auto& inputs = *cycle;
  in.lib.WorkEngine().referencePath = reference;
  norvel::RecognitionResult results[10];
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = inputs[i];
    i = i + 1 == inputs.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(in.lib.Recognize(int(p.size()), p.data(), results));
    benchmark::ClobberMemory();
  }
  in.lib.WorkEngine().referencePath = false;
  state.counters["inputs"] = double(inputs.size());
  state.counters["records"] = in.lib.Tables().strokes[k].symbolCount;
  state.counters["centroids"] = in.lib.Tables().strokes[k].centroidCount;
  state.SetLabel(std::string(reference ? "reference" : norvel::L1DistanceUnit()) + ", " + in.source);
}

void BM_ShippedRecognition(benchmark::State& state) { Run(state, false); }
void BM_ShippedRecognitionReference(benchmark::State& state) { Run(state, true); }

// Matching alone (features already extracted): the two-stage search, and a
// plain scan of every record with the same distances.
void Matching(benchmark::State& state, bool plain) {
  const int k = int(state.range(0));
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in, k);
  if (cycle == nullptr) return;
  const auto& inputs = *cycle;
  // Each input's own engine, so the features stay as extracted.
  std::vector<norvel::Engine> engines(inputs.size());
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    engines[j].Reserve(in.lib.Tables());
    engines[j].Preprocess(int(inputs[j].size()), inputs[j].data(), &in.lib.Tables());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    auto& e = engines[i];
    i = i + 1 == engines.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(plain ? e.MatchAll(in.lib.Tables()) : e.Match(in.lib.Tables()));
  }
  state.SetLabel(std::string(plain ? "plain scan" : "two-stage") + ", " + in.source);
}

// Checking, normalisation and feature extraction alone.
void BM_ShippedPreprocess(benchmark::State& state) {
  const int k = int(state.range(0));
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in, k);
  if (cycle == nullptr) return;
  const auto& inputs = *cycle;
  auto& e = in.lib.WorkEngine();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& p = inputs[i];
    i = i + 1 == inputs.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(e.Preprocess(int(p.size()), p.data(), &in.lib.Tables()));
  }
  state.SetLabel(in.source);
}

void BM_TwoStageMatch(benchmark::State& state) { Matching(state, false); }
void BM_PlainScanMatch(benchmark::State& state) { Matching(state, true); }

}  // namespace

BENCHMARK(BM_ShippedRecognition)->DenseRange(1, kMaxK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShippedRecognitionReference)->DenseRange(1, kMaxK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShippedPreprocess)->DenseRange(1, kMaxK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoStageMatch)->DenseRange(1, kMaxK)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainScanMatch)->DenseRange(1, kMaxK)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
