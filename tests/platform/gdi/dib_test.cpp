// Device-independent bitmaps: row layout at every depth, colour tables,
// RLE decoding and BMP files of every kind, written here as fixtures.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/cputime.h"
#include "tests/platform/gdi/gdi_fixture.h"
#include "tests/support/fifo_rescue.h"
#include "tests/support/resident_size.h"

namespace {

BITMAPINFO Info(int w, int h, int bits, DWORD compression = BI_RGB) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bits);
  bi.bmiHeader.biCompression = compression;
  return bi;
}

int Stride(int w, int bits) { return ((bits * w + 31) / 32) * 4; }

// A w x h picture: pixel (x, y) = RGB(x * 10 + 1, y * 20 + 2, 200).
COLORREF Probe(int x, int y) { return RGB(x * 10 + 1, y * 20 + 2, 200); }
void Paint(MemSurface& s) {
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) SetPixelV(s.dc, x, y, Probe(x, y));
}

TEST(GetDIBits, TwentyFourBitRowsAreBottomUpAndPaddedForOddWidths) {
  for (int w : {1, 2, 3, 5, 7}) {
    MemSurface s(w, 3);
    Paint(s);
    BITMAPINFO bi = Info(w, 3, 24);
    int stride = Stride(w, 24);
    std::vector<BYTE> buf(static_cast<size_t>(stride) * 3, 0xAB);
    ASSERT_EQ(GetDIBits(s.dc, s.bmp, 0, 3, buf.data(), &bi, DIB_RGB_COLORS), 3) << w;
    for (int line = 0; line < 3; ++line) {
      int y = 2 - line;  // scan line 0 is the bottom row
      const BYTE* row = &buf[static_cast<size_t>(line) * stride];
      for (int x = 0; x < w; ++x) {
        EXPECT_EQ(row[3 * x], 200) << w;  // blue, green, red
        EXPECT_EQ(row[3 * x + 1], y * 20 + 2) << w;
        EXPECT_EQ(row[3 * x + 2], x * 10 + 1) << w;
      }
      for (int p = 3 * w; p < stride; ++p) EXPECT_EQ(row[p], 0) << "padding, width " << w;
    }
  }
  EXPECT_EQ(Stride(1, 24), 4);
  EXPECT_EQ(Stride(10, 24), 32);
  EXPECT_EQ(Stride(800, 24), 2400);
}

TEST(GetDIBits, SingleLinesAndTopDown) {
  MemSurface s(3, 4);
  Paint(s);
  BITMAPINFO bi = Info(3, 4, 24);
  BYTE row[12] = {};
  ASSERT_EQ(GetDIBits(s.dc, s.bmp, 1, 1, row, &bi, DIB_RGB_COLORS), 1);
  EXPECT_EQ(row[1], 2 * 20 + 2);  // scan line 1 = row 2 from the top
  BITMAPINFO td = Info(3, -4, 24);
  ASSERT_EQ(GetDIBits(s.dc, s.bmp, 1, 1, row, &td, DIB_RGB_COLORS), 1);
  EXPECT_EQ(row[1], 1 * 20 + 2);
  EXPECT_EQ(GetDIBits(s.dc, s.bmp, 4, 1, row, &bi, DIB_RGB_COLORS), 0);  // past the last line
}

