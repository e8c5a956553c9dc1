// Checked number conversions and number-to-text forms.
//
// Rounding rules of the program:
//   - assigning a floating value to an integer variable rounds to the nearest
//     integer, ties to even:            CInt, CLng, CByte   (2.5 -> 2, 3.5 -> 4)
//   - values handed to the Windows-shaped interface round half away from zero:
//                                        RoundAway           (2.5 -> 3, -2.5 -> -3)
//   - explicit conversions floor or truncate:  Floor (-2.5 -> -3), Fix (-2.5 -> -2)
// A result outside the target type (or NaN) raises run-time error 6; a table
// index outside its bounds raises run-time error 9.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/errors.h"

namespace vplat {

// Round half to even, then store: int16 (CInt), int32 (CLng), byte (CByte).
std::int16_t CInt(double v, int line = __builtin_LINE());
std::int32_t CLng(double v, int line = __builtin_LINE());
std::uint8_t CByte(double v, int line = __builtin_LINE());

// Round half away from zero to int32 (values passed to the platform).
std::int32_t RoundAway(double v, int line = __builtin_LINE());
// Largest integer not above v (the language's Int) and truncation toward zero.
std::int32_t Floor(double v, int line = __builtin_LINE());
std::int32_t Fix(double v, int line = __builtin_LINE());

// Checked integer stores: the value unchanged, or run-time error 6.
std::int16_t ToInt16(long long v, int line = __builtin_LINE());
std::uint8_t ToByte(long long v, int line = __builtin_LINE());
std::int32_t ToInt32(long long v, int line = __builtin_LINE());

// Checked index: returns i - lo when lo <= i <= hi (inclusive bounds, as the
// program numbers its tables), else raises run-time error 9.
std::size_t CheckIndex(long long i, long long lo, long long hi, int line = __builtin_LINE());

// Element i (0-based) of any sized container (std::array, std::vector,
// std::string ...), or run-time error 9.
template <class C>
decltype(auto) At(C& c, long long i, int line = __builtin_LINE()) {
  if (i < 0 || static_cast<unsigned long long>(i) >= static_cast<unsigned long long>(c.size()))
    Raise(err::kSubscript, line);
  return c[static_cast<std::size_t>(i)];
}

// Number to text.
//   Str:     the signed form, a leading blank for 0 or more, "-" for a negative
//            value (7 -> " 7", -3 -> "-3", 10.5f -> " 10.5").
//   NumText: the bare form, the same without the blank (7 -> "7").
// Integers print all their digits. A float (single precision) prints rounded to
// six significant digits, a double to fifteen; no trailing zeros, no decimal
// point when whole, a zero before the point ("0.5"), and exponent form
// ("1.5E+07", "1E-05") when the value needs it.
std::string NumText(long long v);
std::string NumText(double v);
std::string NumText(float v);
template <std::integral T>
std::string NumText(T v) {
  return NumText(static_cast<long long>(v));
}
template <class T>
  requires std::integral<T> || std::floating_point<T>
std::string Str(T v) {
  std::string s = NumText(v);
  return s[0] == '-' ? s : " " + s;
}

// A printed number in a "####.#" form: the value rounded half away from zero to
// as many decimals as the pattern has "#" after its point, its integer part
// (with a "-" for a negative value) right-aligned with blanks in as many
// positions as "#" before the point (174.333 -> " 174.3", 5000 -> "5000.0").
// An integer part too long for them prints as "%" followed by the signed form
// (15000 -> "% 15000").
std::string PrintUsing(double v, std::string_view pattern);

// A value rounded to `digits` significant digits in the form above.
std::string SignificantText(double v, int digits);

}  // namespace vplat
