// The dialog's picture as the generator draws it, and the colour swap of the
// symbol-list link on window 8.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dialog_fixture.h"
#include "platform/gdi/gdi32.h"

using namespace recogtest;

namespace {

// Checks the dialog's picture at two stages. Two tests read the bitmap file through
// ReadDialogPicture and compare its pixels with fixed places and colours; the third paints the
// picture into the dialog window and recolours the link there. Pixel indexes the file's bytes
// directly, so the tests assert the size before they call it. The file tests write colours as
// 0x00RRGGBB and the window test as COLORREF with red lowest, so the link's blue is 0x0000FF in
// one and 0xFF0000 in the other.
struct Bmp {
  int w = 0, h = 0, bits = 0;
  std::vector<std::uint8_t> bytes;
  std::uint32_t Pixel(int x, int y) const {  // 0x00RRGGBB
    // Bitmap rows are padded to a multiple of 4 bytes: 710 pixels of 24 bits take 2130 bytes,
    // stored as 2132.
    const int row = ((w * bits / 8) + 3) / 4 * 4;
    // Rows are stored bottom up after 54 header bytes, so y = h - 1 comes first. The factor 3
    // holds for 24-bit pixels only.
    const std::size_t off = 54 + static_cast<std::size_t>(h - 1 - y) * row + static_cast<std::size_t>(x) * 3;
    return (bytes[off + 2] << 16) | (bytes[off + 1] << 8) | bytes[off];
  }
};

Bmp ReadDialogPicture() {
  Bmp b;
  std::ifstream in(shelltest::fs::path(vplat::ProgramDir()) / "bitmaps" / u8"手記R0.bmp", std::ios::binary);
  b.bytes.assign(std::istreambuf_iterator<char>(in), {});
  // A missing or short file leaves the sizes at 0, so the tests' first assertion stops them before
  // any pixel is read.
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
  // Start values outside the picture: if no blue pixel is found, the four limits checked below
  // fail.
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
  // The bottom row is one unbroken blue underline; the three rows above it are checked for a gap
  // at one column.
  for (int x = 490; x <= 612; ++x) EXPECT_EQ(b.Pixel(x, 334), 0x0000FFu);
  for (int y = 331; y <= 333; ++y) EXPECT_NE(b.Pixel(550, y), 0x0000FFu);
  // The places the dialog prints over lie on the panel.
  EXPECT_EQ(b.Pixel(89, 234), 0x87CEFAu);
  EXPECT_EQ(b.Pixel(237, 254), 0x87CEFAu);
}

// Pixels of the rectangle (inclusive) that differ from the background `back`.
int Ink(const Bmp& b, int x0, int y0, int x1, int y1, std::uint32_t back) {
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += b.Pixel(x, y) != back;
  return n;
}

TEST(DialogPicture, HoldsItsTexts) {
  const Bmp b = ReadDialogPicture();
  ASSERT_EQ(b.w, 710);
  constexpr std::uint32_t grey = 0xF3F3F3, panel = 0x87CEFA;
  struct Label {
    const char* what;
    int x0, y0, x1, y1;
    std::uint32_t back;
    int least;  // ink pixels at least
  };
  const Label labels[] = {
      {"入力手書き文字 inside the black label", 14, 18, 138, 46, 0x000000, 150},
      {"ストロークの区切り線 below the dotted line", 10, 114, 148, 140, grey, 150},
      {"認識結果の区切り線 below the bar", 10, 158, 148, 184, grey, 150},
      {"第 6 番目の文字 above the candidate area", 100, 64, 400, 84, grey, 150},
      {"first panel line", 20, 234, 700, 250, panel, 400},
      {"second panel line", 20, 256, 700, 272, panel, 400},
      {"third panel line", 20, 278, 700, 294, panel, 400},
  };
  for (const Label& l : labels) EXPECT_GE(Ink(b, l.x0, l.y0, l.x1, l.y1, l.back), l.least) << l.what;
  // The link's letters: ink in each of eight cells of the text rows.
  for (int i = 0; i < 8; ++i) {
    // Neighbouring cells share no column and leave none out: cell 0 is 490 to 504, cell 7 is 597
    // to 612. The rows stop at 330 to keep the underline at 334 out of the count.
    const int x0 = 490 + 123 * i / 8, x1 = 490 + 123 * (i + 1) / 8 - 1;
    EXPECT_GE(Ink(b, x0, 318, x1, 330, panel), 8) << "letter " << i;
  }
  // The glyphs the dialog prints over lie inside the boxes it fills first,
  // and nothing else of the texts reaches into them: the 6 twice and the Ｅ.
  struct Over {
    int x0, y0, x1, y1;
    std::uint32_t back;
  };
  for (const Over& o : {Over{177, 68, 199, 88, grey}, Over{89, 234, 111, 254, panel}, Over{209, 234, 237, 254, panel}}) {
    EXPECT_GE(Ink(b, o.x0, o.y0, o.x1, o.y1, o.back), 10) << o.x0;
    // Each side of the box needs a blank margin two pixels wide.
    EXPECT_EQ(Ink(b, o.x0, o.y0, o.x0 + 1, o.y1, o.back), 0) << o.x0;
    EXPECT_EQ(Ink(b, o.x1 - 1, o.y0, o.x1, o.y1, o.back), 0) << o.x0;
    EXPECT_EQ(Ink(b, o.x0, o.y0, o.x1, o.y0 + 1, o.back), 0) << o.x0;
    EXPECT_EQ(Ink(b, o.x0, o.y1 - 1, o.x1, o.y1, o.back), 0) << o.x0;
  }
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
  // Everything within 470..630 by 300..350 except the link, in a fixed scan order so that two
  // snapshots compare pixel by pixel.
  auto around = [&] {
    std::vector<COLORREF> v;
    for (int y = 300; y <= 350; ++y)
      for (int x = 470; x <= 630; ++x)
        if (x < 490 || x > 612 || y < 318 || y > 334) v.push_back(vplat::GetPixel(dc, x, y));
    return v;
  };
  const std::vector<COLORREF> before = around();
  const int blue = count(0xFF0000);
  // The underline alone gives 123 blue pixels, so more than that means letters are there too.
  ASSERT_GT(blue, 123);
  // Blue goes to white, grey and back to blue. An equal count after each step shows that no link
  // pixel was missed or merged with another colour.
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
