// Storage of the program-wide state (see state.h).
#include "ground/state.h"

namespace velmora {

// Defines the one shared copy of the program-wide state, which the subsystems read and write
// directly. Everything has static storage, so numbers, handles and form pointers begin at zero or
// null, and strings and vectors begin empty. ResetState brings back that blank condition, after
// which start-up has to allocate the buffers and set the counters again. The two recent lists are
// kept in order by one shared helper, which takes its window number from CurWin or CurInkWin.
std::array<FormRef, kTableSize> Forms;
std::array<HWND, kTableSize> FormHwnd;
std::array<FontWindowRecord, kTableSize> WinRec;
std::array<FormRef, kTableSize> InkForms;
std::array<HWND, kTableSize> InkFormHwnd;
std::array<InkWindowRecord, kTableSize> InkWinRec;
std::int16_t NextWinIdx;
std::int16_t CurWin;
std::int16_t NextInkWinIdx;
std::int16_t CurInkWin;
std::int16_t DefaultWinX;
ElementHeader ElemHdr{};
TextElement ElemText{};
std::array<FormRef, 11> Edits;
std::array<HWND, 21> EditHwnd;
std::array<FormRef, 16> Buttons;
std::array<FormRef, 11> Pictures;
FormRef MenbForm;
HWND MenbHwnd;
std::array<std::int16_t, kListSize> FontRecent;
std::int16_t FontRecentCount;
std::array<std::int16_t, kListSize> InkRecent;
std::int16_t InkRecentCount;
std::array<std::int16_t, kListSize> SelList;
std::int16_t SelCount;
std::array<std::int16_t, kListSize> SelOrderBuf;
std::array<std::int16_t, kListSize> InkSelOrderBuf;
std::int32_t BandL, BandT, BandR, BandB;
std::int16_t EventCode;
HWND EventHwnd;
std::string FilePath;
std::string OpenFile;
std::string SymPath;
std::int16_t FailFlag = 0;
std::int32_t ClipFormat = 0;
std::int16_t PasteReady = 0;
std::int16_t NewElemKind;
std::int16_t NewElemAux;
POINT CursorPos;
HWND HwndUnder;
std::int16_t HostForm;
HWND HoverWin;
std::int16_t FormIdx;
std::int16_t MouseAction;
std::int16_t DrawArmed;
std::string MenuChoice;
std::vector<std::int16_t> StrokeBuffer;
// These float positions stay exact: a float holds every whole number up to 16777216, far above the
// buffer's last index of 100000.
float StrokeLen, StrokeLenUp, StrokeDone;
std::array<HWND, 2> StatusHwnd;
std::array<std::int32_t, 9> StatusParts;
std::int32_t StatusBarH;
std::int16_t HoverOffsetX, HoverOffsetY;
std::int16_t ShowW, ShowH;
std::int16_t ScreenW, ScreenH;
std::int32_t LogPixelsX;
std::int16_t FrameCX, FrameCY, CaptionCY;
std::array<std::int16_t, 2> LastClientW, LastClientH;
std::string ExeDir;
std::string WorkFileDir;
std::string DateYY, DateMM, DateDD;
std::string TempBmpFile;
std::string WorkBmpFile;
std::string WorkSymFile;
std::string ExtIndexFile;
std::string ExtLibFile;
std::string SavePath;
std::string OpenDialogFile;
std::array<std::string, 501> SourceFiles;
std::int16_t SourceFileCount;
std::int32_t BmpAccess;
std::int32_t PanelBackColor;
std::array<std::int32_t, 4> ImportFailValues;
std::int32_t NoIntroFlag;
std::int16_t LibraryOpenResult;
std::string MainCaption;
std::string InkCaption;
std::array<HBITMAP, 16> ResBmp;
std::int16_t ToolWinW, ToolWinH;
std::string Title;
std::array<ExtSymbolIndexEntry, 151> ExtIndex;
float PaletteImageX, PaletteImageY;
std::int32_t SymbolPaletteScroll, ExtPaletteScroll;
std::int32_t SymbolPaletteHeight, ExtPaletteHeight;
std::array<POINT, 16> RootPoints;
std::int16_t RootPointCount, RootBoxW, RootBoxH;
std::array<std::int16_t, 17> BitMask;
std::vector<std::uint8_t> PopCount;
std::array<std::array<std::uint8_t, 13>, 13> Grid12;
std::array<std::int16_t, 16> PatBits;
std::array<std::array<std::array<std::uint8_t, kPatRecordSize>, 6>, 6> PatTable;

// Form pointers and window handles are only forgotten here; assigning null destroys no window. Any
// new global in this file needs its own line below, or its value survives into the next start.
void ResetState() {
  Forms = {};
  FormHwnd = {};
  WinRec = {};
  InkForms = {};
  InkFormHwnd = {};
  InkWinRec = {};
  // Zero is the number of the main form, not a free font-window slot, so start-up must set 15
  // before a font window is made.
  NextWinIdx = {};
  CurWin = {};
  NextInkWinIdx = {};
  CurInkWin = {};
  DefaultWinX = {};
  Edits = {};
  EditHwnd = {};
  Buttons = {};
  Pictures = {};
  MenbForm = {};
  MenbHwnd = {};
  FontRecent = {};
  FontRecentCount = {};
  InkRecent = {};
  InkRecentCount = {};
  SelList = {};
  SelCount = {};
  SelOrderBuf = {};
  InkSelOrderBuf = {};
  // Read as inclusive edges, four zeros describe one pixel, not the empty bounds.
  BandL = {};
  BandT = {};
  BandR = {};
  BandB = {};
  EventCode = {};
  EventHwnd = {};
  FilePath = {};
  OpenFile = {};
  SymPath = {};
  FailFlag = 0;
  ClipFormat = 0;
  PasteReady = 0;
  NewElemKind = {};
  NewElemAux = {};
  CursorPos = {};
  HwndUnder = {};
  HostForm = {};
  HoverWin = {};
  FormIdx = {};
  MouseAction = {};
  DrawArmed = {};
  MenuChoice = {};
  StrokeBuffer.clear();
  // clear() keeps the capacity, so this asks for the memory back as well.
  StrokeBuffer.shrink_to_fit();
  // The three positions return to 0 together with the buffer, so none of them points past its end.
  StrokeLen = {};
  StrokeLenUp = {};
  StrokeDone = {};
  StatusHwnd = {};
  StatusParts = {};
  StatusBarH = {};
  HoverOffsetX = {};
  HoverOffsetY = {};
  ShowW = {};
  ShowH = {};
  ScreenW = {};
  ScreenH = {};
  LogPixelsX = {};
  FrameCX = {};
  FrameCY = {};
  CaptionCY = {};
  LastClientW = {};
  LastClientH = {};
  ExeDir = {};
  WorkFileDir = {};
  DateYY = {};
  DateMM = {};
  DateDD = {};
  TempBmpFile = {};
  WorkBmpFile = {};
  WorkSymFile = {};
  ExtIndexFile = {};
  ExtLibFile = {};
  SavePath = {};
  OpenDialogFile = {};
  SourceFiles = {};
  SourceFileCount = {};
  BmpAccess = {};
  PanelBackColor = {};
  ImportFailValues = {};
  NoIntroFlag = {};
  LibraryOpenResult = {};
  MainCaption = {};
  InkCaption = {};
  ResBmp = {};
  ToolWinW = {};
  ToolWinH = {};
  Title = {};
  ExtIndex = {};
  PaletteImageX = {};
  PaletteImageY = {};
  SymbolPaletteScroll = {};
  ExtPaletteScroll = {};
  SymbolPaletteHeight = {};
  ExtPaletteHeight = {};
  RootPoints = {};
  RootPointCount = {};
  RootBoxW = {};
  RootBoxH = {};
  BitMask = {};
  PopCount.clear();
  PopCount.shrink_to_fit();
  Grid12 = {};
  PatBits = {};
  PatTable = {};
}

namespace {

// Moves w to the front and keeps the rest in order. With 20, 17, 15 listed, pushing 15 gives 15,
// 20, 17 and count 3; pushing 22 instead gives 22, 20, 17, 15 and count 4.
void PushRecent(std::array<std::int16_t, kListSize>& list, std::int16_t& count, std::int16_t w) {
  int k = -1;
  // The search stops at count because later slots can hold leftovers: after a reset they are 0,
  // which would match window 0.
  for (int i = 0; i < count && i < kListSize; ++i) {
    if (list[static_cast<std::size_t>(i)] == w) {
      k = i;
      break;
    }
  }
  // Both shifts run from the back so that each entry is copied before it is overwritten. If w is
  // already first, k is 0 and nothing moves.
  if (k >= 0) {
    // Already listed: the entries in front of it move down one place.
    for (int i = k; i > 0; --i) list[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(i - 1)];
    list[0] = w;
    return;
  }
  // A new entry: everything moves down, the last entry of a full list drops.
  for (int i = kListSize - 1; i > 0; --i) list[static_cast<std::size_t>(i)] = list[static_cast<std::size_t>(i - 1)];
  list[0] = w;
  // At 301 the count stays put, since the shift has already overwritten the last entry.
  if (count < kListSize) ++count;
}

}  // namespace

// CurWin must be set before the call; its value is listed without a check.
void PushRecentFontWindow() { PushRecent(FontRecent, FontRecentCount, CurWin); }
void PushRecentInkWindow() { PushRecent(InkRecent, InkRecentCount, CurInkWin); }

}  // namespace velmora
