// PNG through libpng: every colour type and bit depth, palettes, tRNS and
// alpha channels (composited on white), interlaced files in. Out: 8-bit RGB,
// not interlaced, written here, its rows filtered and deflated with zlib in
// bands on several threads into one stream.
#include <png.h>
#include <zlib.h>

#include <vector>

#include <csetjmp>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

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

// ---------------------------------------------------------------- writing

// The rows are filtered and deflated in bands of about kBandBytes each,
// several bands at once, into one zlib stream: each band is deflated on its
// own, primed with the 32 KB of filtered rows before it as its dictionary so
// that matches reach back across the seam as they would in one run, and ends
// with a sync flush on a byte boundary, so that the bands joined one after
// the other are the stream; the stream's Adler-32 is joined from the bands'.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
constexpr std::size_t kWindowBytes = 32768;
// Rows of a picture mapped from a file are given back this many at a time.
constexpr std::size_t kForgetRows = 16;

// Each band is deflated at zlib's fastest level first. Where that leaves
// more than half of the band (grain and noise: photographs), the band is
// also coded as runs and literals alone, which spends no time on the rare
// long matches; where the band shrinks well (drawings, smooth pictures), it
// is deflated again as libpng does by default (level 6, filtered data), whose
// longer search pays there. The smaller of the two is kept. Measured on
// 6000 x 4000 and smaller photographs and on the program's own drawings of
// text, roots and bars, this keeps every file within a few percent of the
// libpng default (mostly smaller) at a fraction of its time.
constexpr int kFirstLevel = 1;
constexpr int kShrinkingLevel = 6;

// An allocator whose elements made without a value are left as they are,
// so that sizing a buffer that is about to be filled writes nothing.
template <typename T>
struct LeftUnset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() = default;
  template <typename U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using Buffer = std::vector<std::uint8_t, LeftUnset<std::uint8_t>>;

void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// The CRC of a chunk of `type` over its data.
std::uint32_t ChunkCrc(const char* type, const std::uint8_t* data, std::size_t n) {
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  while (n > 0) {
    const uInt piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    crc = crc32(crc, data, piece);
    data += piece;
    n -= piece;
  }
  return static_cast<std::uint32_t>(crc);
}

