// JPEG through libjpeg(-turbo): baseline and progressive, colour, greyscale
// and CMYK/YCCK in; RGB out at a chosen quality, in strips on several threads.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/core/cputime.h"
#include "platform/imgconv/internal.h"

namespace picconv {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the codec function that armed `jump`.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool pastDeadline = false;  // the jump is the deadline's stop
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Warnings are silent, but a file that ends before its picture does fails at
// once instead of coming back half grey: what is left of it is not decoded.
void EmitMessage(j_common_ptr cinfo, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0) {
    int code = err->pub.msg_code;
    err->pub.num_warnings++;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) std::longjmp(err->jump, 1);
  }
}

void OutputMessage(j_common_ptr) {}

// Progressive files can hold any number of scans, and every scan walks every
// block of its components however few bits it holds, so that a small file
// can make the decoder work for minutes. The scans of a file may walk the
// blocks of its components kBlockPasses times over in all (the progressions
// encoders write take 4 to 6), or kFreeBlockScans blocks for a small
// picture, and a file may hold at most kMaxScans scans.
constexpr long kMaxScans = 100;
constexpr std::int64_t kBlockPasses = 8;
constexpr std::int64_t kFreeBlockScans = std::int64_t{1} << 20;
// Working memory libjpeg may take for one picture (whole-image buffers of
// progressive files); beyond it the read fails instead of allocating.
constexpr long kMaxWorkingMemory = 1L << 30;

// libjpeg's progress monitor, called as each scan starts and as rows of it
// come in: the blocks of each new scan are taken from what is left, and a
// scan beyond what is left fails the read before it is decoded.
struct ScanBudget {
  jpeg_progress_mgr pub;  // first, so that libjpeg's pointer is the budget's
  int counted = 0;        // the last scan taken from the budget
  std::int64_t left = 0;  // blocks the scans still to come may walk
};

std::int64_t ComponentBlocks(const jpeg_component_info& c) {
  return std::int64_t{c.width_in_blocks} * c.height_in_blocks;
}

// Fails the read once the thread is past its deadline of processor time: the
// decoder gives up where bytes enter it and where rows and scans leave it.
void StopPastDeadline(j_common_ptr cinfo) {
  if (!vplat::PastCpuDeadline()) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->pastDeadline = true;
  std::longjmp(err->jump, 1);
}

void TakeScan(j_common_ptr cinfo) {
  StopPastDeadline(cinfo);
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* budget = reinterpret_cast<ScanBudget*>(cinfo->progress);
  if (d->input_scan_number == budget->counted) return;
  budget->counted = d->input_scan_number;
  std::int64_t blocks = 0;
  for (int i = 0; i < d->comps_in_scan; ++i) blocks += ComponentBlocks(*d->cur_comp_info[i]);
  if (d->input_scan_number > kMaxScans || blocks > budget->left) {
    d->err->msg_code = JERR_NOT_COMPILED;  // any fatal code
    d->err->error_exit(cinfo);
  }
  budget->left -= blocks;
}

void StartBudget(j_decompress_ptr cinfo, ScanBudget& budget) {
  std::int64_t frame = 0;
  for (int i = 0; i < cinfo->num_components; ++i) frame += ComponentBlocks(cinfo->comp_info[i]);
  budget.left = std::max(kBlockPasses * frame, kFreeBlockScans);
  budget.counted = 0;
  budget.pub.progress_monitor = TakeScan;
  cinfo->progress = &budget.pub;
}

void InstallErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
}

// CMYK as Adobe writes it is stored inverted (0 = full ink). Out as blue,
// green, red.
void CmykToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, int width, bool inverted) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
  }
}

// The decoder's input from a Source, a block at a time. As with libjpeg's
// memory source, the end of the input is a warning (JWRN_JPEG_EOF, which
// fails the read) and an inserted end of image.
struct SourceManager {
  jpeg_source_mgr pub;
  Source* in;
  JOCTET buffer[1 << 16];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  StopPastDeadline(reinterpret_cast<j_common_ptr>(cinfo));
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  std::size_t n = src->in->Read(src->buffer, sizeof src->buffer);
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  // A call for each marker segment passed over, as many as the file holds:
  // the clock is read every few KB or thousand-odd of them (the check after
  // it reads no clock once the deadline is known to be past).
  if (vplat::PastCpuDeadlineAfter(count > 0 ? static_cast<std::size_t>(count) : 0))
    StopPastDeadline(reinterpret_cast<j_common_ptr>(cinfo));
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  if (count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count);
  if (n <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
    return;
  }
  // Past the buffer: the rest is passed over in the input itself, and the
  // next read refills the buffer from there.
  src->in->Skip(n - src->pub.bytes_in_buffer);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = 0;
}

