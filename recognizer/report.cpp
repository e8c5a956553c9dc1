// The report (Reporter): the ranked result records of the candidates (the
// ten of the smallest Totals, or the codes of a symbol of several
// characters).
#include "recognizer/report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "recognizer/distance_unit.h"

namespace norvel {

namespace {

// Index of the first smallest of the first n Totals.
int BestCandidate(const std::int32_t* totals, int n) {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (totals[i] < best) {
      best = totals[i];
      index = i;
    }
  return index;
}

}  // namespace

void Reporter::Reserve(const PatternTables& t) { Grow(std::max(t.MaxSymbols(), 1)); }

// Room for the keys of c candidates and a group of 16 past them, for their
// ranks and for their marked Totals.
void Reporter::Grow(int c) {
  if (keys_.size() >= static_cast<std::size_t>(c + 2 * kBatch)) return;
  keys_.resize(static_cast<std::size_t>(c + 2 * kBatch));
  ranks_.resize(static_cast<std::size_t>(c + kBatch));
  marked_.resize(static_cast<std::size_t>(c));
}

// The first r picks of BestCandidate over the c candidates, in order, written
// to picks (room for r + 1); returns how many it placed (fewer when fewer
// candidates lie below the reported mark). Keys of Total and number in one
// word make the order one integer comparison; the smallest of 16 groups of
// keys bound the r smallest (the r smallest of those minima are as many
// different keys, so the r-th smallest key is at most the largest of them),
// and the ranks among the keys under the bound give each pick its place.
int Reporter::PickSmallestTotals(const std::int32_t* totals, int c, int r, int* picks) {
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
    unit.reportKeys(totals, c, keys, low.data());
    return PlaceByRank(unit.keepKeysUpTo(keys, c, unit.kthOf16(low.data(), r)), r, picks);
  }
  for (int i = 0; i < c; ++i) {
    const std::int32_t total = totals[i];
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

int Reporter::Write(const MatchedCandidates& found, int c, RecognitionResult* results, bool reference) {
  // BestCandidate picks, while candidates below the reported mark remain,
  // the smallest Total (the first of equal ones) and marks it: the picks run
  // in the order of (Total, index) over those candidates.
  // PickSmallestTotals finds the first ten of that order at once; the picks
  // after those it placed come from BestCandidate over the Totals with the
  // placed ones marked. The reference path takes every pick from
  // BestCandidate, as the choice is defined.
  // A table set the report was not sized for gets its room here.
  if (keys_.size() < static_cast<std::size_t>(c + 2 * kBatch)) [[unlikely]]
    Grow(c);
  const std::int32_t* totals = found.Totals().data();
  const int r = std::min(c, kMaxReported);
  std::array<int, kMaxReported + 1> picks;  // one spare place
  const int picked = reference ? 0 : PickSmallestTotals(totals, c, r, picks.data());
  const Candidate top = found.At(picked > 0 ? picks[0] : BestCandidate(totals, c));
  if (top.CodeCount > 1) {
    // A symbol of several characters; a record holds five codes at most.
    const int codes = std::min<std::int32_t>(top.CodeCount, 5);
    results[0].Score = top.Total;
    for (int i = 0; i < codes; ++i) WriteCodeText(results[i].Name, static_cast<std::uint16_t>(top.Codes[i]));
    return 20 + codes;
  }
  std::int32_t* marked = marked_.data();
  if (picked < r) {
    // The Totals as the picks so far leave them, for the picks after those.
    std::copy_n(totals, c, marked);
    for (int i = 0; i < picked; ++i) marked[picks[static_cast<std::size_t>(i)]] = kReportedMark;
  }
  for (int i = 0; i < r; ++i) {
    // The Total the pick saw: a candidate picked again counts as the mark.
    int index;
    std::int32_t total;
    if (i < picked) {
      index = picks[static_cast<std::size_t>(i)];
      total = totals[index];
    } else {
      index = BestCandidate(marked, c);
      total = marked[index];
      marked[index] = kReportedMark;
    }
    const Candidate b = i == 0 ? top : found.At(index);
    WriteCodeText(results[i].Name, static_cast<std::uint16_t>(b.Codes[0]));
    results[i].Score = total;
    results[i].Aux[0] = static_cast<std::int16_t>(b.DirDistance);
    results[i].Aux[1] = static_cast<std::int16_t>(b.PosDistance);
    results[i].Aux[2] = 0;
    results[i].Kind = static_cast<std::int16_t>(b.Kind);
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
