// PNG through libpng: every colour type and bit depth, palettes, tRNS and
// alpha channels (composited on white), interlaced files in. Out: 8-bit RGB,
// not interlaced, written here, its rows filtered and deflated with zlib in
// bands on several threads into one stream.
#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <memory>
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

// The rows are filtered and deflated in bands of about kBandBytes of
// filtered rows each, several bands at once, into one zlib stream: each band
// is deflated on its own, primed with the 32 KB of filtered rows before it as
// its dictionary so that matches reach back across the seam as they would in
// one run, and ends with a sync flush on a byte boundary, so that the bands
// joined one after the other are the stream; the stream's Adler-32 is joined
// from the bands'. A band's hand filters and deflates its rows one at a time
// into its own buffer of kHeldBytes; once the bands before it are written it
// writes what it holds, and from then on each buffer as it fills. A hand
// whose buffer fills before its turn waits for it. What the save holds is
// then each hand's zlib state, its few rows and its buffer, whatever the
// size of the picture.
constexpr std::size_t kHeldBytes = std::size_t{128} << 10;
// A band's deflated bytes take some room to say where it ends and to set out
// its codes again, which matters where the rows shrink to little: the bands
// are as long as makes them deflate to about half a buffer, judged by a few
// samples of the picture's rows at the fastest level, and between these.
constexpr std::size_t kShortestBand = std::size_t{128} << 10;
constexpr std::size_t kLongestBand = std::size_t{8} << 20;
constexpr int kRatioSamples = 8;
constexpr std::size_t kWindowBytes = 32768;
// Hands deflating bands at once: with the filters' vector code, four keep the
// save of a 6000 x 4000 photograph well within a second.
constexpr int kMostHands = 4;

// Each band's coding is chosen on its first kSampleBytes of filtered rows,
// deflated at zlib's fastest level. Where that leaves more than half of them
// (grain and noise: photographs), they are also coded as runs and literals
// alone, which spends no time on the rare long matches, and the smaller of
// the two codes the band; where they shrink well (drawings, smooth
// pictures), the band is deflated as libpng does by default (level 6,
// filtered data), whose longer search pays there. Measured on 6000 x 4000
// and smaller photographs and on the program's own drawings of text, roots
// and bars, this keeps every file within a few percent of the libpng
// default (mostly smaller) at a fraction of its time.
constexpr std::size_t kSampleBytes = 8192;
constexpr int kFirstLevel = 1;
constexpr int kShrinkingLevel = 6;
// zlib's memory for its hash of strings and its blocks of codes: half of its
// default (libpng's) takes 64 KB less a hand, for files 0.1 to 0.3 % larger
// on the photographs and drawings measured.
constexpr int kMemLevel = 7;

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

// The five filters of a byte `x`, with `a` the byte of the pixel to its
// left, `b` the byte above it and `c` the byte above `a`.
inline int PaethPredictor(int a, int b, int c) {
  const int p = b - c, q = a - c;
  const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}
inline std::uint8_t Filtered(int filter, int x, int a, int b, int c) {
  switch (filter) {
    case 0: return static_cast<std::uint8_t>(x);
    case 1: return static_cast<std::uint8_t>(x - a);
    case 2: return static_cast<std::uint8_t>(x - b);
    case 3: return static_cast<std::uint8_t>(x - ((a + b) >> 1));
    default: return static_cast<std::uint8_t>(x - PaethPredictor(a, b, c));
  }
}
// A filtered byte's size as a signed number.
inline unsigned Magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

