// Feature extraction (FeatureExtractor): per stroke the mean directions of
// its steps at eight (after the eleventh stroke, fewer) evenly spaced
// places, then the start and end of each stroke relative to the start of the
// first, scaled to the input's box.
#include "recognizer/features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace norvel {

// --------------------------------------------------------- feature extraction

FeatureExtractor::FeatureExtractor() : runs_(kRebuiltCapacity) {}

void FeatureExtractor::AppendFeature(std::int16_t v) {
  if (features_.count < kMaxFeatureValues) features_.values[features_.count++] = v;
}

const FeatureVector& FeatureExtractor::Extract(const NormalizedInk& ink) {
  samplesPerStroke_ = 8;
  cursor_ = 0;
  limit_ = static_cast<int>(ink.rebuilt.size());
  features_.strokeCount = ink.strokeCount;
  features_.dotCount = ink.dotCount;
  features_.count = 0;
  endSlot_ = 0;
  const InkBox& box = ink.inputBox;
  positionScale_ = std::min(10000 / (box.MaxX - box.MinX + 1), 10000 / (box.MaxY - box.MinY + 1));
  const int k = ink.strokeCount;
  const int first = std::min(k, 11);
  for (int i = 0; i < first; ++i) {
    runCount_ = 0;
    stepCount_ = 0;
    TraceStrokeDirections(ink);
    ++endSlot_;
    if (stepCount_ != 0) ResampleDirections(stepCount_);
    if (cursor_ >= limit_) break;
  }
  if (k > 11 && cursor_ < limit_) {
    runCount_ = 0;
    stepCount_ = 0;
    while (cursor_ < limit_) {
      TraceStrokeDirections(ink);
      if (endSlot_ < static_cast<int>(ends_.size()) - 1) ++endSlot_;
    }
    samplesPerStroke_ = std::min(k - 10, 5);
    if (stepCount_ != 0) ResampleDirections(stepCount_);
  }
  for (int j = 0; j < first && j < endSlot_; ++j) {
    AppendFeature(static_cast<std::int16_t>(ends_[j].sx - ends_[0].sx));
    AppendFeature(static_cast<std::int16_t>(ends_[j].sy - ends_[0].sy));
    AppendFeature(static_cast<std::int16_t>(ends_[j].ex - ends_[0].sx));
    AppendFeature(static_cast<std::int16_t>(ends_[j].ey - ends_[0].sy));
  }
  // Values the extraction did not write never carry over from an earlier call.
  std::fill(features_.values.begin() + features_.count, features_.values.end(), std::int16_t{0});
  return features_;
}