void UseSource(j_decompress_ptr cinfo, SourceManager& src, Source& in) {
  src.in = &in;
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInputBuffer;
  src.pub.skip_input_data = SkipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.next_input_byte = nullptr;
  src.pub.bytes_in_buffer = 0;
  cinfo->src = &src.pub;
}

}  // namespace

Status DecodeJpeg(Source& file, Picture& pic) {
  if (file.Size() < 4) return PICCONV_BAD_DATA;
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InstallErrors(err);
  cinfo.err = &err.pub;
  Bytes cmykRow;
  // Made before the jump is armed, so that a jump back leaves it to be freed.
  const auto source = std::make_unique<SourceManager>();
  ScanBudget budget{};
  if (setjmp(err.jump)) {
    bool memory = err.pub.msg_code == JERR_OUT_OF_MEMORY || err.pub.msg_code == JERR_NO_BACKING_STORE;
    jpeg_destroy_decompress(&cinfo);
    if (err.pastDeadline) return kPastDeadline;
    return memory ? PICCONV_TOO_LARGE : PICCONV_BAD_DATA;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = kMaxWorkingMemory;
  UseSource(&cinfo, *source, file);
  jpeg_read_header(&cinfo, TRUE);

  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_calc_output_dimensions(&cinfo);
  Status alloc = AllocatePicture(pic, cinfo.output_width, cinfo.output_height, file.Size(), Fill::None);
  if (alloc != kOk) {
    jpeg_destroy_decompress(&cinfo);
    return alloc;
  }
  if (cmyk) cmykRow.resize(static_cast<std::size_t>(cinfo.output_width) * 4);
  StartBudget(&cinfo, budget);
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* dst = pic.Row(static_cast<int>(cinfo.output_scanline));
    JSAMPROW row = cmyk ? cmykRow.data() : dst;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (cmyk) CmykToBgr(cmykRow.data(), dst, pic.width, cinfo.saw_Adobe_marker);
  }
  if (cinfo.output_scanline < cinfo.output_height) {
    jpeg_destroy_decompress(&cinfo);
    return PICCONV_BAD_DATA;
  }
  // The picture is complete; trailing garbage after it does not matter.
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return kOk;
}

namespace {

// A picture of many rows is encoded in strips of whole MCU rows at once, each
// strip a JPEG of its own made with the same tables, and the strips' coded
// data are joined into one scan with a restart marker between each two: the
// restart interval written is one strip's MCUs, and each strip's coding
// starts as a restart does (byte-aligned, the DC predictions at zero). Every
// block is coded as it would be in one run, so the file decodes to the same
// pixels. Strips of about this many pixels:
constexpr std::int64_t kStripPixels = std::int64_t{1} << 20;
// The rows of one MCU at the default sampling (2 x 2 for luminance).
constexpr int kMcuRows = 16;

// A JPEG made in memory: libjpeg's destination over a buffer that grows,
// always owned here, so that a jump out of libjpeg leaves nothing behind.
struct Coded {
  jpeg_destination_mgr pub;  // first, so that libjpeg's pointer is this
  unsigned char* bytes = nullptr;
  std::size_t capacity = 0;
  std::size_t size = 0;
  Coded() = default;
  Coded(const Coded&) = delete;
  Coded& operator=(const Coded&) = delete;
  ~Coded() { std::free(bytes); }