#if defined(__SSE2__)
// The same on 16 bytes at once.
inline __m128i Magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }
inline __m128i Absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
inline __m128i PaethHalf(__m128i a, __m128i b, __m128i c) {
  const __m128i p = _mm_sub_epi16(b, c), q = _mm_sub_epi16(a, c);
  const __m128i pa = Absolute16(p), pb = Absolute16(q), pc = Absolute16(_mm_add_epi16(p, q));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bc = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bc));
}
inline __m128i PaethPredictors(__m128i a, __m128i b, __m128i c) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = PaethHalf(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z));
  const __m128i hi = PaethHalf(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z));
  return _mm_packus_epi16(lo, hi);
}
inline __m128i Averages(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
inline __m128i Load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i FilteredBytes(int filter, const std::uint8_t* cur, const std::uint8_t* up) {
  const __m128i x = Load16(cur);
  switch (filter) {
    case 1: return _mm_sub_epi8(x, Load16(cur - 3));
    case 2: return _mm_sub_epi8(x, Load16(up));
    case 3: return _mm_sub_epi8(x, Averages(Load16(cur - 3), Load16(up)));
    default: return _mm_sub_epi8(x, PaethPredictors(Load16(cur - 3), Load16(up), Load16(up - 3)));
  }
}
#endif

// Filters one row of `n` bytes (3 a pixel) against the row above it (zeros
// above the top row) into `dst`: the filter type, then the filtered bytes.
// Of the five filters, the one whose bytes read as signed numbers sum to the
// least magnitude is taken, the first of equals (the heuristic libpng uses).
void FilterRow(const std::uint8_t* cur, const std::uint8_t* up, std::size_t n, std::uint8_t* dst) {
  std::uint64_t sums[5] = {0, 0, 0, 0, 0};
  // The first pixel has nothing to its left.
  const std::size_t lead = std::min<std::size_t>(3, n);
  for (std::size_t i = 0; i < lead; ++i)
    for (int f = 0; f < 5; ++f) sums[f] += Magnitude(Filtered(f, cur[i], 0, up[i], 0));
  std::size_t i = lead;
#if defined(__SSE2__)
  {
    const __m128i z = _mm_setzero_si128();
    __m128i acc[5] = {z, z, z, z, z};
    for (; i + 16 <= n; i += 16) {
      const __m128i x = Load16(cur + i), a = Load16(cur + i - 3), b = Load16(up + i), c = Load16(up + i - 3);
      acc[0] = _mm_add_epi64(acc[0], _mm_sad_epu8(Magnitudes(x), z));
      acc[1] = _mm_add_epi64(acc[1], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, a)), z));
      acc[2] = _mm_add_epi64(acc[2], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, b)), z));
      acc[3] = _mm_add_epi64(acc[3], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, Averages(a, b))), z));
      acc[4] = _mm_add_epi64(acc[4], _mm_sad_epu8(Magnitudes(_mm_sub_epi8(x, PaethPredictors(a, b, c))), z));
    }
    for (int f = 0; f < 5; ++f)
      sums[f] += static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc[f])) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc[f], acc[f])));
  }
#endif
  for (; i < n; ++i)
    for (int f = 0; f < 5; ++f) sums[f] += Magnitude(Filtered(f, cur[i], cur[i - 3], up[i], up[i - 3]));
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (sums[f] < sums[best]) best = f;
  dst[0] = static_cast<std::uint8_t>(best);
  std::uint8_t* out = dst + 1;
  if (best == 0) {
    std::memcpy(out, cur, n);
    return;
  }
  for (i = 0; i < lead; ++i) out[i] = Filtered(best, cur[i], 0, up[i], 0);
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), FilteredBytes(best, cur + i, up + i));
#endif
  for (; i < n; ++i) out[i] = Filtered(best, cur[i], cur[i - 3], up[i], up[i - 3]);
}

