// The shared variables of font-window rendering and creation.
//
// The program's subroutines share their state instead of passing arguments:
// a caller sets what an operation expects (CurWin, ScaleX, ScaleY, UseWinColors
// before a rendering; NewText, TextIsSingleByte, NewElemKind, NewElemAux before
// a text window ...) and reads what it leaves (ListW, ListH, Bmp[20], BoxW,
// BoxH, TallestElemH ...). The window table, CurWin, NextWinIdx, the band
// BandL..BandB, NewElemKind and NewElemAux are in ground/state.h.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "ground/font_records.h"
#include "ground/state.h"
#include "platform/core/wintypes.h"
#include "platform/forms/picture.h"
#include "platform/gdi/gdi32.h"

namespace velmora {

// Scale factors of the next rendering, and the request for the window's own colours.
extern float ScaleX, ScaleY;
extern std::int16_t UseWinColors;

// Content size of the last drawing (the capture's size).
extern std::int32_t ListW, ListH;

// Colours of the drawing in progress and of a window being made, with copies.
extern std::int32_t InkColor, BackColor, SavedInkColor, SavedBackColor;

// Addresses walking the initial and current element list (the element
// buffers ElemHdr and ElemText are in ground/state.h).
extern std::int32_t ElemPtr0, ElemPtr1;

// The element box in hand and what a drawing step drew.
extern std::int16_t ElemL, ElemT, ElemR, ElemB, TargetW, TargetH;
extern std::int16_t BoxW, BoxH, MarginX, MarginY;
extern std::int32_t BandW, BandH;
extern std::int16_t TallestElemH;  // largest drawn element height of the last walk
extern std::int16_t DrawOffset;    // added where a glyph is placed (2 in the symbol preview)
extern std::int16_t PenW;          // the line width of the last root or bar

// Where a new window goes in the main form's client area.
extern std::int16_t WinPosX, WinPosY;

// One-element windows.
extern std::string NewText;
extern float TextIsSingleByte;
extern std::int16_t NewElemThickness;
extern std::int16_t AutoRedrawPending;
extern std::int16_t SubIdx;

// Generated names and the window count of the main caption.
extern std::int16_t FileNameSeq;
extern std::string TypeCode;
extern std::int16_t WinCount;     // font windows made minus deleted (main caption)
extern std::int16_t InkWinCount;  // ink windows made (drawing window's caption)

// Font variables of the glyph renderer.
extern std::string SymbolText, FaceName;
extern std::int16_t FontH, FontW, FontWeight, FontItalic, FontUnderline, FontStrikeOut;
extern std::int32_t FontEscapement;
extern float FontCharSet;
extern vplat::MAT2 GlyphMatrix;  // identity
extern vplat::GLYPHMETRICS GlyphMetrics;
extern SIZE TextExtent;
extern UINT CharCode;

// Handle slots: 0 the glyph surface, 1 the renderer's draw surface, 2 the
// capture's own objects, 11 a DC of the current font or ink window.
extern HDC DrawDC;
extern std::array<HDC, 16> WinDC, WorkDC;
extern std::array<HBITMAP, 16> WorkBmp;
extern HBRUSH BackBrush;
extern HFONT GlyphFont;
constexpr std::int16_t kSurfaceW = 2000, kSurfaceH = 1000;  // the glyph surface

// Bitmap objects: 20 the work picture of the last capture, 21 the content
// picture of a window being made, 18 and 22 to 24 scratch pictures.
extern std::array<vforms::Picture, 51> Bmp;

// True: every capture goes through the BMP work file (the program's way);
// false keeps the captured picture in memory (for measuring what the file costs).
extern bool WorkFileCapture;
// How many times the program has set about writing the work file (a capture,
// an image import): an operation that gives up can tell whether the file is
// its own.
extern std::uint64_t WorkFileWrites;

// Bitmap-info slots: 10 the 24-bit template, 11 the capture's copy.
extern std::array<vplat::BITMAPINFO, 31> BmpInfo;

// The BMP writer's state (valid between BeginBmpFile and EndBmpFile).
extern std::array<vplat::BITMAPFILEHEADER, 3> BmpFileHeader;
extern std::uint8_t BmpInfoIdx, BitCount;
extern std::int16_t ColourCount;
extern std::int32_t BmpFileSize;
extern HANDLE BmpFileHandle, BmpMapHandle;
extern DWORD BmpView, BmpPixelPtr;

// Sets the 24-bit template of slot 10 (and its copy 11) to 800 x 600 as
// start-up does, the glyph matrix to the identity, and every variable above to
// its start value. Start-up and tests call it.
void ResetRenderState();

}  // namespace velmora
