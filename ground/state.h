// Program-wide state of Velmora.
//
// The program keeps its state in plain records held in fixed-size tables
// indexed by small integers, and its subroutines share that state. This header
// holds the state that more than one subsystem reads or writes: the window
// table, the object tables of controls, the tables of font-window and ink-window
// records, the current and selected windows, the event code, the recent lists,
// the stroke buffer, the pointer and status-bar state, the start-up paths and
// names, and the display metrics. Everything lives in namespace `velmora` under
// the names the rest of the program uses (`Forms`, `FormHwnd`, `WinRec`,
// `CurWin`, `EventCode` ...). Link the static library `velmora_ground`.
//
// Tables are std::array with inclusive upper bounds as the program numbers
// them: a table "0..1500" has 1501 entries. `.at(i)` raises std::out_of_range
// for an index outside the table, which the global error handler reports as
// run-time error 9 (subscript out of range); use `[]` only where the index is
// known to be in range.
//
// Text is code page 932 bytes in std::string.
//
// Who writes what (the rest only reads):
//   - start-up (shell/startup) fills the window table's fixed numbers, the
//     object tables, metrics, names and paths, and sets every counter;
//   - font-window creators (fontwin/) load windows 15 and up under `NextWinIdx`
//     and fill `WinRec`; the fraction builder uses 1490-1492;
//   - ink windows (ink/) fill `InkForms`, `InkFormHwnd`, `InkWinRec`;
//   - `TrackPointer` (shell/pointer) sets the pointer state of each main-loop
//     pass (`CursorPos`, `HwndUnder`, `HostForm`, `HoverWin`, `CurWin`,
//     `CurInkWin`, `FormIdx`);
//   - event procedures store `EventCode` (and at most one value beside it);
//     the main loop and the modal dialogs read it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/font_records.h"
#include "ground/ink_records.h"
#include "platform/core/wintypes.h"

namespace vforms {
class Form;  // a window object of the forms layer
}

