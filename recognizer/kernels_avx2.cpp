// The AVX2 distance unit: the byte copies' sums 32 bytes a step, eight
// records at a time, the records of whole cluster runs filtered and offered
// in registers, and the keys of the centroid and the reported orders ranked
// eight at a time. Every routine is compiled for NORVEL_AVX2_FEATURES, which
// the unit's check asks the processor for.
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "recognizer/distance_unit.h"

#if NORVEL_X86
namespace norvel {

namespace {

NORVEL_AVX2 std::int32_t L1Avx2(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 16 <= n; i += 16)
    acc = _mm256_add_epi32(acc, Step256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), ones));
  return Lanes256(acc) + L1DistanceScalar(a + i, b + i, n - i);
}

}  // namespace

// The weighted distances of count vectors of stride values (a multiple of
// 16, zero-padded; w is 0 in the padding) against f, eight vectors at a time
// so that their sums run side by side and are reduced together.
NORVEL_AVX2 void TotalsAvx2(const std::int16_t* v, int count, int stride, const std::int16_t* f,
                                                const std::int16_t* w, std::int32_t* out) {
  int r = 0;
  for (; r + 8 <= count; r += 8) {
    __m256i acc[8];
    for (auto& a : acc) a = _mm256_setzero_si256();
    const std::int16_t* base = v + static_cast<std::ptrdiff_t>(r) * stride;
    for (int i = 0; i < stride; i += 16) {
      const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + i));
      const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
      for (int j = 0; j < 8; ++j)
        acc[j] = _mm256_add_epi32(
            acc[j], Step256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + j * stride + i)), fv, wv));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r), Reduce8(acc));
  }
  for (; r < count; ++r) {
    __m256i acc = _mm256_setzero_si256();
    const std::int16_t* a = v + static_cast<std::ptrdiff_t>(r) * stride;
    for (int i = 0; i < stride; i += 16)
      acc = _mm256_add_epi32(acc, Step256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + i)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i))));
    out[r] = Lanes256(acc);
  }
}

namespace {

// The byte forms. Records are read eight at a time, count rounded up to a
// multiple of eight: the records past count are read (the copies end with
// kBatch records of zeros) and their totals written, for the caller to
// ignore. Each record's sums stay in 64-bit lanes below 2^31, so the 32-bit
// reduction of Reduce8 adds them exactly (their upper halves are 0).

// The totals of count records of the byte copy (stride bytes each) against
// the features f: per step of 32 bytes the sums of |a - b| over each 8
// bytes, times their weights w (records: 1, 4, or 0 past the record;
// centroids: 1, or 0 past it). The products stay below 2^31 with upper
// halves 0, for Reduce8.
//
// For the stroke counts of most inputs the steps are fixed: kPlain steps of
// weight 1 alone (no weights taken), kMixed weighted ones, and a last part
// of kTail bytes (8 or 16) read without reaching into the next record, whose
// sums take the weights after the steps'.
template <int kPlain, int kMixed, int kTail>
struct FixedSteps {
  static constexpr int kSteps = kPlain + kMixed;
  __m256i fv[kSteps], wv[kSteps];
  __m128i ft, wt;

  NORVEL_AVX2 FixedSteps(const std::uint8_t* f, const std::uint64_t* w) {
    for (int s = 0; s < kSteps; ++s) {
      fv[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 32 * s));
      wv[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * s));
    }
    ft = kTail == 8    ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + 32 * kSteps))
         : kTail == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 32 * kSteps))
                       : _mm_setzero_si128();
    wt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * kSteps));
  }

  // The totals of the eight records from base on.
  NORVEL_AVX2 __m256i Group(const std::uint8_t* base, int stride) const {
    __m256i acc[kBatch];
    for (int j = 0; j < kBatch; ++j) {
      const std::uint8_t* rec = base + static_cast<std::ptrdiff_t>(j) * stride;
      __m256i sum = _mm256_setzero_si256();
      for (int s = 0; s < kSteps; ++s) {
        __m256i d = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rec + 32 * s)), fv[s]);
        if (s >= kPlain) d = _mm256_mul_epu32(d, wv[s]);
        sum = _mm256_add_epi64(sum, d);
      }
      if constexpr (kTail != 0) {
        const __m128i t = kTail == 8 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rec + 32 * kSteps))
                                     : _mm_loadu_si128(reinterpret_cast<const __m128i*>(rec + 32 * kSteps));
        sum = _mm256_add_epi64(sum, _mm256_zextsi128_si256(_mm_mul_epu32(_mm_sad_epu8(t, ft), wt)));
      }
      acc[j] = sum;
    }
    return Reduce8(acc);
  }
};

