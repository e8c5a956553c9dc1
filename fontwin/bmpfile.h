// The BMP files the program writes: the 14-byte file header, the 40-byte
// info header and the sizes that follow from a bit count.
//
// A 24-bit picture of w x h pixels is stored as 54 header bytes and h rows
// bottom row first, each row ((24 w + 31) / 32) x 4 bytes: 58 bytes for 1 x 1,
// 30,054 for 100 x 100, 1,440,054 for 800 x 600.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

#pragma pack(push, 1)
struct BmpFileHeaderRecord {
  std::uint16_t bfType;       // "BM"
  std::uint32_t bfSize;       // bytes of the whole file
  std::uint16_t bfReserved1;
  std::uint16_t bfReserved2;
  std::uint32_t bfOffBits;    // offset of the pixel rows
};
struct BmpInfoHeaderRecord {
  std::uint32_t biSize;       // 40
  std::int32_t biWidth;
  std::int32_t biHeight;      // positive: bottom row first
  std::uint16_t biPlanes;     // 1
  std::uint16_t biBitCount;
  std::uint32_t biCompression;  // 0 BI_RGB
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeaderRecord) == 14);
static_assert(offsetof(BmpFileHeaderRecord, bfSize) == 2);
static_assert(offsetof(BmpFileHeaderRecord, bfReserved1) == 6);
static_assert(offsetof(BmpFileHeaderRecord, bfReserved2) == 8);
static_assert(offsetof(BmpFileHeaderRecord, bfOffBits) == 10);
static_assert(sizeof(BmpInfoHeaderRecord) == 40);
static_assert(offsetof(BmpInfoHeaderRecord, biWidth) == 4);
static_assert(offsetof(BmpInfoHeaderRecord, biHeight) == 8);
static_assert(offsetof(BmpInfoHeaderRecord, biPlanes) == 12);
static_assert(offsetof(BmpInfoHeaderRecord, biBitCount) == 14);
static_assert(offsetof(BmpInfoHeaderRecord, biCompression) == 16);
static_assert(offsetof(BmpInfoHeaderRecord, biSizeImage) == 20);
static_assert(offsetof(BmpInfoHeaderRecord, biXPelsPerMeter) == 24);
static_assert(offsetof(BmpInfoHeaderRecord, biYPelsPerMeter) == 28);
static_assert(offsetof(BmpInfoHeaderRecord, biClrUsed) == 32);
static_assert(offsetof(BmpInfoHeaderRecord, biClrImportant) == 36);

constexpr std::uint16_t kBmpMagic = 0x4D42;  // "BM"
constexpr std::uint32_t kBmpHeadersBytes = 54;

// Colour-table entries of a bit count: 1 -> 2, 4 -> 16, 8 -> 256, 16, 24 and
// 32 -> 0. Any other bit count leaves `previous`.
int ColourTableSize(int bitCount, int previous);

// Bytes of one row: ((bitCount x width + 31) / 32) x 4.
std::int64_t BmpStride(std::int64_t width, int bitCount);

// The file header of a BMP with `colours` table entries and biSizeImage bytes
// of rows: "BM", 54 + 4 colours + size, reserved words 0, offset 54 + 4 colours.
BmpFileHeaderRecord MakeBmpFileHeader(int colours, std::uint32_t sizeImage);

// The 24-bit info header of a w x h picture (the start-up template with the
// size filled in).
BmpInfoHeaderRecord Make24BitInfoHeader(std::int32_t width, std::int32_t height);

}  // namespace velmora
