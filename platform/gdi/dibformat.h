// Internal: decoded description of a device-independent bitmap and the
// decoders shared by SetDIBits, CreateDIBitmap and the BMP file loader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/gdi/objects.h"

namespace vplat::gdi {

struct DibFormat {
  int width = 0, height = 0;  // height always positive
  bool topDown = false;
  int bitCount = 0;
  DWORD compression = BI_RGB;
  long long stride = 0;       // bytes per uncompressed row, a multiple of 4
  int colorCount = 0;
  std::uint32_t colors[256] = {};  // pixels 0x00RRGGBB
  DWORD masks[3] = {0, 0, 0};      // 16 and 32 bits: red, green, blue masks
  // 16 and 32 bits: the pixel each byte of a stored value gives, worked out
  // once from the masks (the place and width of each field), so that a
  // value's pixel is the OR of its bytes' (a field widened to 8 bits copies
  // each of its bits to bits of its own, so every byte adds its part alone).
  // Byte k of the value indexes byteParts[k]; 16-bit values use two.
  std::uint32_t byteParts[4][256] = {};
};

long long DibStride(int width, int bitCount);
// The number of rows of a header's height (negative: top-down), without
// overflow for INT_MIN.
long long DibHeight(LONG biHeight);
// Checks a header (and its colour table or masks) and describes it.
bool DescribeDib(const BITMAPINFOHEADER& h, const RGBQUAD* colors, int colorCount,
                 const DWORD* masks, DibFormat& f);
// Decodes `lines` scan lines starting at scan line `firstLine` (RLE data
// always decodes whole) into top-down pixels; `set` marks the pixels given.
// Never reads past `len` bytes.
bool DecodeDib(const DibFormat& f, const BYTE* bits, size_t len, int firstLine, int lines,
               std::vector<std::uint32_t>& px, std::vector<std::uint8_t>& set);
// Writes DIB rows into a bitmap; knownLen 0 = derive the length from the header.
int SetBitmapBits(Bitmap& b, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                  UINT usage, size_t knownLen);
// Parses a whole BMP file (file header, core / info / V4 / V5 header, colour
// table, masks, rows) into top-down pixels.
bool ParseBmp(const BYTE* data, size_t size, DibFormat& f, std::vector<std::uint32_t>& px);
bool ReadBmpFile(const char* name, std::vector<BYTE>& out);
// A CP932 file name with backslashes as the disk path to open.
std::string DiskPath(const char* cp932Name);

}  // namespace vplat::gdi
