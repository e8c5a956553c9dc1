/*
 * Checks the state the program is in once its start-up has run: windows, controls, menus, tables,
 * status bars and what it makes of its files. The StartUpTest cases find the program already
 * started. The plain TEST cases run the sequence themselves, because they first change the current
 * directory, the program directory or a setting. Their order is ResetAll, RegisterEventProcedures,
 * LoadMainForm, StartUp, or ResetAll and then RunVelmora for a whole run, with vforms::ResetForms
 * last. The cases read shared globals such as Forms, FormHwnd, StatusHwnd and ExtIndex, so each
 * one that starts the program resets before and after.
 */
#include <cstring>
#include <fstream>

#include "ground/status.h"
#include "ground/text.h"
#include "platform/core/errors.h"
#include "platform/core/fileio.h"
#include "platform/desktop/surface.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"
#include "shell_fixture.h"

using namespace velmora;
using namespace shelltest;

namespace {

// One expected row of the window table. `n` indexes both Forms and FormHwnd, and `parent` is an
// index of the same kind, which the test turns into a handle before comparing.
struct FixedWindow {
  int n;
  const char* description;  // the form's name
  int parent;               // window number of the parent, -1 top-level
  bool shown;
  int w, h;                 // outer size, -1: not checked
};

// Gives these cases a suite name of their own. GoogleTest does not let TEST and TEST_F share a
// suite, so the cases that start the program themselves use other names.
class StartUpTest : public Started {};

}  // namespace

// Compares in both directions: each row must match its window, and each number without a row must
// have no window. A window added to the start-up therefore needs a row here.
TEST_F(StartUpTest, MakesExactlyTheFixedWindows) {
  const FixedWindow table[] = {
      {0, "MAINFORM", -1, true, 869, 619},  {1, "INPWND", -1, true, 588, 500},
      {2, "FORM2", -1, false, 172, 56},     {3, "MENB", 0, true, 216, 1000},
      {4, "FORM4", -1, true, 0, 0},         {6, "NMAX", -1, false, -1, -1},
      {7, "FORM6", -1, false, 280, 150},    {8, "FORM5", -1, false, 620, 466},
      {9, "NMAX", -1, false, -1, -1},       {12, "NMAX", -1, false, -1, -1},
      {13, "NMAX", -1, false, -1, -1},      {1400, "FORM2", 8, false, 70, 12},
      {1401, "FORM2", 8, false, 12, 12},    {1402, "FORM2", 8, false, 22, 12},
  };
  std::vector<bool> listed(kTableSize, false);
  for (const FixedWindow& f : table) {
    SCOPED_TRACE(f.n);
    listed[static_cast<std::size_t>(f.n)] = true;
    const HWND h = FormHwnd[static_cast<std::size_t>(f.n)];
    // These two checks are ASSERTs because the form is dereferenced right after them.
    ASSERT_NE(h, 0u);
    ASSERT_NE(Forms[static_cast<std::size_t>(f.n)], nullptr);
    EXPECT_EQ(Forms[static_cast<std::size_t>(f.n)]->hWnd(), h);
    // A parent of -1 must read back as handle 0. Window 1400 with parent 8 must give FormHwnd[8].
    EXPECT_EQ(vplat::GetParent(h), f.parent < 0 ? 0u : FormHwnd[static_cast<std::size_t>(f.parent)]);
    EXPECT_EQ(Forms[static_cast<std::size_t>(f.n)]->Visible(), f.shown);
    RECT r{};
    vplat::GetWindowRect(h, &r);
    // The width alone decides whether the size is checked. The 0 by 0 of window 4 is therefore a
    // real expectation, while the rows with -1 are skipped.
    if (f.w >= 0) {
      EXPECT_EQ(r.right - r.left, f.w);
      EXPECT_EQ(r.bottom - r.top, f.h);
    }
  }
  // Number 5, for example, lies between listed windows but has no row, so its handle must be 0.
  for (int n = 0; n < kTableSize; ++n)
    if (!listed[static_cast<std::size_t>(n)]) {
      EXPECT_EQ(FormHwnd[static_cast<std::size_t>(n)], 0u) << n;
    }
  // The palettes and help windows have the client sizes they were made with.
  const int clients[][3] = {{6, 608, 274}, {9, 672, 302}, {12, 618, 500}, {13, 618, 330}};
  // Each row is a window number, then its expected ScaleWidth and ScaleHeight.
  for (const auto& c : clients) {
    EXPECT_EQ(Forms[static_cast<std::size_t>(c[0])]->ScaleWidth(), c[1]) << c[0];
    EXPECT_EQ(Forms[static_cast<std::size_t>(c[0])]->ScaleHeight(), c[2]) << c[0];
  }
  EXPECT_EQ(U8(Forms[9]->Caption()), "拡張記号   登録数＝６４");
  // The panel is window 3 and lies at the top-left of the main form's client area.
  EXPECT_EQ(FormHwnd[3], MenbHwnd);
  EXPECT_EQ(MenbForm->Left(), 0);
  EXPECT_EQ(MenbForm->Top(), 0);
  // The tooltip window is a second FORM4 window outside the table.
  ASSERT_NE(Pictures[5], nullptr);
  EXPECT_FALSE(Pictures[5]->Visible());
  EXPECT_NE(Pictures[5]->hWnd(), FormHwnd[4]);
}

