// The palettes, the icon strip and the help window in the started program on
// the headless desktop, driven through the main loop as a user would.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "fixture.h"
#include "fontwin/render_state.h"
#include "ground/text.h"
#include "ink/ink.h"
#include "platform/desktop/surface.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"
#include "shell/program.h"
#include "tests/support/pump_probe.h"

using namespace velmora;
using namespace palettetest;
namespace fs = std::filesystem;

namespace {

class Palettes : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    Forms[kSymbolPalette]->Show();
    Forms[kSymbolPalette]->Move(560, 0);
    Forms[kExtPalette]->Show();
    Forms[kExtPalette]->Move(100, 600);
  }
  // The pixel of a window's screen image (what the user sees).
  static COLORREF Seen(int win, int x, int y) {
    const HDC dc = vplat::GetDC(FormHwnd[static_cast<std::size_t>(win)]);
    const COLORREF c = vplat::GetPixel(dc, x, y);
    vplat::ReleaseDC(FormHwnd[static_cast<std::size_t>(win)], dc);
    return c;
  }
  static std::string Status() { return vplat::Cp932ToUtf8(vforms::StatusBarText(StatusHwnd[0], 0)); }
};

bool Reddish(COLORREF c) { return (c & 0xFF) > 180 && ((c >> 8) & 0xFF) < 100 && ((c >> 16) & 0xFF) < 100; }

}  // namespace

