// Start-up: the window table and the fixed windows, the display metrics and
// the bitmap template, the controls bound to the object tables, then the
// images, start-up files, panel, backgrounds, status bars, menus and
// captions, and the recognition-library open.
#include <cstring>

#include "fontwin/render_state.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "ground/status.h"
#include "ground/text.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/desktop/user32.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/form.h"
#include "platform/forms/menu.h"
#include "platform/forms/picture.h"
#include "platform/forms/shell.h"
#include "platform/gdi/gdi32.h"
#include "shell/program.h"

namespace velmora {

namespace {

// The recognition library's own message boxes: no owner, OK, error icon.
void ShowLibraryMessage(const char* text, const char* title) {
  vforms::MessageBoxA(0, text, title, vforms::MB_OK | vforms::MB_ICONERROR);
}

// Raises a run-time error when the form can't be loaded, so callers use the returned pointer
// without testing it for null.
vforms::Form* LoadHidden(const char* description) {
  vforms::Form* f = vforms::Form::Load(description);
  if (!f) vplat::Raise(vplat::err::kPathFileAccess);
  return f;
}

// Writes the form and its window handle under the same index, which keeps Forms and FormHwnd in
// step. The form must not be null, and an index outside the tables throws from at().
void Bind(int n, vforms::Form* f) {
  Forms.at(static_cast<std::size_t>(n)) = f;
  FormHwnd.at(static_cast<std::size_t>(n)) = f->hWnd();
}

// Greying SC_CLOSE in the system menu also disables the close button in the caption, so the user
// can't close the window that way while code elsewhere still holds its handle.
void DisableClose(HWND h) {
  vforms::EnableMenuItem(vforms::GetSystemMenu(h, FALSE), vforms::SC_CLOSE,
                         vforms::MF_BYCOMMAND | vforms::MF_GRAYED | vforms::MF_DISABLED);
}

// The remainder by 100 drops the century and a single digit gets a leading zero: 2007 gives 7 and
// then "07", 2015 gives "15".
std::string TwoDigits(int v) {
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}

// A picture from the program's bitmap resources.
vforms::Picture LoadResource(const char* utf8Name) { return vforms::Picture::Load(BitmapResourcePath(J(utf8Name))); }

// A BMP file of the current directory: missing is error 63, a file that is no
// BMP error 75.
vforms::Picture LoadBmpFile(const std::string& cp932Name) {
  if (!vplat::FileExists(cp932Name)) vplat::Raise(vplat::err::kBadRecordNumber);
  // A file shorter than two bytes is not read at all. The signature then stays zero and fails the
  // BM test below, so it is refused like any other file that is no BMP.
  char sig[2] = {0, 0};
  {
    const int fn = vplat::FreeFile();
    vplat::Open(cp932Name, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Read);
    if (vplat::Lof(fn) >= 2) vplat::Get(fn, 1, sig, 2);
    // Closed before the signature is judged, so that refusing the file doesn't leave its file
    // number open.
    vplat::Close(fn);
  }
  if (sig[0] != 'B' || sig[1] != 'M') vplat::Raise(vplat::err::kPathFileAccess);
  return vforms::Picture::Load(cp932Name);
}

// "CheckFil" of the current directory: its first four bytes, or 0 when the
// file is missing or shorter. The file is never created.
std::int32_t ReadCheckFile() {
  const std::string name = "CheckFil";
  if (!vplat::FileExists(name)) return 0;
  std::int32_t v = 0;
  const int fn = vplat::FreeFile();
  vplat::Open(name, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Read);
  if (vplat::Lof(fn) >= 4) vplat::Get(fn, 1, v);
  vplat::Close(fn);
  return v;
}

// Whether "拡張R4.BMP" and the symbol palette's picture could be read at this start.
bool extPictureRead = false;
// Set anew at each run of SecondHalf and read by ReadExtendedSymbolIndex, which can report the
// failure only later, once the status bar exists.
bool symbolPictureRead = true;

// The picture of an extended-symbol palette without symbols.
vforms::Picture EmptyExtPalettePicture() { return vforms::Picture::New(608, 608, 0xF3F3F3); }

// The 64 entries of the extended-symbol index. A missing or short index, a
// missing library or palette picture gives an empty palette (no entries, no
// symbols shown) and a message in the status bar instead of a failed start.
void ReadExtendedSymbolIndex() {
  if (!symbolPictureRead && StatusHwnd[0] != 0)
    vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0,
                         J("記号パレットの画像がありません（記号パレットは空です）"));
  ExtIndex = {};
  bool ok = false;
  if (vplat::FileExists(ExtIndexFile)) {
    const int fn = vplat::FreeFile();
    vplat::Open(ExtIndexFile, vplat::OpenMode::Binary, fn, vplat::OpenAccess::Read);
    ExtSymbolIndexEntry entries[64];
    // The index is taken whole or not at all: a file too short for 64 entries leaves ok false and
    // copies nothing.
    if (vplat::Lof(fn) >= static_cast<long long>(sizeof entries)) {
      vplat::Get(fn, 1, entries, sizeof entries);
      std::copy(std::begin(entries), std::end(entries), ExtIndex.begin());
      ok = true;
    }
    vplat::Close(fn);
  }
  // A complete index is not enough. The palette picture must have come from its file and the
  // library must exist, otherwise the palette would offer symbols that can't be shown or fetched.
  if (ok && extPictureRead && vplat::FileExists(ExtLibFile)) return;
  // The entries may already have been filled above when the picture or the library is what is
  // missing, so they are emptied again.
  ExtIndex = {};
  ResPicture(4) = EmptyExtPalettePicture();
  // SecondHalf stored the handle of the picture just replaced, so it is taken again here. The
  // repaint that follows covers what was painted in the palette window earlier.
  ResBmp[4] = ResPicture(4).Handle();
  Forms[kExtPalette]->PaintPicture(ResPicture(4), 32, 32, 608, 238, 0, 0);
  if (StatusHwnd[0] != 0)
    vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0,
                         J("拡張記号のファイルがありません（拡張記号パレットは空です）"));
}

