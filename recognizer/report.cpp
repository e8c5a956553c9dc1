// The report (Reporter): the ranked result records of the candidates (the
// ten of the smallest Totals, or the codes of a symbol of several
// characters), each reported candidate completed from the records that made
// it.
#include "recognizer/report.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

#include "recognizer/distance_unit.h"

namespace norvel {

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

// The head: the identity's words, the kind of the record that made the
// candidate. The position part of the distance from the values of the
// record that gave the Total; the direction part is what the rest of its
// total leaves (the total is the exact sum of both, and the best total of
// the candidate's identity stays as matched while the report marks the
// Totals).
// The identity's words are copied over the candidate's as they lie.
static_assert(offsetof(Candidate, Kind) - offsetof(Candidate, CodeCount) ==
              offsetof(StrokeTables::Head, Kind) - offsetof(StrokeTables::Head, CodeCount));
static_assert(sizeof(StrokeTables::Head) == 8 * sizeof(std::int32_t));

void CompleteCandidate(const MatchedCandidates& found, int i) {
  const int strokes = found.strokeCount;
  const int dirLen = DirectionLength(strokes);
  Candidate& c = found.candidates[static_cast<std::size_t>(i)];
  const int id = found.identities[static_cast<std::size_t>(i)];
  const IdentityState& state = found.states[static_cast<std::size_t>(id)];
  std::memcpy(&c.CodeCount, &found.heads[id], sizeof(StrokeTables::Head));
  c.Kind = found.kinds[state.firstAt];
  const std::ptrdiff_t at = state.bestAt;
  const int posLen = 4 * strokes;
  if (found.packedBytes != nullptr) {
    // The byte copy the matching has just read, rather than the 16-bit values
    // no call reads otherwise (value + 128 on both sides leaves each
    // difference as it is). The position values start on a 16-byte step of
    // the record, which is padded with zeros to a multiple of 16, as are the
    // features.
    c.PosDistance = ByteDistance(found.packedBytes + at * RecordByteStride(strokes) + dirLen,
                                 found.featureBytes + dirLen, posLen);
  } else {
    c.PosDistance = L1DistanceScalar(found.packed + at * found.packedStride + dirLen, found.features + dirLen, posLen);
  }
  c.DirDistance = state.best - 4 * c.PosDistance;
}

void CompleteCandidates(MatchedCandidates& found) {
  if (!found.pending) return;
  for (int i = 0; i < found.count; ++i) CompleteCandidate(found, i);
  found.pending = false;
}

namespace {

// Index of the first smallest Total among the first n candidates.
int BestCandidate(const Candidate* candidates, int n) {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (candidates[static_cast<std::size_t>(i)].Total < best) {
      best = candidates[static_cast<std::size_t>(i)].Total;
      index = i;
    }
  return index;
}

}  // namespace

void Reporter::Reserve(const PatternTables& t) { Grow(std::max(t.MaxSymbols(), 1)); }

// Room for the keys of c candidates and a group of 16 past them, and for
// their ranks.
void Reporter::Grow(int c) {
  if (keys_.size() >= static_cast<std::size_t>(c + 2 * kBatch)) return;
  keys_.resize(static_cast<std::size_t>(c + 2 * kBatch));
  ranks_.resize(static_cast<std::size_t>(c + kBatch));
}

// The first r picks of BestCandidate over the c candidates, in order, written
// to picks (room for r + 1); returns how many it placed (fewer when fewer
// candidates lie below the reported mark). Keys of Total and number in one
// word make the order one integer comparison; the smallest of 16 groups of
// keys bound the r smallest (the r smallest of those minima are as many
// different keys, so the r-th smallest key is at most the largest of them),
// and the ranks among the keys under the bound give each pick its place.
int Reporter::PickSmallestTotals(const MatchedCandidates& found, int c, int r, int* picks) {
  constexpr int kGroups = 16;  // as KthOf16 takes
  // A candidate's number fits the 16 bits below its Total: there are no more
  // candidates than records of one stroke count, which the index counts in
  // 16 signed bits; and the Totals that count lie below the mark, 15 bits.
  static_assert(sizeof(PatternIndexEntry::SymbolCount) <= 2);
  static_assert(kReportedMark < 0x8000);
  std::uint32_t* keys = keys_.data();
  const DistanceUnit& unit = Unit();
  if (unit.reportKeys != nullptr && c >= 2 * kGroups) {
    std::array<std::uint32_t, kGroups> low;
    unit.reportKeys(found.candidates, c, keys, low.data());
    return PlaceByRank(unit.keepKeysUpTo(keys, c, unit.kthOf16(low.data(), r)), r, picks);
  }
  for (int i = 0; i < c; ++i) {
    const std::int32_t total = found.candidates[static_cast<std::size_t>(i)].Total;
    const bool counts = total >= 0 && total < kReportedMark;
    keys[i] = counts ? static_cast<std::uint32_t>(total) << 16 | static_cast<std::uint32_t>(i) : UINT32_MAX;
  }
  int kept = c;
  if (c >= 2 * kGroups) {
    // Group g: the keys of numbers g, g + 16, g + 32, ...
    std::fill_n(keys + c, kGroups, UINT32_MAX);
    std::array<std::uint32_t, kGroups> low;
    low.fill(UINT32_MAX);
    for (int i = 0; i < c; i += kGroups)
      for (int g = 0; g < kGroups; ++g)
        low[static_cast<std::size_t>(g)] = std::min(low[static_cast<std::size_t>(g)], keys[i + g]);
    const std::uint32_t bound = unit.kthOf16(low.data(), r);
    kept = 0;
    for (int i = 0; i < c; ++i) {
      keys[kept] = keys[i];
      kept += keys[i] <= bound;
    }
  }
  return PlaceByRank(kept, r, picks);
}

// The picks from the n keys at the front of keys_: each key's rank
// among them is its place, those of rank r and more (and all ones) go to the
// spare place picks[r]. The keys differ but for all ones, which rank after
// every other key, so the places below r that are filled are the first ones;
// returns how many.
int Reporter::PlaceByRank(int n, int r, int* picks) {
  std::uint32_t* keys = keys_.data();
  std::fill_n(keys + n, kBatch, UINT32_MAX);
  Unit().keyRanks(keys, n, ranks_.data());
  int placed = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t rank = ranks_[static_cast<std::size_t>(i)];
    const bool shown = keys[i] != UINT32_MAX && rank < static_cast<std::uint32_t>(r);
    picks[shown ? static_cast<int>(rank) : r] = static_cast<int>(keys[i] & 0xFFFF);
    placed += shown;
  }
  return placed;
}