// The step layouts of records of 1 to 4 strokes, [strokes - 1]: 1 stroke:
// 16 direction bytes, 8 of position values and padding, in one weighted
// step; 2: 32 + 8; 3: 32 + (16 + 16); 4: 64 + 16.
struct StepLayout {
  int plain, mixed, tail;
};
constexpr StepLayout kFixedLayouts[] = {{0, 1, 0}, {1, 0, 8}, {1, 1, 0}, {2, 0, 16}};
constexpr int kFixedStrokes = static_cast<int>(std::size(kFixedLayouts));

// Each layout reads its record's values and padding and no more than its
// stride, its plain steps direction values alone, its tail 8 or 16 bytes.
constexpr bool LayoutsFit() {
  for (int k = 1; k <= kFixedStrokes; ++k) {
    const StepLayout l = kFixedLayouts[k - 1];
    const int covered = 32 * (l.plain + l.mixed) + l.tail;
    const int values = DirectionLength(k) + 8 * ((k + 1) / 2);  // position values padded to 8 bytes
    if (32 * l.plain > DirectionLength(k) || covered < values || covered > RecordByteStride(k)) return false;
    if (l.tail != 0 && l.tail != 8 && l.tail != 16) return false;
  }
  return true;
}
static_assert(LayoutsFit());

template <int kStrokes>
using StepsOf = FixedSteps<kFixedLayouts[kStrokes - 1].plain, kFixedLayouts[kStrokes - 1].mixed,
                           kFixedLayouts[kStrokes - 1].tail>;

// Calls fn with a std::type_identity of the FixedSteps of the stroke count
// and returns true; false, with nothing called, for a stroke count without a
// fixed layout.
template <int kStrokes = 1, typename Fn>
inline bool WithFixedSteps(int strokes, Fn&& fn) {
  if constexpr (kStrokes > kFixedStrokes) {
    return false;
  } else {
    if (strokes != kStrokes) return WithFixedSteps<kStrokes + 1>(strokes, fn);
    fn(std::type_identity<StepsOf<kStrokes>>{});
    return true;
  }
}

template <typename Steps>
NORVEL_AVX2 void RecordTotalsFixedAvx2(const std::uint8_t* v, int count, int stride,
                                                           const std::uint8_t* f, const std::uint64_t* w,
                                                           std::int32_t* out) {
  const Steps steps(f, w);
  for (int r = 0; r < count; r += kBatch)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r),
                        steps.Group(v + static_cast<std::ptrdiff_t>(r) * stride, stride));
}

NORVEL_AVX2 void RecordTotalsAnyAvx2(const std::uint8_t* v, int count, int stride, int steps,
                                                         const std::uint8_t* f, const std::uint64_t* w,
                                                         std::int32_t* out) {
  for (int r = 0; r < count; r += kBatch) {
    __m256i acc[kBatch];
    for (auto& a : acc) a = _mm256_setzero_si256();
    const std::uint8_t* base = v + static_cast<std::ptrdiff_t>(r) * stride;
    for (int s = 0; s < steps; ++s) {
      const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 32 * s));
      const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 4 * s));
      for (int j = 0; j < kBatch; ++j)
        acc[j] = _mm256_add_epi64(
            acc[j], _mm256_mul_epu32(_mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                         base + static_cast<std::ptrdiff_t>(j) * stride + 32 * s)),
                                                     fv),
                                     wv));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r), Reduce8(acc));
  }
}

}  // namespace

NORVEL_AVX2 void RecordTotalsAvx2(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                      const std::uint64_t* w, std::int32_t* out) {
  const int stride = RecordByteStride(strokes);
  const auto fixed = [&](auto steps) {
    RecordTotalsFixedAvx2<typename decltype(steps)::type>(v, count, stride, f, w, out);
  };
  if (!WithFixedSteps(strokes, fixed)) RecordTotalsAnyAvx2(v, count, stride, RecordByteSteps(strokes), f, w, out);
}

namespace {

// For every mask of eight lanes, the numbers of its set lanes in order, a
// byte each: what moves the chosen lanes of a vector to its front.
constexpr std::array<std::uint64_t, 256> MakeLaneLists() {
  std::array<std::uint64_t, 256> t{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t list = 0;
    int at = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if (mask & (1u << lane)) list |= static_cast<std::uint64_t>(lane) << (8 * at++);
    t[mask] = list;
  }
  return t;
}
constexpr std::array<std::uint64_t, 256> kLaneLists = MakeLaneLists();

// Writes the lanes of v chosen by mask to out, one after the other, as one
// store of eight lanes (out has room for eight); returns how many.
NORVEL_AVX2 inline int PackLanes(__m256i v, unsigned mask, std::uint32_t* out) {
  const __m256i order = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kLaneLists[mask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(v, order));
  return __builtin_popcount(mask);
}

}  // namespace