// Makes the windows and binds them to the tables, reads the display metrics and fills the bitmap
// template. It loads no pictures; SecondHalf does that and paints into the windows made here, so
// this half has to finish first.
void FirstHalf() {
  // The error handler is the one around the whole run (RunVelmora).
  BmpAccess = static_cast<std::int32_t>(GENERIC_READ | GENERIC_WRITE);
  ResetState();
  SourceFileCount = 1;

  vforms::Form* main = vforms::Form::MainForm();
  // LoadMainForm discards the result of its load; a main form that is missing or gone is caught
  // here.
  if (!main || !main->Exists()) vplat::Raise(vplat::err::kInvalidCall);
  Bind(kMainForm, main);

  MenbForm = LoadHidden("MENB");
  MenbHwnd = MenbForm->hWnd();
  vplat::SetParent(MenbHwnd, FormHwnd[kMainForm]);
  // The panel becomes a child of the main form and fills its left 216 pixels. kPanelWidth in
  // shell/status.cpp holds the same width, and the grid paper starts there, so the two must change
  // together.
  MenbForm->Move(0, 0, 216, 1000);

  Bind(kDrawWin, LoadHidden("INPWND"));
  DisableClose(FormHwnd[kDrawWin]);
  Bind(kPopupWin, LoadHidden("FORM2"));
  Bind(kMarkerWin, LoadHidden("FORM4"));
  // A second instance of FORM4, separate from the one bound as kMarkerWin. It is reached through
  // Pictures[5] and has no entry of its own in Forms or FormHwnd.
  Pictures[5] = LoadHidden("FORM4");
  Pictures[5]->SetFontSize(12);
  Bind(kLowercaseWin, LoadHidden("FORM6"));

  // CreateToolWindow takes no arguments: index, size and title are passed in these globals and set
  // again before the second call. The sizes leave 32 pixels on every side of the picture strip
  // painted later: 544 + 64 = 608 by 210 + 64 = 274, and for the other palette 608 + 64 = 672 by
  // 238 + 64 = 302.
  FormIdx = kSymbolPalette;
  ToolWinW = 608;
  ToolWinH = 274;
  Title = J("フォントウィンドウ作成の対象となる記号");
  CreateToolWindow();
  FormIdx = kExtPalette;
  ToolWinW = 672;
  ToolWinH = 302;
  Title = J("拡張記号   登録数＝６４");
  CreateToolWindow();

  Bind(kDialogWin, LoadHidden("FORM5"));
  DisableClose(FormHwnd[kDialogWin]);
  vforms::Form* dlg = Forms[kDialogWin];
  dlg->SetBackColor(0xF3F3F3);
  dlg->Cls();
  dlg->SetForeColorIndex(0);
  dlg->SetFontSize(16);

  for (int n : {kPopupWin, kMarkerWin}) {
    const HWND h = FormHwnd[static_cast<std::size_t>(n)];
    // The tool-window bit is added to the existing extended style, so the other bits survive. It
    // keeps these small helper windows off the taskbar.
    vplat::SetWindowLongA(h, vplat::GWL_EXSTYLE,
                          vplat::GetWindowLongA(h, vplat::GWL_EXSTYLE) | static_cast<LONG>(vplat::WS_EX_TOOLWINDOW));
  }

  // A COLORREF holds its bytes as blue, green, red from high to low, so this is red EE, green E8,
  // blue AA. DrawPanel repeats the value as a literal.
  PanelBackColor = 0xAAE8EE;
  MenbForm->SetBackColor(static_cast<COLORREF>(PanelBackColor));
  MenbForm->Cls();

  Forms[kMarkerWin]->SetSize(0, 0);
  Forms[kMarkerWin]->Show();

  {
    const HDC dc = vplat::GetDC(FormHwnd[kMainForm]);
    ScreenW = vplat::ToInt16(vplat::GetDeviceCaps(dc, vplat::HORZRES));
    ScreenH = vplat::ToInt16(vplat::GetDeviceCaps(dc, vplat::VERTRES));
    LogPixelsX = vplat::GetDeviceCaps(dc, vplat::LOGPIXELSX);
    vplat::ReleaseDC(FormHwnd[kMainForm], dc);
  }
  // ShowWindowGeometry subtracts these three to turn an offset from a form's outer corner into a
  // position in its client area.
  FrameCX = vplat::ToInt16(vplat::GetSystemMetrics(vplat::SM_CXFRAME));
  FrameCY = vplat::ToInt16(vplat::GetSystemMetrics(vplat::SM_CYFRAME));
  CaptionCY = vplat::ToInt16(vplat::GetSystemMetrics(vplat::SM_CYCAPTION));

  BoxW = 800;
  BoxH = 600;
  // Template for an uncompressed 24-bit bitmap of 800 x 600; the positive height means the rows
  // run bottom-up.
  BmpInfo[10] = vplat::BITMAPINFO{};
  auto& bh = BmpInfo[10].bmiHeader;
  bh.biSize = 40;
  bh.biWidth = BoxW;
  bh.biHeight = BoxH;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  bh.biCompression = 0;
  // Rows are padded to whole 32-bit units: (24 * 800 + 31) / 32 = 600 units, times 4 is 2400 bytes
  // a row, times 600 rows is 1,440,000 bytes.
  bh.biSizeImage = static_cast<DWORD>((24 * BoxW + 31) / 32 * 4 * BoxH);
  BmpInfo[11] = BmpInfo[10];

  for (int e : {7, 8, 9}) {
    vforms::Form* c = MenbForm->Control("EDIT" + std::to_string(e));
    Edits[static_cast<std::size_t>(e)] = c;
    EditHwnd[static_cast<std::size_t>(e)] = c->hWnd();
  }
  Buttons[4] = MenbForm->Control("BUTTON4");
  // Edit fields keep their control number as index, but these buttons don't: BUTTON5 is Buttons[6]
  // here and BUTTON6 is Buttons[7] in the dialog.
  Buttons[6] = MenbForm->Control("BUTTON5");
  MenbForm->Show();
  Edits[7]->Show();
  Edits[8]->Show();
  Buttons[4]->Show();
  Edits[7]->SetFontSize(15);
  Edits[8]->SetFontSize(15);

  for (int e : {3, 4, 5}) {
    vforms::Form* c = dlg->Control("EDIT" + std::to_string(e));
    Edits[static_cast<std::size_t>(e)] = c;
    EditHwnd[static_cast<std::size_t>(e)] = c->hWnd();
  }
  Buttons[3] = dlg->Control("BUTTON3");
  Buttons[7] = dlg->Control("BUTTON6");
  Buttons[3]->Show();
  Buttons[7]->Show();

  struct Label {
    int n;
    const char* text;
    int x, y, w, h;
  };
  const Label labels[] = {{kLabelWin, "フォントサイズ", 0, 0, 70, 12},
                          {kLabelWin + 1, "幅", 0, 14, 12, 12},
                          {kLabelWin + 2, "高さ", 0, 28, 22, 12}};
  // Each label is its own FORM2 window inside the dialog, so its coordinates count from the
  // dialog's client area. The labels are 12 pixels high and start at 0, 14 and 28, which leaves a
  // gap of 2.
  for (const Label& l : labels) {
    vforms::Form* f = LoadHidden("FORM2");
    Bind(l.n, f);
    vplat::SetParent(f->hWnd(), FormHwnd[kDialogWin]);
    f->SetFontSize(13);
    f->Hide();
    f->SetBackColor(0xFACE87);
    f->Cls();
  }
  for (const Label& l : labels) {
    vforms::Form* f = Forms[static_cast<std::size_t>(l.n)];
    f->SetForeColor(0);
    f->PrintAt(0, 0, J(l.text));
    f->Move(l.x, l.y, l.w, l.h);
  }
}