int Reporter::Write(MatchedCandidates& found, int c, RecognitionResult* results, bool reference) {
  // BestCandidate picks, while candidates below the reported mark remain,
  // the smallest Total (the first of equal ones) and marks it: the picks run
  // in the order of (Total, index) over those candidates.
  // PickSmallestTotals finds the first ten of that order at once; the picks
  // after those it placed come from BestCandidate. The reference path takes
  // every pick from BestCandidate, as the choice is defined.
  // A table set the report was not sized for gets its room here.
  if (keys_.size() < static_cast<std::size_t>(c + 2 * kBatch)) [[unlikely]]
    Grow(c);
  Candidate* candidates = found.candidates;
  const bool pending = found.pending;
  const int r = std::min(c, kMaxReported);
  std::array<int, kMaxReported + 1> picks;  // one spare place
  const int picked = reference ? 0 : PickSmallestTotals(found, c, r, picks.data());
  const int first = picked > 0 ? picks[0] : BestCandidate(candidates, c);
  if (pending) CompleteCandidate(found, first);
  const Candidate& top = candidates[static_cast<std::size_t>(first)];
  if (top.CodeCount > 1) {
    // A symbol of several characters; a record holds five codes at most.
    const int codes = std::min<std::int32_t>(top.CodeCount, 5);
    results[0].Score = top.Total;
    for (int i = 0; i < codes; ++i) WriteCodeText(results[i].Name, static_cast<std::uint16_t>(top.Codes[i]));
    return 20 + codes;
  }
  for (int i = 0; i < r; ++i) {
    const int index = i < picked ? picks[static_cast<std::size_t>(i)] : BestCandidate(candidates, c);
    if (pending) CompleteCandidate(found, index);
    Candidate& b = candidates[static_cast<std::size_t>(index)];
    WriteCodeText(results[i].Name, static_cast<std::uint16_t>(b.Codes[0]));
    results[i].Score = b.Total;
    results[i].Aux[0] = static_cast<std::int16_t>(b.DirDistance);
    results[i].Aux[1] = static_cast<std::int16_t>(b.PosDistance);
    results[i].Aux[2] = 0;
    results[i].Kind = static_cast<std::int16_t>(b.Kind);
    b.Total = kReportedMark;
  }
  return r;
}

void WriteCodeText(char* name, std::uint16_t code) {
  const auto hi = static_cast<char>(code >> 8), lo = static_cast<char>(code & 0xFF);
  if (hi != 0) {
    name[0] = hi;
    name[1] = lo;
  } else {
    name[0] = lo;
    name[1] = 0;
  }
  name[2] = 0;
  name[3] = 0;
}

}  // namespace norvel