namespace velmora {

// A window object of the forms layer; null when the entry is unbound.
using FormRef = vforms::Form*;

// ---------------------------------------------------------------------------
// Window numbers
// ---------------------------------------------------------------------------
// The window table `Forms` / `FormHwnd` (and `WinRec`) is indexed by these
// fixed numbers; numbers not listed hold no window.
constexpr int kMainForm = 0;        // MAINFORM
constexpr int kDrawWin = 1;         // INPWND, pen input and ink windows
constexpr int kPopupWin = 2;        // FORM2: diagnostics list, symbol preview
constexpr int kPanelWin = 3;        // MENB, the main-menu panel (bound last)
constexpr int kMarkerWin = 4;       // FORM4: separator marker, element preview
constexpr int kWorkRecord = 4;      // WinRec(4): the extended-symbol preview
constexpr int kSymbolPalette = 6;   // NMAX
constexpr int kLowercaseWin = 7;    // FORM6
constexpr int kDialogWin = 8;       // FORM5: recognition and correction dialogs
constexpr int kExtPalette = 9;      // NMAX
constexpr int kMainHelpWin = 12;    // NMAX
constexpr int kSubHelpWin = 13;     // NMAX
constexpr int kFirstFontWin = 15;   // font windows 15 .. NextWinIdx - 1
constexpr int kFontWinLimit = 1400; // font windows stop before this number
constexpr int kLabelWin = 1400;     // 1400-1402 labels of the correction dialog
constexpr int kFractionWin = 1490;  // 1490-1492 work windows of the fraction
constexpr int kLastWin = 1500;      // last number of the window table

constexpr int kTableSize = kLastWin + 1;  // 1501 entries, 0..1500
constexpr int kListSize = 301;            // recent lists, selection: 0..300
constexpr std::int16_t kEmptySlot = 32767;

// ---------------------------------------------------------------------------
// Window table and object tables
// ---------------------------------------------------------------------------
extern std::array<FormRef, kTableSize> Forms;
extern std::array<HWND, kTableSize> FormHwnd;       // 0 = no window
extern std::array<FontWindowRecord, kTableSize> WinRec;

extern std::array<FormRef, kTableSize> InkForms;
extern std::array<HWND, kTableSize> InkFormHwnd;    // 0 = no window
extern std::array<InkWindowRecord, kTableSize> InkWinRec;

extern std::int16_t NextWinIdx;     // next free font-window number (15 at start)
extern std::int16_t CurWin;         // the current font window
extern std::int16_t NextInkWinIdx;  // next free ink-window number (0 at start)
extern std::int16_t CurInkWin;      // the current ink window
extern std::int16_t DefaultWinX;    // 224: new windows right of the panel

// The element buffers every element of a font window is read from and written
// back through (the renderer walks the lists through them; the status bar
// leaves the first element of the window under the pointer in them).
// ResetRenderState (fontwin/render_state.h) gives them their start values.
extern ElementHeader ElemHdr;
extern TextElement ElemText;

// Controls bound at start-up (see the entries in shell/startup.cpp):
// Edits(3..5) EDIT3-5 of window 8, Edits(7..9) EDIT7-9 of the panel,
// Buttons(3) BUTTON3 and Buttons(7) BUTTON6 of window 8, Buttons(4) BUTTON4 and
// Buttons(6) BUTTON5 of the panel, Pictures(5) the tooltip window.
extern std::array<FormRef, 11> Edits;      // 0..10 (control objects)
extern std::array<HWND, 21> EditHwnd;      // 0..20
extern std::array<FormRef, 16> Buttons;    // 0..15
extern std::array<FormRef, 11> Pictures;   // 0..10
extern FormRef MenbForm;                   // the main-menu panel
extern HWND MenbHwnd;

// ---------------------------------------------------------------------------
// Recent lists and selection
// ---------------------------------------------------------------------------
// Window numbers, most recently used first; entries from the count on carry no
// meaning (32767, or a leftover copy once the list has been full).
extern std::array<std::int16_t, kListSize> FontRecent;
extern std::int16_t FontRecentCount;  // 0..301
extern std::array<std::int16_t, kListSize> InkRecent;
extern std::int16_t InkRecentCount;   // 0..301

// Puts CurWin (CurInkWin) first in FontRecent (InkRecent). A window already
// listed moves to the front and nothing is dropped; a new window enters at the
// front and, when the list is full, the least recently used entry is dropped.
void PushRecentFontWindow();
void PushRecentInkWindow();

// The current selection: font-window or ink-window numbers, by host.
extern std::array<std::int16_t, kListSize> SelList;
extern std::int16_t SelCount;         // valid entries of SelList, 0..301
extern std::array<std::int16_t, kListSize> SelOrderBuf;     // sort scratch
extern std::array<std::int16_t, kListSize> InkSelOrderBuf;  // sort scratch

// The right-drag rectangle (inclusive, relative to the host's outer top-left);
// also the drawn bounds of a rendering (empty: 32767, 32767, -32767, -32767).
extern std::int32_t BandL, BandT, BandR, BandB;

// ---------------------------------------------------------------------------
// Events and pointer
// ---------------------------------------------------------------------------
// Event codes of the whole program (stored by event procedures and polls).
enum EventCodes : std::int16_t {
  kEvNone = 0,
  kEvMainResize = 1,      // MAINFORM_RESIZE
  kEvDrawResize = 2,      // INPWND_RESIZE; also the separator drag's no-op
  kEvDropFiles = 3,       // MAINFORM_DROPFILES, FilePath holds the first
  kEvFinish = 10,         // BUTTON3_ON
  kEvDialogLeft = 11,     // left button over window 8
  kEvCurWinLeft = 12,     // left button over CurWin
  kEvEnterEdit3 = 13,     // Enter in EDIT3 (also: finish refused)
  kEvEnterEdit4 = 14,
  kEvEnterEdit5 = 15,
  kEvCancel = 16,         // BUTTON6_ON
  kEvItalicLower = 20,    // RADIO1_ON
  kEvPlainLower = 21,     // RADIO2_ON
  kEvFraction = 31,       // BUTTON4_ON
  kEvTextEnter = 32,      // BUTTON5_ON
  kEvSaveAsChosen = 85,   // NAMESUB chose a name
  kEvCloseRequest = 95,   // FORM5_QUERYCLOSE, EventHwnd holds the focus
};
extern std::int16_t EventCode;
extern HWND EventHwnd;     // focus window stored with code 95
extern std::string FilePath;   // with code 3: the first dropped file
extern std::string OpenFile;   // the file OpenSymbolOrImage opens
extern std::string SymPath;    // the symbol file to load or to write
extern std::int16_t FailFlag;  // 1: the last symbol-file load was refused
// The clipboard probe before the font-window menu: ClipFormat 0 none, 1
// CF_TEXT, 2 CF_BITMAP (the first of the two in the clipboard's order);
// PasteReady -1 when there is something to paste, else 0.
extern std::int32_t ClipFormat;
extern std::int16_t PasteReady;
extern std::int16_t NewElemKind;  // Kind of the next element made (2 file, 3 typed)
extern std::int16_t NewElemAux;   // palette band of the next element made

// Pointer state of the current main-loop pass (set by TrackPointer).
extern POINT CursorPos;    // screen pixels
extern HWND HwndUnder;     // WindowFromPoint(CursorPos)
extern std::int16_t HostForm;  // 0 main form, 1 drawing window
extern HWND HoverWin;      // the symbol window handed to its mouse handling
extern std::int16_t FormIdx;   // a window number argument (palettes, tools)

// Mouse-action codes of the symbol-window handling (PollMouseAction).
enum MouseActions : std::int16_t {
  kMouseNothing = 0,
  kMouseGiveUp = 1,
  kMouseLeft = 3,
  kMouseRight = 4,
};
extern std::int16_t MouseAction;

extern std::int16_t DrawArmed;  // pen capture armed (cleared on focus loss)

// The name of the item last chosen in the font-window popup menu ("sel24"),
// "\x1b" when the menu was dismissed, empty before any menu was shown.
extern std::string MenuChoice;

// ---------------------------------------------------------------------------
// Strokes
// ---------------------------------------------------------------------------
constexpr int kStrokeBufferSize = 100001;  // int16 values 0..100000
constexpr std::int16_t kStrokeEnd = 32767;  // the pair (32767, 32767) ends a stroke
// x, y pairs in drawing-window client pixels. Allocated once at start-up.
extern std::vector<std::int16_t> StrokeBuffer;
// Indices into StrokeBuffer counting int16 values: values written, end of the
// last complete stroke, and the position up to which strokes became ink windows.
extern float StrokeLen, StrokeLenUp, StrokeDone;

// ---------------------------------------------------------------------------
// Status bars
// ---------------------------------------------------------------------------
extern std::array<HWND, 2> StatusHwnd;        // by host: 0 main form, 1 drawing window
extern std::array<std::int32_t, 9> StatusParts;  // right edges, -1 = to the end
extern std::int32_t StatusBarH;               // outer height of a bar
extern std::int16_t HoverOffsetX, HoverOffsetY;  // symbol window's offset in its host
extern std::int16_t ShowW, ShowH;             // size shown in part 1

// ---------------------------------------------------------------------------
// Display metrics (read once at start-up)
// ---------------------------------------------------------------------------
extern std::int16_t ScreenW, ScreenH;
extern std::int32_t LogPixelsX;  // a 32-bit value: displays above 255 dpi exist
extern std::int16_t FrameCX, FrameCY, CaptionCY;
extern std::array<std::int16_t, 2> LastClientW, LastClientH;  // last handled sizes

// ---------------------------------------------------------------------------
// Paths, names and start-up values
// ---------------------------------------------------------------------------
extern std::string ExeDir;       // program directory, CP932, ends with "\"
extern std::string WorkFileDir;  // where "WK.SYM" is written (= ExeDir)
extern std::string DateYY, DateMM, DateDD;  // start date, two digits each
extern std::string TempBmpFile;     // "wkkk&oo1&.bmp", current directory
extern std::string WorkBmpFile;     // "wkkk@ooa&.bmp"
extern std::string WorkSymFile;     // "WK.SYM"
extern std::string ExtIndexFile;    // extended-symbol index, current directory
extern std::string ExtLibFile;      // extended-symbol library, current directory
extern std::string SavePath;        // "*.bmp" at first
extern std::string OpenDialogFile;  // "*.*" at first
extern std::array<std::string, 501> SourceFiles;  // opened/saved paths by slot
extern std::int16_t SourceFileCount;              // next free slot, 1 at start
extern std::int32_t BmpAccess;        // GENERIC_READ | GENERIC_WRITE
extern std::int32_t PanelBackColor;   // &HAAE8EE
extern std::array<std::int32_t, 4> ImportFailValues;  // &H10001 &H10005 &H30001 &H80001
extern std::int32_t NoIntroFlag;       // the int32 of "CheckFil" (0 when absent)
extern std::int16_t LibraryOpenResult;
extern std::string MainCaption;        // main form caption + window count
extern std::string InkCaption;         // drawing window caption + ink count

// Bitmap handles of the start-up images (the pictures are in
// ground/startup_objects.h): 0 "手記R0", 1 "手記R1", 2 "手記R2", 3 "認識",
// 4 "拡張R4.BMP", 5 "RX", 6 "HscM3".
extern std::array<HBITMAP, 16> ResBmp;

// Arguments of CreateToolWindow (the caller sets them).
extern std::int16_t ToolWinW, ToolWinH;
extern std::string Title;

// One entry of the extended-symbol index: a symbol file inside the library.
struct ExtSymbolIndexEntry {
  std::int32_t offset = 0;
  std::int32_t length = 0;
};
static_assert(sizeof(ExtSymbolIndexEntry) == 8);
extern std::array<ExtSymbolIndexEntry, 151> ExtIndex;  // 0..150, 0..63 used

// Palette geometry read by the palette hover handling.
extern float PaletteImageX, PaletteImageY;  // 32, 32
extern std::int32_t SymbolPaletteScroll, ExtPaletteScroll;
extern std::int32_t SymbolPaletteHeight, ExtPaletteHeight;  // 738, 608

// The square-root template: a polyline of 8 points in a 37 x 18 box.
extern std::array<POINT, 16> RootPoints;
extern std::int16_t RootPointCount, RootBoxW, RootBoxH;

// Tables of the 12 x 12 bit-pattern comparison (recognition dialog). Nothing
// fills BitMask, PopCount or PatTable: they stay 0.
extern std::array<std::int16_t, 17> BitMask;
extern std::vector<std::uint8_t> PopCount;              // 0..65535
extern std::array<std::array<std::uint8_t, 13>, 13> Grid12;
extern std::array<std::int16_t, 16> PatBits;
constexpr int kPatRecordSize = 38;
// Rows 0..5 (record index) by columns 0..5 (stroke count - 1), 38 bytes each.
extern std::array<std::array<std::array<std::uint8_t, kPatRecordSize>, 6>, 6> PatTable;

// ---------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------
// Sets every value above to its state before start-up: tables and counters 0,
// strings empty, StrokeBuffer and PopCount empty (start-up allocates them).
// Tests call it before each start; start-up then allocates and fills.
void ResetState();

}  // namespace velmora
