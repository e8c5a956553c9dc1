// JPEG through libjpeg(-turbo): baseline and progressive, colour, greyscale
// and CMYK/YCCK in; RGB out at a chosen quality, in strips on several threads.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// pixels. Strips of about this many pixels (two MCU rows of a 6000-pixel
// width, some 60 KB of a photograph at quality 90; strips of half as many
// took half as long again, the coder's start and end for each strip adding
// up):
constexpr std::int64_t kStripPixels = std::int64_t{1} << 18;
// The rows of one MCU at the default sampling (2 x 2 for luminance).
constexpr int kMcuRows = 16;
// Hands coding strips at once, each with its coder's state (some 200 KB for
// a 6000-pixel width) and a buffer of kHeldBytes for its strip's bytes until
// the strips before it are written; from then on it writes the buffer as it
// fills. A hand whose buffer fills before its turn waits for it. Six code a
// 6000 x 4000 photograph about as fast as eight did.
constexpr int kMostHands = 6;
constexpr std::size_t kHeldBytes = std::size_t{128} << 10;

// In the headers of a JPEG as libjpeg writes them: where its coded data
// start (just past the scan's header) and where the frame header's height
// lies; false when the markers are not as libjpeg writes them or end
// before the scan's header does.
bool FindScan(const unsigned char* p, std::size_t n, std::size_t& data, std::size_t& height) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  std::size_t i = 2;
  height = 0;
  while (i + 4 <= n && p[i] == 0xFF) {
    const unsigned marker = p[i + 1];
    const std::size_t length = static_cast<std::size_t>(p[i + 2]) << 8 | p[i + 3];
    if (length < 2 || i + 2 + length > n) return false;
    if (marker == 0xC0 && length >= 7) height = i + 5;
    if (marker == 0xDA) {
      data = i + 2 + length;
      return height != 0;
    }
    i += 2 + length;
  }
  return false;
}

// One strip's bytes on their way to the file: libjpeg's destination over the
// hand's buffer. Of a strip of several, the first keeps its headers (with
// the whole picture's height), the others lose theirs, and each one's end of
// image becomes the restart marker to the next strip (the last one's stays).
// The two bytes at the buffer's end are held back until the strip is done,
// so that its end is always there to change.
struct StripOut {
  jpeg_destination_mgr pub;  // first, so that libjpeg's pointer is this
  FileSink* out = nullptr;
  unsigned char* bytes = nullptr;  // kHeldBytes
  Turn* turn = nullptr;
  std::size_t strip = 0, strips = 1;
  int pictureHeight = 0;
  bool headed = false;  // the strip's headers are dealt with
  Status failed = kOk;

  void Begin(Turn& t, std::size_t s) {
    turn = &t;
    strip = s;
    headed = strips == 1;
    failed = kOk;
    pub.next_output_byte = bytes;
    pub.free_in_buffer = kHeldBytes;
  }
  // Writes the buffer's bytes in turn, all of them at the strip's end, else
  // all but the last two, which move to the buffer's start.
  bool Put(bool end) {
    std::size_t n = kHeldBytes - pub.free_in_buffer;
    std::size_t from = 0;
    if (!headed) {
      std::size_t data = 0, height = 0;
      if (!FindScan(bytes, n, data, height)) {
        failed = PICCONV_BAD_ARGUMENT;
        return false;
      }
      if (strip == 0) {
        bytes[height] = static_cast<unsigned char>(pictureHeight >> 8);
        bytes[height + 1] = static_cast<unsigned char>(pictureHeight);
      } else {
        from = data;
      }
      headed = true;
    }
    if (end && strips > 1) {
      if (n < from + 2 || bytes[n - 2] != 0xFF || bytes[n - 1] != 0xD9) {
        failed = PICCONV_BAD_ARGUMENT;
        return false;
      }
      if (strip + 1 < strips) bytes[n - 1] = static_cast<unsigned char>(0xD0 + strip % 8);
    }
    const std::size_t keep = end ? 0 : 2;
    if (!turn->Wait()) {
      failed = PICCONV_CANNOT_OPEN;
      return false;
    }
    if (!out->Put(bytes + from, n - keep - from)) {
      failed = PICCONV_CANNOT_OPEN;
      return false;
    }
    std::memmove(bytes, bytes + n - keep, keep);
    pub.next_output_byte = bytes + keep;
    pub.free_in_buffer = kHeldBytes - keep;
    return true;
  }

  static void Init(j_compress_ptr) {}
  // libjpeg calls this once the buffer is full.
  static boolean Empty(j_compress_ptr cinfo) {
    auto* s = reinterpret_cast<StripOut*>(cinfo->dest);
    s->pub.free_in_buffer = 0;
    if (!s->Put(false)) ERREXIT(cinfo, JERR_FILE_WRITE);
    return TRUE;
  }
  static void Term(j_compress_ptr) {}
};

