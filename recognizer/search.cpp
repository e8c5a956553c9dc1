// The two-stage search (Search): the centroids' distances to the features,
// then the records of the clusters of the nearest centroids (and the
// excluded and dot records) offered to the candidates by character. The
// reference path does it as it is defined; the fast path takes the distance
// unit's vector routines and keeps its state per identity number, with the
// same candidates in the same order.
#include "recognizer/search.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

#include "recognizer/distance_unit.h"

namespace norvel {

namespace {

std::uint32_t IdentityHash(const std::int16_t* w) {
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < 7; ++i) {
    h ^= static_cast<std::uint16_t>(w[i]);
    h *= 16777619u;
  }
  return h;
}

bool SameIdentity(const Candidate& c, const std::int16_t* w) {
  if (c.CodeCount != w[0]) return false;
  for (int i = 0; i < 5; ++i)
    if (c.Codes[i] != w[1 + i]) return false;
  return c.Strokes == w[6];
}

}  // namespace

// ------------------------------------------------------------------ matching

void Search::Reserve(const PatternTables& t) {
  const int c = std::max(t.MaxCentroids(), 1);
  const int s = std::max(t.MaxSymbols(), 1);
  if (static_cast<int>(distances_.size()) < c + kBatch) distances_.resize(static_cast<std::size_t>(c + kBatch));
  if (static_cast<int>(seen_.size()) < c) seen_.resize(static_cast<std::size_t>(c));
  if (static_cast<int>(keys_.size()) < c) {
    keys_.resize(static_cast<std::size_t>(c));
    closeKeys_.resize(static_cast<std::size_t>(c + kBatch));
  }
  if (static_cast<int>(totals_.size()) < s + kBatch) {
    totals_.resize(static_cast<std::size_t>(s + kBatch));
    excludedTotals_.resize(static_cast<std::size_t>(s + kBatch));
    survivors_.resize(static_cast<std::size_t>(s + kBatch));
  }
  if (static_cast<int>(candidates_.size()) < s) {
    candidates_.resize(static_cast<std::size_t>(s));
    candidateTotals_.resize(static_cast<std::size_t>(s + 2 * kBatch));  // the report's keys read groups of 16
    identitiesUsed_.resize(static_cast<std::size_t>(s));
    std::size_t slots = 1;
    while (slots < 2u * static_cast<std::size_t>(s)) slots <<= 1;
    hash_.assign(slots, -1);
    hashUsed_.reserve(static_cast<std::size_t>(s));
  }
  if (ranks_.size() < static_cast<std::size_t>(c + kBatch)) ranks_.resize(static_cast<std::size_t>(c + kBatch));
}

int Search::NearestCentroid(int n) const {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (distances_[i] < best) {
      best = distances_[i];
      index = i;
    }
  return index;
}

void Search::Compare(const StrokeTables& st, const std::int16_t* f, int s, int& n) {
  const int k = st.strokes;
  const std::int16_t* rec = st.Symbol(s);
  const std::int32_t dir = L1DistanceScalar(rec + kSymbolHeadWords, f, DirectionLength(k));
  const std::int32_t pos = L1DistanceScalar(rec + kSymbolHeadWords + DirectionLength(k), f + DirectionLength(k), 4 * k);
  const std::int32_t total = dir + 4 * pos;
  const std::int16_t* id = rec + 1;
  const std::size_t mask = hash_.size() - 1;
  std::size_t slot = IdentityHash(id) & mask;
  while (hash_[slot] >= 0) {
    const int at = hash_[slot];
    Candidate& c = candidates_[at];
    if (SameIdentity(c, id)) {
      if (total < c.Total) {
        c.Total = total;
        candidateTotals_[at] = total;
        c.DirDistance = dir;
        c.PosDistance = pos;
      }
      return;
    }
    slot = (slot + 1) & mask;
  }
  if (n >= static_cast<int>(candidates_.size())) return;
  Candidate& c = candidates_[n];
  c.Total = total;
  candidateTotals_[n] = total;
  c.DirDistance = dir;
  c.PosDistance = pos;
  c.CodeCount = id[0];
  for (int i = 0; i < 5; ++i) c.Codes[i] = id[1 + i];
  c.Strokes = id[6];
  c.Kind = rec[8];
  hash_[slot] = n;
  hashUsed_.push_back(slot);
  ++n;
}