TEST_F(StartUpTest, BindsControlsMenusAndStartValues) {
  const std::pair<int, const char*> edits[] = {{3, "EDIT3"}, {4, "EDIT4"}, {5, "EDIT5"},
                                               {7, "EDIT7"}, {8, "EDIT8"}, {9, "EDIT9"}};
  for (auto [i, name] : edits) {
    ASSERT_NE(Edits[static_cast<std::size_t>(i)], nullptr) << name;
    EXPECT_EQ(Edits[static_cast<std::size_t>(i)]->Name(), name);
    EXPECT_EQ(EditHwnd[static_cast<std::size_t>(i)], Edits[static_cast<std::size_t>(i)]->hWnd());
  }
  // The index is not always the digit in the name: BUTTON6 sits at 7 and BUTTON5 at 6. Neither can
  // be worked out from the other.
  EXPECT_EQ(Buttons[3]->Name(), "BUTTON3");
  EXPECT_EQ(Buttons[7]->Name(), "BUTTON6");
  EXPECT_EQ(Buttons[4]->Name(), "BUTTON4");
  EXPECT_EQ(Buttons[6]->Name(), "BUTTON5");
  EXPECT_EQ(Edits[7]->Left(), 72);
  EXPECT_EQ(Edits[7]->Top(), 84);
  EXPECT_EQ(Buttons[6]->Left(), 70);
  EXPECT_EQ(Buttons[6]->Top(), 296);
  EXPECT_TRUE(vforms::CloseBoxDisabled(FormHwnd[1]));
  EXPECT_TRUE(vforms::CloseBoxDisabled(FormHwnd[8]));
  for (int n : {2, 4}) EXPECT_TRUE(vplat::GetWindowLongA(FormHwnd[n], vplat::GWL_EXSTYLE) & vplat::WS_EX_TOOLWINDOW);

  const auto& bh = BmpInfo[10].bmiHeader;
  EXPECT_EQ(bh.biSize, 40u);
  EXPECT_EQ(bh.biWidth, 800);
  EXPECT_EQ(bh.biHeight, 600);
  EXPECT_EQ(bh.biBitCount, 24);
  // A row of 800 pixels at 3 bytes is 2400 bytes, already a multiple of 4 and so without padding;
  // 600 rows make 1440000.
  EXPECT_EQ(bh.biSizeImage, 1440000u);
  EXPECT_EQ(std::memcmp(&BmpInfo[10], &BmpInfo[11], sizeof(BmpInfo[10])), 0);

  // Only ctrl1, ctrl32 and sel411 carry a check mark.
  const char* ticked[] = {"ctrl1", "ctrl32", "sel411"};
  for (const char* t : ticked) {
    // The first letter picks the menu: "ctrl1" is looked up in OptionsMenu, "sel411" in
    // FontWinMenu.
    const bool inOptions = t[0] == 'c';
    EXPECT_TRUE((inOptions ? OptionsMenu : FontWinMenu)->Checked(t)) << t;
  }
  for (const char* t : {"ctrl2", "ctrl31", "ctrl33", "ctrl35", "ctrl4"}) EXPECT_FALSE(OptionsMenu->Checked(t)) << t;
  for (const char* t : {"sel10", "sel24", "sel412", "sel421", "sel431", "sel32"}) EXPECT_FALSE(FontWinMenu->Checked(t)) << t;

  // The first font window made takes number 15 and moves this on to 16, which trail_road_test.cpp
  // relies on.
  EXPECT_EQ(NextWinIdx, 15);
  EXPECT_EQ(CurWin, 15);
  EXPECT_EQ(DefaultWinX, 224);
  EXPECT_EQ(SourceFileCount, 1);
  EXPECT_EQ(FontRecent[0], kEmptySlot);
  EXPECT_EQ(InkRecent[300], kEmptySlot);
  EXPECT_EQ(StrokeBuffer.size(), static_cast<std::size_t>(kStrokeBufferSize));
  EXPECT_EQ(LibraryOpenResult, 1);
  EXPECT_EQ(ExeDir.back(), '\\');
  // ExeDir keeps its closing backslash so that names can be appended to it. It is cut off here
  // because ProgramDir has no closing separator.
  EXPECT_EQ(vplat::ToDiskPath(ExeDir.substr(0, ExeDir.size() - 1)), vplat::ProgramDir());
  EXPECT_EQ(WorkFileDir, ExeDir);
  EXPECT_EQ(U8(Forms[0]->Caption()), "メインメニュー        ＭａｉｎＦｏｒｍ - フォントウィンドウ数　：　0");
  EXPECT_EQ(U8(Forms[1]->Caption()),
            "サブメニュー         認識       SubForm(＝記号描画ウィンドウ ) - ウィンドウ数 ： 0");
  EXPECT_EQ(RootPoints[3].x, 7);
  EXPECT_EQ(RootPoints[3].y, 17);
  EXPECT_EQ(RootPoints[7].x, 36);
  // The index as its file holds it: 64 entries back to back in the library.
  {
    std::ifstream f(fs::path(u8"拡張記号インデックス"), std::ios::binary);
    ExtSymbolIndexEntry file[64];
    // The entries are read as raw bytes, so the comparison holds only while ExtSymbolIndexEntry
    // has exactly the layout of the file.
    f.read(reinterpret_cast<char*>(file), sizeof file);
    // The end of the previous entry, where the next must begin. Lengths of 300 and 400 would call
    // for offsets 0, 300 and 700.
    std::int32_t next = 0;
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(ExtIndex[static_cast<std::size_t>(i)].offset, file[i].offset) << i;
      EXPECT_EQ(ExtIndex[static_cast<std::size_t>(i)].length, file[i].length) << i;
      EXPECT_EQ(file[i].offset, next) << i;
      EXPECT_GT(file[i].length, 243) << i;
      next = file[i].offset + file[i].length;
    }
  }
  EXPECT_EQ(LastClientW[1], Forms[1]->ScaleWidth());
}

