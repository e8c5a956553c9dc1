// The roads that cross the editing and files subsystems as a user takes
// them: a window's popup menu saves it as a picture with its symbol file,
// deletes it, and the picture opened again gives the same editable window;
// a picture window copied from the menu comes back by the menu's paste; a
// composed window and a fraction save and reopen with their elements.
#include "editing/editing.h"
#include "editing/fraction.h"
#include "editing/menu.h"
#include "ink/ink.h"
#include "program_fixture.h"
#include "tests/editing/menu_fixture.h"

using namespace velmora;
using namespace filestest;

namespace {

class CrossingRoad : public FilesProgram {
 protected:
  void SetUp() override {
    FilesProgram::SetUp();
    HandOvers() = InkHandOvers{};
    editing::InstallEditing();
    editing::InstallMenuAndFraction();
  }
  void TearDown() override {
    HandOvers() = InkHandOvers{};
    FilesProgram::TearDown();
  }

  // Opens window n's popup menu with `choice` scripted; true when it showed.
  static bool Menu(int n, const std::string& choice) { return !edtest::ShowMenuWith(n, choice).kind.empty(); }
  // The menu's save as, answering the save dialog with `cp932`.
  static void MenuSaveAs(int n, const std::string& cp932) {
    vforms::AnswerFile(vforms::AnswerKind::SaveFile, cp932);
    if (vplat::FileExists(cp932)) vforms::AnswerMessageBox(vforms::IDYES);
    ASSERT_TRUE(Menu(n, "sel11"));
  }
  static int NotBuiltBoxes() { return MessageBoxes(J("未実装")); }
  // Selects windows a and b with a band reaching 10 pixels past both, as the
  // band drawn around them leaves it.
  static void BandAround(int a, int b) {
    const RECT ra = vplat::ClientScreenRect(FormHwnd[a]), rb = vplat::ClientScreenRect(FormHwnd[b]);
    RECT m{};
    vplat::GetWindowRect(FormHwnd[0], &m);
    SelList[0] = static_cast<std::int16_t>(a);
    SelList[1] = static_cast<std::int16_t>(b);
    SelCount = 2;
    BandL = ra.left - m.left - 10;
    BandT = ra.top - m.top - 10;
    BandR = rb.right - m.left + 10;
    BandB = rb.bottom - m.top + 10;
  }
};

TEST_F(CrossingRoad, TypedTextSavedFromTheMenuDeletedAndOpenedIsTheSameWindow) {
  TypedWindow("a+b");
  const int win = CurWin;
  const Bytes elements = ListOf(win);
  const std::string caption = Forms[0]->Caption();
  MenuSaveAs(win, Cp("road.png"));
  EXPECT_EQ(NotBuiltBoxes(), 0);
  ASSERT_TRUE(fs::exists(Disk("road.png")));
  ASSERT_TRUE(fs::exists(Disk("road.SYM")));
  EXPECT_EQ(vforms::ClipboardText(), files::ClipboardPathText(Cp("road.png")));
  EXPECT_TRUE(Bmp[18].Empty());  // the capture is not kept after the save

  ASSERT_TRUE(Menu(win, "sel24"));
  EXPECT_EQ(FormHwnd[win], 0u);
  EXPECT_EQ(WinCount, 0);

  // The program's open path: the shell's seam, as the drop and the open button take it.
  OpenFile = Cp("road.png");
  OpenSymbolOrImage();
  const int back = CurWin;
  ASSERT_NE(back, win);
  ASSERT_NE(FormHwnd[back], 0u);
  EXPECT_EQ(Forms[0]->Caption(), caption);
  const FontWindowRecord& rec = WinRec[back];
  EXPECT_EQ(+rec.TypeBits, kTypeText);  // rebuilt from the symbol file, editable
  EXPECT_EQ(ListOf(back, 0), elements);
  EXPECT_EQ(ListOf(back, 1), elements);
  EXPECT_EQ(SourceFiles[rec.SourceSlot], Cp("road.png"));

  // Its menu works on it: bold, then the overwrite save keeps the new list.
  ASSERT_TRUE(Menu(back, "sel31"));
  EXPECT_EQ(+WinRec[back].Bold, -1);
  ASSERT_TRUE(Menu(back, "sel10"));
  EXPECT_EQ(NotBuiltBoxes(), 0);
  const Bytes sym = ReadFile(Disk("road.SYM"));
  EXPECT_EQ(Bytes(sym.begin() + 243, sym.end()), ListOf(back));
}

TEST_F(CrossingRoad, EveryFormatSavesFromTheMenuAndReopensEditable) {
  TypedWindow("x");
  const int win = CurWin;
  const Bytes elements = ListOf(win);
  for (const char* name : {"f.png", "f.jpg", "f.gif", "f.bmp", "f.dib"}) {
    SCOPED_TRACE(name);
    MenuSaveAs(win, Cp(name));
    ASSERT_TRUE(fs::exists(Disk(name)));
    OpenFile = Cp(name);
    OpenSymbolOrImage();
    ASSERT_NE(CurWin, win);
    EXPECT_EQ(ListOf(CurWin, 1), elements);
    ASSERT_TRUE(Menu(CurWin, "sel24"));
  }
  EXPECT_EQ(NotBuiltBoxes(), 0);
}

TEST_F(CrossingRoad, APictureWindowCopiedFromTheMenuIsPastedAsAnImageWindow) {
  Edits[7]->SetText("1");
  Edits[8]->SetText("2");
  editing::BuildFraction();
  const int frac = CurWin;
  ASSERT_GT(+WinRec[frac].ElementCount, 1);
  ASSERT_TRUE(Menu(frac, "sel22"));  // several elements: a picture
  CaptureWindowBitmap();
  const std::vector<std::uint32_t> shown = Bmp[18].Pixels();
  const int w = Bmp[18].Width(), h = Bmp[18].Height();
  Bmp[18].Release();

  const std::int16_t next = NextWinIdx;
  ASSERT_TRUE(Menu(frac, "sel23"));
  EXPECT_EQ(NotBuiltBoxes(), 0);
  ASSERT_EQ(CurWin, next) << "the paste made no window";
  const FontWindowRecord& rec = WinRec[CurWin];
  EXPECT_EQ(+rec.Origin, kOriginPaste);
  EXPECT_EQ(+rec.TypeBits, kTypeBitmap);
  EXPECT_EQ(+rec.ElementCount, 1);
  const ElementHeader hdr = ReadHeaderBytes(ListOf(CurWin).data());
  EXPECT_EQ(+hdr.W, w);
  EXPECT_EQ(+hdr.H, h);
  // The element holds the copied picture, top row first.
  const Bytes list = ListOf(CurWin);
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = list.data() + kBitmapPixelOffset + (static_cast<std::size_t>(y) * w + x) * 3;
      const std::uint32_t px = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
      differ += px != (shown[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF);
    }
  EXPECT_EQ(differ, 0);
}

TEST_F(CrossingRoad, AComposedWindowAndAFractionSaveAndReopenWithTheirElements) {
  // Two typed windows composed by the band around both.
  TypedWindow("ab");
  const int a = CurWin;
  Forms[a]->Move(400, 200);
  TypedWindow("cd");
  const int b = CurWin;
  Forms[b]->Move(500, 260);
  BandAround(a, b);
  const std::int16_t next = NextWinIdx;
  editing::ComposeWindowsInBand();
  ASSERT_EQ(CurWin, next) << "nothing composed";
  const int composed = CurWin;
  ASSERT_EQ(+WinRec[composed].ElementCount, 2);
  const Bytes composedList = ListOf(composed);

  Edits[7]->SetText("x");
  Edits[8]->SetText("y+1");
  editing::BuildFraction();
  const int frac = CurWin;
  ASSERT_EQ(+WinRec[frac].ElementCount, 3);
  const Bytes fracList = ListOf(frac);

  MenuSaveAs(composed, Cp("composed.png"));
  MenuSaveAs(frac, Cp("frac.bmp"));
  EXPECT_EQ(NotBuiltBoxes(), 0);
  ASSERT_TRUE(Menu(composed, "sel24"));
  ASSERT_TRUE(Menu(frac, "sel24"));
  for (const auto& [name, list] : {std::pair{"composed.png", composedList}, std::pair{"frac.bmp", fracList}}) {
    SCOPED_TRACE(name);
    OpenFile = Cp(name);
    OpenSymbolOrImage();
    EXPECT_EQ(+WinRec[CurWin].TypeBits, kTypeText);
    EXPECT_EQ(ListOf(CurWin, 0), list);
  }
}

}  // namespace