// The places i < count whose total is below the best total of their
// character, best[4 * ids[i]] (the bests lie among other values), in order;
// returns their number. Eight places at a
// time: the bests gathered and compared, the places of the lanes below
// packed to the front of a store (out has room for count + 8); the last
// group reads only the places below count (totals may hold anything there).
NORVEL_AVX2 int SurvivorsAvx2(const std::int32_t* totals, const int* ids,
                                                             const std::int32_t* best, int count, int* out) {
  int n = 0;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  auto* places = reinterpret_cast<std::uint32_t*>(out);
  int i = 0;
  for (; i + kBatch <= count; i += kBatch) {
    const __m256i id = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ids + i));
    const __m256i b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(best), _mm256_slli_epi32(id, 1), 8);
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(totals + i));
    const auto mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(b, t))));
    n += PackLanes(_mm256_add_epi32(_mm256_set1_epi32(i), lanes), mask, places + n);
  }
  if (i < count) {
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i id = _mm256_maskload_epi32(ids + i, valid);
    const __m256i b =
        _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(best), _mm256_slli_epi32(id, 1), valid, 8);
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(totals + i));
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(valid, _mm256_cmpgt_epi32(b, t)))));
    n += PackLanes(_mm256_add_epi32(_mm256_set1_epi32(i), lanes), mask, places + n);
  }
  return n;
}

namespace {

// The records of cluster runs (runs[i]: count records of the byte copy v
// from place first on, their identity numbers at ids + first) offered to the
// states of their identities, run after run, as the totals of
// RecordTotalsAvx2, SurvivorsAvx2 and the updates of the survivors in order
// would: each group of eight records' totals are compared in registers with
// the bests of their identities, and the places and totals of those below
// are packed into places and totals (room for a run's count + 8), then
// offered. No run follows one that leaves cap candidates or more. Returns
// the candidate count.
template <typename Steps>
NORVEL_AVX2 NORVEL_UNPACKED_UPDATES int ClusterRunsFixedAvx2(const std::uint8_t* v, int stride,
                                                                    const RunSpan* runs, int runCount,
                                                                    const std::uint8_t* f, const std::uint64_t* w,
                                                                    const int* ids, IdentityState* states,
                                                                    int* used, int n, int cap, int* places,
                                                                    std::int32_t* totals) {
  const Steps steps(f, w);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int* best = &states->best;
  static_assert(sizeof(IdentityState) == 16 && offsetof(IdentityState, best) == 0);
  auto* placeOut = reinterpret_cast<std::uint32_t*>(places);
  auto* totalOut = reinterpret_cast<std::uint32_t*>(totals);
  for (int run = 0; run < runCount; ++run) {
    const int first = runs[run].first, count = runs[run].count;
    const std::uint8_t* records = v + static_cast<std::ptrdiff_t>(first) * stride;
    const int* runIds = ids + first;
    int survivorCount = 0;
    for (int r = 0; r < count; r += kBatch) {
      const __m256i t = steps.Group(records + static_cast<std::ptrdiff_t>(r) * stride, stride);
      // Only the places below count: the last group's others hold anything.
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - r), lanes);
      const __m256i id = _mm256_maskload_epi32(runIds + r, valid);
      const __m256i b =
          _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), best, _mm256_slli_epi32(id, 2), valid, 4);
      const auto mask = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(valid, _mm256_cmpgt_epi32(b, t)))));
      PackLanes(t, mask, totalOut + survivorCount);
      survivorCount += PackLanes(_mm256_add_epi32(_mm256_set1_epi32(r), lanes), mask, placeOut + survivorCount);
    }
    for (int j = 0; j < survivorCount; ++j) {
      const int i = places[j];
      UpdateIdentity(states, used, first + i, runIds[i], totals[j], n);
    }
    if (n >= cap) break;
  }
  return n;
}

}  // namespace

// The same for the stroke counts with a fixed layout; -1 for the others.
NORVEL_AVX2 int ClusterRunsAvx2(int strokes, const std::uint8_t* v, const RunSpan* runs, int runCount, const std::uint8_t* f,
                    const std::uint64_t* w, const int* ids, IdentityState* states, int* used, int n, int cap,
                    int* places, std::int32_t* totals) {
  const int stride = RecordByteStride(strokes);
  int made = -1;
  const auto fixed = [&](auto steps) {
    made = ClusterRunsFixedAvx2<typename decltype(steps)::type>(v, stride, runs, runCount, f, w, ids, states, used, n,
                                                                cap, places, totals);
  };
  WithFixedSteps(strokes, fixed);
  return made;
}

