// Reads a screenshot PNG back and compares it with the screen it was taken
// of, pixel by pixel: a screenshot check that looks at the picture, not at
// the size of its file.
#pragma once
#include <png.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

namespace testshot {

// Empty when the file cannot be read as a PNG; pixels 0x00RRGGBB, top row first.
inline std::vector<std::uint32_t> ReadPng(const std::string& path, int& width, int& height) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  img.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  std::vector<std::uint32_t> px(rgb.size() / 3);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  return px;
}

// "" when the file shows exactly the screen; else what differs.
inline std::string DiffersFromScreen(const std::string& path) {
  int w = 0, h = 0;
  const std::vector<std::uint32_t> px = ReadPng(path, w, h);
  const vplat::Surface& s = vplat::Screen();
  if (px.empty()) return "cannot read " + path;
  if (w != s.width || h != s.height) {
    std::ostringstream m;
    m << "screenshot " << w << "x" << h << ", screen " << s.width << "x" << s.height;
    return m.str();
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[static_cast<std::size_t>(y) * w + x] != (s.At(x, y) & 0xFFFFFFu)) {
        std::ostringstream m;
        m << "pixel " << x << "," << y << ": file " << std::hex << px[static_cast<std::size_t>(y) * w + x]
          << ", screen " << (s.At(x, y) & 0xFFFFFFu);
        return m.str();
      }
  return "";
}

}  // namespace testshot
