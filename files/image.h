// Pictures on their way into a font window: the BMP mapped and checked, its
// pixels read back as 24-bit rows, and the rows of the picture that the image
// import or the clipboard paste hands to CreateBitmapFontWindow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/picsize.h"
#include "fontwin/import_budget.h"
#include "platform/core/wintypes.h"
#include "platform/gdi/gdi32.h"

namespace velmora::files {

class BmpRowSource;

// The picture as rows, top row first: `height` rows of `stride` bytes
// (((24 w + 31) / 32) x 4), the first 3 w bytes of each blue, green, red.
// The rows are held in `bytes`, or, when `bytes` is empty, still in the
// mapped BMP of `source`, read from it as they are copied (CopyImageRows),
// so that the picture is not held a further time on its way into a window.
struct ImageRowSet {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<BmpRowSource> source;
  bool Empty() const { return width < 1 || height < 1; }
  const std::uint8_t* Row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * stride; }
  std::uint8_t* Row(int y) { return bytes.data() + static_cast<std::size_t>(y) * stride; }
};

// Copies the 3 w bytes of each row of `rows`, top row first, to `out`, a
// row every `outStride` bytes (at least 3 w). False when the rows cannot be
// read, or when the rows still in a mapped BMP find the thread past its
// deadline of processor time (asked every band of rows as they are read).
bool CopyImageRows(const ImageRowSet& rows, std::uint8_t* out, std::size_t outStride);

// Turns the order of the rows over in place: rows read bottom row first
// become top row first.
void ReverseRows(ImageRowSet& rows);

// The rows the import or the paste prepared; BuildBitmapElement consumes them.
extern ImageRowSet ImageRows;

// Largest picture taken in: the width and height of an image element are
// 16-bit, and its list length (24 + 3 w h) must fit 32 bits; the pixel count
// is held to what the image library reads.
constexpr int kMaxImageSide = 32767;
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 27;

// A BMP's headers as checked: the 40-byte header (biSizeImage filled in), its
// colour table and where its pixel data lies in the file.
struct BmpLayout {
  vplat::BITMAPINFO info{};      // header and colour table (unused entries zero)
  int colours = 0;               // colour-table entries taken from the file
  std::size_t pixelOffset = 0;   // bfOffBits
  std::size_t pixelBytes = 0;    // bytes of pixel data inside the file from there
};

// Checks the bytes of a BMP file: at least the two headers; a 40-byte info
// header; width and height 1 to 32767 (so only bottom-up pictures) and at
// most kMaxImagePixels; 1, 4, 8, 16, 24 or 32 bits; no compression, or RLE8
// at 8 bits, RLE4 at 4 bits (bit-field masks are refused); at most 256
// colours; the colour table and the pixel data inside the file. Returns false
// with a reason for the log.
bool CheckBmpHeaders(const std::uint8_t* data, std::size_t size, BmpLayout& out, std::string* error = nullptr);

// A file mapped read-only (never created, never written). The bytes stay
// reachable through Data() until UnmapFile or the destructor.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile(MappedFile&& o) noexcept { *this = std::move(o); }
  MappedFile& operator=(MappedFile&& o) noexcept;
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  friend bool MapFileReadOnly(MappedFile& f, const std::string& path, std::string* error, bool* noMemory);
  friend void UnmapFile(MappedFile& f);
  HANDLE file_ = 0, mapping_ = 0;
  DWORD view_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Maps the file `path` (CP932) into `f`, releasing what it held. False, with
// nothing left open, for an empty path and a missing, empty or unreadable
// file, and where there is not the memory (the address space) to map it:
// then `noMemory`, when given, is set.
bool MapFileReadOnly(MappedFile& f, const std::string& path, std::string* error = nullptr,
                     bool* noMemory = nullptr);
void UnmapFile(MappedFile& f);