namespace {

// The direction of a step (dx, dy), not both 0, as the tracing keeps it:
// the unit vector times 100, truncated.
struct UnitStep {
  std::int16_t ux, uy;
};

UnitStep UnitStepOf(std::int32_t dx, std::int32_t dy) {
  const auto len = static_cast<std::int32_t>(100.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  return {static_cast<std::int16_t>(dx * 10000 / len), static_cast<std::int16_t>(dy * 10000 / len)};
}

// The same for the rare longer steps, kept out of the tracing loop.
[[gnu::noinline, gnu::cold]] UnitStep LongStepOf(std::int32_t dx, std::int32_t dy) { return UnitStepOf(dx, dy); }

// Strokes are made of short steps: theirs are worked out once.
constexpr int kShortStep = 15;

const UnitStep* ShortSteps() {
  static const auto table = [] {
    std::array<UnitStep, (2 * kShortStep + 1) * (2 * kShortStep + 1)> t{};
    for (int dy = -kShortStep; dy <= kShortStep; ++dy)
      for (int dx = -kShortStep; dx <= kShortStep; ++dx)
        if (dx != 0 || dy != 0)
          t[static_cast<std::size_t>((dy + kShortStep) * (2 * kShortStep + 1) + dx + kShortStep)] = UnitStepOf(dx, dy);
    return t;
  }();
  return table.data() + kShortStep * (2 * kShortStep + 1) + kShortStep;  // the entry of (0, 0)
}

}  // namespace

void FeatureExtractor::TraceStrokeDirections(const NormalizedInk& ink) {
  const UnitStep* shortSteps = ShortSteps();
  auto scaled = [&](std::int32_t c) { return static_cast<std::int16_t>(c * positionScale_ / 100); };
  Ends& slot = ends_[std::min<int>(endSlot_, ends_.size() - 1)];
  const PenPoint* p = ink.rebuilt.data();
  int i = cursor_;
  std::int32_t x0 = p[i].x, y0 = p[i].y;
  ++i;
  slot.sx = scaled(x0 - ink.inputBox.MinX);
  slot.sy = scaled(y0 - ink.inputBox.MinY);
  // The steps so far (the strokes after the eleventh add to one list), one
  // entry a record that moves, each with the steps and the sums of the
  // directions before it, so that the resampling finds any step's sums by a
  // search. A record that does not move (only the pen-up record of a stroke
  // repeats a position) is written too, and written over by the next one;
  // its step is 0 and its direction (0, 0), so that it adds nothing. There
  // are never more entries than records in the working list.
  StepRun* runs = runs_.data();
  int next = runCount_;
  long long steps = stepCount_, sumX = 0, sumY = 0;
  if (next > 0) {
    const StepRun& r = runs[next - 1];
    sumX = r.beforeX + static_cast<long long>(r.count) * r.ux;
    sumY = r.beforeY + static_cast<long long>(r.count) * r.uy;
  }
  const int end = limit_;
  while (i < end) {
    const std::int32_t x1 = p[i].x, y1 = p[i].y;
    const bool penUp = p[i].code == 3;
    ++i;
    const std::int32_t dx = x1 - x0, dy = y1 - y0;
    const std::int32_t m = std::max(std::abs(dx), std::abs(dy));
    const UnitStep u = m <= kShortStep ? shortSteps[dy * (2 * kShortStep + 1) + dx] : LongStepOf(dx, dy);
    runs[next] = StepRun{u.ux, u.uy, m, steps, sumX, sumY};
    next += m != 0;
    steps += m;
    sumX += static_cast<long long>(m) * u.ux;
    sumY += static_cast<long long>(m) * u.uy;
    x0 = x1;
    y0 = y1;
    if (penUp) break;
  }
  runCount_ = next;
  stepCount_ = steps;
  cursor_ = i;
  slot.ex = scaled(x0 - ink.inputBox.MinX);
  slot.ey = scaled(y0 - ink.inputBox.MinY);
}

void FeatureExtractor::ResampleDirections(long long n) {
  const int w = samplesPerStroke_;
  if (n > w) {
    // Sample j is the mean direction of the steps from floor(t) to
    // floor(t + step) for t = 1 + j * step (added up step by step) while t
    // <= n, of those there are: the steps from bound j to bound j + 1, each
    // bound the count before it, and never beyond n. t grows by more than 1
    // a sample, so there are at most w + 1 samples.
    const double step = static_cast<double>(n) / w;
    std::array<long long, kMaxSamples + 2> bound, count;
    int samples = 0;
    long long taken = 0;
    bound[0] = 0;
    for (double t = 1.0; t <= static_cast<double>(n) && samples <= kMaxSamples; t += step) {
      const long long cnt = static_cast<long long>(t + step) - static_cast<long long>(t);
      if (cnt <= 0) continue;
      taken += cnt;
      count[samples] = cnt;
      bound[++samples] = std::min(taken, n);
    }
    // The sums of the directions of the steps before each bound: those of
    // the entry whose steps hold the bound (the last entry with fewer steps
    // before it; the first for bound 0) and of its own steps up to the bound.
    // The entries' steps before grow, so the entries are searched by halves,
    // every bound's in each round (the rounds as many as the entries take),
    // without a branch on the values; the places past the last bound are
    // searched for bound 0 and not used.
    std::fill(bound.begin() + samples + 1, bound.end(), 0);
    const StepRun* runs = runs_.data();
    std::array<const StepRun*, kMaxSamples + 2> at;
    at.fill(runs);
    for (int len = runCount_; len > 1;) {
      const int half = len / 2;
      for (std::size_t j = 0; j < at.size(); ++j) at[j] = at[j][half].before < bound[j] ? at[j] + half : at[j];
      len -= half;
    }
    std::array<long long, kMaxSamples + 2> sumX, sumY;
    for (int j = 0; j <= samples; ++j) {
      const StepRun& r = *at[static_cast<std::size_t>(j)];
      const long long into = bound[static_cast<std::size_t>(j)] - r.before;
      sumX[static_cast<std::size_t>(j)] = r.beforeX + into * r.ux;
      sumY[static_cast<std::size_t>(j)] = r.beforeY + into * r.uy;
    }
    for (int j = 0; j < samples; ++j) {
      AppendFeature(static_cast<std::int16_t>((sumX[j + 1] - sumX[j]) / count[j]));
      AppendFeature(static_cast<std::int16_t>((sumY[j + 1] - sumY[j]) / count[j]));
    }
    return;
  }
  // Fewer steps than samples: the direction of each step in turn, as many
  // times as samples fall on it.
  int run = 0;
  long long used = 0;  // steps of runs_[run] already read
  const double step = static_cast<double>(w) / n;
  for (double t = 1.0; t <= static_cast<double>(w); t += step) {
    if (run >= runCount_) break;
    const long long cnt = static_cast<long long>(t + step) - static_cast<long long>(t);
    for (long long i = 0; i < cnt; ++i) {
      AppendFeature(runs_[run].ux);
      AppendFeature(runs_[run].uy);
    }
    if (++used == runs_[run].count) {
      ++run;
      used = 0;
    }
  }
}

// ------------------------------------------------------------ table builder

SampleFeatures ComputeFeatures(std::span<const PenPoint> points) {
  struct Stages {
    Normalizer normalizer;
    FeatureExtractor extractor;
  };
  thread_local Stages stages;
  SampleFeatures out;
  out.status = stages.normalizer.Normalize(static_cast<int>(std::min<std::size_t>(points.size(), 0x7fffffff)),
                                           points.data(), nullptr);
  out.strokeCount = stages.normalizer.StrokeCount();
  if (out.status != kSuccess) return out;
  const FeatureVector& f = stages.extractor.Extract(stages.normalizer.Ink());
  out.dotCount = f.dotCount;
  out.features.assign(f.Values().begin(), f.Values().end());
  const auto r = stages.normalizer.Rebuilt();
  out.normalized.assign(r.begin(), r.end());
  return out;
}

}  // namespace norvel
