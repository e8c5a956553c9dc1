/*
 * Makes test pictures in memory, encodes them as JPEG, PNG, GIF or BMP, and decodes such files
 * again, so that converted images can be compared with known pixels. The picture makers return an
 * Rgb; the encoders turn pixels or a generated pattern into a byte vector, and the decoders fill
 * an Rgb that Compare can measure. The JPEG, PNG and GIF code goes through libjpeg, libpng and
 * giflib, with small callbacks that read from or append to a byte vector, while BMP is handled by
 * hand. Library errors in the JPEG and PNG code come back by longjmp and end as an empty vector or
 * false. Lib is separate from these codecs: it resolves the image library's own functions once and
 * keeps them for the whole process.
 */
#include "tests/platform/imgconv/codec_files.h"

#include "platform/core/kernel32.h"

#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace testimg {

namespace fs = std::filesystem;

// Smooth sine and cosine ramps with a little noise on top, so neighbouring pixels are close but
// rarely equal. The generator is seeded on each call and drawn in red, green, blue order, so the
// same size and seed repeat the same picture; reordering the draws changes every pixel after the
// first.
Rgb Photo(int width, int height, unsigned seed) {
  Rgb p{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      double r = 128 + 100 * std::sin(fx * 6.0 + fy * 2.0);
      double g = 128 + 90 * std::cos(fy * 5.0 - fx * 3.0);
      double b = 60 + 150 * fx * fy;
      std::uint8_t* d = p.At(x, y);
      // Red runs from 28 to 228 before the noise of up to 6 either way, so the clamp only matters
      // if the amplitudes are raised.
      d[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(r) + noise(rng), 0, 255));
      d[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(g) + noise(rng), 0, 255));
      d[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(b) + noise(rng), 0, 255));
    }
  }
  return p;
}

// Adds a second, stronger noise to each byte independently, from its own fixed seed. Changing
// Photo changes this picture too.
Rgb GrainyPhoto(int width, int height) {
  Rgb p = Photo(width, height);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> grain(-16, 16);
  for (std::uint8_t& b : p.px) b = static_cast<std::uint8_t>(std::clamp(b + grain(rng), 0, 255));
  return p;
}

// The picture holds at most `colours` different colours, which must be positive because it is the
// divisor. Up to 256 of them stay distinct, since blue is 255 - k.
Rgb FewColours(int width, int height, int colours) {
  Rgb p{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // For example, x = 4, y = 2 with 16 colours gives 1 + 10 + 8 = 19, so k = 3 and the pixel is
      // (122, 33, 252).
      int k = (x / 3 + y * 5 + x * y) % colours;
      std::uint8_t* d = p.At(x, y);
      d[0] = static_cast<std::uint8_t>(k * 37 + 11);
      d[1] = static_cast<std::uint8_t>(k * 11 + (k >> 2));
      d[2] = static_cast<std::uint8_t>(255 - k);
    }
  }
  return p;
}

// Replaces whatever the file held. A path that cannot be opened raises nothing here, as the stream
// only records the failure.
void WriteFile(const fs::path& p, const Bytes& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A missing or unreadable file gives an empty vector, the same as an empty file.
Bytes ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- JPEG

namespace {
// `pub` must stay the first member: libjpeg only knows the jpeg_error_mgr, and JpegFail casts that
// pointer back to the whole struct to reach `jump`.
struct JpegErr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return, and its default ends the process. Jumping is
// valid only while the function that called setjmp is still running.
void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }
// Drops warnings and trace messages. The default handler also counts warnings, so with this one
// num_warnings stays at zero for damaged data that libjpeg can work around.
void JpegQuiet(j_common_ptr, int) {}

// Compresses a width x height picture into memory: `setup` sets the colour
// space and coding on the compressor, after which its defaults are in place;
// `fill` writes row y (input_components bytes a pixel). Empty when libjpeg
// gives up.
template <class Setup, class Fill>
Bytes WithJpegCompressor(int width, int height, Setup setup, Fill fill) {
  jpeg_compress_struct c;
  JpegErr err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // Armed before the compressor is created, so an error in any later libjpeg call, including those
  // made by `setup`, lands here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buf);
    return {};
  }
  jpeg_create_compress(&c);
  // libjpeg allocates the output with malloc and may replace it as it grows. `buf` and `size` are
  // final only after jpeg_finish_compress, and the buffer is ours to free.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  // Must come after the dimensions and before the start of compression. It also decides
  // input_components, from which the row size below is taken.
  setup(c);
  jpeg_start_compress(&c, TRUE);
  Bytes row(static_cast<std::size_t>(width) * static_cast<std::size_t>(c.input_components), 0);
  // jpeg_write_scanlines advances next_scanline, which ends the loop. The same row buffer is
  // passed to `fill` each time, so it still holds the previous row on entry.
  while (c.next_scanline < c.image_height) {
    fill(static_cast<int>(c.next_scanline), row);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buf, buf + size);
  std::free(buf);
  return out;
}
}  // namespace

