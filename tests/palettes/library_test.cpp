// The extended-symbol library the build made: 64 valid entries of useful
// size, an index that finds them, a palette picture whose tiles show them as
// the renderer draws them, and the symbol palette's picture with a character
// in each of its 213 tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fontwin/render.h"
#include "ground/font_records.h"
#include "palettes/palettes.h"
#include "platform/core/paths.h"
#include "platform/desktop/surface.h"
#include "platform/forms/picture.h"
#include "tools/symbolgen/layout.h"
#include "tools/symbolgen/symbolgen.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class Library : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { symbolgen::BeginDrawing(); }
  const fs::path bin = vplat::ProgramDir();
  const std::vector<std::uint8_t> lib = ReadAll(bin / u8"拡張記号ライブラリ");
  const std::vector<std::uint8_t> index = ReadAll(bin / u8"拡張記号インデックス");
  std::vector<std::uint8_t> Entry(int k) const {
    const std::int32_t off = I32(index, 8 * k), len = I32(index, 8 * k + 4);
    return std::vector<std::uint8_t>(lib.begin() + off, lib.begin() + off + len);
  }
};

}  // namespace

TEST_F(Library, HoldsSixtyFourValidEntriesThatPreview) {
  ASSERT_EQ(index.size(), 512u);
  for (int k = 0; k < 64; ++k) {
    SCOPED_TRACE(k);
    const std::int32_t off = I32(index, 8 * k), len = I32(index, 8 * k + 4);
    ASSERT_GE(off, 0);
    ASSERT_LE(static_cast<std::size_t>(off) + len, lib.size());
    const std::vector<std::uint8_t> e = Entry(k);
    std::string why;
    EXPECT_TRUE(CheckSymbolBytes(e.data(), e.size(), &why)) << why;
    FontWindowRecord rec{};
    ASSERT_TRUE(ReadRecordBytes(e.data(), e.size(), rec));
    EXPECT_EQ(+rec.Version, 1);
    EXPECT_EQ(rec.Origin, kOriginExtSymbol);
    EXPECT_EQ(static_cast<std::size_t>(len), 243u + rec.ListBytes);
    EXPECT_GE(std::max<int>(rec.States[0].ContentW, rec.States[0].ContentH), 53);
    EXPECT_GE(+rec.ElementCount, 1);
  }
  // Built again, the library comes out byte for byte the same.
  EXPECT_EQ(symbolgen::LibraryBytes(symbolgen::BuildLibrary()), lib);
}

TEST_F(Library, EachTileOfThePalettePictureShowsItsEntryAsTheRendererDrawsIt) {
  const vforms::Picture pic = vforms::Picture::Load(vplat::ToProgramPath((bin / u8"拡張R4.BMP").string()));
  ASSERT_EQ(pic.Width(), 608);
  ASSERT_EQ(pic.Height(), 608);
  for (int k = 0; k < 64; ++k) {
    SCOPED_TRACE(k);
    const POINT c = ExtTileCorner(k);
    // The frame and the white interior around the symbol.
    EXPECT_EQ(pic.GetPixel(c.x, c.y), 0xC0C0C0u);
    EXPECT_EQ(pic.GetPixel(c.x + 57, c.y + 57), 0xC0C0C0u);
    const std::vector<std::uint32_t> tile = symbolgen::RenderTile(Entry(k));
    int ink = 0, differ = 0;
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 54; ++x) {
        const std::uint32_t want = tile[static_cast<std::size_t>(y) * 54 + x];
        const COLORREF got = pic.GetPixel(c.x + 2 + x, c.y + 2 + y);
        ink += want != 0xFFFFFF;
        differ += vplat::ColorFromPixel(want) != got;
      }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(differ, 0);
  }
}

// Every symbol fills its tile as far as its aspect allows: the longer side of
// its ink reaches the 50 pixels inside the 2-pixel margin, the shorter side
// stays within it, and the ink is centred.
TEST_F(Library, EverySymbolFillsItsTile) {
  const vforms::Picture pic = vforms::Picture::Load(vplat::ToProgramPath((bin / u8"拡張R4.BMP").string()));
  ASSERT_EQ(pic.Width(), 608);
  for (int k = 0; k < 64; ++k) {
    const POINT c = ExtTileCorner(k);
    int minX = 54, minY = 54, maxX = -1, maxY = -1;
    for (int y = 0; y < 54; ++y)
      for (int x = 0; x < 54; ++x)
        if (pic.GetPixel(c.x + 2 + x, c.y + 2 + y) != 0xFFFFFFu) {
          minX = std::min(minX, x);
          minY = std::min(minY, y);
          maxX = std::max(maxX, x);
          maxY = std::max(maxY, y);
        }
    ASSERT_GE(maxX, 0) << "tile " << k << " is empty";
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    EXPECT_GE(std::max(w, h), 48) << "tile " << k << ": ink " << w << " x " << h;
    EXPECT_LE(std::max(w, h), 50) << "tile " << k << ": ink " << w << " x " << h;
    EXPECT_GE(std::min({minX, minY, 53 - maxX, 53 - maxY}), 2) << "tile " << k << ": ink " << w << " x " << h;
    EXPECT_LE(std::abs(minX - (53 - maxX)), 1) << "tile " << k;
    EXPECT_LE(std::abs(minY - (53 - maxY)), 1) << "tile " << k;
  }
}

