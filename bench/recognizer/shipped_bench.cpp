// One recognition call on the tables the build ships in the program
// directory, with real handwriting of writers the tables left out (or, without
// the handwriting data, our own stroke templates): the library's path against
// the reference path (plain distance loop, nearest centroid searched anew in
// each pass), and the two-stage search against a batched scan of every
// selected record. Each benchmark cycles through the same inputs of one stroke
// count, either those without a stroke the normalisation turns into a dot
// outline (dot:0) or those with one (dot:1); its label says which inputs they
// are.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognizer/distance_unit.h"
#include "recognizer/library.h"
#include "tests/support/held_out_ink.h"
#include "tools/tablebuilder/corpus.h"

namespace {

constexpr int kMaxK = 4;

struct Inputs {
  norvel::Library lib;
  // [dot][strokes]
  std::vector<std::vector<norvel::PenPoint>> byStrokes[2][kMaxK + 1];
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
    auto& e = lib.WorkEngine();
    for (auto& p : inktest_support::HeldOutSamples(corpus)) {
      if (p.strokes < 1 || p.strokes > kMaxK) continue;
      if (e.Preprocess(int(p.pen.size()), p.pen.data(), &lib.Tables()) != 1) continue;
      auto& list = byStrokes[e.DotCount() != 0][p.strokes];
      if (list.size() < 400) list.push_back(std::move(p.pen));
    }
  }
};

Inputs& Data() {
  static Inputs in;
  return in;
}

// The inputs of the benchmark's stroke count and dot choice; null, with the
// benchmark skipped, when there are none.
const std::vector<std::vector<norvel::PenPoint>>* InputsOrSkip(benchmark::State& state, const Inputs& in) {
  const auto& inputs = in.byStrokes[state.range(1) != 0][state.range(0)];
  if (inputs.empty()) {
    state.SkipWithError("no inputs of this kind");
    return nullptr;
  }
  return &inputs;
}

void Run(benchmark::State& state, bool reference) {
  const int k = int(state.range(0));
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in);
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
// scan of every selected record with the same distances, a cluster's worth
// of records at a time.
void Matching(benchmark::State& state, bool plain) {
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in);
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
  state.SetLabel(std::string(plain ? "batched scan" : "two-stage") + ", " + in.source);
}

// Checking, normalisation and feature extraction alone.
void BM_ShippedPreprocess(benchmark::State& state) {
  auto& in = Data();
  const auto* cycle = InputsOrSkip(state, in);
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

// Stroke counts 1 to 4, without and with a dot stroke.
void EveryKind(benchmark::internal::Benchmark* b) {
  b->ArgNames({"strokes", "dot"});
  for (int dot = 0; dot <= 1; ++dot)
    for (int k = 1; k <= kMaxK; ++k) b->Args({k, dot});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ShippedRecognition)->Apply(EveryKind);
BENCHMARK(BM_ShippedRecognitionReference)->Apply(EveryKind);
BENCHMARK(BM_ShippedPreprocess)->Apply(EveryKind);
BENCHMARK(BM_TwoStageMatch)->Apply(EveryKind);
BENCHMARK(BM_PlainScanMatch)->Apply(EveryKind);

BENCHMARK_MAIN();
