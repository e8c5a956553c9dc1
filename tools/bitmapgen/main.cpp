// Draws the start-up pictures of the program at their sizes:
//   bitmaps/htmlbkg.bmp  1893 x 1313  grid paper of the main form and the drawing window
//   bitmaps/手記R0.bmp    710 x 370   background of the dialog window
//   bitmaps/認識.bmp       18 x 18    the recognition icon of the drawing window's caption
//   bitmaps/RX.bmp         23 x 19    a picture of the drawing-window help
// (手記R1, 手記R2, HscM3, 拡張R4.BMP and the extended-symbol library and index
// come from tools/symbolgen.)
//
//   bitmapgen --out DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// 0x00RRGGBB pixels, top row first.
struct Image {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  Image(int width, int height, std::uint32_t fill) : w(width), h(height), px(static_cast<std::size_t>(width) * height, fill) {}
  void Set(int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y) * w + x] = c;
  }
  std::uint32_t Get(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  void Fill(int x0, int y0, int x1, int y1, std::uint32_t c) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  void Box(int x0, int y0, int x1, int y1, std::uint32_t c) {
    for (int x = x0; x <= x1; ++x) Set(x, y0, c), Set(x, y1, c);
    for (int y = y0; y <= y1; ++y) Set(x0, y, c), Set(x1, y, c);
  }
  void Line(int x0, int y0, int x1, int y1, std::uint32_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Set(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
};

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A bottom-up BMP of 24 or 32 bits a pixel.
bool WriteBmp(const std::filesystem::path& path, const Image& img, int bits) {
  const int rowBytes = ((bits * img.w + 31) / 32) * 4;
  const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes) * img.h;
  std::vector<std::uint8_t> b;
  b.reserve(54 + imageBytes);
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + imageBytes);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(img.w));
  Put32(b, static_cast<std::uint32_t>(img.h));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  Put32(b, 0);
  Put32(b, imageBytes);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = img.h - 1; y >= 0; --y) {
    const std::size_t start = b.size();
    for (int x = 0; x < img.w; ++x) {
      const std::uint32_t c = img.Get(x, y);
      b.push_back(c & 0xFF);
      b.push_back((c >> 8) & 0xFF);
      b.push_back((c >> 16) & 0xFF);
      if (bits == 32) b.push_back(0);
    }
    while (b.size() - start < static_cast<std::size_t>(rowBytes)) b.push_back(0);
  }
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

// A small deterministic noise value in -range..range.
int Noise(int x, int y, int range) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<int>(h % static_cast<std::uint32_t>(2 * range + 1)) - range;
}

std::uint32_t Grey(int v) {
  v = v < 0 ? 0 : v > 255 ? 255 : v;
  return static_cast<std::uint32_t>(v) * 0x010101u;
}

// Light-grey paper with a faint grain.
Image Paper() {
  Image img(1893, 1313, 0);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.Set(x, y, Grey(232 + Noise(x, y, 3)));
  return img;
}

// The dialog background: a pale face with a raised frame and a title band.
// The recognition dialog's picture. Colours are 0x00RRGGBB here; the dialog
// names them as COLORREF: the panel &HFACE87 and the link's blue &HFF0000,
// which the dialog swaps for white and grey pixel by pixel, so no other pixel
// of the link rectangle (490, 318)-(612, 334) may be blue, white or grey.
Image DialogPicture() {
  const std::uint32_t grey = 0xF3F3F3, panel = 0x87CEFA, blue = 0x0000FF;
  Image img(710, 370, grey);
  img.Box(0, 0, 709, 369, 0x9AA6B4);
  // Label of the ink strip, white on black, left of the strip (154, 10)-(699, 54).
  img.Fill(6, 10, 146, 54, 0x000000);
  img.Box(12, 16, 140, 48, 0xFFFFFF);
  // Legend: the dotted stroke separator and the thick result separator.
  img.Box(8, 86, 150, 200, 0xB4B4B4);
  for (int x = 18; x <= 60; ++x)
    if ((x - 18) % 6 < 3) img.Set(x, 120, 0x000000);
  img.Fill(18, 160, 60, 163, 0x000000);
  // The instruction panel with the symbol-list link.
  img.Fill(6, 228, 703, 362, panel);
  img.Box(6, 228, 703, 362, 0x6A9FC8);
  for (int row = 0; row < 3; ++row) img.Fill(14, 238 + 22 * row, 17, 241 + 22 * row, 0x404040);
  // The link: eight glyph cells in rows 318..330 and the underline in row 334,
  // together spanning x 490..612 exactly.
  for (int i = 0; i < 8; ++i) {
    const int x0 = 490 + (i * 123 + 4) / 8, x1 = i == 7 ? 612 : 490 + ((i + 1) * 123 + 4) / 8 - 3;
    img.Box(x0, 318, x1, 330, blue);
    img.Line(x0, 324, x1, 324, blue);
    img.Line((x0 + x1) / 2, 318, (x0 + x1) / 2, 330, blue);
  }
  img.Line(490, 334, 612, 334, blue);
  return img;
}

// The recognition icon: an amber tile with rounded corners on the caption
// grey, a pen stroke across it. No pixel is white, so the whole tile is drawn.
Image RecognitionIcon() {
  const std::uint32_t caption = 0xF3F3F3;
  const std::uint32_t amber = 0xFFD84F;  // COLORREF &H4FD8FF
  Image img(18, 18, amber);
  const int corner[] = {3, 2, 1};  // caption pixels at each end of rows 0..2
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < corner[r]; ++i) {
      img.Set(i, r, caption);
      img.Set(17 - i, r, caption);
      img.Set(i, 17 - r, caption);
      img.Set(17 - i, 17 - r, caption);
    }
  const std::uint32_t ink = 0x203A6A;
  img.Line(4, 12, 8, 6, ink);
  img.Line(8, 6, 10, 11, ink);
  img.Line(10, 11, 14, 4, ink);
  img.Line(4, 13, 8, 7, ink);
  img.Line(8, 7, 10, 12, ink);
  img.Line(10, 12, 14, 5, ink);
  return img;
}

// The help picture of the right button: a mouse with its right button dark.
Image RightButtonPicture() {
  Image img(23, 19, 0xF3F3F3);
  img.Fill(6, 1, 16, 17, 0xE0E0E0);
  img.Box(6, 1, 16, 17, 0x505050);
  img.Line(11, 1, 11, 7, 0x505050);
  img.Line(6, 7, 16, 7, 0x505050);
  img.Fill(12, 2, 15, 6, 0x3050C0);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: %s --out DIR\n", argv[0]);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(out / "bitmaps", ec);
  const auto bitmaps = out / "bitmaps";
  bool ok = true;
  ok &= WriteBmp(bitmaps / "htmlbkg.bmp", Paper(), 24);
  ok &= WriteBmp(bitmaps / u8"手記R0.bmp", DialogPicture(), 24);
  ok &= WriteBmp(bitmaps / u8"認識.bmp", RecognitionIcon(), 24);
  ok &= WriteBmp(bitmaps / "RX.bmp", RightButtonPicture(), 24);
  if (!ok) {
    std::fprintf(stderr, "bitmapgen: cannot write into %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}
