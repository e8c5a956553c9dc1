// Small element lists and records for the symbol-file tests, and the bytes of
// small BMP files.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ground/font_records.h"
#include "tests/support/text_element.h"

namespace filestest {

using Bytes = std::vector<std::uint8_t>;

inline void Put(Bytes& b, const void* p, std::size_t n) {
  const auto* s = static_cast<const std::uint8_t*>(p);
  b.insert(b.end(), s, s + n);
}

// A 93-byte character element.
inline Bytes TextElementBytes(std::string_view text, int x, int y, int w, int h, int kind = 0,
                              std::int16_t weight = 0, std::uint8_t oldCharSet = 0) {
  velmora::TextElement t{};
  velmora::SetTextField(t.Text, text);
  t.FontSize = 22.0f;
  t.Weight = weight;
  t.Underline = 1;
  velmora::SetTextField(t.Face, "Times New Roman");
  t.OldCharSet = oldCharSet;
  t.CharSet = 0;
  return progstart::TextElementRecord(progstart::TextHeader(x, y, w, h, static_cast<std::uint8_t>(kind), 0), t);
}

// A character element's bytes with another font size.
inline Bytes WithFontSize(Bytes element, float size) {
  std::memcpy(element.data() + velmora::kElementHeaderBytes + offsetof(velmora::TextElement, FontSize), &size,
              sizeof size);
  return element;
}

// `n` copies of an element back to back.
inline Bytes Repeated(const Bytes& element, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), element.begin(), element.end());
  return out;
}

// An image element of w x h pixels of `bytesPerPixel` bytes each (3 in the
// current layout, 4 in the older one), filled from `pixel`.
inline Bytes ImageElementBytes(int w, int h, int bytesPerPixel, const Bytes& pixel, int x = 0, int y = 0) {
  velmora::ElementHeader hdr{};
  hdr.Type = velmora::kTypeBitmap;
  hdr.Length = 24 + bytesPerPixel * w * h;
  hdr.X = static_cast<std::int16_t>(x);
  hdr.Y = static_cast<std::int16_t>(y);
  hdr.W = static_cast<std::int16_t>(w);
  hdr.H = static_cast<std::int16_t>(h);
  hdr.Kind = velmora::kKindImageFile;
  Bytes b(16);
  velmora::WriteHeaderBytes(hdr, b.data());
  velmora::BitmapElement head{};
  head.Width = static_cast<std::int16_t>(w);
  head.Height = static_cast<std::int16_t>(h);
  Put(b, &head, sizeof head);
  for (int i = 0; i < w * h; ++i) Put(b, pixel.data(), static_cast<std::size_t>(bytesPerPixel));
  return b;
}