// One hand's coder, made once by the calling thread and used for strip
// after strip.
struct JpegHand {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  StripOut dest;
  std::unique_ptr<unsigned char[]> bytes;
  std::unique_ptr<RowReader> reader;
  bool made = false;
  JpegHand() = default;
  JpegHand(const JpegHand&) = delete;
  JpegHand& operator=(const JpegHand&) = delete;
  ~JpegHand() {
    if (made) jpeg_destroy_compress(&cinfo);
  }
};

// Makes the hand's coder for pictures of the width at the quality, with the
// restart interval `restart` (0: none).
Status MakeCoder(JpegHand& h, const Picture& pic, int quality, unsigned restart, std::size_t strips, FileSink& out) {
  h.bytes.reset(new unsigned char[kHeldBytes]);
  h.reader = std::make_unique<RowReader>(pic);
  h.dest.bytes = h.bytes.get();
  h.dest.out = &out;
  h.dest.strips = strips;
  h.dest.pictureHeight = pic.height;
  h.dest.pub.init_destination = StripOut::Init;
  h.dest.pub.empty_output_buffer = StripOut::Empty;
  h.dest.pub.term_destination = StripOut::Term;
  InstallErrors(h.err);
  h.cinfo.err = &h.err.pub;
  if (setjmp(h.err.jump)) return PICCONV_TOO_LARGE;
  jpeg_create_compress(&h.cinfo);
  h.made = true;
  h.cinfo.dest = &h.dest.pub;
  h.cinfo.image_width = static_cast<JDIMENSION>(pic.width);
  h.cinfo.image_height = static_cast<JDIMENSION>(pic.height);
  h.cinfo.input_components = 3;
  h.cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&h.cinfo);
  jpeg_set_quality(&h.cinfo, quality, TRUE);
  h.cinfo.restart_interval = restart;
  return kOk;
}

// Codes rows [y0, y1) of the picture as strip `strip` with the hand's coder,
// its bytes written in turn.
Status CodeStrip(JpegHand& h, const Picture& pic, int y0, int y1, std::size_t strip, Turn& turn) {
  jpeg_compress_struct& cinfo = h.cinfo;
  h.dest.Begin(turn, strip);
  if (setjmp(h.err.jump)) {
    jpeg_abort_compress(&cinfo);
    return h.dest.failed != kOk ? h.dest.failed : PICCONV_TOO_LARGE;
  }
  cinfo.image_height = static_cast<JDIMENSION>(y1 - y0);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = y0 + static_cast<int>(cinfo.next_scanline);
    JSAMPROW row = const_cast<JSAMPLE*>(h.reader->Row(y));
    if (row == nullptr) {
      jpeg_abort_compress(&cinfo);
      return PICCONV_BAD_DATA;
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return h.dest.Put(true) ? kOk : h.dest.failed;
}

}  // namespace

Status EncodeJpeg(const Picture& pic, int quality, FileSink& out) {
  if (pic.width < 1 || pic.height < 1) return PICCONV_BAD_ARGUMENT;
  const std::int64_t mcuCols = (pic.width + kMcuRows - 1) / kMcuRows;
  const std::int64_t mcuRows = std::clamp<std::int64_t>(kStripPixels / (std::int64_t{pic.width} * kMcuRows), 1,
                                                        65535 / mcuCols);
  int stripRows = static_cast<int>(mcuRows * kMcuRows);
  std::size_t strips = static_cast<std::size_t>((pic.height + stripRows - 1) / stripRows);
  int hands = EncoderHelpers(strips, kMostHands) + 1;
  if (hands == 1) {
    // One hand codes the picture in one run, its bytes going to the file as
    // they come.
    stripRows = pic.height;
    strips = 1;
  }
  // Every hand's coder is made here by the calling thread; the hands use
  // them strip after strip.
  std::vector<std::unique_ptr<JpegHand>> coders;
  const unsigned restart = strips > 1 ? static_cast<unsigned>(mcuRows * mcuCols) : 0;
  for (int i = 0; i < hands; ++i) {
    coders.push_back(std::make_unique<JpegHand>());
    const Status made = MakeCoder(*coders.back(), pic, quality, restart, strips, out);
    if (made != kOk) return made;
  }
  const Status st = MakeInTurn(strips, hands, [&](std::size_t strip, int hand, Turn& turn) {
    const int y0 = static_cast<int>(strip) * stripRows;
    const int y1 = std::min(pic.height, y0 + stripRows);
    return CodeStrip(*coders[static_cast<std::size_t>(hand)], pic, y0, y1, strip, turn);
  });
  return st;
}

}  // namespace picconv
