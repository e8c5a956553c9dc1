// Shared pieces of the image-conversion library: the in-memory picture, file
// access by code-page-932 path, and the codecs over their libraries.
#pragma once
#include <sys/types.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/filebuffers.h"
#include "platform/imgconv/picconv.h"

namespace picconv {

// The bytes of a picture's pixels. Sized without being written (the decoder
// writes every byte before anything reads it, so that the pages are first
// touched as the rows come in) and freed without a walk over them, in a build
// of any optimisation: a picture of hundreds of MB costs nothing to make or
// to give back beyond its pages. A buffer as large as a picture is a file
// buffer of the platform (filebuffers.h); the bytes may also be a file's
// read-only mapping (adopt).
class PixelBytes {
 public:
  PixelBytes() = default;
  PixelBytes(const PixelBytes&) = delete;
  PixelBytes& operator=(const PixelBytes&) = delete;
  PixelBytes(PixelBytes&& o) noexcept { *this = std::move(o); }
  PixelBytes& operator=(PixelBytes&& o) noexcept {
    if (this == &o) return *this;
    clear();
    bytes_ = std::exchange(o.bytes_, nullptr);
    size_ = std::exchange(o.size_, 0);
    map_ = std::exchange(o.map_, nullptr);
    mapBytes_ = std::exchange(o.mapBytes_, 0);
    mapSkip_ = std::exchange(o.mapSkip_, 0);
    return *this;
  }
  ~PixelBytes() { clear(); }
  std::uint8_t* data() { return map_ ? map_ + mapSkip_ : bytes_; }
  const std::uint8_t* data() const { return map_ ? map_ + mapSkip_ : bytes_; }
  std::size_t size() const { return size_; }
  // n bytes left as they are.
  void resize(std::size_t n) {
    clear();
    bytes_ = Allocate(n);
    size_ = n;
  }
  // n bytes of `value`.
  void assign(std::size_t n, std::uint8_t value) {
    resize(n);
    std::memset(bytes_, value, n);
  }
  // The n bytes at `skip` of a file's read-only mapping of `mapBytes` at
  // `map`, which these bytes now own. They are read, never written.
  void adopt(std::uint8_t* map, std::size_t mapBytes, std::size_t skip, std::size_t n);
  bool mapped() const { return map_ != nullptr; }
  // For mapped bytes: gives back the whole pages of [from, to), which the
  // kernel reads again from the file should they be read again.
  void forget(std::size_t from, std::size_t to) const;
  void clear() {
    if (bytes_ != nullptr && vplat::IsFileBuffer(bytes_))
      vplat::UnmapFileBuffer(bytes_);
    else
      delete[] bytes_;
    bytes_ = nullptr;
    size_ = 0;
    if (map_) unmap();
  }

 private:
  // The program's import takes a file buffer given back again for the
  // window's list of the picture.
  static std::uint8_t* Allocate(std::size_t n) {
    if (n >= vplat::kFileBufferBytes)
      if (void* p = vplat::MapFileBuffer(n)) return static_cast<std::uint8_t*>(p);
    return new std::uint8_t[n];
  }
  void unmap();

  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::uint8_t* map_ = nullptr;
  std::size_t mapBytes_ = 0, mapSkip_ = 0;
};

// A decoded picture: 8-bit blue, green, red per pixel (the order of a
// 24-bit BMP's rows, so that its rows are written to a BMP file as they
// are), top row first. The rows lie `stride` bytes apart: unpadded (3 bytes a
// pixel) as a decoder makes them, padded to 4 bytes as they lie in a BMP file
// mapped as it is. Whatever lies between one row's pixels and the next row is
// no pixel and is never read as one.
struct Picture {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  PixelBytes bgr;
  // The rows lie bottom row first (a BMP file's rows, mapped as they are).
  bool bottomUp = false;

  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * 3; }
  std::size_t RowAt(int y) const { return static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride; }
  std::uint8_t* Row(int y) { return bgr.data() + RowAt(y); }
  const std::uint8_t* Row(int y) const { return bgr.data() + RowAt(y); }
  // Rows [y0, y1) are not needed again soon: a picture mapped from a file
  // gives their memory back (a read of them later reads the file again).
  void Forget(int y0, int y1) const {
    if (!bgr.mapped() || y0 >= y1) return;
    const std::size_t a = RowAt(bottomUp ? y1 - 1 : y0);
    const std::size_t b = RowAt(bottomUp ? y0 : y1 - 1) + RowBytes();
    bgr.forget(a, b);
  }
};

using Bytes = std::vector<std::uint8_t>;

// Moves every byte the spans hold, in order, with `move` (readv or writev),
// however few each call takes; the spans are used up as it goes. False at an
// error or, reading, at the file's end.
bool MoveAllSpans(int fd, iovec* spans, int count, ssize_t (*move)(int, const iovec*, int));