  static void Init(j_compress_ptr cinfo) {
    auto* c = reinterpret_cast<Coded*>(cinfo->dest);
    Grow(cinfo, c, 0, 1 << 16);
  }
  // libjpeg calls this once the buffer is full: all of it holds output,
  // whatever free_in_buffer says.
  static boolean Empty(j_compress_ptr cinfo) {
    auto* c = reinterpret_cast<Coded*>(cinfo->dest);
    Grow(cinfo, c, c->capacity, 2 * c->capacity);
    return TRUE;
  }
  static void Term(j_compress_ptr cinfo) {
    auto* c = reinterpret_cast<Coded*>(cinfo->dest);
    c->size = c->capacity - c->pub.free_in_buffer;
  }
  // Keeps the `used` bytes so far and makes room for more, or fails the
  // encoding.
  static void Grow(j_compress_ptr cinfo, Coded* c, std::size_t used, std::size_t to) {
    auto* grown = static_cast<unsigned char*>(std::realloc(c->bytes, to));
    if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    c->bytes = grown;
    c->capacity = to;
    c->pub.next_output_byte = grown + used;
    c->pub.free_in_buffer = to - used;
  }
  void Attach(j_compress_ptr cinfo) {
    pub.init_destination = Init;
    pub.empty_output_buffer = Empty;
    pub.term_destination = Term;
    pub.next_output_byte = nullptr;
    pub.free_in_buffer = 0;
    cinfo->dest = &pub;
  }
};

// Rows [y0, y1) of the picture as a JPEG of its own at the quality, with the
// restart interval `restart` in its header (0: none).
Status EncodeRows(const Picture& pic, int quality, int y0, int y1, unsigned restart, Coded& out) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  InstallErrors(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return PICCONV_TOO_LARGE;
  }
  jpeg_create_compress(&cinfo);
  out.Attach(&cinfo);
  cinfo.image_width = static_cast<JDIMENSION>(pic.width);
  cinfo.image_height = static_cast<JDIMENSION>(y1 - y0);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.restart_interval = restart;
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[kMcuRows];
  while (cinfo.next_scanline < cinfo.image_height) {
    const JDIMENSION at = cinfo.next_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(kMcuRows, cinfo.image_height - at);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = const_cast<JSAMPLE*>(pic.Row(y0 + static_cast<int>(at + i)));
    jpeg_write_scanlines(&cinfo, rows, n);
    // The coder has taken these rows in.
    pic.Forget(y0 + static_cast<int>(at), y0 + static_cast<int>(at + n));
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return kOk;
}

// In a JPEG of one scan: where its coded data start (just past the scan's
// header) and where the frame header's height lies; false when the markers
// are not as libjpeg writes them.
bool FindScan(const unsigned char* p, std::size_t n, std::size_t& data, std::size_t& height) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8 || p[n - 2] != 0xFF || p[n - 1] != 0xD9) return false;
  std::size_t i = 2;
  height = 0;
  while (i + 4 <= n && p[i] == 0xFF) {
    const unsigned marker = p[i + 1];
    const std::size_t length = static_cast<std::size_t>(p[i + 2]) << 8 | p[i + 3];
    if (length < 2 || i + 2 + length > n - 2) return false;
    if (marker == 0xC0 && length >= 7) height = i + 5;
    if (marker == 0xDA) {
      data = i + 2 + length;
      return height != 0;
    }
    i += 2 + length;
  }
  return false;
}

}  // namespace

Status EncodeJpeg(const Picture& pic, int quality, FileSink& out) {
  if (pic.width < 1 || pic.height < 1) return PICCONV_BAD_ARGUMENT;
  const std::int64_t mcuCols = (pic.width + kMcuRows - 1) / kMcuRows;
  const std::int64_t mcuRows = std::clamp<std::int64_t>(kStripPixels / (std::int64_t{pic.width} * kMcuRows), 1,
                                                        65535 / mcuCols);
  const int stripRows = static_cast<int>(mcuRows * kMcuRows);
  const std::size_t strips = static_cast<std::size_t>((pic.height + stripRows - 1) / stripRows);
  if (strips < 2 || EncoderHelpers(strips) == 0) {
    Coded whole;
    const Status st = EncodeRows(pic, quality, 0, pic.height, 0, whole);
    if (st != kOk) return st;
    return out.Put(whole.bytes, whole.size) ? kOk : PICCONV_CANNOT_OPEN;
  }
  const unsigned restart = static_cast<unsigned>(mcuRows * mcuCols);
  std::vector<Coded> coded(strips);
  bool joined = true;
  const Status made = MakeInOrder(
      strips,
      [&](std::size_t i, int) {
        const int y0 = static_cast<int>(i) * stripRows;
        const int y1 = std::min(pic.height, y0 + stripRows);
        return EncodeRows(pic, quality, y0, y1, restart, coded[i]);
      },
      [&](std::size_t i) {
        Coded& c = coded[i];
        std::size_t data = 0, height = 0;
        if (!FindScan(c.bytes, c.size, data, height)) {
          joined = false;
          return false;
        }
        bool ok = true;
        if (i == 0) {
          // The first strip's headers, for the whole picture's height.
          c.bytes[height] = static_cast<unsigned char>(pic.height >> 8);
          c.bytes[height + 1] = static_cast<unsigned char>(pic.height);
          ok = out.Put(c.bytes, data);
        }
        ok = ok && out.Put(c.bytes + data, c.size - 2 - data);
        const unsigned char rst[2] = {0xFF, static_cast<unsigned char>(0xD0 + i % 8)};
        const unsigned char eoi[2] = {0xFF, 0xD9};
        ok = ok && out.Put(i + 1 < strips ? rst : eoi, 2);
        std::free(c.bytes);
        c.bytes = nullptr;
        return ok;
      });
  if (!joined) return PICCONV_BAD_ARGUMENT;
  return made;
}

}  // namespace picconv
