// Number rules of the rendering code: rounding, truncation and the checked
// 16-bit stores of element geometry.
//
// Assigning a floating value to an integer rounds to the nearest integer with
// ties to even; line drawing rounds halves away from zero; scaling truncates
// toward zero or floors, as each routine says. A result that does not fit its
// 16-bit variable is the run-time overflow error (6).
#pragma once
#include <cmath>
#include <cstdint>

namespace velmora {

// Raises run-time error 6 (overflow) through the program's error model.
[[noreturn]] void RaiseOverflow();

inline double RoundHalfEven(double v) { return std::nearbyint(v); }
inline double RoundHalfAway(double v) { return std::round(v); }

// Checked store of a whole value into an int16 variable.
inline std::int16_t Int16Of(double whole) {
  if (!(whole >= -32768.0 && whole <= 32767.0)) RaiseOverflow();
  return static_cast<std::int16_t>(whole);
}
inline std::int16_t Int16Of(long long v) {
  if (v < -32768 || v > 32767) RaiseOverflow();
  return static_cast<std::int16_t>(v);
}
inline std::int16_t Int16Of(int v) { return Int16Of(static_cast<long long>(v)); }

// int16 = floating value (ties to even).
inline std::int16_t CInt16(double v) { return Int16Of(RoundHalfEven(v)); }
// int16 = value truncated toward zero.
inline std::int16_t TruncInt16(double v) { return Int16Of(std::trunc(v)); }
// int16 = value rounded down.
inline std::int16_t FloorInt16(double v) { return Int16Of(std::floor(v)); }

}  // namespace velmora