// Compare with the distances of the vector unit and the candidate found by
// the record's identity number instead of the hash probe: the same candidates
// in the same order. total is the weighted distance (direction values 1,
// position values 4) of the record at place `at` of the packed order, id its
// identity number; the identity's state keeps what the report later takes
// the candidate's head and the two parts of its distance from
// (UpdateIdentity).
inline void Search::CompareFast(int at, int id, std::int32_t total, int& n) {
  UpdateIdentity(identityState_.data(), identitiesUsed_.data(), at, id, total, n);
}

// The same with jumps. Faster where records of one identity come in long runs
// and few of them improve on the first, as in the lists of dot and of
// excluded records: the processor then foresees the jumps, while CompareFast
// would wait on each record's writes before it reads the next one's state.
inline void Search::CompareJumping(int at, int id, std::int32_t total, int& n) {
  IdentityState& state = identityState_[static_cast<std::size_t>(id)];
  if (total >= state.best) return;
  state.best = total;
  state.bestAt = at;
  if (state.candidate >= 0) return;
  state.candidate = n;
  state.firstAt = at;
  identitiesUsed_[static_cast<std::size_t>(n)] = id;
  ++n;
}

// The n candidates of a fast matching: their Totals from the bests kept by
// identity; the rest of each candidate is finished when asked for.
MatchedCandidates Search::FinishCandidates(const StrokeTables& st, int n) {
  for (int i = 0; i < n; ++i)
    candidateTotals_[static_cast<std::size_t>(i)] =
        identityState_[static_cast<std::size_t>(identitiesUsed_[static_cast<std::size_t>(i)])].best;
  identitiesSet_ = n;
  count_ = n;
  fromStates_ = true;
  matchedTables_ = &st;
  return Matched();
}

// The n candidates of the reference path, every field filled (their Totals
// kept beside them too, as the report reads them).
MatchedCandidates Search::Finish(int n) {
  count_ = n;
  fromStates_ = false;
  return Matched();
}

namespace {

// The sum of |a[k] - b[k]| over n bytes: on x86-64 the lane helper, whose
// steps of 16 read the zeros both hold from n to the next multiple of 16.
std::int32_t ByteDistance(const std::uint8_t* a, const std::uint8_t* b, int n) {
#if NORVEL_X86
  return ByteDistance128(a, b, n);
#else
  std::int32_t sum = 0;
  for (int k = 0; k < n; ++k) sum += a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
  return sum;
#endif
}

}  // namespace

// The identity's words are copied over the candidate's as they lie.
static_assert(offsetof(Candidate, Kind) - offsetof(Candidate, CodeCount) ==
              offsetof(StrokeTables::Head, Kind) - offsetof(StrokeTables::Head, CodeCount));
static_assert(sizeof(StrokeTables::Head) == 8 * sizeof(std::int32_t));

// A candidate of the fast path finished: the head from its identity, the
// kind of the record that made it, its Total the best of its identity. The
// position part of the distance comes from the values of the record that
// gave that Total; the direction part is what the rest of the Total leaves
// (the Total is the exact sum of both).
Candidate Search::Finished(int i) const {
  if (!fromStates_) return candidates_[static_cast<std::size_t>(i)];
  return FinishedFromState(i);
}

// The candidate is made where it is returned: made in a local and copied out
// whole, its head's two wide stores and the kind's narrow one over them
// would be read back in wide loads that the processor cannot forward.
Candidate Search::FinishedFromState(int i) const {
  const StrokeTables& st = *matchedTables_;
  const int strokes = st.strokes;
  const int dirLen = DirectionLength(strokes);
  const int id = identitiesUsed_[static_cast<std::size_t>(i)];
  const IdentityState& state = identityState_[static_cast<std::size_t>(id)];
  Candidate c;
  std::memcpy(&c.CodeCount, &st.identityHeads[static_cast<std::size_t>(id)], sizeof(StrokeTables::Head));
  c.Kind = st.packedKinds[static_cast<std::size_t>(state.firstAt)];
  c.Total = state.best;
  const std::ptrdiff_t at = state.bestAt;
  const int posLen = 4 * strokes;
  if (useBytes_) {
    // The byte copy the matching has just read, rather than the 16-bit values
    // no call reads otherwise (value + 128 on both sides leaves each
    // difference as it is). The position values start on a 16-byte step of
    // the record, which is padded with zeros to a multiple of 16, as are the
    // features.
    c.PosDistance = ByteDistance(st.packedBytes.data() + at * RecordByteStride(strokes) + dirLen,
                                 featureBytes_.data() + dirLen, posLen);
  } else {
    c.PosDistance = L1DistanceScalar(st.packed.data() + at * PackedStride(strokes) + dirLen, matched_.data() + dirLen,
                                     posLen);
  }
  c.DirDistance = state.best - 4 * c.PosDistance;
  return c;
}

