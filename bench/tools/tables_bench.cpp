// One recognition call against the full pattern tables built from the
// handwriting data, on samples of writers the tables leave out, taken in turn
// (with the templates alone when the data is missing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "recognizer/engine.h"
#include "tools/tablebuilder/builder.h"

namespace {

// ok stays false unless every step of the set-up succeeds and at least one sample is left; the
// benchmark checks it before touching the other fields.
struct Setup {
  norvel::PatternTables tables;
  std::vector<inkset::Prepared> samples;
  bool ok = false;
};

// The set-up runs once, on the first call, and its result is kept even when it failed, so later
// calls neither rebuild the tables nor try again.
Setup& Shared() {
  static Setup s = [] {
    Setup s;
    inkset::Corpus corpus;
    std::string err;
    std::string data = VELMORA_INK_DATA_DIR;
    if (!inkset::LoadCorpus({data, std::string(VELMORA_SOURCE_DIR) + "/resources/inktemplates"},
                            corpus, err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return s;
    }
    std::string dir = std::filesystem::temp_directory_path().string() + "/velmora_tables_bench";
    inkset::BuildOptions bo;
    bo.outDir = dir;
    // Keep this equal to sel.heldOutPercent below: the samples are the held-out side of the same
    // split, and differing values could time samples the tables were built from.
    bo.selection.heldOutPercent = 20;
    inkset::BuildReport rep;
    if (!inkset::BuildTables(corpus, bo, rep, err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return s;
    }
    int counter = 0;
    if (norvel::LoadPatternTables(dir + "/", s.tables, &counter) != 1) return s;
    inkset::Selection sel;
    sel.heldOutPercent = 20;
    sel.heldOutSide = true;
    sel.templates = !corpus.haveData;
    sel.maxPerClass = 40;  // every character, writers mixed
    inkset::PrepareJob job;
    job.indexes = inkset::Select(corpus, sel);
    // The timed loop feeds the raw pen points to Preprocess, so they have to be kept.
    job.keepPen = true;
    long refused = 0;
    s.samples = inkset::PrepareSamples(corpus, job, &refused);
    s.ok = !s.samples.empty();
    return s;
  }();
  return s;
}

void Silent(const char*, const char*) {}

void BM_RecognitionCall(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.ok) {
    state.SkipWithError("no tables");
    return;
  }
  norvel::SetNotifyHook(&Silent);
  // Made and reserved before the loop, so that this work is not timed.
  auto engine = std::make_unique<norvel::Engine>();
  engine->Reserve(s.tables);
  norvel::RecognitionResult results[10];
  size_t i = 0;
  for (auto _ : state) {
    const auto& p = s.samples[i];
    // Wraps to the first sample, with 3 samples 0, 1, 2, 0; ok guarantees a size above zero.
    i = (i + 1) % s.samples.size();
    int r = engine->Preprocess(static_cast<int>(p.pen.size()),
                               reinterpret_cast<const norvel::PenPoint*>(p.pen.data()), &s.tables);
    // An input that Preprocess does not accept skips matching, and one without candidates skips
    // the report, so such passes are shorter.
    if (r == 1) {
      int c = engine->Match(s.tables);
      if (c > 0) r = engine->Report(c, results);
    }
    benchmark::DoNotOptimize(r);
  }
  norvel::SetNotifyHook(nullptr);
}
BENCHMARK(BM_RecognitionCall);

}  // namespace

BENCHMARK_MAIN();