// Status of an internal step: 0 for success, else one of the failure values.
using Status = std::uint32_t;
constexpr Status kOk = 0xFFFFFFFFu;
// A decoder gave up because the calling thread went past its deadline of
// processor time: the file asks for more work than the deadline allows. It
// leaves the library as PICCONV_TOO_LARGE (PublicStatus).
constexpr Status kPastDeadline = 0xFFFFFFFEu;
// The failure value a reader returns for a status.
constexpr std::uint32_t PublicStatus(Status st) { return st == kPastDeadline ? PICCONV_TOO_LARGE : st; }

// Most pixels one picture may hold (about 400 MB of RGB).
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

// The most pixels one byte of a file's data can stand for, in any of the
// formats read: deflate expands at most 1032 times (8 one-bit pixels a byte),
// a 12-bit LZW code stands for at most 4096 pixels, and a one-bit JPEG block
// code for at most 32 x 32 pixels (the coarsest subsampling).
constexpr std::int64_t kMaxPixelsPerByte = 16384;
// Pictures up to this many pixels are allocated whatever their data holds.
constexpr std::int64_t kFreePixels = std::int64_t{1} << 22;

// Checks the size and allocates the pixels. Returns kOk or a failure.
// `dataBytes` is the size of the file the pixels come from: a picture that
// claims far more pixels than that can describe is refused as bad data before
// anything is allocated. The pixels start white where the decoder may leave
// some of them as they are (`white`); otherwise they are left for the
// decoder to write, every one, before the picture is used.
enum class Fill { White, None };
Status AllocatePicture(Picture& pic, std::int64_t width, std::int64_t height, std::size_t dataBytes,
                       Fill fill);

