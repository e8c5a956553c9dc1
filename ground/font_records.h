// Font-window records: the FontWindowRecord of every font window, its three
// WindowState slots, and the element lists (ElementHeader followed by a
// TextElement or a BitmapElement payload).
//
// The record and the current element list are written byte for byte at the
// head of a symbol file, so every layout here is a file format: packed, no
// alignment, little-endian, fixed offsets. The static_asserts below pin every
// offset; do not reorder or resize a field.
//
// The fields of these packed records are not aligned. Read them by value
// (r.X, +r.X, std::int16_t{r.X}) and never bind them to a reference or take
// their address: EXPECT_EQ(r.X, 5), std::max(r.W, w) and std::swap(r.X, r.Y)
// on an int16/int32 field are undefined behaviour (the sanitizer build stops).
// Unary + turns a field into a plain value: EXPECT_EQ(+r.X, 5).
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "font-window records are stored in host byte order and must be little-endian");

namespace velmora {

// ---------------------------------------------------------------------------
// Enumerations

// ElementHeader::Type. TypeBits of a record is the OR of the types present;
// bit 4 stands for a graph element, which the program never makes (an element
// of type 4 read from a file is stepped over and draws nothing).
enum ElementType : std::uint8_t {
  kTypeText = 1,
  kTypeBitmap = 2,
  kTypeGraph = 4,
};

// ElementHeader::Kind.
enum ElementKind : std::uint8_t {
  kKindCharacter = 0,   // from a character box, a palette pick, an old symbol file
  kKindImageFile = 2,   // an image read from a file
  kKindTyped = 3,       // typed or pasted text, a pasted bitmap, a fraction part
  kKindSquareRoot = 8,
  kKindHorizontalBar = 9,
  kKindVerticalBar = 10,
};

// FontWindowRecord::Origin.
enum OriginKind : std::uint8_t {
  kOriginCharBoxes = 0,
  kOriginOldSymbolFile = 1,
  kOriginSymbolFile = 2,   // a symbol file, or an imported image
  kOriginPalette = 3,
  kOriginExtSymbol = 4,    // through the work symbol file "WK.SYM"
  kOriginPaste = 5,
  kOriginTextEntry = 6,
  kOriginComposed = 7,
  kOriginFraction = 8,
};

// Line thickness of roots and bars: 1 to 3 are pixels, above 100 automatic
// (the drawn width is stored back as 100 + width).
constexpr std::uint8_t kThicknessAuto = 101;

// ---------------------------------------------------------------------------
// Records

#pragma pack(push, 1)

// One of the three state slots of a font window: 0 initial, 1 current, 2 spare.
struct WindowState {
  std::int32_t InkColorRef;      // text colour, COLORREF 0x00BBGGRR
  std::int32_t BackColorRef;     // background colour
  std::uint8_t Reserved8[2];
  std::uint8_t StateFlag;        // set by the symbol-file code only; nothing reads it
  std::uint8_t Reserved11[5];
  std::int16_t InsetX;           // margin left and right
  std::int16_t InsetY;           // margin top and bottom
  std::int16_t ContentW;         // width of the drawn elements' bounding box
  std::int16_t ContentH;
  std::int16_t InsetCopyX;       // always written with InsetX; never read
  std::int16_t InsetCopyY;
  std::int32_t ListHeap;         // private heap holding this state's element list
  std::int32_t ListData;         // 32-bit address of the list inside that heap
  std::uint8_t Reserved36[4];
};

struct FontWindowRecord {
  std::uint8_t TypeBits;         // OR of the element types
  std::int16_t ElementCount;     // elements in each of the two lists
  std::uint8_t SourceSlot;       // SourceFiles entry of the window's file, 0 = none
  char FileName[43];             // text field
  std::uint8_t Origin;           // OriginKind
  char ContentText[32];          // text field: description of TypeBits
  std::int32_t WinLeft;          // outer position relative to the main form
  std::int32_t WinTop;
  std::int16_t WinWidth;
  std::int16_t WinHeight;
  WindowState States[3];         // 0 initial, 1 current, 2 spare
  std::int32_t ListBytes;        // length of each element list
  std::uint8_t RootCount;
  std::uint8_t Reserved217[2];
  std::uint8_t HBarCount;
  std::uint8_t VBarCount;
  std::int16_t Bold;             // 0 normal, -1 bold
  std::uint8_t Reserved223[12];
  std::int16_t LineWidth;        // last automatic line width of roots and bars
  std::uint8_t Reserved237[4];
  std::int16_t Version;          // 1 in every record written to a file
};

// The 16 bytes in front of every element.
struct ElementHeader {
  std::uint8_t Type;             // ElementType
  std::int32_t Length;           // bytes of the element including this header
  std::int16_t X;
  std::int16_t Y;
  std::int16_t W;
  std::int16_t H;
  std::uint8_t Kind;             // ElementKind
  std::uint8_t PaletteBand;      // palette band of a palette character, else 0
  std::uint8_t Thickness;        // roots and bars: 1-3 pixels, >100 automatic
};

// Payload of a character element (also roots and bars).
struct TextElement {
  char Text[30];                 // text field, code page 932
  float FontSize;                // font height in pixels, IEEE single
  std::int16_t Weight;           // 0 normal, 700 bold
  std::int16_t Italic;
  std::int16_t Underline;        // never drawn
  std::int16_t StrikeOut;        // never drawn
  char Face[32];                 // text field
  std::uint8_t LineGraphic;      // 1 for a root or bar made from a character box
  std::uint8_t OldCharSet;       // character set of the older file layout
  std::uint8_t CharSet;          // 128 Shift-JIS, 0 ANSI
};

// Fixed head of the payload of an image element; the pixel rows follow it:
// top row first, 3 bytes a pixel (blue, green, red), no row padding.
struct BitmapElement {
  std::int16_t Width;
  std::int16_t Height;
  std::uint8_t Reserved[4];
};

#pragma pack(pop)

// Sizes and offsets of the file format.
static_assert(sizeof(WindowState) == 40);
static_assert(offsetof(WindowState, InkColorRef) == 0);
static_assert(offsetof(WindowState, BackColorRef) == 4);
static_assert(offsetof(WindowState, Reserved8) == 8);
static_assert(offsetof(WindowState, StateFlag) == 10);
static_assert(offsetof(WindowState, Reserved11) == 11);
static_assert(offsetof(WindowState, InsetX) == 16);
static_assert(offsetof(WindowState, InsetY) == 18);
static_assert(offsetof(WindowState, ContentW) == 20);
static_assert(offsetof(WindowState, ContentH) == 22);
static_assert(offsetof(WindowState, InsetCopyX) == 24);
static_assert(offsetof(WindowState, InsetCopyY) == 26);
static_assert(offsetof(WindowState, ListHeap) == 28);
static_assert(offsetof(WindowState, ListData) == 32);
static_assert(offsetof(WindowState, Reserved36) == 36);

static_assert(sizeof(FontWindowRecord) == 243);
static_assert(offsetof(FontWindowRecord, TypeBits) == 0);
static_assert(offsetof(FontWindowRecord, ElementCount) == 1);
static_assert(offsetof(FontWindowRecord, SourceSlot) == 3);
static_assert(offsetof(FontWindowRecord, FileName) == 4);
static_assert(offsetof(FontWindowRecord, Origin) == 47);
static_assert(offsetof(FontWindowRecord, ContentText) == 48);
static_assert(offsetof(FontWindowRecord, WinLeft) == 80);
static_assert(offsetof(FontWindowRecord, WinTop) == 84);
static_assert(offsetof(FontWindowRecord, WinWidth) == 88);
static_assert(offsetof(FontWindowRecord, WinHeight) == 90);
static_assert(offsetof(FontWindowRecord, States) == 92);
static_assert(offsetof(FontWindowRecord, States) + sizeof(WindowState) == 132);
static_assert(offsetof(FontWindowRecord, States) + 2 * sizeof(WindowState) == 172);
static_assert(offsetof(FontWindowRecord, ListBytes) == 212);
static_assert(offsetof(FontWindowRecord, RootCount) == 216);
static_assert(offsetof(FontWindowRecord, Reserved217) == 217);
static_assert(offsetof(FontWindowRecord, HBarCount) == 219);
static_assert(offsetof(FontWindowRecord, VBarCount) == 220);
static_assert(offsetof(FontWindowRecord, Bold) == 221);
static_assert(offsetof(FontWindowRecord, Reserved223) == 223);
static_assert(offsetof(FontWindowRecord, LineWidth) == 235);
static_assert(offsetof(FontWindowRecord, Reserved237) == 237);
static_assert(offsetof(FontWindowRecord, Version) == 241);

static_assert(sizeof(ElementHeader) == 16);
static_assert(offsetof(ElementHeader, Type) == 0);
static_assert(offsetof(ElementHeader, Length) == 1);
static_assert(offsetof(ElementHeader, X) == 5);
static_assert(offsetof(ElementHeader, Y) == 7);
static_assert(offsetof(ElementHeader, W) == 9);
static_assert(offsetof(ElementHeader, H) == 11);
static_assert(offsetof(ElementHeader, Kind) == 13);
static_assert(offsetof(ElementHeader, PaletteBand) == 14);
static_assert(offsetof(ElementHeader, Thickness) == 15);

static_assert(sizeof(TextElement) == 77);
static_assert(offsetof(TextElement, Text) == 0);
static_assert(offsetof(TextElement, FontSize) == 30);
static_assert(offsetof(TextElement, Weight) == 34);
static_assert(offsetof(TextElement, Italic) == 36);
static_assert(offsetof(TextElement, Underline) == 38);
static_assert(offsetof(TextElement, StrikeOut) == 40);
static_assert(offsetof(TextElement, Face) == 42);
static_assert(offsetof(TextElement, LineGraphic) == 74);
static_assert(offsetof(TextElement, OldCharSet) == 75);
static_assert(offsetof(TextElement, CharSet) == 76);

static_assert(sizeof(BitmapElement) == 8);
static_assert(offsetof(BitmapElement, Width) == 0);
static_assert(offsetof(BitmapElement, Height) == 2);
static_assert(offsetof(BitmapElement, Reserved) == 4);

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

constexpr int kWindowStateBytes = 40;
constexpr int kFontWindowRecordBytes = 243;
constexpr int kElementHeaderBytes = 16;
constexpr int kTextElementBytes = 77;
constexpr int kTextElementLength = kElementHeaderBytes + kTextElementBytes;  // 93
constexpr int kBitmapHeadBytes = 8;
constexpr int kBitmapPixelOffset = kElementHeaderBytes + kBitmapHeadBytes;  // 24

// Length of an image element of w x h pixels: 24 + 3 w h.
constexpr std::int64_t BitmapElementLength(std::int64_t w, std::int64_t h) {
  return kBitmapPixelOffset + 3 * w * h;
}

// ---------------------------------------------------------------------------
// Byte images

// Writes the 243-byte image of rec (exactly what goes to a symbol file).
void WriteRecordBytes(const FontWindowRecord& rec, std::uint8_t out[kFontWindowRecordBytes]);

// Reads a 243-byte image. Heap handles and list addresses found in the bytes
// mean nothing outside the run that wrote them, so the ListHeap and ListData
// of the initial and current states are cleared; the reader gives the window
// its own heaps. Everything else (reserved bytes and the spare state included)
// is kept as it stands so that it goes unchanged into the next save.
// Returns false, leaving rec untouched, when fewer than 243 bytes are given.
bool ReadRecordBytes(const std::uint8_t* bytes, std::size_t size, FontWindowRecord& rec);

void WriteHeaderBytes(const ElementHeader& h, std::uint8_t* out);  // 16 bytes
ElementHeader ReadHeaderBytes(const std::uint8_t* in);              // 16 bytes
void WriteTextBytes(const TextElement& t, std::uint8_t* out);       // 77 bytes
TextElement ReadTextBytes(const std::uint8_t* in);                  // 77 bytes
void WriteBitmapHeadBytes(const BitmapElement& b, std::uint8_t* out);  // 8 bytes
BitmapElement ReadBitmapHeadBytes(const std::uint8_t* in);             // 8 bytes

// ---------------------------------------------------------------------------
// Text fields: the characters, one NUL, then blanks (0x20) to the field's
// width. At most width - 1 bytes of characters are kept; a longer value is cut
// without splitting a double-byte (code page 932) character. A field never
// written is all zero and reads as an empty string.

void SetTextField(char* field, std::size_t width, std::string_view value);
std::string GetTextField(const char* field, std::size_t width);

template <std::size_t N>
void SetTextField(char (&field)[N], std::string_view value) {
  SetTextField(field, N, value);
}
template <std::size_t N>
std::string GetTextField(const char (&field)[N]) {
  return GetTextField(field, N);
}

// Longest prefix of value of at most maxBytes bytes that ends on a character
// boundary of code page 932.
std::size_t Cp932CutLength(std::string_view value, std::size_t maxBytes);

// ---------------------------------------------------------------------------
// Small record rules

// A one-byte field never overflows: a value outside 0 to 255 is not stored and
// the field keeps its old value.
inline void StoreByte(std::uint8_t& field, long value) {
  if (value >= 0 && value <= 255) field = static_cast<std::uint8_t>(value);
}

// Copies one state over another; the target keeps its own ListHeap and ListData.
void CopyState(const WindowState& from, WindowState& to);

// ContentText of a TypeBits value ("テキスト", ...), empty for 0 or above 7.
std::string_view ContentTextFor(int typeBits);
// Type code of generated names ("Symbol", "Image", ...), empty for 0 or above 7.
std::string_view TypeCodeFor(int typeBits);

// ---------------------------------------------------------------------------
// Element lists

// Result of checking an element list read from outside (a symbol file, the
// extended-symbol library) before anything walks it.
struct ListCheck {
  bool ok = false;
  std::string error;  // what is wrong, for the log; empty when ok
};

// Checks that list (size bytes) holds exactly count elements whose Length
// values sum to size: every Length at least 16, 93 for a text element,
// 24 + 3 w h with w, h >= 1 for an image element, and every element inside
// the list. Elements of other types (a graph) only need a Length inside the list.
ListCheck CheckElementList(const std::uint8_t* list, std::size_t size, int count);

}  // namespace velmora
