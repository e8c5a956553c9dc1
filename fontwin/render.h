// Rendering a font window: the glyph surface, glyph rendering and measuring,
// element-list scaling and drawing on device contexts, the render driver, the
// BMP work file and the capture of a drawing into the work picture Bmp[20].
//
// All operations work on the shared variables of render_state.h and the
// window table of ground/state.h, as the rest of the program expects:
//
//   CurWin = n; ScaleX = ScaleY = 0.8f; RenderFontWindow();   // Bmp[20], ListW x ListH
//
// Graphics objects live within one operation: the glyph surface from
// CreateGlyphSurface to FreeGlyphSurface, the draw surface of a rendering until
// the capture that copies from it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fontwin/canvas.h"
#include "fontwin/creation.h"
#include "fontwin/draw_list.h"
#include "fontwin/render_state.h"
#include "platform/core/fileio.h"

namespace velmora {

// The window colours: InkColor, BackColor (and the saved copies) from the
// current state of WinRec[CurWin].
void LoadWindowColors();

// The 2000 x 1000 glyph surface (WinDC[0], WorkDC[0], WorkBmp[0], BackBrush),
// black on white or, for windows of origin 1, 2 or 7 and when UseWinColors is
// 1, in the window's current colours.
// A `ground` other than CLR_INVALID is the background instead (BackColor
// with it): a glyph is copied with its box, so the box must carry the colour
// of the picture it lands on.
void CreateGlyphSurface(COLORREF ground = CLR_INVALID);
void FreeGlyphSurface();
// The glyph surface is kept from one rendering to the next (FreeGlyphSurface
// leaves it); this deletes it. Reset and tests that count GDI objects call it.
void ReleaseKeptGlyphSurface();

// Draws SymbolText at (10, 10) of the glyph surface in the font of the font
// variables and measures its ink: MarginX, MarginY, BoxW, BoxH (and BandW,
// BandH). One character is measured from its glyph metrics, anything else by
// scanning for pixels that differ from BackColor (MeasureInkByScan).
void RenderGlyph();
// RenderGlyph for an element's text in its font (FontH = fontH, FontW = 0):
// the glyph's box on the glyph surface.
GlyphBox RenderElementGlyph(std::string_view text, const FontAttributes& font, std::int16_t fontH);
void MeasureInkByScan();

// The font a text is drawn in on the glyph surface: the element's font at
// height fontH and width fontW, its escapement also its orientation.
vplat::LOGFONTA GlyphLogFont(const FontAttributes& font, std::int16_t fontH, std::int16_t fontW = 0);

// The part of the glyph surface that drawing a text of extent `extent` in a
// font of height fontH at (10, 10) clears and fills as its opaque ground: its
// extent and, for overhangs and slant, two font heights more each way, from
// the surface's corner and within the surface.
RECT GlyphTextArea(SIZE extent, int fontH);

// What RenderGlyph would report for a text, known without drawing it.
struct GlyphMeasure {
  GlyphBox box;        // the ink box on the glyph surface
  SIZE extent{};       // the text's extent in its font
  bool exact = false;  // box is RenderGlyph's own (one character with metrics);
                       // otherwise the largest its scan can find
  // The fonts the font layer draws the text with (its own and the faces it
  // falls back to for characters its face lacks), in the layer's own keys.
  std::vector<vplat::FontUsed> fonts;
};

// Measures texts in element fonts as RenderGlyph does (FontW 0), on a memory
// DC of its own, without a glyph surface and without rendering a pixel; a
// text measured once in a font (one font to the font layer) is remembered for
// as long as the meter lives.
class GlyphMeter {
 public:
  GlyphMeter();
  ~GlyphMeter();
  GlyphMeter(const GlyphMeter&) = delete;
  GlyphMeter& operator=(const GlyphMeter&) = delete;
  // The measure, valid while the meter lives; `fresh` (when given) tells
  // whether the text was measured now, asking the font layer for its fonts.
  const GlyphMeasure& Measure(std::string_view text, const FontAttributes& font, std::int16_t fontH,
                              bool* fresh = nullptr);

