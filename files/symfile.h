// Symbol files: a font window's 243-byte FontWindowRecord followed by its
// current element list (the layouts are those of ground/font_records.h), read
// by the walk of the format (fontwin/symwalk.h), written and judged before a
// save; and the path and text rules of opening and saving.
//
// Everything here works on bytes in memory or a byte source, so that the
// readers can be tested and fuzzed without files or windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fontwin/symwalk.h"
#include "ground/font_records.h"

namespace velmora::files {

// ---------------------------------------------------------------------------
// Reading

// The walk of the format and its answer (fontwin/symwalk.h), by the names
// this folder has always given them.
using velmora::SymbolRefusal;
using velmora::SymbolFileRead;
using SymbolByteSource = velmora::SymbolBytes;
using velmora::ConvertLegacySymbol;
using velmora::HalfWidthLatin;
using velmora::LargestAcceptableList;

// Reads a symbol file image of `size` bytes: the walk of the format
// (WalkSymbolFile, whose rules these are) over them. Only 243 + n bytes are
// used, n being the list size at record offset 212; anything behind them is
// ignored. workCopy: the file is the work copy (the base name "WK"), which
// alone may hold image elements.
SymbolFileRead ReadSymbolFile(const std::uint8_t* data, std::size_t size, bool workCopy);

// Reads a symbol file from `src` with the answers of the reader above (which
// is this reader over bytes in memory): WalkSymbolFile, which holds no more
// than what is kept of the list and never reads what it passes over.
SymbolFileRead ReadSymbolFile(SymbolByteSource& src, bool workCopy);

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

}  // namespace velmora::files
