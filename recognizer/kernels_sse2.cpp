// The SSE2 distance unit: the 16-bit distances eight values a step and the
// byte copies' sums 16 bytes a step, a record at a time; the filtering and
// the ordering of keys are the scalar unit's. SSE2 is part of every x86-64
// processor.
#include <cstddef>
#include <cstdint>

#include "recognizer/distance_unit.h"

#if NORVEL_X86
namespace norvel {

namespace {

std::int32_t L1Sse2(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8)
    acc = _mm_add_epi32(acc, Step128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), ones));
  return Lanes128(acc) + L1DistanceScalar(a + i, b + i, n - i);
}

// The weighted sum of |a - b| over n values, weights w.
std::int32_t Weighted128(const std::int16_t* a, const std::int16_t* b, const std::int16_t* w, int n) {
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

void TotalsSse2(const std::int16_t* v, int count, int stride, const std::int16_t* f, const std::int16_t* w,
                std::int32_t* out) {
  for (int r = 0; r < count; ++r) out[r] = Weighted128(v + static_cast<std::ptrdiff_t>(r) * stride, f, w, stride);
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

}  // namespace

const DistanceUnit kSse2Unit = {&L1Sse2,           &TotalsSse2,    &RecordTotalsSse2, nullptr,
                                &SurvivorsScalar,  &CloseKeysScalar, &KeyRanksScalar,  &KthOf16Scalar,
                                nullptr,           nullptr,        "sse2",            NORVEL_SSE2_FEATURES};

}  // namespace norvel
#endif