TEST(GetDIBits, OtherDepthsWriteTheirTablesAndPackPixels) {
  MemSurface s(3, 1);
  SetPixelV(s.dc, 0, 0, RGB(0, 0, 0));
  SetPixelV(s.dc, 1, 0, RGB(255, 255, 255));
  SetPixelV(s.dc, 2, 0, RGB(255, 0, 0));
  struct Case {
    int bits;
    std::vector<BYTE> row;
  } cases[] = {
      {1, {0x40, 0, 0, 0}},                     // white is index 1; red is dark
      {4, {0x0F, 0x90, 0, 0}},                  // VGA: 0 black, 15 white, 9 red
      {8, {0, 215, 180, 0}},                    // cube: r*36 + g*6 + b
      {16, {0, 0, 0xFF, 0x7F, 0x00, 0x7C, 0, 0}},  // 5-5-5
      {32, {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    BITMAPINFO bi = Info(3, 1, c.bits);
    std::vector<BYTE> buf(c.row.size(), 0xCD);
    ASSERT_EQ(GetDIBits(s.dc, s.bmp, 0, 1, buf.data(), &bi, DIB_RGB_COLORS), 1) << c.bits;
    EXPECT_EQ(buf, c.row) << c.bits;
    if (c.bits <= 8) {
      // The colour table describes the indices written.
      for (int x = 0; x < 3; ++x) {
        int idx = c.bits == 8 ? buf[x] : c.bits == 4 ? (buf[x / 2] >> ((x & 1) ? 0 : 4)) & 15
                                                     : (buf[0] >> (7 - x)) & 1;
        const RGBQUAD& q = bi.bmiColors[idx];
        COLORREF want = s.At(x, 0);
        if (c.bits > 1) {
          EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), want) << c.bits;
        }
      }
    }
  }
}

TEST(GetDIBits, NullBitsDescribeTheBitmap) {
  MemSurface s(5, 2);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  EXPECT_NE(GetDIBits(s.dc, s.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(bi.bmiHeader.biWidth, 5);
  EXPECT_EQ(bi.bmiHeader.biHeight, 2);
  EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
  EXPECT_EQ(bi.bmiHeader.biSizeImage, 40u);
}

TEST(SetDIBits, RoundTripAtEveryDepth) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    MemSurface src(6, 3);
    // Colours every depth represents exactly.
    const COLORREF pal[] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) SetPixelV(src.dc, x, y, pal[(x + y) % 2]);
    BITMAPINFO bi = Info(6, 3, bits);
    std::vector<BYTE> buf(static_cast<size_t>(Stride(6, bits)) * 3);
    ASSERT_EQ(GetDIBits(src.dc, src.bmp, 0, 3, buf.data(), &bi, DIB_RGB_COLORS), 3);
    MemSurface dst(6, 3, RGB(9, 9, 9));
    ASSERT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 3, buf.data(), &bi, DIB_RGB_COLORS), 3) << bits;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.At(x, y), src.At(x, y)) << bits;
  }
}

TEST(SetDIBits, BoundedRowsNeverReadPastTheData) {
  MemSurface dst(4, 2, RGB(9, 9, 9));
  BITMAPINFO bi = Info(4, 2, 24);
  std::vector<BYTE> rows(2 * 12, 0xFF);
  // The header asks for two rows of 12 bytes; only one and a bit are there.
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 2, rows.data(), 20, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(dst.At(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 2, rows.data(), rows.size(), &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(dst.At(3, 1), RGB(255, 255, 255));
  // RLE whose header claims more data than there is: decoding stops at the
  // bytes given (an absolute run cut short is refused).
  BITMAPINFO rle = Info(4, 2, 8, BI_RLE8);
  rle.bmiHeader.biSizeImage = 1000;
  rle.bmiColors[1].rgbRed = 255;
  const BYTE data[] = {2, 1, 0, 0, 0, 4, 1, 1};  // "0 4" promises 4 indices, 2 are there
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 2, data, sizeof data, &rle, DIB_RGB_COLORS), 0);
}

