// The writers of the image library on pictures whose rows it takes from the
// BMP work file as they lie there, padded or not: every writer makes of them
// the file it makes of the same pixels decoded into rows of its own, and the
// GIF writer, which maps the rows to its palette one at a time as it codes
// them, writes the very files it wrote when it held an index of the whole
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/platform/imgconv/codec_files.h"

namespace fs = std::filesystem;
using namespace testimg;

namespace {

// The pictures are made of integer arithmetic alone, so that their bytes,
// and the files made of them, are the same on every machine.

// Gradients in each channel with noise of up to 6 either way: thousands of
// colours, which the GIF writer quantises and diffuses.
Rgb Photograph(int w, int h) {
  Rgb p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  std::uint32_t state = 12345;
  auto noise = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 16 & 0x7FFF) % 13 - 6;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v[3] = {20 + 200 * x / w, 30 + 200 * y / h, 60 + 100 * (x + y) / (w + h) + ((x * y) >> 6 & 31)};
      for (int k = 0; k < 3; ++k) p.At(x, y)[k] = static_cast<std::uint8_t>(std::clamp(v[k] + noise(), 0, 255));
    }
  return p;
}

// Black strokes and two coloured rules on white, with a few greys at the
// strokes' edges: a drawing of few colours, kept exactly.
Rgb Drawing(int w, int h) {
  Rgb p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3, 0xFF)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* d = p.At(x, y);
      const int cx = x % 90 - 45, cy = y % 70 - 35;
      const int ring = std::abs(cx * cx + cy * cy - 30 * 30);
      if (ring < 90) std::fill(d, d + 3, static_cast<std::uint8_t>(ring * 2));
      if (y % 211 < 2) d[0] = 0, d[1] = 0, d[2] = 0xC0;
      if (x % 173 == 5) d[0] = 0x20, d[1] = 0x20, d[2] = 0;
    }
  return p;
}

// Exactly `colours` distinct colours, in an order of first appearance that is
// not the order of their values.
Rgb Colours(int w, int h, int colours) {
  Rgb p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (y * w + x) * 97 % colours;
      std::uint8_t* d = p.At(x, y);
      d[0] = static_cast<std::uint8_t>(k % 256);
      d[1] = static_cast<std::uint8_t>(17 + 100 * (k / 256));
      d[2] = static_cast<std::uint8_t>(k * 7 % 256);
    }
  return p;
}

// A 24-bit BMP of the picture, bottom row first (the work file's kind, which
// the library maps) or top row first (which it decodes into rows of its own),
// the padding after each row filled with `pad`.
Bytes Bmp(const Rgb& pic, bool bottomUp, std::uint8_t pad) {
  Bytes b = MakeBmp24(pic);
  const std::size_t row = static_cast<std::size_t>(pic.width) * 3, stride = (row + 3) / 4 * 4;
  for (int y = 0; y < pic.height; ++y) std::fill_n(b.begin() + 54 + stride * y + row, stride - row, pad);
  if (!bottomUp) {
    for (int y = 0; y < pic.height / 2; ++y)
      std::swap_ranges(b.begin() + 54 + stride * y, b.begin() + 54 + stride * (y + 1),
                       b.begin() + 54 + stride * (pic.height - 1 - y));
    const std::int32_t negative = -pic.height;
    std::memcpy(b.data() + 22, &negative, 4);
  }
  return b;
}

std::uint64_t Fnv1a(const Bytes& b) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (std::uint8_t c : b) h = (h ^ c) * 0x100000001B3u;
  return h;
}

struct Case {
  const char* name;
  Rgb (*make)();
  // The GIF of the picture as the writer wrote it when it held the whole
  // picture's index: its size and FNV-1a hash.
  std::size_t gifBytes;
  std::uint64_t gifHash;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kPictures[] = {
    {"photograph 640 x 480", [] { return Photograph(640, 480); }, 180591, 0xDF41F0EFA3E6DA3Eu},
    {"photograph 601 x 397", [] { return Photograph(601, 397); }, 141260, 0x03F491E6698B5D85u},
    {"drawing 1200 x 900", [] { return Drawing(1200, 900); }, 81813, 0x862D935AFA1FE918u},
    {"drawing 803 x 611", [] { return Drawing(803, 611); }, 37655, 0xE69E37883C29D959u},
    {"256 colours 257 x 64", [] { return Colours(257, 64, 256); }, 4624, 0xA58E7748B4A030F2u},
    {"257 colours 300 x 50", [] { return Colours(300, 50, 257); }, 5582, 0xF0C43F12D178F8D0u},
    {"one row of 1501", [] { return Photograph(1501, 1); }, 2269, 0x99006E0275DAA872u},
    {"one column of 1501", [] { return Photograph(1, 1501); }, 2345, 0x1C67DF012782FF39u},
    {"one pixel", [] { return Photograph(1, 1); }, 35, 0x09D033E98E0149C2u},
};

class WrittenRows : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override { fs::remove_all(dir_); }

  // The file the library's writer `kind` makes of the picture read from
  // the BMP file `bmp`.
  Bytes Written(const Bytes& bmp, const std::string& kind) {
    const std::string in = (dir_ / "in.bmp").string(), out = (dir_ / ("out." + kind)).string();
    WriteFile(in, bmp);
    const std::uint32_t dib = Lib().ToDIB(in.c_str());
    EXPECT_FALSE(PicconvIsFailure(dib)) << dib;
    const std::int32_t r = kind == "bmp"   ? Lib().DIBtoBMP(out.c_str(), dib)
                           : kind == "jpg" ? Lib().DIBtoJPG(out.c_str(), dib, 90, 0)
                           : kind == "png" ? Lib().DIBtoPNG(out.c_str(), dib, 0)
                                           : Lib().DIBtoGIF(out.c_str(), dib, 0);
    EXPECT_EQ(r, PICCONV_OK);
    Lib().DeleteDIB(dib);
    Bytes file = ReadFile(out);
    fs::remove(out);
    return file;
  }

  fs::path dir_;
};

TEST_P(WrittenRows, GifIsTheFileOfTheWholePicturesIndex) {
  const Bytes gif = Written(Bmp(GetParam().make(), true, 0xA5), "gif");
  char hash[32];
  std::snprintf(hash, sizeof hash, "0x%016llX", static_cast<unsigned long long>(Fnv1a(gif)));
  EXPECT_EQ(gif.size(), GetParam().gifBytes);
  EXPECT_EQ(Fnv1a(gif), GetParam().gifHash) << hash;
}

// The rows of the work file are read where they lie, a padded row's length
// apart; the padding, here not zeros, is never read as pixels.
TEST_P(WrittenRows, EveryWriterMakesOfRowsMappedWhatItMakesOfRowsDecoded) {
  const Rgb pic = GetParam().make();
  const Bytes mapped = Bmp(pic, true, 0xA5), decoded = Bmp(pic, false, 0);
  for (const char* kind : {"bmp", "jpg", "png", "gif"}) {
    SCOPED_TRACE(kind);
    const Bytes a = Written(mapped, kind);
    ASSERT_GT(a.size(), 20u);
    EXPECT_TRUE(a == Written(decoded, kind));
  }
  // The BMP writer pads its rows with zeros whatever the rows read were
  // padded with.
  const Bytes bmp = Written(mapped, "bmp"), zeros = Bmp(pic, true, 0);
  ASSERT_EQ(bmp.size(), zeros.size());
  EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end(), zeros.begin() + 54));
}

INSTANTIATE_TEST_SUITE_P(Pictures, WrittenRows, ::testing::ValuesIn(kPictures));

}  // namespace
