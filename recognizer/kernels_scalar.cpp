// The scalar distance unit: the plain loops every other unit must equal,
// and the one used where the processor has no vector unit of the engine.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "recognizer/distance_unit.h"

namespace norvel {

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

// CloseKeysAvx2 without vectors, the bound from 21 groups of numbers in a row.
int CloseKeysScalar(const std::int32_t* d, int n, std::uint32_t* keys, std::uint32_t* out) {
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

namespace {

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

}  // namespace

const DistanceUnit kScalarUnit = {&L1DistanceScalar, &TotalsScalar, &RecordTotalsScalar, nullptr, &SurvivorsScalar,
                                  &CloseKeysScalar, &KeyRanksScalar, &KthOf16Scalar, nullptr, nullptr, "scalar", ""};

}  // namespace norvel