TEST(CreateDIBitmap, FromATemplateHeaderAndCopiedOut) {
  // The program's way: a 1,064-byte header slot, a screen-format bitmap
  // without bits, a blit into it and the rows read straight out.
  static_assert(sizeof(BITMAPINFO) == 1064);
  MemSurface src(100, 100);
  Paint(src);
  BITMAPINFO slot = Info(100, 100, 24);
  slot.bmiHeader.biSizeImage = static_cast<DWORD>(Stride(100, 24) * 100);
  EXPECT_EQ(slot.bmiHeader.biSizeImage, 30000u);
  HBITMAP bmp = CreateDIBitmap(0, &slot.bmiHeader, 0, nullptr, &slot, DIB_RGB_COLORS);
  ASSERT_NE(bmp, 0u);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bmp);
  ASSERT_TRUE(BitBlt(dc, 0, 0, 100, 100, src.dc, 0, 0, SRCCOPY));
  std::vector<BYTE> rows(30000);
  EXPECT_EQ(GetDIBits(dc, bmp, 0, 100, rows.data(), &slot, DIB_RGB_COLORS), 100);
  EXPECT_EQ(rows[0], 200);
  EXPECT_EQ(rows[1], (99 * 20 + 2) & 0xFF);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  // With CBM_INIT the rows are set at once.
  BYTE one[4] = {3, 2, 1, 0};
  BITMAPINFO bi = Info(1, 1, 24);
  HBITMAP init = CreateDIBitmap(0, &bi.bmiHeader, CBM_INIT, one, &bi, DIB_RGB_COLORS);
  HDC dc2 = CreateCompatibleDC(0);
  SelectObject(dc2, init);
  EXPECT_EQ(GetPixel(dc2, 0, 0), RGB(1, 2, 3));
  DeleteDC(dc2);
  DeleteObject(init);
}

TEST(CreateDIBitmap, HeightsWithoutAPositiveCounterpartAreRefused) {
  // INT_MIN once overflowed when negated for a top-down height.
  BITMAPINFO bi = Info(1, INT_MIN, 24);
  EXPECT_EQ(CreateDIBitmap(0, &bi.bmiHeader, 0, nullptr, &bi, DIB_RGB_COLORS), 0u);
  bi.bmiHeader.biHeight = -2;  // the same header top-down and sane works
  HBITMAP ok = CreateDIBitmap(0, &bi.bmiHeader, 0, nullptr, &bi, DIB_RGB_COLORS);
  ASSERT_NE(ok, 0u);
  BITMAP bm;
  GetObjectA(ok, sizeof bm, &bm);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(ok);
}

TEST(GetDIBits, AHeightOfIntMinIsRefused) {
  MemSurface src(2, 2, RGB(1, 2, 3));
  BITMAPINFO bi = Info(2, INT_MIN, 24);
  std::vector<BYTE> rows(64, 0xEE);
  EXPECT_EQ(GetDIBits(src.dc, src.bmp, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(src.dc, src.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(rows[0], 0xEE);  // nothing written
  bi.bmiHeader.biHeight = -2;
  EXPECT_EQ(GetDIBits(src.dc, src.bmp, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(rows[0], 3);
}

TEST(GetDIBits, SizesNoBitmapCouldHaveAreRefused) {
  // The size query of a huge top-down header would overflow its image size;
  // like CreateDIBitmap, GetDIBits takes nothing above the layer's largest
  // bitmap, and a size it takes fits the 32-bit image size.
  MemSurface src(2, 2, RGB(1, 2, 3));
  struct Case {
    int w, h, bits;
    bool taken;
  };
  const Case cases[] = {{INT_MAX, -INT_MAX, 32, false}, {INT_MAX, INT_MAX, 24, false}, {65536, -65536, 32, false},
                        {8192, -8193, 32, false},       {8192, -8192, 32, true},       {8192, 8192, 24, true}};
  for (const Case& c : cases) {
    BITMAPINFO bi = Info(c.w, c.h, c.bits);
    const int n = GetDIBits(src.dc, src.bmp, 0, 2, nullptr, &bi, DIB_RGB_COLORS);
    EXPECT_EQ(n != 0, c.taken) << c.w << " x " << c.h;
    if (c.taken) {
      EXPECT_EQ(bi.bmiHeader.biSizeImage, static_cast<DWORD>(Stride(c.w, c.bits)) * 8192) << c.w;
    }
  }
}

TEST(SetDIBits, RleThatClaimsFarMorePixelsThanItsDataIsRefused) {
  MemSurface dst(4, 2, RGB(9, 9, 9));
  const BYTE data[] = {2, 1, 0, 0, 2, 1, 0, 1};
  BITMAPINFO rle = Info(8192, 8192, 8, BI_RLE8);
  rle.bmiColors[1].rgbRed = 255;
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 8192, data, sizeof data, &rle, DIB_RGB_COLORS), 0);
  EXPECT_EQ(dst.At(0, 1), RGB(9, 9, 9));
  // A large picture of blank rows, each ended by its own mark, is real data.
  std::vector<BYTE> blank;
  for (int row = 0; row < 2048; ++row) blank.insert(blank.end(), {0, 0});
  blank.insert(blank.end(), {0, 1});
  BITMAPINFO wide = Info(8192, 2048, 8, BI_RLE8);
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 2048, blank.data(), blank.size(), &wide, DIB_RGB_COLORS), 2048);
  // The same data for a picture it can describe.
  rle.bmiHeader.biWidth = 4;
  rle.bmiHeader.biHeight = 2;
  EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 2, data, sizeof data, &rle, DIB_RGB_COLORS), 2);
  EXPECT_EQ(dst.At(0, 1), RGB(255, 0, 0));
}

