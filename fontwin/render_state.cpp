/*
 * Holds the variables that the font-window drawing steps use to hand values to one another, and
 * puts them back to their start values on request. ResetRenderState is more than a repeat of the
 * initialisers: only it sets GlyphMatrix to the identity and fills BmpInfo slots 10 and 11, so it
 * has to run before a drawing relies on those. It also rewrites ElemHdr and ElemText, which belong
 * to ground/state.h.
 */
#include "fontwin/render_state.h"

#include "fontwin/render.h"

namespace velmora {

float ScaleX = 1.0f, ScaleY = 1.0f;
std::int16_t UseWinColors = 0;
std::int32_t ListW = 0, ListH = 0;
// Black ink on white paper; both values read the same whichever of red and blue comes first.
std::int32_t InkColor = 0, BackColor = 0xFFFFFF, SavedInkColor = 0, SavedBackColor = 0xFFFFFF;
std::int32_t ElemPtr0 = 0, ElemPtr1 = 0;
std::int16_t ElemL = 0, ElemT = 0, ElemR = 0, ElemB = 0, TargetW = 0, TargetH = 0;
std::int16_t BoxW = 0, BoxH = 0, MarginX = 0, MarginY = 0;
std::int32_t BandW = 0, BandH = 0;
// Start of a running maximum: a height of -32766 or more replaces it.
std::int16_t TallestElemH = -32767;
std::int16_t DrawOffset = 0;
std::int16_t PenW = 0;
std::int16_t WinPosX = 0, WinPosY = 0;
std::string NewText;
float TextIsSingleByte = 0.0f;
std::int16_t NewElemThickness = 0;
std::int16_t AutoRedrawPending = 0;
std::int16_t SubIdx = 0;
std::int16_t FileNameSeq = 0;
std::string TypeCode;
std::int16_t WinCount = 0;
std::int16_t InkWinCount = 0;
std::string SymbolText, FaceName;
std::int16_t FontH = 0, FontW = 0, FontWeight = 0, FontItalic = 0, FontUnderline = 0, FontStrikeOut = 0;
std::int32_t FontEscapement = 0;
float FontCharSet = 128.0f;
vplat::MAT2 GlyphMatrix{};
vplat::GLYPHMETRICS GlyphMetrics{};
SIZE TextExtent{};
UINT CharCode = 0;
HDC DrawDC = 0;
std::array<HDC, 16> WinDC{}, WorkDC{};
std::array<HBITMAP, 16> WorkBmp{};
HBRUSH BackBrush = 0;
HFONT GlyphFont = 0;
std::array<vforms::Picture, 51> Bmp;
// ResetRenderState leaves this switch and the write counter below as they are.
bool WorkFileCapture = true;
std::uint64_t WorkFileWrites = 0;
std::array<vplat::BITMAPINFO, 31> BmpInfo{};
std::array<vplat::BITMAPFILEHEADER, 3> BmpFileHeader{};
std::uint8_t BmpInfoIdx = 0, BitCount = 0;
std::int16_t ColourCount = 0;
std::int32_t BmpFileSize = 0;
HANDLE BmpFileHandle = 0, BmpMapHandle = 0;
DWORD BmpView = 0, BmpPixelPtr = 0;

void ResetRenderState() {
  // Comes before the handle arrays are zeroed, because fill(0) only forgets handles and the
  // surface could no longer be found through them.
  ReleaseKeptGlyphSurface();
  ScaleX = ScaleY = 1.0f;
  UseWinColors = 0;
  ListW = ListH = 0;
  InkColor = SavedInkColor = 0;
  BackColor = SavedBackColor = 0xFFFFFF;
  ElemHdr = ElementHeader{};
  ElemHdr.Type = kTypeText;
  ElemHdr.Length = kTextElementLength;
  ElemText = TextElement{};
  ElemPtr0 = ElemPtr1 = 0;
  ElemL = ElemT = ElemR = ElemB = TargetW = TargetH = 0;
  BoxW = BoxH = MarginX = MarginY = 0;
  BandW = BandH = 0;
  TallestElemH = -32767;
  DrawOffset = 0;
  PenW = 0;
  WinPosX = WinPosY = 0;
  NewText.clear();
  TextIsSingleByte = 0.0f;
  NewElemThickness = 0;
  AutoRedrawPending = 0;
  SubIdx = 0;
  FileNameSeq = 0;
  TypeCode.clear();
  WinCount = 0;
  InkWinCount = 0;
  SymbolText.clear();
  FaceName.clear();
  FontH = FontW = FontWeight = FontItalic = FontUnderline = FontStrikeOut = 0;
  FontEscapement = 0;
  FontCharSet = 128.0f;
  GlyphMatrix = vplat::MAT2{};
  // A FIXED number keeps its whole part in value, so this is 1.0; the off-diagonal entries stay
  // zero from the line above.
  GlyphMatrix.eM11.value = 1;
  GlyphMatrix.eM22.value = 1;
  GlyphMetrics = vplat::GLYPHMETRICS{};
  TextExtent = SIZE{};
  CharCode = 0;
  DrawDC = 0;
  WinDC.fill(0);
  WorkDC.fill(0);
  WorkBmp.fill(0);
  BackBrush = 0;
  GlyphFont = 0;
  for (auto& p : Bmp) p.Release();
  BmpInfo.fill(vplat::BITMAPINFO{});
  for (int slot : {10, 11}) {
    vplat::BITMAPINFOHEADER& h = BmpInfo[slot].bmiHeader;
    h.biSize = 40;
    h.biWidth = 800;
    h.biHeight = 600;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = vplat::BI_RGB;
    // A row takes 800 x 3 = 2400 bytes, already a multiple of 4 and so without padding; 600 rows
    // make 1440000.
    h.biSizeImage = 1440000;
  }
  BmpFileHeader.fill(vplat::BITMAPFILEHEADER{});
  BmpInfoIdx = BitCount = 0;
  ColourCount = 0;
  BmpFileSize = 0;
  // Dropped without being closed, so a reset belongs outside the span from BeginBmpFile to
  // EndBmpFile.
  BmpFileHandle = BmpMapHandle = 0;
  BmpView = BmpPixelPtr = 0;
}

}  // namespace velmora
