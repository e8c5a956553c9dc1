#include "files/picsize.h"

#include <algorithm>
#include <cstring>

#include "platform/core/cputime.h"

namespace velmora::files {

namespace {

std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }
std::uint32_t Le16(const std::uint8_t* p) { return (std::uint32_t{p[1]} << 8) | p[0]; }

// A file of millions of tiny segments or blocks before its picture takes
// the walk a while: it gives up past the thread's deadline of processor
// time, asked every so many of them.
constexpr unsigned kSegmentsBetweenChecks = 4096;

// PNG: the signature, then the IHDR chunk, which must come first: the width
// and the height.
bool PngSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n < 24 || std::memcmp(d, kSignature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return false;
  out.width = Be32(d + 16);
  out.height = Be32(d + 20);
  return true;
}

// The next marker of a JPEG from pos, walked as the decoder walks them: bytes
// other than 0xFF before a marker and fill bytes are passed over, and 0xFF
// 0x00 is no marker. 0 when the bytes end first.
std::uint8_t NextJpegMarker(const std::uint8_t* d, std::size_t n, std::size_t& pos) {
  std::uint8_t marker = 0;
  while (marker == 0) {
    const void* ff = pos < n ? std::memchr(d + pos, 0xFF, n - pos) : nullptr;
    pos = ff != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - d) : n;
    while (pos < n && d[pos] == 0xFF) ++pos;
    if (pos >= n) return 0;
    marker = d[pos++];
  }
  return marker;
}

// Passes over the segment of a marker that is neither a frame nor a scan, as
// the decoder does: a standalone marker (a restart, TEM) has no length; the
// application segments, comments and DNL are skipped by their length less its
// own two bytes, and a length below 2 skips nothing more; the tables must be
// at least their length field long. False on any other marker or a segment
// the bytes end in: the decoder refuses such a file.
bool SkipJpegSegment(std::uint8_t marker, const std::uint8_t* d, std::size_t n, std::size_t& pos) {
  if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) return true;
  const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC;
  const bool table = marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD;
  if (!skipped && !table) return false;
  if (n - pos < 2) return false;
  const std::uint32_t length = Be16(d + pos);
  if (length < 2) {
    if (table) return false;
    pos += 2;
    return true;
  }
  if (n - pos < length) return false;
  pos += length;
  return true;
}

// JPEG: the markers from the start of image to the first start of frame. A
// marker the decoder does not know, a frame of a process it does not decode,
// a scan, an end of image or a second start of image before any frame ends
// the walk. Past the frame, the walk goes on to the first scan: a progressive
// frame, or a first scan that holds fewer than all the frame's components,
// means the decoder gathers the whole picture's coefficients before it gives
// a row. Where the walk cannot tell, the frame is taken for one that does.
bool JpegSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  if (n < 2 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t pos = 2;
  for (unsigned segments = 1;; ++segments) {
    if (segments % kSegmentsBetweenChecks == 0 && vplat::PastCpuDeadline()) return false;
    const std::uint8_t marker = NextJpegMarker(d, n, pos);
    if (marker == 0) return false;
    // Baseline, extended, progressive and their arithmetic-coded forms.
    const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
    if (!frame) {
      if (!SkipJpegSegment(marker, d, n, pos)) return false;
      continue;
    }
    // Length, precision, the height, the width, then the component count.
    if (n - pos < 7) return false;
    out.height = Be16(d + pos + 3);
    out.width = Be16(d + pos + 5);
    const int components = n - pos < 8 ? kMaxJpegComponents : d[pos + 7];
    out.heldComponents = components;
    if (marker == 0xC2 || marker == 0xCA) return true;
    const std::uint32_t length = Be16(d + pos);
    if (length < 2 || n - pos < length) return true;
    pos += length;
    for (;;) {
      const std::uint8_t next = NextJpegMarker(d, n, pos);
      if (next == 0xDA) {
        // The scan's length, then its component count.
        if (n - pos >= 3 && d[pos + 2] >= components) out.heldComponents = 0;
        return true;
      }
      if (next == 0 || !SkipJpegSegment(next, d, n, pos)) return true;
    }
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
  unsigned blocks = 0;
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
      if (++blocks % kSegmentsBetweenChecks == 0 && vplat::PastCpuDeadline()) return false;
      if (pos >= n) return false;
      const std::size_t block = d[pos++];
      if (block == 0) break;
      if (n - pos < block) return false;
      pos += block;
    }
  }
}

// BMP: the 40-byte info header after the 14-byte file header, with a size
// of at least 1 x 1 (a bottom-up picture; the reader takes no other).
bool BmpSize(const std::uint8_t* d, std::size_t n, PictureSize& out) {
  if (n < 26) return false;
  std::uint32_t headerBytes;
  std::int32_t w, h;
  std::memcpy(&headerBytes, d + 14, 4);
  std::memcpy(&w, d + 18, 4);
  std::memcpy(&h, d + 22, 4);
  if (headerBytes != 40 || w < 1 || h < 1) return false;
  out.width = w;
  out.height = h;
  return true;
}

}  // namespace

bool PictureSizeOf(ImportRoute route, const std::uint8_t* data, std::size_t size, PictureSize& out) {
  out = PictureSize{};
  if (data == nullptr) return false;
  switch (route) {
    case ImportRoute::Png: return PngSize(data, size, out);
    case ImportRoute::Jpeg: return JpegSize(data, size, out);
    case ImportRoute::Gif: return GifSize(data, size, out);
    case ImportRoute::Bmp: return BmpSize(data, size, out);
    case ImportRoute::Refused: break;
  }
  return false;
}

}  // namespace velmora::files