namespace {

// Ranks of up to 8 * G keys (G groups of eight, padded with all ones) among
// the n keys: each key compared with all groups at once, the groups' counts
// kept in registers. Unsigned order is the signed order of the keys with
// their top bit flipped.
template <int G>
NORVEL_AVX2 inline void RankGroupsAvx2(const std::uint32_t* mine, const std::uint32_t* v, int n,
                                                           __m256i* ranks) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  __m256i flipped[G];
  for (int g = 0; g < G; ++g) {
    flipped[g] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mine + g * kBatch)), flip);
    ranks[g] = _mm256_setzero_si256();
  }
  for (int j = 0; j < n; ++j) {
    const __m256i other = _mm256_set1_epi32(static_cast<int>(v[j] ^ 0x80000000u));
    for (int g = 0; g < G; ++g) ranks[g] = _mm256_sub_epi32(ranks[g], _mm256_cmpgt_epi32(flipped[g], other));
  }
}

}  // namespace

NORVEL_AVX2 void KeyRanksAvx2(const std::uint32_t* v, int n, std::uint32_t* rank) {
  const int groups = (n + kBatch - 1) / kBatch;
  for (int g0 = 0; g0 < groups; g0 += 4) {
    // Zeros in the groups past the last one, which are never stored (the
    // compiler cannot tell).
    __m256i r[4] = {};
    const std::uint32_t* mine = v + g0 * kBatch;
    switch (std::min(groups - g0, 4)) {
      case 1: RankGroupsAvx2<1>(mine, v, n, r); break;
      case 2: RankGroupsAvx2<2>(mine, v, n, r); break;
      case 3: RankGroupsAvx2<3>(mine, v, n, r); break;
      default: RankGroupsAvx2<4>(mine, v, n, r); break;
    }
    alignas(32) std::uint32_t out[4 * kBatch];
    for (int g = 0; g < 4 && g0 + g < groups; ++g) _mm256_store_si256(reinterpret_cast<__m256i*>(out + g * kBatch), r[g]);
    const int here = std::min(n - g0 * kBatch, 4 * kBatch);
    std::copy_n(out, here, rank + g0 * kBatch);
  }
}

namespace {

// The k-th smallest (k >= 1) of the 8 * G keys held in G vectors, when they
// differ but for all ones: the largest of those with fewer than k below them.
template <int G>
NORVEL_AVX2 std::uint32_t KthSmallestAvx2(const __m256i* keys, int k) {
  alignas(32) std::uint32_t v[G * kBatch];
  for (int g = 0; g < G; ++g) _mm256_store_si256(reinterpret_cast<__m256i*>(v + g * kBatch), keys[g]);
  __m256i ranks[G];
  RankGroupsAvx2<G>(v, v, G * kBatch, ranks);
  const __m256i kv = _mm256_set1_epi32(k);
  __m256i best = _mm256_setzero_si256();
  for (int g = 0; g < G; ++g) best = _mm256_max_epu32(best, _mm256_and_si256(_mm256_cmpgt_epi32(kv, ranks[g]), keys[g]));
  best = _mm256_max_epu32(best, _mm256_permute2x128_si256(best, best, 1));
  best = _mm256_max_epu32(best, _mm256_shuffle_epi32(best, 0x4E));
  best = _mm256_max_epu32(best, _mm256_shuffle_epi32(best, 0xB1));
  return static_cast<std::uint32_t>(_mm256_cvtsi256_si32(best));
}

}  // namespace

// The k-th smallest of 16 keys (differing but for all ones).
NORVEL_AVX2 std::uint32_t KthOf16Avx2(const std::uint32_t* v, int k) {
  const __m256i keys[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + kBatch))};
  return KthSmallestAvx2<2>(keys, k);
}