namespace {

TEST_F(CrossingRoad, AWindowOpenedFromAPictureComposesWithATypedOne) {
  TypedWindow("ab");
  const int typed = CurWin;
  MenuSaveAs(typed, Cp("ab.png"));
  ASSERT_TRUE(Menu(typed, "sel24"));
  OpenFile = Cp("ab.png");
  OpenSymbolOrImage();
  const int opened = CurWin;
  ASSERT_EQ(+WinRec[opened].TypeBits, kTypeText);
  Forms[opened]->Move(400, 200);
  TypedWindow("cd");
  const int second = CurWin;
  Forms[second]->Move(500, 260);
  BandAround(opened, second);
  const std::int16_t next = NextWinIdx;
  editing::ComposeWindowsInBand();
  ASSERT_EQ(CurWin, next) << "nothing composed";
  EXPECT_EQ(+WinRec[CurWin].ElementCount, 2);
  // Both texts show in the composed picture, each at its element's box.
  CaptureWindowBitmap();
  const std::int16_t inset = WinRec[CurWin].States[1].InsetX;
  int i = 0;
  editing::ForEachElement(CurWin, 1, [&](std::uint8_t*, const ElementHeader& h) {
    int dark = 0;
    for (int y = h.Y; y < h.Y + h.H; ++y)
      for (int x = h.X; x < h.X + h.W; ++x) dark += (Bmp[18].GetPixel(inset + x, inset + y) & 0xFFFFFF) < 0x606060;
    EXPECT_GT(dark, 5) << "element " << i;
    ++i;
  });
  Bmp[18].Release();
  EXPECT_EQ(i, 2);
}

}  // namespace
