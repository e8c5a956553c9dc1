// Symbol files: a font window's 243-byte FontWindowRecord followed by its
// current element list (the layouts are those of ground/font_records.h), the
// conversion of the older list layout (versions 0 and -1), and the path and
// text rules of opening and saving.
//
// Everything here works on bytes in memory, so that the readers can be tested
// and fuzzed without files or windows. Bytes from a file are checked before
// anything walks them: a file that does not hold what its record announces is
// refused with a reason, never read out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/font_records.h"

namespace velmora::files {

// ---------------------------------------------------------------------------
// Reading

// Why a symbol file was refused, in the terms the user is told.
enum class SymbolRefusal {
  None,
  Unreadable,   // the file cannot be read
  Short,        // fewer bytes than the record and the list it announces
  Record,       // a negative list size, an unknown layout version, no elements
  Elements,     // elements that do not match the list, or of an unknown type
  Geometry,     // boxes or character sizes out of range
  TooMuchDrawing,  // more drawing than a window can be made of in an open
  Legacy,       // an older-layout list that cannot be converted
  Images,       // image elements in a file that may not hold them (not damage)
  NoStorage,    // no memory for the element lists
  NotDrawable,  // nothing could be drawn from the elements
};

struct SymbolFileRead {
  bool ok = false;
  bool imageRefused = false;   // a usable file refused only for its image elements
  SymbolRefusal refusal = SymbolRefusal::None;
  std::string error;           // why the file was refused (for the log)
  FontWindowRecord rec{};      // the record as it is to be used (valid when ok)
  std::vector<std::uint8_t> list;  // the element list in the current layout
};

// Reads a symbol file image of `size` bytes. Only 243 + n bytes are used, n
// being the list size at record offset 212; anything behind them is ignored.
// Refused: fewer bytes than that, a negative n, a version other than 1, 0 and
// -1, no elements, element lengths that do not match the list (93 for a
// character, 24 + 3 w h with w, h >= 1 for an image, other types not at all),
// boxes outside -16000 .. 16000 or character sizes outside 0 .. 4000 pixels,
// a list that asks for more drawing than DrawingWorkFits allows, and a
// current-layout file with image elements unless workCopy (the base name
// "WK"). Which kinds of element a file holds is decided by the elements
// walked, not by the record's type bits, which are set from them. Versions 0
// and -1 are converted (ConvertLegacySymbol). On success the record has version
// 1, origin 2 (4 for the work copy, 1 after a conversion), source slot 0, list
// size = list.size(), type bits of its elements and no heap handles.
//
// Before anything walks the list, its announced size is judged against the
// largest list the record's element count can make up (LargestAcceptableList)
// and refused as a damaged record when it is larger.
SymbolFileRead ReadSymbolFile(const std::uint8_t* data, std::size_t size, bool workCopy);

// The bytes of a symbol file on disk as ReadSymbolFile below takes them: its
// size, and its bytes from the start in order, piece by piece.
class SymbolByteSource {
 public:
  virtual ~SymbolByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // The next n bytes into out; out null passes them over. False when they
  // cannot be read.
  virtual bool Read(std::uint8_t* out, std::size_t n) = 0;
  // Asked after every piece read or passed over (`bytes` long): false stops
  // the read (the open's deadline has passed).
  virtual bool GoOn(std::size_t bytes) = 0;
};

// Reads a symbol file from `src` with the answers of the reader above (which
// is this reader over bytes in memory), holding no more than what is kept of
// the list: the record is judged before any of the list is read, the list is
// read one element at a time with each element's header checked before its
// payload (a list that goes wrong stops at its first bad element), the
// pixels of image elements in a file that may not hold them and of older
// line-shaped images (which become roots and bars by their header alone)
// are passed over unread, an image whose pixels are kept is refused from its
// header when its box or its pixels are beyond any drawing the bound takes,
// and the bytes behind the elements of an older list are never read. A read
// that src stops or cannot make is refused as Unreadable. Allocation
// failures are the caller's (std::bad_alloc).
SymbolFileRead ReadSymbolFile(SymbolByteSource& src, bool workCopy);

// The largest element list that `count` elements of the layout `version`
// (1 current, 0 and -1 older) can make up in an acceptable file: the list
// bound of the drawing (LargestListBytes, fontwin/drawing_work.h), which
// holds at every element count.
std::uint64_t LargestAcceptableList(int count, int version);

// Converts an element list of the older layout into the current one and
// rebuilds the record's type bits, origin (1), counts of roots and bars, bold
// flag (-1) and list size. Character elements become bold, Latin letters
// italic "Times New Roman", other text "MS UI Gothic"; "√", bars and line-
// shaped images become roots and bars; 4-byte pixels become 3-byte ones.
// Returns false (rec and out unspecified) when an older element does not lie
// inside the list, is of another type, is too short for its payload or
// longer than its kind holds (93 bytes for a character, 24 + 4 w h for an
// image), or when the converted list would not fit 32 bits.
bool ConvertLegacySymbol(FontWindowRecord& rec, const std::uint8_t* list, std::size_t size,
                       std::vector<std::uint8_t>& out, std::string* error = nullptr);

// ---------------------------------------------------------------------------
// Writing

// The bytes of the symbol file of a window: a copy of its record with version
// 1, slot 0 replaced by slot 1, source slot 0 and no heap handles, then the
// `listBytes` bytes of the current list.
std::vector<std::uint8_t> SymbolFileBytes(const FontWindowRecord& rec, const std::uint8_t* list,
                                          std::size_t listBytes);

// What the reader above says of the symbol file a save would write for a
// window of record `rec` and current list `list` (listBytes bytes), judged
// in place, without the file's bytes being made: ok when it would be read
// back; else the refusal and its reason, as ReadSymbolFile(SymbolFileBytes(
// rec, list, listBytes), ..., false) would give them. The list is not kept.
SymbolFileRead JudgeSavedSymbolFile(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes);

// Whether a window of record `rec` and current list `list` (listBytes
// bytes), once saved, opens again as the window it is: None when it does
// (from its symbol file, which the reader above takes; or, for a window
// holding image elements, from its picture, which an open imports in place
// of a symbol file that holds them); else why the reader would refuse its
// symbol file, with the reader's reason in `error`.
SymbolRefusal ReopenRefusal(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes,
                            std::string* error = nullptr);

// The file-name field (43 bytes) as saving writes it: the name, one NUL and
// blanks; a name of 43 bytes or more fills the field with its first 43 bytes
// and no NUL (a double-byte character that would be split is left out and its
// place blank).
void SetFileNameField(FontWindowRecord& rec, std::string_view nameAndExt);

// ---------------------------------------------------------------------------
// Paths (code page 932, "\" separators; a trail byte 0x5C is not one)

struct SplitPath {
  std::string dir;   // up to and including the last separator ("" when none)
  std::string base;  // the file name without its extension
  std::string ext;   // from the last "." of the file name, the point included ("" when none)
};
SplitPath Split(std::string_view path);

// ASCII letters lowered, double-byte characters untouched.
std::string LowerAscii(std::string_view s);

// Where the extension of a file to open leads (position in the import table).
enum class ImportRoute { Bmp, Jpeg, Png, Gif, Refused };
ImportRoute ClassifyImageExtension(std::string_view ext);

// The formats saving writes, by extension.
enum class SaveFormat { Bmp, Jpeg, Png, Gif, Refused };
SaveFormat ClassifySave(std::string_view ext);

// The clipboard text of a saved path: every "\" becomes "/", except the second
// byte of a double-byte character.
std::string ClipboardPathText(std::string_view path);

// Full-width Latin letters, digits and signs (and the ideographic blank) as
// their single-byte characters; everything else unchanged.
std::string HalfWidthLatin(std::string_view cp932);

}  // namespace velmora::files