// The keys of the n centroid distances d (distance << 15 | number below the
// mark, all ones from the mark on) written to keys, and those of them that
// may be among the 21 smallest written to out, in number order (out has
// room for n + 8); returns how many. The smallest keys of disjoint groups
// are as many different keys, so the 21st smallest of 24 or 48 such minima
// is at least the 21st smallest key.
NORVEL_AVX2 int CloseKeysAvx2(const std::int32_t* d, int n, std::uint32_t* keys,
                                                        std::uint32_t* out) {
  const int rows = n / kBatch;
  const __m256i mark = _mm256_set1_epi32(kSearchedMark);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i eight = _mm256_set1_epi32(kBatch);
  __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Six groups of rows where there are enough, else three.
  const int blocks = rows >= 6 ? 6 : 3;
  __m256i low[6] = {none, none, none, none, none, none};
  for (int r = 0; r < rows; ++r) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + r * kBatch));
    const __m256i key = _mm256_blendv_epi8(none, _mm256_or_si256(_mm256_slli_epi32(dv, 15), index),
                                           _mm256_cmpgt_epi32(mark, dv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + r * kBatch), key);
    __m256i& l = low[r * blocks / rows];
    l = _mm256_min_epu32(l, key);
    index = _mm256_add_epi32(index, eight);
  }
  for (int i = rows * kBatch; i < n; ++i)
    keys[i] = d[i] < kSearchedMark ? static_cast<std::uint32_t>(d[i]) << 15 | static_cast<std::uint32_t>(i) : UINT32_MAX;
  std::uint32_t bound = UINT32_MAX;
  if (rows >= 3)  // the minima differ but for all ones (groups wholly searched)
    bound = blocks == 6 ? KthSmallestAvx2<6>(low, kMatchPasses) : KthSmallestAvx2<3>(low, kMatchPasses);
  // Keys up to the bound, the marked ones (all ones) left out.
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(bound == UINT32_MAX ? UINT32_MAX - 1 : bound));
  int kept = 0;
  for (int r = 0; r < rows; ++r) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + r * kBatch));
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(k, limit), k))));
    kept += PackLanes(k, mask, out + kept);
  }
  for (int i = rows * kBatch; i < n; ++i) {
    out[kept] = keys[i];
    kept += keys[i] != UINT32_MAX && keys[i] <= bound;
  }
  return kept;
}

// The keys of the reported order of the c candidates' Totals (Total << 16 |
// number; all ones for a Total outside 0 .. kReportedMark - 1) written to
// keys, all ones up to the next multiple of 16 (keys has room for it); the
// smallest key of each group of numbers g, g + 16, g + 32, ... written to
// low[g]. Returns how many Totals lie below the mark. No Total past c is
// read.
NORVEL_AVX2 int ReportKeysAvx2(const std::int32_t* totals, int c, std::uint32_t* keys, std::uint32_t* low) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i mark = _mm256_set1_epi32(kReportedMark);
  const __m256i count = _mm256_set1_epi32(c);
  __m256i lows[2] = {none, none};
  int below = 0;
  for (int i = 0; i < c; i += 2 * kBatch) {
    for (int h = 0; h < 2; ++h) {
      const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i + h * kBatch), lanes);
      const __m256i valid = _mm256_cmpgt_epi32(count, index);
      const __m256i t = _mm256_maskload_epi32(totals + i + h * kBatch, valid);
      const __m256i counts =
          _mm256_and_si256(valid, _mm256_and_si256(_mm256_cmpgt_epi32(t, none), _mm256_cmpgt_epi32(mark, t)));
      const __m256i key = _mm256_blendv_epi8(none, _mm256_or_si256(_mm256_slli_epi32(t, 16), index), counts);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + i + h * kBatch), key);
      lows[h] = _mm256_min_epu32(lows[h], key);
      below += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(counts))));
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low), lows[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + kBatch), lows[1]);
  return below;
}

// The first c keys up to bound moved to the front, in order; returns how
// many. Each group is read before anything is written over it.
NORVEL_AVX2 int KeepKeysUpToAvx2(std::uint32_t* keys, int c, std::uint32_t bound) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(bound));
  const __m256i count = _mm256_set1_epi32(c);
  int n = 0;
  for (int i = 0; i < c; i += kBatch) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i));
    const __m256i keep = _mm256_and_si256(_mm256_cmpgt_epi32(count, _mm256_add_epi32(_mm256_set1_epi32(i), lanes)),
                                          _mm256_cmpeq_epi32(_mm256_min_epu32(k, limit), k));
    n += PackLanes(k, static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(keep))), keys + n);
  }
  return n;
}

const DistanceUnit kAvx2Unit = {&L1Avx2,          &TotalsAvx2,    &RecordTotalsAvx2, &ClusterRunsAvx2,
                                &SurvivorsAvx2,   &CloseKeysAvx2, &KeyRanksAvx2,     &KthOf16Avx2,
                                &ReportKeysAvx2,  &KeepKeysUpToAvx2, "avx2",         NORVEL_AVX2_FEATURES};

}  // namespace norvel
#endif
