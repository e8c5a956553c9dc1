// Device-independent bitmaps: reading and writing rows at 1, 4, 8, 16, 24
// and 32 bits per pixel, RLE4 and RLE8 decoding, CreateDIBitmap and BMP
// files loaded with LoadImageA.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "platform/core/cputime.h"
#include "platform/core/fileio.h"
#include "platform/gdi/dibformat.h"
#include "platform/gdi/objects.h"


namespace vplat::gdi {
namespace {

std::uint32_t Pixel(const RGBQUAD& q) {
  return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
}

RGBQUAD Quad(std::uint32_t px) {
  RGBQUAD q;
  q.rgbRed = (px >> 16) & 0xFF;
  q.rgbGreen = (px >> 8) & 0xFF;
  q.rgbBlue = px & 0xFF;
  return q;
}

const RGBQUAD* Vga16() {
  static RGBQUAD t[16];
  static bool made = false;
  if (!made) {
    const std::uint32_t c[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) t[i] = Quad(c[i]);
    made = true;
  }
  return t;
}

// The 8-bit table written for colour bitmaps: a 6 x 6 x 6 colour cube
// (0..215) followed by 40 greys.
const RGBQUAD* Table256() {
  static RGBQUAD t[256];
  static bool made = false;
  if (!made) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          t[r * 36 + g * 6 + b] = Quad((r * 51u << 16) | (g * 51u << 8) | b * 51u);
    for (int i = 0; i < 40; ++i) {
      std::uint32_t v = static_cast<std::uint32_t>((i + 1) * 255 / 41);
      t[216 + i] = Quad((v << 16) | (v << 8) | v);
    }
    made = true;
  }
  return t;
}

int Dist2(std::uint32_t a, const RGBQUAD& q) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - q.rgbRed;
  int dg = static_cast<int>((a >> 8) & 0xFF) - q.rgbGreen;
  int db = static_cast<int>(a & 0xFF) - q.rgbBlue;
  return dr * dr + dg * dg + db * db;
}

int Nearest(std::uint32_t px, const RGBQUAD* table, int n) {
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < n; ++i) {
    int d = Dist2(px, table[i]);
    if (d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

int Nearest256(std::uint32_t px) {
  int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
  int cube = ((r + 25) / 51) * 36 + ((g + 25) / 51) * 6 + (b + 25) / 51;
  const RGBQUAD* t = Table256();
  int best = cube, bestD = Dist2(px, t[cube]);
  int grey = (r + g + b) / 3;
  int gi = std::clamp((grey * 41 + 127) / 255 - 1, 0, 39);
  for (int k = std::max(0, gi - 1); k <= std::min(39, gi + 1); ++k) {
    int d = Dist2(px, t[216 + k]);
    if (d < bestD) {
      bestD = d;
      best = 216 + k;
    }
  }
  return best;
}

// Where a mask's field lies: its lowest bit and its width.
struct MaskField {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

MaskField FieldOf(std::uint32_t m) {
  MaskField f;
  f.mask = m;
  if (!m) return f;
  while (!((m >> f.shift) & 1)) ++f.shift;
  for (std::uint32_t r = m; r; r >>= 1) f.bits += r & 1;
  return f;
}

// Expands a masked field to 8 bits.
std::uint32_t Field(std::uint32_t v, const MaskField& m) {
  if (!m.mask) return 0;
  std::uint32_t f = (v & m.mask) >> m.shift;
  if (m.bits >= 8) return f >> (m.bits - 8);
  // Repeat the high bits into the low ones (5 bits: abcde -> abcdeabc).
  std::uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << m.bits) | f;
    have += m.bits;
  }
  return out >> (have - 8);
}

// Fills the pixel each byte of a 16- or 32-bit value gives under the masks.
void MakeByteParts(DibFormat& f) {
  const MaskField m[3] = {FieldOf(f.masks[0]), FieldOf(f.masks[1]), FieldOf(f.masks[2])};
  const int bytes = f.bitCount / 8;
  for (int k = 0; k < bytes; ++k)
    for (std::uint32_t b = 0; b < 256; ++b) {
      const std::uint32_t v = b << (8 * k);
      f.byteParts[k][b] = (Field(v, m[0]) << 16) | (Field(v, m[1]) << 8) | Field(v, m[2]);
    }
}

}  // namespace