void Search::RunTotals(const StrokeTables& st, int first, int count, std::int32_t* out) const {
  if (useBytes_) {
    const int stride = RecordByteStride(st.strokes);
    Unit().recordTotals(st.packedBytes.data() + static_cast<std::ptrdiff_t>(first) * stride, count, st.strokes,
                        featureBytes_.data(), byteWeights_.data(), out);
  } else {
    const int stride = PackedStride(st.strokes);
    Unit().totals(st.packed.data() + static_cast<std::ptrdiff_t>(first) * stride, count, stride, matched_.data(),
                  weights_.data(), out);
  }
}

// The runs through the vector unit's routine, when it has one for these
// records; false, with nothing done, when it has not.
bool Search::OfferRuns(const StrokeTables& st, const RunSpan* runs, int runCount, int cap, int& n) {
  const DistanceUnit& unit = Unit();
  if (!useBytes_ || unit.clusterRuns == nullptr) return false;
  const int made = unit.clusterRuns(st.strokes, st.packedBytes.data(), runs, runCount, featureBytes_.data(),
                                    byteWeights_.data(), st.packedIdentity.data(), identityState_.data(),
                                    identitiesUsed_.data(), n, cap, survivors_.data(), totals_.data());
  if (made < 0) return false;
  n = made;
  return true;
}

template <bool kJumping>
void Search::CompareRun(const StrokeTables& st, int first, int count, int& n) {
  if (!kJumping) {
    const RunSpan run{first, count};
    if (OfferRuns(st, &run, 1, INT32_MAX, n)) return;
  }
  std::int32_t* totals = totals_.data();
  RunTotals(st, first, count, totals);
  // Most records neither make nor improve a candidate: a look at the best
  // total of their character settles them. The bests only fall while the
  // survivors are compared, so CompareFast compares again.
  int* survivors = survivors_.data();
  const int* ids = st.packedIdentity.data() + first;
  static_assert(sizeof(IdentityState) == 4 * sizeof(std::int32_t) && offsetof(IdentityState, best) == 0);
  const int survivorCount = Unit().survivors(totals, ids, &identityState_.data()->best, count, survivors);
  for (int j = 0; j < survivorCount; ++j) {
    const int i = survivors[j];
    if constexpr (kJumping) CompareJumping(first + i, ids[i], totals[i], n);
    else CompareFast(first + i, ids[i], totals[i], n);
  }
}

void Search::SetWeights(int strokes) {
  if (weightsFor_ == strokes) return;
  const int dirLen = DirectionLength(strokes);
  std::fill(weights_.begin(), weights_.end(), std::int16_t{0});
  std::fill_n(weights_.begin(), dirLen, std::int16_t{1});
  std::fill_n(weights_.begin() + dirLen, 4 * strokes, std::int16_t{4});
  std::fill(ones_.begin(), ones_.end(), std::int16_t{0});
  std::fill_n(ones_.begin(), FeatureLength(strokes), std::int16_t{1});
  std::fill(byteWeights_.begin(), byteWeights_.end(), std::uint64_t{0});
  std::fill_n(byteWeights_.begin(), RecordByteStride(strokes) / 8, std::uint64_t{4});
  std::fill_n(byteWeights_.begin(), dirLen / 8, std::uint64_t{1});
  std::fill(centroidByteWeights_.begin(), centroidByteWeights_.end(), std::uint64_t{0});
  std::fill_n(centroidByteWeights_.begin(), RecordByteStride(strokes) / 8, std::uint64_t{1});
  weightsFor_ = strokes;
}

