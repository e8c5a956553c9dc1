/*
 * Converts numbers to narrower integers and to text. Conversions from double round first, each by
 * its own rule, and then share one range check that raises the overflow error rather than wrap;
 * integer inputs go straight to a similar check. Plain number text is rebuilt from the digits and
 * exponent of a scientific-notation printout, while PrintUsing fits a value to a pattern of #
 * positions.
 */
#include "platform/core/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vplat {
namespace {

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
double RoundHalfEven(double v) {
  double f = std::floor(v);
  double d = v - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// Negatives are mirrored because floor(v + 0.5) alone would take -2.5 to -2 instead of -3.
double RoundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

template <class T>
T Store(double r, int line) {
  // NaN needs its own test, as it compares false with both limits. The value arrives already
  // rounded, so CInt accepts 32767.4 but raises on 32767.5, which rounds to 32768.
  if (std::isnan(r) || r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    Raise(err::kOverflow, line);
  return static_cast<T>(r);
}

template <class T>
T StoreInt(long long v, int line) {
  if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    Raise(err::kOverflow, line);
  return static_cast<T>(v);
}

}  // namespace

std::int16_t CInt(double v, int line) { return Store<std::int16_t>(RoundHalfEven(v), line); }
std::int32_t CLng(double v, int line) { return Store<std::int32_t>(RoundHalfEven(v), line); }
std::uint8_t CByte(double v, int line) { return Store<std::uint8_t>(RoundHalfEven(v), line); }
std::int32_t RoundAway(double v, int line) { return Store<std::int32_t>(RoundHalfAway(v), line); }
// Floor and Fix differ below zero: -2.5 gives -3 here and -2 from Fix.
std::int32_t Floor(double v, int line) { return Store<std::int32_t>(std::floor(v), line); }
std::int32_t Fix(double v, int line) { return Store<std::int32_t>(std::trunc(v), line); }

std::int16_t ToInt16(long long v, int line) { return StoreInt<std::int16_t>(v, line); }
std::uint8_t ToByte(long long v, int line) { return StoreInt<std::uint8_t>(v, line); }
std::int32_t ToInt32(long long v, int line) { return StoreInt<std::int32_t>(v, line); }

// Both bounds are inclusive and the result counts from zero: index 1 in 1 to 10 gives 0.
std::size_t CheckIndex(long long i, long long lo, long long hi, int line) {
  if (i < lo || i > hi) Raise(err::kSubscript, line);
  return static_cast<std::size_t>(i - lo);
}

std::string NumText(long long v) { return std::to_string(v); }

std::string SignificantText(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  if (v == 0) return "0";  // also -0
  char buf[64];
  // %.*e gives the rounded mantissa and the decimal exponent of the rounded value.
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
  std::string s = buf;
  std::size_t epos = s.find('e');
  int exp10 = std::atoi(s.c_str() + epos + 1);
  std::string mant = s.substr(0, epos);
  bool neg = mant[0] == '-';
  if (neg) mant.erase(0, 1);
  std::string digitsOnly;
  for (char c : mant)
    if (c != '.') digitsOnly += c;
  while (digitsOnly.size() > 1 && digitsOnly.back() == '0') digitsOnly.pop_back();
  std::string out;
  // With 15 digits, 1E+15 and 0.00001 (1E-05) take this form, while 0.0001 stays plain.
  if (exp10 >= digits || exp10 < -4) {
    out = digitsOnly.substr(0, 1);
    if (digitsOnly.size() > 1) out += "." + digitsOnly.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exp10 < 0 ? '-' : '+', std::abs(exp10));
    out += e;
  } else if (exp10 >= 0) {
    std::size_t intLen = static_cast<std::size_t>(exp10) + 1;
    // Puts back integer zeros stripped above: 1200 left "12" with intLen 4.
    if (digitsOnly.size() <= intLen) {
      out = digitsOnly + std::string(intLen - digitsOnly.size(), '0');
    } else {
      out = digitsOnly.substr(0, intLen) + "." + digitsOnly.substr(intLen);
    }
  } else {
    out = "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digitsOnly;
  }
  return neg ? "-" + out : out;
}

std::string NumText(double v) { return SignificantText(v, 15); }

std::string PrintUsing(double v, std::string_view pattern) {
  std::size_t point = pattern.find('.');
  int intPositions = 0, decimals = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] == '#') (point == std::string_view::npos || i < point ? intPositions : decimals)++;
  double scale = std::pow(10.0, decimals);
  double r = RoundHalfAway(v * scale) / scale;
  char buf[512];
  if (!std::isfinite(r) || std::fabs(r) >= 1e300) return "%" + Str(v);
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  std::string text = buf;
  // A value rounded to zero drops its sign, which would otherwise use up an integer position:
  // -0.004 in "#.##" gives "0.00".
  if (text == "-0" || text.rfind("-0.", 0) == 0) {
    bool allZero = text.find_first_not_of("-0.") == std::string::npos;
    if (allZero) text.erase(0, 1);
  }
  std::size_t intLen = point == std::string_view::npos ? text.size() : text.find('.');
  // A pattern such as "###." has a point but no decimals, so the text has none to find.
  if (intLen == std::string::npos) intLen = text.size();
  // A minus sign counts as a position; a number too wide is written unformatted after "%".
  if (static_cast<int>(intLen) > intPositions) return "%" + Str(v);
  return std::string(static_cast<std::size_t>(intPositions) - intLen, ' ') + text;
}
// Six digits hide the noise of widening: 0.1f would show as 0.100000001490116 with 15.
std::string NumText(float v) { return SignificantText(static_cast<double>(v), 6); }

}  // namespace vplat
