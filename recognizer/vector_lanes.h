// The vector instructions of the engine's files: on x86-64 (where SSE2 is
// part of every processor, so its paths need no check) the intrinsics, and
// the lane helpers: those the distance units share, and the report's sum of
// byte distances, which SSE2 serves for every unit. The AVX2 and AVX-512
// routines are compiled for their units' features function by function (the
// NORVEL_*_FEATURES strings in distance_unit.h), never for a whole file, so
// that no inline function a file shares with the others is built for
// features the processor may lack.
#pragma once
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#define NORVEL_X86 1
#endif

#if NORVEL_X86
namespace norvel {

// The distance loops take |a - b| as max(a, b) - min(a, b), which fits an
// unsigned 16-bit lane for any two int16 values. The lanes are added in pairs
// into 32 bits by a signed multiply-add, which reads a lane of 32768 or more
// as that value less 65536; the lanes with their top bit set are counted
// apart and the 65536s added back, so the sum is exact for any input.

// |x - f| weighted by w, added in pairs into 32-bit lanes, with the lanes of
// 32768 or more corrected as said above.
__attribute__((always_inline)) inline __m128i Step128(__m128i x, __m128i f, __m128i w) {
  const __m128i d = _mm_sub_epi16(_mm_max_epi16(x, f), _mm_min_epi16(x, f));
  return _mm_add_epi32(_mm_madd_epi16(d, w), _mm_slli_epi32(_mm_madd_epi16(_mm_srli_epi16(d, 15), w), 16));
}

__attribute__((target("avx2"), always_inline)) inline __m256i Step256(__m256i x, __m256i f, __m256i w) {
  const __m256i d = _mm256_sub_epi16(_mm256_max_epi16(x, f), _mm256_min_epi16(x, f));
  return _mm256_add_epi32(_mm256_madd_epi16(d, w), _mm256_slli_epi32(_mm256_madd_epi16(_mm256_srli_epi16(d, 15), w), 16));
}

// The sum of the 32-bit lanes.
__attribute__((always_inline)) inline std::int32_t Lanes128(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}

__attribute__((target("avx2"), always_inline)) inline std::int32_t Lanes256(__m256i v) {
  return Lanes128(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// The sum of |a[k] - b[k]| over n bytes, 16 a step: both hold zeros from n
// to the next multiple of 16. The byte copies of the records and the
// features are padded so.
__attribute__((always_inline)) inline std::int32_t ByteDistance128(const std::uint8_t* a, const std::uint8_t* b,
                                                                   int n) {
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < n; k += 16)
    sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
  return _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
}

// Eight accumulators of eight 32-bit lanes reduced to the eight sums, in
// order, in one vector.
__attribute__((target("avx2"), always_inline)) inline __m256i Reduce8(const __m256i* a) {
  const __m256i s0123 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[0], a[1]), _mm256_hadd_epi32(a[2], a[3]));
  const __m256i s4567 = _mm256_hadd_epi32(_mm256_hadd_epi32(a[4], a[5]), _mm256_hadd_epi32(a[6], a[7]));
  return _mm256_add_epi32(_mm256_permute2x128_si256(s0123, s4567, 0x20),
                          _mm256_permute2x128_si256(s0123, s4567, 0x31));
}

}  // namespace norvel
#endif
