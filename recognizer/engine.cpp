// Input checking, stroke normalisation, outline replacement of small strokes,
// feature extraction, matching and the ranked result records.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "recognizer/norvel_core.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its uninitialised-value warnings mistake for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#define NORVEL_X86 1
#endif

namespace norvel {

namespace {

constexpr double kPi = 3.14159;  // the constant of the turning-angle formula

// The strokes the outline test measures lie within 17 x 17 pixels: the
// lengths of their steps are worked out once, by the same functions, for
// steps of up to kNear pixels each way; longer ones as they come.
constexpr int kNear = 16;

double Hypot(int dx, int dy) {
  static const auto table = [] {
    std::array<double, (2 * kNear + 1) * (2 * kNear + 1)> t{};
    for (int y = -kNear; y <= kNear; ++y)
      for (int x = -kNear; x <= kNear; ++x)
        t[static_cast<std::size_t>((y + kNear) * (2 * kNear + 1) + x + kNear)] =
            std::hypot(static_cast<double>(x), static_cast<double>(y));
    return t;
  }();
  if (dx < -kNear || dx > kNear || dy < -kNear || dy > kNear)
    return std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  return table[static_cast<std::size_t>((dy + kNear) * (2 * kNear + 1) + dx + kNear)];
}

// The square roots of dx * dx + dy * dy for such steps.
const double* NearRoots() {
  static const auto table = [] {
    std::array<double, 2 * kNear * kNear + 1> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::sqrt(static_cast<double>(i));
    return t;
  }();
  return table.data();
}

// Absolute turning angle of the path p1 -> p2 -> p3 at p2.
double TurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
  if (std::fabs(cross) < 1e-10) {
    return ((x2 - x1) * (x3 - x2) + (y2 - y1) * (y3 - y2) < 0) ? kPi : 0.0;
  }
  const double a = Hypot(p3.x - p2.x, p3.y - p2.y);
  const double b = Hypot(p3.x - p1.x, p3.y - p1.y);
  const double c = Hypot(p2.x - p1.x, p2.y - p1.y);
  const double s = (a + b + c) / 2;
  return std::fabs(kPi - 2 * std::atan(std::sqrt((s - a) * (s - c) / ((s - b) * s))));
}

// The turning angle depends on the two steps alone. Those of paths whose
// steps are at most kTurnReach pixels each way, as most steps of the small
// strokes measured are, are worked out once by TurnAngle itself.
constexpr int kTurnReach = 2;
constexpr int kTurnSide = 2 * kTurnReach + 1;

double NearTurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
  static const auto table = [] {
    std::array<double, kTurnSide * kTurnSide * kTurnSide * kTurnSide> t{};
    std::size_t i = 0;
    for (int ax = -kTurnReach; ax <= kTurnReach; ++ax)
      for (int ay = -kTurnReach; ay <= kTurnReach; ++ay)
        for (int bx = -kTurnReach; bx <= kTurnReach; ++bx)
          for (int by = -kTurnReach; by <= kTurnReach; ++by)
            t[i++] = TurnAngle(PenPoint{2, 0, 0}, PenPoint{2, static_cast<std::int16_t>(ax), static_cast<std::int16_t>(ay)},
                               PenPoint{2, static_cast<std::int16_t>(ax + bx), static_cast<std::int16_t>(ay + by)});
    return t;
  }();
  const int ax = p2.x - p1.x + kTurnReach, ay = p2.y - p1.y + kTurnReach;
  const int bx = p3.x - p2.x + kTurnReach, by = p3.y - p2.y + kTurnReach;
  // All four within the table, in one test.
  const auto within = [](int v) { return static_cast<int>(static_cast<unsigned>(v) < static_cast<unsigned>(kTurnSide)); };
  if ((within(ax) & within(ay) & within(bx) & within(by)) == 0) return TurnAngle(p1, p2, p3);
  return table[static_cast<std::size_t>(((ax * kTurnSide + ay) * kTurnSide + bx) * kTurnSide + by)];
}

double Distance(const PenPoint& p, const PenPoint& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The sum of the distances between every two of the first m points, in the
// order j < k of the definition. The strokes measured lie within the kNear + 1
// pixels square from (0, 0), so that each point's place in a table of the
// roots of every step, x * kSide + y, leaves the step from point k to point j
// in the difference of their places: one subtraction and one look-up a pair,
// added in the same order to the same values. places holds room for m + 7.
constexpr int kSide = 2 * kNear + 1;

const double* StepRoots() {
  static const auto table = [] {
    std::array<double, kSide * kSide> t{};
    const double* roots = NearRoots();
    for (int dx = -kNear; dx <= kNear; ++dx)
      for (int dy = -kNear; dy <= kNear; ++dy)
        t[static_cast<std::size_t>((dx + kNear) * kSide + dy + kNear)] = roots[dx * dx + dy * dy];
    return t;
  }();
  return table.data();
}

// Strokes of up to kFlatPoints records take their pairs in one run.
constexpr int kFlatPoints = 64;

double PairSum(const PenPoint* p, int m, int* places) {
  bool near = true;
  for (int i = 0; i < m; ++i) {
    near &= p[i].x >= 0 && p[i].x <= kNear && p[i].y >= 0 && p[i].y <= kNear;
    places[i] = p[i].x * kSide + p[i].y;
  }
  double pair = 0;
  if (near) {
    const double* steps = StepRoots() + kNear * kSide + kNear;
    if (m <= kFlatPoints) {
      // The differences of the places of every pair first, row after row,
      // eight at a time (what a row writes past its end the next row writes
      // over); then the look-ups and additions in one run, in the same
      // order, so that the rows' ends cost no branches.
      std::array<int, kFlatPoints * (kFlatPoints - 1) / 2 + 8> diff;
      int t = 0;
      for (int j = 0; j < m; ++j) {
        for (int k = j + 1; k < m; k += 8)
          for (int u = 0; u < 8; ++u) diff[static_cast<std::size_t>(t + k - j - 1 + u)] = places[j] - places[k + u];
        t += m - 1 - j;
      }
      for (int i = 0; i < t; ++i) pair += steps[diff[static_cast<std::size_t>(i)]];
      return pair;
    }
    for (int j = 0; j < m; ++j) {
      const double* from = steps + places[j];
      for (int k = j + 1; k < m; ++k) pair += from[-places[k]];
    }
    return pair;
  }
  const double* roots = NearRoots();
  for (int j = 0; j < m; ++j)
    for (int k = j + 1; k < m; ++k) {
      const int dx = p[j].x - p[k].x, dy = p[j].y - p[k].y;
      pair += (dx >= -kNear && dx <= kNear && dy >= -kNear && dy <= kNear) ? roots[dx * dx + dy * dy]
                                                                            : Distance(p[j], p[k]);
    }
  return pair;
}

double MeanPair(const PenPoint* p, int m, int* places) {
  return 2 * PairSum(p, m, places) / (static_cast<double>(m) * (m - 1));
}

bool IsRound(double meanTurn, double meanPair) { return meanTurn > 0.9 && meanPair < 4.0; }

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

std::int16_t RoundHalfUp(double v) {
  const auto r = static_cast<std::int16_t>(v);
  return (v - r >= 0.5) ? static_cast<std::int16_t>(r + 1) : r;
}

namespace {

// A record's update of its identity's state (Engine::CompareFast).
inline void UpdateIdentity(IdentityState* states, int* used, int at, int id, std::int32_t total, int& n) {
  IdentityState& state = states[static_cast<std::size_t>(id)];
  const std::int32_t best = state.best, candidate = state.candidate;
  const std::int32_t bestAt = state.bestAt, firstAt = state.firstAt;
  // All ones for a new candidate, for a better total: the choices are made
  // with them as masks, which the compiler keeps free of jumps.
  const std::int32_t fresh = candidate >> 31;
  const std::int32_t better = -static_cast<std::int32_t>(total < best);
  state.best = (total & better) | (best & ~better);
  state.candidate = (n & fresh) | (candidate & ~fresh);
  state.bestAt = (at & better) | (bestAt & ~better);
  state.firstAt = (at & fresh) | (firstAt & ~fresh);
  // Written for every record; only a new candidate's stays, as n moves on.
  used[static_cast<std::size_t>(n)] = id;
  n -= fresh;
}

}  // namespace

std::int32_t L1DistanceScalar(const std::int16_t* a, const std::int16_t* b, int n) {
  std::int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - b[i];
    sum += d < 0 ? -d : d;
  }
  return sum;
}

namespace {

using DistanceFn = std::int32_t (*)(const std::int16_t*, const std::int16_t*, int);
#if NORVEL_X86
// The vector forms take |a - b| as max(a, b) - min(a, b), which fits an
// unsigned 16-bit lane for any two int16 values. The lanes are added in pairs
// into 32 bits by a signed multiply-add, which reads a lane of 32768 or more
// as that value less 65536; the lanes with their top bit set are counted
// apart and the 65536s added back, so the sum is exact for any input.

#define NORVEL_SSE2 __attribute__((always_inline)) inline
#define NORVEL_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define NORVEL_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// |x - f| weighted by w, added in pairs into 32-bit lanes, with the lanes of
// 32768 or more corrected as said above.
NORVEL_SSE2 __m128i Step128(__m128i x, __m128i f, __m128i w) {
  const __m128i d = _mm_sub_epi16(_mm_max_epi16(x, f), _mm_min_epi16(x, f));
  return _mm_add_epi32(_mm_madd_epi16(d, w), _mm_slli_epi32(_mm_madd_epi16(_mm_srli_epi16(d, 15), w), 16));
}

NORVEL_AVX2 __m256i Step256(__m256i x, __m256i f, __m256i w) {
  const __m256i d = _mm256_sub_epi16(_mm256_max_epi16(x, f), _mm256_min_epi16(x, f));
  return _mm256_add_epi32(_mm256_madd_epi16(d, w), _mm256_slli_epi32(_mm256_madd_epi16(_mm256_srli_epi16(d, 15), w), 16));
}

NORVEL_AVX512 __m512i Step512(__m512i x, __m512i f, __m512i w) {
  const __m512i d = _mm512_sub_epi16(_mm512_max_epi16(x, f), _mm512_min_epi16(x, f));
  return _mm512_add_epi32(_mm512_madd_epi16(d, w), _mm512_slli_epi32(_mm512_madd_epi16(_mm512_srli_epi16(d, 15), w), 16));
}

// The sum of the 32-bit lanes.
NORVEL_SSE2 std::int32_t Lanes128(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}

NORVEL_AVX2 std::int32_t Lanes256(__m256i v) {
  return Lanes128(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The upper half of the lanes added to the lower.
NORVEL_AVX512 __m256i Halves512(__m512i v) {
  return _mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_castsi512_si256(_mm512_shuffle_i64x2(v, v, 0xEE)));
}

NORVEL_SSE2 std::int32_t Sum128(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8)
    acc = _mm_add_epi32(acc, Step128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), ones));
  return Lanes128(acc) + L1DistanceScalar(a + i, b + i, n - i);
}

