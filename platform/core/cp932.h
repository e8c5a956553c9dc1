// Code page 932 (Shift-JIS, Windows' Japanese code page) text.
//
// Text inside the program is CP932 bytes in std::string. A character is one
// byte, or two when the first is a lead byte (0x81-0x9F, 0xE0-0xFC); single
// bytes 0xA1-0xDF are half-width katakana. A character's code is
// high byte x 256 + low byte. Conversion to and from UTF-8 (iconv) happens only
// where text leaves the program: file names, fonts, clipboard, window titles.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vplat {

// True for the first byte of a double-byte character.
constexpr bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsLeadByte(char b) { return IsLeadByte(static_cast<unsigned char>(b)); }

// Conversions. A byte sequence that has no counterpart becomes "?" (one per
// undecodable byte or unmappable character); nothing is dropped silently.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// The same, with `lossy` set when some character had no CP932 spelling (or
// was no UTF-8) and stands as "?": such a text cannot name a file or stand
// for what was typed.
std::string Utf8ToCp932(std::string_view utf8, bool& lossy);

// Characters of a CP932 text (a lead byte at the very end counts as a
// character of its own).
std::size_t CharCount(std::string_view s);
std::vector<std::string> SplitChars(std::string_view s);
// Character-based substrings: start is 1-based; a count past the end stops at
// the end. Left/Right take `count` characters.
std::string Mid(std::string_view s, std::size_t start, std::size_t count = std::string::npos);
std::string Left(std::string_view s, std::size_t count);
std::string Right(std::string_view s, std::size_t count);
// The code of the first character (0 for an empty text): 0x41 for "A",
// 0x82A0 for "あ". CodeToChar is the reverse (one or two bytes).
unsigned CharCode(std::string_view s);
std::string CodeToChar(unsigned code);

// Full-width and half-width forms.
// ToFullWidth: printable ASCII becomes the full-width character of the same
//   shape ("1" -> "１", "a" -> "ａ", "-" -> "－"), the blank the ideographic
//   space, '"' -> "”", "'" -> "’", "\" -> "￥", "~" -> "￣"; half-width katakana
//   and punctuation become their full-width forms, a voiced or semi-voiced mark
//   joining the kana before it ("ｶﾞ" -> "ガ"). Double-byte characters stay.
// ToHalfWidth: the reverse of that mapping ("ガ" -> "ｶﾞ"); characters without
//   a half-width form (kanji, hiragana ...) stay.
std::string ToFullWidth(std::string_view cp932);
std::string ToHalfWidth(std::string_view cp932);

}  // namespace vplat