TEST_F(StartUpTest, DrawsTheRecognitionIconIntoTheCaption) {
  const HDC dc = vplat::GetWindowDC(FormHwnd[1]);
  // A window DC counts from the outer top-left corner, so this point lies in the caption. A
  // COLORREF holds blue, green and red from the high byte down: 0x4FD8FF is red 255, green 216,
  // blue 79.
  EXPECT_EQ(vplat::GetPixel(dc, 121, 8) & 0xFFFFFF, 0x4FD8FFu);
  vplat::ReleaseDC(FormHwnd[1], dc);
}

TEST_F(StartUpTest, TheCaptionTextLeavesTheIconsColumnsFree) {
  // The caption as the desktop draws it, without the icon the main loop puts
  // back: nothing but the band in the icon's columns, and the text "認識" of
  // the recognition band right of them.
  vplat::SetActiveWindow(FormHwnd[1]);
  vplat::RepaintWindow(FormHwnd[1]);
  const HDC dc = vplat::GetWindowDC(FormHwnd[1]);
  // Sampled left of the icon's columns as the colour of the bare band. The loops below count the
  // pixels that differ from it.
  const COLORREF band = vplat::GetPixel(dc, 110, 6);
  int textInIcon = 0, textRight = 0;
  for (int y = 8; y <= 25; ++y) {
    for (int x = 116; x <= 133; ++x) textInIcon += vplat::GetPixel(dc, x, y) != band;
    for (int x = 134; x <= 163; ++x) textRight += vplat::GetPixel(dc, x, y) != band;
  }
  vplat::ReleaseDC(FormHwnd[1], dc);
  EXPECT_EQ(textInIcon, 0);
  // The region right of the icon has 30 columns by 18 rows, 540 pixels. Without this check a
  // caption with no text at all would pass the one above.
  EXPECT_GT(textRight, 40);
}