NORVEL_AVX2 std::int32_t Sum256(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 16 <= n; i += 16)
    acc = _mm256_add_epi32(acc, Step256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), ones));
  return Lanes256(acc) + L1DistanceScalar(a + i, b + i, n - i);
}

// 32 values a step; the rest through a masked load, whose lanes past the end
// read as 0 in both vectors and so add nothing.
NORVEL_AVX512 std::int32_t Sum512(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m512i ones = _mm512_set1_epi16(1);
  __m512i acc = _mm512_setzero_si512();
  for (int i = 0; i < n; i += 32) {
    const int left = n - i;
    const __mmask32 m = left >= 32 ? ~__mmask32{0} : ((__mmask32{1} << left) - 1);
    acc = _mm512_add_epi32(acc, Step512(_mm512_maskz_loadu_epi16(m, a + i), _mm512_maskz_loadu_epi16(m, b + i), ones));
  }
  return Lanes256(Halves512(acc));
}

// The weighted sum of |a - b| over n values, weights w.
NORVEL_SSE2 std::int32_t Weighted128(const std::int16_t* a, const std::int16_t* b, const std::int16_t* w, int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8)
    acc = _mm_add_epi32(acc, Step128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i))));
  std::int32_t sum = Lanes128(acc);
  for (; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - b[i];
    sum += (d < 0 ? -d : d) * w[i];
  }
  return sum;
}

// Eight accumulators of eight 32-bit lanes reduced to the eight sums, in
// order, in one vector.
NORVEL_AVX2 __m256i Reduce8(const __m256i* a) {
  const __m256i s0123 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[0], a[1]), _mm256_hadd_epi32(a[2], a[3]));
  const __m256i s4567 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[4], a[5]), _mm256_hadd_epi32(a[6], a[7]));
  return _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20),
                          _mm256_permute2x128_si256(s0123, s4567, 0x31));
}

// The weighted distances of count vectors of stride values (a multiple of
// 16, zero-padded; w is 0 in the padding) against f, eight vectors at a time
// so that their sums run side by side and are reduced together.
__attribute__((target("avx2"))) void TotalsAvx2(const std::int16_t* v, int count, int stride, const std::int16_t* f,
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

// The same with 32 values a step where the stride allows, 16 for the rest.
__attribute__((target("avx512f,avx512bw"))) void TotalsAvx512(const std::int16_t* v, int count, int stride,
                                                              const std::int16_t* f, const std::int16_t* w,
                                                              std::int32_t* out) {
  const int wide = stride & ~31;
  int r = 0;
  for (; r + 8 <= count; r += 8) {
    __m512i acc[8];
    __m256i narrow[8];
    for (auto& a : acc) a = _mm512_setzero_si512();
    for (auto& a : narrow) a = _mm256_setzero_si256();
    const std::int16_t* base = v + static_cast<std::ptrdiff_t>(r) * stride;
    for (int i = 0; i < wide; i += 32) {
      const __m512i fv = _mm512_loadu_si512(f + i);
      const __m512i wv = _mm512_loadu_si512(w + i);
      for (int j = 0; j < 8; ++j)
        acc[j] = _mm512_add_epi32(acc[j], Step512(_mm512_loadu_si512(base + j * stride + i), fv, wv));
    }
    if (wide < stride) {
      const __m256i fv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + wide));
      const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + wide));
      for (int j = 0; j < 8; ++j)
        narrow[j] = Step256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + j * stride + wide)), fv, wv);
    }
    for (int j = 0; j < 8; ++j) narrow[j] = _mm256_add_epi32(narrow[j], Halves512(acc[j]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r), Reduce8(narrow));
  }
  if (r < count) TotalsAvx2(v + static_cast<std::ptrdiff_t>(r) * stride, count - r, stride, f, w, out + r);
}

void TotalsSse2(const std::int16_t* v, int count, int stride, const std::int16_t* f, const std::int16_t* w,
                std::int32_t* out) {
  for (int r = 0; r < count; ++r) out[r] = Weighted128(v + static_cast<std::ptrdiff_t>(r) * stride, f, w, stride);
}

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

  __attribute__((target("avx2"))) FixedSteps(const std::uint8_t* f, const std::uint64_t* w) {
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
  __attribute__((target("avx2"))) __m256i Group(const std::uint8_t* base, int stride) const {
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

template <int kPlain, int kMixed, int kTail>
__attribute__((target("avx2"))) void RecordTotalsFixedAvx2(const std::uint8_t* v, int count, int stride,
                                                           const std::uint8_t* f, const std::uint64_t* w,
                                                           std::int32_t* out) {
  const FixedSteps<kPlain, kMixed, kTail> steps(f, w);
  for (int r = 0; r < count; r += kBatch)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + r),
                        steps.Group(v + static_cast<std::ptrdiff_t>(r) * stride, stride));
}

__attribute__((target("avx2"))) void RecordTotalsAnyAvx2(const std::uint8_t* v, int count, int stride, int steps,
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

void RecordTotalsAvx2(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                      const std::uint64_t* w, std::int32_t* out) {
  const int stride = RecordByteStride(strokes);
  // 1 stroke: 16 direction bytes, 8 of position values and padding, in one
  // weighted step; 2: 32 + 8; 3: 32 + (16 + 16); 4: 64 + 16.
  static_assert(RecordByteStride(1) == 32 && RecordByteStride(2) == 48 && RecordByteStride(3) == 64 &&
                RecordByteStride(4) == 80);
  switch (strokes) {
    case 1: return RecordTotalsFixedAvx2<0, 1, 0>(v, count, stride, f, w, out);
    case 2: return RecordTotalsFixedAvx2<1, 0, 8>(v, count, stride, f, w, out);
    case 3: return RecordTotalsFixedAvx2<1, 1, 0>(v, count, stride, f, w, out);
    case 4: return RecordTotalsFixedAvx2<2, 0, 16>(v, count, stride, f, w, out);
    default: return RecordTotalsAnyAvx2(v, count, stride, RecordByteSteps(strokes), f, w, out);
  }
}

// The same a record at a time, 16 bytes a step.
void RecordTotalsSse2(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                      const std::uint64_t* w, std::int32_t* out) {
  const int stride = RecordByteStride(strokes);
  const int steps = (stride + 15) / 16;
  for (int r = 0; r < count; ++r) {
    const std::uint8_t* a = v + static_cast<std::ptrdiff_t>(r) * stride;
    __m128i acc = _mm_setzero_si128();
    for (int i = 0; i < steps; ++i)
      acc = _mm_add_epi64(
          acc, _mm_mul_epu32(_mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 16 * i))),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2 * i))));
    out[r] = _mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc));
  }
}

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
__attribute__((target("avx2,popcnt"))) inline int PackLanes(__m256i v, unsigned mask, std::uint32_t* out) {
  const __m256i order = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kLaneLists[mask])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(v, order));
  return __builtin_popcount(mask);
}

// The places i < count whose total is below the best total of their
// character, best[4 * ids[i]] (the bests lie among other values), in order;
// returns their number. Eight places at a
// time: the bests gathered and compared, the places of the lanes below
// packed to the front of a store (out has room for count + 8); the last
// group reads only the places below count (totals may hold anything there).
__attribute__((target("avx2,bmi,popcnt"))) int SurvivorsAvx2(const std::int32_t* totals, const int* ids,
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

// The records of cluster runs (runs[i]: count records of the byte copy v
// from place first on, their identity numbers at ids + first) offered to the
// states of their identities, run after run, as the totals of
// RecordTotalsAvx2, SurvivorsAvx2 and the updates of the survivors in order
// would: each group of eight records' totals are compared in registers with
// the bests of their identities, and the places and totals of those below
// are packed into places and totals (room for a run's count + 8), then
// offered. No run follows one that leaves cap candidates or more. Returns
// the candidate count.
template <int kPlain, int kMixed, int kTail>
__attribute__((target("avx2,bmi,popcnt"))) int ClusterRunsFixedAvx2(const std::uint8_t* v, int stride,
                                                                    const RunSpan* runs, int runCount,
                                                                    const std::uint8_t* f, const std::uint64_t* w,
                                                                    const int* ids, IdentityState* states,
                                                                    int* used, int n, int cap, int* places,
                                                                    std::int32_t* totals) {
  const FixedSteps<kPlain, kMixed, kTail> steps(f, w);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int* best = &states->best;
  static_assert(sizeof(IdentityState) == 16 && offsetof(IdentityState, best) == 0);
  auto* placeOut = reinterpret_cast<std::uint32_t*>(places);
  auto* totalOut = reinterpret_cast<std::uint32_t*>(totals);
  for (int run = 0; run < runCount; ++run) {
    const int first = runs[run].first, count = runs[run].count;
    const std::uint8_t* records = v + static_cast<std::ptrdiff_t>(first) * stride;
    const int* runIds = ids + first;
    int m = 0;
    for (int r = 0; r < count; r += kBatch) {
      const __m256i t = steps.Group(records + static_cast<std::ptrdiff_t>(r) * stride, stride);
      // Only the places below count: the last group's others hold anything.
      const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - r), lanes);
      const __m256i id = _mm256_maskload_epi32(runIds + r, valid);
      const __m256i b =
          _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), best, _mm256_slli_epi32(id, 2), valid, 4);
      const auto mask = static_cast<unsigned>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(valid, _mm256_cmpgt_epi32(b, t)))));
      PackLanes(t, mask, totalOut + m);
      m += PackLanes(_mm256_add_epi32(_mm256_set1_epi32(r), lanes), mask, placeOut + m);
    }
    for (int j = 0; j < m; ++j) {
      const int i = places[j];
      UpdateIdentity(states, used, first + i, runIds[i], totals[j], n);
    }
    if (n >= cap) break;
  }
  return n;
}

