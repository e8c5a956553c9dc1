// The hover preview with the program's symbol-file loader: which entries get
// a popup, its size and place, and a click opening the entry.
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/desktop/surface.h"

using namespace velmora;
using namespace palettetest;
namespace fs = std::filesystem;

namespace {

class Preview : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    Forms[kExtPalette]->Show();
    Forms[kExtPalette]->Move(100, 500);
  }
  // A library of entries of the given content sizes, read through a new index.
  void UseLibrary(const std::vector<std::pair<int, int>>& sizes) {
    std::vector<std::uint8_t> lib, index(512, 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::vector<std::uint8_t> e = SymbolFileOf(sizes[i].first, sizes[i].second);
      ExtIndex[i].offset = static_cast<std::int32_t>(lib.size());
      ExtIndex[i].length = static_cast<std::int32_t>(e.size());
      lib.insert(lib.end(), e.begin(), e.end());
    }
    std::ofstream(cwd_.path() / u8"拡張記号ライブラリ", std::ios::binary)
        .write(reinterpret_cast<const char*>(lib.data()), static_cast<std::streamsize>(lib.size()));
  }
  void Hover(int cell) {
    FormIdx = kExtPalette;
    HoverCell = static_cast<std::int16_t>(cell);
    CellX = static_cast<std::int16_t>(48 + 74 * (cell % 8));
    CellY = 48;
    Forms[kPopupWin]->Hide();
    PreviewExtendedSymbol();
  }
};

}  // namespace

TEST_F(Preview, EntriesReachingFiftyThreePixelsOnOneSideArePreviewed) {
  UseLibrary({{40, 60}, {52, 52}, {53, 10}, {53, 40}});
  struct Case {
    int cell;
    bool popup;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, true}}) {
    Hover(c.cell);
    EXPECT_EQ(Forms[kPopupWin]->Visible(), c.popup) << c.cell;
    EXPECT_TRUE(PreviewReady) << c.cell;  // WK.SYM written either way
    EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
    EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
  }
  // The 53 x 40 entry: a 59 x 46 popup, 70 right of and 90 below the cell's
  // corner counted from the palette window's corner.
  RECT pal{}, pop{};
  vplat::GetWindowRect(FormHwnd[kExtPalette], &pal);
  vplat::GetWindowRect(FormHwnd[kPopupWin], &pop);
  EXPECT_EQ(pop.right - pop.left, 59);
  EXPECT_EQ(pop.bottom - pop.top, 46);
  EXPECT_EQ(pop.left, pal.left + 48 + 74 * 3 + 70);
  EXPECT_EQ(pop.top, pal.top + 48 + 90);
  // Its frame: black outline, grey shadow on the pale ground.
  const vplat::Surface* img = Forms[kPopupWin]->Image();
  EXPECT_EQ(vplat::ColorFromPixel(img->At(0, 0)), 0x000000u);
  EXPECT_EQ(vplat::ColorFromPixel(img->At(57, 44)), 0x000000u);
  EXPECT_EQ(vplat::ColorFromPixel(img->At(58, 20)), 0xC0C0C0u);
  EXPECT_EQ(vplat::ColorFromPixel(img->At(1, 45)), 0xE5FFFCu);
}

TEST_F(Preview, AClickOpensTheWorkFileOfTheHoveredEntry) {
  UseLibrary({{40, 60}, {52, 52}});
  std::vector<std::string> opened;
  Seams().OpenSymbolOrImage = [&] { opened.push_back(OpenFile); };
  for (int c : {0, 1}) {
    Hover(c);
    ClickPaletteCell();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], WorkFileDir + "WK.SYM");
  EXPECT_EQ(vplat::FileExists(opened[1]), true);
}

TEST_F(Preview, EveryLibraryEntryLoadsAndIsPreviewed) {
  for (int k = 0; k < 64; ++k) {
    Hover(k);
    EXPECT_TRUE(PreviewReady) << k;
    EXPECT_TRUE(Forms[kPopupWin]->Visible()) << k;
    EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0) << k;
  }
}