TEST_F(StartUpTest, StatusBarsHaveTheirParts) {
  ASSERT_NE(StatusHwnd[0], 0u);
  ASSERT_NE(StatusHwnd[1], 0u);
  // The main form's bar: parts ending at 120, 214, 374 and 500 pixels and one
  // to the right end; the drawing window's bar has its fourth part reach the
  // right end instead.
  const vforms::Form* mainBar = vforms::Form::FromHandle(StatusHwnd[0]);
  const vforms::Form* drawBar = vforms::Form::FromHandle(StatusHwnd[1]);
  ASSERT_TRUE(mainBar && drawBar);
  EXPECT_EQ(mainBar->StatusParts(), (std::vector<int>{120, 214, 374, 500, -1}));
  EXPECT_EQ(drawBar->StatusParts(), (std::vector<int>{120, 214, 374, -1}));
  // Every part takes a text of its own, and only those parts.
  for (int host = 0; host < 2; ++host) {
    const HWND bar = StatusHwnd[static_cast<std::size_t>(host)];
    const int parts = host == 0 ? 5 : 4;
    for (int part = 0; part < parts; ++part)
      vforms::SendMessageA(bar, vforms::SB_SETTEXTA, static_cast<vforms::WPARAM>(part), "p" + std::to_string(part));
    // Read back only after all parts are written, so that a text landing in a neighbouring part
    // shows up.
    for (int part = 0; part < parts; ++part) EXPECT_EQ(vforms::StatusBarText(bar, part), "p" + std::to_string(part));
    // `parts` is the first index past the end, since the parts count from 0, and the bar must
    // refuse it.
    EXPECT_EQ(vforms::SendMessageA(bar, vforms::SB_SETTEXTA, static_cast<vforms::WPARAM>(parts), "x"), FALSE) << host;
  }
  RECT r{};
  vplat::GetWindowRect(StatusHwnd[1], &r);
  EXPECT_EQ(StatusBarH, r.bottom - r.top);
  EXPECT_GT(StatusBarH, 0);
  // Both bars lie along the bottom of their forms.
  for (int host = 0; host < 2; ++host) {
    RECT client{}, bar{};
    vplat::GetWindowRect(StatusHwnd[static_cast<std::size_t>(host)], &bar);
    // The client area is taken in screen coordinates because GetWindowRect gives the bar's place
    // in them too.
    const RECT c = vplat::ClientScreenRect(FormHwnd[static_cast<std::size_t>(host)]);
    EXPECT_EQ(bar.bottom, c.bottom) << host;
    EXPECT_EQ(bar.left, c.left) << host;
    (void)client;
  }
}