// The same for any stroke count of four or fewer; -1 for more.
int ClusterRunsAvx2(int strokes, const std::uint8_t* v, const RunSpan* runs, int runCount, const std::uint8_t* f,
                    const std::uint64_t* w, const int* ids, IdentityState* states, int* used, int n, int cap,
                    int* places, std::int32_t* totals) {
  const int stride = RecordByteStride(strokes);
  switch (strokes) {
    case 1:
      return ClusterRunsFixedAvx2<0, 1, 0>(v, stride, runs, runCount, f, w, ids, states, used, n, cap, places, totals);
    case 2:
      return ClusterRunsFixedAvx2<1, 0, 8>(v, stride, runs, runCount, f, w, ids, states, used, n, cap, places, totals);
    case 3:
      return ClusterRunsFixedAvx2<1, 1, 0>(v, stride, runs, runCount, f, w, ids, states, used, n, cap, places, totals);
    case 4:
      return ClusterRunsFixedAvx2<2, 0, 16>(v, stride, runs, runCount, f, w, ids, states, used, n, cap, places,
                                            totals);
    default: return -1;
  }
}

// Ranks of up to 8 * G keys (G groups of eight, padded with all ones) among
// the n keys: each key compared with all groups at once, the groups' counts
// kept in registers. Unsigned order is the signed order of the keys with
// their top bit flipped.
template <int G>
__attribute__((target("avx2"))) inline void RankGroupsAvx2(const std::uint32_t* mine, const std::uint32_t* v, int n,
                                                           __m256i* ranks) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  __m256i m[G];
  for (int g = 0; g < G; ++g) {
    m[g] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mine + g * kBatch)), flip);
    ranks[g] = _mm256_setzero_si256();
  }
  for (int j = 0; j < n; ++j) {
    const __m256i other = _mm256_set1_epi32(static_cast<int>(v[j] ^ 0x80000000u));
    for (int g = 0; g < G; ++g) ranks[g] = _mm256_sub_epi32(ranks[g], _mm256_cmpgt_epi32(m[g], other));
  }
}

__attribute__((target("avx2"))) void KeyRanksAvx2(const std::uint32_t* v, int n, std::uint32_t* rank) {
  const int groups = (n + kBatch - 1) / kBatch;
  for (int g0 = 0; g0 < groups; g0 += 4) {
    __m256i r[4];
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

// The k-th smallest (k >= 1) of the 8 * G keys held in G vectors, when they
// differ but for all ones: the largest of those with fewer than k below them.
template <int G>
__attribute__((target("avx2"))) std::uint32_t KthSmallestAvx2(const __m256i* keys, int k) {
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

// The k-th smallest of 16 keys (differing but for all ones).
__attribute__((target("avx2"))) std::uint32_t KthOf16Avx2(const std::uint32_t* v, int k) {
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
__attribute__((target("avx2,popcnt"))) int NearKeysAvx2(const std::int32_t* d, int n, std::uint32_t* keys,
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
  int m = 0;
  for (int r = 0; r < rows; ++r) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + r * kBatch));
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(k, limit), k))));
    m += PackLanes(k, mask, out + m);
  }
  for (int i = rows * kBatch; i < n; ++i) {
    out[m] = keys[i];
    m += keys[i] != UINT32_MAX && keys[i] <= bound;
  }
  return m;
}

// The keys of the reported order of c candidates (Total << 16 | number; all
// ones for a Total outside 0 .. kReportedMark - 1) written to keys, all ones
// up to the next multiple of 16 (keys has room for it); the smallest key of
// each group of numbers g, g + 16, g + 32, ... written to low[g]. Returns
// how many Totals lie below the mark.
__attribute__((target("avx2,popcnt"))) int ReportKeysAvx2(const Candidate* candidates, int c, std::uint32_t* keys,
                                                          std::uint32_t* low) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i mark = _mm256_set1_epi32(kReportedMark);
  const __m256i size = _mm256_set1_epi32(static_cast<int>(sizeof(Candidate)));
  const __m256i count = _mm256_set1_epi32(c);
  const int* totals = &candidates->Total;
  static_assert(offsetof(Candidate, Total) == 0);
  __m256i lows[2] = {none, none};
  int below = 0;
  for (int i = 0; i < c; i += 2 * kBatch) {
    for (int h = 0; h < 2; ++h) {
      const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i + h * kBatch), lanes);
      const __m256i valid = _mm256_cmpgt_epi32(count, index);
      const __m256i t =
          _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), totals, _mm256_mullo_epi32(index, size), valid, 1);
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
__attribute__((target("avx2,popcnt"))) int KeysAtMostAvx2(std::uint32_t* keys, int c, std::uint32_t bound) {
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

#define NORVEL_KERNELS(NAME, ATTR, SUM) \
  ATTR std::int32_t L1##NAME(const std::int16_t* a, const std::int16_t* b, int n) { return SUM(a, b, n); }

#undef NORVEL_SSE2
#undef NORVEL_AVX2
#undef NORVEL_AVX512
NORVEL_KERNELS(Sse2, , Sum128)
NORVEL_KERNELS(Avx2, __attribute__((target("avx2"))), Sum256)
NORVEL_KERNELS(Avx512, __attribute__((target("avx512f,avx512bw"))), Sum512)
#undef NORVEL_KERNELS
#endif

// The weighted totals of count records of len values, back to back: one
// call for a whole cluster, so the records' sums overlap in the processor.
using TotalsFn = void (*)(const std::int16_t* v, int count, int len, const std::int16_t* f, const std::int16_t* w,
                          std::int32_t* out);

using SurvivorsFn = int (*)(const std::int32_t* totals, const int* ids, const std::int32_t* best, int count,
                           int* out);

int SurvivorsScalar(const std::int32_t* totals, const int* ids, const std::int32_t* best, int count, int* out) {
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (totals[i] < best[4 * static_cast<std::ptrdiff_t>(ids[i])]) out[n++] = i;
  return n;
}

// rank[i] = how many of the n keys v are below v[i]. The vector units read
// the keys in groups of eight, so v holds all ones from n up to the next
// multiple of eight (such keys are below none).
void KeyRanksScalar(const std::uint32_t* v, int n, std::uint32_t* rank) {
  for (int i = 0; i < n; ++i) {
    std::uint32_t r = 0;
    for (int j = 0; j < n; ++j) r += v[j] < v[i];
    rank[i] = r;
  }
}

// The k-th smallest of 16 keys that differ but for all ones: the largest of
// those with fewer than k below them.
std::uint32_t KthOf16Scalar(const std::uint32_t* v, int k) {
  std::array<std::uint32_t, 16> ranks;
  KeyRanksScalar(v, 16, ranks.data());
  std::uint32_t kth = 0;
  for (int g = 0; g < 16; ++g)
    kth = std::max(kth, v[g] & (0u - static_cast<std::uint32_t>(ranks[static_cast<std::size_t>(g)] <
                                                              static_cast<std::uint32_t>(k))));
  return kth;
}

using NearKeysFn = int (*)(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out);

// NearKeysAvx2 without vectors, the bound from 21 groups of numbers in a row.
int NearKeysScalar(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out) {
  for (int i = 0; i < n; ++i)
    keys[i] = d[i] < kSearchedMark ? static_cast<std::uint32_t>(d[i]) << 15 | static_cast<std::uint32_t>(i) : UINT32_MAX;
  std::uint32_t bound = UINT32_MAX;
  if (n >= 2 * kMatchPasses) {
    bound = 0;
    const int size = n / kMatchPasses;
    for (int g = 0; g < kMatchPasses; ++g) {
      std::uint32_t low = UINT32_MAX;
      for (int i = g * size; i < (g + 1) * size; ++i) low = std::min(low, keys[i]);
      bound = std::max(bound, low);
    }
  }
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (keys[i] != UINT32_MAX && keys[i] <= bound) out[m++] = keys[i];
  return m;
}

using RecordTotalsFn = void (*)(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                               const std::uint64_t* w, std::int32_t* out);

void RecordTotalsScalar(const std::uint8_t* v, int count, int strokes, const std::uint8_t* f,
                        const std::uint64_t* w, std::int32_t* out) {
  const int stride = RecordByteStride(strokes);
  for (int r = 0; r < count; ++r) {
    const std::uint8_t* a = v + static_cast<std::ptrdiff_t>(r) * stride;
    std::int32_t sum = 0;
    for (int lane = 0; lane < stride / 8; ++lane) {
      std::int32_t part = 0;
      for (int i = 8 * lane; i < 8 * lane + 8; ++i) part += a[i] > f[i] ? a[i] - f[i] : f[i] - a[i];
      sum += part * static_cast<std::int32_t>(w[lane]);
    }
    out[r] = sum;
  }
}

void TotalsScalar(const std::int16_t* v, int count, int len, const std::int16_t* f, const std::int16_t* w,
                  std::int32_t* out) {
  for (int r = 0; r < count; ++r) {
    const std::int16_t* a = v + static_cast<std::ptrdiff_t>(r) * len;
    std::int32_t sum = 0;
    for (int i = 0; i < len; ++i) {
      const std::int32_t d = static_cast<std::int32_t>(a[i]) - f[i];
      sum += (d < 0 ? -d : d) * w[i];
    }
    out[r] = sum;
  }
}

using ClusterRunsFn = int (*)(int strokes, const std::uint8_t* v, const RunSpan* runs, int runCount,
                              const std::uint8_t* f, const std::uint64_t* w, const int* ids, IdentityState* states,
                              int* used, int n, int cap, int* places, std::int32_t* totals);

using ReportKeysFn = int (*)(const Candidate* candidates, int c, std::uint32_t* keys, std::uint32_t* low);
using KeysAtMostFn = int (*)(std::uint32_t* keys, int c, std::uint32_t bound);

using KeyRanksFn = void (*)(const std::uint32_t* v, int n, std::uint32_t* rank);
using KthOf16Fn = std::uint32_t (*)(const std::uint32_t* v, int k);

struct DistanceUnit {
  DistanceFn fn;
  TotalsFn totals;
  RecordTotalsFn recordTotals;
  ClusterRunsFn clusterRuns;  // null: totals, survivors and updates one after the other
  SurvivorsFn survivors;
  NearKeysFn nearKeys;
  KeyRanksFn keyRanks;
  KthOf16Fn kthOf16;
  ReportKeysFn reportKeys;  // null: the keys of the reported order one at a time
  KeysAtMostFn keysAtMost;
  const char* name;
};

// The units in order of preference. The AVX-512 unit takes the byte sums
// 32 bytes at a time, filters the candidates and orders the centroids eight
// at a time, like AVX2:
// a record of up to 4 strokes is 1 to 3 such steps.
const DistanceUnit kUnits[] = {
#if NORVEL_X86
    {&L1Avx512, &TotalsAvx512, &RecordTotalsAvx2, &ClusterRunsAvx2, &SurvivorsAvx2, &NearKeysAvx2,
     &KeyRanksAvx2, &KthOf16Avx2, &ReportKeysAvx2, &KeysAtMostAvx2, "avx512bw"},
    {&L1Avx2, &TotalsAvx2, &RecordTotalsAvx2, &ClusterRunsAvx2, &SurvivorsAvx2, &NearKeysAvx2,
     &KeyRanksAvx2, &KthOf16Avx2, &ReportKeysAvx2, &KeysAtMostAvx2, "avx2"},
    {&L1Sse2, &TotalsSse2, &RecordTotalsSse2, nullptr, &SurvivorsScalar, &NearKeysScalar,
     &KeyRanksScalar, &KthOf16Scalar, nullptr, nullptr, "sse2"},
#endif
    {&L1DistanceScalar, &TotalsScalar, &RecordTotalsScalar, nullptr, &SurvivorsScalar,
     &NearKeysScalar, &KeyRanksScalar, &KthOf16Scalar, nullptr, nullptr, "scalar"},
};

bool UnitSupported(const DistanceUnit& u) {
#if NORVEL_X86
  __builtin_cpu_init();
  if (std::strcmp(u.name, "avx512bw") == 0)
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
  if (std::strcmp(u.name, "avx2") == 0) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
#endif
  (void)u;
  return true;
}

const DistanceUnit* ChooseDistanceUnit() {
  for (const DistanceUnit& u : kUnits)
    if (UnitSupported(u)) return &u;
  return &kUnits[std::size(kUnits) - 1];
}

// Chosen at the first use, so that callers during static initialisation find
// it (a zero-initialised atomic needs no constructor to run first). Threads
// racing at the first use choose the same unit.
std::atomic<const DistanceUnit*> currentUnit{nullptr};

const DistanceUnit& Unit() {
  const DistanceUnit* u = currentUnit.load(std::memory_order_relaxed);
  if (u == nullptr) [[unlikely]] {
    u = ChooseDistanceUnit();
    currentUnit.store(u, std::memory_order_relaxed);
  }
  return *u;
}

}  // namespace