// The n-th root is set as in print: its index is a small figure in the crook
// of the sign, the sign as tall beside its body as the square root's is, so
// that the index reads as an index and not as a digit beside the root. The
// sizes are the ink of each character as the renderer draws it.
TEST_F(Library, TheCubeRootsIndexIsSmallInTheCrookOfItsSign) {
  struct Box {
    int X = 0, Y = 0, W = 0, H = 0;
  };
  struct Parts {
    Box root, index;
    int bodyInk = 0, indexInk = 0;
  };
  const std::vector<symbolgen::Entry> built = symbolgen::BuildLibrary();
  auto partsOf = [&](const std::string& name) {
    Parts p;
    std::size_t k = 0;
    while (k < built.size() && built[k].name != name) ++k;
    EXPECT_LT(k, built.size()) << name;
    if (k == built.size()) return p;
    const std::vector<std::uint8_t> e = Entry(static_cast<int>(k));
    CreateGlyphSurface();
    for (std::size_t at = kFontWindowRecordBytes; at + kElementHeaderBytes <= e.size();) {
      const ElementHeader h = ReadHeaderBytes(e.data() + at);
      if (h.Length < kElementHeaderBytes) break;
      const Box box{h.X, h.Y, h.W, h.H};
      if (h.Kind == kKindSquareRoot) {
        p.root = box;
      } else if (h.Kind == kKindCharacter && h.Length == kTextElementLength) {
        const TextElement t = ReadTextBytes(e.data() + at + kElementHeaderBytes);
        const int ink = symbolgen::Measure(t).boxH;
        if (GetTextField(t.Text) == "x") p.bodyInk = ink;
        if (GetTextField(t.Text) == "3") p.index = box, p.indexInk = ink;
      }
      at += static_cast<std::size_t>(h.Length);
    }
    FreeGlyphSurface();
    return p;
  };
  const Parts sq = partsOf("√x"), cube = partsOf("∛x");
  ASSERT_GT(sq.bodyInk, 0);
  ASSERT_GT(cube.bodyInk, 0);
  ASSERT_GT(cube.indexInk, 0);
  ASSERT_GT(cube.root.H, 0);
  // Small: well under the body, a small part of the sign.
  EXPECT_LE(cube.indexInk * 100, cube.bodyInk * 65) << cube.indexInk << " against " << cube.bodyInk;
  EXPECT_LE(cube.indexInk * 2, cube.root.H) << cube.indexInk << " against " << cube.root.H;
  // The sign as tall beside its body as the square root's.
  const double sqRatio = static_cast<double>(sq.root.H) / sq.bodyInk;
  const double cubeRatio = static_cast<double>(cube.root.H) / cube.bodyInk;
  EXPECT_NEAR(cubeRatio, sqRatio, 0.1 * sqRatio);
  // In the crook: left of the sign's long stroke, its bottom above the hook
  // and below the sign's upper third.
  EXPECT_LE(cube.index.X + cube.index.W, cube.root.X + cube.root.H / 2);
  EXPECT_LE(cube.index.Y + cube.index.H, cube.root.Y + cube.root.H * 6 / 10);
  EXPECT_GE(cube.index.Y + cube.index.H, cube.root.Y + cube.root.H / 3);
}

TEST(SymbolPalettePicture, EveryCharacterTileHoldsInkOnPureWhite) {
  const fs::path bin = vplat::ProgramDir();
  const vforms::Picture pic = vforms::Picture::Load(vplat::ToProgramPath((bin / "bitmaps" / u8"手記R2.bmp").string()));
  ASSERT_EQ(pic.Width(), 544);
  ASSERT_EQ(pic.Height(), 750);
  for (int b = 0; b < 5; ++b)
    for (int n = 0; n < PaletteBandTable[static_cast<std::size_t>(b)].count; ++n) {
      const POINT t = SymbolTileCorner(b, n);
      EXPECT_EQ(pic.GetPixel(t.x, t.y), 0xC0C0C0u);
      EXPECT_EQ(pic.GetPixel(t.x + 27, t.y + 27), 0xC0C0C0u);
      int ink = 0;
      for (int y = 2; y < 26; ++y)
        for (int x = 2; x < 26; ++x) ink += pic.GetPixel(t.x + x, t.y + y) != 0xFFFFFF;
      EXPECT_GT(ink, 3) << b << " " << n;
    }
  // Rows 738 to 749 are white filler.
  for (int x = 0; x < 544; x += 17) EXPECT_EQ(pic.GetPixel(x, 745), 0xFFFFFFu);
}
