// Making the record of a new font window: the record set-up with its two
// private heaps, the default text attributes, and the element list built
// from recognised character boxes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/font_records.h"

namespace velmora {

// Resets the font variables and the payload under construction (ElemText) to
// the default "ＭＳ 明朝", character set 128, weight, italic, underline and
// strike-out 0.
void SetDefaultTextAttributes();

// Sets up WinRec[NextWinIdx] for n text elements of 93 bytes: CurWin =
// NextWinIdx, black on white, ElemHdr type 1 length 93, the default text
// attributes, TypeBits 0, ElementCount n, ListBytes 93 n, Bold 0, and for the
// initial and the current state a private heap holding one zero-filled block
// of ListBytes bytes. Returns false when a heap or block cannot be had (the
// record then holds no heaps and the window cannot be made).
bool InitFontWindowRecord(int n);

// One recognised character and its box, in drawing-window pixels relative
// to the selection (the ink window's offset already added).
struct CharBoxInput {
  std::string text;  // code page 932, one character
  int x = 0, y = 0, w = 0, h = 0;
};

// The character boxes of one ink window as the recognition dialog stores
// them: `count` records of 40 bytes (candidate 0 at offset 0, 4 bytes up to
// its NUL; x, y, w, h int16 at 24, 26, 28, 30), moved by the ink window's
// offset within the selection. At most 301 boxes are taken; records past
// `size` bytes are not read.
constexpr int kCharBoxBytes = 40;
constexpr int kMaxCharBoxes = 301;
std::vector<CharBoxInput> CharBoxesOf(const std::uint8_t* boxes, std::size_t size, int count, int offX, int offY);

// Builds the element lists of a new window from character boxes: one 93-byte
// element a box (characters in italic "Times New Roman" or "MS UI Gothic",
// roots and bars as their line graphics), the sizes equalised, the initial
// list copied over the current one. Leaves CurWin naming the record and
// NextWinIdx unchanged; InkColor black, BackColor white.
bool BuildFontWindowFromBoxes(const std::vector<CharBoxInput>& boxes);

// Host bytes of a state's element list, or null when the record's heap
// address does not hold ListBytes bytes (an empty list, or handles that
// mean nothing in this run).
std::uint8_t* ListBytesOf(const FontWindowRecord& rec, int state);

// The element lists of a new window from the working character boxes of the
// ink windows SelList[0 .. SelCount - 1], each moved by its offset in the
// selection (BuildFontWindowFromBoxes). Ink windows whose boxes cannot be
// read contribute none. Defined where the ink-window records exist.
bool BuildFontWindowFromCharBoxes();

// Releases both element heaps of a window record (and zeroes its handles).
void FreeFontWindowHeaps(FontWindowRecord& rec);

}  // namespace velmora
