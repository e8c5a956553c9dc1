// The first stage of a recognition: the check of a point list and the
// normalisation of its strokes (normalize.cpp). The points come in; what the
// stage leaves is NormalizedInk, the rebuilt point list with its counts and
// the input's box, which the feature extraction takes.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "recognizer/norvel_core.h"

namespace norvel {

// Half-up rounding of non-negative values; negative values are truncated.
std::int16_t RoundHalfUp(double v);

// The smallest and largest x and y of a point list.
struct InkBox {
  std::int32_t MinX, MaxX, MinY, MaxY;
};

// The measures of the last stroke normalised, in input coordinates.
struct StrokeState {
  int span = 0;  // records before its pen-up
  std::int16_t minX = 0, minY = 0;
  double width = 0, height = 0;
};

// What the outline test measured of the last stroke it took.
struct OutlineMeasures {
  int outlineCount = 0;
  int interiorSum = 0;
  double fillRatio = 0, meanTurnAll = 0, meanPairAll = 0, meanTurnPart = 0, meanPairPart = 0;
};

// The normalised strokes: the rebuilt point list (each stroke's repeated
// positions left out, a small round stroke replaced by its outline), how
// many strokes it has and how many of them became outlines (dot strokes),
// and the box of the input as it came.
struct NormalizedInk {
  int strokeCount;
  int dotCount;
  InkBox inputBox;
  std::span<const PenPoint> rebuilt;
};

// The check and the normalisation, with fixed buffers: a call obtains no
// memory.
class Normalizer {
 public:
  Normalizer();

  // Checks a point list and normalises its strokes. With tables, the stroke
  // count must have centroids and symbol records there; without, only the
  // list itself is checked (table building). Returns 1, -5, -4 or 0 (a check
  // failed: too many strokes or points, no tables). A list refused for its
  // length or its pen-ups changes nothing; one refused for its stroke count
  // leaves that count, the input's count, box and copy, and the working list
  // holding the input (each pen-up at the position of the record before it).
  int Normalize(int count, const PenPoint* points, const PatternTables* tables);

  // What the normalisation left for the features (after a call that
  // returned 1).
  NormalizedInk Ink() const { return {strokeCount_, dotCount_, inputBox_, Rebuilt()}; }

  int StrokeCount() const { return strokeCount_; }
  // The library counts here the stroke count it is loading tables for, which
  // a call refused before the count is taken then reports.
  void SetStrokeCount(int k) { strokeCount_ = k; }
  int InputCount() const { return inputCount_; }
  int RebuiltCount() const { return rebuiltCount_; }
  int DotCount() const { return dotCount_; }
  const InkBox& InputBox() const { return inputBox_; }
  std::span<const PenPoint> Original() const { return {original_.data(), static_cast<std::size_t>(inputCount_)}; }
  std::span<const PenPoint> Rebuilt() const { return {work_.data(), static_cast<std::size_t>(rebuiltCount_)}; }

  // Steps of the normalisation, exposed for tests: the last stroke's
  // measures and its points in stroke coordinates, and the outline test.
  const StrokeState& LastStroke() const { return stroke_; }
  std::span<const PenPoint> NormStroke() const { return {norm_.data(), static_cast<std::size_t>(normCount_)}; }
  // Runs the outline replacement on a stroke given in stroke coordinates
  // (last record a pen-up), as normalisation does; returns true when replaced.
  bool ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height);
  const OutlineMeasures& LastOutline() const { return outline_; }

 private:
  void NormalizeStroke();
  bool TryOutline();
  void DrawGridLine(int x0, int y0, int x1, int y1);
  bool TraceGridContour();

  int strokeCount_ = 0;
  int inputCount_ = 0;
  int rebuiltCount_ = 0;
  int dotCount_ = 0;
  InkBox inputBox_{};

  std::vector<PenPoint> work_;      // kRebuiltCapacity: the rebuilt list (a refused list: its input)
  std::vector<PenPoint> original_;  // kMaxInputPoints
  std::vector<PenPoint> norm_;      // kMaxInputPoints
  std::vector<int> places_;         // kMaxInputPoints, the outline test's point places
  int normCount_ = 0;
  int cursor_ = 0;  // the first record of the stroke in hand
  StrokeState stroke_;

  static constexpr int kGrid = 20;  // strokes of at most 17 x 17 cells plus margins
  std::int16_t grid_[kGrid][kGrid]{};
  std::vector<PenPoint> outlinePts_;  // kOutlineCapacity
  int outlineCount_ = 0;
  OutlineMeasures outline_;
};

}  // namespace norvel
