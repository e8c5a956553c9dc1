// The size of a picture as its file's header gives it, read before anything
// is decoded: the width and height the image library decodes a PNG, JPEG or
// GIF file at (for a GIF the logical screen, grown to hold its first frame,
// as the library does).
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/symfile.h"

namespace velmora::files {

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // For a JPEG whose decoder holds the coefficients of the whole picture
  // while it decodes (a progressive file, or one whose first scan holds fewer
  // than all its components): the frame's component count; else 0.
  int heldComponents = 0;
};

// The most components a frame the decoder reads may have; a frame whose
// header is cut before its count is taken to have as many.
constexpr int kMaxJpegComponents = 10;

// False when the bytes do not begin as a file of the route's format does, end
// before its size is given, or (for a JPEG) hold before the frame a segment
// the decoder refuses; the size may still be 0 where the header says so (the
// decoder refuses such a file too).
bool PictureSizeOf(ImportRoute route, const std::uint8_t* data, std::size_t size, PictureSize& out);

}  // namespace velmora::files