std::int32_t L1Distance(const std::int16_t* a, const std::int16_t* b, int n) { return Unit().fn(a, b, n); }

const char* L1DistanceUnit() { return Unit().name; }

bool UseDistanceUnit(const char* name) {
  for (const DistanceUnit& u : kUnits)
    if (std::strcmp(u.name, name) == 0 && UnitSupported(u)) {
      currentUnit.store(&u, std::memory_order_relaxed);
      return true;
    }
  return false;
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

Engine::Engine()
    : work_(kRebuiltCapacity),
      original_(kMaxInputPoints),
      norm_(kMaxInputPoints),
      places_(kMaxInputPoints),
      outlinePts_(kOutlineCapacity),
      runs_(kRebuiltCapacity) {}

// ------------------------------------------------------------------ checking

namespace {

// What one look over a whole point list finds.
struct ListLook {
  bool penUpsInARow = false;  // a pen-up record right after another
  int penUps = 0;
  Engine::Box box{};
};

// The look over points first .. count - 1, taking on from look (point
// first - 1 is the one before); one point at a time.
void LookOverPoints(const PenPoint* p, int first, int count, ListLook& look) {
  int before = first > 0 && p[first - 1].code == 3;
  for (int i = first; i < count; ++i) {
    const int up = p[i].code == 3;
    look.penUpsInARow |= (up & before) != 0;
    look.penUps += up;
    before = up;
    look.box.MinX = std::min<std::int32_t>(look.box.MinX, p[i].x);
    look.box.MaxX = std::max<std::int32_t>(look.box.MaxX, p[i].x);
    look.box.MinY = std::min<std::int32_t>(look.box.MinY, p[i].y);
    look.box.MaxY = std::max<std::int32_t>(look.box.MaxY, p[i].y);
  }
}

// The look over a list whose first point is not a pen-up. The box starts
// from {32767, -32767, 32767, -32767}, so that it is never below -32767 on
// the right and the bottom.
ListLook LookOver(const PenPoint* p, int count) {
  ListLook look;
  look.box = {32767, -32767, 32767, -32767};
  int i = 0;
#if NORVEL_X86
  // Eight points are 24 values, three vectors in which every lane always
  // holds the same field: the lanes of the first hold code, x, y, code, x, y,
  // code, x, those of the second y, code, x, ... Their lane-wise minima and
  // maxima, and the pen-up codes, are taken eight points at a time; the same
  // vectors loaded one point earlier hold the codes of the points before.
  // The minima and maxima start from the first eight points, the eight
  // points at a time from the second point on, so that each has one before
  // it (the first point's code is not 3).
  static_assert(sizeof(PenPoint) == 6);
  if (count >= 9) {
    const auto* v = reinterpret_cast<const std::int16_t*>(p);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i codes[3] = {_mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0), _mm_setr_epi16(0, -1, 0, 0, -1, 0, 0, -1),
                              _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0)};
    __m128i low[3], high[3];
    for (int k = 0; k < 3; ++k) low[k] = high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8 * k));
    __m128i ups = _mm_setzero_si128(), inARow = _mm_setzero_si128();
    for (i = 1; i + 8 <= count; i += 8) {
      const std::int16_t* at = v + 3 * i;
      for (int k = 0; k < 3; ++k) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k - 3));
        low[k] = _mm_min_epi16(low[k], here);
        high[k] = _mm_max_epi16(high[k], here);
        const __m128i up = _mm_and_si128(_mm_cmpeq_epi16(here, three), codes[k]);
        ups = _mm_sub_epi16(ups, up);  // at most one a lane in each group of eight points
        inARow = _mm_or_si128(inARow, _mm_and_si128(up, _mm_cmpeq_epi16(before, three)));
      }
    }
    alignas(16) std::int16_t lo[24], hi[24], n[8];
    for (int k = 0; k < 3; ++k) {
      _mm_store_si128(reinterpret_cast<__m128i*>(lo + 8 * k), low[k]);
      _mm_store_si128(reinterpret_cast<__m128i*>(hi + 8 * k), high[k]);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(n), ups);
    for (int j = 1; j < 24; j += 3) {
      look.box.MinX = std::min<std::int32_t>(look.box.MinX, lo[j]);
      look.box.MaxX = std::max<std::int32_t>(look.box.MaxX, hi[j]);
      look.box.MinY = std::min<std::int32_t>(look.box.MinY, lo[j + 1]);
      look.box.MaxY = std::max<std::int32_t>(look.box.MaxY, hi[j + 1]);
    }
    for (const std::int16_t c : n) look.penUps += c;
    look.penUpsInARow = _mm_movemask_epi8(inARow) != 0;
  }
#endif
  LookOverPoints(p, i, count, look);
  return look;
}

}  // namespace

int Engine::Preprocess(int count, const PenPoint* points, const PatternTables* tables) {
  if (count < 2 || points == nullptr) return kTooFewPoints;
  if (points[count - 1].code != 3) return kBadPenUp;
  // Lists beyond the working capacity are refused before any state changes.
  if (count > kMaxInputPoints) return kNothing;
  // Every stroke must begin with a point: a leading pen-up, or two pen-ups in
  // a row, leave a stroke without a position.
  if (points[0].code == 3) return kBadPenUp;
  const ListLook look = LookOver(points, count);
  if (look.penUpsInARow) return kBadPenUp;

  strokeCount = look.penUps;
  inputCount = count;
  inputBox = look.box;
  std::memcpy(original_.data(), points, sizeof(PenPoint) * static_cast<std::size_t>(count));
  if (strokeCount > kMaxStrokes || (tables && (tables->strokes[strokeCount].centroidCount == 0 ||
                                               tables->strokes[strokeCount].symbolCount == 0))) {
    // A refused list leaves the working list holding the input, each pen-up
    // record at the position of the record before it.
    for (int i = 0; i < count; ++i) {
      work_[i] = points[i];
      if (points[i].code == 3) {
        work_[i].x = points[i - 1].x;
        work_[i].y = points[i - 1].y;
      }
    }
    return kNothing;
  }

  // The strokes are normalised from the input copy into the working list,
  // which then holds the rebuilt list. Each stroke gives at most its own
  // records or an outline of at most kOutlineCapacity, so with at most
  // kMaxStrokes strokes of kMaxInputPoints records the list stays within
  // kRebuiltCapacity.
  cursor_ = 0;
  rebuiltCount = 0;
  dotCount = 0;
  do {
    NormalizeStroke();
    if (rebuiltCount + normCount_ > kRebuiltCapacity) return kNothing;
    rebuiltCount += normCount_;
    if (work_[rebuiltCount - 1].code != 3) Notify("p3sta error", "");
    cursor_ += stroke_.span + 1;
  } while (cursor_ < inputCount);
  ExtractFeatures();
  return kSuccess;
}

// ------------------------------------------------------------- normalisation

namespace {

#if NORVEL_X86
// Eight points are three vectors whose lanes hold code, x, y, code, x, ...
// (see LookOver); the lanes of each field in each of the three.
const __m128i kCodeLanes[3] = {_mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0), _mm_setr_epi16(0, -1, 0, 0, -1, 0, 0, -1),
                               _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0)};

// The bits of the x lanes in the movemask of the three vectors, two bits a
// lane, lane 3p + 1 for point p.
constexpr std::uint64_t XLaneBits() {
  std::uint64_t b = 0;
  for (int p = 0; p < 8; ++p) b |= std::uint64_t{1} << (2 * (3 * p + 1));
  return b;
}

// Eight points less (0, dx, dy), as the three vectors of them.
void ShiftEight(PenPoint* to, const PenPoint* from, std::int16_t dx, std::int16_t dy) {
  const __m128i d[3] = {_mm_setr_epi16(0, dx, dy, 0, dx, dy, 0, dx), _mm_setr_epi16(dy, 0, dx, dy, 0, dx, dy, 0),
                        _mm_setr_epi16(dx, dy, 0, dx, dy, 0, dx, dy)};
  const auto* f = reinterpret_cast<const std::int16_t*>(from);
  auto* t = reinterpret_cast<std::int16_t*>(to);
  for (int k = 0; k < 3; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 8 * k),
                     _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 8 * k)), d[k]));
}
#endif

}  // namespace