TEST(StartUpFiles, AMissingCheckFileReadsAsZeroAndIsNotCreated) {
  TempCurrentDir cwd(true);
  ResetAll();
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  EXPECT_EQ(NoIntroFlag, 0);
  // Looked at after StartUp, so that a file created merely by trying to open it would be noticed.
  EXPECT_FALSE(fs::exists(cwd.path() / "CheckFil"));
  vforms::ResetForms();
}

// The lengths cover a file too short, one of exactly four bytes and one with more. The bytes 78 56
// 34 12 read little-endian give 0x12345678; two bytes alone count as 0, and those after the fourth
// are ignored.
TEST(StartUpFiles, ACheckFileOfFourBytesIsRead) {
  for (int bytes : {2, 4, 9}) {
    TempCurrentDir cwd(true);
    {
      // The inner scope closes the stream, so the bytes are on disk before StartUp reads them.
      std::ofstream f(cwd.path() / "CheckFil", std::ios::binary);
      const char data[9] = {0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4, 5};
      f.write(data, bytes);
    }
    ResetAll();
    RegisterEventProcedures();
    LoadMainForm();
    StartUp();
    EXPECT_EQ(NoIntroFlag, bytes >= 4 ? 0x12345678 : 0) << bytes;
    EXPECT_EQ(fs::file_size(cwd.path() / "CheckFil"), static_cast<std::uintmax_t>(bytes));
    vforms::ResetForms();
  }
}

// Without its files the extended-symbol palette is empty and the status bar
// says so; the program starts all the same and creates nothing.
TEST(StartUpFiles, AnEmptyCurrentDirectoryStartsWithAnEmptyExtendedPaletteAndCreatesNothing) {
  TempCurrentDir cwd(false);
  ResetAll();
  RunOptions o;
  o.frames = 3;
  // Keeps what the run writes to stderr out of the test's output; the captured text is not
  // checked.
  testing::internal::CaptureStderr();
  const int status = RunVelmora(o);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  // The status bar tells why the extended-symbol palette is empty.
  vforms::Form* bar = vforms::Form::FromHandle(StatusHwnd[0]);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->StatusText(0), J("拡張記号のファイルがありません（拡張記号パレットは空です）"));
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  vforms::ResetForms();
}

// Each row spoils one of the three files: the picture is overwritten with text, the index is cut
// to 100 bytes, or the library is removed. The directory is made anew for each row, so no damage
// carries over.
TEST(StartUpFiles, AShortIndexAMissingLibraryOrAPictureThatIsNoBmpLeaveAnEmptyPalette) {
  struct Case {
    bool badPicture;
    int indexBytes;
    bool library;
  };
  for (const Case& c : {Case{true, 512, true}, Case{false, 100, true}, Case{false, 512, false}}) {
    SCOPED_TRACE(c.indexBytes);
    TempCurrentDir cwd(true);
    // The unnamed stream is closed at the end of this statement, before StartUp opens the picture.
    if (c.badPicture) std::ofstream(cwd.path() / u8"拡張R4.BMP", std::ios::binary) << "not a picture";
    fs::resize_file(cwd.path() / u8"拡張記号インデックス", static_cast<std::uintmax_t>(c.indexBytes));
    if (!c.library) fs::remove(cwd.path() / u8"拡張記号ライブラリ");
    ResetAll();
    RegisterEventProcedures();
    LoadMainForm();
    EXPECT_NO_THROW(StartUp());
    // The OR is 0 only when both fields are 0. The loop covers the whole table, not just the
    // entries an index file fills.
    for (const auto& e : ExtIndex) EXPECT_EQ(e.offset | e.length, 0);
    EXPECT_EQ(U8(vforms::StatusBarText(StatusHwnd[0], 0)), "拡張記号のファイルがありません（拡張記号パレットは空です）");
    // The view shows no tile: one colour throughout.
    const vplat::Surface* img = Forms[kExtPalette]->Image();
    ASSERT_NE(img, nullptr);
    // The top-left pixel of the 608 by 238 area serves as the reference. No particular colour is
    // demanded, only that it is the same throughout.
    const std::uint32_t first = img->At(32, 32);
    int others = 0;
    for (int y = 32; y < 32 + 238; ++y)
      for (int x = 32; x < 32 + 608; ++x) others += img->At(x, y) != first;
    EXPECT_EQ(others, 0);
    vforms::ResetForms();
  }
}

