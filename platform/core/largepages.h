// Memory of a whole picture (a decoded picture, a window's image, an element
// list of one) is asked of the kernel in large pages where it offers them:
// such a buffer is touched once from end to end, and a 2 MB page costs the
// kernel one fault where 4 KB pages cost 512.
#pragma once
#include <cstddef>

namespace vplat {

// Buffers of at least this many bytes are worth large pages.
inline constexpr std::size_t kLargePageBufferBytes = std::size_t{4} << 20;

// Asks that the whole 2 MB pages inside [p, p + bytes) be given as large
// pages when they are first touched. Nothing for a smaller buffer, and
// nothing where the kernel has no such pages; the memory is the same either
// way, so the call can never fail the caller.
void AdviseLargePages(void* p, std::size_t bytes);

}  // namespace vplat