// The stroke from original_[cursor_] to its pen-up: its box, and its records
// written to the working list from rebuiltCount on, a record at the position
// of the record kept before it left out (the pen-up record, which repeats
// the position of the record before it, is always kept); then, for a stroke
// the outline test may take, the same records in stroke coordinates (less
// the box's top left) in norm_, and the outline test. norm_ holds the
// stroke coordinates of the last stroke of a list in any case.
void Engine::NormalizeStroke() {
  const PenPoint* in = original_.data();
  PenPoint* out = work_.data() + rebuiltCount;
  const int s = cursor_;
  int minX = in[s].x, maxX = minX, minY = in[s].y, maxY = minY;
  out[0] = in[s];
  int n = 1;
  // A position as one word, for the comparison with the one before.
  auto position = [](const PenPoint& p) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.x)) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y)) << 16;
  };
  // One record: into the box, and kept unless it repeats the position of the
  // one before (it is written in any case; a repeated position is written
  // over by the next record kept).
  auto takeOne = [&](int at) {
    const PenPoint p = in[at];
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
    out[n] = p;
    n += position(p) != position(in[at - 1]);
  };
  // The list ends with a pen-up record, so every stroke does.
  int i = s + 1;
#if NORVEL_X86
  // Eight records at a time while none of them is the pen-up nor repeats the
  // position of the record before it (the vectors of the same records
  // loaded one record earlier): all eight are kept, and their lanes' minima
  // and maxima taken. Any other eight go one at a time.
  static_assert(sizeof(PenPoint) == 6);
  const auto* v = reinterpret_cast<const std::int16_t*>(in);
  const __m128i three = _mm_set1_epi16(3);
  __m128i low[3], high[3];
  for (int k = 0; k < 3; ++k) {
    low[k] = _mm_set1_epi16(32767);
    high[k] = _mm_set1_epi16(-32768);
  }
  const int count = inputCount;
  for (;;) {
    if (i + 8 <= count) {
      const std::int16_t* at = v + 3 * i;
      __m128i here[3], ups = _mm_setzero_si128();
      std::uint64_t same = 0;
      for (int k = 0; k < 3; ++k) {
        here[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k - 3));
        ups = _mm_or_si128(ups, _mm_and_si128(_mm_cmpeq_epi16(here[k], three), kCodeLanes[k]));
        same |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here[k], before))))
                << (16 * k);
      }
      // A record repeats the position before it when its x and y lanes do.
      if ((_mm_movemask_epi8(ups) | (same & (same >> 2) & XLaneBits())) == 0) {
        auto* o = reinterpret_cast<std::int16_t*>(out + n);
        for (int k = 0; k < 3; ++k) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * k), here[k]);
          low[k] = _mm_min_epi16(low[k], here[k]);
          high[k] = _mm_max_epi16(high[k], here[k]);
        }
        i += 8;
        n += 8;
        continue;
      }
    }
    const int stop = i + 8;
    for (; i < stop && in[i].code != 3; ++i) takeOne(i);
    if (in[i].code == 3) break;
  }
  alignas(16) std::int16_t lo[24], hi[24];
  for (int k = 0; k < 3; ++k) {
    _mm_store_si128(reinterpret_cast<__m128i*>(lo + 8 * k), low[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(hi + 8 * k), high[k]);
  }
  for (int j = 1; j < 24; j += 3) {
    minX = std::min<int>(minX, lo[j]);
    maxX = std::max<int>(maxX, hi[j]);
    minY = std::min<int>(minY, lo[j + 1]);
    maxY = std::max<int>(maxY, hi[j + 1]);
  }
#else
  for (; in[i].code != 3; ++i) takeOne(i);
#endif
  out[n++] = PenPoint{3, in[i - 1].x, in[i - 1].y};
  normCount_ = n;
  stroke_.span = i - s;
  stroke_.minX = static_cast<std::int16_t>(minX);
  stroke_.minY = static_cast<std::int16_t>(minY);
  stroke_.width = maxX - minX + 1.0;
  stroke_.height = maxY - minY + 1.0;

  // The outline test takes strokes of four records or more within 17 x 17
  // pixels; for the others it finds nothing.
  const bool tried = n >= 4 && stroke_.width <= 17 && stroke_.height <= 17;
  if (tried || i + 1 >= inputCount) {
    int j = 0;
#if NORVEL_X86
    for (; j + 8 <= n; j += 8)
      ShiftEight(&norm_[j], &out[j], static_cast<std::int16_t>(minX), static_cast<std::int16_t>(minY));
#endif
    for (; j < n; ++j)
      norm_[j] = PenPoint{out[j].code, static_cast<std::int16_t>(out[j].x - minX), static_cast<std::int16_t>(out[j].y - minY)};
  }
  if (!tried) {
    outline_ = {};
    return;
  }
  if (!TryOutline()) return;
  for (int j = 0; j < normCount_; ++j)
    out[j] = PenPoint{norm_[j].code, static_cast<std::int16_t>(norm_[j].x + stroke_.minX),
                      static_cast<std::int16_t>(norm_[j].y + stroke_.minY)};
}

bool Engine::ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height) {
  const int n = static_cast<int>(std::min<std::size_t>(stroke.size(), norm_.size()));
  std::copy_n(stroke.begin(), n, norm_.begin());
  normCount_ = n;
  stroke_.width = width;
  stroke_.height = height;
  dotCount = 0;
  return TryOutline();
}

bool Engine::TryOutline() {
  outline_ = {};
  const int n = normCount_;
  const double w = stroke_.width, h = stroke_.height;
  if (n < 4 || w > 17 || h > 17) return false;
  const double ratio = w / h;
  if (ratio < 0.435 || ratio > 2.3) return false;

  std::memset(grid_, 0, sizeof grid_);
  int penX = norm_[n - 1].x, penY = norm_[n - 1].y;
  for (int i = 0; i < n; ++i) {
    const PenPoint& p = norm_[i];
    if (p.code == 1) {
      penX = p.x;
      penY = p.y;
    }
    DrawGridLine(penX, penY, p.x, p.y);
    penX = p.x;
    penY = p.y;
  }
  // An outline longer than the buffers leaves the stroke as it is.
  if (!TraceGridContour()) return false;

  // The mean turning angle and mean pairwise distance of the whole stroke
  // (n >= 4 points), then of its first 65 % when there are three points or
  // more: the turning angles of the part are the first ones of the whole,
  // summed in the same order, so their sum is taken on the way.
  bool replace = outline_.fillRatio > 0.85;
  if (!replace) {
    const int m = static_cast<int>(0.65 * n);
    double turn = 0;
    int i = 1;
    for (; i <= m - 2; ++i) turn += NearTurnAngle(norm_[i - 1], norm_[i], norm_[i + 1]);
    const double partTurn = turn;  // 0, and not used, when m < 3
    for (; i <= n - 2; ++i) turn += NearTurnAngle(norm_[i - 1], norm_[i], norm_[i + 1]);
    outline_.meanTurnAll = turn / (n - 2);
    outline_.meanPairAll = MeanPair(norm_.data(), n, places_.data());
    replace = IsRound(outline_.meanTurnAll, outline_.meanPairAll);
    if (!replace && m >= 3) {
      outline_.meanTurnPart = partTurn / (m - 2);
      outline_.meanPairPart = MeanPair(norm_.data(), m, places_.data());
      replace = IsRound(outline_.meanTurnPart, outline_.meanPairPart);
    }
  }
  if (!replace) return false;
  std::copy_n(outlinePts_.begin(), outlineCount_, norm_.begin());
  normCount_ = outlineCount_;
  ++dotCount;
  return true;
}

// The cells of the line from (x0, y0) to (x1, y1), each counted once more
// (up to 6): along x when the line is wider than high, else along y, from
// the end with the smaller coordinate on that axis, the other coordinate
// stepped by the slope and rounded half up; every cell held within the
// stroke's box, whose limits are taken once a line.
void Engine::DrawGridLine(int x0, int y0, int x1, int y1) {
  const int maxX = std::max(static_cast<int>(stroke_.width) - 1, 0);
  const int maxY = std::max(static_cast<int>(stroke_.height) - 1, 0);
  auto plot = [&](int x, int y) {
    std::int16_t& cell = grid_[std::clamp(x, 0, maxX) + 1][std::clamp(y, 0, maxY) + 1];
    if (cell != 6) ++cell;
  };
  if (std::abs(x0 - x1) > std::abs(y0 - y1)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const double slope = static_cast<double>(y1 - y0) / (x1 - x0);
    double y = y0;
    for (int x = x0; x <= x1; ++x) {
      plot(x, RoundHalfUp(y));
      y += slope;
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const double slope = (y0 == y1) ? 0.0 : static_cast<double>(x1 - x0) / (y1 - y0);
    double x = x0;
    for (int y = y0; y <= y1; ++y) {
      plot(RoundHalfUp(x), y);
      x += slope;
    }
  }
}

namespace {

// For the cells about a cell of the contour trace, three bits for each of the
// column to the left, the cell's own and the column to the right, from the
// row above (the middle one, the cell itself, unused): the bits of the
// neighbours they are, in the trace's order.
constexpr std::array<std::uint8_t, 512> MakeNeighbourBits() {
  constexpr int kBitNeighbour[9] = {7, 0, 1, 6, -1, 2, 5, 4, 3};
  std::array<std::uint8_t, 512> t{};
  for (unsigned m = 0; m < 512; ++m)
    for (int b = 0; b < 9; ++b)
      if ((m >> b & 1) != 0 && kBitNeighbour[b] >= 0) t[m] |= static_cast<std::uint8_t>(1u << kBitNeighbour[b]);
  return t;
}
constexpr std::array<std::uint8_t, 512> kNeighbourBits = MakeNeighbourBits();

}  // namespace

bool Engine::TraceGridContour() {
  // The plotted cells of each column of the grid as one word, bit y for row
  // y, and the sum of all cells; the first row with one, and its first
  // column.
  std::uint32_t plotted[kGrid];
  std::uint32_t rows = 0;
  int total = 0;
#if NORVEL_X86
  // Rows 0 .. 23 of a column in three vectors: 20 .. 23 are the next
  // column's, and past the grid for the last one, which is read from a copy.
  static_assert(kGrid == 20);
  alignas(16) std::int16_t lastColumn[24] = {};
  std::memcpy(lastColumn, grid_[kGrid - 1], sizeof grid_[0]);
  // The cells are at most 6: the lanes' sums stay within 16 bits.
  __m128i sums = _mm_setzero_si128();
  const __m128i firstFour = _mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
#endif
  for (int x = 0; x < kGrid; ++x) {
    std::uint32_t bits = 0;
#if NORVEL_X86
    const std::int16_t* c = x + 1 < kGrid ? grid_[x] : lastColumn;
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
    const __m128i vd = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16)), firstFour);
    sums = _mm_add_epi16(sums, _mm_add_epi16(va, _mm_add_epi16(vb, vd)));
    const __m128i a = _mm_cmpeq_epi16(va, zero);
    const __m128i b = _mm_cmpeq_epi16(vb, zero);
    const __m128i d = _mm_cmpeq_epi16(vd, zero);
    bits = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) |
             static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d, d))) << 16) &
           ((1u << kGrid) - 1);