// Runs of 255 pixels past the end of a row of one pixel are walked pixel by
// pixel: megabytes of them take seconds, and the decoding gives up past the
// thread's deadline of processor time. Without one it goes to the end.
TEST(SetDIBits, RleRunsGiveUpPastTheThreadsDeadline) {
  MemSurface dst(1, 1, RGB(9, 9, 9));
  std::vector<BYTE> runs;
  for (int i = 0; i < (4 << 20); ++i) runs.insert(runs.end(), {0xFF, 0x01});
  runs.insert(runs.end(), {0, 1});
  for (DWORD compression : {BI_RLE8, BI_RLE4}) {
    SCOPED_TRACE(compression);
    BITMAPINFO rle = Info(1, 1, compression == BI_RLE8 ? 8 : 4, compression);
    rle.bmiColors[1].rgbRed = 255;
    const COLORREF before = dst.At(0, 0);
    {
      const CpuDeadline deadline(30'000'000);
      EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 1, runs.data(), runs.size(), &rle, DIB_RGB_COLORS), 0);
      EXPECT_TRUE(PastCpuDeadline());
    }
    EXPECT_EQ(dst.At(0, 0), before);
    const std::vector<BYTE> few(runs.end() - 4098, runs.end());
    EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 1, few.data(), few.size(), &rle, DIB_RGB_COLORS), 1);
    EXPECT_EQ(dst.At(0, 0), compression == BI_RLE8 ? RGB(255, 0, 0) : RGB(0, 0, 0));
  }
}

// The 8 bits a field of a masked value stands for: its bits, repeated below
// themselves when there are fewer than 8, the top 8 when there are more.
int Widened(std::uint32_t v, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0, bits = 0;
  while (!((mask >> shift) & 1)) ++shift;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  const std::uint32_t f = (v & mask) >> shift;
  if (bits >= 8) return static_cast<int>(f >> (bits - 8));
  int have = 0;
  while (have < 8) have += bits;
  std::uint32_t out = 0;
  for (int k = 0; k < have; k += bits) out = (out << bits) | f;
  return static_cast<int>(out >> (have - 8));
}