long long DibHeight(LONG biHeight) {
  return biHeight < 0 ? -static_cast<long long>(biHeight) : biHeight;
}

long long DibStride(int width, int bitCount) {
  return ((static_cast<long long>(bitCount) * width + 31) / 32) * 4;
}

bool DescribeDib(const BITMAPINFOHEADER& h, const RGBQUAD* colors, int colorCount,
                 const DWORD* masks, DibFormat& f) {
  f = DibFormat{};
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 || h.biHeight < -65535 ||
      h.biHeight > 65535)
    return false;
  f.width = h.biWidth;
  f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (static_cast<long long>(f.width) * f.height > kMaxPixels) return false;
  f.topDown = h.biHeight < 0;
  f.bitCount = h.biBitCount;
  f.compression = h.biCompression;
  switch (f.bitCount) {
    case 1: case 4: case 8:
      if (f.compression == BI_RLE8 && f.bitCount != 8) return false;
      if (f.compression == BI_RLE4 && f.bitCount != 4) return false;
      if (f.compression != BI_RGB && f.compression != BI_RLE8 && f.compression != BI_RLE4)
        return false;
      if ((f.compression == BI_RLE8 || f.compression == BI_RLE4) && f.topDown) return false;
      {
        int n = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : 1 << f.bitCount;
        n = std::min(n, 1 << f.bitCount);
        if (colors) n = std::min(n, colorCount);
        f.colorCount = colors ? n : 0;
        for (int i = 0; i < f.colorCount; ++i) f.colors[i] = Pixel(colors[i]);
      }
      break;
    case 16:
    case 32:
      if (f.compression == BI_BITFIELDS) {
        if (!masks) return false;
        f.masks[0] = masks[0];
        f.masks[1] = masks[1];
        f.masks[2] = masks[2];
      } else if (f.compression == BI_RGB) {
        if (f.bitCount == 16) {
          f.masks[0] = 0x7C00; f.masks[1] = 0x03E0; f.masks[2] = 0x001F;
        } else {
          f.masks[0] = 0xFF0000; f.masks[1] = 0x00FF00; f.masks[2] = 0x0000FF;
        }
      } else {
        return false;
      }
      // (32-bit rows without masks are decoded without the parts.)
      if (f.bitCount == 16 || f.compression == BI_BITFIELDS) MakeByteParts(f);
      break;
    case 24:
      if (f.compression != BI_RGB) return false;
      break;
    default:
      return false;
  }
  f.stride = DibStride(f.width, f.bitCount);
  return true;
}

