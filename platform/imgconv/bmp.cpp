// Windows bitmap files. Out: 24 bits per pixel, bottom-up, 40-byte
// information header. In: uncompressed 1, 4, 8, 16, 24 and 32 bits, bit
// fields for 16 and 32 bits, information headers of 40 bytes and the later
// 52..124-byte forms, bottom-up or top-down.
#include <cstddef>
#include <cstring>

#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

// Turns BMP bytes into a picture of three bytes per pixel, blue first, and builds the header for
// writing one. Decoding validates the headers, settles the channel masks or the colour table, and
// proves that all pixel rows lie inside the file before it allocates anything. The row loop after
// that reads without further bounds checks, so it depends on those tests coming first. Picture
// rows run top to bottom whichever way the file stores them. The writing half yields the header
// alone, and its rows must follow bottom row first, padded to four bytes.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

// The file header and the 40-byte information header of the BMP files
// written, as they lie in the file (little-endian, as the machine).
#pragma pack(push, 1)
struct BmpHead {
  char type[2];
  std::uint32_t fileSize;
  std::uint32_t reserved;
  std::uint32_t offBits;
  std::uint32_t infoSize;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint32_t compression;
  std::uint32_t sizeImage;
  std::int32_t xPelsPerMeter;
  std::int32_t yPelsPerMeter;
  std::uint32_t clrUsed;
  std::uint32_t clrImportant;
};
#pragma pack(pop)
// The header is copied out as raw memory, so the packing must leave no gaps: 14 + 40 bytes
// exactly.
static_assert(sizeof(BmpHead) == kFileHeader + kInfoHeader && kFileHeader + kInfoHeader == kBmpHeaderBytes);
static_assert(offsetof(BmpHead, infoSize) == kFileHeader && offsetof(BmpHead, sizeImage) == kFileHeader + 20);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the header is written as it lies in memory");

// One colour channel described by a bit mask, scaled to 8 bits.
struct Channel {
  int shift = 0;
  int bits = 0;
  std::uint32_t mask = 0;

  // Counts the zero bits below the mask, then the first run of ones. 0x03E0 gives shift 5 and bits
  // 5. A zero mask returns early, since the first loop would never end on it.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!(m & 1u)) {
      m >>= 1;
      ++shift;
    }
    while (m & 1u) {
      m >>= 1;
      ++bits;
    }
  }
  // Rebuilds the mask from shift and bits; a mask with a hole differs. 0x5 gives a run of 1, so it
  // fails. The 64-bit arithmetic keeps a full 32-bit mask valid. An absent channel passes and
  // reads as 0.
  bool Contiguous() const {
    if (!mask) return true;
    std::uint64_t run = ((std::uint64_t{1} << bits) - 1) << shift;
    return run == mask;
  }
  std::uint8_t Get(std::uint32_t v) const {
    if (!bits) return 0;
    std::uint32_t x = (v & mask) >> shift;
    std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    // Adding half of max rounds to nearest: a 5-bit 16 becomes (16 * 255 + 15) / 31 = 132. The
    // product needs 64 bits for wide masks.
    return static_cast<std::uint8_t>((std::uint64_t{x} * 255 + max / 2) / max);
  }
};

}  // namespace

