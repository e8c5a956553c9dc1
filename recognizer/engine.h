// The recognition engine: its four stages, each a type of its own beside
// its file, one after the other. Points come in to the normalisation
// (Normalizer, normalize.h), which leaves the normalised strokes; the
// feature extraction (FeatureExtractor, features.h) makes their features;
// the search (Search, search.h) matches those with the tables and hands on
// what it found; the report (Reporter, report.h) reads that and ranks it
// into the result records. The search and the report compute through the
// distance unit of the processor (distance_unit.h, an instruction set a
// unit), which stands on no stage.
//
// The library and the table builder use the engine as a whole; tests and
// measurements also look at what each stage left.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "recognizer/features.h"
#include "recognizer/normalize.h"
#include "recognizer/norvel_core.h"
#include "recognizer/report.h"
#include "recognizer/search.h"

namespace norvel {

// The working state of one recognition or registration: the stages, each
// with fixed-size buffers, so that a call obtains no memory (the search's
// and the report's are sized once per table set by Reserve).
class Engine {
 public:
  // Checks and normalises a point list and extracts its features. With
  // tables, the stroke count must have centroids and symbol records there;
  // without, only the list itself is checked (table building). Returns 1,
  // -5, -4 or 0 (a check failed: too many strokes or points, no tables).
  int Preprocess(int count, const PenPoint* points, const PatternTables* tables) {
    const int r = normalizer_.Normalize(count, points, tables);
    if (r == kSuccess) extractor_.Extract(normalizer_.Ink());
    return r;
  }

  // Sizes the search's and the report's buffers for a table set.
  void Reserve(const PatternTables& t) {
    search_.Reserve(t);
    reporter_.Reserve(t);
  }
  // True: Match uses the plain distance loop and looks for the nearest
  // centroid anew in each pass, as the matching is defined, and Report looks
  // for the best candidate anew for each record; false (the default): vector
  // distances, the centroids sorted once, the reported candidates chosen in
  // one pass. Both give the same candidates in the same order and the same
  // records.
  bool referencePath = false;
  // The two-stage matching of the last features extracted against the
  // tables of their stroke count; returns the number of candidates.
  int Match(const PatternTables& t) { return search_.Match(t, extractor_.Last(), referencePath).Count(); }
  // The candidates of a scan of every selected record (no centroid stage);
  // for measurements only.
  int MatchAll(const PatternTables& t) { return search_.MatchAll(t, extractor_.Last(), referencePath).Count(); }
  // Writes the ranked records for the first c candidates of the last
  // matching; returns the result value.
  int Report(int c, RecognitionResult* results) { return reporter_.Write(search_.Matched(), c, results, referencePath); }

  // What the normalisation left.
  int StrokeCount() const { return normalizer_.StrokeCount(); }
  // The library's counter over the stroke counts it loads.
  void SetStrokeCount(int k) { normalizer_.SetStrokeCount(k); }
  int InputCount() const { return normalizer_.InputCount(); }
  int RebuiltCount() const { return normalizer_.RebuiltCount(); }
  int DotCount() const { return normalizer_.DotCount(); }
  const InkBox& InputBox() const { return normalizer_.InputBox(); }
  std::span<const PenPoint> Original() const { return normalizer_.Original(); }
  std::span<const PenPoint> Rebuilt() const { return normalizer_.Rebuilt(); }
  // The feature vector of the last extraction, FeatureLength(StrokeCount())
  // values; values the extraction did not write are 0.
  std::span<const std::int16_t> Features() const {
    const int k = StrokeCount() > kMaxStrokes ? kMaxStrokes : StrokeCount();
    return {extractor_.Last().values.data(), static_cast<std::size_t>(FeatureLength(k))};
  }
  int FeatureCount() const { return extractor_.Last().count; }
  // The candidates of the last matching, each finished.
  std::vector<Candidate> Candidates() const {
    const MatchedCandidates found = search_.Matched();
    std::vector<Candidate> all;
    for (int i = 0; i < found.Count(); ++i) all.push_back(found.At(i));
    return all;
  }
  // The centroid distances of the search, and the first smallest of the
  // first n of them (the library's learning computes and marks them too).
  std::vector<std::int32_t>& CentroidDistances() { return search_.CentroidDistances(); }
  int NearestCentroid(int n) const { return search_.NearestCentroid(n); }

  // Steps of the normalisation, exposed for tests.
  const StrokeState& LastStroke() const { return normalizer_.LastStroke(); }
  std::span<const PenPoint> NormStroke() const { return normalizer_.NormStroke(); }
  bool ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height) {
    return normalizer_.ReplaceSmallStroke(stroke, width, height);
  }
  const OutlineMeasures& LastOutline() const { return normalizer_.LastOutline(); }

 private:
  Normalizer normalizer_;
  FeatureExtractor extractor_;
  Search search_;
  Reporter reporter_;
};

}  // namespace norvel
