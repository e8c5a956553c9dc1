// The third stage: the two-stage search (search.cpp). The features come in,
// with the tables of their stroke count; what the stage hands on is
// MatchedCandidates, the candidates by character, which the report ranks.
// The search computes its distances through the distance unit of the
// processor (distance_unit.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recognizer/distance_unit.h"
#include "recognizer/features.h"
#include "recognizer/norvel_core.h"

namespace norvel {

// One candidate: a character and the smallest distance of its records.
struct Candidate {
  std::int32_t Total;
  std::int32_t DirDistance;
  std::int32_t PosDistance;
  std::int32_t CodeCount;
  std::int32_t Codes[5];
  std::int32_t Strokes;
  std::int32_t Kind;
};

class Search;

// What a matching found, as the search hands it to the report: the number of
// candidates, their Totals in the order they were made, and each candidate
// whole (its identity, kind and both parts of its distance), which the search
// finishes when asked for it, so that a call finishes only the few it
// reports. Read-only: nothing read through it changes the search. It reads
// the search's own buffers, never the features' or the normalisation's, so
// it stands until the search's next matching whatever the other stages do
// meanwhile.
class MatchedCandidates {
 public:
  MatchedCandidates() = default;
  int Count() const { return count_; }
  // The Totals, in candidate order.
  std::span<const std::int32_t> Totals() const { return {totals_, static_cast<std::size_t>(count_)}; }
  // Candidate i, 0 <= i < Count(), finished.
  Candidate At(int i) const;

 private:
  friend class Search;
  MatchedCandidates(const Search* search, const std::int32_t* totals, int count)
      : search_(search), totals_(totals), count_(count) {}
  const Search* search_ = nullptr;
  const std::int32_t* totals_ = nullptr;
  int count_ = 0;
};

// The search, with buffers sized once per table set (Reserve): a call
// obtains no memory.
class Search {
 public:
  // Sizes the distance and candidate arrays for a table set.
  void Reserve(const PatternTables& t);

  // The two-stage matching of the features against the tables of their
  // stroke count. reference: the plain distance loop and the nearest
  // centroid looked for anew in each pass, as the matching is defined;
  // otherwise the distance unit's routines and the centroids ordered once.
  // Both give the same candidates in the same order.
  MatchedCandidates Match(const PatternTables& t, const FeatureVector& f, bool reference);
  // The candidates of a scan of every selected record (no centroid stage),
  // the distances of each list of records in one batch, the records then
  // offered in table order; for measurements only.
  MatchedCandidates MatchAll(const PatternTables& t, const FeatureVector& f, bool reference);
  // What the last matching found.
  MatchedCandidates Matched() const { return {this, candidateTotals_.data(), count_}; }

  // Index of the first smallest distance among the first n centroids.
  int NearestCentroid(int n) const;
  std::vector<std::int32_t>& CentroidDistances() { return distances_; }

 private:
  friend class MatchedCandidates;
  // Candidate i of the last matching, finished.
  Candidate Finished(int i) const;
  Candidate FinishedFromState(int i) const;
  void Compare(const StrokeTables& st, const std::int16_t* f, int s, int& n);
  int MatchReference(const StrokeTables& st, const FeatureVector& f);
  void EnsureRoom(const PatternTables& t, const StrokeTables& st);
  bool StartFastPath(const StrokeTables& st, const FeatureVector& f, bool reference);
  void SetWeights(int strokes);
  void PrepareFeatures(const StrokeTables& st, const FeatureVector& f);
  void ResetCandidates();
  MatchedCandidates Nothing();
  MatchedCandidates Finish(int n);
  MatchedCandidates FinishCandidates(const StrokeTables& st, int n);
  void CompareFast(int at, int id, std::int32_t total, int& n);
  void CompareJumping(int at, int id, std::int32_t total, int& n);
  void CompareWithExcluded(const StrokeTables& st, int first, int count, int& n);
  // The weighted totals of count records of the packed order from first on.
  void RunTotals(const StrokeTables& st, int first, int count, std::int32_t* out) const;
  // CompareFast (kJumping: CompareJumping) over the records of the packed
  // order first .. first + count - 1.
  template <bool kJumping>
  void CompareRun(const StrokeTables& st, int first, int count, int& n);
  bool OfferRuns(const StrokeTables& st, const RunSpan* runs, int runCount, int cap, int& n);

  std::vector<std::int32_t> distances_;  // centroids + kBatch: a last group is written whole
  std::vector<Candidate> candidates_;
  std::vector<int> seen_;  // per centroid: cluster searched in this call (reference path)
  std::vector<std::uint32_t> keys_;  // per centroid: distance << 15 | number, for ordering
  std::vector<std::uint32_t> closeKeys_;  // the keys that may be among the 21 smallest (kBatch more room)
  std::vector<std::uint32_t> ranks_;      // the ranks of such keys
  // Per feature value: 1 for direction values, 4 for position values (the
  // total of a record); ones_ 1 for every value (a centroid's distance); 0 in
  // the padding.
  std::array<std::int16_t, kPaddedFeatureValues> weights_{};
  std::array<std::int16_t, kPaddedFeatureValues> ones_{};
  int weightsFor_ = 0;  // the stroke count weights_ is set for
  // The features as bytes (value + 128) in the layouts of the byte copies
  // of the records and of the centroids, when this call can use them.
  alignas(32) std::array<std::uint8_t, kPaddedFeatureBytes> featureBytes_{};
  // Per 8 bytes of a record's steps of 32: 1 for direction values, 4 for
  // position values and the padding after them, 0 past the record.
  alignas(32) std::array<std::uint64_t, kPaddedFeatureBytes / 8> byteWeights_{};
  alignas(32) std::array<std::uint64_t, kPaddedFeatureBytes / 8> centroidByteWeights_{};  // 1, then 0
  bool useBytes_ = false;
  // The features the fast matching compares with (PackedStride of them),
  // kept for the split of the finished candidates' distances.
  std::array<std::int16_t, kPaddedFeatureValues> matched_{};
  // Per identity number in this call (IdentityState); identitiesUsed_ below
  // lists the numbers set, in candidate order.
  static constexpr IdentityState kFreshIdentity{INT32_MAX, -1, 0, 0};
  std::vector<IdentityState> identityState_;
  std::vector<int> identitiesUsed_;
  int identitiesSet_ = 0;  // the identities the last fast matching set (as many as its candidates)
  // What the last matching found: its candidates' Totals, how many, and
  // whether they are finished from the identities' states (the fast path)
  // rather than held whole in candidates_ (the reference path); the tables
  // it matched.
  std::vector<std::int32_t> candidateTotals_;
  int count_ = 0;
  bool fromStates_ = false;
  const StrokeTables* matchedTables_ = nullptr;
  std::vector<std::int32_t> totals_;          // weighted totals of the run in hand
  std::vector<std::int32_t> excludedTotals_;  // and of the excluded records merged with it in the first pass
  std::vector<int> survivors_;                // places of the run whose totals pass the first look
  // Open-addressing index of the candidates by identity (reference path).
  std::vector<int> hash_;
  std::vector<std::size_t> hashUsed_;
};

inline Candidate MatchedCandidates::At(int i) const { return search_->Finished(i); }

}  // namespace norvel