#else
    for (int y = 0; y < kGrid; ++y) {
      bits |= static_cast<std::uint32_t>(grid_[x][y] != 0) << y;
      total += grid_[x][y];
    }
#endif
    plotted[x] = bits;
    rows |= bits;
  }
#if NORVEL_X86
  total = Lanes128(_mm_madd_epi16(sums, _mm_set1_epi16(1)));
#endif
  outlineCount_ = 0;
  if (rows == 0) return false;
  const int sy = __builtin_ctz(rows);
  int sx = 0;
  while ((plotted[sx] >> sy & 1) == 0) ++sx;
  // The eight neighbours in the order the trace looks at them, as steps in x
  // and y. The trace looks from the neighbour after the cell it came from
  // (the first time, the cell to the left of the start), in that order round
  // the cell, for one that is plotted and, once it is back at the start, not
  // yet on the outline. The plotted cells lie within 1 .. 17 each way, so
  // that every neighbour is a cell of the grid.
  static constexpr int kCycle[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
  // The cells on the outline, as plotted holds them, and the sum of their
  // cells: the interior is the rest.
  std::uint32_t on[kGrid] = {};
  int onSum = grid_[sx][sy];
  auto append = [&](int x, int y) {
    if (outlineCount_ >= kOutlineCapacity) return false;
    outlinePts_[outlineCount_++] = PenPoint{2, static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1)};
    return true;
  };
  on[sx] |= 1u << sy;
  append(sx, sy);
  int cx = sx, cy = sy;
  int back = 0;  // the neighbour the trace came from
  // The cells not taken besides those not plotted: all ones (those on the
  // outline) while the trace is back at the start, else none.
  std::uint32_t passed = 0;
  for (;;) {
    // The neighbours that may be taken, one bit each, turned so that the bit
    // of the one after the cell it came from is the lowest.
    const int from = cy - 1;
    const unsigned l = ((plotted[cx - 1] & ~(on[cx - 1] & passed)) >> from) & 7;
    const unsigned m = ((plotted[cx] & ~(on[cx] & passed)) >> from) & 7;
    const unsigned r = ((plotted[cx + 1] & ~(on[cx + 1] & passed)) >> from) & 7;
    const unsigned open = kNeighbourBits[l | m << 3 | r << 6];
    const int first = (back + 1) & 7;
    const unsigned turned = ((open >> first) | (open << (8 - first))) & 0xFF;
    if (turned == 0) break;
    const int e = (first + __builtin_ctz(turned)) & 7;
    cx += kCycle[e][0];
    cy += kCycle[e][1];
    back = (e + 4) & 7;
    onSum += grid_[cx][cy] & -static_cast<int>((on[cx] >> cy & 1) == 0);
    on[cx] |= 1u << cy;
    if (!append(cx, cy)) return false;
    passed = (cx == sx && cy == sy) ? ~0u : 0u;
  }
  outlinePts_[0].code = 1;
  if (outlineCount_ > 1) outlinePts_[outlineCount_ - 1].code = 3;
  const int interior = total - onSum;
  outline_.outlineCount = outlineCount_;
  outline_.interiorSum = interior;
  outline_.fillRatio = static_cast<double>(interior / outlineCount_);
  return true;
}

// --------------------------------------------------------- feature extraction

void Engine::AppendFeature(std::int16_t v) {
  if (featureCount < kMaxFeatureValues) features_[featureCount++] = v;
}