TEST_F(Palettes, TheHoveredCellGetsARaisedFrameAndARedSymbolUntilThePointerLeaves) {
  FormIdx = kSymbolPalette;
  LoadPaletteWorkingSet();
  CellX = 64 + 30 * 2;  // cell 2 of band 0: "２"
  CellY = 76;
  HighlightPaletteCell();
  EXPECT_EQ(Seen(kSymbolPalette, CellX, CellY), 0xFFFFFFu);           // top and left: white
  EXPECT_EQ(Seen(kSymbolPalette, CellX + 1, CellY + 20), 0xFFFFFFu);
  EXPECT_EQ(Seen(kSymbolPalette, CellX + 27, CellY + 20), 0x808080u);  // right and bottom: grey
  EXPECT_EQ(Seen(kSymbolPalette, CellX + 20, CellY + 27), 0x808080u);
  int red = 0, other = 0;
  for (int y = CellY + 2; y <= CellY + 25; ++y)
    for (int x = CellX + 2; x <= CellX + 25; ++x) {
      const COLORREF c = Seen(kSymbolPalette, x, y);
      red += c == 0x0000FF;
      other += c != 0x0000FF && c != 0xFFFFFF;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  // The repaint from the kept picture takes frame and red away.
  vplat::InvalidateRect(FormHwnd[kSymbolPalette], nullptr, FALSE);
  vplat::UpdateWindow(FormHwnd[kSymbolPalette]);
  EXPECT_EQ(Seen(kSymbolPalette, CellX, CellY), 0xC0C0C0u);
  int stillRed = 0;
  for (int y = CellY + 2; y <= CellY + 25; ++y)
    for (int x = CellX + 2; x <= CellX + 25; ++x) stillRed += Seen(kSymbolPalette, x, y) == 0x0000FF;
  EXPECT_EQ(stillRed, 0);
}

TEST_F(Palettes, APickMakesATextWindowOfTheCharacterOrFillsEdit3DuringRecognition) {
  struct Case {
    int band, n;
    const char* face;
  };
  for (const Case& c : {Case{0, 10, "ＭＳ 明朝"}, Case{1, 3, "Times New Roman"}, Case{3, 2, "ＭＳ 明朝"}}) {
    const int before = NextWinIdx;
    FormIdx = kSymbolPalette;
    LoadPaletteWorkingSet();
    HoverBand = static_cast<std::int16_t>(c.band);
    HoverCell = static_cast<std::int16_t>(c.n);
    ClickPaletteCell();
    ASSERT_EQ(NextWinIdx, before + 1) << c.band;
    const FontWindowRecord& rec = WinRec[static_cast<std::size_t>(before)];
    EXPECT_EQ(rec.Origin, kOriginPalette);
    const std::uint8_t* list = ListBytesOf(rec, 0);
    ASSERT_NE(list, nullptr);
    const ElementHeader h = ReadHeaderBytes(list);
    const TextElement t = ReadTextBytes(list + kElementHeaderBytes);
    EXPECT_EQ(h.PaletteBand, c.band);
    EXPECT_EQ(GetTextField(t.Text), PaletteChars(c.band)[static_cast<std::size_t>(c.n)]);
    EXPECT_EQ(vplat::Cp932ToUtf8(GetTextField(t.Face)), c.face);
    EXPECT_EQ(+t.Italic, c.band == 1 ? 1 : 0);
  }
  // While the recognition dialog shows EDIT3, the pick replaces its text only.
  Forms[kDialogWin]->Show();
  Edits[3]->Show();
  Edits[3]->SetText("abc");
  const int before = NextWinIdx;
  HoverBand = 2;
  HoverCell = 6;
  ClickPaletteCell();
  EXPECT_EQ(NextWinIdx, before);
  EXPECT_EQ(vplat::Cp932ToUtf8(Edits[3]->Text()), "α");
}

TEST_F(Palettes, APressOnACellPicksItWhenReleasedAndLeavingHidesWindow2) {
  Forms[kPopupWin]->Show();
  const int before = NextWinIdx;
  const POINT cell = Screen(kSymbolPalette, 64 + 30 * 5 + 10, 76 + 10);  // band 0, "５"
  const POINT off = Screen(kSymbolPalette, 10, 200);
  vplat::Script s;
  s.Move(cell.x, cell.y, 50).Wait(50).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Move(off.x, off.y, 50);
  Play(s);
  ASSERT_EQ(NextWinIdx, before + 1);
  EXPECT_EQ(GetTextField(ReadTextBytes(ListBytesOf(WinRec[static_cast<std::size_t>(before)], 0) + 16).Text), J("５"));
  EXPECT_FALSE(Forms[kPopupWin]->Visible());
}

TEST_F(Palettes, ADragOutsideTheCellsScrollsAndDropsStepsPastTheEnd) {
  // Low enough that the top of the screen lies past the picture's end.
  Forms[kExtPalette]->Hide();
  Forms[kSymbolPalette]->Move(600, 400);
  const POINT start = Screen(kSymbolPalette, 10, 150);
  vplat::Script s;
  s.Move(start.x, start.y, 50).Press(vplat::MK_LBUTTON, 30);
  s.Move(start.x, start.y - 100, 30).Wait(30);   // offset 100
  s.Move(start.x, start.y - 700, 30).Wait(30);   // 700 from there: past the end, dropped
  s.Release(vplat::MK_LBUTTON, 30).Move(start.x + 5, start.y - 100, 30);
  Play(s);
  EXPECT_EQ(SymbolPaletteScroll, 100);
  // The view shows the picture from row 100.
  const vplat::Surface* img = Forms[kSymbolPalette]->Image();
  const vforms::Picture& pic = ResPicture(2);
  int differ = 0;
  for (int y = 0; y < 210; y += 7)
    for (int x = 0; x < 544; x += 5) differ += vplat::ColorFromPixel(img->At(32 + x, 32 + y)) != pic.GetPixel(x, 100 + y);
  EXPECT_EQ(differ, 0);
  // A second drag moves on from there; a step above the picture's top is dropped too.
  vplat::Script t;
  t.Move(start.x, start.y, 50).Press(vplat::MK_LBUTTON, 30).Move(start.x, start.y + 60, 30).Wait(30);
  t.Move(start.x, start.y + 300, 30).Wait(30).Release(vplat::MK_LBUTTON, 30);
  Play(t);
  EXPECT_EQ(SymbolPaletteScroll, 40);
  // A press below the end of the picture does nothing.
  SymbolPaletteScroll = 528;
  vplat::Script u;
  u.Move(start.x, start.y + 100, 50).Press(vplat::MK_LBUTTON, 30).Move(start.x, start.y - 50, 30).Wait(30);
  u.Release(vplat::MK_LBUTTON, 30);
  Play(u);
  EXPECT_EQ(SymbolPaletteScroll, 528);
}

// The desktop keeps the pointer with the window a button was pressed on, so
// the palette sees a release outside it: the pick happens on that release,
// wherever the pointer then is, never before it.
TEST_F(Palettes, APressOnAnExtendedCellPicksItOnReleaseWhereverThePointerIs) {
  std::vector<std::size_t> opened;
  Seams().OpenSymbolOrImage = [&] { opened.push_back(vplat::ScriptStepsPlayed()); };
  const POINT cell = Screen(kExtPalette, 48 + 20, 48 + 20);
  const POINT outside = Screen(kMainForm, 400, 100);
  vplat::Script s;
  s.Move(cell.x, cell.y, 50).Wait(50).Press(vplat::MK_LBUTTON, 30);  // steps 1-3
  s.Move(outside.x, outside.y, 30).Wait(100).Release(vplat::MK_LBUTTON, 30).Wait(100);  // 4-7
  Play(s);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_GE(opened[0], 6u);
  EXPECT_EQ(OpenFile, WorkFileDir + "WK.SYM");
  EXPECT_EQ(NewElemKind, 2);
}

TEST_F(Palettes, ABadLibraryEntryGivesNoWorkFileAndAClickOpensNothing) {
  int opened = 0;
  Seams().OpenSymbolOrImage = [&] { ++opened; };
  // Entry 0 is good; entry 1 points past the library's end.
  const std::string wk = WorkFileDir + "WK.SYM";
  ExtIndex[1].offset = 1 << 20;
  FormIdx = kExtPalette;
  HoverCell = 0;
  PreviewExtendedSymbol();
  EXPECT_TRUE(PreviewReady);
  EXPECT_TRUE(vplat::FileExists(wk));
  HoverCell = 1;
  PreviewExtendedSymbol();
  EXPECT_FALSE(PreviewReady);
  EXPECT_FALSE(vplat::FileExists(wk)) << "the older entry's work file would open on a click";
  EXPECT_EQ(Status(), "この拡張記号は読めません");
  ClickPaletteCell();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
}

TEST_F(Palettes, AProgramDirectoryThatCannotBeWrittenDoesNotEndTheProgram) {
  WorkFileDir = vplat::ToProgramPath((cwd_.path() / "no-such-dir").string()) + "\\";
  FormIdx = kExtPalette;
  for (int c = 0; c < 3; ++c) {
    HoverCell = static_cast<std::int16_t>(c);
    EXPECT_NO_THROW(PreviewExtendedSymbol());
    EXPECT_FALSE(PreviewReady);
  }
  EXPECT_EQ(Status(), "作業ファイル WK.SYM を書けません");
  EXPECT_TRUE(WrittenWorkSymFile.empty() || WrittenWorkSymFile.find("no-such-dir") == std::string::npos);
}

TEST_F(Palettes, HoveringOverAll64EntriesLeavesNoElementListHeap) {
  const POINT base = Screen(kExtPalette, 0, 0);
  vplat::Script s;
  for (int k = 0; k < 64; ++k) {
    const int row = k / 8, col = k % 8;
    // Rows beyond the view are reached after scrolling: hover the first three rows here.
    if (row > 2) break;
    s.Move(base.x + 48 + 74 * col + 20, base.y + 48 + 74 * row + 20, 30).Wait(30);
  }
  s.Move(base.x + 5, base.y + 5, 30);
  Play(s);
  EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
  FormIdx = kExtPalette;
  for (int k = 0; k < 64; ++k) {
    HoverCell = static_cast<std::int16_t>(k);
    CellX = static_cast<std::int16_t>(48 + 74 * (k % 8));
    CellY = 48;
    PreviewExtendedSymbol();
    EXPECT_TRUE(PreviewReady) << k;
    EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0) << k;
    EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0) << k;
    EXPECT_EQ(CurWin, kFirstFontWin);
  }
}

