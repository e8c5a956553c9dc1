#include "files/picsize.h"

#include <algorithm>
#include <cstring>

namespace velmora::files {

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }
std::uint32_t Le16(const std::uint8_t* p) { return (std::uint32_t{p[1]} << 8) | p[0]; }

// PNG: the signature, then the IHDR chunk, which must come first.
bool PngSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  out.width = Be32(d + 16);
  out.height = Be32(d + 20);
  return true;
}

// JPEG: the markers from the start of image to the first start of frame,
// walked as the decoder walks them (bytes other than 0xFF before a marker
// and fill bytes are passed over, 0xFF 0x00 is no marker, a standalone
// marker has no length); a scan, an end of image or a second start of image
// before any frame ends the walk.
bool JpegSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  if (n < 2 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t pos = 2;
  for (;;) {
    std::uint8_t marker = 0;
    while (marker == 0) {
      while (pos < n && d[pos] != 0xFF) ++pos;
      while (pos < n && d[pos] == 0xFF) ++pos;
      if (pos >= n) return false;
      marker = d[pos++];
    }
    const bool frame = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Length, precision, then the height and the width.
      if (n - pos < 7) return false;
      out.height = Be16(d + pos + 3);
      out.width = Be16(d + pos + 5);
      return true;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // standalone
    if (n - pos < 2) return false;
    const std::uint32_t length = Be16(d + pos);
    if (length < 2 || n - pos < length) return false;
    pos += length;
  }
}

// GIF: the logical screen, then the records before the first image
// descriptor (extensions with their sub-blocks); the picture holds the
// screen and the first frame placed on it.
bool GifSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  if (n < 13 || std::memcmp(d, "GIF", 3) != 0) return false;
  const std::int64_t screenW = Le16(d + 6), screenH = Le16(d + 8);
  std::size_t pos = 13;
  if (d[10] & 0x80) pos += 3u * (2u << (d[10] & 7));
  for (;;) {
    if (pos >= n) return false;
    const std::uint8_t record = d[pos++];
    if (record == 0x2C) {
      if (n - pos < 8) return false;
      const std::int64_t left = Le16(d + pos), top = Le16(d + pos + 2);
      out.width = std::max(screenW, left + Le16(d + pos + 4));
      out.height = std::max(screenH, top + Le16(d + pos + 6));
      return true;
    }
    if (record != 0x21) return false;  // the trailer, or no record at all
    if (pos >= n) return false;
    ++pos;  // the extension's label
    for (;;) {
      if (pos >= n) return false;
      const std::size_t block = d[pos++];
      if (block == 0) break;
      if (n - pos < block) return false;
      pos += block;
    }
  }
}

}  // namespace

bool PictureSizeOf(ImportRoute route, const std::uint8_t* data, std::size_t size, PictureSize& out) {
  out = PictureSize{};
  if (data == nullptr) return false;
  switch (route) {
    case ImportRoute::Png: return PngSize(data, size, out);
    case ImportRoute::Jpeg: return JpegSize(data, size, out);
    case ImportRoute::Gif: return GifSize(data, size, out);
    case ImportRoute::Bmp:
    case ImportRoute::Refused: break;
  }
  return false;
}

}  // namespace velmora::files