class PngWriter {
 public:
  PngWriter(const Picture& pic, FileSink& out)
      : pic_(pic),
        out_(out),
        rowBytes_(3 * static_cast<std::size_t>(pic.width)),
        line_(rowBytes_ + 1),
        dictRows_((kWindowBytes + rowBytes_) / line_),
        sampleRows_((kSampleBytes + rowBytes_) / line_) {}
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  Status Write() {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::uint8_t ihdr[13];
    PutBE32(ihdr, static_cast<std::uint32_t>(pic_.width));
    PutBE32(ihdr + 4, static_cast<std::uint32_t>(pic_.height));
    ihdr[8] = 8;   // bits a sample
    ihdr[9] = 2;   // RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filters
    ihdr[12] = 0;  // not interlaced
    if (!out_.Put(kSignature, 8) || !PutChunk(out_, "IHDR", ihdr, 13, ChunkCrc("IHDR", ihdr, 13)))
      return PICCONV_CANNOT_OPEN;

    // Every hand's memory is taken here, once, by the calling thread; the
    // hands reuse it band after band and allocate nothing. The first hand's
    // measures the bands first.
    const std::size_t height = static_cast<std::size_t>(pic_.height);
    hands_.push_back(std::make_unique<Hand>());
    if (!Prepare(*hands_[0])) return PICCONV_TOO_LARGE;
    const std::size_t fast = Shrunk(*hands_[0]);
    if (fast == 0) return PICCONV_TOO_LARGE;
    const std::size_t sampled = std::min(kSampleBytes, height * line_) * kRatioSamples;
    const double ratio = static_cast<double>(fast) / static_cast<double>(sampled);
    const double band = std::clamp(static_cast<double>(kHeldBytes) / 2 / ratio, static_cast<double>(kShortestBand),
                                   static_cast<double>(kLongestBand));
    bandRows_ = std::max<std::size_t>(1, static_cast<std::size_t>(band) / line_);
    const std::size_t bands = (height + bandRows_ - 1) / bandRows_;
    const int count = EncoderHelpers(bands, kMostHands) + 1;
    while (hands_.size() < static_cast<std::size_t>(count)) {
      hands_.push_back(std::make_unique<Hand>());
      if (!Prepare(*hands_.back())) return PICCONV_TOO_LARGE;
    }
    const Status made = MakeInTurn(bands, count, [this](std::size_t band, int hand, Turn& turn) {
      return MakeBand(band, *hands_[static_cast<std::size_t>(hand)], turn);
    });
    if (made != kOk) return made;

    static const std::uint8_t kNothing[1] = {0};
    if (!PutChunk(out_, "IEND", kNothing, 0, ChunkCrc("IEND", kNothing, 0))) return PICCONV_CANNOT_OPEN;
    return kOk;
  }

 private:
  // The stream's two header bytes, and its Adler-32 after the last band.
  static constexpr std::size_t kTailBytes = 8;

  struct Hand {
    Hand() = default;
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;
    ~Hand() {
      if (ready) deflateEnd(&z);
    }
    z_stream z{};  // not to be moved: zlib's state points back to it
    bool ready = false;
    Buffer lines;    // filtered rows: those before the band, then its first
    Buffer up, cur;  // the rows as red, green, blue
    Buffer held;     // deflated bytes not yet written
    std::size_t heldBytes = 0;
    std::unique_ptr<RowReader> reader;
  };