// Needs the picture behind ResPicture(6) and the bound edit fields and buttons, so it runs after
// the resources are loaded. The text colour found on entry is put back at the end, because the
// groups and labels change it.
void DrawPanel() {
  vforms::Form* p = MenbForm;
  p->SetBackColor(0xAAE8EE);
  p->Cls();
  p->SetFontSize(14);
  const COLORREF fore = p->ForeColor();
  p->SetFillColor(0xD8E9EC);
  p->LineBox(0, 0, 215, 31, fore, true, 0xD8E9EC);
  p->PaintPicture(ResPicture(6), 0, 0);

  // Draws a frame with a second one shifted by a pixel, then the filled inside, then the title
  // strip across the top edge. The order matters, as each step covers part of the one before. For
  // top = 60 the strip spans rows 52 to 70 and the title starts at 55.
  auto group = [&](int top, int bottom, int titleRight, const char* title) {
    p->LineBox(20, top, 194, bottom, vforms::QBColor(1));
    p->LineBox(21, top + 1, 195, bottom + 1, vforms::QBColor(15));
    p->SetFillColor(0xFFE289);
    p->LineBox(22, top + 2, 193, bottom - 1, fore, true, 0xFFE289);
    p->LineBox(46, top - 8, titleRight, top + 10, vforms::QBColor(10), true, vforms::QBColor(10));
    p->SetForeColorIndex(15);
    p->PrintAt(48, top - 5, J(title));
  };
  group(60, 197, 106, "分数作成");
  // The group leaves the text colour at index 15, the one for its title, so the labels must choose
  // theirs again.
  p->SetForeColorIndex(0);
  p->PrintAt(32, 88, J("分子："));
  p->PrintAt(32, 114, J("分母："));
  Edits[7]->Move(72, 84);
  Edits[8]->Move(72, 110);
  Buttons[4]->Move(84, 146);
  group(230, 347, 124, "テキスト入力");
  Edits[9]->Move(38, 260);
  Buttons[6]->Move(70, 296);
  p->SetForeColor(fore);
}

