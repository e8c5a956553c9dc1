// PNG output of the framebuffer (and of any surface) through libpng.
#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/desktop/desktop.h"

namespace vplat {

// Writes a surface as an 8-bit RGB PNG, one converted row at a time from top to bottom, and
// returns true only once the file has closed without error. Failures after the file is opened
// close and delete it, so no half-written image stays behind; an empty surface fails before any
// file is made.
bool SaveSurfacePng(const Surface& s, const std::string& path) {
  if (s.width <= 0 || s.height <= 0) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(path.c_str());
    return false;
  }
  // Built before setjmp, so a libpng error that jumps back there still finds the buffer whole and
  // the return frees it.
  std::vector<png_byte> row(static_cast<size_t>(s.width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      std::uint32_t p = s.At(x, y);
      // The top byte is dropped: 0x00FF8040 becomes FF 80 40.
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only here, so a full disk can first show in fclose.
  bool ok = std::fclose(f) == 0;
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool SaveScreenshot(const std::string& path) { return SaveSurfacePng(Screen(), path); }

}  // namespace vplat
