// Win32-shaped graphics calls of the platform layer: device contexts, pens,
// brushes, bitmaps, device-independent bitmaps, fonts and text.
//
// Everything draws into 32-bit surfaces (vplat::Surface). A memory DC draws
// into the bitmap selected into it; a window or screen DC draws into the
// screen framebuffer, clipped to what is visible of its window. Handles are
// 32-bit integers and are never reused, so a stale handle is simply invalid.
// Like user32.h, the calls live in namespace vplat.
//
// Text given to the A-calls is CP932; it is decoded here before it reaches
// the font renderer (FreeType, faces found through fontconfig and the
// face-name map in resources/fonts.conf).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

namespace vplat {

using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using LPCSTR = const char*;

// ---------------------------------------------------------------- constants

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles (LOGBRUSH).
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Mapping modes (only MM_TEXT is supported).
constexpr int MM_TEXT = 1;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;

// Device-independent bitmaps.
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD CBM_INIT = 4;

// LoadImageA.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_MONOCHROME = 0x0001;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

// Text output.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// Fonts.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OEM_CHARSET = 255;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set means variable pitch (sic)
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr int LF_FACESIZE = 32;

// Glyph outlines.
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_GRAY8_BITMAP = 6;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

// System parameters that concern rendering.
constexpr UINT SPI_GETFONTSMOOTHING = 74;
constexpr UINT SPI_SETFONTSMOOTHING = 75;

// --------------------------------------------------------------- structures
// Records that also appear in files (BMP headers) are packed, little-endian.

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  WORD bfType = 0;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
struct BITMAPCOREHEADER {
  DWORD bcSize = 0;
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 0;
  WORD bcBitCount = 0;
};
struct BITMAPINFOHEADER {
  DWORD biSize = 0;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};
// The header followed by a full 256-entry colour table: 1,064 bytes, the
// size the program's header slots have. With BI_BITFIELDS the first three
// entries hold the red, green and blue masks.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(offsetof(BITMAPFILEHEADER, bfSize) == 2);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == 10);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFO) == 1064);
static_assert(offsetof(BITMAPINFO, bmiColors) == 40);

// The header of w x h pixels in 32-bit rows, the top row first (BI_RGB).
inline BITMAPINFO TopDownRows32(int w, int h) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return bi;
}

// GetObjectA of a bitmap: 24 bytes. bmBits is a 32-bit address (0 for
// device bitmaps).
struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 0;
  WORD bmBitsPixel = 0;
  DWORD bmBits = 0;
};
static_assert(sizeof(BITMAP) == 24);
static_assert(offsetof(BITMAP, bmPlanes) == 16);

struct LOGPEN {
  UINT lopnStyle = 0;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};
static_assert(sizeof(LOGPEN) == 16);

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  DWORD lbHatch = 0;
};
static_assert(sizeof(LOGBRUSH) == 12);

struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  CHAR lfFaceName[LF_FACESIZE] = {};
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};
static_assert(sizeof(TEXTMETRICA) == 56);
static_assert(offsetof(TEXTMETRICA, tmFirstChar) == 44);

struct GLYPHMETRICS {
  UINT gmBlackBoxX = 0;
  UINT gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;  // upper-left corner of the black box, y up
  SHORT gmCellIncX = 0;
  SHORT gmCellIncY = 0;
};
static_assert(sizeof(GLYPHMETRICS) == 20);

struct FIXED {
  WORD fract = 0;
  SHORT value = 0;
};
struct MAT2 {
  FIXED eM11, eM12, eM21, eM22;
};
static_assert(sizeof(MAT2) == 16);

// ------------------------------------------------------------------- calls

// Device contexts.
HDC GetDC(HWND hwnd);        // client area of hwnd; 0 = the whole screen
HDC GetWindowDC(HWND hwnd);  // whole window, frame and caption included; 0 = screen
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);  // hdc 0 = compatible with the screen
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // returns the previous object, 0 on failure
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);  // fails while the object is selected into a DC
HGDIOBJ GetStockObject(int which);
DWORD GetObjectType(HGDIOBJ obj);
int GetObjectA(HGDIOBJ obj, int cb, void* out);  // out null: size needed
// Of this layer: read access to the pixels of a 32-bit bitmap (0x00RRGGBB,
// top row first, `width` per row) for a copy that needs no conversion; null
// for a monochrome bitmap or another handle. Valid until the bitmap changes.
const std::uint32_t* BitmapPixels(HBITMAP bitmap, int* width, int* height);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

// DC attributes; each Set returns the previous value.
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

// Objects.
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);

// Rectangles.
BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* r);

// Drawing. Coordinates are logical = device pixels (MM_TEXT).
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);  // right and bottom excluded
BOOL Polyline(HDC hdc, const POINT* pts, int count);  // last pixel left out
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF c);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC hdc, int x, int y);  // CLR_INVALID where not visible
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);