// Encodes `pic` in the given kind; an empty result means libjpeg refused it. The kind selects both
// the layout `setup` declares and the bytes `fill` writes, so a new kind has to agree in both
// lambdas.
Bytes MakeJpeg(const Rgb& pic, JpegKind kind, int quality) {
  // One full-spectrum scan (coefficients 0 to 63) for each component, without successive
  // approximation. libjpeg keeps only a pointer to this table, so it has to outlive the
  // compression.
  static const jpeg_scan_info kOneScanEach[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  const auto setup = [&](jpeg_compress_struct& c) {
    if (kind == JpegKind::Grey) {
      c.input_components = 1;
      c.in_color_space = JCS_GRAYSCALE;
    } else if (kind == JpegKind::Cmyk || kind == JpegKind::ProgressiveCmyk) {
      c.input_components = 4;
      c.in_color_space = JCS_CMYK;
    } else {
      c.input_components = 3;
      c.in_color_space = JCS_RGB;
    }
    // The defaults depend on in_color_space, and they reset the quality tables and the scan
    // script. So the colour space is set before this call, and quality and scans after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (kind == JpegKind::Progressive || kind == JpegKind::ProgressiveCmyk) jpeg_simple_progression(&c);
    if (kind == JpegKind::SeparateScans) {
      c.scan_info = kOneScanEach;
      c.num_scans = 3;
    }
  };
  const auto fill = [&](int y, Bytes& row) {
    for (int x = 0; x < pic.width; ++x) {
      const std::uint8_t* s = pic.At(x, y);
      if (kind == JpegKind::Grey) {
        // Grey is simply the green sample, not a weighted mix, so a comparison must expect green.
        row[static_cast<std::size_t>(x)] = s[1];
      } else if (kind == JpegKind::Cmyk || kind == JpegKind::ProgressiveCmyk) {
        // Adobe's inverted CMYK with no black: C = R, M = G, Y = B, K = 255.
        std::uint8_t* d = &row[static_cast<std::size_t>(x) * 4];
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
      } else {
        std::memcpy(&row[static_cast<std::size_t>(x) * 3], s, 3);
      }
    }
  };
  return WithJpegCompressor(pic.width, pic.height, setup, fill);
}

// Encodes a flat mid-grey picture with a caller-given scan script, for files where the scan
// structure matters and the content does not. A negative component means one scan over all
// components; an empty script means libjpeg's standard progression. A script that libjpeg rejects
// gives an empty result.
Bytes ScriptedJpeg(int width, int height, int components, const std::vector<JpegScan>& script, bool arithmetic) {
  std::vector<jpeg_scan_info> scans;
  for (const JpegScan& s : script) {
    jpeg_scan_info info{1, {s.component}, s.ss, s.se, s.ah, s.al};
    if (s.component < 0) {
      info.comps_in_scan = components;
      for (int i = 0; i < components; ++i) info.component_index[i] = i;
    }
    scans.push_back(info);
  }
  const auto setup = [&](jpeg_compress_struct& c) {
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    // No subsampling: each component then has the same number of blocks, whatever the colour
    // space.
    for (int i = 0; i < components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.arith_code = arithmetic ? TRUE : FALSE;
    if (scans.empty()) {
      jpeg_simple_progression(&c);
    } else {
      // libjpeg reads the script through this pointer during compression; `scans` lives in the
      // enclosing function and so lasts long enough.
      c.scan_info = scans.data();
      c.num_scans = static_cast<int>(scans.size());
    }
  };
  return WithJpegCompressor(width, height, setup, [](int, Bytes& row) { std::fill(row.begin(), row.end(), 0x80); });
}

// Encodes eight noisy CMYK rows with arithmetic coding, then changes the header to say one row.
// With unsampled components, one row and eight rows both need a single line of 8x8 blocks, so the
// coded data still fits the new height.
Bytes OneRowOfArithmeticNoise(int width) {
  const auto setup = [](jpeg_compress_struct& c) {
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    c.arith_code = TRUE;
  };
  std::uint32_t seed = 1;
  const auto fill = [&seed](int, Bytes& row) {
    for (auto& v : row) {
      // A fixed linear congruential sequence, relying on unsigned wrap-around, so the noise is the
      // same on every platform. From seed 1 the first state is 1103527590, and bits 16 to 23 give
      // 198.
      seed = seed * 1103515245u + 12345u;
      v = static_cast<std::uint8_t>(seed >> 16);
    }
  };
  Bytes b = WithJpegCompressor(width, 8, setup, fill);
  // The frame's height: after its marker, the length and the precision.
  for (std::size_t i = 2; i + 6 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC9) {
      // The marker is at i, the length at i + 2, the precision at i + 4, and the height at i + 5
      // with its high byte first; 0, 1 therefore reads as one row.
      b[i + 5] = 0;
      b[i + 6] = 1;
      break;
    }
  return b;
}

// Builds a progressive file whose header claims side x side pixels while its scans were coded for
// encodedSide, and which has at least `scans` scans. The script is one DC scan, one first AC scan
// for each component and one refinement for each: 7 scans for 3 components. A smaller `scans`
// removes none of them.
Bytes ManyScanJpeg(int side, int components, int scans, bool arithmetic, int encodedSide) {
  std::vector<JpegScan> script = {{-1, 0, 0, 0, 0}};
  for (int i = 0; i < components; ++i) script.push_back({i, 1, 63, 0, 1});
  for (int i = 0; i < components; ++i) script.push_back({i, 1, 63, 1, 0});
  Bytes file = ScriptedJpeg(encodedSide, encodedSide, components, script, arithmetic);
  // A failed encode arrives here as an empty vector and is passed on.
  if (file.size() < 4) return file;
  // The frame's height and width follow its marker, length and precision.
  std::size_t frame = 0;
  std::vector<std::size_t> starts;  // of each scan, at its marker
  // Within coded data libjpeg follows a 0xFF byte with a zero, so this search does not take
  // picture data for a marker. It starts at 2 to skip the start-of-image marker.
  for (std::size_t i = 2; i + 1 < file.size(); ++i) {
    if (file[i] != 0xFF) continue;
    if ((file[i + 1] == 0xC2 || file[i + 1] == 0xCA) && frame == 0) frame = i;
    if (file[i + 1] == 0xDA) starts.push_back(i);
  }
  // The number of scans found must equal the script's. Otherwise the offsets could not be trusted
  // for the copying below, and the result is empty.
  if (frame == 0 || starts.size() != script.size()) return {};
  // Height, then width, each as two bytes with the high one first: a side of 1000 is written as 3,
  // 232. Only the low 16 bits of `side` are kept.
  for (std::size_t at : {frame + 5, frame + 7}) {
    file[at] = static_cast<std::uint8_t>(side >> 8);
    file[at + 1] = static_cast<std::uint8_t>(side);
  }
  // The refinement scans, one a component, come again in turn.
  Bytes out(file.begin(), file.end() - 2);
  // The inner loop goes through the refinement scans and the outer one starts them over. With 3
  // components and scans = 12, n goes from 7 to 12: scans 4, 5, 6 are appended, then 4 and 5.
  for (int n = static_cast<int>(script.size()); n < scans;) {
    for (std::size_t k = 1 + static_cast<std::size_t>(components); k < starts.size() && n < scans; ++k, ++n) {
      // A copy runs up to the next scan's marker, so segments lying between two scans go with the
      // earlier one. The last scan stops before the two-byte end marker.
      const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : file.size() - 2;
      out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  // Puts back the end-of-image marker that was left off when `out` was copied from `file`.
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

namespace {

// Reads the header of `file` with libjpeg and hands the decompressor to
// `body`; false when libjpeg gives up on the file, here or in `body`.
template <class Body>
bool WithJpegHeader(const Bytes& file, Body body) {
  jpeg_decompress_struct d;
  JpegErr err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegFail;
  err.pub.emit_message = JpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  // libjpeg reads straight from `file` without copying, so the vector must stay unchanged until
  // the decompressor is destroyed. An empty file is an error and returns false.
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // `body` may stop before decoding anything, because destroying the decompressor is allowed at
  // any stage.
  body(d);
  jpeg_destroy_decompress(&d);
  return true;
}

}  // namespace

// Decodes to RGB directly into `out`. On false, `out` may already have its new size and some rows.
// CMYK files fail, as libjpeg has no conversion from CMYK to RGB.
bool DecodeJpeg(const Bytes& file, Rgb& out) {
  return WithJpegHeader(file, [&out](jpeg_decompress_struct& d) {
    // Takes effect only between reading the header and starting decompression; output_width and
    // output_height are valid after the start.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    out.width = static_cast<int>(d.output_width);
    out.height = static_cast<int>(d.output_height);
    out.px.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = out.At(0, static_cast<int>(d.output_scanline));
      jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
  });
}

// Answers from the header alone: -1 if it cannot be read, 0 if one scan carries the whole picture,
// otherwise the number of components. libjpeg reports multiple scans for any progressive file and
// for one whose first scan lacks a component, so a progressive RGB file gives 3.
int JpegHeldComponents(const Bytes& file) {
  int held = -1;
  WithJpegHeader(file, [&held](jpeg_decompress_struct& d) {
    held = jpeg_has_multiple_scans(&d) ? d.num_components : 0;
  });
  return held;
}

// ---------------------------------------------------------------- PNG

namespace {
void PngWrite(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}
// Passed although it does nothing: given a null flush function, libpng would use its default,
// which treats the io pointer as a FILE*.
void PngFlush(png_structp) {}
// `pos` never passes the end of `b`, which keeps the unsigned subtraction in PngRead from
// wrapping.
struct PngReader {
  const Bytes* b;
  std::size_t pos;
};
void PngRead(png_structp p, png_bytep data, png_size_t n) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(p));
  // png_error does not return; it jumps to the setjmp in DecodePng, so a truncated file makes that
  // function return false.
  if (n > r->b->size() - r->pos) png_error(p, "short");
  std::memcpy(data, r->b->data() + r->pos, n);
  r->pos += n;
}
// Blends a sample over white with rounding. For c = 100, a = 128: (12800 + 32385 + 127) / 255 =
// 177. Alpha 0 gives 255 and alpha 255 gives c unchanged.
std::uint8_t Over(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}
}  // namespace

// Writes a PNG with a generated pattern and, in the same loop, fills `expected` with the 8-bit RGB
// that a reader should produce after flattening transparency over white. On a libpng error the
// result is empty and `expected` has its size but not its final pixels.
Bytes MakePng(const PngSpec& s, int width, int height, Rgb& expected) {
  // Read after setjmp below, so kept in memory.
  volatile const int levels = 1 << std::min(s.bitDepth, 8);
  const bool palette = s.colourType == PNG_COLOR_TYPE_PALETTE;
  const bool hasAlpha = s.colourType & PNG_COLOR_MASK_ALPHA;
  volatile const int channels = palette ? 1
                       : s.colourType == PNG_COLOR_TYPE_GRAY ? 1
                       : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                       : s.colourType == PNG_COLOR_TYPE_RGB ? 3
                                                            : 4;
  volatile const int colourChannels = hasAlpha ? channels - 1 : channels;
  expected = Rgb{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};

  // Samples at the file's depth (16-bit ones as 8-bit value * 257).
  auto sample = [&](int x, int y, int ch) { return (x * 7 + y * 13 + ch * 5 + x * y) % levels; };
  auto alphaOf = [&](int x, int y) { return (x * 40 + y * 90) % 256; };

  std::vector<png_color> pal;
  std::vector<png_byte> palAlpha;
  if (palette) {
    for (int i = 0; i < levels; ++i) {
      // Red climbs across the palette while green falls and blue wraps at 256. In a 4-bit palette,
      // entry 1 is (17, 252, 29).
      pal.push_back(png_color{static_cast<png_byte>(i * 255 / std::max(1, levels - 1)),
                              static_cast<png_byte>(255 - i * 3), static_cast<png_byte>(i * 29)});
      // Entry 0 is fully transparent, entry 1 half transparent and the rest opaque, so a reader
      // that treats palette alpha as on or off gives a visibly different result.
      palAlpha.push_back(static_cast<png_byte>(i == 0 ? 0 : i == 1 ? 128 : 255));
    }
  }
  // The colour that tRNS makes transparent for grey and RGB files.
  const int key = 1 % levels;

  Bytes file;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    return {};
  }
  png_set_write_fn(p, &file, PngWrite, PngFlush);
  png_set_IHDR(p, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               s.bitDepth, s.colourType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_set_PLTE(p, info, pal.data(), static_cast<int>(pal.size()));
    if (s.trns) png_set_tRNS(p, info, palAlpha.data(), static_cast<int>(palAlpha.size()), nullptr);
  } else if (s.trns) {
    png_color_16 t{};
    // A 16-bit key must equal the stored sample, which repeats its byte: 1 becomes 257, or 0x0101,
    // as in the rows below.
    std::uint16_t k = static_cast<std::uint16_t>(s.bitDepth == 16 ? key * 257 : key);
    t.gray = t.red = t.green = t.blue = k;
    png_set_tRNS(p, info, nullptr, 0, &t);
  }
  png_write_info(p, info);
  // The rows below hold one sample in each byte; with packing on, libpng squeezes them to 1, 2 or
  // 4 bits.
  if (s.bitDepth < 8) png_set_packing(p);

  const int bytesPerSample = s.bitDepth == 16 ? 2 : 1;
  // All rows are kept until the end because png_write_image takes the whole picture and goes over
  // it several times when it is interlaced.
  std::vector<Bytes> rows(static_cast<std::size_t>(height),
                          Bytes(static_cast<std::size_t>(width) * channels * bytesPerSample));
  for (int y = 0; y < height; ++y) {
    Bytes& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < width; ++x) {
      int v[4];
      for (int ch = 0; ch < colourChannels; ++ch) v[ch] = sample(x, y, ch);
      if (hasAlpha) v[colourChannels] = alphaOf(x, y);
      for (int ch = 0; ch < channels; ++ch) {
        std::size_t at = (static_cast<std::size_t>(x) * channels + ch) * bytesPerSample;
        if (bytesPerSample == 2) {
          row[at] = static_cast<std::uint8_t>(v[ch]);  // v * 257: both bytes equal v
          row[at + 1] = static_cast<std::uint8_t>(v[ch]);
        } else {
          row[at] = static_cast<std::uint8_t>(v[ch]);
        }
      }
      // What a correct reader shows.
      unsigned rgb[3];
      unsigned a = 255;
      if (palette) {
        const png_color& c = pal[static_cast<std::size_t>(v[0])];
        rgb[0] = c.red;
        rgb[1] = c.green;
        rgb[2] = c.blue;
        if (s.trns) a = palAlpha[static_cast<std::size_t>(v[0])];
      } else {
        // Stretches low depths to the full 0 to 255 range: the factor is 255, 85 or 17 for 1, 2 or
        // 4 bits, each an exact division. 16-bit samples are already held as their 8-bit value.
        int scale = s.bitDepth >= 8 ? 1 : 255 / (levels - 1);
        for (int k = 0; k < 3; ++k) rgb[k] = static_cast<unsigned>(v[colourChannels == 1 ? 0 : k] * scale);
        if (hasAlpha) a = static_cast<unsigned>(v[colourChannels]);
        bool keyed = true;
        // The key applies only if every colour sample matches it; one equal channel is not enough.
        for (int ch = 0; ch < colourChannels; ++ch) keyed = keyed && v[ch] == key;
        if (s.trns && keyed) a = 0;
      }
      std::uint8_t* e = expected.At(x, y);
      for (int k = 0; k < 3; ++k) e[k] = Over(rgb[k], a);
    }
  }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  png_write_image(p, ptrs.data());
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  return file;
}

// Accepts only 8-bit RGB without alpha or palette and applies no conversion, so true also confirms
// the file's format. Other formats are turned away before `out` is touched.
bool DecodePng(const Bytes& file, Rgb& out) {
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  PngReader r{&file, 0};
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  png_set_read_fn(p, &r, PngRead);
  png_read_info(p, info);
  if (png_get_color_type(p, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(p, info) != 8) {
    png_destroy_read_struct(&p, &info, nullptr);
    return false;
  }
  out.width = static_cast<int>(png_get_image_width(p, info));
  out.height = static_cast<int>(png_get_image_height(p, info));
  out.px.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  std::vector<png_bytep> rows;
  // The row pointers go into out.px, so they are taken after its final size is set; resizing it
  // later would leave them dangling.
  for (int y = 0; y < out.height; ++y) rows.push_back(out.At(0, y));
  png_read_image(p, rows.data());
  // Reads the chunks after the pixels too, so a file cut off behind its image data still fails.
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return true;
}

// ---------------------------------------------------------------- GIF

namespace {
int GifWrite(GifFileType* g, const GifByteType* d, int n) {
  auto* out = static_cast<Bytes*>(g->UserData);
  out->insert(out->end(), d, d + n);
  // giflib compares this count with what it asked for; anything less counts as a write error.
  return n;
}
struct GifReader {
  const Bytes* b;
  std::size_t pos;
};
int GifRead(GifFileType* g, GifByteType* d, int n) {
  auto* r = static_cast<GifReader*>(g->UserData);
  // Near the end this returns fewer bytes than requested, which giflib takes as a read error, and
  // `pos` never passes the end.
  std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r->b->size() - r->pos);
  std::memcpy(d, r->b->data() + r->pos, k);
  r->pos += k;
  return static_cast<int>(k);
}
// giflib only makes colour maps whose size is a power of two, so the palette is padded with black:
// 5 colours become 8. Entries are 0xRRGGBB. The caller frees the map.
ColorMapObject* MakeMap(const std::vector<std::uint32_t>& pal) {
  int n = 2;
  while (n < static_cast<int>(pal.size())) n *= 2;
  ColorMapObject* m = GifMakeMapObject(n, nullptr);
  for (int i = 0; i < n; ++i) {
    std::uint32_t c = i < static_cast<int>(pal.size()) ? pal[static_cast<std::size_t>(i)] : 0;
    m->Colors[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                static_cast<GifByteType>(c)};
  }
  return m;
}
}  // namespace

// Writes the frames in order, each with its optional transparency block, descriptor and lines. An
// empty palette means no map at that level, and each frame's `index` must hold width * height
// entries.
Bytes MakeGif(int screenW, int screenH, const std::vector<std::uint32_t>& globalPalette,
              const std::vector<GifFrame>& frames) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, GifWrite, &err);
  // Selects GIF89a, which the extension blocks need. It has to precede the screen descriptor,
  // because the file's signature is written with that.
  EGifSetGifVersion(g, true);
  ColorMapObject* global = globalPalette.empty() ? nullptr : MakeMap(globalPalette);
  EGifPutScreenDesc(g, screenW, screenH, 8, 0, global);
  if (frames.size() > 1) {  // an animation: loop forever, and a comment
    const GifByteType app[] = "NETSCAPE2.0";
    const GifByteType loop[] = {1, 0, 0};
    EGifPutExtensionLeader(g, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(g, 11, app);
    EGifPutExtensionBlock(g, 3, loop);
    EGifPutExtensionTrailer(g);
    EGifPutComment(g, "first frame follows");
  }
  for (const GifFrame& f : frames) {
    // A negative index means no transparency. The control block applies to the image that follows
    // it, so it is written before the descriptor.
    if (f.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.TransparentColor = f.transparent;
      GifByteType ext[4];
      std::size_t len = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    }
    ColorMapObject* local = f.localPalette.empty() ? nullptr : MakeMap(f.localPalette);
    EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, local);
    // giflib writes lines in the order given: interlaced frames in passes.
    std::vector<int> order;
    if (f.interlaced) {
      // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < f.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      EGifPutLine(g, const_cast<GifByteType*>(f.index.data()) + static_cast<std::size_t>(y) * f.width,
                  f.width);
    }
    if (local) GifFreeMapObject(local);
  }
  // Closing writes the file's end marker and frees `g`, so `out` is complete only after this.
  EGifCloseFile(g, &err);
  if (global) GifFreeMapObject(global);
  return out;
}

