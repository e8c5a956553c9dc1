// The memory a piece of work that takes in outside data (a picture's import,
// the images of a symbol file) may hold beside the running program.
#pragma once
#include <cstdint>

namespace velmora {

constexpr std::int64_t kMaxImportBytes = std::int64_t{512} << 20;
// What the running program holds of its own beside an import: about 158 MB
// when it has just started in its window (the graphics and font libraries
// mapped, the screen buffers and the symbol pictures), and some 12 MB more
// in the import's own small buffers and the decoders' working rows, with a
// margin for the windows and work the user has open.
constexpr std::int64_t kImportReserveBytes = std::int64_t{192} << 20;
constexpr std::int64_t kImportBudgetBytes = kMaxImportBytes - kImportReserveBytes;

}  // namespace velmora