TEST_F(Palettes, TheIconStripShowsItsTooltipAndHighlightsOnlyStripPixels) {
  // Pointer on button 1 (the symbol palette), then off MENB.
  const POINT on = Screen(kPanelWin, 60, 12);
  const POINT away = Screen(kMainForm, 500, 300);
  std::string tip;
  bool tipShown = false;
  RECT tipRect{};
  Seams().HandleMainToolbarHover = [&] {
    palettes::HandleMainToolbarHover();
  };
  vplat::Script s;
  s.Move(on.x, on.y, 50).Wait(100).Move(away.x, away.y, 50);
  {
    // The hover loop runs inside one pass: the tooltip is seen while it waits.
    const progstart::PumpProbe probe([&] {
      if (Pictures[5]->Visible() && !tipShown) {
        tipShown = true;
        tip = vplat::Cp932ToUtf8(TipText);
        vplat::GetWindowRect(Pictures[5]->hWnd(), &tipRect);
      }
    });
    Play(s, 0);
  }
  EXPECT_EQ(vplat::Cp932ToUtf8(TipText), "記号Window作成の対象となる記号");
  POINT corner{0, 0};
  vplat::ClientToScreen(MenbHwnd, &corner);
  EXPECT_EQ(CopyX, corner.x + 71 + 8);
  EXPECT_EQ(CopyY, corner.y + 30);
  EXPECT_TRUE(tipShown);
  EXPECT_EQ(tip, "記号Window作成の対象となる記号");
  EXPECT_EQ(tipRect.left, CopyX);
  EXPECT_EQ(tipRect.top, CopyY);
  EXPECT_FALSE(Pictures[5]->Visible());  // hidden once the pointer left

  // The highlight: strip pixels of the frame box turn silver, the icon's stay.
  ToolBtn = 1;
  const HDC dc = vplat::GetDC(MenbHwnd);
  std::vector<COLORREF> before;
  for (int y = 2; y <= 29; ++y)
    for (int x = 46; x <= 77; ++x) before.push_back(vplat::GetPixel(dc, x, y));
  HighlightToolButton(dc);
  int silver = 0, kept = 0, i = 0;
  for (int y = 2; y <= 29; ++y)
    for (int x = 46; x <= 77; ++x, ++i) {
      const COLORREF now = vplat::GetPixel(dc, x, y);
      if (before[static_cast<std::size_t>(i)] == kStripColor) silver += now == kSilver;
      else kept += now == before[static_cast<std::size_t>(i)];
    }
  int stripPixels = 0, iconPixels = 0;
  for (COLORREF c : before) (c == kStripColor ? stripPixels : iconPixels)++;
  EXPECT_EQ(silver, stripPixels);
  EXPECT_EQ(kept, iconPixels);
  EXPECT_GT(iconPixels, 50);
  // Left of the frame box nothing changed.
  EXPECT_EQ(vplat::GetPixel(dc, 45, 10), kStripColor);
  vplat::ReleaseDC(MenbHwnd, dc);
}

