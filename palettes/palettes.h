// Palettes and help windows: the symbol palette (window 6), the
// extended-symbol palette (window 9) with the enlarged preview of an extended
// symbol in the popup window 2, the icon strip at the top of the main-menu
// panel with its tooltips, and the help window 12.
//
// Like the rest of the program these routines share their state: the caller
// sets FormIdx (and the tool-window arguments), the hover leaves its cell in
// PalCell, PalBand, HoverCell, CellX and CellY. The palette geometry the
// shell sets at start-up (PaletteImageX/Y, the scroll offsets and picture
// heights) is in ground/state.h.
//
// Every waiting loop here pumps the window messages and, on the real clock,
// rests a millisecond a pass; each also ends when the program is ending.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ground/font_records.h"
#include "platform/core/wintypes.h"

namespace velmora {

// ---------------------------------------------------------------------------
// Tables

// One band of the symbol palette, in picture rows: a cell lies strictly
// between top and bottom; cell n sits in column n mod 16, row n / 16.
struct PaletteBand {
  const char* name;  // UTF-8 heading name
  int count;
  int top, bottom;
};
extern const std::array<PaletteBand, 5> PaletteBandTable;

// The characters of each band, in cell order, as CP932 text.
const std::vector<std::string>& PaletteChars(int band);

// Corner of cell n's tile of band b in the symbol palette's picture.
POINT SymbolTileCorner(int band, int n);
// Corner of tile k of the extended-symbol palette's picture.
POINT ExtTileCorner(int k);

// The heading text of band b in the picture: "・" name "（" count "文字）".
std::string BandHeading(int band);  // CP932

// The four buttons of the icon strip, both edges inside.
struct ToolButton {
  int left, top, right, bottom;
  const char* tip;  // UTF-8 tooltip text
};
extern const std::array<ToolButton, 4> ToolBtnTable;
constexpr COLORREF kStripColor = 0xD8E9EC;  // RGB(236, 233, 216)
constexpr COLORREF kSilver = 0xC0C0C0;

// The index of the button holding the MENB client point, or -1.
int FindToolButton(int x, int y);

// ---------------------------------------------------------------------------
// Palette hover state

constexpr std::int16_t kNotThisPalette = 1000;
constexpr std::int16_t kNoCell = 1001;
extern std::int16_t PalCell;    // result of the hit test
extern std::int16_t PalBand;    // band of the cell found (symbol palette)
extern std::int16_t HoverCell;  // the cell being hovered
extern std::int16_t HoverBand;  // ... and its band
extern std::int16_t CellX, CellY;  // client corner of the found cell's tile

// The working set of the palette in hand.
extern std::int16_t PalBmp;        // 2 or 4 (a ResPicture index)
extern std::int32_t PalOffset;     // picture row at the view's top
extern std::int32_t PalImageH;     // picture height used
extern std::int16_t PalViewW, PalViewH;
extern std::int16_t PalCellSize;   // 25 or 55

// Fills the working set for FormIdx (6 or 9).
void LoadPaletteWorkingSet();

// Hit test of a client point of palette FormIdx at its remembered offset:
// PalCell (a cell, or 1001 on no cell) and for a cell PalBand, CellX, CellY.
// The point is taken as given (no window check).
void HitTestPaletteAt(int x, int y);
// The hit test of the pointer: 1000 when the window under it is not the
// palette, else HitTestPaletteAt of the palette's last pointer position.
// Refreshes CursorPos and HwndUnder.
void FindPaletteCell();

// The hover of palette FormIdx (see the shell's seam).
namespace palettes {
void HandlePaletteHover();
}
void HighlightPaletteCell();
// Four filled rectangles around the tile at (CellX, CellY) of window FormIdx:
// `first` for the top and left edges, `second` for the right and bottom.
void DrawCellFrame(COLORREF first, COLORREF second);
void ClickPaletteCell();
void DragScrollPalette();

// ---------------------------------------------------------------------------
// Extended-symbol library and preview

// Whether bytes [0, size) hold a symbol file the loader accepts and the
// preview can draw: what the walk of the format (WalkSymbolFile,
// fontwin/symwalk.h) takes of a work copy, an older list that its elements
// fill, a content size within kMaxPreviewW x kMaxPreviewH and a list (as the
// walk gives it, an older one converted) that passes CheckElementValues. An
// entry in the library is judged so where it lies before it is copied out.
// `why` says what is wrong.
bool CheckSymbolBytes(const std::uint8_t* bytes, std::size_t size, std::string* why = nullptr);
// What the preview can draw: a content of at most 2000 x 1000 pixels (the
// glyph surface), fonts of at most 1000 pixels.
constexpr int kMaxPreviewW = 2000, kMaxPreviewH = 1000;
constexpr float kMaxFontSize = 1000.0f;
// The checks of a loaded element list: its elements fill it exactly
// (CheckElementList), every box is at most kMaxPreviewW x kMaxPreviewH and
// lies at most that far from the origin, every character's font size lies
// in 0 to kMaxFontSize, and the list asks for no more drawing than any symbol
// file may (DrawingWorkFits).
bool CheckElementValues(const std::uint8_t* list, std::size_t size, int count, std::string* why = nullptr);

// Entry c of the library read through ExtIndex: its record and the list its
// elements make up (bytes the index gives it beyond them are not read),
// judged in the library as CheckSymbolBytes judges bytes; empty when the
// library is missing, the index entry points outside it, the entry fails
// those checks or there is no memory for it. The preview copies the same
// bytes into WK.SYM.
std::vector<std::uint8_t> ReadExtEntry(int c, std::string* why = nullptr);

// The hover preview of extended entry HoverCell at CellX, CellY (see the
// implementation). PreviewReady tells the click that WK.SYM holds that entry.
void PreviewExtendedSymbol();
// The popup part of the preview: window 2 beside cell (CellX, CellY) of the
// extended palette, w + 6 by h + 6, with WinRec[CurWin] drawn at full size.
void ShowPreviewPopup(int w, int h);
extern bool PreviewReady;
// Where this run wrote the work symbol file (empty until it did).
extern std::string WrittenWorkSymFile;

// Gives rec both element-list slots, each a private heap of its own holding
// a copy of the n bytes of list (rec.ListBytes := n). False, leaving no heap,
// when a heap or block cannot be had.
bool GiveElementLists(FontWindowRecord& rec, const std::uint8_t* list, std::size_t n);

// PenW from the initial list of WinRec[CurWin] at ScaleX, ScaleY.
void ComputeAutoPenWidth();

// ---------------------------------------------------------------------------
// Icon strip

namespace palettes {
void HandleMainToolbarHover();
}
void ShowMainToolbarTip();
// The silver highlight of button ToolBtn on a device context of MENB: the
// pixels of its frame box in exactly the strip colour turn silver.
void HighlightToolButton(HDC dc);
void PressMainToolbarButton();
extern int ToolBtn;  // the button found by the hover

// ---------------------------------------------------------------------------
// Help window

struct HelpFragment {
  const char* text;  // UTF-8
  bool heading;
  bool red;
  int y;
};
// The 29 fragments in drawing order, each with the y of its line; where a
// fragment is drawn follows from the layout (LayOutHelpText).
extern const std::array<HelpFragment, 29> HelpFragments;
// Fragment texts as the help window draws them (CP932), set by
// palettes::SetMainFormHelpTexts.
extern std::array<std::string, 29> HelpTexts;
// The help text laid out to fit a window: each piece is a fragment, or the
// part of one that a line holds, at its place.
//
// A line starts at x 16; a red fragment after a plain one starts 2 pixels
// after it, every other fragment at the measured end of the one before. A
// line that would run past the right margin (16 pixels, as on the left) is
// broken at the last place where Japanese text may break (not inside a Latin
// word, not before a closing mark or a small kana, not after an opening
// bracket); where no such place fits, inside a word after the last character
// that fits, and a line too narrow for even one character past its indent
// keeps that one character. What does not fit goes on at the start of the next line, after
// its indent, when that line goes on with the same sentence (a body line
// indented by four blanks or more after another); else it gets a line of its
// own below, indented as the line it comes from. Every line below a new one
// moves down by a line step of 18 pixels.
struct HelpPiece {
  std::string text;  // CP932
  int x = 0, y = 0;
  bool heading = false, red = false;
};
// `measure` gives the width of a CP932 text in the heading or the body style.
using HelpMeasure = std::function<int(const std::string& text, bool heading)>;
std::vector<HelpPiece> LayOutHelpText(const std::array<std::string, 29>& texts, const HelpMeasure& measure,
                                      int windowWidth);
constexpr int kHelpMargin = 16, kHelpLineStep = 18;

// The routines of the shell's seams of the same names.
namespace palettes {
void SetMainFormHelpTexts();
void CreateMainFormHelpWindow();
void CreateSubFormHelpWindow();
}  // namespace palettes

namespace palettes {
// Puts the routines above into the shell's seams (the program does this at
// start; tests that reset the seams call it again).
void InstallIntoShell();
}  // namespace palettes

}  // namespace velmora
