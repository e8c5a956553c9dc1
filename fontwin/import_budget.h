// The memory a picture's import may take, priced by its pixels: the budget
// that the import of a picture into a font window is held to, and with it
// the images an open of a symbol file keeps.
#pragma once
#include <cstdint>

namespace velmora {

// What the import of a picture takes a pixel at its peak, while the window
// is made: the two element lists (3 bytes each) and the window's picture (4).
// (The second list shares the first's memory when it is made, and takes its
// own only as it is written, by an edit of the window: priced as its own.)
// The steps before (the decoded picture, written to the work BMP from where
// it is held; the mapped work BMP, from which the first list is written)
// each hold less and are given back first. Only a
// JPEG decoder that gathers the whole picture's coefficients (2 bytes a
// pixel for each component, in blocks of up to 32 x 32 pixels) beside the 3
// bytes of its picture may hold more: a progressive CMYK file, 11 a pixel.
constexpr std::int64_t kImportBytesPerPixel = 10;
constexpr std::int64_t kMaxImportBytes = std::int64_t{512} << 20;
// What the running program holds of its own beside an import: about 158 MB
// when it has just started in its window (the graphics and font libraries
// mapped, the screen buffers and the symbol pictures), and some 12 MB more
// in the import's own small buffers and the decoders' working rows, with a
// margin for the windows and work the user has open.
constexpr std::int64_t kImportReserveBytes = std::int64_t{192} << 20;
constexpr std::int64_t kImportBudgetBytes = kMaxImportBytes - kImportReserveBytes;
// The most pixels imported at kImportBytesPerPixel: 33,554,432 (5792 x 5792
// and a little more; 32767 x 1024).
constexpr std::int64_t kMaxImportPixels = kImportBudgetBytes / kImportBytesPerPixel;

}  // namespace velmora
