// Fuzz target: a BMP file as the image import maps it (MapBmpFile, UnmapBmpFile) and reads
// its pixels back as 24-bit rows. The bytes are written to a file of their
// own; whatever they hold, the mapping either refuses them or the rows come
// back at the picture's size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/image.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string FilePath() {
  static const std::string path = fuzz::Scratch().Path() + "/input.bmp";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = FilePath();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  velmora::files::MappedBmp bmp;
  if (velmora::files::MapBmpFile(bmp, path)) {
    const auto& h = bmp.Layout().info.bmiHeader;
    // Large pictures are checked by their headers only: reading millions of
    // pixels per input would only slow the search down.
    if (static_cast<std::int64_t>(h.biWidth) * h.biHeight <= (1 << 20)) {
      velmora::files::ImageRowSet rows;
      if (velmora::files::ReadBmpRows(0, bmp, rows)) {
        std::vector<std::uint8_t> out(3 * static_cast<std::size_t>(h.biWidth) * h.biHeight);
        if (rows.width != h.biWidth || rows.height != h.biHeight ||
            !velmora::files::CopyImageRows(rows, out.data(), 3 * static_cast<std::size_t>(h.biWidth)))
          std::abort();
      }
    }
  }
  velmora::files::UnmapBmpFile(bmp);
  std::remove(path.c_str());
  return 0;
}