// Every 16-bit value, and 32-bit values of each byte's every value, under
// masks of several widths: each pixel is its three fields widened to 8 bits.
TEST(SetDIBits, MaskedRowsGiveEachFieldWidened) {
  struct Case {
    const char* name;
    int bits;
    DWORD compression;
    std::uint32_t masks[3];
  } cases[] = {
      {"16 bit 555", 16, BI_RGB, {0x7C00, 0x03E0, 0x001F}},
      {"16 bit 565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
      {"16 bit 444", 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
      {"16 bit 1 3 12", 16, BI_BITFIELDS, {0x8000, 0x7000, 0x0FFF}},
      {"32 bit 10 10 10", 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
      {"32 bit 2 6 24", 32, BI_BITFIELDS, {0xC0000000, 0x3F000000, 0x00FFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 256 x 256 values: 16-bit ones all of them; 32-bit ones each byte k of
    // row y's values y, the low byte x, so that every byte takes every value.
    MemSurface dst(256, 256, RGB(9, 9, 9));
    BITMAPINFO bi = Info(256, -256, c.bits, c.compression);
    std::memcpy(bi.bmiColors, c.masks, sizeof c.masks);
    std::vector<BYTE> data;
    std::vector<std::uint32_t> values;
    for (std::uint32_t y = 0; y < 256; ++y)
      for (std::uint32_t x = 0; x < 256; ++x) {
        const std::uint32_t v = c.bits == 16 ? (y << 8 | x) : (y << 24 | (y ^ 0x5A) << 16 | (y ^ x) << 8 | x);
        values.push_back(v);
        for (int k = 0; k < c.bits / 8; ++k) data.push_back(static_cast<BYTE>(v >> (8 * k)));
      }
    ASSERT_EQ(SetDIBits(dst.dc, dst.bmp, 0, 256, data.data(), data.size(), &bi, DIB_RGB_COLORS), 256);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const std::uint32_t v = values[static_cast<std::size_t>(y) * 256 + x];
        const COLORREF want = RGB(Widened(v, c.masks[0]), Widened(v, c.masks[1]), Widened(v, c.masks[2]));
        if (dst.At(x, y) != want && ++wrong <= 3) ADD_FAILURE() << std::hex << v << ": " << dst.At(x, y) << " for " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Uncompressed rows are set a row at a time, and no further row is set once
// the thread is past its deadline of processor time: the call fails. The
// clock is read every few KB of rows, so a row of 4 KB is the last one set
// before it is read, and narrow rows stop within the next few KB.
TEST(SetDIBits, UncompressedRowsStopPastTheThreadsDeadline) {
  struct Case {
    int w, h, bits;
    int rowsSetAtMost;
  } cases[] = {{2048, 64, 16, 0}, {1024, 64, 32, 0}, {4, 8192, 16, vplat::kSpacedCheckBytes / 8}, {4096, 64, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.bits));
    MemSurface dst(c.w, c.h, RGB(9, 9, 9));
    BITMAPINFO bi = Info(c.w, -c.h, c.bits);
    if (c.bits == 8) bi.bmiColors[0].rgbRed = 255;
    const std::vector<BYTE> data(static_cast<std::size_t>(Stride(c.w, c.bits)) * c.h, 0);
    {
      const CpuDeadline deadline(0);
      ASSERT_TRUE(PastCpuDeadline());
      EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, c.h, data.data(), data.size(), &bi, DIB_RGB_COLORS), 0);
    }
    int set = 0;
    while (set < c.h && dst.At(0, set) != RGB(9, 9, 9)) ++set;
    EXPECT_LE(set, c.rowsSetAtMost);
    EXPECT_EQ(dst.At(c.w - 1, c.h - 1), RGB(9, 9, 9));
    // Without a deadline every row is set.
    EXPECT_EQ(SetDIBits(dst.dc, dst.bmp, 0, c.h, data.data(), data.size(), &bi, DIB_RGB_COLORS), c.h);
    EXPECT_NE(dst.At(c.w - 1, c.h - 1), RGB(9, 9, 9));
  }
}

// ------------------------------------------------------------ BMP fixtures

struct Bmp {
  std::vector<BYTE> bytes;
  void u16(unsigned v) {
    bytes.push_back(v & 0xFF);
    bytes.push_back((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
};

// Writes a BMP with a 40-byte header: colour table `colors` (0x00RRGGBB),
// optional masks, then `data` as the pixel area.
std::vector<BYTE> MakeBmp(int w, int h, int bits, DWORD compression,
                          const std::vector<std::uint32_t>& colors, const std::vector<BYTE>& data,
                          const std::vector<std::uint32_t>& masks = {}) {
  Bmp b;
  std::uint32_t off = 14 + 40 + 4 * static_cast<std::uint32_t>(masks.size() + colors.size());
  b.u16(0x4D42);
  b.u32(off + static_cast<std::uint32_t>(data.size()));
  b.u16(0);
  b.u16(0);
  b.u32(off);
  b.u32(40);
  b.u32(static_cast<std::uint32_t>(w));
  b.u32(static_cast<std::uint32_t>(h));
  b.u16(1);
  b.u16(static_cast<unsigned>(bits));
  b.u32(compression);
  b.u32(static_cast<std::uint32_t>(data.size()));
  b.u32(0);
  b.u32(0);
  b.u32(static_cast<std::uint32_t>(colors.size()));
  b.u32(0);
  for (auto m : masks) b.u32(m);
  for (auto c : colors) b.u32(c);
  b.bytes.insert(b.bytes.end(), data.begin(), data.end());
  return b.bytes;
}

class BmpFile : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    // One directory per process and test: other builds may run these at once.
    dir = std::filesystem::temp_directory_path() /
          ("gdi_bmp_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // Loads and reads the picture back as rows of COLORREF.
  std::vector<std::vector<COLORREF>> Load(const std::string& path) {
    HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(0, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                   LR_LOADFROMFILE));
    std::vector<std::vector<COLORREF>> out;
    if (!bmp) return out;
    BITMAP bm;
    GetObjectA(bmp, sizeof bm, &bm);
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < bm.bmHeight; ++y) {
      out.emplace_back();
      for (int x = 0; x < bm.bmWidth; ++x) out.back().push_back(GetPixel(dc, x, y));
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    return out;
  }
};

constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255),
                   K = RGB(0, 0, 0), W = RGB(255, 255, 255);
// Colour table entries are 0x00RRGGBB as stored (blue in the lowest byte).
constexpr std::uint32_t tR = 0xFF0000, tG = 0x00FF00, tB = 0x0000FF, tK = 0, tW = 0xFFFFFF;

using Picture = std::vector<std::vector<COLORREF>>;

TEST_F(BmpFile, EveryUncompressedDepth) {
  // 3 x 2 picture, top row R G B, bottom row K W R; rows stored bottom-up.
  Picture want = {{R, G, B}, {K, W, R}};
  struct Case {
    const char* name;
    int bits;
    DWORD comp;
    std::vector<std::uint32_t> colors, masks;
    std::vector<BYTE> data;
  } cases[] = {
      {"1 bit", 1, BI_RGB, {tK, tR}, {},
       // two colours only: top R R R, bottom K R R
       {0x60, 0, 0, 0, 0xE0, 0, 0, 0}},
      {"4 bit", 4, BI_RGB, {tK, tW, tR, tG, tB}, {}, {0x01, 0x20, 0, 0, 0x23, 0x40, 0, 0}},
      {"8 bit", 8, BI_RGB, {tK, tW, tR, tG, tB}, {}, {0, 1, 2, 0, 2, 3, 4, 0}},
      {"16 bit 555", 16, BI_RGB, {}, {},
       {0, 0, 0xFF, 0x7F, 0x00, 0x7C, 0, 0, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}},
      {"16 bit 565", 16, BI_BITFIELDS, {}, {0xF800, 0x07E0, 0x001F},
       {0, 0, 0xFF, 0xFF, 0x00, 0xF8, 0, 0, 0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}},
      {"24 bit", 24, BI_RGB, {}, {},
       {0, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
      {"32 bit", 32, BI_RGB, {}, {},
       {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Picture expect = want;
    if (c.bits == 1) expect = {{R, R, R}, {K, R, R}};
    auto path = Write("pic.bmp", MakeBmp(3, 2, c.bits, c.comp, c.colors, c.data, c.masks));
    EXPECT_EQ(Load(path), expect) << c.name;
  }
}

TEST_F(BmpFile, Rle8RunsAbsoluteDeltaAndEndOfLine) {
  // 5 x 3, bottom line first.
  std::vector<BYTE> rle = {
      3, 2, 0, 2, 1, 3,   // bottom: 3 x red, absolute "1 3" ... shortened below
  };
  rle = {3, 2,           // bottom line: R R R
         0, 3, 1, 3, 4, 0,  // absolute: W G B (+ pad)
         0, 0,           // end of line (the line had 6 pixels; the 6th falls off)
         0, 2, 1, 1,     // delta: right 1, up 1 -> line 2, x 1
         2, 3,           // G G at x 1..2
         0, 1};          // end of bitmap
  auto path = Write("pic.bmp", MakeBmp(5, 3, 8, BI_RLE8, {tK, tW, tR, tG, tB}, rle));
  Picture got = Load(path);
  Picture want = {{K, G, G, K, K},   // top line (line 2): skipped pixels show colour 0
                  {K, K, K, K, K},   // line 1: skipped by the delta
                  {R, R, R, W, G}};  // bottom line
  EXPECT_EQ(got, want);
}

TEST_F(BmpFile, Rle4RunsAlternateTheirTwoIndices) {
  std::vector<BYTE> rle = {5, 0x23,           // R G R G R
                           0, 0,              // end of line
                           0, 3, 0x41, 0x20,  // absolute B W R (+ pad to a word)
                           0, 1};
  auto path = Write("pic.bmp", MakeBmp(5, 2, 4, BI_RLE4, {tK, tW, tR, tG, tB}, rle));
  Picture want = {{B, W, R, K, K}, {R, G, R, G, R}};
  EXPECT_EQ(Load(path), want);
}

TEST_F(BmpFile, TopDownAndCoreHeaders) {
  // Top-down 24-bit 1 x 2: first stored row is the top.
  std::vector<BYTE> rows = {0, 0, 255, 0, 255, 0, 0, 0};
  auto path = Write("td.bmp", MakeBmp(1, -2, 24, BI_RGB, {}, rows));
  EXPECT_EQ(Load(path), (Picture{{R}, {B}}));
  // OS/2 core header: 12 bytes, 3-byte colour entries.
  std::vector<BYTE> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0,
                            12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0,
                            0, 0, 0, 255, 0, 0,  // K, B
                            0x40, 0, 0, 0};
  path = Write("core.bmp", core);
  EXPECT_EQ(Load(path), (Picture{{K, B}}));
}

TEST_F(BmpFile, BadFilesAreRefused) {
  auto good = MakeBmp(2, 2, 24, BI_RGB, {}, std::vector<BYTE>(16, 0));
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"short header", std::vector<BYTE>(good.begin(), good.begin() + 20)});
  auto magic = good;
  magic[0] = 'X';
  cases.push_back({"wrong magic", magic});
  cases.push_back({"rows cut short", std::vector<BYTE>(good.begin(), good.end() - 4)});
  auto huge = good;
  huge[18] = huge[19] = huge[20] = 0x7F;  // width ~ 8 million
  cases.push_back({"absurd width", huge});
  auto depth = good;
  depth[28] = 7;
  cases.push_back({"unknown depth", depth});
  auto off = good;
  off[10] = 0xF0;
  off[11] = 0xFF;
  cases.push_back({"pixel offset past the end", off});
  auto rle = MakeBmp(4, 4, 8, BI_RLE8, {tK}, {0, 5, 1});  // absolute run cut short
  cases.push_back({"cut RLE", rle});
  // 64 bytes that claim 8192 x 8192 pixels (once 528 MB decoded).
  auto claim = MakeBmp(8192, 8192, 8, BI_RLE8, {tK, tW}, {0, 1});
  EXPECT_EQ(claim.size(), 64u);
  cases.push_back({"RLE claiming far more than its data", claim});
  for (const Case& c : cases)
    EXPECT_TRUE(Load(Write("bad.bmp", c.bytes)).empty()) << c.name;
  EXPECT_TRUE(Load((dir / "missing.bmp").string()).empty());
  EXPECT_FALSE(Load(Write("good.bmp", good)).empty());
}

// A BMP name that leads to a FIFO (directly or through a link) or to a
// folder loads nothing, at once: the FIFO is never waited on.
TEST_F(BmpFile, WhatIsNoRegularFileLoadsNothingAtOnce) {
  const std::string fifo = (dir / "pipe.bmp").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.bmp", dir / "link.bmp");
  std::filesystem::create_directory(dir / "folder.bmp");
  testsupport::FifoRescue rescue({fifo});
  for (const char* name : {"pipe.bmp", "link.bmp", "folder.bmp"})
    EXPECT_EQ(LoadImageA(0, (dir / name).string().c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), 0u) << name;
  EXPECT_FALSE(rescue.Stop()) << "the load waited on the FIFO";
}

// A BMP file whose bytes find no memory to be read into: the load fails for
// memory and leaves no file open.
TEST_F(BmpFile, ALoadWithoutMemoryLeavesNoFileOpen) {
  if (!progstart::kPlainBuild) GTEST_SKIP() << "the sanitizer's allocator ends the process for want of memory";
  const std::string huge = (dir / "huge.bmp").string();
  Write("huge.bmp", MakeBmp(2, 1, 24, BI_RGB, {}, {0, 0, 255, 255, 0, 0, 0, 0}));
  std::filesystem::resize_file(huge, std::uintmax_t{800} << 20);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto openFiles = [] {
          int n = 0;
          for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
          return n;
        };
        std::ifstream status("/proc/self/status");
        std::string line;
        long long vm = 0;
        while (std::getline(status, line))
          if (line.rfind("VmSize:", 0) == 0) vm = std::stoll(line.substr(7)) * 1024;
        rlimit small{};
        small.rlim_cur = small.rlim_max = static_cast<rlim_t>(vm + (200LL << 20));
        if (vm == 0 || setrlimit(RLIMIT_AS, &small) != 0) {
          std::filesystem::remove_all(dir);
          std::_Exit(2);
        }
        const int before = openFiles();
        bool noMemory = false;
        try {
          LoadImageA(0, huge.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        } catch (const std::bad_alloc&) {
          noMemory = true;
        }
        const bool closed = openFiles() == before;
        // (The child ran the test from its start, in a folder of its own.)
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::_Exit(noMemory && closed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(BmpFile, BackslashPathsAndRequestedSize) {
  std::filesystem::create_directories(dir / "sub");
  auto bytes = MakeBmp(2, 1, 24, BI_RGB, {}, {0, 0, 255, 255, 0, 0, 0, 0});
  Write("sub/p.bmp", bytes);
  std::string win = dir.string() + "\\sub\\p.bmp";
  EXPECT_EQ(Load(win), (Picture{{R, B}}));
  // A size too large to hold fails instead of exhausting memory.
  EXPECT_EQ(LoadImageA(0, win.c_str(), IMAGE_BITMAP, 100000, 100000, LR_LOADFROMFILE), 0u);
  HDC screen = CreateCompatibleDC(0);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), 0u);
  DeleteDC(screen);
  HANDLE h = LoadImageA(0, win.c_str(), IMAGE_BITMAP, 4, 2, LR_LOADFROMFILE);
  BITMAP bm;
  ASSERT_EQ(GetObjectA(h, sizeof bm, &bm), 24);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(h);
}

// A picture loaded at its own size is read in place through BitmapPixels,
// with the colours GetPixel gives; a monochrome bitmap has no such access.
TEST_F(BmpFile, LoadedPixelsAreReadInPlace) {
  auto bytes = MakeBmp(2, 2, 24, BI_RGB, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
  const std::string path = Write("p.bmp", bytes);
  for (int size : {0, 2}) {
    HBITMAP h = static_cast<HBITMAP>(LoadImageA(0, path.c_str(), IMAGE_BITMAP, size, size, LR_LOADFROMFILE));
    ASSERT_NE(h, 0u);
    int w = 0, hh = 0;
    const std::uint32_t* px = BitmapPixels(h, &w, &hh);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(hh, 2);
    const Picture expected = Load(path);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        const std::uint32_t p = px[y * 2 + x];
        EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), expected[y][x]) << x << "," << y;
      }
    DeleteObject(h);
  }
  HBITMAP mono = static_cast<HBITMAP>(LoadImageA(0, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_MONOCHROME));
  EXPECT_EQ(BitmapPixels(mono, nullptr, nullptr), nullptr);
  DeleteObject(mono);
  EXPECT_EQ(BitmapPixels(0, nullptr, nullptr), nullptr);
}

}  // namespace
