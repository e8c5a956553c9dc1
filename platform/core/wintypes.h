// Win32-shaped basic types shared by the whole platform layer and the program.
// Handles are 32-bit integers, never pointers.
#pragma once
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR

using HANDLE = std::uint32_t;
using HWND = std::uint32_t;
using HDC = std::uint32_t;
using HGDIOBJ = std::uint32_t;
using HBITMAP = std::uint32_t;
using HPEN = std::uint32_t;
using HBRUSH = std::uint32_t;
using HFONT = std::uint32_t;
using HMENU = std::uint32_t;
using HINSTANCE = std::uint32_t;
using HMODULE = std::uint32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// The top byte is set, which RGB() leaves at zero, so no colour built by RGB() compares equal to
// this.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const RECT&, const RECT&) = default;
};
// Stays an aggregate despite the zero defaults, so POINT{x, y} works and POINT{} is the origin.
struct POINT {
  LONG x = 0, y = 0;
  friend bool operator==(const POINT&, const POINT&) = default;
};
// Has no operator==, unlike RECT and POINT; compare cx and cy separately.
struct SIZE {
  LONG cx = 0, cy = 0;
};

// Each component keeps its low 8 bits and is not clamped: 256 becomes 0, -1 becomes 255. RGB(255,
// 128, 0) gives 0x000080FF.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
// The mask drops the top byte, so CLR_INVALID splits into 255, 255, 255 just like white.
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