// Decodes one uncompressed row into pixels.
static void DecodeRow(const DibFormat& f, const BYTE* row, std::uint32_t* out) {
  auto colour = [&](int i) { return i < f.colorCount ? f.colors[i] : 0u; };
  switch (f.bitCount) {
    case 1:
      for (int x = 0; x < f.width; ++x) out[x] = colour((row[x >> 3] >> (7 - (x & 7))) & 1);
      break;
    case 4:
      for (int x = 0; x < f.width; ++x) out[x] = colour((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
      break;
    case 8:
      for (int x = 0; x < f.width; ++x) out[x] = colour(row[x]);
      break;
    case 16: {
      const int width = f.width;
      const std::uint32_t* low = f.byteParts[0];
      const std::uint32_t* high = f.byteParts[1];
      for (int x = 0; x < width; ++x) out[x] = low[row[2 * x]] | high[row[2 * x + 1]];
      break;
    }
    case 24: {
      // The width in a local: `out` could otherwise be taken to change it.
      const int width = f.width;
      for (int x = 0; x < width; ++x)
        out[x] = (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
      break;
    }
    case 32:
      if (f.compression == BI_RGB) {
        const int width = f.width;
        for (int x = 0; x < width; ++x) {
          std::uint32_t v;
          std::memcpy(&v, row + 4 * x, 4);
          out[x] = v & 0x00FFFFFF;
        }
        break;
      }
      {
        const int width = f.width;
        const auto& p = f.byteParts;
        for (int x = 0; x < width; ++x) {
          const BYTE* v = row + 4 * x;
          out[x] = p[0][v[0]] | p[1][v[1]] | p[2][v[2]] | p[3][v[3]];
        }
      }
      break;
  }
}

// The most pixels `len` bytes of RLE data are taken to describe. A run gives
// at most 255 pixels for two bytes and an end-of-line mark ends a row for
// two, so 16384 pixels a byte lets even blank rows 32768 pixels wide through;
// small pictures pass whatever their data (a bitmap of only an end mark is
// blank).
static long long RleDescribablePixels(size_t len) {
  constexpr long long kFree = 1LL << 20, kPerByte = 16384;
  return std::max(kFree, static_cast<long long>(std::min<size_t>(len, 1ull << 32)) * kPerByte);
}

// RLE8 / RLE4: decodes into top-down pixels; `set` marks the pixels the data
// gave (runs skipped by a delta or an early end of line stay unset).
static bool DecodeRle(const DibFormat& f, const BYTE* data, size_t len,
                      std::vector<std::uint32_t>& px, std::vector<std::uint8_t>& set) {
  if (static_cast<long long>(f.width) * f.height > RleDescribablePixels(len)) return false;
  px.assign(static_cast<size_t>(f.width) * f.height, 0);
  set.assign(px.size(), 0);
  auto colour = [&](int i) { return i < f.colorCount ? f.colors[i] : 0u; };
  long long x = 0, line = 0;  // line 0 is the bottom row
  auto put = [&](int index) {
    if (x < f.width && line < f.height) {
      size_t i = static_cast<size_t>(f.height - 1 - line) * f.width + x;
      px[i] = colour(index);
      set[i] = 1;
    }
    ++x;
  };
  bool rle4 = f.compression == BI_RLE4;
  size_t p = 0;
  // Runs past a row's end are walked too, so the data can ask for far more
  // work than its picture: the decoding gives up past the thread's deadline
  // of processor time, asked every kRunsBetweenChecks runs.
  constexpr unsigned kRunsBetweenChecks = 256;
  unsigned runs = 0;
  while (p + 1 < len + 0 && line < f.height) {
    if (++runs % kRunsBetweenChecks == 0 && PastCpuDeadline()) return false;
    BYTE a = data[p], b = data[p + 1];
    p += 2;
    if (a > 0) {  // a run of a pixels
      for (int k = 0; k < a; ++k) put(rle4 ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      ++line;
    } else if (b == 1) {  // end of bitmap
      return true;
    } else if (b == 2) {  // delta
      if (p + 2 > len) return false;
      x += data[p];
      line += data[p + 1];
      p += 2;
    } else {  // absolute: b pixels follow, padded to a word
      size_t bytes = rle4 ? (b + 1) / 2 : b;
      if (p + bytes > len) return false;
      for (int k = 0; k < b; ++k) {
        int idx = rle4 ? ((k & 1) ? (data[p + k / 2] & 15) : (data[p + k / 2] >> 4)) : data[p + k];
        put(idx);
      }
      p += (bytes + 1) & ~static_cast<size_t>(1);
    }
  }
  // Data that ends without an end-of-bitmap mark keeps what it gave.
  return true;
}

bool DecodeDib(const DibFormat& f, const BYTE* bits, size_t len, int firstLine, int lines,
               std::vector<std::uint32_t>& px, std::vector<std::uint8_t>& set) {
  if (f.compression == BI_RLE8 || f.compression == BI_RLE4) return DecodeRle(f, bits, len, px, set);
  if (firstLine < 0 || lines < 0) return false;
  int last = static_cast<int>(std::min<long long>(f.height, static_cast<long long>(firstLine) + lines));
  // Rows the data cannot hold fail before the pixels are allocated.
  if (last > firstLine && static_cast<unsigned long long>(last - firstLine) * f.stride > len) return false;
  px.assign(static_cast<size_t>(f.width) * f.height, 0);
  set.assign(px.size(), 0);
  for (int line = firstLine; line < last; ++line) {
    // A row at a time, the decoding gives up past the thread's deadline of
    // processor time (the clock read every few KB of rows).
    if (PastCpuDeadlineAfter(static_cast<size_t>(f.stride))) return false;
    size_t off = static_cast<size_t>(line - firstLine) * f.stride;
    if (off + f.stride > len) return false;
    int row = f.topDown ? line : f.height - 1 - line;
    DecodeRow(f, bits + off, &px[static_cast<size_t>(row) * f.width]);
    std::fill_n(&set[static_cast<size_t>(row) * f.width], f.width, 1);
  }
  return true;
}

// Reads a DIB description from a BITMAPINFO (colour table or masks after the
// 40-byte header).
static bool DescribeInfo(const BITMAPINFO* info, UINT usage, DibFormat& f) {
  if (!info || info->bmiHeader.biSize < 40 || usage != DIB_RGB_COLORS) return false;
  DWORD masks[3];
  std::memcpy(masks, info->bmiColors, sizeof masks);
  return DescribeDib(info->bmiHeader, info->bmiColors, 256, masks, f);
}

static void WritePixels(Bitmap& b, const DibFormat& f, const std::vector<std::uint32_t>& px,
                        const std::vector<std::uint8_t>& set) {
  int w = std::min(f.width, b.surf.width), h = std::min(f.height, b.surf.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t i = static_cast<size_t>(y) * f.width + x;
      if (!set[i]) continue;
      b.surf.At(x, y) = b.bpp == 1 ? Target::MonoPixel(px[i]) : px[i];
    }
}

int SetBitmapBits(Bitmap& b, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                  UINT usage, size_t knownLen) {
  DibFormat f;
  if (!bits || !DescribeInfo(info, usage, f)) return 0;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  size_t len = knownLen;
  if (len != 0 && rle && info->bmiHeader.biSizeImage != 0)
    len = std::min<size_t>(len, info->bmiHeader.biSizeImage);
  if (len == 0) {
    if (rle) {
      len = info->bmiHeader.biSizeImage;
      if (len == 0) return 0;
    } else {
      len = static_cast<size_t>(f.stride) * lines;
    }
  }
  if (start > static_cast<UINT>(f.height)) return 0;
  if (!rle) {
    // Uncompressed lines go to the bitmap one at a time: setting the lines of
    // a large picture holds one row of its own, not a copy of the picture.
    const int first = static_cast<int>(start);
    const int count = static_cast<int>(std::min<UINT>(lines, f.height - start));
    if (count > 0 && static_cast<unsigned long long>(count) * f.stride > len) return 0;
    std::vector<std::uint32_t> row(b.bpp != 1 && f.width == b.surf.width ? 0 : static_cast<size_t>(f.width));
    const int w = std::min(f.width, b.surf.width);
    for (int line = first; line < first + count; ++line) {
      // Past the thread's deadline of processor time no further row is set,
      // and the call fails (asked a row at a time, the clock read every few
      // KB of rows).
      if (PastCpuDeadlineAfter(static_cast<size_t>(f.stride))) return 0;
      const int y = f.topDown ? line : f.height - 1 - line;
      if (y >= b.surf.height) continue;
      const BYTE* src = static_cast<const BYTE*>(bits) + static_cast<size_t>(line - first) * f.stride;
      if (b.bpp != 1 && f.width == b.surf.width) {
        // A row as wide as the bitmap's is decoded straight into it.
        DecodeRow(f, src, &b.surf.At(0, y));
        continue;
      }
      DecodeRow(f, src, row.data());
      for (int x = 0; x < w; ++x) b.surf.At(x, y) = b.bpp == 1 ? Target::MonoPixel(row[x]) : row[x];
    }
    return count;
  }
  std::vector<std::uint32_t> px;
  std::vector<std::uint8_t> set;
  if (!DecodeDib(f, static_cast<const BYTE*>(bits), len, static_cast<int>(start),
                 static_cast<int>(std::min<UINT>(lines, f.height - start)), px, set))
    return 0;
  WritePixels(b, f, px, set);
  return f.height;
}

}  // namespace vplat::gdi

namespace vplat::gdi {
namespace {

// Writes one row of pixels in the output format.
void EncodeRow(const std::uint32_t* src, int have, int width, int bitCount, DWORD compression,
               const DWORD* masks, BYTE* out, long long stride) {
  if (bitCount == 32 && compression == BI_RGB) {
    // The surface's own layout: blue, green, red, then a zero byte.
    const int n = std::min(have, width);
    for (int x = 0; x < n; ++x) {
      const std::uint32_t p = src[x] & 0x00FFFFFF;
      std::memcpy(out + 4 * static_cast<size_t>(x), &p, 4);
    }
    std::memset(out + 4 * static_cast<size_t>(n), 0, static_cast<size_t>(stride) - 4 * static_cast<size_t>(n));
    return;
  }
  if (bitCount == 24 && compression == BI_RGB) {
    // Every byte of the row is written once: the pixels, then zeros.
    const int n = std::min(have, width);
    for (int x = 0; x < n; ++x) {
      const std::uint32_t p = src[x];
      out[3 * x] = static_cast<BYTE>(p);
      out[3 * x + 1] = static_cast<BYTE>(p >> 8);
      out[3 * x + 2] = static_cast<BYTE>(p >> 16);
    }
    std::memset(out + 3 * static_cast<size_t>(n), 0, static_cast<size_t>(stride) - 3 * static_cast<size_t>(n));
    return;
  }
  std::memset(out, 0, static_cast<size_t>(stride));
  auto px = [&](int x) { return x < have ? src[x] : 0u; };
  switch (bitCount) {
    case 1:
      for (int x = 0; x < width; ++x) {
        std::uint32_t p = px(x);
        int lum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        if (lum >= 3 * 128) out[x >> 3] |= 0x80 >> (x & 7);
      }
      break;
    case 4:
      for (int x = 0; x < width; ++x)
        out[x >> 1] |= Nearest(px(x), Vga16(), 16) << ((x & 1) ? 0 : 4);
      break;
    case 8:
      for (int x = 0; x < width; ++x) out[x] = static_cast<BYTE>(Nearest256(px(x)));
      break;
    case 16:
      for (int x = 0; x < width; ++x) {
        std::uint32_t p = px(x), v;
        std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (compression == BI_BITFIELDS && masks[1] == 0x07E0)
          v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        else
          v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        out[2 * x] = v & 0xFF;
        out[2 * x + 1] = (v >> 8) & 0xFF;
      }
      break;
    case 24:
      for (int x = 0; x < width; ++x) {
        std::uint32_t p = px(x);
        out[3 * x] = p & 0xFF;
        out[3 * x + 1] = (p >> 8) & 0xFF;
        out[3 * x + 2] = (p >> 16) & 0xFF;
      }
      break;
    case 32:
      for (int x = 0; x < width; ++x) {
        std::uint32_t p = px(x);
        out[4 * x] = p & 0xFF;
        out[4 * x + 1] = (p >> 8) & 0xFF;
        out[4 * x + 2] = (p >> 16) & 0xFF;
        out[4 * x + 3] = 0;
      }
      break;
  }
}

}  // namespace
}  // namespace vplat::gdi

namespace vplat {
using namespace vplat::gdi;

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = GetBitmap(hbm);
  if (!GetDc(hdc) || !b || !info || info->bmiHeader.biSize < 40 || usage != DIB_RGB_COLORS)
    return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 0) {
    // Describe the bitmap itself.
    h.biWidth = b->surf.width;
    h.biHeight = b->surf.height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->surf.width, b->bpp) * b->surf.height);
    if (b->bpp == 1) {
      info->bmiColors[0] = Quad(0);
      info->bmiColors[1] = Quad(0xFFFFFF);
    }
    return b->surf.height > 0 ? b->surf.height : 1;
  }
  int bc = h.biBitCount;
  if (bc != 1 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32) return 0;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bc == 16 || bc == 32)))
    return 0;
  // A height of INT_MIN has no positive counterpart; beyond kMaxPixels a
  // request is refused as a bitmap of that size would be (so the image size
  // below stays far inside 64 bits, and inside the 32 bits it is stored in).
  if (h.biWidth <= 0 || h.biHeight == 0 || DibHeight(h.biHeight) > INT_MAX) return 0;
  if (static_cast<long long>(h.biWidth) * DibHeight(h.biHeight) > kMaxPixels) return 0;
  int width = h.biWidth;
  int height = static_cast<int>(DibHeight(h.biHeight));
  bool topDown = h.biHeight < 0;
  long long stride = DibStride(width, bc);
  // Colour table (or masks) for the format written.
  if (bc == 1) {
    info->bmiColors[0] = Quad(0);
    info->bmiColors[1] = Quad(0xFFFFFF);
  } else if (bc == 4) {
    std::memcpy(info->bmiColors, Vga16(), 16 * sizeof(RGBQUAD));
  } else if (bc == 8) {
    std::memcpy(info->bmiColors, Table256(), 256 * sizeof(RGBQUAD));
  }
  DWORD masks[3] = {0, 0, 0};
  if (h.biCompression == BI_BITFIELDS) {
    if (bc == 16) {
      std::memcpy(masks, info->bmiColors, sizeof masks);
      if (masks[1] != 0x07E0) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F; }
    } else {
      masks[0] = 0xFF0000; masks[1] = 0x00FF00; masks[2] = 0x0000FF;
    }
    std::memcpy(info->bmiColors, masks, sizeof masks);
  }
  if (!bits) {
    if (h.biSizeImage == 0) h.biSizeImage = static_cast<DWORD>(stride * height);
    return height;
  }
  if (start >= static_cast<UINT>(height)) return 0;
  UINT count = std::min<UINT>(lines, height - start);
  auto* out = static_cast<BYTE*>(bits);
  int copied = 0;
  for (UINT i = 0; i < count; ++i) {
    int line = static_cast<int>(start + i);
    int row = topDown ? line : height - 1 - line;
    BYTE* dst = out + static_cast<size_t>(i) * stride;
    if (row < b->surf.height) {
      int have = std::min(width, b->surf.width);
      EncodeRow(&b->surf.At(0, row), have, width, bc, h.biCompression, masks, dst, stride);
      ++copied;
    } else {
      std::memset(dst, 0, static_cast<size_t>(stride));
    }
  }
  return copied;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  Bitmap* b = GetBitmap(hbm);
  if (!b || (hdc != 0 && !GetDc(hdc))) return 0;
  return SetBitmapBits(*b, start, lines, bits, info, usage, 0);
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
              std::size_t available, const BITMAPINFO* info, UINT usage) {
  Bitmap* b = GetBitmap(hbm);
  if (!b || (hdc != 0 && !GetDc(hdc)) || available == 0) return 0;
  return SetBitmapBits(*b, start, lines, bits, info, usage, available);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header || header->biWidth <= 0 || header->biHeight == 0) return 0;
  if (hdc != 0 && !GetDc(hdc)) return 0;
  if (DibHeight(header->biHeight) > kMaxPixels) return 0;
  int w = header->biWidth;
  int h = static_cast<int>(DibHeight(header->biHeight));
  HBITMAP hb = NewBitmap(w, h, MonoCompatible(hdc) ? 1 : 32, 0);
  if (!hb) return 0;
  if ((init & CBM_INIT) && bits && info) {
    Bitmap* b = GetBitmap(hb);
    SetBitmapBits(*b, 0, static_cast<UINT>(h), bits, info, usage, 0);
  }
  return hb;
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !name) return 0;
  std::vector<BYTE> file;
  if (!ReadBmpFile(name, file)) return 0;
  DibFormat f;
  std::vector<std::uint32_t> px;
  if (!ParseBmp(file.data(), file.size(), f, px)) return 0;
  int w = cx > 0 ? cx : f.width, h = cy > 0 ? cy : f.height;
  if (w == f.width && h == f.height && !(flags & LR_MONOCHROME)) {
    // At its own size the decoded picture becomes the bitmap's pixels as
    // they are, without a fill and a copy.
    if (static_cast<long long>(w) * h > kMaxPixels) return 0;
    HBITMAP hb = NewBitmap(1, 1, 32, 0);
    if (!hb) return 0;
    Surface& surf = GetBitmap(hb)->surf;
    surf.width = w;
    surf.height = h;
    surf.px = std::move(px);
    return hb;
  }
  HBITMAP hb = NewBitmap(w, h, (flags & LR_MONOCHROME) ? 1 : 32, 0);
  if (!hb) return 0;
  Bitmap* b = GetBitmap(hb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = static_cast<int>((2LL * x + 1) * f.width / (2LL * w));
      int sy = static_cast<int>((2LL * y + 1) * f.height / (2LL * h));
      std::uint32_t p = px[static_cast<size_t>(sy) * f.width + sx];
      b->surf.At(x, y) = b->bpp == 1 ? Target::MonoPixel(p) : p;
    }
  return hb;
}

}  // namespace vplat

