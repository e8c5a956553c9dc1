// Surface resizing.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/desktop/surface.h"

namespace vplat {

namespace {

// The pages of a large surface's new storage are had from the kernel in one
// call before its rows are written, instead of a fault for each 4 KB as the
// rows first reach it: the same pages, zeroed once by the kernel either way.
// A kernel that does not know the request leaves them to come in as written.
void TakePagesAtOnce(const std::uint32_t* data, std::size_t count) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::size_t kFrom = std::size_t{4} << 20;  // a smaller surface gains too little for the call
  const std::size_t bytes = count * sizeof(std::uint32_t);
  if (bytes < kFrom) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (begin + page - 1) & ~(page - 1), to = (begin + bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)count;
#endif
}

}  // namespace

void Surface::Resize(int w, int h, std::uint32_t fill) { Resize(w, h, fill, Cover{}); }

// The new pixels are put together row by row at the end of storage reserved
// for them, so that each is written once: kept, covered or filled.
void Surface::Resize(int w, int h, std::uint32_t fill, const Cover& cover) {
  w = std::max(0, w);
  h = std::max(0, h);
  if (w == width && h == height) return;
  const int cl = std::clamp<int>(cover.rect.left, 0, w), cr = std::clamp<int>(cover.rect.right, cl, w);
  const int ct = std::clamp<int>(cover.rect.top, 0, h), cb = std::clamp<int>(cover.rect.bottom, ct, h);
  const bool covered = cover.append && cl < cr && ct < cb;
  std::vector<std::uint32_t> next;
  next.reserve(static_cast<size_t>(w) * h);
  TakePagesAtOnce(next.data(), next.capacity());
  const int cw = std::min(w, width), ch = std::min(h, height);
  // Pixels [x0, x1) of row y as they were, and the fill beyond the old
  // surface.
  auto keep = [&](int y, int x0, int x1) {
    int k = x0;
    if (y < ch && x0 < cw) {
      k = std::min(cw, x1);
      const std::uint32_t* row = px.data() + static_cast<size_t>(y) * width;
      next.insert(next.end(), row + x0, row + k);
    }
    if (k < x1) next.insert(next.end(), static_cast<size_t>(x1 - k), fill);
  };
  for (int y = 0; y < h; ++y) {
    if (!covered || y < ct || y >= cb) {
      keep(y, 0, w);
      continue;
    }
    keep(y, 0, cl);
    const size_t at = next.size(), want = at + static_cast<size_t>(cr - cl);
    cover.append(next, y, cl, cr);
    if (next.size() != want) next.resize(want, fill);  // the row keeps its width whatever was added
    keep(y, cr, w);
  }
  px.swap(next);
  width = w;
  height = h;
}

}  // namespace vplat