void Engine::ExtractFeatures() {
  samplesPerStroke_ = 8;
  cursor_ = 0;
  limit_ = rebuiltCount;
  featureCount = 0;
  endSlot_ = 0;
  positionScale_ = std::min(10000 / (inputBox.MaxX - inputBox.MinX + 1), 10000 / (inputBox.MaxY - inputBox.MinY + 1));
  const int k = strokeCount;
  const int first = std::min(k, 11);
  for (int i = 0; i < first; ++i) {
    runCount_ = 0;
    stepCount_ = 0;
    TraceStrokeDirections();
    ++endSlot_;
    if (stepCount_ != 0) ResampleDirections(stepCount_);
    if (cursor_ >= limit_) break;
  }
  if (k > 11 && cursor_ < limit_) {
    runCount_ = 0;
    stepCount_ = 0;
    while (cursor_ < limit_) {
      TraceStrokeDirections();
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
  std::fill(features_.begin() + featureCount, features_.end(), std::int16_t{0});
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

void Engine::TraceStrokeDirections() {
  const UnitStep* shortSteps = ShortSteps();
  auto scaled = [&](std::int32_t c) { return static_cast<std::int16_t>(c * positionScale_ / 100); };
  Ends& slot = ends_[std::min<int>(endSlot_, ends_.size() - 1)];
  const PenPoint* p = work_.data();
  int i = cursor_;
  std::int32_t x0 = p[i].x, y0 = p[i].y;
  ++i;
  slot.sx = scaled(x0 - inputBox.MinX);
  slot.sy = scaled(y0 - inputBox.MinY);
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
  slot.ex = scaled(x0 - inputBox.MinX);
  slot.ey = scaled(y0 - inputBox.MinY);
}

void Engine::ResampleDirections(long long n) {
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

// ------------------------------------------------------------------ matching

void Engine::Reserve(const PatternTables& t) {
  const int c = std::max(t.MaxCentroids(), 1);
  const int s = std::max(t.MaxSymbols(), 1);
  if (static_cast<int>(distances_.size()) < c + kBatch) distances_.resize(static_cast<std::size_t>(c + kBatch));
  if (static_cast<int>(seen_.size()) < c) seen_.resize(static_cast<std::size_t>(c));
  if (static_cast<int>(keys_.size()) < c) {
    keys_.resize(static_cast<std::size_t>(c));
    nearKeys_.resize(static_cast<std::size_t>(c + kBatch));
  }
  if (static_cast<int>(totals_.size()) < s + kBatch) {
    totals_.resize(static_cast<std::size_t>(s + kBatch));
    totals2_.resize(static_cast<std::size_t>(s + kBatch));
    survivors_.resize(static_cast<std::size_t>(s + kBatch));
  }
  if (static_cast<int>(candidates_.size()) < s) {
    candidates_.resize(static_cast<std::size_t>(s));
    reportKeys_.resize(static_cast<std::size_t>(s + 2 * kBatch));  // room for a group of 16 past the keys
    identitiesUsed_.resize(static_cast<std::size_t>(s));
    std::size_t slots = 1;
    while (slots < 2u * static_cast<std::size_t>(s)) slots <<= 1;
    hash_.assign(slots, -1);
    hashUsed_.reserve(static_cast<std::size_t>(s));
  }
  if (ranks_.size() < static_cast<std::size_t>(std::max(c, s) + kBatch))
    ranks_.resize(static_cast<std::size_t>(std::max(c, s) + kBatch));
}

int Engine::NearestCentroid(int n) const {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (distances_[i] < best) {
      best = distances_[i];
      index = i;
    }
  return index;
}

void Engine::Compare(const StrokeTables& st, int s, int& n) {
  const int k = st.strokes;
  const std::int16_t* rec = st.Symbol(s);
  const std::int32_t dir = L1DistanceScalar(rec + kSymbolHeadWords, features_.data(), DirectionLength(k));
  const std::int32_t pos =
      L1DistanceScalar(rec + kSymbolHeadWords + DirectionLength(k), features_.data() + DirectionLength(k), 4 * k);
  const std::int32_t total = dir + 4 * pos;
  const std::int16_t* id = rec + 1;
  const std::size_t mask = hash_.size() - 1;
  std::size_t slot = IdentityHash(id) & mask;
  while (hash_[slot] >= 0) {
    Candidate& c = candidates_[hash_[slot]];
    if (SameIdentity(c, id)) {
      if (total < c.Total) {
        c.Total = total;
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
// identity number. An identity keeps its best total (the largest value while
// it has no candidate), its candidate, the place of the record that gave the
// Total (the two parts of the distance are taken from it when they are asked
// for) and of the record that made the candidate, whose kind it takes
// (CompleteCandidate). Whether a record makes a candidate,
// improves one or changes nothing depends on the handwriting and cannot be
// foreseen, so every case writes the same places, with the values it keeps.
// A record whose total equals the best changes nothing, so the first of equal
// totals is kept. A new candidate always has room: there are no more
// identities than records, and candidates_ holds one per record.
static_assert(offsetof(Candidate, Kind) - offsetof(Candidate, CodeCount) ==
              offsetof(StrokeTables::Head, Kind) - offsetof(StrokeTables::Head, CodeCount));
static_assert(sizeof(StrokeTables::Head) == 8 * sizeof(std::int32_t));

// The same with jumps. Faster where records of one identity come in long runs
// and few of them improve on the first, as in the lists of dot and of
// excluded records: the processor then foresees the jumps, while CompareFast
// would wait on each record's writes before it reads the next one's state.
inline void Engine::CompareJumping(int at, int id, std::int32_t total, int& n) {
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

inline void Engine::CompareFast(int at, int id, std::int32_t total, int& n) {
  UpdateIdentity(identityState_.data(), identitiesUsed_.data(), at, id, total, n);
}

void Engine::FinishCandidates(const StrokeTables& st, int n) {
  for (int i = 0; i < n; ++i)
    candidates_[static_cast<std::size_t>(i)].Total =
        identityState_[static_cast<std::size_t>(identitiesUsed_[static_cast<std::size_t>(i)])].best;
  packedBase_ = st.packed.data();
  splitBytes_ = useBytes_ ? st.packedBytes.data() : nullptr;
  identityHeads_ = st.identityHeads.data();
  packedKinds_ = st.packedKinds.data();
  completionPending_ = true;
  candidateCount_ = n;
}

namespace {

// The sum of |a[k] - b[k]| over n bytes, read in steps of 16: both hold
// zeros from n to the next multiple of 16.
std::int32_t ByteDistance(const std::uint8_t* a, const std::uint8_t* b, int n) {
#if NORVEL_X86
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < n; k += 16)
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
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
// the candidate's identity, identitiesUsed_ in candidate order, stays as
// matched while Report marks the Totals).
void Engine::CompleteCandidate(int i) {
  const int dirLen = DirectionLength(strokeCount);
  Candidate& c = candidates_[static_cast<std::size_t>(i)];
  const int id = identitiesUsed_[static_cast<std::size_t>(i)];
  const IdentityState& state = identityState_[static_cast<std::size_t>(id)];
  std::memcpy(&c.CodeCount, &identityHeads_[id], sizeof(StrokeTables::Head));
  c.Kind = packedKinds_[state.firstAt];
  const std::ptrdiff_t at = state.bestAt;
  const int posLen = 4 * strokeCount;
  if (splitBytes_ != nullptr) {
    // The byte copy the matching has just read, rather than the 16-bit values
    // no call reads otherwise (value + 128 on both sides leaves each
    // difference as it is). The position values start on a 16-byte step of
    // the record, which is padded with zeros to a multiple of 16, as are the
    // features.
    c.PosDistance = ByteDistance(splitBytes_ + at * RecordByteStride(strokeCount) + dirLen,
                                 featureBytes_.data() + dirLen, posLen);
  } else {
    c.PosDistance = L1DistanceScalar(packedBase_ + at * packedStride_ + dirLen, matched_.data() + dirLen, posLen);
  }
  c.DirDistance = state.best - 4 * c.PosDistance;
}

void Engine::CompleteCandidates() {
  if (!completionPending_) return;
  for (int i = 0; i < candidateCount_; ++i) CompleteCandidate(i);
  completionPending_ = false;
}

void Engine::RunTotals(const StrokeTables& st, int first, int count, std::int32_t* out) const {
  if (useBytes_) {
    const int stride = RecordByteStride(st.strokes);
    Unit().recordTotals(st.packedBytes.data() + static_cast<std::ptrdiff_t>(first) * stride, count, st.strokes,
                        featureBytes_.data(), byteWeights_.data(), out);
  } else {
    const int stride = PackedStride(st.strokes);
    Unit().totals(st.packed.data() + static_cast<std::ptrdiff_t>(first) * stride, count, stride, features_.data(),
                  weights_.data(), out);
  }
}

// The runs through the vector unit's routine, when it has one for these
// records; false, with nothing done, when it has not.
bool Engine::OfferRuns(const StrokeTables& st, const RunSpan* runs, int runCount, int cap, int& n) {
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
void Engine::CompareRun(const StrokeTables& st, int first, int count, int& n) {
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
  const int m = Unit().survivors(totals, ids, &identityState_.data()->best, count, survivors);
  for (int j = 0; j < m; ++j) {
    const int i = survivors[j];
    if constexpr (kJumping) CompareJumping(first + i, ids[i], totals[i], n);
    else CompareFast(first + i, ids[i], totals[i], n);
  }
}

void Engine::SetWeights() {
  if (weightsFor_ == strokeCount) return;
  const int dirLen = DirectionLength(strokeCount);
  std::fill(weights_.begin(), weights_.end(), std::int16_t{0});
  std::fill_n(weights_.begin(), dirLen, std::int16_t{1});
  std::fill_n(weights_.begin() + dirLen, 4 * strokeCount, std::int16_t{4});
  std::fill(ones_.begin(), ones_.end(), std::int16_t{0});
  std::fill_n(ones_.begin(), FeatureLength(strokeCount), std::int16_t{1});
  std::fill(byteWeights_.begin(), byteWeights_.end(), std::uint64_t{0});
  std::fill_n(byteWeights_.begin(), RecordByteStride(strokeCount) / 8, std::uint64_t{4});
  std::fill_n(byteWeights_.begin(), dirLen / 8, std::uint64_t{1});
  std::fill(centroidByteWeights_.begin(), centroidByteWeights_.end(), std::uint64_t{0});
  std::fill_n(centroidByteWeights_.begin(), RecordByteStride(strokeCount) / 8, std::uint64_t{1});
  weightsFor_ = strokeCount;
}

void Engine::ResetCandidates() {
  // The fast matching leaves as many identities used as candidates.
  for (int i = 0; i < candidateCount_; ++i) {
    const int id = identitiesUsed_[static_cast<std::size_t>(i)];
    identityState_[static_cast<std::size_t>(id)] = kFreshIdentity;
  }
  for (std::size_t slot : hashUsed_) hash_[slot] = -1;
  hashUsed_.clear();
  completionPending_ = false;
  candidateCount_ = 0;
}

// The matching as it is defined: the plain distance loop, the nearest
// centroid looked for anew in each pass, the candidates found by their
// identity words.
int Engine::MatchReference(const StrokeTables& st) {
  const int centroids = st.centroidCount;
  const int length = FeatureLength(strokeCount);
  for (int i = 0; i < centroids; ++i)
    distances_[static_cast<std::size_t>(i)] = L1DistanceScalar(st.Centroid(i), features_.data(), length);
  std::fill_n(seen_.begin(), centroids, 0);
  const int cap = std::min(st.symbolCount, kCandidateCap);
  int n = 0;
  for (int pass = 0; pass < kMatchPasses; ++pass) {
    const int c = NearestCentroid(centroids);
    distances_[static_cast<std::size_t>(c)] = kSearchedMark;
    // Comparing a record a second time changes nothing (an equal Total
    // replaces nothing), so each pass compares only what it adds.
    if (dotCount != 0) {
      if (pass == 0)
        for (int s : st.dotRecords) Compare(st, s, n);
    } else if (pass == 0) {
      // The cluster's records and the excluded records, in table order.
      const int* a = st.clusterRecords.data() + st.clusterStart[c];
      const int* aEnd = st.clusterRecords.data() + st.clusterStart[c + 1];
      const int* b = st.excludedRecords.data();
      const int* bEnd = b + st.excludedRecords.size();
      while (a != aEnd || b != bEnd) {
        if (b == bEnd || (a != aEnd && *a < *b)) Compare(st, *a++, n);
        else Compare(st, *b++, n);
      }
    } else if (!seen_[static_cast<std::size_t>(c)]) {
      for (int i = st.clusterStart[c]; i < st.clusterStart[c + 1]; ++i) Compare(st, st.clusterRecords[i], n);
    }
    seen_[static_cast<std::size_t>(c)] = 1;
    if (pass > 0 && n >= cap) break;
  }
  return n;
}

// Sized once per table set; a table set the engine was not sized for gets
// its room here.
void Engine::EnsureRoom(const PatternTables& t, const StrokeTables& st) {
  const int centroids = st.centroidCount;
  if (static_cast<int>(distances_.size()) < centroids + kBatch || static_cast<int>(seen_.size()) < centroids ||
      static_cast<int>(keys_.size()) < centroids || static_cast<int>(candidates_.size()) < st.symbolCount ||
      static_cast<int>(totals_.size()) < st.symbolCount + kBatch)
    Reserve(t);
}

// The fast path needs the tables' lookups (built together at load); with
// them, the state per identity is sized and the features are prepared.
bool Engine::StartFastPath(const StrokeTables& st) {
  const auto all = static_cast<std::size_t>(st.symbolCount);
  if (referencePath || st.identity.size() != all || st.packedAt.size() != all || st.packedIdentity.size() != all ||
      st.packedKinds.size() != all || st.identityHeads.size() != static_cast<std::size_t>(st.identityCount) ||
      st.packedPlace.size() != all ||
      st.excludedBefore.size() != st.clusterRecords.size())
    return false;
  if (static_cast<int>(identityState_.size()) < st.identityCount)
    identityState_.resize(static_cast<std::size_t>(st.identityCount), kFreshIdentity);
  SetWeights();
  PrepareFeatures(st);
  return true;
}

int Engine::Match(const PatternTables& t) {
  if (strokeCount < 1 || strokeCount > kMaxStrokes) return 0;
  const StrokeTables& st = t.strokes[strokeCount];
  const int centroids = st.centroidCount;
  if (centroids == 0 || st.symbolCount == 0) return 0;
  EnsureRoom(t, st);
  ResetCandidates();
  if (!StartFastPath(st)) return MatchReference(st);
  int n = 0;
  if (dotCount != 0) {
    // An input with a dot stroke meets the dot records, all in the first
    // pass, whichever centroid is nearest; the passes after it add nothing.
    // They come after the clusters' and the excluded records in the packed
    // order.
    const int dots = static_cast<int>(st.dotRecords.size());
    if (dots != 0)
      CompareRun<true>(st, st.clusterStart[centroids] + static_cast<int>(st.excludedRecords.size()), dots, n);
    FinishCandidates(st, n);
    return n;
  }
  // The centroids' byte copy has the records' layout; its weights are 1.
  if (useBytes_)
    Unit().recordTotals(st.packedCentroidBytes.data(), centroids, strokeCount, featureBytes_.data(),
                        centroidByteWeights_.data(), distances_.data());
  else
    Unit().totals(st.packedCentroids.data(), centroids, PackedStride(strokeCount), features_.data(), ones_.data(),
                  distances_.data());
  // Each pass takes the nearest centroid not searched yet (the first one of
  // equal distances) and marks it searched. While unmarked centroids nearer
  // than the mark remain, that is the next one in the order of (distance,
  // number): the 21 first of that order, put in order by rank, serve the
  // first passes. Keys of distance and number in one word (distances below
  // the mark need 15 bits, centroid numbers 15) make the order one integer
  // comparison.
  const DistanceUnit& unit = Unit();
  const int near = unit.nearKeys(distances_.data(), centroids, keys_.data(), nearKeys_.data());
  // Their order by rank: the keys differ (each holds its centroid's number),
  // so the ranks do; those of rank 21 and more are written to a spare place.
  std::fill_n(nearKeys_.begin() + near, kBatch, UINT32_MAX);
  std::array<std::uint32_t, kMatchPasses + 1> order;
  unit.keyRanks(nearKeys_.data(), near, ranks_.data());
  for (int i = 0; i < near; ++i)
    order[std::min<std::uint32_t>(ranks_[static_cast<std::size_t>(i)], kMatchPasses)] =
        nearKeys_[static_cast<std::size_t>(i)];
  const int sorted = std::min(near, kMatchPasses);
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
      // The cluster's records and the excluded records (right after the
      // clusters in the packed order), in table order: the totals of each
      // list in one run, then the two merged.
      const int nb = static_cast<int>(st.excludedRecords.size());
      const int firstB = st.clusterStart[centroids];
      RunTotals(st, first, count, totals_.data());
      RunTotals(st, firstB, nb, totals2_.data());
      const int* ida = st.packedIdentity.data() + first;
      const int* idb = st.packedIdentity.data() + firstB;
      const std::int32_t* ta = totals_.data();
      const std::int32_t* tb = totals2_.data();
      // Where each of the cluster's records falls among the excluded ones is
      // known from the tables. The excluded records come in long runs of one
      // character, where the jumps are foreseen.
      const int* before = st.excludedBefore.data() + first;
      int j = 0;
      for (int i = 0; i < count; ++i) {
        for (const int e = before[i]; j < e; ++j) CompareJumping(firstB + j, idb[j], tb[j], n);
        CompareFast(first + i, ida[i], ta[i], n);
      }
      for (; j < nb; ++j) CompareJumping(firstB + j, idb[j], tb[j], n);
    }
    if (pass > 0 && n >= cap) break;
  }
  FinishCandidates(st, n);
  return n;
}

void Engine::PrepareFeatures(const StrokeTables& st) {
  const int length = FeatureLength(strokeCount);
  packedStride_ = PackedStride(strokeCount);
  std::copy_n(features_.begin(), PackedStride(strokeCount), matched_.begin());
  bool fits = !st.packedBytes.empty() && !st.packedCentroidBytes.empty();
  for (int i = 0; i < length; ++i)
    fits &= features_[static_cast<std::size_t>(i)] >= -128 && features_[static_cast<std::size_t>(i)] <= 127;
  useBytes_ = fits;
  if (!fits) return;
  // The layout of the byte copies: the values, then zeros as in their padding.
  for (int i = 0; i < length; ++i)
    featureBytes_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(features_[static_cast<std::size_t>(i)] + 128);
  std::fill(featureBytes_.begin() + length, featureBytes_.begin() + 32 * RecordByteSteps(strokeCount), std::uint8_t{0});
}

// The same candidates from every selected record, without the centroid
// stage: the totals of each list of the packed order in one run, then the
// records offered in table order (with jumps: over thousands of records
// most change nothing once their character has a candidate).
int Engine::MatchAll(const PatternTables& t) {
  if (strokeCount < 1 || strokeCount > kMaxStrokes) return 0;
  const StrokeTables& st = t.strokes[strokeCount];
  EnsureRoom(t, st);
  ResetCandidates();
  int n = 0;
  if (!StartFastPath(st)) {
    for (int s = 0; s < st.symbolCount; ++s) {
      const bool dot = st.Symbol(s)[8] == kDotKind;
      if ((dotCount != 0) == dot) Compare(st, s, n);
    }
    return n;
  }
  // Packed order: the clusters' records, the excluded ones, the dot ones,
  // then any of a cluster number the table does not have.
  const int dotFirst = st.centroidCount > 0 ? st.clusterStart[st.centroidCount] + static_cast<int>(st.excludedRecords.size())
                                            : static_cast<int>(st.excludedRecords.size());
  const int dotEnd = dotFirst + static_cast<int>(st.dotRecords.size());
  std::int32_t* totals = totals_.data();
  if (dotCount != 0) {
    RunTotals(st, dotFirst, dotEnd - dotFirst, totals + dotFirst);
  } else {
    RunTotals(st, 0, dotFirst, totals);
    RunTotals(st, dotEnd, st.symbolCount - dotEnd, totals + dotEnd);
  }
  const bool dots = dotCount != 0;
  for (int s = 0; s < st.symbolCount; ++s) {
    const int at = st.packedPlace[static_cast<std::size_t>(s)];
    if (dots == (at >= dotFirst && at < dotEnd))
      CompareJumping(at, st.packedIdentity[static_cast<std::size_t>(at)], totals[at], n);
  }
  FinishCandidates(st, n);
  return n;
}

int Engine::BestCandidate(int n) const {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (candidates_[i].Total < best) {
      best = candidates_[i].Total;
      index = i;
    }
  return index;
}

// The first r picks of BestCandidate over the c candidates, written to picks
// (room for r + 1); returns how many there are (fewer when fewer candidates
// lie below the reported mark). Keys of Total and number in one word make the
// order one integer comparison; the smallest of 16 groups of keys bound the
// r smallest (the r smallest of those minima are as many different keys, so
// the r-th smallest key is at most the largest of them), and the ranks among
// the keys under the bound give each pick its place. Where the keys do not
// fit a word, one pass keeps the first r by insertion.
int Engine::FirstPicks(int c, int r, int* picks) {
  constexpr int kGroups = 16;  // as KthOf16 takes
  if (c > 0xFFFF) {
    std::array<std::int32_t, kMaxReported> pickTotals;
    int m = 0;
    // Until r are kept, any candidate below the mark enters; then only one
    // below the last kept.
    std::int32_t limit = kReportedMark;
    for (int i = 0; i < c; ++i) {
      const std::int32_t total = candidates_[static_cast<std::size_t>(i)].Total;
      if (total >= limit) continue;
      int j = m < r ? m++ : r - 1;
      while (j > 0 && pickTotals[static_cast<std::size_t>(j - 1)] > total) {
        picks[j] = picks[j - 1];
        pickTotals[static_cast<std::size_t>(j)] = pickTotals[static_cast<std::size_t>(j - 1)];
        --j;
      }
      picks[j] = i;
      pickTotals[static_cast<std::size_t>(j)] = total;
      if (m == r) limit = pickTotals[static_cast<std::size_t>(r - 1)];
    }
    return m;
  }
  static_assert(kReportedMark < 0x8000);
  std::uint32_t* keys = reportKeys_.data();
  const DistanceUnit& unit = Unit();
  if (unit.reportKeys != nullptr && c >= 2 * kGroups) {
    std::array<std::uint32_t, kGroups> low;
    const int below = unit.reportKeys(candidates_.data(), c, keys, low.data());
    const int n = unit.keysAtMost(keys, c, unit.kthOf16(low.data(), r));
    RankPicks(n, r, picks);
    return std::min(below, r);
  }
  int below = 0;
  for (int i = 0; i < c; ++i) {
    const std::int32_t total = candidates_[static_cast<std::size_t>(i)].Total;
    const bool counts = total >= 0 && total < kReportedMark;
    keys[i] = counts ? static_cast<std::uint32_t>(total) << 16 | static_cast<std::uint32_t>(i) : UINT32_MAX;
    below += counts;
  }
  int n = c;
  if (c >= 2 * kGroups) {
    // Group g: the keys of numbers g, g + 16, g + 32, ...
    std::fill_n(keys + c, kGroups, UINT32_MAX);
    std::array<std::uint32_t, kGroups> low;
    low.fill(UINT32_MAX);
    for (int i = 0; i < c; i += kGroups)
      for (int g = 0; g < kGroups; ++g)
        low[static_cast<std::size_t>(g)] = std::min(low[static_cast<std::size_t>(g)], keys[i + g]);
    const std::uint32_t bound = Unit().kthOf16(low.data(), r);
    n = 0;
    for (int i = 0; i < c; ++i) {
      keys[n] = keys[i];
      n += keys[i] <= bound;
    }
  }
  RankPicks(n, r, picks);
  return std::min(below, r);
}

// The picks from the n keys at the front of reportKeys_: each key's rank
// among them is its place, those of rank r and more (and all ones) go to the
// spare place picks[r].
void Engine::RankPicks(int n, int r, int* picks) {
  std::uint32_t* keys = reportKeys_.data();
  std::fill_n(keys + n, kBatch, UINT32_MAX);
  Unit().keyRanks(keys, n, ranks_.data());
  for (int i = 0; i < n; ++i) {
    const std::uint32_t rank = ranks_[static_cast<std::size_t>(i)];
    picks[keys[i] == UINT32_MAX || rank >= static_cast<std::uint32_t>(r) ? r : static_cast<int>(rank)] =
        static_cast<int>(keys[i] & 0xFFFF);
  }
}

int Engine::Report(int c, RecognitionResult* results) {
  // BestCandidate picks, while candidates below the reported mark remain,
  // the smallest Total (the first of equal ones) and marks it: the picks run
  // in the order of (Total, index) over those candidates. FirstPicks finds
  // the first ten of that order at once; the picks after them, when there
  // are fewer, come from BestCandidate. The reference path takes every pick
  // from BestCandidate, as the choice is defined.
  const int r = std::min(c, kMaxReported);
  std::array<int, kMaxReported + 1> picks;  // one spare place
  const int m = referencePath ? 0 : FirstPicks(c, r, picks.data());
  const int first = m > 0 ? picks[0] : BestCandidate(c);
  if (completionPending_) CompleteCandidate(first);
  const Candidate& top = candidates_[static_cast<std::size_t>(first)];
  if (top.CodeCount > 1) {
    // A symbol of several characters; a record holds five codes at most.
    const int codes = std::min<std::int32_t>(top.CodeCount, 5);
    results[0].Score = top.Total;
    for (int i = 0; i < codes; ++i) WriteCodeText(results[i].Name, static_cast<std::uint16_t>(top.Codes[i]));
    return 20 + codes;
  }
  for (int i = 0; i < r; ++i) {
    const int index = i < m ? picks[static_cast<std::size_t>(i)] : BestCandidate(c);
    if (completionPending_) CompleteCandidate(index);
    Candidate& b = candidates_[static_cast<std::size_t>(index)];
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

// ------------------------------------------------------------ table builder

SampleFeatures ComputeFeatures(std::span<const PenPoint> points) {
  thread_local Engine engine;
  SampleFeatures out;
  out.status = engine.Preprocess(static_cast<int>(std::min<std::size_t>(points.size(), 0x7fffffff)), points.data(), nullptr);
  out.strokeCount = engine.strokeCount;
  if (out.status != kSuccess) return out;
  out.dotCount = engine.dotCount;
  auto f = engine.Features();
  out.features.assign(f.begin(), f.end());
  auto r = engine.Rebuilt();
  out.normalized.assign(r.begin(), r.end());
  return out;
}

}  // namespace norvel
