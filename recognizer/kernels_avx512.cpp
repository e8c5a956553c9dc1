// The AVX-512 distance unit: the 16-bit distances 32 values a step; the
// byte copies' sums, the filtering and the ordering of keys are the AVX2
// unit's (a record of up to 4 strokes is 1 to 3 steps of 32 bytes). Every
// routine is compiled for NORVEL_AVX512_FEATURES, which the unit's check asks
// the processor for.
#include <cstddef>
#include <cstdint>

#include "recognizer/distance_unit.h"

#if NORVEL_X86
namespace norvel {

namespace {

// GCC 12's AVX-512 intrinsics behind these two helpers (the shift, the
// shuffle and the cast to 256 bits) start their results from an undefined
// vector, which its uninitialised-value warnings mistake for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

__attribute__((target(NORVEL_AVX512_FEATURES), always_inline)) inline __m512i Step512(__m512i x, __m512i f, __m512i w) {
  const __m512i d = _mm512_sub_epi16(_mm512_max_epi16(x, f), _mm512_min_epi16(x, f));
  return _mm512_add_epi32(_mm512_madd_epi16(d, w), _mm512_slli_epi32(_mm512_madd_epi16(_mm512_srli_epi16(d, 15), w), 16));
}

// The upper half of the lanes added to the lower.
__attribute__((target(NORVEL_AVX512_FEATURES), always_inline)) inline __m256i Halves512(__m512i v) {
  return _mm256_add_epi32(_mm512_castsi512_si256(v), _mm512_castsi512_si256(_mm512_shuffle_i64x2(v, v, 0xEE)));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// 32 values a step; the rest through a masked load, whose lanes past the end
// read as 0 in both vectors and so add nothing.
NORVEL_AVX512 std::int32_t L1Avx512(const std::int16_t* a, const std::int16_t* b, int n) {
  const __m512i ones = _mm512_set1_epi16(1);
  __m512i acc = _mm512_setzero_si512();
  for (int i = 0; i < n; i += 32) {
    const int left = n - i;
    const __mmask32 m = left >= 32 ? ~__mmask32{0} : ((__mmask32{1} << left) - 1);
    acc = _mm512_add_epi32(acc, Step512(_mm512_maskz_loadu_epi16(m, a + i), _mm512_maskz_loadu_epi16(m, b + i), ones));
  }
  return Lanes256(Halves512(acc));
}

// The same with 32 values a step where the stride allows, 16 for the rest.
NORVEL_AVX512 void TotalsAvx512(const std::int16_t* v, int count, int stride,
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

}  // namespace

const DistanceUnit kAvx512Unit = {&L1Avx512,        &TotalsAvx512,  &RecordTotalsAvx2, &ClusterRunsAvx2,
                                  &SurvivorsAvx2,   &CloseKeysAvx2, &KeyRanksAvx2,     &KthOf16Avx2,
                                  &ReportKeysAvx2,  &KeepKeysUpToAvx2, "avx512bw",     NORVEL_AVX512_FEATURES};

}  // namespace norvel
#endif