Status DecodeBmp(const Bytes& file, Picture& pic) {
  const std::size_t size = file.size();
  if (size < kFileHeader + kInfoHeader) return PICCONV_BAD_DATA;
  const std::uint8_t* f = file.data();
  if (f[0] != 'B' || f[1] != 'M') return PICCONV_BAD_DATA;
  std::uint32_t offBits = U32(f + 10);
  const std::uint8_t* ih = f + kFileHeader;
  std::uint32_t headerSize = U32(ih);
  if (headerSize < kInfoHeader || headerSize > 124 || kFileHeader + headerSize > size) {
    return headerSize == 12 ? PICCONV_UNSUPPORTED : PICCONV_BAD_DATA;
  }
  std::int32_t width = static_cast<std::int32_t>(U32(ih + 4));
  std::int32_t rawHeight = static_cast<std::int32_t>(U32(ih + 8));
  int bitCount = U16(ih + 14);
  std::uint32_t compression = U32(ih + 16);
  std::uint32_t clrUsed = U32(ih + 32);
  // INT32_MIN is refused because its magnitude does not fit a signed 32-bit height.
  if (width < 1 || rawHeight == 0 || rawHeight == INT32_MIN) return PICCONV_BAD_DATA;
  bool topDown = rawHeight < 0;
  std::int64_t height = topDown ? -std::int64_t{rawHeight} : rawHeight;

  bool paletted = bitCount == 1 || bitCount == 4 || bitCount == 8;
  if (!paletted && bitCount != 16 && bitCount != 24 && bitCount != 32) return PICCONV_UNSUPPORTED;
  if (compression != kBiRgb && !(compression == kBiBitfields && (bitCount == 16 || bitCount == 32))) {
    return PICCONV_UNSUPPORTED;
  }

  // Colour masks: in the header from 52 bytes on, else right after it.
  std::uint32_t masks[3];
  if (compression == kBiBitfields) {
    const std::uint8_t* m = ih + kInfoHeader;
    if (headerSize < 52 && kFileHeader + headerSize + 12 > size) return PICCONV_BAD_DATA;
    masks[0] = U32(m);
    masks[1] = U32(m + 4);
    masks[2] = U32(m + 8);
  } else if (bitCount == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  if (!red.Contiguous() || !green.Contiguous() || !blue.Contiguous()) return PICCONV_BAD_DATA;

  // Colour table: biClrUsed entries, or all 2^bits of them.
  std::uint8_t palette[256][3] = {};
  if (paletted) {
    // A table shorter than 2^bits is accepted; pixels that index past its end come out black from
    // the zeroed array.
    std::uint32_t entries = clrUsed ? clrUsed : (1u << bitCount);
    if (entries > 256) return PICCONV_BAD_DATA;
    std::size_t tableAt = kFileHeader + headerSize + (compression == kBiBitfields && headerSize < 52 ? 12 : 0);
    if (tableAt + std::size_t{entries} * 4 > size) return PICCONV_BAD_DATA;
    for (std::uint32_t i = 0; i < entries; ++i) {
      // Entries are four bytes apart, and the fourth byte is ignored.
      const std::uint8_t* q = f + tableAt + i * 4;
      palette[i][0] = q[0];
      palette[i][1] = q[1];
      palette[i][2] = q[2];
    }
  }

  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, hence 12 bytes.
  std::uint64_t stride = ((std::uint64_t{static_cast<std::uint32_t>(bitCount)} * static_cast<std::uint32_t>(width) + 31) / 32) * 4;
  // Testing offBits first keeps the subtraction from wrapping. The product fits in 64 bits even at
  // the largest width and height.
  if (offBits > size || stride * static_cast<std::uint64_t>(height) > size - offBits) {
    return PICCONV_BAD_DATA;
  }
  Status alloc = AllocatePicture(pic, width, height, size, Fill::None);
  if (alloc != kOk) return alloc;

  for (int y = 0; y < pic.height; ++y) {
    int fileRow = topDown ? y : pic.height - 1 - y;
    const std::uint8_t* src = f + offBits + static_cast<std::size_t>(stride) * fileRow;
    std::uint8_t* dst = pic.Row(y);
    switch (bitCount) {
      case 1:
      case 4:
      case 8: {
        const int perByte = 8 / bitCount;
        const int mask = (1 << bitCount) - 1;
        for (int x = 0; x < pic.width; ++x, dst += 3) {
          // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1
          // by 0.
          int shift = 8 - bitCount * (x % perByte + 1);
          int idx = (src[x / perByte] >> shift) & mask;
          std::memcpy(dst, palette[idx], 3);
        }
        break;
      }
      case 16:
        for (int x = 0; x < pic.width; ++x, dst += 3) {
          std::uint32_t v = U16(src + 2 * x);
          dst[0] = blue.Get(v);
          dst[1] = green.Get(v);
          dst[2] = red.Get(v);
        }
        break;
      case 24:
        // Already in the picture's byte order, so only the row padding is left behind.
        std::memcpy(dst, src, 3 * static_cast<std::size_t>(pic.width));
        break;
      case 32:
        for (int x = 0; x < pic.width; ++x, dst += 3) {
          std::uint32_t v = U32(src + 4 * x);
          dst[0] = blue.Get(v);
          dst[1] = green.Get(v);
          dst[2] = red.Get(v);
        }
        break;
    }
  }
  return kOk;
}

// Returns false, leaving out untouched, for an empty picture or one whose file size would overflow
// the 32-bit field. A 2 by 2 picture has 8-byte rows, so 16 bytes of pixels and a file size of 70.
bool BmpFileHeader(int width, int height, std::uint8_t (&out)[kBmpHeaderBytes]) {
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t imageSize = stride * static_cast<std::uint64_t>(height);
  if (width < 1 || height < 1 || kBmpHeaderBytes + imageSize > 0xFFFFFFFFu) return false;
  BmpHead h{};
  h.type[0] = 'B';
  h.type[1] = 'M';
  h.fileSize = static_cast<std::uint32_t>(kBmpHeaderBytes + imageSize);
  h.offBits = kBmpHeaderBytes;
  h.infoSize = kInfoHeader;
  h.width = width;
  // A positive height marks the rows as bottom-up.
  h.height = height;
  h.planes = 1;
  h.bitCount = 24;
  h.compression = kBiRgb;
  h.sizeImage = static_cast<std::uint32_t>(imageSize);
  h.xPelsPerMeter = h.yPelsPerMeter = 2835;  // 72 dots per inch
  std::memcpy(out, &h, sizeof h);
  return true;
}

}  // namespace picconv