void Search::ResetCandidates() {
  // The fast matching leaves as many identities used as candidates.
  for (int i = 0; i < identitiesSet_; ++i) {
    const int id = identitiesUsed_[static_cast<std::size_t>(i)];
    identityState_[static_cast<std::size_t>(id)] = kFreshIdentity;
  }
  for (std::size_t slot : hashUsed_) hash_[slot] = -1;
  hashUsed_.clear();
  count_ = 0;
  fromStates_ = false;
  identitiesSet_ = 0;
}

// The matching as it is defined: the plain distance loop, the nearest
// centroid looked for anew in each pass, the candidates found by their
// identity words.
int Search::MatchReference(const StrokeTables& st, const FeatureVector& f) {
  const int centroids = st.centroidCount;
  const int length = FeatureLength(st.strokes);
  const std::int16_t* values = f.values.data();
  for (int i = 0; i < centroids; ++i)
    distances_[static_cast<std::size_t>(i)] = L1DistanceScalar(st.Centroid(i), values, length);
  std::fill_n(seen_.begin(), centroids, 0);
  const int cap = std::min(st.symbolCount, kCandidateCap);
  int n = 0;
  for (int pass = 0; pass < kMatchPasses; ++pass) {
    const int c = NearestCentroid(centroids);
    distances_[static_cast<std::size_t>(c)] = kSearchedMark;
    // Comparing a record a second time changes nothing (an equal Total
    // replaces nothing), so each pass compares only what it adds.
    if (f.dotCount != 0) {
      if (pass == 0)
        for (int s : st.dotRecords) Compare(st, values, s, n);
    } else if (pass == 0) {
      // The cluster's records and the excluded records, in table order.
      const int* a = st.clusterRecords.data() + st.clusterStart[c];
      const int* aEnd = st.clusterRecords.data() + st.clusterStart[c + 1];
      const int* b = st.excludedRecords.data();
      const int* bEnd = b + st.excludedRecords.size();
      while (a != aEnd || b != bEnd) {
        if (b == bEnd || (a != aEnd && *a < *b)) Compare(st, values, *a++, n);
        else Compare(st, values, *b++, n);
      }
    } else if (!seen_[static_cast<std::size_t>(c)]) {
      for (int i = st.clusterStart[c]; i < st.clusterStart[c + 1]; ++i) Compare(st, values, st.clusterRecords[i], n);
    }
    seen_[static_cast<std::size_t>(c)] = 1;
    if (pass > 0 && n >= cap) break;
  }
  return n;
}

// Sized once per table set; a table set the engine was not sized for gets
// its room here.
void Search::EnsureRoom(const PatternTables& t, const StrokeTables& st) {
  const int centroids = st.centroidCount;
  if (static_cast<int>(distances_.size()) < centroids + kBatch || static_cast<int>(seen_.size()) < centroids ||
      static_cast<int>(keys_.size()) < centroids || static_cast<int>(candidates_.size()) < st.symbolCount ||
      static_cast<int>(totals_.size()) < st.symbolCount + kBatch)
    Reserve(t);
}

// The fast path needs the tables' lookups (built together at load); with
// them, the state per identity is sized and the features are prepared.
inline bool Search::StartFastPath(const StrokeTables& st, const FeatureVector& f, bool reference) {
  const auto all = static_cast<std::size_t>(st.symbolCount);
  if (reference || st.identity.size() != all || st.packedAt.size() != all || st.packedIdentity.size() != all ||
      st.packedKinds.size() != all || st.identityHeads.size() != static_cast<std::size_t>(st.identityCount) ||
      st.packedPlace.size() != all ||
      st.excludedBefore.size() != st.clusterRecords.size())
    return false;
  if (static_cast<int>(identityState_.size()) < st.identityCount)
    identityState_.resize(static_cast<std::size_t>(st.identityCount), kFreshIdentity);
  SetWeights(st.strokes);
  PrepareFeatures(st, f);
  return true;
}

// No candidates, what a stroke count without tables finds.
MatchedCandidates Search::Nothing() {
  count_ = 0;
  fromStates_ = false;
  return Matched();
}

