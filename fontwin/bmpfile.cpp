/*
 * Derives the sizes and header fields of an uncompressed BMP from its dimensions and bit count;
 * the stride gives biSizeImage, the value MakeBmpFileHeader takes as sizeImage.
 */
#include "fontwin/bmpfile.h"

namespace velmora {

int ColourTableSize(int bitCount, int previous) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    case 24:
    case 32: return 0;
    default: return previous;
  }
}

// Adding 31 rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, 103 / 32 is
// 3, so 12 bytes.
std::int64_t BmpStride(std::int64_t width, int bitCount) { return (bitCount * width + 31) / 32 * 4; }

BmpFileHeaderRecord MakeBmpFileHeader(int colours, std::uint32_t sizeImage) {
  BmpFileHeaderRecord h{};
  h.bfType = kBmpMagic;
  h.bfOffBits = kBmpHeadersBytes + 4u * static_cast<std::uint32_t>(colours);
  h.bfSize = h.bfOffBits + sizeImage;
  h.bfReserved1 = 0;
  h.bfReserved2 = 0;
  return h;
}

BmpInfoHeaderRecord Make24BitInfoHeader(std::int32_t width, std::int32_t height) {
  BmpInfoHeaderRecord h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = 0;
  // A negative height marks a top-down picture, so the row count is its absolute value.
  h.biSizeImage = static_cast<std::uint32_t>(BmpStride(width, 24) * (height < 0 ? -height : height));
  return h;
}

}  // namespace velmora