TEST_F(Palettes, TheIconStripButtonsShowTheirWindowsKeptOnTheScreen) {
  Forms[kSymbolPalette]->Hide();
  Forms[kExtPalette]->Hide();
  auto press = [&](int x) {
    const POINT p = Screen(kPanelWin, x, 15);
    vplat::Script s;
    s.Move(p.x, p.y, 50).Wait(30).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Wait(30);
    s.Move(p.x, p.y + 300, 30);
    Play(s);
  };
  RECT m{};
  vplat::GetWindowRect(FormHwnd[kMainForm], &m);
  press(60);
  EXPECT_TRUE(Forms[kSymbolPalette]->Visible());
  EXPECT_EQ(Forms[kSymbolPalette]->Left(), m.left + 500);
  EXPECT_EQ(Forms[kSymbolPalette]->Top(), m.top - 60);
  press(100);
  EXPECT_TRUE(Forms[kExtPalette]->Visible());
  // Kept whole on the screen: at most its own width from the right edge.
  EXPECT_EQ(Forms[kExtPalette]->Left(), std::min<int>(m.left + 550, ScreenW - Forms[kExtPalette]->Width()));
  EXPECT_EQ(Forms[kExtPalette]->Top(), m.top + 260);
  press(20);
  EXPECT_TRUE(Forms[kMainHelpWin]->Visible());
  // The frames were erased again: the band is back in its strip colour.
  EXPECT_EQ(vplat::ColorFromPixel(MenbForm->Image()->At(52 - 6, 2)), kStripColor);
  // A main form near the top of the screen: the palette is kept on it.
  Forms[kMainForm]->Move(163, 20);
  press(60);
  EXPECT_EQ(Forms[kSymbolPalette]->Top(), 0);
}

// The open button hands over to the open dialog of the files subsystem (its
// own tests cover the dialog), once per press.
TEST_F(Palettes, TheOpenButtonShowsTheOpenDialog) {
  int chosen = 0;
  Seams().ChooseSymbolFile = [&] { ++chosen; };
  const POINT p = Screen(kPanelWin, 136, 15);
  for (int press = 1; press <= 2; ++press) {
    vplat::Script s;
    s.Move(p.x, p.y, 50).Wait(30).Press(vplat::MK_LBUTTON, 30);
    s.Release(vplat::MK_LBUTTON, 30).Wait(50).Move(p.x, p.y + 300, 30);
    Play(s);
    EXPECT_EQ(chosen, press);
  }
  // A press beside the button (in the gap after it) opens nothing.
  const POINT gap = Screen(kPanelWin, 152, 15);
  vplat::Script t;
  t.Move(gap.x, gap.y, 50).Wait(30).Press(vplat::MK_LBUTTON, 30).Release(vplat::MK_LBUTTON, 30).Wait(50);
  t.Move(gap.x, gap.y + 300, 30);
  Play(t);
  EXPECT_EQ(chosen, 2);
  Seams().ChooseSymbolFile = nullptr;
}

TEST_F(Palettes, TheHelpWindowIsDrawnWhileHiddenWithItsRedFragmentsInPlace) {
  vforms::Form* help = Forms[kMainHelpWin];
  EXPECT_FALSE(help->Visible());
  EXPECT_EQ(help->ScaleWidth(), 618);
  EXPECT_EQ(help->ScaleHeight(), 500);
  EXPECT_EQ(vplat::Cp932ToUtf8(help->Caption()), "MainbForm に於けるフォントウィンドウの操作");
  const vplat::Surface* img = help->Image();
  ASSERT_NE(img, nullptr);
  // Where the window's layout puts the red pieces, measured as the window
  // measures them: red ink there and nowhere else on their lines.
  const HelpMeasure measure = [&](const std::string& t, bool heading) {
    help->SetFontSize(heading ? 16 : 14);
    help->SetFontBold(heading);
    return static_cast<int>(static_cast<std::int16_t>(help->TextWidth(t)));
  };
  const std::vector<HelpPiece> pieces = LayOutHelpText(HelpTexts, measure, help->ScaleWidth());
  int redPieces = 0;
  for (const HelpPiece& p : pieces) {
    if (!p.red) continue;
    ++redPieces;
    const int redEnd = p.x + measure(p.text, false);
    int redLeft = 0, redIn = 0, redAfter = 0;
    for (int y = p.y; y < p.y + 16; ++y) {
      for (int x = 16; x < p.x - 2; ++x) redLeft += Reddish(vplat::ColorFromPixel(img->At(x, y)));
      for (int x = p.x; x < std::min(redEnd, 618); ++x) redIn += Reddish(vplat::ColorFromPixel(img->At(x, y)));
      for (int x = redEnd + 1; x < 618; ++x) redAfter += Reddish(vplat::ColorFromPixel(img->At(x, y)));
    }
    EXPECT_EQ(redLeft, 0) << p.y;
    EXPECT_GT(redIn, 30) << p.y;
    EXPECT_EQ(redAfter, 0) << p.y;
  }
  EXPECT_GE(redPieces, 5);
  // Shown, hidden and shown again: the same picture.
  const std::vector<std::uint32_t> first = img->px;
  help->Show();
  help->Hide();
  help->Show();
  EXPECT_EQ(help->Image()->px, first);
}