MatchedCandidates Search::Match(const PatternTables& t, const FeatureVector& f, bool reference) {
  if (f.strokeCount < 1 || f.strokeCount > kMaxStrokes) return Nothing();
  const StrokeTables& st = t.strokes[f.strokeCount];
  const int strokes = st.strokes;
  const int centroids = st.centroidCount;
  if (centroids == 0 || st.symbolCount == 0) return Nothing();
  EnsureRoom(t, st);
  ResetCandidates();
  if (!StartFastPath(st, f, reference)) return Finish(MatchReference(st, f));
  int n = 0;
  if (f.dotCount != 0) {
    // An input with a dot stroke meets the dot records, all in the first
    // pass, whichever centroid is nearest; the passes after it add nothing.
    // They come after the clusters' and the excluded records in the packed
    // order.
    const int dots = static_cast<int>(st.dotRecords.size());
    if (dots != 0)
      CompareRun<true>(st, st.clusterStart[centroids] + static_cast<int>(st.excludedRecords.size()), dots, n);
    return FinishCandidates(st, n);
  }
  // The centroids' byte copy has the records' layout; its weights are 1.
  if (useBytes_)
    Unit().recordTotals(st.packedCentroidBytes.data(), centroids, strokes, featureBytes_.data(),
                        centroidByteWeights_.data(), distances_.data());
  else
    Unit().totals(st.packedCentroids.data(), centroids, PackedStride(strokes), matched_.data(), ones_.data(),
                  distances_.data());
  // Each pass takes the nearest centroid not searched yet (the first one of
  // equal distances) and marks it searched. While unmarked centroids nearer
  // than the mark remain, that is the next one in the order of (distance,
  // number): the 21 first of that order, put in order by rank, serve the
  // first passes. Keys of distance and number in one word (distances below
  // the mark need 15 bits, centroid numbers 15) make the order one integer
  // comparison.
  const DistanceUnit& unit = Unit();
  const int closeCount = unit.closeKeys(distances_.data(), centroids, keys_.data(), closeKeys_.data());
  // Their order by rank: the keys differ (each holds its centroid's number),
  // so the ranks do; those of rank 21 and more are written to a spare place.
  std::fill_n(closeKeys_.begin() + closeCount, kBatch, UINT32_MAX);
  std::array<std::uint32_t, kMatchPasses + 1> order;
  unit.keyRanks(closeKeys_.data(), closeCount, ranks_.data());
  for (int i = 0; i < closeCount; ++i)
    order[std::min<std::uint32_t>(ranks_[static_cast<std::size_t>(i)], kMatchPasses)] =
        closeKeys_[static_cast<std::size_t>(i)];
  const int sorted = std::min(closeCount, kMatchPasses);
  const int cap = std::min(st.symbolCount, kCandidateCap);
  std::array<int, kMatchPasses> searched;
  for (int pass = 0; pass < kMatchPasses; ++pass) {
    if (pass == 1 && sorted == kMatchPasses) {
      // The other clusters in one call, the centroid order being known.
      std::array<RunSpan, kMatchPasses - 1> runs;
      for (int p = 1; p < kMatchPasses; ++p) {
        const int c = static_cast<int>(order[static_cast<std::size_t>(p)] & 0x7FFF);
        runs[static_cast<std::size_t>(p - 1)] = {st.clusterStart[c], st.clusterStart[c + 1] - st.clusterStart[c]};
      }
      if (OfferRuns(st, runs.data(), kMatchPasses - 1, cap, n)) break;
    }
    int c;
    if (pass < sorted) {
      c = static_cast<int>(order[static_cast<std::size_t>(pass)] & 0x7FFF);
    } else {
      // No unmarked centroid is nearer than the mark: the nearest is one
      // already searched (the first of them), unless an unmarked one lies at
      // the mark exactly. A searched one changes nothing, now or in any later
      // pass, since its distance stays the mark.
      c = NearestCentroid(centroids);
      if (std::find(searched.begin(), searched.begin() + pass, c) != searched.begin() + pass) break;
    }
    distances_[static_cast<std::size_t>(c)] = kSearchedMark;
    searched[static_cast<std::size_t>(pass)] = c;
    const int first = st.clusterStart[c], count = st.clusterStart[c + 1] - st.clusterStart[c];
    if (pass > 0 || st.excludedRecords.empty()) {
      CompareRun<false>(st, first, count, n);
    } else {
      CompareWithExcluded(st, first, count, n);
    }
    if (pass > 0 && n >= cap) break;
  }
  return FinishCandidates(st, n);
}