// Composites a colour with 8-bit alpha over white, rounding to nearest.
inline std::uint8_t OverWhite(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// CP932 path with "\" separators -> path on disk (UTF-8, "/"), resolving
// existing components without regard to ASCII letter case. Empty on a path
// that is not valid CP932.
std::optional<std::string> DiskPath(const char* cp932);

// Reads a whole file (at most 1 GiB).
Status ReadWholeFile(const char* cp932, Bytes& out);

// Where a decoder's bytes come from: bytes in memory, or a file read a block
// at a time, so that decoding never holds the whole file.
class Source {
 public:
  virtual ~Source() = default;
  // Copies up to n bytes to p; fewer only at the end.
  virtual std::size_t Read(std::uint8_t* p, std::size_t n) = 0;
  // Passes over n bytes, or to the end when fewer are left.
  virtual void Skip(std::size_t n) = 0;
  // Bytes of the whole input.
  virtual std::size_t Size() const = 0;
};

class MemorySource : public Source {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* p, std::size_t n) override;
  void Skip(std::size_t n) override { pos_ += std::min(n, bytes_.size() - pos_); }
  std::size_t Size() const override { return bytes_.size(); }

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

// A regular file of at most 1 GiB, by CP932 path.
class FileSource : public Source {
 public:
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() override;
  // kOk, or the failure value ReadWholeFile gives for the same path.
  Status Open(const char* cp932);
  std::size_t Read(std::uint8_t* p, std::size_t n) override;
  void Skip(std::size_t n) override;
  std::size_t Size() const override { return size_; }

 private:
  std::FILE* file_ = nullptr;
  std::size_t size_ = 0;
};
// Where an encoder's bytes go: a file, written as they come a buffer at a
// time, so that no encoder holds its whole output.
class FileSink {
 public:
  FileSink() = default;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  // A file not finished is removed.
  ~FileSink();
  // Creates (or empties) the file by CP932 path: kOk or a failure value.
  Status Open(const char* cp932);
  // Appends n bytes; false once a write has failed.
  bool Put(const std::uint8_t* p, std::size_t n);
  // Writes what is buffered and closes the file: kOk, or PICCONV_CANNOT_OPEN
  // with the file removed.
  Status Finish();
  // Closes and removes the file.
  void Discard();

 private:
  bool Drain();
  int fd_ = -1;
  std::string path_;
  bool failed_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Writes a whole file; a failed write removes what it had written.
Status WriteWholeFile(const char* cp932, const Bytes& data);
// Writes the picture as a 24-bit BMP file: the 54 header bytes, then its rows
// bottom row first, each padded to 4 bytes, straight from the picture. A
// failed write removes what it had written; so does a write that finds the
// thread past its deadline of processor time between its batches of rows
// (PICCONV_BAD_DATA).
Status WriteBmpFile(const char* cp932, const Picture& pic);

// Reads a BMP file into a picture: a 24-bit bottom-up file of the plain kind
// the writers here and the forms layer write (54 header bytes, rows padded
// to 4 bytes) row by row straight into the picture, any other through
// DecodeBmp on the whole file.
Status ReadBmpFile(const char* cp932, Picture& pic);

// Codecs. Decoders fill a picture from a file's bytes (read as they go, or
// in memory); encoders write a file's bytes as they make them.
Status DecodeJpeg(Source& file, Picture& pic);
Status EncodeJpeg(const Picture& pic, int quality, FileSink& out);
Status DecodePng(Source& file, Picture& pic);
Status EncodePng(const Picture& pic, FileSink& out);
Status DecodeGif(Source& file, Picture& pic);
Status EncodeGif(const Picture& pic, FileSink& out);
inline Status DecodeJpeg(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodeJpeg(in, pic);
}
inline Status DecodePng(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodePng(in, pic);
}
inline Status DecodeGif(const Bytes& file, Picture& pic) {
  MemorySource in(file);
  return DecodeGif(in, pic);
}
Status DecodeBmp(const Bytes& file, Picture& pic);
// The 54 header bytes of the 24-bit BMP file of a picture of width x
// height; false when its size does not fit the file's 32-bit fields.
constexpr std::size_t kBmpHeaderBytes = 54;
bool BmpFileHeader(int width, int height, std::uint8_t (&out)[kBmpHeaderBytes]);

// Workers an encoder may run beside the calling thread for one picture of
// `jobs` independent pieces: none for one piece, at most `most`, and fewer
// where the thread may run on fewer processors (its affinity mask).
int EncoderHelpers(std::size_t jobs, int most);

// A piece's place in the order of an output made in pieces.
class Turn {
 public:
  // Waits until every piece before this one is written: true, and from then
  // on the piece writes its bytes as it makes them; false once the work
  // stops (another piece failed), and the piece gives up.
  bool Wait();

 private:
  friend Status MakeInTurn(std::size_t, int, const std::function<Status(std::size_t, int, Turn&)>&);
  struct Order;
  Turn(Order& order, std::size_t piece) : order_(order), piece_(piece) {}
  Order& order_;
  std::size_t piece_;
  bool mine_ = false;
};

// Makes `count` pieces of an output, taken in order by `hands` hands: the
// calling thread (hand 0) and hands - 1 workers (1, 2, ...), fewer should a
// worker not start. `make`(piece, hand, turn) makes one piece with the
// hand's own buffers and writes it out after its turn.Wait(), holding no
// more of it meanwhile than the hand's buffers take; a piece's hand takes
// the next piece once it is written. kOk, or the first failure of `make`;
// the workers have ended when it returns.
Status MakeInTurn(std::size_t count, int hands, const std::function<Status(std::size_t, int, Turn&)>& make);

// The rows of a picture as one hand of an encoder reads them, a row at a
// time. A picture in memory gives its own rows; one mapped from a file
// (ReadBmpFile) has its rows read from the file into the reader's own row,
// so that the encoder maps none of the file's pages: the kernel maps a page
// of a file together with the rest of the folio that holds it, up to a
// megabyte or two at one fault, and each hand reading through the mapping
// would hold as much.
class RowReader {
 public:
  explicit RowReader(const Picture& pic);
  RowReader(const RowReader&) = delete;
  RowReader& operator=(const RowReader&) = delete;
  // Row y, blue, green, red; nullptr when the file cannot be read.
  const std::uint8_t* Row(int y);

 private:
  const Picture& pic_;
  int fd_ = -1;    // the file of a mapped picture, owned by its mapping
  off_t at_ = 0;   // where its rows start in the file
  std::unique_ptr<std::uint8_t[]> row_;
};

// Gives back to the system the memory freed in this process that the
// allocator keeps for reuse (in the calling thread's heap and in those of
// threads that have ended): an encoder calls it once its hands are done, so
// that the caller's next work does not come on top of what they held.
void GiveBackFreedMemory();

// A palette of at most 256 colours for a picture, and its rows as indices
// into it, one row at a time. Exact when the picture has 256 colours or
// fewer (its colours in order of first appearance); otherwise median cut
// with Floyd-Steinberg error diffusion. The palette is chosen as the
// quantizer is made (passes over all the pixels); the rows are mapped as
// they are asked for, so that what it holds does not grow with the height.
class Quantizer {
 public:
  explicit Quantizer(const Picture& pic);
  Quantizer(const Quantizer&) = delete;
  Quantizer& operator=(const Quantizer&) = delete;
  ~Quantizer();
  const std::vector<std::uint32_t>& Palette() const { return palette_; }  // 0x00RRGGBB
  // The indices of the next row, top row first, into out[0, width).
  void NextRow(std::uint8_t* out);

 private:
  struct Rows;
  const Picture& pic_;
  std::vector<std::uint32_t> palette_;
  bool exact_ = false;
  int y_ = 0;
  std::unique_ptr<Rows> rows_;
};

}  // namespace picconv