// The help text fits its window in the fonts installed here: every line,
// measured with the window's own fonts, ends within the right margin, the
// last one above the bottom, and the picture holds no ink right of the margin.
TEST_F(Palettes, TheHelpTextFitsTheWindowInTheInstalledFonts) {
  vforms::Form* help = Forms[kMainHelpWin];
  const int width = help->ScaleWidth(), height = help->ScaleHeight();
  const std::string face = vplat::ResolvedFontFile("MS UI Gothic");
  EXPECT_TRUE(fs::exists(face)) << face;
  RecordProperty("body_font", face);
  const HelpMeasure measure = [&](const std::string& t, bool heading) {
    help->SetFontSize(heading ? 16 : 14);
    help->SetFontBold(heading);
    return static_cast<int>(static_cast<std::int16_t>(help->TextWidth(t)));
  };
  std::map<int, int> lineEnd;
  std::map<int, std::string> lineText;
  for (const HelpPiece& p : LayOutHelpText(HelpTexts, measure, width)) {
    lineEnd[p.y] = std::max(lineEnd[p.y], p.x + measure(p.text, p.heading));
    lineText[p.y] += p.text;
  }
  for (const auto& [y, end] : lineEnd) EXPECT_LE(end, width - kHelpMargin) << y << ": " << vplat::Cp932ToUtf8(lineText[y]);
  ASSERT_FALSE(lineEnd.empty());
  help->SetFontSize(14);
  help->SetFontBold(false);
  EXPECT_LE(lineEnd.rbegin()->first + help->TextHeight(HelpTexts[28]), height - 8);
  // The drawn picture: nothing right of the margin, in any row.
  const vplat::Surface* img = help->Image();
  int ink = 0;
  for (int y = 0; y < height; ++y)
    for (int x = width - kHelpMargin + 2; x < width; ++x) ink += vplat::ColorFromPixel(img->At(x, y)) != 0xF3F3F3u;
  EXPECT_EQ(ink, 0);
}

TEST(PenWidth, FromTheCharactersOfTheInitialList) {
  ResetState();
  ResetRenderState();
  struct Case {
    std::vector<std::vector<std::uint8_t>> elements;
    std::int16_t bold;
    int pen;
  };
  const Case cases[] = {
      {{TextElementBytes("ab", 0, 0, 20, 16)}, 0, 2},
      {{TextElementBytes("x", 0, 0, 30, 30)}, 0, 4},
      {{TextElementBytes("\x83\xBF", 0, 0, 30, 30)}, 0, 4},  // one double-byte character
      {{TextElementBytes("x", 0, 0, 30, 30)}, -1, 4},
      {{TextElementBytes("x", 0, 0, 60, 60)}, -1, 9},
      {{TextElementBytes("\x81\xE3", 0, 0, 37, 18, kKindSquareRoot), TextElementBytes("-", 0, 20, 40, 2, kKindHorizontalBar)}, 0, 1},
  };
  for (const Case& c : cases) {
    FontWindowRecord& rec = WinRec[20];
    FreeFontWindowHeaps(rec);
    rec = FontWindowRecord{};
    std::vector<std::uint8_t> list;
    for (const auto& e : c.elements) list.insert(list.end(), e.begin(), e.end());
    rec.ElementCount = static_cast<std::int16_t>(c.elements.size());
    rec.Bold = c.bold;
    GiveLists(rec, list);
    CurWin = 20;
    ScaleX = ScaleY = 1.0f;
    ComputeAutoPenWidth();
    EXPECT_EQ(PenW, c.pen) << c.pen;
    FreeFontWindowHeaps(rec);
  }
}