// The header and head of an image element announcing w x h pixels of
// `bytesPerPixel` bytes, in a box of boxW x boxH at (x, y), without its
// pixels (its length counts them all the same).
inline Bytes ImageHead(int w, int h, int bytesPerPixel, int boxW, int boxH, int x = 0, int y = 0) {
  velmora::ElementHeader hdr{};
  hdr.Type = velmora::kTypeBitmap;
  hdr.Length = static_cast<std::int32_t>(24 + std::int64_t{bytesPerPixel} * w * h);
  hdr.X = static_cast<std::int16_t>(x);
  hdr.Y = static_cast<std::int16_t>(y);
  hdr.W = static_cast<std::int16_t>(boxW);
  hdr.H = static_cast<std::int16_t>(boxH);
  hdr.Kind = velmora::kKindImageFile;
  Bytes b(24, 0);
  velmora::WriteHeaderBytes(hdr, b.data());
  velmora::BitmapElement head{};
  head.Width = static_cast<std::int16_t>(w);
  head.Height = static_cast<std::int16_t>(h);
  std::memcpy(b.data() + 16, &head, sizeof head);
  return b;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A record for `list`: its count, size, type bits and version; black on white.
inline velmora::FontWindowRecord RecordFor(const Bytes& list, int count, std::uint8_t typeBits,
                                           std::int16_t version = 1) {
  velmora::FontWindowRecord r{};
  r.TypeBits = typeBits;
  r.ElementCount = static_cast<std::int16_t>(count);
  r.ListBytes = static_cast<std::int32_t>(list.size());
  r.Version = version;
  for (int i = 0; i < 2; ++i) r.States[i].BackColorRef = 0xFFFFFF;
  return r;
}

// The file image: 243 record bytes, then the list as it stands.
inline Bytes FileOf(const velmora::FontWindowRecord& rec, const Bytes& list) {
  Bytes out(velmora::kFontWindowRecordBytes);
  velmora::WriteRecordBytes(rec, out.data());
  out.insert(out.end(), list.begin(), list.end());
  return out;
}

// A current-layout symbol file of `listBytes` list bytes whose first element,
// of type `type`, takes all of the list but `after` (the elements that follow
// it, `count` elements in all): `head` is the record and that element's
// header; a hole follows up to `after`, which ends the file at `size`.
struct LongElementFile {
  Bytes head;
  std::uint64_t size = 0;
};
inline LongElementFile LongElementBefore(std::uint8_t type, std::uint64_t listBytes, const Bytes& after, int count) {
  velmora::ElementHeader hdr{};
  hdr.Type = type;
  hdr.Length = static_cast<std::int32_t>(listBytes - after.size());
  hdr.W = hdr.H = 10;
  Bytes element(velmora::kElementHeaderBytes);
  velmora::WriteHeaderBytes(hdr, element.data());
  velmora::FontWindowRecord rec = RecordFor({}, count, velmora::kTypeText, 1);
  rec.ListBytes = static_cast<std::int32_t>(listBytes);
  return {FileOf(rec, element), velmora::kFontWindowRecordBytes + listBytes};
}

// A BMP file: headers (info header of `infoSize` bytes, its first 40 as
// given), colour table, rows.
struct BmpSpec {
  std::int32_t width = 3, height = 2;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t infoSize = 40;
  std::uint32_t sizeImage = 0;  // 0: left 0 in the file
  int tableEntries = -1;        // -1: as the bit count needs
  long long rowBytes = -1;      // -1: stride x height of zero rows
  std::int64_t offBits = -1;    // -1: right after the table
  std::int64_t fileSize = -1;   // -1: as built; else the file cut (or padded) to it
};

inline Bytes BmpBytes(const BmpSpec& s, const Bytes& pixels = {}, const std::vector<std::uint32_t>& table = {}) {
  int entries = s.tableEntries;
  if (entries < 0) entries = s.clrUsed != 0 ? static_cast<int>(s.clrUsed) : s.bits <= 8 ? (1 << s.bits) : 0;
  const long long stride = ((static_cast<long long>(s.bits) * s.width + 31) / 32) * 4;
  const long long rows = s.rowBytes >= 0 ? s.rowBytes : (s.height > 0 ? stride * s.height : 0);
  const std::uint32_t off = s.offBits >= 0 ? static_cast<std::uint32_t>(s.offBits)
                                           : 14 + s.infoSize + 4 * static_cast<std::uint32_t>(entries);
  Bytes b;
  const std::uint16_t type = 0x4D42;
  Put(b, &type, 2);
  const std::uint32_t size = off + static_cast<std::uint32_t>(rows);
  Put(b, &size, 4);
  const std::uint32_t zero = 0;
  Put(b, &zero, 4);
  Put(b, &off, 4);
  Put(b, &s.infoSize, 4);
  Put(b, &s.width, 4);
  Put(b, &s.height, 4);
  const std::uint16_t planes = 1;
  Put(b, &planes, 2);
  Put(b, &s.bits, 2);
  Put(b, &s.compression, 4);
  Put(b, &s.sizeImage, 4);
  Put(b, &zero, 4);
  Put(b, &zero, 4);
  Put(b, &s.clrUsed, 4);
  Put(b, &zero, 4);
  b.resize(14 + s.infoSize, 0);
  for (int i = 0; i < entries; ++i) {
    const std::uint32_t c = i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : 0;
    Put(b, &c, 4);
  }
  b.resize(off, 0);
  Bytes px = pixels;
  px.resize(static_cast<std::size_t>(rows), 0);
  b.insert(b.end(), px.begin(), px.end());
  if (s.fileSize >= 0) b.resize(static_cast<std::size_t>(s.fileSize), 0);
  return b;
}

// A 3 x 2 RLE8 picture of three colours: bottom row white, top row red.
inline Bytes Rle8Bmp() {
  BmpSpec rle;
  rle.bits = 8;
  rle.compression = 1;
  rle.clrUsed = 3;
  rle.sizeImage = 10;
  rle.rowBytes = 10;
  return BmpBytes(rle, {3, 1, 0, 0, 3, 2, 0, 0, 0, 1}, {0, 0xFFFFFF, 0xFF0000});
}

// A PNG chunk: its length, the type and data, their CRC.
inline Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes out;
  auto be32 = [&out](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  };
  be32(static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  be32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  return out;
}

// The signature and the header chunk of a PNG of w x h pixels.
inline Bytes PngStart(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colourType, bool interlaced) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> s));
  ihdr.insert(ihdr.end(), {depth, colourType, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  const Bytes chunk = PngChunk("IHDR", ihdr);
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// The rows of a picture deflated as a zlib stream, a row at a time: `rows`
// calls row(i, bytes) for its i-th row, filter byte first.
template <class Row>
Bytes DeflatedRows(std::size_t rows, Row row) {
  z_stream z{};
  deflateInit(&z, 9);
  Bytes out, raw, block(1 << 16);
  for (std::size_t i = 0; i <= rows; ++i) {
    raw.clear();
    if (i < rows) row(i, raw);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    const int flush = i < rows ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = block.data();
      z.avail_out = static_cast<uInt>(block.size());
      deflate(&z, flush);
      out.insert(out.end(), block.data(), block.data() + (block.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A grey PNG of w x h pixels at `bits` bits a pixel (1, 2, 4 or 8), every
// pixel 0 (black): the rows deflated as one IDAT chunk, so that a large
// picture takes few bytes (8192 x 8192 at one bit, about 8 KB).
inline Bytes GreyPng(std::uint32_t w, std::uint32_t h, int bits = 1) {
  Bytes out = PngStart(w, h, static_cast<std::uint8_t>(bits), 0, false);
  // Rows of a filter byte (none) and the packed pixels, all zero.
  const std::size_t row = 1 + (static_cast<std::size_t>(w) * static_cast<std::size_t>(bits) + 7) / 8;
  const Bytes idat = DeflatedRows(h, [row](std::size_t, Bytes& raw) { raw.assign(row, 0); });
  for (const Bytes& c : {PngChunk("IDAT", idat), PngChunk("IEND", {})}) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// A PNG of w x h pixels all of one colour, `pixel` (the bytes of a pixel at
// the depth and colour type given, 8 bits a sample or more), its rows
// unfiltered and, when interlaced, in the seven passes of Adam7; the chunks
// `before` come between the header and the image data.
inline Bytes FlatPng(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t colourType, bool interlaced,
                     const Bytes& pixel, const Bytes& before = {}) {
  Bytes out = PngStart(w, h, depth, colourType, interlaced);
  out.insert(out.end(), before.begin(), before.end());
  // Each pass: its first column and row, and its steps across and down.
  struct Pass {
    std::uint32_t x, y, dx, dy;
  };
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                              : std::vector<Pass>{{0, 0, 1, 1}};
  std::vector<std::size_t> rowBytes;  // of every row of every pass, in order
  for (const Pass& p : passes) {
    if (p.x >= w || p.y >= h) continue;
    const std::size_t width = (w - p.x + p.dx - 1) / p.dx, height = (h - p.y + p.dy - 1) / p.dy;
    rowBytes.insert(rowBytes.end(), height, 1 + width * pixel.size());
  }
  // Every row is the filter byte and the pixel again and again: the start of
  // the longest.
  Bytes longest(1, 0);
  for (std::uint32_t x = 0; x < w; ++x) longest.insert(longest.end(), pixel.begin(), pixel.end());
  const Bytes idat = DeflatedRows(rowBytes.size(), [&](std::size_t i, Bytes& raw) {
    raw.assign(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(rowBytes[i]));
  });
  for (const Bytes& c : {PngChunk("IDAT", idat), PngChunk("IEND", {})}) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// A compressed text chunk (zTXt, or iTXt when `international`) whose text is
// `textBytes` spaces.
inline Bytes CompressedTextChunk(bool international, std::size_t textBytes) {
  Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  if (international) data.insert(data.end(), {1, 0, 0, 0});  // compressed, no language or translation
  else data.push_back(0);                                     // deflate
  const std::size_t rows = (textBytes + 4095) / 4096;
  const Bytes text = DeflatedRows(rows, [&](std::size_t i, Bytes& raw) {
    raw.assign(std::min<std::size_t>(4096, textBytes - i * 4096), ' ');
  });
  data.insert(data.end(), text.begin(), text.end());
  return PngChunk(international ? "iTXt" : "zTXt", data);
}

// A GIF of one black pixel (a two-colour table, black and white).
inline Bytes OnePixelGif() {
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
          0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
}

// A GIF of 16 x 16 pixels of a two-colour table whose image data, at the
// smallest code size, holds `clearCodes` clear codes in a row (four a byte)
// before its last pixel: the decoder resets its table at each of them, all
// inside the reading of the last line.
inline Bytes ClearCodeGif(std::size_t clearCodes) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
             0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 1};
  // The codes, least significant bit first. The clear code (2) and the end
  // code (3) are read in 2 bits after a clear code, in 3 after a pixel.
  Bytes data;
  std::uint32_t bits = 0;
  int held = 0;
  auto code = [&](std::uint32_t value, int width) {
    bits |= value << held;
    for (held += width; held >= 8; held -= 8, bits >>= 8) data.push_back(static_cast<std::uint8_t>(bits));
  };
  code(2, 2);
  for (int i = 0; i < 255; ++i) {
    code(0, 2);
    code(2, 3);
  }
  for (std::size_t i = 0; i < clearCodes; ++i) code(2, 2);
  code(0, 2);
  code(3, 3);
  if (held > 0) data.push_back(static_cast<std::uint8_t>(bits));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  b.insert(b.end(), {0, 0x3B});
  return b;
}

// An RLE8 or RLE4 BMP of 1 x 1 pixel whose data is `runBytes` bytes of runs
// of 255 pixels past the row's end, then the end of the bitmap.
inline Bytes RunsPastTheRowBmp(bool rle4, std::size_t runBytes) {
  BmpSpec s;
  s.width = 1;
  s.height = 1;
  s.bits = rle4 ? 4 : 8;
  s.compression = rle4 ? 2 : 1;
  s.clrUsed = 2;
  Bytes runs;
  runs.reserve(runBytes + 2);
  for (std::size_t i = 0; i < runBytes / 2; ++i) runs.insert(runs.end(), {0xFF, 0x00});
  runs.insert(runs.end(), {0x00, 0x01});
  s.sizeImage = static_cast<std::uint32_t>(runs.size());
  s.rowBytes = static_cast<int>(runs.size());
  return BmpBytes(s, runs, {0x000000, 0xFFFFFF});
}

// The JPEG file `jpeg` with `segments` empty comment segments (a marker and
// a length of 2, four bytes each) between its start and what follows it.
inline Bytes WithEmptySegments(const Bytes& jpeg, std::size_t segments) {
  Bytes b(jpeg.begin(), jpeg.begin() + 2);
  b.reserve(jpeg.size() + 4 * segments);
  for (std::size_t i = 0; i < segments; ++i) b.insert(b.end(), {0xFF, 0xFE, 0x00, 0x02});
  b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
  return b;
}

// OnePixelGif with a comment extension before its image of `subBlocks`
// sub-blocks of one byte each.
inline Bytes TinySubBlocksGif(std::size_t subBlocks) {
  const Bytes one = OnePixelGif();
  constexpr std::size_t kImage = 19;  // the image descriptor, after the colour table
  Bytes b(one.begin(), one.begin() + kImage);
  b.reserve(one.size() + 2 * subBlocks + 3);
  b.insert(b.end(), {0x21, 0xFE});
  for (std::size_t i = 0; i < subBlocks; ++i) b.insert(b.end(), {1, 'x'});
  b.push_back(0);
  b.insert(b.end(), one.begin() + kImage, one.end());
  return b;
}

// The bytes with zeros after them up to `size` bytes.
inline Bytes Padded(Bytes b, std::size_t size) {
  b.resize(std::max(b.size(), size), 0);
  return b;
}

// An RGB PNG of w x h black pixels whose image data comes in IDAT chunks of
// `chunkBytes` bytes.
inline Bytes ChoppedPng(std::uint32_t w, std::uint32_t h, std::size_t chunkBytes) {
  Bytes out = PngStart(w, h, 8, 2, false);
  const Bytes idat = DeflatedRows(h, [w](std::size_t, Bytes& raw) { raw.assign(1 + 3 * std::size_t{w}, 0); });
  for (std::size_t at = 0; at < idat.size(); at += chunkBytes) {
    const auto from = idat.begin() + static_cast<std::ptrdiff_t>(at);
    const Bytes chunk = PngChunk("IDAT", Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(chunkBytes, idat.size() - at))));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  const Bytes end = PngChunk("IEND", {});
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

}  // namespace filestest