// Draws only the first frame, ignoring its transparent index. `colourCount` receives the size of
// the colour map, padding included, not the number of colours in use.
bool DecodeGif(const Bytes& file, Rgb& out, int* colourCount) {
  GifReader r{&file, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&r, GifRead, &err);
  if (!g) return false;
  if (DGifSlurp(g) != GIF_OK || g->ImageCount < 1) {
    DGifCloseFile(g, &err);
    return false;
  }
  const SavedImage& im = g->SavedImages[0];
  // A frame's local map takes precedence over the global one.
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
  if (colourCount) *colourCount = map ? map->ColorCount : 0;
  out.width = g->SWidth;
  out.height = g->SHeight;
  // Starts from white, which stays wherever the frame does not cover the screen area.
  out.px.assign(static_cast<std::size_t>(out.width) * out.height * 3, 255);
  for (int y = 0; y < im.ImageDesc.Height; ++y) {
    for (int x = 0; x < im.ImageDesc.Width; ++x) {
      // DGifSlurp has already put interlaced lines back in order, so y counts from the top in
      // either case.
      int idx = im.RasterBits[static_cast<std::size_t>(y) * im.ImageDesc.Width + x];
      std::uint8_t* d = out.At(im.ImageDesc.Left + x, im.ImageDesc.Top + y);
      d[0] = map->Colors[idx].Red;
      d[1] = map->Colors[idx].Green;
      d[2] = map->Colors[idx].Blue;
    }
  }
  DGifCloseFile(g, &err);
  return true;
}