 private:
  HDC dc_;
  std::unordered_map<std::string, GlyphMeasure> known_;
};

// What the renderer has done to and with the glyph surface since the program
// started: pixels cleared (filled with the background, the opaque ground of
// a text included), read back from it, scanned for ink and copied into the
// picture of a list.
struct GlyphSurfaceCounts {
  std::int64_t pixelsCleared = 0;
  std::int64_t pixelsRead = 0;
  std::int64_t pixelsScanned = 0;
  std::int64_t pixelsCopied = 0;
};
GlyphSurfaceCounts GetGlyphSurfaceCounts();
// The pixels (0x00RRGGBB, row after row) of the glyph surface's columns
// left .. right - 1 and rows top .. bottom - 1, cut to the surface, read as
// one block; empty when there is no glyph surface to read.
std::vector<std::uint32_t> ReadGlyphSurface(int left, int top, int right, int bottom);

// ScaleX / ScaleY applied to ElemHdr's box: ElemL, ElemT, TargetW, TargetH, ElemR, ElemB.
void ScaleElementBox();
// Widens BandL..BandB by (ElemL, ElemT, TargetW, TargetH) and writes that box into ElemHdr.
void ExtendListBounds();
// The current list of CurWin rewritten from the initial one by ScaleX, ScaleY;
// BandL..BandB and ListW, ListH from the scaled boxes. Returns false (changing
// nothing further) when a list does not hold its elements.
bool ScaleElementList();

// The font variables (FaceName, FontWeight, FontItalic, FontUnderline,
// FontStrikeOut, FontCharSet, FontEscapement) from ElemText.
void LoadFontAttributes();

// The draw surface of a rendering as a screen-compatible bitmap of
// (ListW + 20) x (ListH + 20) in WinDC[1], WorkBmp[1], WorkDC[1], filled with
// BackBrush, in BackColor and InkColor; DrawDC = WorkDC[1]. Released by the
// capture that copies from it.
void CreateDrawSurface();

// Draws the current list of CurWin into DrawDC (roots, bars and images straight
// into it, glyphs from the glyph surface, which must exist): BandL..BandB,
// TallestElemH, the drawn boxes written back. Returns false for a damaged list.
bool DrawElementList();

// The render driver: scale, glyph surface, draw, capture into Bmp[20] through
// the work file, free. Returns false, leaving no picture, when the window has
// no elements, its lists are damaged or nothing was drawn.
bool RenderFontWindow();
bool RenderFontWindowUnscaled();

// The BMP writer: BeginBmpFile creates FilePath with the exact size the
// BmpInfo[BmpInfoIdx] header asks for, maps it and writes the file header;
// the caller puts the rows at BmpPixelPtr; EndBmpFile writes the info header
// and colour table and closes. The file is a work file, made afresh
// (vplat::CreateWorkFile). BeginBmpFile returns false, with nothing left
// open, when the file, its mapping or its view cannot be made; why the file
// could not be made in `fault` (None for the other failures).
void GetColourTableSize();
bool BeginBmpFile(vplat::WorkFileFault* fault = nullptr);
void EndBmpFile();

// Releases what a drawing or a capture that ended part way holds (one that
// ran out of memory): the glyph surface, the BMP writer's file, the draw
// surface and the capture's objects, and the picture of the capture Bmp[20].
void ReleaseDrawing();
// ReleaseDrawing for a command refused for memory, and the work picture
// TempBmpFile when the command has written it since WorkFileWrites was
// `writesBefore`: no part of one stays.
void ReleaseRefusedDrawing(std::uint64_t writesBefore);
// Runs a command the user started: a std::bad_alloc that leaves it releases
// what a drawing, its work picture, a capture (Bmp[18]) and the pointer
// capture held, and is the refusal of RunRefusingForMemory
// (ground/refusal.h). False then.
bool RunDrawingCommand(const std::function<void()>& command);
// Copies ListW x ListH pixels of DrawDC from (cornerX, cornerY) into a 24-bit
// picture, writes it as the work file TempBmpFile and loads it into Bmp[20];
// releases the renderer's draw surface when one is held. When the work file
// cannot be written or read back, the user is told and Bmp[20] still gets the
// picture (returns false then).
bool CaptureSurfaceToBitmap(int cornerX = 0, int cornerY = 0);

// Drawing single elements on DrawDC from the shared variables (ElemL, ElemT,
// TargetW, TargetH, ElemHdr, InkColor): results in PenW, BoxW, BoxH and, for
// bars, TargetH or TargetW.
void DrawRootSign();
void DrawHorizontalBar();
void DrawVerticalBar();
void ComputeLineWidth();
// The image element at ElemPtr1 (its first header byte) into DrawDC.
void DrawBitmapElement();

// A canvas on a device context: SetPixelV, and Polyline with a solid pen.
class DcCanvas : public Canvas {
 public:
  explicit DcCanvas(HDC dc) : dc_(dc) {}
  void SetPixel(int x, int y, COLORREF color) override;
  void BeginPen(COLORREF color) override;
  void EndPen() override;
  void Line(POINT from, POINT to) override;

 private:
  HDC dc_;
  HPEN pen_ = 0;
  HGDIOBJ old_ = 0;
};

}  // namespace velmora