TEST_F(Preview, ThePopupShowsOnTheScreenAboveThePalette) {
  // The palette was shown (and so raised) after the popup window was made.
  Hover(1);
  ASSERT_TRUE(Forms[kPopupWin]->Visible());
  RECT pop{};
  vplat::GetWindowRect(FormHwnd[kPopupWin], &pop);
  auto at = [](int x, int y) { return vplat::ColorFromPixel(vplat::Screen().At(x, y)); };
  EXPECT_EQ(at(pop.left, pop.top), 0x000000u);
  EXPECT_EQ(at(pop.right - 1, pop.top + 20), 0xC0C0C0u);
  EXPECT_EQ(at(pop.left + 1, pop.bottom - 1), 0xE5FFFCu);
  EXPECT_EQ(vplat::WindowFromPoint(POINT{pop.left + 3, pop.top + 3}), FormHwnd[kPopupWin]);
}

TEST_F(Preview, TheSymbolFileReaderTakesEveryLibraryEntryAsItStands) {
  const std::string path = (cwd_.path() / "entry.sym").string();
  for (int k = 0; k < 64; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::uint8_t> entry = ReadExtEntry(k);
    ASSERT_GT(entry.size(), static_cast<std::size_t>(kFontWindowRecordBytes));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(entry.data()), static_cast<std::streamsize>(entry.size()));
    SymPath = vplat::ToProgramPath(path);
    CurWin = kWorkRecord;
    FailFlag = 0;
    LoadSymbolFile();
    CurWin = kFirstFontWin;
    FontWindowRecord& rec = WinRec[kWorkRecord];
    ASSERT_EQ(+FailFlag, 0);
    ASSERT_NE(ListBytesOf(rec, 0), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(ListBytesOf(rec, 0), ListBytesOf(rec, 0) + rec.ListBytes),
              std::vector<std::uint8_t>(entry.begin() + kFontWindowRecordBytes, entry.end()));
    FreeFontWindowHeaps(rec);
  }
}

// The characters of a previewed symbol are drawn on the popup's pale ground:
// inside the frame every pixel is that ground or the black ink blended into
// it, never the white of a glyph's box (nor a blend of ink and white). The
// entries holding pictures of their own are left out.
TEST_F(Preview, TheCharactersLieOnThePopupsOwnGround) {
  constexpr COLORREF ground = 0xE5FFFC;
  auto channel = [](COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  // A blend of black and the ground keeps the ground's proportions of red,
  // green and blue; ink smoothed against white is grey, and white itself is
  // far from them.
  auto onGround = [&](COLORREF c) {
    const int g = channel(c, 8);
    return std::abs(channel(c, 0) - g * channel(ground, 0) / 255) <= 4 &&
           std::abs(channel(c, 16) - g * channel(ground, 16) / 255) <= 4;
  };
  int previewed = 0;
  for (int k = 0; k < 64; ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::uint8_t> entry = ReadExtEntry(k);
    FontWindowRecord rec{};
    ASSERT_TRUE(ReadRecordBytes(entry.data(), entry.size(), rec));
    bool textOnly = true;
    std::size_t pos = kFontWindowRecordBytes;
    for (int i = 0; i < rec.ElementCount && pos + kElementHeaderBytes <= entry.size(); ++i) {
      const ElementHeader h = ReadHeaderBytes(entry.data() + pos);
      textOnly = textOnly && h.Type == kTypeText;
      pos += static_cast<std::size_t>(h.Length);
    }
    const int w = rec.States[0].ContentW, h = rec.States[0].ContentH;
    if (!textOnly || (w < 53 && h < 53)) continue;
    Hover(k);
    ASSERT_TRUE(Forms[kPopupWin]->Visible());
    const vplat::Surface* img = Forms[kPopupWin]->Image();
    int ink = 0, off = 0;
    for (int y = 1; y <= h + 3; ++y)
      for (int x = 1; x <= w + 3; ++x) {
        const COLORREF c = vplat::ColorFromPixel(img->At(x, y));
        if (c != ground) ++ink;
        if (!onGround(c)) ++off;
      }
    EXPECT_GT(ink, 0) << "nothing drawn";
    EXPECT_EQ(off, 0) << "pixels off the ground in a " << w << " x " << h << " preview";
    ++previewed;
  }
  EXPECT_GE(previewed, 2);  // the square and the cube root of X among them
}