// The cluster's records and the excluded records (right after the clusters
// in the packed order), in table order: the totals of each list in one run,
// then the two merged. The count of candidates is kept in a local while the
// records are offered: the writes of the identity lists cannot then touch
// it, and it stays in a register through the loops.
void Search::CompareWithExcluded(const StrokeTables& st, int first, int count, int& n) {
  const int nb = static_cast<int>(st.excludedRecords.size());
  const int firstB = st.clusterStart[st.centroidCount];
  RunTotals(st, first, count, totals_.data());
  RunTotals(st, firstB, nb, excludedTotals_.data());
  const int* ida = st.packedIdentity.data() + first;
  const int* idb = st.packedIdentity.data() + firstB;
  const std::int32_t* ta = totals_.data();
  const std::int32_t* tb = excludedTotals_.data();
  // Where each of the cluster's records falls among the excluded ones is
  // known from the tables. The excluded records come in long runs of one
  // character, where the jumps are foreseen.
  const int* before = st.excludedBefore.data() + first;
  int made = n;
  int j = 0;
  for (int i = 0; i < count; ++i) {
    for (const int e = before[i]; j < e; ++j) CompareJumping(firstB + j, idb[j], tb[j], made);
    CompareFast(first + i, ida[i], ta[i], made);
  }
  for (; j < nb; ++j) CompareJumping(firstB + j, idb[j], tb[j], made);
  n = made;
}

// The features in the layouts the fast matching reads: the 16-bit values
// (with the zeros after them) and, when every value fits, the bytes.
void Search::PrepareFeatures(const StrokeTables& st, const FeatureVector& f) {
  const int strokes = st.strokes;
  const int length = FeatureLength(strokes);
  std::copy_n(f.values.begin(), PackedStride(strokes), matched_.begin());
  bool fits = !st.packedBytes.empty() && !st.packedCentroidBytes.empty();
  for (int i = 0; i < length; ++i)
    fits &= matched_[static_cast<std::size_t>(i)] >= -128 && matched_[static_cast<std::size_t>(i)] <= 127;
  useBytes_ = fits;
  if (!fits) return;
  // The layout of the byte copies: the values, then zeros as in their padding.
  for (int i = 0; i < length; ++i)
    featureBytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(matched_[static_cast<std::size_t>(i)] + 128);
  std::fill(featureBytes_.begin() + length, featureBytes_.begin() + 32 * RecordByteSteps(strokes), std::uint8_t{0});
}

// The same candidates from every selected record, without the centroid
// stage: the totals of each list of the packed order in one run, then the
// records offered in table order (with jumps: over thousands of records
// most change nothing once their character has a candidate).
MatchedCandidates Search::MatchAll(const PatternTables& t, const FeatureVector& f, bool reference) {
  if (f.strokeCount < 1 || f.strokeCount > kMaxStrokes) return Nothing();
  const StrokeTables& st = t.strokes[f.strokeCount];
  EnsureRoom(t, st);
  ResetCandidates();
  int n = 0;
  const bool dots = f.dotCount != 0;
  if (!StartFastPath(st, f, reference)) {
    for (int s = 0; s < st.symbolCount; ++s) {
      const bool dot = st.Symbol(s)[8] == kDotKind;
      if (dots == dot) Compare(st, f.values.data(), s, n);
    }
    return Finish(n);
  }
  // Packed order: the clusters' records, the excluded ones, the dot ones,
  // then any of a cluster number the table does not have.
  const int dotFirst = st.centroidCount > 0 ? st.clusterStart[st.centroidCount] + static_cast<int>(st.excludedRecords.size())
                                            : static_cast<int>(st.excludedRecords.size());
  const int dotEnd = dotFirst + static_cast<int>(st.dotRecords.size());
  std::int32_t* totals = totals_.data();
  if (dots) {
    RunTotals(st, dotFirst, dotEnd - dotFirst, totals + dotFirst);
  } else {
    RunTotals(st, 0, dotFirst, totals);
    RunTotals(st, dotEnd, st.symbolCount - dotEnd, totals + dotEnd);
  }
  for (int s = 0; s < st.symbolCount; ++s) {
    const int at = st.packedPlace[static_cast<std::size_t>(s)];
    if (dots == (at >= dotFirst && at < dotEnd))
      CompareJumping(at, st.packedIdentity[static_cast<std::size_t>(at)], totals[at], n);
  }
  return FinishCandidates(st, n);
}

}  // namespace norvel
