// The data of the palettes, made with the program's own records and renderer:
//   - the 64 entries of the extended-symbol library ("拡張記号ライブラリ")
//     and its index ("拡張記号インデックス"): symbol files of layout 1 whose
//     element lists are laid out from the glyphs' measured ink boxes;
//   - the extended-symbol palette's picture "拡張R4.BMP" (608 x 608), each
//     entry drawn into its tile by the font-window renderer;
//   - the symbol palette's picture 手記R2 (544 x 750) with the five bands'
//     headings and their 213 characters;
//   - the icon strip HscM3 (157 x 32) and the correction dialog's panel
//     手記R1 (448 x 163, 32 bits a pixel).
//
// Everything draws through the graphics layer on the headless desktop: call
// BeginDrawing() once first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/picture.h"

namespace symbolgen {

void BeginDrawing();

// One library entry: what it shows and its symbol-file bytes.
struct Entry {
  std::string name;  // UTF-8, for the log
  std::vector<std::uint8_t> bytes;
};
std::vector<Entry> BuildLibrary();

// The library file (entries back to back) and its 512-byte index.
std::vector<std::uint8_t> LibraryBytes(const std::vector<Entry>& entries);
std::vector<std::uint8_t> IndexBytes(const std::vector<Entry>& entries);

// The 54 x 54 tile interior of one entry: the symbol drawn by the font-window
// renderer as large as fits 50 x 50 with its aspect kept, centred on white.
std::vector<std::uint32_t> RenderTile(const std::vector<std::uint8_t>& entryBytes);

vforms::Picture ExtPalettePicture(const std::vector<Entry>& entries);
vforms::Picture SymbolPalettePicture();
vforms::Picture IconStripPicture();
vforms::Picture CorrectionPanelPicture();

// Writes a picture as a BMP of 24 or 32 bits a pixel (UTF-8 disk path).
bool WriteBmp(const std::string& path, const vforms::Picture& p, int bits);

// Writes everything into the program directory `out` (UTF-8): bitmaps/手記R1,
// 手記R2, HscM3 and, beside them, 拡張R4.BMP, the library and the index.
bool WriteAll(const std::string& out, std::string* error);

}  // namespace symbolgen
