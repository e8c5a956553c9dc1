// PNG through libpng: every colour type and bit depth, palettes, tRNS and
// alpha channels (composited on white), interlaced files in; 8-bit RGB out.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/core/cputime.h"
#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

// Gives up the read past the deadline: the read's error pointer is the flag
// that tells it so.
[[noreturn]] void GiveUpPastDeadline(png_structp png) {
  *static_cast<volatile bool*>(png_get_error_ptr(png)) = true;
  png_error(png, "past the deadline");
}

// The read gives up once the thread is past its deadline of processor time,
// checked as bytes enter the decoder (chunks, skipped ones included) and as
// each row of each pass leaves it.
void StopPastDeadline(png_structp png) {
  if (vplat::PastCpuDeadline()) GiveUpPastDeadline(png);
}

void RowDone(png_structp png, png_uint_32, int) { StopPastDeadline(png); }

// The reads come three to a chunk, and a picture of one-byte chunks makes
// millions: the clock is read every few KB or thousand-odd reads.
void ReadFromSource(png_structp png, png_bytep data, png_size_t length) {
  if (vplat::PastCpuDeadlineAfter(length)) GiveUpPastDeadline(png);
  auto* in = static_cast<Source*>(png_get_io_ptr(png));
  if (in->Read(data, length) != length) png_error(png, "file truncated");
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

void ErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void WarnQuietly(png_structp, png_const_charp) {}

// What libpng may allocate for one chunk, and how many ancillary chunks it
// may keep: those read (a palette, its transparency) are small.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
constexpr png_uint_32 kMaxKeptChunks = 16;

// Puts one row of `n` decoded pixels (BGR, or BGRA composited over white)
// into the picture's row `dst`, a pixel every `step`.
void PlaceRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t step, bool alpha) {
  if (!alpha) {
    if (step == 1) {
      std::memcpy(dst, src, n * 3);
      return;
    }
    for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3 * step) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
    return;
  }
  for (std::size_t i = 0; i < n; ++i, src += 4, dst += 3 * step) {
    const unsigned a = src[3];
    if (a == 255) {
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    } else {
      dst[0] = OverWhite(src[0], a);
      dst[1] = OverWhite(src[1], a);
      dst[2] = OverWhite(src[2], a);
    }
  }
}

}  // namespace

Status DecodePng(Source& file, Picture& pic) {
  png_byte signature[8];
  if (file.Size() < 8 || file.Read(signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) return PICCONV_BAD_DATA;
  // Read after the jump back, so kept where the jump cannot leave it stale.
  volatile bool pastDeadline = false;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, const_cast<bool*>(&pastDeadline), ErrorJump, WarnQuietly);
  if (!png) return PICCONV_TOO_LARGE;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return PICCONV_TOO_LARGE;
  }
  Bytes row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return pastDeadline ? kPastDeadline : PICCONV_BAD_DATA;
  }
  png_set_read_fn(png, &file, ReadFromSource);
  png_set_read_status_fn(png, RowDone);
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, PICCONV_MAX_SIDE, PICCONV_MAX_SIDE);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxKeptChunks);
  // Every chunk but the header, the palette, its transparency and the image
  // data (text, colour profiles, unknown chunks) is passed over unread, so
  // that neither inflating nor keeping it costs anything.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // The chunks' own checksums cover the compressed rows; the deflate stream's
  // checksum over every inflated byte is not computed again.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  Status alloc = AllocatePicture(pic, width, height, file.Size(), Fill::None);
  if (alloc != kOk) {
    png_destroy_read_struct(&png, &info, nullptr);
    return alloc;
  }

  // Everything becomes 8-bit BGR(A): palettes and low depths expanded, tRNS
  // turned into alpha, 16-bit scaled, grey copied to three channels.
  const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ||
                     png_get_valid(png, info, PNG_INFO_tRNS);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const std::size_t channels = alpha ? 4 : 3;
  if (png_get_rowbytes(png, info) != std::size_t{width} * channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PICCONV_UNSUPPORTED;
  }
  // Rows come one at a time; those of an interlaced file come pass by pass,
  // each a row of the pass's own smaller picture, and are put in place here
  // (libpng's own handling would widen every row of every pass to the whole
  // width). An opaque picture of one pass decodes straight into the result.
  const bool direct = !alpha && !interlaced;
  try {
    if (!direct) row.resize(std::size_t{width} * channels);
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    return PICCONV_TOO_LARGE;
  }
  const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    const png_uint_32 cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    if (rows == 0 || cols == 0) continue;  // libpng passes over an empty pass
    const png_uint_32 top = interlaced ? PNG_PASS_START_ROW(pass) : 0;
    const png_uint_32 left = interlaced ? PNG_PASS_START_COL(pass) : 0;
    const png_uint_32 down = interlaced ? (1u << PNG_PASS_ROW_SHIFT(pass)) : 1;
    const png_uint_32 across = interlaced ? (1u << PNG_PASS_COL_SHIFT(pass)) : 1;
    for (png_uint_32 r = 0; r < rows; ++r) {
      std::uint8_t* dst = pic.Row(static_cast<int>(top + r * down)) + std::size_t{left} * 3;
      if (direct) {
        png_read_row(png, dst, nullptr);
        continue;
      }
      png_read_row(png, row.data(), nullptr);
      PlaceRow(row.data(), dst, cols, across, alpha);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return kOk;
}

Status EncodePng(const Picture& pic, Bytes& out) {
  out.clear();
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorJump, WarnQuietly);
  if (!png) return PICCONV_TOO_LARGE;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return PICCONV_TOO_LARGE;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return PICCONV_TOO_LARGE;
  }
  png_set_write_fn(png, &out, WriteToMemory, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width),
               static_cast<png_uint_32>(pic.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < pic.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pic.Row(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return kOk;
}

}  // namespace picconv