TEST_F(Palettes, ThePopupOfA53By40EntryIs59By46BesideItsCell) {
  const std::vector<std::uint8_t> entry = SymbolFileOf(53, 40);
  FontWindowRecord& rec = WinRec[kWorkRecord];
  ASSERT_TRUE(ReadRecordBytes(entry.data(), entry.size(), rec));
  GiveLists(rec, std::vector<std::uint8_t>(entry.begin() + kFontWindowRecordBytes, entry.end()));
  CurWin = kWorkRecord;
  CellX = 48 + 74 * 3;
  CellY = 48 + 74;
  ShowPreviewPopup(53, 40);
  FreeFontWindowHeaps(rec);
  CurWin = kFirstFontWin;
  ASSERT_TRUE(Forms[kPopupWin]->Visible());
  RECT pal{}, pop{};
  vplat::GetWindowRect(FormHwnd[kExtPalette], &pal);
  vplat::GetWindowRect(FormHwnd[kPopupWin], &pop);
  EXPECT_EQ(pop.right - pop.left, 59);
  EXPECT_EQ(pop.bottom - pop.top, 46);
  EXPECT_EQ(pop.left, pal.left + CellX + 70);
  EXPECT_EQ(pop.top, pal.top + CellY + 90);
  // Black outline (0, 0)-(57, 44), grey shadow along the right and bottom,
  // the pale ground inside, and the symbol drawn dark in it.
  const vplat::Surface* img = Forms[kPopupWin]->Image();
  auto at = [img](int x, int y) { return vplat::ColorFromPixel(img->At(x, y)); };
  EXPECT_EQ(at(0, 0), 0x000000u);
  EXPECT_EQ(at(57, 44), 0x000000u);
  EXPECT_EQ(at(57, 10), 0x000000u);
  EXPECT_EQ(at(20, 44), 0x000000u);
  EXPECT_EQ(at(58, 20), 0xC0C0C0u);
  EXPECT_EQ(at(20, 45), 0xC0C0C0u);
  EXPECT_EQ(at(58, 1), 0xE5FFFCu);  // the shadow starts 2 pixels down
  int dark = 0;
  for (int y = 1; y < 44; ++y)
    for (int x = 1; x < 57; ++x) dark += (at(x, y) & 0xFF) < 100;
  EXPECT_GT(dark, 10);
}

// A program directory without the symbol palette's picture: the program
// starts, the palette is empty and the status bar says so.
TEST(PaletteStart, AMissingSymbolPalettePictureLeavesAnEmptyPalette) {
  TempCurrentDir cwd(true);
  const fs::path bin = vplat::ProgramDir();
  const fs::path prog = cwd.path() / "prog";
  fs::create_directories(prog / "bitmaps");
  for (const auto& e : fs::directory_iterator(bin))
    if (e.path().filename() != "bitmaps") fs::create_symlink(e.path(), prog / e.path().filename());
  for (const auto& e : fs::directory_iterator(bin / "bitmaps"))
    if (e.path().filename() != fs::path(u8"手記R2.bmp")) fs::create_symlink(e.path(), prog / "bitmaps" / e.path().filename());
  ResetAll();
  palettes::InstallIntoShell();
  vplat::SetProgramDir(prog.string());
  RegisterEventProcedures();
  LoadMainForm();
  EXPECT_NO_THROW(StartUp());
  vplat::SetProgramDir("");
  EXPECT_EQ(vplat::Cp932ToUtf8(vforms::StatusBarText(StatusHwnd[0], 0)), "記号パレットの画像がありません（記号パレットは空です）");
  const vplat::Surface* img = Forms[kSymbolPalette]->Image();
  int others = 0;
  for (int y = 32; y < 32 + 210; ++y)
    for (int x = 32; x < 32 + 544; ++x) others += img->At(x, y) != img->At(32, 32);
  EXPECT_EQ(others, 0);
  vforms::ResetForms();
}

// ---------------------------------------------------------------------------
// What the hover and the press draw, seen while they wait

namespace {

// Pixels of the cell's inside (x + 2 .. x + size) that the highlight made red.
int RedInCell(int win, int x, int y, int size) {
  const HDC dc = vplat::GetDC(FormHwnd[static_cast<std::size_t>(win)]);
  int red = 0;
  for (int v = y + 2; v <= y + size; ++v)
    for (int u = x + 2; u <= x + size; ++u) red += vplat::GetPixel(dc, u, v) == 0x0000FF;
  vplat::ReleaseDC(FormHwnd[static_cast<std::size_t>(win)], dc);
  return red;
}

// The frame round a cell of `size` at (x, y): its top-left colour and its
// bottom-right colour, or CLR_INVALID when the frame is not whole.
std::pair<COLORREF, COLORREF> CellFrame(int win, int x, int y, int size) {
  const HDC dc = vplat::GetDC(FormHwnd[static_cast<std::size_t>(win)]);
  const COLORREF top = vplat::GetPixel(dc, x + 10, y), left = vplat::GetPixel(dc, x, y + 10);
  const COLORREF right = vplat::GetPixel(dc, x + size + 2, y + 10), bottom = vplat::GetPixel(dc, x + 10, y + size + 2);
  vplat::ReleaseDC(FormHwnd[static_cast<std::size_t>(win)], dc);
  return {top == left ? top : CLR_INVALID, right == bottom ? right : CLR_INVALID};
}

// The frame round icon-strip button b (kept in MENB's picture): its left and
// its right side.
std::pair<COLORREF, COLORREF> ButtonFrame(int b) {
  const ToolButton& t = ToolBtnTable[static_cast<std::size_t>(b)];
  const vplat::Surface* img = MenbForm->Image();
  return {vplat::ColorFromPixel(img->At(t.left - 6, 15)), vplat::ColorFromPixel(img->At(t.right + 6, 15))};
}

const std::pair<COLORREF, COLORREF> kRaised{0xFFFFFF, 0x808080}, kSunk{0x000000, 0xFFFFFF},
    kRaisedAfterPress{0xFFFFFF, 0x000000};

}  // namespace

