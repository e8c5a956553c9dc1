// The graphics layer's BMP reader on arbitrary file bytes: parsed in memory
// and loaded from a file through LoadImageA (at its own size and scaled).
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/dibformat.h"
#include "platform/gdi/gdi32.h"
#include "tests/fuzz/fuzz_support.h"

using namespace vplat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vplat::gdi::DibFormat f;
  std::vector<std::uint32_t> px;
  if (vplat::gdi::ParseBmp(data, size, f, px)) {
    if (f.width < 1 || f.height < 1 || px.size() != static_cast<std::size_t>(f.width) * f.height) std::abort();
  }
  static const std::string path = fuzz::Scratch().Path() + "/in.bmp";
  fuzz::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  for (int side : {0, 3}) {
    HBITMAP h = static_cast<HBITMAP>(LoadImageA(0, path.c_str(), IMAGE_BITMAP, side, side, LR_LOADFROMFILE));
    if (h) DeleteObject(h);
  }
  return 0;
}
