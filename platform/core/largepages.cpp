/*
 * Asks for large pages over the aligned middle of a big buffer, ignoring madvise's result because
 * it is only a hint.
 */
#include "platform/core/largepages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vplat {

void AdviseLargePages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (p == nullptr || bytes < kLargePageBufferBytes) return;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  // Start rounds up and end down: a buffer spanning 1 MB to 7 MB is advised from 2 MB to 6 MB.
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(p) + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kLargePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace vplat