  // Takes the hand's memory; false when zlib cannot have its own.
  bool Prepare(Hand& h) {
    if (h.ready) return true;
    if (deflateInit2(&h.z, kFirstLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    h.ready = true;
    const std::size_t height = static_cast<std::size_t>(pic_.height);
    h.lines.resize((std::min(dictRows_, height) + std::min(sampleRows_, height)) * line_);
    h.up.resize(rowBytes_);
    h.cur.resize(rowBytes_);
    h.held.resize(kHeldBytes + kTailBytes);
    h.reader = std::make_unique<RowReader>(pic_);
    return true;
  }

  // What kRatioSamples samples of filtered rows, spread over the picture,
  // deflate to at the fastest level (0 when zlib fails).
  std::size_t Shrunk(Hand& h) {
    const std::size_t height = static_cast<std::size_t>(pic_.height);
    const std::size_t rows = std::min(sampleRows_, height);
    const std::size_t n = std::min(kSampleBytes, rows * line_);
    std::size_t total = 0;
    for (int k = 0; k < kRatioSamples; ++k) {
      const std::size_t y0 = std::min(height - rows, (2 * static_cast<std::size_t>(k) + 1) * height / (2 * kRatioSamples));
      if (!Above(h, y0)) return 0;
      for (std::size_t y = y0; y < y0 + rows; ++y)
        if (!FilterInto(h, y, h.lines.data() + (y - y0) * line_)) return 0;
      const std::size_t got = Trial(h, nullptr, 0, h.lines.data(), n, kFirstLevel, Z_DEFAULT_STRATEGY);
      if (got == 0) return 0;
      total += got;
    }
    return total;
  }

  // Starts the hand's stream over at the level and strategy, primed with the
  // dictionary.
  static bool Start(Hand& h, int level, int strategy, const std::uint8_t* dict, std::size_t dictBytes) {
    return deflateReset(&h.z) == Z_OK && deflateParams(&h.z, level, strategy) == Z_OK &&
           (dictBytes == 0 || deflateSetDictionary(&h.z, dict, static_cast<uInt>(dictBytes)) == Z_OK);
  }

  // Bytes the sample deflates to at the level and strategy (the output is
  // passed over in the hand's buffer); 0 when zlib fails.
  static std::size_t Trial(Hand& h, const std::uint8_t* dict, std::size_t dictBytes, const std::uint8_t* sample,
                           std::size_t n, int level, int strategy) {
    if (!Start(h, level, strategy, dict, dictBytes)) return 0;
    h.z.next_in = const_cast<Bytef*>(sample);
    h.z.avail_in = static_cast<uInt>(n);
    std::size_t count = 0;
    for (;;) {
      h.z.next_out = h.held.data();
      h.z.avail_out = static_cast<uInt>(kHeldBytes);
      if (deflate(&h.z, Z_SYNC_FLUSH) == Z_STREAM_ERROR) return 0;
      count += kHeldBytes - h.z.avail_out;
      if (h.z.avail_out > 0) return std::max<std::size_t>(count, 1);
    }
  }

  // Writes what the hand holds as a chunk, once the bands before it are
  // written.
  bool Emit(Hand& h, Turn& turn) {
    const std::uint32_t crc = ChunkCrc("IDAT", h.held.data(), h.heldBytes);
    if (!turn.Wait()) return false;
    const bool put = PutChunk(out_, "IDAT", h.held.data(), h.heldBytes, crc);
    h.heldBytes = 0;
    return put;
  }

  // Deflates n bytes into the hand's buffer with `flush`, writing the buffer
  // out as it fills.
  Status Deflate(Hand& h, const std::uint8_t* in, std::size_t n, int flush, Turn& turn) {
    h.z.next_in = const_cast<Bytef*>(in);
    h.z.avail_in = static_cast<uInt>(n);
    for (;;) {
      h.z.next_out = h.held.data() + h.heldBytes;
      h.z.avail_out = static_cast<uInt>(kHeldBytes - h.heldBytes);
      const int r = deflate(&h.z, flush);
      if (r == Z_STREAM_ERROR) return PICCONV_TOO_LARGE;
      h.heldBytes = kHeldBytes - h.z.avail_out;
      if (flush == Z_FINISH ? r == Z_STREAM_END : (h.z.avail_in == 0 && h.z.avail_out > 0)) return kOk;
      if (h.z.avail_out == 0 && !Emit(h, turn)) return PICCONV_CANNOT_OPEN;
    }
  }

  // Puts the row above row y (zeros above the top row) in the hand's `up`;
  // false when it cannot be read.
  bool Above(Hand& h, std::size_t y) {
    if (y == 0) {
      std::memset(h.up.data(), 0, rowBytes_);
      return true;
    }
    const std::uint8_t* row = h.reader->Row(static_cast<int>(y - 1));
    if (row == nullptr) return false;
    ToRgb(row, h.up.data(), pic_.width);
    return true;
  }

  // Filters row y into `dst` with the hand's rows: `up` holds row y - 1 and
  // then holds row y. False when the row cannot be read.
  bool FilterInto(Hand& h, std::size_t y, std::uint8_t* dst) {
    const std::uint8_t* row = h.reader->Row(static_cast<int>(y));
    if (row == nullptr) return false;
    ToRgb(row, h.cur.data(), pic_.width);
    FilterRow(h.cur.data(), h.up.data(), rowBytes_, dst);
    h.up.swap(h.cur);
    return true;
  }

  Status MakeBand(std::size_t band, Hand& h, Turn& turn) {
    const std::size_t height = static_cast<std::size_t>(pic_.height);
    const std::size_t y0 = band * bandRows_;
    const std::size_t y1 = std::min(height, y0 + bandRows_);
    const std::size_t d0 = y0 - std::min(y0, dictRows_);
    const std::size_t s1 = std::min(y1, y0 + sampleRows_);  // within the lines' room
    const bool last = y1 == height;

    // The rows before the band (its dictionary) and its first rows (the
    // sample its coding is chosen on), filtered.
    if (!Above(h, d0)) return PICCONV_BAD_DATA;
    for (std::size_t y = d0; y < s1; ++y)
      if (!FilterInto(h, y, h.lines.data() + (y - d0) * line_)) return PICCONV_BAD_DATA;
    const std::uint8_t* first = h.lines.data() + (y0 - d0) * line_;
    const std::size_t dictBytes = std::min(kWindowBytes, (y0 - d0) * line_);
    const std::uint8_t* dict = first - dictBytes;
    const std::size_t firstBytes = (s1 - y0) * line_;

    const std::size_t sample = std::min(kSampleBytes, firstBytes);
    int level = kFirstLevel, strategy = Z_DEFAULT_STRATEGY;
    const std::size_t fast = Trial(h, dict, dictBytes, first, sample, kFirstLevel, Z_DEFAULT_STRATEGY);
    if (fast == 0) return PICCONV_TOO_LARGE;
    if (fast * 2 <= sample) {
      level = kShrinkingLevel;
      strategy = Z_FILTERED;
    } else {
      const std::size_t runs = Trial(h, dict, dictBytes, first, sample, kFirstLevel, Z_RLE);
      if (runs == 0) return PICCONV_TOO_LARGE;
      if (runs < fast) strategy = Z_RLE;
    }

    if (!Start(h, level, strategy, dict, dictBytes)) return PICCONV_TOO_LARGE;
    h.heldBytes = 0;
    if (band == 0) {
      // The stream's header: deflate, a 32 KB window.
      h.held[0] = 0x78;
      h.held[1] = 0x9C;
      h.heldBytes = 2;
    }
    uLong adler = adler32(adler32(0L, Z_NULL, 0), first, static_cast<uInt>(firstBytes));
    Status st = Deflate(h, first, firstBytes, Z_NO_FLUSH, turn);
    // The rest of the band a row at a time, through the first line's room
    // (deflate has taken in what it held).
    std::uint8_t* row = h.lines.data();
    for (std::size_t y = s1; st == kOk && y < y1; ++y) {
      if (!FilterInto(h, y, row)) return PICCONV_BAD_DATA;
      adler = adler32(adler, row, static_cast<uInt>(line_));
      st = Deflate(h, row, line_, Z_NO_FLUSH, turn);
    }
    if (st == kOk) st = Deflate(h, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH, turn);
    if (st != kOk) return st;

    // In turn: the stream's checksum so far, and after the last band the
    // checksum itself.
    const std::uint32_t crc = ChunkCrc("IDAT", h.held.data(), h.heldBytes);
    if (!turn.Wait()) return PICCONV_CANNOT_OPEN;
    const auto raw = static_cast<z_off_t>((y1 - y0) * line_);
    adler_ = band == 0 ? static_cast<std::uint32_t>(adler)
                       : static_cast<std::uint32_t>(adler32_combine(adler_, adler, raw));
    std::uint32_t chunkCrc = crc;
    if (last) {
      std::uint8_t* tail = h.held.data() + h.heldBytes;
      PutBE32(tail, adler_);
      chunkCrc = static_cast<std::uint32_t>(crc32(chunkCrc, tail, 4));
      h.heldBytes += 4;
    }
    const bool put = h.heldBytes == 0 || PutChunk(out_, "IDAT", h.held.data(), h.heldBytes, chunkCrc);
    h.heldBytes = 0;
    return put ? kOk : PICCONV_CANNOT_OPEN;
  }

  const Picture& pic_;
  FileSink& out_;
  const std::size_t rowBytes_;
  const std::size_t line_;
  const std::size_t dictRows_;
  const std::size_t sampleRows_;
  std::size_t bandRows_ = 1;
  std::vector<std::unique_ptr<Hand>> hands_;
  std::uint32_t adler_ = 1;  // of the bands written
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
  PngWriter writer(pic, out);
  return writer.Write();
}

}  // namespace picconv