// Copies the 18 x 18 picture pixel by pixel into the caption, which takes a DC of the whole window
// rather than of its client area. White counts as transparent, and pixels outside the picture
// (CLR_INVALID) are skipped. The window must already be shown.
void DrawRecognitionIcon() {
  const HDC dc = vplat::GetWindowDC(FormHwnd[kDrawWin]);
  vforms::Picture& icon = ResPicture(3);
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      const COLORREF c = icon.GetPixel(x, y);
      if (c != 0xFFFFFF && c != CLR_INVALID) vplat::SetPixelV(dc, 116 + x, 8 + y, c);
    }
  vplat::ReleaseDC(FormHwnd[kDrawWin], dc);
}

// The order carries dependencies: pictures come before the palettes, panel and backgrounds that
// paint them, the status bars before the extended-symbol index that reports into them, and the
// recognition library is opened last.
void SecondHalf() {
  StrokeBuffer.assign(kStrokeBufferSize, 0);

  SYSTEMTIME st{};
  vplat::GetLocalTime(&st);
  DateYY = TwoDigits(st.wYear);
  DateMM = TwoDigits(st.wMonth);
  DateDD = TwoDigits(st.wDay);

  // The program directory is the executable's own directory.
  ExeDir = vplat::ToProgramPath(vplat::ProgramDir());
  // ExeDir ends in a backslash from here on; WorkFileDir and the library open receive it in that
  // form.
  if (ExeDir.empty() || ExeDir.back() != '\\') ExeDir += '\\';
  WorkBmpFile = "wkkk@ooa&.bmp";

  for (auto& p : ResPictures()) p.Release();
  for (auto& p : Bmp) p.Release();
  ResBmp.fill(0);
  Bmp[0] = LoadResource("htmlbkg");
  symbolPictureRead = true;
  const char* resources[] = {"手記R0", "手記R1", "手記R2", "認識"};
  for (int i = 0; i < 4; ++i) {
    // The symbol palette without its picture is shown empty, and says so.
    if (i == 2) {
      try {
        ResPictures()[2] = LoadResource(resources[2]);
      } catch (const vplat::RuntimeError&) {
        ResPictures()[2] = vforms::Picture::New(544, 750, 0xF3F3F3);
        symbolPictureRead = false;
      }
      continue;
    }
    ResPictures()[static_cast<std::size_t>(i)] = LoadResource(resources[i]);
  }
  // A missing or unreadable palette picture leaves the extended-symbol
  // palette empty (see ReadExtendedSymbolIndex).
  try {
    ResPictures()[4] = LoadBmpFile(J("拡張R4.BMP"));
    extPictureRead = true;
  } catch (const vplat::RuntimeError&) {
    ResPictures()[4] = EmptyExtPalettePicture();
    extPictureRead = false;
  }
  ResPictures()[5] = LoadResource("RX");
  ResPictures()[6] = LoadResource("HscM3");
  // Handles are taken once every slot has its final picture, blank replacements included. Code
  // that later replaces a picture must renew its entry, as ReadExtendedSymbolIndex does.
  for (int i = 0; i <= 6; ++i) ResBmp[static_cast<std::size_t>(i)] = ResPictures()[static_cast<std::size_t>(i)].Handle();

  SymbolPaletteScroll = 0;
  SymbolPaletteHeight = 738;
  PaletteImageX = 32;
  PaletteImageY = 32;
  Forms[kSymbolPalette]->PaintPicture(ResPictures()[2], 32, 32, 544, 210, 0, 0);
  ExtPaletteScroll = 0;
  ExtPaletteHeight = 608;
  Forms[kExtPalette]->PaintPicture(ResPictures()[4], 32, 32, 608, 238, 0, 0);

  SetMainFormHelpTexts();
  ToolWinW = 618;
  NoIntroFlag = ReadCheckFile();
  FormIdx = kSubHelpWin;
  ToolWinH = 330;
  CreateSubFormHelpWindow();
  FormIdx = kMainHelpWin;
  ToolWinH = 500;
  CreateMainFormHelpWindow();

  vforms::Form* main = Forms[kMainForm];
  main->SetBackColor(0xF0F0F0);
  main->Cls();
  main->SetFontSize(15);
  DrawPanel();

  NextWinIdx = kFirstFontWin;
  CurWin = kFirstFontWin;
  // Eight pixels right of the 216-pixel panel.
  DefaultWinX = 224;
  DrawMainBackground();
  ResetDrawingWindow();

  // Right edges of the status parts in pixels; -1 runs to the border of the bar. The main form's
  // parts are thus 0-120, 120-214, 214-374, 374-500 and the rest.
  const std::int32_t parts[] = {120, 214, 374, 500, -1, -1};
  StatusParts.fill(0);
  std::copy(std::begin(parts), std::end(parts), StatusParts.begin());
  CreateStatusBars();

  // Smooth fonts for this program's rendering (the layer keeps the setting
  // to itself).
  vplat::SystemParametersInfoA(vplat::SPI_SETFONTSMOOTHING, 1, nullptr, 0);

  // The identity matrix in fixed-point numbers: 1 on the diagonal and 0 elsewhere, so glyphs are
  // neither scaled nor turned.
  GlyphMatrix = vplat::MAT2{};
  GlyphMatrix.eM11.value = 1;
  GlyphMatrix.eM22.value = 1;
  RootPointCount = 8;
  RootBoxW = 37;
  RootBoxH = 18;
  // The points go in pairs, one pair a segment, which is why inner corners appear twice:
  // (0,11)-(2,9), (2,9)-(7,17), (7,17)-(9,0), (9,0)-(36,0). The largest coordinates, 36 and 17,
  // give the box of 37 x 18.
  const POINT root[8] = {{0, 11}, {2, 9}, {2, 9}, {7, 17}, {7, 17}, {9, 0}, {9, 0}, {36, 0}};
  RootPoints = {};
  std::copy(std::begin(root), std::end(root), RootPoints.begin());

  OptionsMenu = vforms::Menu::Load("Menu1");
  FontWinMenu = vforms::Menu::Load("Menu2");

  // Both captions are kept without their number; the window count is appended whenever a caption
  // is set, here "0".
  MainCaption = J("メインメニュー        ＭａｉｎＦｏｒｍ - フォントウィンドウ数　：　");
  InkCaption = J("サブメニュー         認識       SubForm(＝記号描画ウィンドウ ) - ウィンドウ数 ： ");
  main->SetCaption(MainCaption + "0");
  Forms[kDrawWin]->SetCaption(InkCaption + "0");
  main->Show();
  Forms[kDrawWin]->Show();

  FontRecent.fill(kEmptySlot);
  InkRecent.fill(kEmptySlot);
  FontRecentCount = 0;
  InkRecentCount = 0;
  PatTable = {};

  TempBmpFile = "wkkk&oo1&.bmp";
  OpenDialogFile = "*.*";
  SavePath = "*.bmp";
  WorkSymFile = "WK.SYM";
  ImportFailValues = {0x10001, 0x10005, 0x30001, 0x80001};
  ElemHdr.Length = 93;

  DrawRecognitionIcon();

  LastClientW[0] = vplat::ToInt16(main->ScaleWidth());
  LastClientH[0] = vplat::ToInt16(main->ScaleHeight());
  LastClientW[1] = vplat::ToInt16(Forms[kDrawWin]->ScaleWidth());
  LastClientH[1] = vplat::ToInt16(Forms[kDrawWin]->ScaleHeight());

  WorkFileDir = ExeDir;
  // Both names must be set before ReadExtendedSymbolIndex, which looks for the files under them.
  ExtIndexFile = J("拡張記号インデックス");
  ExtLibFile = J("拡張記号ライブラリ");
  ReadExtendedSymbolIndex();
  DefaultWinX = 224;

  Bind(kPanelWin, MenbForm);

  // A library without the hook keeps its boxes in the event log; a missing
  // library is reported by the open below.
  using NotifyFn = void (*)(const char*, const char*);
  try {
    // The hook is set before the open so that messages the library gives during the open already
    // appear as boxes.
    vplat::BindFunction<void (*)(NotifyFn)>("Norvel", "Norvel_SetNotifyHook")(&ShowLibraryMessage);
  } catch (const vplat::RuntimeError&) {
  }
  using OpenFn = int (*)(const char*);
  const OpenFn open = vplat::BindFunction<OpenFn>("Norvel", "Norvel_Library_Open");
  LibraryOpenResult = vplat::ToInt16(open(ExeDir.c_str()));
  // Any result but 1 counts as failure. The value stays in LibraryOpenResult.
  if (LibraryOpenResult != 1) ReportLibraryOpenFailure();
}

}  // namespace

// Empty until SecondHalf has loaded the picture; DrawGrid tests for that.
vforms::Picture& BackgroundPicture() { return Bmp[0]; }

std::string BitmapResourcePath(const std::string& cp932Name) {
  return vplat::ToProgramPath(vplat::ProgramDir()) + "\\bitmaps\\" + cp932Name + ".bmp";
}

void LoadMainForm() { vforms::Form::Load("MAINFORM"); }

void StartUp() {
  FirstHalf();
  SecondHalf();
}

}  // namespace velmora
