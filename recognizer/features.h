// The second stage: the feature extraction (features.cpp). The normalised
// strokes come in; what the stage leaves is FeatureVector, which the
// search compares with the tables.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "recognizer/normalize.h"

namespace norvel {

// The feature vector of one input: per stroke the mean directions of its
// steps, then the starts and ends of the strokes; with the stroke count and
// the dot strokes of the input, which choose the records it is matched with.
struct FeatureVector {
  int strokeCount = 0;
  int dotCount = 0;
  int count = 0;  // values written; the rest of values is 0
  std::array<std::int16_t, kPaddedFeatureValues> values{};

  // FeatureLength(strokeCount) values (at most kMaxStrokes strokes').
  std::span<const std::int16_t> Values() const {
    const int k = strokeCount > kMaxStrokes ? kMaxStrokes : strokeCount;
    return {values.data(), static_cast<std::size_t>(FeatureLength(k))};
  }
};

// The extraction, with fixed buffers: a call obtains no memory.
class FeatureExtractor {
 public:
  FeatureExtractor();

  // The features of normalised strokes, kept until the next call.
  const FeatureVector& Extract(const NormalizedInk& ink);
  const FeatureVector& Last() const { return features_; }

 private:
  void TraceStrokeDirections(const NormalizedInk& ink);
  void ResampleDirections(long long n);
  void AppendFeature(std::int16_t v);

  // The record of the rebuilt list reached, and the end of the list.
  int cursor_ = 0, limit_ = 0;

  // Chessboard steps of the stroke being traced, a record's steps an entry,
  // with the steps and direction sums of the entries before it.
  struct StepRun {
    std::int16_t ux, uy;
    std::int32_t count;
    long long before, beforeX, beforeY;
  };
  std::vector<StepRun> runs_;  // kRebuiltCapacity: no more entries than records of the working list
  int runCount_ = 0;
  long long stepCount_ = 0;
  struct Ends { std::int16_t sx, sy, ex, ey; };
  std::array<Ends, 65> ends_{};
  int endSlot_ = 0;
  int samplesPerStroke_ = 8;
  static constexpr int kMaxSamples = 8;  // samplesPerStroke_ is never more
  std::int32_t positionScale_ = 0;
  FeatureVector features_;
};

// Normalisation and features of one point list, without tables: what the
// table builder needs of a sample.
struct SampleFeatures {
  int status = 0;  // 1, or the check's result
  int strokeCount = 0;
  int dotCount = 0;
  std::vector<std::int16_t> features;  // FeatureLength(strokeCount) values
  std::vector<PenPoint> normalized;    // the rebuilt point list
};
SampleFeatures ComputeFeatures(std::span<const PenPoint> points);

}  // namespace norvel
