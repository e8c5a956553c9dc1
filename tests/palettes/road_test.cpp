// The user's road through the palettes: the icon strip opens the symbol
// palette, a pick there makes a font window, the icon strip opens the
// extended-symbol palette, and a pick there opens the entry.
#include "fixture.h"

using namespace velmora;
using namespace palettetest;

namespace {
class Road : public Program {};
}  // namespace

TEST_F(Road, IconStripSymbolPalettePickExtendedPalettePick) {
  // The opening of files, counted and run.
  int opens = 0;
  const auto open = Seams().OpenSymbolOrImage;
  Seams().OpenSymbolOrImage = [&opens, open] {
    ++opens;
    open();
  };
  auto click = [](vplat::Script& s, POINT p) {
    s.Move(p.x, p.y, 60).Wait(60).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Wait(60);
  };
  // The icon of the symbol palette.
  vplat::Script s;
  click(s, Screen(kPanelWin, 60, 15));
  s.Move(5, 1000, 30);
  Play(s);
  ASSERT_TRUE(Forms[kSymbolPalette]->Visible());

  // "∫" of the math symbols: band 3 lies below the view; two drags up bring it in.
  const int before = NextWinIdx;
  vplat::Script t;
  const POINT margin = Screen(kSymbolPalette, 10, 250);
  for (int i = 0; i < 2; ++i) {
    t.Move(margin.x, margin.y, 60).Press(vplat::MK_LBUTTON, 30).Move(margin.x, margin.y - 210, 30).Wait(30);
    t.Release(vplat::MK_LBUTTON, 30);
  }
  Play(t);
  ASSERT_EQ(SymbolPaletteScroll, 420);
  vplat::Script u;
  click(u, Screen(kSymbolPalette, 64 + 30 * 2 + 12, 32 + 452 - 420 + 12));
  u.Move(5, 1000, 30);
  Play(u);
  ASSERT_EQ(NextWinIdx, before + 1);
  EXPECT_EQ(WinRec[static_cast<std::size_t>(before)].Origin, kOriginPalette);
  EXPECT_EQ(GetTextField(ReadTextBytes(ListBytesOf(WinRec[static_cast<std::size_t>(before)], 0) + 16).Text),
            PaletteChars(3)[2]);

  // The icon of the extended symbols, then its first entry.
  vplat::Script v;
  click(v, Screen(kPanelWin, 100, 15));
  v.Move(5, 1000, 30);
  Play(v);
  ASSERT_TRUE(Forms[kExtPalette]->Visible());
  vplat::Script w;
  click(w, Screen(kExtPalette, 48 + 20, 48 + 20));
  w.Move(5, 1000, 30);
  Play(w);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(OpenFile, WorkFileDir + "WK.SYM");
  ASSERT_EQ(NextWinIdx, before + 2);
  const FontWindowRecord& rec = WinRec[static_cast<std::size_t>(before) + 1];
  EXPECT_EQ(rec.Origin, kOriginExtSymbol);
  // The window is editable: its initial list holds the library entry's elements.
  const std::vector<std::uint8_t> entry = ReadExtEntry(0);
  ASSERT_FALSE(entry.empty());
  FontWindowRecord lib{};
  ASSERT_TRUE(ReadRecordBytes(entry.data(), entry.size(), lib));
  EXPECT_EQ(+rec.ElementCount, +lib.ElementCount);
  ASSERT_EQ(rec.ListBytes, lib.ListBytes);
  ASSERT_NE(ListBytesOf(rec, 0), nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(ListBytesOf(rec, 0), ListBytesOf(rec, 0) + rec.ListBytes),
            std::vector<std::uint8_t>(entry.begin() + kFontWindowRecordBytes, entry.end()));
  EXPECT_EQ(+rec.SourceSlot, 0);
}