// A BMP file mapped read-only with its headers checked: MapBmpFile maps it,
// UnmapBmpFile (or the destructor) releases the view, the mapping and the
// file.
class MappedBmp {
 public:
  const BmpLayout& Layout() const { return layout_; }
  const std::uint8_t* Data() const { return file_.Data(); }
  std::size_t Size() const { return file_.Size(); }
  bool Mapped() const { return file_.Data() != nullptr; }

 private:
  friend bool MapBmpFile(MappedBmp& bmp, const std::string& path, std::string* error, bool* noMemory);
  friend void UnmapBmpFile(MappedBmp& bmp);
  MappedFile file_;
  BmpLayout layout_{};
};

// Maps the BMP file `path` into `bmp` (releasing what it held). False, with
// nothing left open, for an empty path, a missing, empty or unreadable file,
// and headers that CheckBmpHeaders refuses.
bool MapBmpFile(MappedBmp& bmp, const std::string& path, std::string* error = nullptr, bool* noMemory = nullptr);
// Releases the view, the mapping and the file; nothing when none is held.
void UnmapBmpFile(MappedBmp& bmp);

// The failure flag of a value returned by a loading function of the image
// library: true for 0, 0x10001, 0x10005, 0x30001 and 0x80001.
bool CheckImgctlResult(std::uint32_t value);

// The rows of a mapped BMP, read a band of rows at a time through a device
// bitmap compatible with the window's DC (the picture passes through the
// display's pixel format) back as 24-bit rows: the file's rows are set into
// the band bitmap and taken out of it again straight where they are kept.
// A compressed BMP, which decodes only whole, takes a band of its height,
// decoded into it as the rows are read (ReadBmpRows).
// 24-bit rows, which a display of 24 bits or more gives back as they are,
// are copied from the file straight (no band bitmap).
class BmpRowSource {
 public:
  BmpRowSource(MappedBmp bmp, HBITMAP band, int bandRows, HDC dc)
      : bmp_(std::move(bmp)), band_(band), bandRows_(bandRows), dc_(dc) {}
  BmpRowSource(const BmpRowSource&) = delete;
  BmpRowSource& operator=(const BmpRowSource&) = delete;
  ~BmpRowSource();
  // Copies rows as CopyImageRows does.
  bool CopyRows(std::uint8_t* out, std::size_t outStride) const;

 private:
  MappedBmp bmp_;
  HBITMAP band_;
  int bandRows_;
  HDC dc_;
};

// Makes `rows` the rows of the mapped BMP, which it takes over (the file
// stays mapped until the rows are released), read through device bitmaps
// compatible with `dc`. False, with the mapping released, when the graphics
// layer has no bitmap for it.
bool ReadBmpRows(HDC dc, MappedBmp& bmp, ImageRowSet& rows);

// The bytes the import of a picture of w x h pixels takes at its peak, when
// its decoder holds the coefficients of `heldComponents` components (0 for
// every decoder but that of such a JPEG).
std::int64_t ImportPeakBytes(std::int64_t w, std::int64_t h, int heldComponents = 0);
// Whether a picture of w x h pixels may be imported: a size the element can
// hold (1 to 32767 a side) and a peak within kImportBudgetBytes.
bool ImportFitsMemory(std::int64_t w, std::int64_t h, int heldComponents = 0);
// Why the picture whose header gave `size` may not be imported, for the log
// ("" when it may): its memory as ImportFitsMemory prices it. The time an
// import takes is not priced: the open's deadline of processor time bounds
// it as the work is done (files.h).
std::string ImportRefusal(const PictureSize& size);
// The reason logged for a picture or bitmap beyond ImportFitsMemory.
inline constexpr char kNeedsMoreMemory[] = "needs more memory than an import may take";

// Bytes of a 24-bit row of w pixels padded to 4 bytes.
inline std::size_t Stride24(std::int64_t w) { return static_cast<std::size_t>(((24 * w + 31) / 32) * 4); }

}  // namespace velmora::files
