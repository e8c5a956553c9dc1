// Checks a screenshot of the started program: the main form at (163, 164),
// the main-menu panel in its left 216 pixels, the drawing window at
// (313, 228) with the recognition icon in its caption, the grid paper, and
// the two status bars along the bottom of both windows.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel
  unsigned Pixel(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];  // 0xRRGGBB
  }
};

bool Load(const char* path, Shot& s) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path)) return false;
  img.format = PNG_FORMAT_RGB;
  s.w = static_cast<int>(img.width);
  s.h = static_cast<int>(img.height);
  s.rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, s.rgb.data(), 0, nullptr) != 0;
}

int failures = 0;

void Expect(bool ok, const std::string& what, unsigned got) {
  if (!ok) {
    std::printf("FAIL: %s (pixel 0x%06X)\n", what.c_str(), got);
    ++failures;
  }
}

bool Paper(unsigned c) {
  const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return (r == g && g == b && r >= 228 && r <= 236) || c == 0x808080;
}

}  // namespace

int main(int argc, char** argv) {
  Shot s;
  if (argc != 2 || !Load(argv[1], s)) {
    std::printf("FAIL: cannot read the screenshot\n");
    return 1;
  }
  if (s.w != 1280 || s.h != 1024) {
    std::printf("FAIL: screen %dx%d\n", s.w, s.h);
    return 1;
  }
  const unsigned desktop = s.Pixel(5, 5);
  // The main form: its outer corner at (163, 164), 869 x 619.
  Expect(s.Pixel(162, 300) == desktop, "left of the main form is the desktop", s.Pixel(162, 300));
  Expect(s.Pixel(163, 300) != desktop, "the main form's left edge at x 163", s.Pixel(163, 300));
  Expect(s.Pixel(600, 163) == desktop, "above the main form is the desktop", s.Pixel(600, 163));
  Expect(s.Pixel(1031, 300) != desktop, "the main form's right edge at x 1031", s.Pixel(1031, 300));
  Expect(s.Pixel(1032, 300) == desktop, "right of the main form is the desktop", s.Pixel(1032, 300));
  Expect(s.Pixel(600, 783) == desktop, "below the main form is the desktop", s.Pixel(600, 783));
  // The panel: its colour &HAAE8EE below its two groups.
  Expect(s.Pixel(213, 600) == 0xEEE8AA, "the panel's colour at the main form's left", s.Pixel(213, 600));
  // Grid paper right of the drawing window, on the main form.
  int paper = 0;
  for (int y = 300; y < 700; ++y) paper += Paper(s.Pixel(960, y));
  Expect(paper == 400, "grid paper on the main form's work area", s.Pixel(960, 300));
  // The drawing window: outer corner (313, 228), 588 x 500, grid paper inside.
  paper = 0;
  for (int y = 300; y < 650; ++y) paper += Paper(s.Pixel(600, y));
  Expect(paper == 350, "grid paper in the drawing window", s.Pixel(600, 300));
  // The recognition icon: pixel (5, 0) of the icon at (116, 8) of the window.
  Expect(s.Pixel(313 + 121, 228 + 8) == 0xFFD84F, "the recognition icon in the drawing window's caption",
         s.Pixel(313 + 121, 228 + 8));
  // The status bars: a band that is not paper just above each window's bottom edge.
  Expect(!Paper(s.Pixel(960, 164 + 619 - 12)), "the main form's status bar", s.Pixel(960, 164 + 619 - 12));
  Expect(!Paper(s.Pixel(600, 228 + 500 - 12)), "the drawing window's status bar", s.Pixel(600, 228 + 500 - 12));
  Expect(Paper(s.Pixel(600, 228 + 500 - 40)), "paper above the drawing window's status bar", s.Pixel(600, 228 + 500 - 40));
  if (failures) return 1;
  std::printf("screenshot checked\n");
  return 0;
}