// ---------------------------------------------------------------- BMP

namespace {
// Little-endian on any host. The caller must make sure that at + 3 lies inside the vector.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
void P32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

Bytes MakeBmp24(const Rgb& pic) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  std::size_t stride = (static_cast<std::size_t>(pic.width) * 3 + 3) / 4 * 4;
  // Zero-filling covers the row padding and the header fields not set below, among them
  // compression and image size, for which zero is valid in an uncompressed bitmap.
  Bytes b(54 + stride * pic.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  P32(b, 2, static_cast<std::uint32_t>(b.size()));
  P32(b, 10, 54);
  P32(b, 14, 40);
  P32(b, 18, static_cast<std::uint32_t>(pic.width));
  P32(b, 22, static_cast<std::uint32_t>(pic.height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      // Rows are stored bottom first, so file row 0 is the picture's last row; samples go in blue,
      // green, red order.
      const std::uint8_t* s = pic.At(x, pic.height - 1 - y);
      std::size_t at = 54 + stride * y + static_cast<std::size_t>(x) * 3;
      b[at] = s[2];
      b[at + 1] = s[1];
      b[at + 2] = s[0];
    }
  }
  return b;
}

// Strict reader: it takes only an uncompressed, bottom-up, 24-bit file with a 40-byte info header.
// `out` is changed only once all checks have passed, and `why`, if given, names the first that
// failed.
bool ReadBmp24(const Bytes& b, Rgb& out, std::string* why) {
  auto fail = [&](const char* w) {
    if (why) *why = w;
    return false;
  };
  // Comes first because the fixed header reads below reach up to offset 37.
  if (b.size() < 54) return fail("short");
  if (b[0] != 'B' || b[1] != 'M') return fail("no BM");
  if (U32(b, 14) != 40) return fail("header size");
  std::int32_t w = static_cast<std::int32_t>(U32(b, 18)), h = static_cast<std::int32_t>(U32(b, 22));
  // A negative height marks a top-down bitmap, so the signed reading rejects those together with
  // empty sizes.
  if (w < 1 || h < 1) return fail("size or top-down");
  if ((b[28] | b[29] << 8) != 24) return fail("bit count");
  if (U32(b, 30) != 0) return fail("compression");
  std::size_t off = U32(b, 10);
  std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
  if (U32(b, 2) != b.size()) return fail("bfSize");
  if (off + stride * h > b.size()) return fail("pixels past end");
  std::uint32_t sizeImage = U32(b, 34);
  // Zero is allowed for uncompressed pixels; any other value must match the padded size exactly.
  if (sizeImage != 0 && sizeImage != stride * h) return fail("biSizeImage");
  out.width = w;
  out.height = h;
  out.px.assign(static_cast<std::size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::size_t at = off + stride * (h - 1 - y) + static_cast<std::size_t>(x) * 3;
      std::uint8_t* d = out.At(x, y);
      d[0] = b[at + 2];
      d[1] = b[at + 1];
      d[2] = b[at];
    }
  return true;
}

// Reports the largest and the mean difference over all channel bytes. Pictures of different size
// give 999 for both, beyond the 255 that real bytes can reach, so any sensible tolerance fails.
Diff Compare(const Rgb& a, const Rgb& b) {
  Diff d;
  if (a.width != b.width || a.height != b.height) return Diff{999, 999};
  double sum = 0;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    int e = std::abs(a.px[i] - b.px[i]);
    d.max = std::max(d.max, e);
    sum += e;
  }
  d.mean = a.px.empty() ? 0 : sum / static_cast<double>(a.px.size());
  return d;
}