TEST(StartUpLibrary, AFailedOpenShowsTheReportAndEnds) {
  // A program directory like the build's, without the table directory: the
  // library answers -11.
  TempCurrentDir cwd(true);
  const fs::path bin = vplat::ProgramDir();
  const fs::path prog = cwd.path() / "prog";
  fs::create_directories(prog);
  // Links every entry of the real program directory except the table directory, so its absence is
  // the only difference the run meets.
  for (const auto& e : fs::directory_iterator(bin))
    if (e.path().filename() != fs::path(u8"数学記号ライブラリ")) fs::create_symlink(e.path(), prog / e.path().filename());
  ResetAll();
  vplat::SetProgramDir(prog.string());
  RunOptions o;
  o.frames = 2;
  const int status = RunVelmora(o);
  vplat::SetProgramDir("");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(LibraryOpenResult, -11);
  // The text is compared only inside a box with the right title, so this flag is what fails the
  // test when no such box was logged.
  bool shown = false;
  for (const auto& r : vforms::UiLog()) {
    if (r.kind == "messagebox" && U8(r.Get("title")) == "DLL OPEN エラー") {
      shown = true;
      EXPECT_EQ(U8(r.Get("text")), "ライブラリーが見当たりません。");
    }
  }
  EXPECT_TRUE(shown);
  vforms::ResetForms();
}

TEST_F(StartUpTest, OnlyTheMainFormTakesDroppedFiles) {
  vforms::ClearEventQueue();
  struct Case {
    int n;
    bool accepted;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{8, false}, Case{9, false}}) {
    vforms::Form* f = Forms[static_cast<std::size_t>(c.n)];
    f->Show();
    // Brought to the top so that the injected drop, which is aimed at a screen point, meets this
    // form and not one covering it.
    f->ZOrderTop();
    const POINT p = ScreenOf(FormHwnd[static_cast<std::size_t>(c.n)], 400, 50);
    vplat::InjectDropFiles(p.x, p.y, {"/tmp/x.bmp"});
    vforms::DoEvents();
    EXPECT_EQ(vforms::EventQueued(), c.accepted) << c.n;
    // Without this the event accepted by window 0 would still be queued when window 1 is checked.
    vforms::ClearEventQueue();
  }
  // Window 7 has a caption but no close box.
  EXPECT_EQ(vplat::GetWindowLongA(FormHwnd[7], vplat::GWL_STYLE) & vplat::WS_SYSMENU, 0);
  EXPECT_NE(vplat::GetWindowLongA(FormHwnd[7], vplat::GWL_STYLE) & vplat::WS_CAPTION, 0);
}

TEST(StartUpSmoothing, StartUpSwitchesFontSmoothingOnForThisProgram) {
  TempCurrentDir cwd(true);
  ResetAll();
  // Switched off first, so that finding it on afterwards shows that the start-up did it.
  vplat::SystemParametersInfoA(vplat::SPI_SETFONTSMOOTHING, 0, nullptr, 0);
  RegisterEventProcedures();
  LoadMainForm();
  StartUp();
  // Starts as FALSE so that a query that writes nothing fails the test.
  BOOL on = FALSE;
  vplat::SystemParametersInfoA(vplat::SPI_GETFONTSMOOTHING, 0, &on, 0);
  EXPECT_TRUE(on);
  vforms::ResetForms();
}