// The hover raises the cell and reddens its symbol while the pointer rests
// on it; the repaint once the pointer has left takes both away.
TEST_F(Palettes, AHoverRaisesTheCellUntilThePointerLeaves) {
  const int x = 64 + 30 * 2, y = 76;  // band 0, "２"
  int raisedRed = 0;
  const POINT cell = Screen(kSymbolPalette, x + 10, y + 10), off = Screen(kSymbolPalette, 10, 200);
  vplat::Script s;
  s.Move(cell.x, cell.y, 50).Wait(100).Move(off.x, off.y, 50).Wait(50);
  {
    const progstart::PumpProbe probe([&] {
      if (CellFrame(kSymbolPalette, x, y, 25) == kRaised) raisedRed = std::max(raisedRed, RedInCell(kSymbolPalette, x, y, 25));
    });
    Play(s);
  }
  EXPECT_GT(raisedRed, 20);
  EXPECT_EQ(CellFrame(kSymbolPalette, x, y, 25), (std::pair<COLORREF, COLORREF>{0xC0C0C0, 0xC0C0C0}));
  EXPECT_EQ(RedInCell(kSymbolPalette, x, y, 25), 0);
}

// A press sinks the cell while the button is down; on the release it is
// raised again before the entry is opened.
TEST_F(Palettes, APressSinksTheCellAndTheReleaseRaisesItBeforeThePick) {
  const int x = 48, y = 48;  // entry 0 of the extended palette, cells of 55
  bool sunk = false;
  std::pair<COLORREF, COLORREF> atPick{};
  Seams().OpenSymbolOrImage = [&] { atPick = CellFrame(kExtPalette, x, y, 55); };
  const POINT cell = Screen(kExtPalette, x + 20, y + 20), off = Screen(kMainForm, 400, 100);
  vplat::Script s;
  s.Move(cell.x, cell.y, 50).Wait(50).Press(vplat::MK_LBUTTON, 30).Wait(60).Release(vplat::MK_LBUTTON, 30);
  s.Wait(50).Move(off.x, off.y, 30);
  {
    const progstart::PumpProbe probe([&] {
      sunk |= Forms[kExtPalette]->LeftButtonDown() && CellFrame(kExtPalette, x, y, 55) == kSunk;
    });
    Play(s);
  }
  EXPECT_TRUE(sunk);
  EXPECT_EQ(atPick, kRaisedAfterPress);
}

// The icon strip: silver round the hovered button, a sunk frame while it is
// pressed, a raised one when its command runs.
TEST_F(Palettes, TheIconStripHighlightsThenSinksThenRaisesTheButton) {
  const int b = 3;  // the open button
  int silver = 0;
  bool sunk = false;
  std::pair<COLORREF, COLORREF> atCommand{};
  Seams().ChooseSymbolFile = [&] { atCommand = ButtonFrame(b); };
  const ToolButton& t = ToolBtnTable[b];
  const POINT p = Screen(kPanelWin, (t.left + t.right) / 2, 15);
  vplat::Script s;
  s.Move(p.x, p.y, 50).Wait(60).Press(vplat::MK_LBUTTON, 30).Wait(60).Release(vplat::MK_LBUTTON, 30);
  s.Wait(50).Move(p.x, p.y + 300, 30);
  {
    const progstart::PumpProbe probe([&] {
      if (MenbForm->LeftButtonDown()) {
        sunk |= ButtonFrame(b) == kSunk;
        return;
      }
      const HDC dc = vplat::GetDC(MenbHwnd);
      int n = 0;
      for (int x = t.left - 6; x <= t.right + 6; ++x) n += vplat::GetPixel(dc, x, 3) == kSilver;
      vplat::ReleaseDC(MenbHwnd, dc);
      silver = std::max(silver, n);
    });
    Play(s);
  }
  EXPECT_GT(silver, 10);
  EXPECT_TRUE(sunk);
  EXPECT_EQ(atCommand, kRaisedAfterPress);
  Seams().ChooseSymbolFile = nullptr;
}