// ---------------------------------------------------------------- library

std::string ConfiguredLibrary(const std::string& name) {
  // If the file cannot be opened, the loop reads no lines and the result is empty, the same as for
  // a name that is not listed.
  std::ifstream conf(fs::path(VELMORA_BIN_DIR) / "libraries.conf");
  std::string line;
  while (std::getline(conf, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      // On a blank string the first erase removes everything, and the second then starts at npos +
      // 1, which is 0, so the result is empty. Stripping \r as well copes with CRLF files.
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    // The first matching line wins, and only the first '=' splits it: "a = b=c" gives "b=c" for
    // "a".
    if (trim(line.substr(0, eq)) == name) return trim(line.substr(eq + 1));
  }
  return {};
}

const Picconv& Lib() {
  // Initialised on the first call, once even with several threads. If the initialiser throws, the
  // static stays unset and the next call tries again.
  static const Picconv lib = [] {
    // As the program does it: the library by its load name, each function by
    // its name (a miss raises run-time error 5).
    HMODULE h = vplat::LoadLibraryA("imgctl");
    auto sym = [h](const char* n) { return vplat::GetProcAddress(h, n); };
    Picconv p;
    // The casts check nothing, so each function type must match the library's actual signature and
    // calling convention.
    p.JPGtoDIB = reinterpret_cast<PicconvReadFn>(sym("JPGtoDIB"));
    p.PNGtoDIB = reinterpret_cast<PicconvReadFn>(sym("PNGtoDIB"));
    p.GIFtoDIB = reinterpret_cast<PicconvReadFn>(sym("GIFtoDIB"));
    p.ToDIB = reinterpret_cast<PicconvReadFn>(sym("ToDIB"));
    p.DIBtoBMP = reinterpret_cast<PicconvWriteBmpFn>(sym("DIBtoBMP"));
    p.DIBtoJPG = reinterpret_cast<PicconvWriteJpgFn>(sym("DIBtoJPG"));
    p.DIBtoPNG = reinterpret_cast<PicconvWriteFn>(sym("DIBtoPNG"));
    p.DIBtoGIF = reinterpret_cast<PicconvWriteFn>(sym("DIBtoGIF"));
    p.DeleteDIB = reinterpret_cast<PicconvDeleteFn>(sym("DeleteDIB"));
    return p;
  }();
  return lib;
}

// The process id separates concurrent test runs and the atomic counter separates calls within one.
// Nothing here deletes the directory afterwards; that is left to the caller.
fs::path TempDir() {
  static std::atomic<int> n{0};
  fs::path d = fs::temp_directory_path() /
               ("picconv_test_" + std::to_string(getpid()) + "_" + std::to_string(n++));
  // Process ids are reused, so a directory left by an earlier run may have this name; clearing it
  // guarantees an empty one.
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

}  // namespace testimg