namespace vplat::gdi {

bool ParseBmp(const BYTE* data, size_t size, DibFormat& f, std::vector<std::uint32_t>& px) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return false;
  auto u16 = [&](size_t o) { return static_cast<std::uint32_t>(data[o] | (data[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  std::uint32_t offBits = u32(10);
  std::uint32_t hsize = u32(14);
  BITMAPINFOHEADER h{};  // a 12-byte core header leaves the other fields zero
  RGBQUAD colors[256];
  int colorCount = 0;
  DWORD masks[3] = {0, 0, 0};
  size_t tableAt;
  if (hsize == 12) {
    h.biWidth = static_cast<LONG>(u16(18));
    h.biHeight = static_cast<LONG>(u16(20));
    h.biBitCount = static_cast<WORD>(u16(24));
    h.biCompression = BI_RGB;
    tableAt = 14 + 12;
    if (h.biBitCount <= 8) {
      colorCount = 1 << h.biBitCount;
      if (tableAt + 3ull * colorCount > size) return false;
      for (int i = 0; i < colorCount; ++i) {
        colors[i].rgbBlue = data[tableAt + 3 * i];
        colors[i].rgbGreen = data[tableAt + 3 * i + 1];
        colors[i].rgbRed = data[tableAt + 3 * i + 2];
      }
    }
  } else if (hsize >= 40 && hsize <= 124) {
    if (14ull + hsize > size) return false;
    std::memcpy(&h, data + 14, sizeof h);
    tableAt = 14 + hsize;
    if (h.biCompression == BI_BITFIELDS) {
      size_t mAt = hsize >= 52 ? 14 + 40 : tableAt;
      if (mAt + 12 > size) return false;
      masks[0] = u32(mAt);
      masks[1] = u32(mAt + 4);
      masks[2] = u32(mAt + 8);
      if (hsize < 52) tableAt += 12;
    }
    if (h.biBitCount <= 8) {
      colorCount = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : 1 << h.biBitCount;
      colorCount = std::min(colorCount, 1 << std::min<int>(h.biBitCount, 8));
      if (tableAt + 4ull * colorCount > size) return false;
      std::memcpy(colors, data + tableAt, 4ull * colorCount);
    }
  } else {
    return false;
  }
  if (!DescribeDib(h, colors, colorCount, masks, f)) return false;
  if (offBits < 14 || offBits >= size) return false;
  size_t avail = size - offBits;
  bool rle = f.compression == BI_RLE8 || f.compression == BI_RLE4;
  size_t len = avail;
  if (rle && h.biSizeImage != 0) len = std::min<size_t>(avail, h.biSizeImage);
  if (!rle && static_cast<unsigned long long>(f.stride) * f.height > avail) return false;
  std::vector<std::uint8_t> set;
  if (!DecodeDib(f, data + offBits, len, 0, f.height, px, set)) return false;
  // Pixels an RLE image skips show its first colour.
  std::uint32_t first = f.colorCount ? f.colors[0] : 0;
  for (size_t i = 0; i < px.size(); ++i)
    if (!set[i]) px[i] = first;
  return true;
}

bool ReadBmpFile(const char* name, std::vector<BYTE>& out) {
  // Only a regular file is read, and its open never waits (fileio.h).
  const int fd = OpenRegularFileForReading(DiskPath(name));
  if (fd < 0) return false;
  struct stat st;
  const bool sized = ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= (1LL << 30);
  if (sized) {
    // Without the memory for its bytes the load fails for memory, and the
    // file is closed all the same.
    try {
      out.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  const bool read = sized && ReadFullyAt(fd, out.data(), out.size(), 0);
  ::close(fd);
  return read;
}

}  // namespace vplat::gdi
