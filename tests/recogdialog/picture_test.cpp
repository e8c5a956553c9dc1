// The dialog's picture as the generator draws it, and the colour swap of the
// symbol-list link on window 8.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialog_fixture.h"
#include "platform/gdi/gdi32.h"

using namespace recogtest;

namespace {

struct Bmp {
  int w = 0, h = 0, bits = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t Pixel(int x, int y) const {  // 0x00RRGGBB
    const int row = ((w * bits / 8) + 3) / 4 * 4;
    const std::size_t off = 54 + static_cast<std::size_t>(h - 1 - y) * row + static_cast<std::size_t>(x) * 3;
    return (bytes[off + 2] << 16) | (bytes[off + 1] << 8) | bytes[off];
  }
};

Bmp ReadDialogPicture() {
  Bmp b;
  std::ifstream in(shelltest::fs::path(vplat::ProgramDir()) / "bitmaps" / u8"手記R0.bmp", std::ios::binary);
  b.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (b.bytes.size() < 54) return b;
  auto i32 = [&](int o) { return static_cast<int>(b.bytes[o] | b.bytes[o + 1] << 8 | b.bytes[o + 2] << 16 | b.bytes[o + 3] << 24); };
  b.w = i32(18);
  b.h = i32(22);
  b.bits = b.bytes[28] | b.bytes[29] << 8;
  return b;
}

TEST(DialogPicture, SizeAndLinkPixels) {
  const Bmp b = ReadDialogPicture();
  ASSERT_EQ(b.w, 710);
  ASSERT_EQ(b.h, 370);
  ASSERT_EQ(b.bits, 24);
  int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
  for (int y = 0; y < 370; ++y)
    for (int x = 0; x < 710; ++x) {
      const std::uint32_t c = b.Pixel(x, y);
      const bool inside = x >= 490 && x <= 612 && y >= 318 && y <= 334;
      if (c == 0x0000FF) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        EXPECT_TRUE(inside) << x << "," << y;
      } else if (inside) {
        EXPECT_EQ(c, 0x87CEFAu) << x << "," << y;  // only the panel colour besides the link
      }
    }
  EXPECT_EQ(minX, 490);
  EXPECT_EQ(maxX, 612);
  EXPECT_EQ(minY, 318);
  EXPECT_EQ(maxY, 334);
  for (int x = 490; x <= 612; ++x) EXPECT_EQ(b.Pixel(x, 334), 0x0000FFu);
  for (int y = 331; y <= 333; ++y) EXPECT_NE(b.Pixel(550, y), 0x0000FFu);
  // The places the dialog prints over lie on the panel.
  EXPECT_EQ(b.Pixel(100, 240), 0x87CEFAu);
  EXPECT_EQ(b.Pixel(220, 240), 0x87CEFAu);
}

TEST_F(DialogTest, LinkColourSwapTouchesOnlyTheLink) {
  vforms::Form& d = *Forms[kDialogWin];
  d.Show();
  d.PaintPicture(ResPicture(0), 0, 0);
  LinkLeft = 490, LinkRight = 612, LinkTop = 318, LinkBottom = 334;
  const HDC dc = vplat::GetDC(FormHwnd[kDialogWin]);
  auto count = [&](COLORREF c) {
    int n = 0;
    for (int y = 318; y <= 334; ++y)
      for (int x = 490; x <= 612; ++x) n += (vplat::GetPixel(dc, x, y) & 0xFFFFFF) == c;
    return n;
  };
  auto around = [&] {
    std::vector<COLORREF> v;
    for (int y = 300; y <= 350; ++y)
      for (int x = 470; x <= 630; ++x)
        if (x < 490 || x > 612 || y < 318 || y > 334) v.push_back(vplat::GetPixel(dc, x, y));
    return v;
  };
  const std::vector<COLORREF> before = around();
  const int blue = count(0xFF0000);
  ASSERT_GT(blue, 123);
  SwapLinkColor(dc, 0xFF0000, 0xFFFFFF);
  EXPECT_EQ(count(0xFF0000), 0);
  EXPECT_EQ(count(0xFFFFFF), blue);
  SwapLinkColor(dc, 0xFFFFFF, 0x808080);
  EXPECT_EQ(count(0x808080), blue);
  SwapLinkColor(dc, 0x808080, 0xFF0000);
  EXPECT_EQ(count(0xFF0000), blue);
  EXPECT_EQ(around(), before);
  vplat::ReleaseDC(FormHwnd[kDialogWin], dc);
}

}  // namespace