bool PutChunk(FileSink& out, const char* type, const std::uint8_t* data, std::size_t n, std::uint32_t crc) {
  std::uint8_t head[8];
  PutBE32(head, static_cast<std::uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  std::uint8_t tail[4];
  PutBE32(tail, crc);
  return out.Put(head, 8) && (n == 0 || out.Put(data, n)) && out.Put(tail, 4);
}

// A row of blue, green, red pixels as red, green, blue.
void ToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

inline unsigned Magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// Filters one row of `n` bytes (3 a pixel) against the row above it (zeros
// above the top row) into `dst`: the filter type, then the filtered bytes.
// Of the five filters, the one whose bytes read as signed numbers sum to the
// least magnitude is taken, the first of equals (the heuristic libpng uses).
// `scratch` holds 4 * n bytes.
void FilterRow(const std::uint8_t* cur, const std::uint8_t* up, std::size_t n, std::uint8_t* dst,
               std::uint8_t* scratch) {
  std::uint8_t* sub = scratch;
  std::uint8_t* upf = scratch + n;
  std::uint8_t* avg = scratch + 2 * n;
  std::uint8_t* paeth = scratch + 3 * n;
  unsigned sums[5] = {0, 0, 0, 0, 0};
  const std::size_t lead = std::min<std::size_t>(3, n);
  for (std::size_t i = 0; i < lead; ++i) {
    const int x = cur[i], b = up[i];
    sub[i] = static_cast<std::uint8_t>(x);
    upf[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - (b >> 1));
    paeth[i] = static_cast<std::uint8_t>(x - b);
  }
  for (std::size_t i = lead; i < n; ++i) {
    const int x = cur[i], a = cur[i - 3], b = up[i], c = up[i - 3];
    sub[i] = static_cast<std::uint8_t>(x - a);
    upf[i] = static_cast<std::uint8_t>(x - b);
    avg[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
    const int p = b - c, q = a - c;
    const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    paeth[i] = static_cast<std::uint8_t>(x - predicted);
  }
  const std::uint8_t* candidates[5] = {cur, sub, upf, avg, paeth};
  for (int f = 0; f < 5; ++f) {
    unsigned sum = 0;
    const std::uint8_t* v = candidates[f];
    for (std::size_t i = 0; i < n; ++i) sum += Magnitude(v[i]);
    sums[f] = sum;
  }
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (sums[f] < sums[best]) best = f;
  dst[0] = static_cast<std::uint8_t>(best);
  std::memcpy(dst + 1, candidates[best], n);
}

// Raw deflate of `in` after the dictionary, ended by a sync flush, or for the
// last band by the end of the stream; false when zlib fails.
bool DeflateBand(const std::uint8_t* dict, std::size_t dictBytes, const std::uint8_t* in, std::size_t n, int level,
                 int strategy, bool last, Buffer& out, std::size_t& outBytes) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return false;
  struct Ender {
    z_stream* z;
    ~Ender() { deflateEnd(z); }
  } ender{&z};
  if (dictBytes != 0 && deflateSetDictionary(&z, dict, static_cast<uInt>(dictBytes)) != Z_OK) return false;
  const std::size_t room = deflateBound(&z, static_cast<uLong>(n)) + 16;
  if (out.size() < room) out.resize(room);
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  for (;;) {
    const int r = deflate(&z, flush);
    if (r == Z_STREAM_ERROR) return false;
    if (last ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    const std::size_t used = out.size() - z.avail_out;
    out.resize(out.size() * 2);
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(out.size() - used);
  }
  outBytes = out.size() - z.avail_out;
  return true;
}

class PngBands {
 public:
  explicit PngBands(const Picture& pic)
      : pic_(pic),
        rowBytes_(3 * static_cast<std::size_t>(pic.width)),
        bandRows_(std::max<std::size_t>(1, kBandBytes / (rowBytes_ + 1))),
        dictRows_((kWindowBytes + rowBytes_) / (rowBytes_ + 1)),
        bands_((static_cast<std::size_t>(pic.height) + bandRows_ - 1) / bandRows_) {}

  Status Write(FileSink& out) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::uint8_t ihdr[13];
    PutBE32(ihdr, static_cast<std::uint32_t>(pic_.width));
    PutBE32(ihdr + 4, static_cast<std::uint32_t>(pic_.height));
    ihdr[8] = 8;   // bits a sample
    ihdr[9] = 2;   // RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filters
    ihdr[12] = 0;  // not interlaced
    if (!out.Put(kSignature, 8) || !PutChunk(out, "IHDR", ihdr, 13, ChunkCrc("IHDR", ihdr, 13)))
      return PICCONV_CANNOT_OPEN;

    std::vector<Scratch> hands(static_cast<std::size_t>(EncoderHelpers(bands_.size())) + 1);
    const Status made = MakeInOrder(
        bands_.size(),
        [&](std::size_t band, int hand) { return MakeBand(band, hands[static_cast<std::size_t>(hand)]); },
        [&](std::size_t band) {
          Band& b = bands_[band];
          adler_ = band == 0 ? b.adler : static_cast<std::uint32_t>(adler32_combine(adler_, b.adler, static_cast<z_off_t>(b.raw)));
          // The last band's chunk ends with the stream's checksum.
          if (band + 1 == bands_.size()) {
            b.bytes.resize(b.size + 4);
            PutBE32(b.bytes.data() + b.size, adler_);
            b.crc = static_cast<std::uint32_t>(crc32(b.crc, b.bytes.data() + b.size, 4));
            b.size += 4;
          }
          const bool put = PutChunk(out, "IDAT", b.bytes.data(), b.size, b.crc);
          Buffer().swap(b.bytes);
          return put;
        });
    if (made != kOk) return made;

    static const std::uint8_t kNothing[1] = {0};
    if (!PutChunk(out, "IEND", kNothing, 0, ChunkCrc("IEND", kNothing, 0))) return PICCONV_CANNOT_OPEN;
    return kOk;
  }

 private:
  struct Band {
    Buffer bytes;  // the IDAT chunk's data
    std::size_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t adler = 1;  // of the band's filtered rows
    std::size_t raw = 0;      // filtered bytes
  };

  // What one hand keeps from band to band.
  struct Scratch {
    Buffer filtered, trial, scratch, up, cur;
  };

  Status MakeBand(std::size_t band, Scratch& s) {
    try {
      const int height = pic_.height;
      const std::size_t y0 = band * bandRows_;
      const std::size_t y1 = std::min<std::size_t>(static_cast<std::size_t>(height), y0 + bandRows_);
      const std::size_t d0 = y0 - std::min(y0, dictRows_);
      const std::size_t line = rowBytes_ + 1;
      s.filtered.resize((y1 - d0) * line);
      s.scratch.resize(4 * rowBytes_);
      // The picture's rows are blue, green, red; the file's red, green, blue.
      s.up.assign(rowBytes_, 0);
      s.cur.resize(rowBytes_);
      if (d0 > 0) ToRgb(pic_.Row(static_cast<int>(d0 - 1)), s.up.data(), pic_.width);
      for (std::size_t y = d0; y < y1; ++y) {
        ToRgb(pic_.Row(static_cast<int>(y)), s.cur.data(), pic_.width);
        FilterRow(s.cur.data(), s.up.data(), rowBytes_, s.filtered.data() + (y - d0) * line, s.scratch.data());
        s.up.swap(s.cur);
        // Rows taken in are given back as the band goes (a picture mapped from
        // a file).
        if ((y + 1 - d0) % kForgetRows == 0 || y + 1 == y1)
          pic_.Forget(static_cast<int>(y + 1 - std::min<std::size_t>(y + 1 - d0, kForgetRows)), static_cast<int>(y + 1));
      }
      const std::uint8_t* in = s.filtered.data() + (y0 - d0) * line;
      const std::size_t n = (y1 - y0) * line;
      const std::size_t dictBytes = std::min(kWindowBytes, (y0 - d0) * line);
      const bool last = y1 == static_cast<std::size_t>(height);
      Band& b = bands_[band];
      // Band 0 carries the stream's two header bytes (deflate, 32 KB window).
      const std::size_t lead = band == 0 ? 2 : 0;
      std::size_t first = 0, second = 0;
      if (!DeflateBand(in - dictBytes, dictBytes, in, n, kFirstLevel, Z_DEFAULT_STRATEGY, last, s.trial, first))
        return PICCONV_TOO_LARGE;
      const bool shrinks = first * 2 <= n;
      if (!DeflateBand(in - dictBytes, dictBytes, in, n, shrinks ? kShrinkingLevel : kFirstLevel,
                       shrinks ? Z_FILTERED : Z_RLE, last, b.bytes, second))
        return PICCONV_TOO_LARGE;
      // The chosen coding, after room for the header bytes.
      if (first < second) {
        b.bytes.resize(lead + first);
        std::memcpy(b.bytes.data() + lead, s.trial.data(), first);
        b.size = lead + first;
      } else {
        if (lead != 0) {
          b.bytes.resize(second + lead);
          std::memmove(b.bytes.data() + lead, b.bytes.data(), second);
        }
        b.size = lead + second;
      }
      if (lead != 0) {
        b.bytes[0] = 0x78;
        b.bytes[1] = 0x9C;
      }
      b.crc = ChunkCrc("IDAT", b.bytes.data(), b.size);
      b.adler = static_cast<std::uint32_t>(adler32(adler32(0L, Z_NULL, 0), in, static_cast<uInt>(n)));
      b.raw = n;
      return kOk;
    } catch (const std::bad_alloc&) {
      return PICCONV_TOO_LARGE;
    }
  }

  const Picture& pic_;
  const std::size_t rowBytes_;
  const std::size_t bandRows_;
  const std::size_t dictRows_;
  std::vector<Band> bands_;
  std::uint32_t adler_ = 1;
};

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

Status EncodePng(const Picture& pic, FileSink& out) {
  if (pic.width < 1 || pic.height < 1) return PICCONV_BAD_ARGUMENT;
  PngBands bands(pic);
  return bands.Write(out);
}

}  // namespace picconv