// The preview popup lies beside the hovered entry: the hover goes on while
// the pointer is over the popup, so the popup stays.
TEST_F(Palettes, ThePreviewStaysWhileThePointerIsOverIt) {
  const POINT cell = Screen(kExtPalette, 48 + 74 + 20, 48 + 20);  // entry 1
  POINT onPopup{-1, -1};
  int over = 0, shownOver = 0;
  vplat::Script s;
  s.Move(cell.x, cell.y, 50).Wait(100);
  {
    const progstart::PumpProbe probe([&] {
      vforms::Form* popup = Forms[kPopupWin];
      if (onPopup.x < 0) {
        if (!popup->Visible() || (vplat::ScriptRunning() && !vplat::ScriptFinished())) return;
        RECT r{};
        vplat::GetWindowRect(popup->hWnd(), &r);
        onPopup = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        vplat::Script t;
        t.Move(onPopup.x, onPopup.y, 30).Wait(150).Move(cell.x, cell.y - 300, 30).Wait(50);
        vplat::RunScript(t);
        return;
      }
      POINT c{};
      vplat::GetCursorPos(&c);
      if (c.x == onPopup.x && c.y == onPopup.y) {
        ++over;
        shownOver += popup->Visible();
      }
    });
    Play(s);
  }
  ASSERT_GE(onPopup.x, 0) << "no preview";
  EXPECT_GT(over, 5);
  EXPECT_EQ(shownOver, over);
  EXPECT_FALSE(Forms[kPopupWin]->Visible());
}

// Entries 24 to 63 lie below the view of 238 rows: dragging the palette up
// shows them, as far as the last row of the picture and no further.
TEST_F(Palettes, DraggingTheExtendedPaletteReachesItsLastEntries) {
  Forms[kSymbolPalette]->Hide();
  Forms[kExtPalette]->Move(100, 300);
  std::set<int> hovered;
  auto drag = [&](int fromY, int by) {
    const POINT start = Screen(kExtPalette, 10, fromY);
    vplat::Script s;
    s.Move(start.x, start.y, 50).Press(vplat::MK_LBUTTON, 30);
    for (int d = 5; d <= by; d += 5) s.Move(start.x, start.y - d, 10);
    s.Release(vplat::MK_LBUTTON, 30).Move(start.x - 5, start.y - by, 30);
    Play(s);
  };
  auto hoverRows = [&](int first, int last) {
    const POINT base = Screen(kExtPalette, 0, 0);
    vplat::Script s;
    for (int row = first; row <= last; ++row)
      for (int col = 0; col < 8; ++col)
        s.Move(base.x + 48 + 74 * col + 20, base.y + 48 + 74 * row - ExtPaletteScroll + 20, 30).Wait(30);
    s.Move(base.x + 5, base.y + 5, 30);
    const progstart::PumpProbe probe([&] {
      if (FormIdx == kExtPalette && PalCell == HoverCell && PreviewReady) hovered.insert(HoverCell);
    });
    Play(s);
  };
  drag(150, 185);
  ASSERT_EQ(ExtPaletteScroll, 185);
  hoverRows(3, 4);
  drag(250, 300);  // past the end: the steps beyond it are dropped
  EXPECT_EQ(ExtPaletteScroll, ExtPaletteHeight - 238);
  hoverRows(5, 7);
  for (int k = 24; k < 64; ++k) EXPECT_TRUE(hovered.count(k)) << k;
  // The view shows the picture's last 238 rows.
  const vplat::Surface* img = Forms[kExtPalette]->Image();
  const vforms::Picture& pic = ResPicture(4);
  int differ = 0;
  for (int y = 0; y < 238; y += 3)
    for (int x = 0; x < 608; x += 7)
      differ += vplat::ColorFromPixel(img->At(32 + x, 32 + y)) != pic.GetPixel(x, ExtPaletteScroll + y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
}

// The help window's headings are drawn in the heading style: 16 pixels, bold.
TEST_F(Palettes, TheHelpWindowsHeadingsAre16PixelsBold) {
  vforms::Form* help = Forms[kMainHelpWin];
  const std::vector<std::uint32_t> drawn = help->Image()->px;
  const int w = help->Image()->width;
  help->Cls();
  help->SetFontSize(16);
  help->SetFontBold(true);
  for (int i : {0, 2}) help->PrintAt(16, HelpFragments[static_cast<std::size_t>(i)].y, HelpTexts[static_cast<std::size_t>(i)]);
  const std::vector<std::uint32_t>& again = help->Image()->px;
  for (int i : {0, 2}) {
    const int y0 = HelpFragments[static_cast<std::size_t>(i)].y;
    int ink = 0, differ = 0;
    for (int y = y0; y < y0 + 20; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
        ink += (again[at] & 0xFFFFFF) != (again[0] & 0xFFFFFF);
        differ += drawn[at] != again[at];
      }
    EXPECT_GT(ink, 100) << i;
    EXPECT_EQ(differ, 0) << i;
  }
}
