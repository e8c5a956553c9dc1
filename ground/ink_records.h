// The ink-window record: one per ink window, in the table InkWinRec (ground/
// state.h). Packed and little-endian, 101 bytes, fields at fixed offsets.
//
// Heap handles and addresses are the 32-bit values of the kernel layer
// (platform/core/kernel32.h); the addresses are read and written only through
// its checked copies. This header must not include ground/state.h.
#pragma once
#include <cstddef>
#include <cstdint>

namespace velmora {

#pragma pack(push, 1)
struct InkWindowRecord {
  std::int16_t BoxCount;       // +0  character boxes (0 until recognised)
  std::int32_t InkPointCount;  // +2  PenPoint records of the point copy
  std::int32_t SpanX[2];       // +6  ink-box width - 1: [0] as converted, [1] as drawn now
  std::int32_t SpanY[2];       // +14 ink-box height - 1, the same two
  std::uint32_t PointHeap[2];  // +22 private heap of the point copy ([1] unused, 0)
  std::uint32_t PointPtr[2];   // +30 address of the point copy ([1] unused, 0)
  std::uint32_t BoxHeap[2];    // +38 private heaps of the two CharBox copies
  std::uint32_t BoxPtr[2];     // +46 [0] boxes as recognised, [1] working copy
  std::int16_t SelOffX;        // +54 left edge minus the selection's left edge
  std::int16_t SelOffY;        // +56 top edge minus the selection's top edge
  std::uint8_t HasRoot;        // +58 1 when a square root was recognised
  std::int32_t InkRGB;         // +59 ink colour, 0xFFFFFF
  std::int32_t BackRGB;        // +63 background colour, 0x404040
  std::uint8_t Reserved[34];   // +67 unused, zero
};
#pragma pack(pop)

static_assert(sizeof(InkWindowRecord) == 101);
static_assert(offsetof(InkWindowRecord, BoxCount) == 0);
static_assert(offsetof(InkWindowRecord, InkPointCount) == 2);
static_assert(offsetof(InkWindowRecord, SpanX) == 6);
static_assert(offsetof(InkWindowRecord, SpanY) == 14);
static_assert(offsetof(InkWindowRecord, PointHeap) == 22);
static_assert(offsetof(InkWindowRecord, PointPtr) == 30);
static_assert(offsetof(InkWindowRecord, BoxHeap) == 38);
static_assert(offsetof(InkWindowRecord, BoxPtr) == 46);
static_assert(offsetof(InkWindowRecord, SelOffX) == 54);
static_assert(offsetof(InkWindowRecord, SelOffY) == 56);
static_assert(offsetof(InkWindowRecord, HasRoot) == 58);
static_assert(offsetof(InkWindowRecord, InkRGB) == 59);
static_assert(offsetof(InkWindowRecord, BackRGB) == 63);

// A character box as the recognition dialog stores it (40 bytes a box, back to
// back in the box copies). The ink subsystem only copies boxes and reads
// candidate 0 and the box; these are the offsets it reads.
constexpr int kCharBoxSize = 40;
constexpr int kCharBoxText = 0;   // 4 bytes: the character, NUL, blanks
constexpr int kCharBoxX = 24;     // int16 x, y, w, h in ink coordinates
constexpr int kCharBoxY = 26;
constexpr int kCharBoxW = 28;
constexpr int kCharBoxH = 30;

}  // namespace velmora