// Device-independent bitmaps. `bits` points at the rows; a null `bits` in
// GetDIBits only fills in the header (and colour table). Both return the
// number of scan lines transferred, 0 on failure.
int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
// The same for rows from outside data (a mapped file): never reads more than
// `available` bytes at `bits`, whatever the header claims; rows or runs that
// would lie beyond are refused (0) rather than read.
int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits,
              std::size_t available, const BITMAPINFO* info, UINT usage);
// Loads a BMP file (IMAGE_BITMAP with LR_LOADFROMFILE; the name is a CP932
// path). cx, cy 0 keep the file's size. Returns 0 when the file cannot be
// read or is not a bitmap this layer understands.
HANDLE LoadImageA(HINSTANCE inst, LPCSTR name, UINT type, int cx, int cy, UINT flags);

// Fonts and text.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight,
                  DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                  DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT len,
                 const int* dx);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int len);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int len, SIZE* size);
// The character is a CP932 code: a single byte, or lead byte * 256 + trail.
DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb, void* buf,
                      const MAT2* mat);
inline DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD cb,
                              void* buf, const MAT2* mat) {
  return GetGlyphOutline(hdc, ch, format, gm, cb, buf, mat);
}
int GetTextFaceA(HDC hdc, int cb, char* face);

// Font smoothing (SPI_SETFONTSMOOTHING / SPI_GETFONTSMOOTHING): a setting of
// this program's renderer only; nothing outside the process changes.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);

// Lets the desktop draw window captions in the caption font. Done by the
// first window or screen DC too; the program calls it at start-up so that
// captions show text before anything is drawn.
void InstallCaptionText();

// Number of live GDI objects and DCs made by the program (stock objects and
// the default objects of DCs not counted): lets tests check that every
// object made is deleted again.
int GdiObjectCount();
int GdiDcCount();

// The font file a face name resolves to (after resources/fonts.conf), for
// tests and diagnostics. `face` is CP932.
std::string ResolvedFontFile(const std::string& face, int weight = FW_NORMAL, bool italic = false);

// The sized font instances the font layer keeps; one more made, the least
// recently used goes.
constexpr std::size_t kFontInstancesKept = 256;

// The face matches the font layer keeps (a face name, weight, slant and
// language resolved through fontconfig to a face file); one more made, the
// least recently used goes.
constexpr std::size_t kFaceMatchesKept = 1024;

// The largest cell or em height the font layer makes a font of: a font asked
// for larger is made at this height.
constexpr int kMaxFontHeight = 4096;

// The glyph coverage (a byte a pixel) the font layer keeps to draw a glyph
// again: at most kKeptCoverageBytes over all instances, and none of a glyph
// of more than kMaxKeptGlyphBytes, which is rendered each time it is drawn,
// and only where it can land.
constexpr std::size_t kKeptCoverageBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxKeptGlyphBytes = std::size_t{1} << 20;

// What the font layer holds: its sized instances (kFontInstancesKept) and how
// many it has made, the face files it has opened (each once), the face
// matches it keeps and how many it has made, the bytes of glyph coverage it
// keeps to draw again (at most kKeptCoverageBytes), the most coverage it has
// rendered at once, the glyph pixels it has rendered in all and the glyph
// outlines it has loaded to measure (once a glyph, while it is kept).
struct FontCacheStats {
  std::size_t instances = 0;
  std::size_t instancesMade = 0;
  std::size_t faceFilesOpened = 0;
  std::size_t faceMatches = 0;
  std::size_t faceMatchesMade = 0;
  std::size_t keptCoverageBytes = 0;
  std::size_t largestRender = 0;
  std::size_t pixelsRendered = 0;
  std::size_t glyphsLoaded = 0;
};
FontCacheStats GetFontCacheStats();

// Gives back what the font layer keeps to draw again: its sized instances,
// with the measures and coverage of their glyphs (fonts still in use are
// made again when next drawn). The face files stay open and the face
// matches kept.
void ReleaseFontCaches();

// The font layer's own key of a font asked for: two fonts with one key are
// drawn alike, from one face match and one sized instance (heights beyond
// kMaxFontHeight are that height; fields the layer does not use are left out).
std::string FontRequestKey(const LOGFONTA& lf);

// One font the layer takes text from: the key of its face match and the key
// of its sized instance (two requests resolved to the same face file at the
// same size share an instance).
struct FontUsed {
  std::string faceMatch;
  std::string instance;
};

// The fonts that drawing `len` bytes of text in the font selected into hdc
// takes, in the order the layer takes them: the font's own and, for each
// character its face lacks, the faces tried instead (as drawing falls back).
// Empty when the DC has no font to draw with.
std::vector<FontUsed> FontsUsedFor(HDC hdc, const char* text, int len);

}  // namespace vplat
