/*
 * Turns a BMP file into 24-bit rows for an import, and bounds the memory that an import may take.
 * A file is mapped read-only, its headers are checked against the mapped size, and the mapping
 * then moves into a row source that converts pixels only when the rows are copied out. The checks
 * must come first, because the reading code relies on the sizes and offsets they admit. Ownership
 * of the mapping passes along the same path, and a failed step releases what it held. Copying also
 * watches the thread's processor-time deadline and gives up once it has passed.
 */
#include "files/image.h"

#include <algorithm>
#include <cstring>

#include "fontwin/bmpfile.h"
#include "platform/core/cputime.h"
#include "platform/core/kernel32.h"

namespace velmora::files {

// The functions below fill or read the set passed to them and do not touch this one by name.
ImageRowSet ImageRows;

namespace {

// Pixels of the band of rows a BMP is read through (a megabyte at 32 bits).
constexpr int kRowBandPixels = 1 << 18;

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// Always returns false, so a check can store its reason and leave in one statement; a null error
// just drops the reason.
bool Refuse(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Copied bytewise because the field may lie unaligned, as the pixel offset at byte 10 does.
std::uint32_t U32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

// On success the layout describes pixel data lying wholly inside the file; on refusal it may be
// partly filled and must not be used.
bool CheckBmpHeaders(const std::uint8_t* data, std::size_t size, BmpLayout& out, std::string* error) {
  out = BmpLayout{};
  if (data == nullptr || size < kFileHeaderBytes + kInfoHeaderBytes) return Refuse(error, "shorter than the headers");
  // A reference into the result, so the size filled in below for a zero biSizeImage reaches the
  // caller too.
  vplat::BITMAPINFOHEADER& h = out.info.bmiHeader;
  std::memcpy(&h, data + kFileHeaderBytes, kInfoHeaderBytes);
  const std::uint32_t offBits = U32(data + 10);
  if (h.biSize != 40) return Refuse(error, "info header of " + std::to_string(h.biSize) + " bytes");
  // A negative height, which marks a BMP stored top row first, is refused here; the row arithmetic
  // in CopyRows depends on that.
  if (h.biWidth < 1 || h.biWidth > kMaxImageSide || h.biHeight < 1 || h.biHeight > kMaxImageSide)
    return Refuse(error, "size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight));
  // Widened before multiplying, so that the product cannot overflow an int.
  if (static_cast<std::int64_t>(h.biWidth) * h.biHeight > kMaxImagePixels) return Refuse(error, "too many pixels");
  const int bits = static_cast<std::int16_t>(h.biBitCount);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Refuse(error, "bit count " + std::to_string(bits));
  const bool rle = h.biCompression == vplat::BI_RLE8 || h.biCompression == vplat::BI_RLE4;
  if (h.biCompression == vplat::BI_BITFIELDS) return Refuse(error, "bit-field masks");
  if (h.biCompression != vplat::BI_RGB && !(h.biCompression == vplat::BI_RLE8 && bits == 8) &&
      !(h.biCompression == vplat::BI_RLE4 && bits == 4))
    return Refuse(error, "compression " + std::to_string(h.biCompression));
  // Bounds the copy into bmiColors below, and keeps the count small enough for the cast to int.
  if (h.biClrUsed > 256) return Refuse(error, std::to_string(h.biClrUsed) + " colours");
  const int colours = h.biClrUsed != 0 ? static_cast<int>(h.biClrUsed) : ColourTableSize(bits, 0);
  // With 256 colours the table ends at 14 + 40 + 1024 = 1078, so a shorter file is refused before
  // the copy reads past it.
  const std::size_t tableEnd = kFileHeaderBytes + kInfoHeaderBytes + 4 * static_cast<std::size_t>(colours);
  if (tableEnd > size) return Refuse(error, "colour table past the end of the file");
  std::memcpy(out.info.bmiColors, data + kFileHeaderBytes + kInfoHeaderBytes, 4 * static_cast<std::size_t>(colours));
  out.colours = colours;
  const std::uint64_t stride = static_cast<std::uint64_t>(BmpStride(h.biWidth, bits));
  const std::uint64_t rows = stride * static_cast<std::uint64_t>(h.biHeight);
  // Zero is admitted for uncompressed data, whose size follows from the stride and height; the
  // length of run-length data cannot be worked out that way.
  if (h.biSizeImage == 0) {
    if (rle) return Refuse(error, "compressed data of unknown size");
    if (rows > 0xFFFFFFFFull) return Refuse(error, "pixel data too large");
    h.biSizeImage = static_cast<DWORD>(rows);
  }
  // An offset at or past the end must go here, or the subtraction size - offBits below would wrap
  // around.
  if (offBits < kFileHeaderBytes + kInfoHeaderBytes || offBits >= size)
    return Refuse(error, "pixel offset " + std::to_string(offBits));
  // Uncompressed data is measured by its computed rows, not by the size the header declares.
  const std::uint64_t need = rle ? h.biSizeImage : rows;
  if (need > size - offBits) return Refuse(error, "pixel data past the end of the file");
  out.pixelOffset = offBits;
  out.pixelBytes = static_cast<std::size_t>(need);
  return true;
}

MappedFile::~MappedFile() { UnmapFile(*this); }

// Releases its own mapping first, then empties the source, so the two destructors never close the
// same handles.
MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  if (this != &o) {
    UnmapFile(*this);
    file_ = o.file_;
    mapping_ = o.mapping_;
    view_ = o.view_;
    data_ = o.data_;
    size_ = o.size_;
    o.file_ = o.mapping_ = 0;
    o.view_ = 0;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

// Drops whatever f held before. On failure f is left empty, and noMemory is only ever set to true,
// so the caller must clear it beforehand.
bool MapFileReadOnly(MappedFile& f, const std::string& path, std::string* error, bool* noMemory) {
  UnmapFile(f);
  if (path.empty()) return Refuse(error, "no file name");
  f.file_ = vplat::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, 0);
  if (f.file_ == INVALID_HANDLE_VALUE || f.file_ == 0) {
    // UnmapFile closes any nonzero handle, so the invalid value is not left in the field.
    f.file_ = 0;
    return Refuse(error, "cannot be opened");
  }
  const DWORD size = vplat::GetFileSize(f.file_, nullptr);
  if (size == 0 || size == INVALID_FILE_SIZE) {
    UnmapFile(f);
    return Refuse(error, "empty file");
  }
  f.mapping_ = vplat::CreateFileMappingA(f.file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (f.mapping_ != 0) f.view_ = vplat::MapViewOfFile(f.mapping_, FILE_MAP_READ, 0, 0, 0);
  if (f.mapping_ == 0 || f.view_ == 0 || !vplat::IsValidRange(f.view_, size)) {
    // The error code is read before UnmapFile, whose own calls could replace it.
    const bool memory = (f.mapping_ == 0 || f.view_ == 0) && vplat::GetLastError() == ERROR_NOT_ENOUGH_MEMORY;
    UnmapFile(f);
    if (memory && noMemory != nullptr) *noMemory = true;
    return Refuse(error, memory ? "no memory to map it" : "cannot be mapped");
  }
  f.data_ = vplat::MemoryAt(f.view_, size);
  f.size_ = size;
  return true;
}

// Goes from the view back to the file, the reverse of opening. Clearing the fields makes a second
// call harmless; pointers into the data are dead afterwards.
void UnmapFile(MappedFile& f) {
  if (f.view_ != 0) vplat::UnmapViewOfFile(f.view_);
  if (f.mapping_ != 0) vplat::CloseHandle(f.mapping_);
  if (f.file_ != 0) vplat::CloseHandle(f.file_);
  f.view_ = 0;
  f.mapping_ = 0;
  f.file_ = 0;
  f.data_ = nullptr;
  f.size_ = 0;
}

bool MapBmpFile(MappedBmp& bmp, const std::string& path, std::string* error, bool* noMemory) {
  bmp.layout_ = BmpLayout{};
  if (!MapFileReadOnly(bmp.file_, path, error, noMemory)) return false;
  if (!CheckBmpHeaders(bmp.file_.Data(), bmp.file_.Size(), bmp.layout_, error)) {
    UnmapBmpFile(bmp);
    return false;
  }
  return true;
}

void UnmapBmpFile(MappedBmp& bmp) { UnmapFile(bmp.file_); }

// Takes the larger of two peaks, the window's and the decoder's; without held components only the
// window's counts. For 100 x 50 with 3 components the sides round up to 128 and 64, giving a
// decoder peak of 15000 + 2 * 3 * 8192 = 64152 bytes.
std::int64_t ImportPeakBytes(std::int64_t w, std::int64_t h, int heldComponents) {
  const std::int64_t window = kImportBytesPerPixel * w * h;
  if (heldComponents <= 0) return window;
  auto blocks = [](std::int64_t side) { return (side + 31) / 32 * 32; };
  const std::int64_t decoder = 3 * w * h + 2 * std::int64_t{heldComponents} * blocks(w) * blocks(h);
  return std::max(window, decoder);
}

// The sides are bounded before the products are formed.
bool ImportFitsMemory(std::int64_t w, std::int64_t h, int heldComponents) {
  if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide) return false;
  return ImportPeakBytes(w, h, heldComponents) <= kImportBudgetBytes;
}

// An empty string means the picture may be imported.
std::string ImportRefusal(const PictureSize& size) {
  if (!ImportFitsMemory(size.width, size.height, size.heldComponents)) return kNeedsMoreMemory;
  return {};
}

bool CheckImgctlResult(std::uint32_t value) {
  return value == 0 || value == 0x10001 || value == 0x10005 || value == 0x30001 || value == 0x80001;
}

// Both handles are 0 when rows are taken straight from the file.
BmpRowSource::~BmpRowSource() {
  if (dc_ != 0) vplat::DeleteDC(dc_);
  if (band_ != 0) vplat::DeleteObject(band_);
}

// On success the mapping moves into rows; on failure it is released and rows keeps its old
// content.
bool ReadBmpRows(HDC dc, MappedBmp& bmp, ImageRowSet& rows) {
  if (!bmp.Mapped()) return false;
  const vplat::BITMAPINFOHEADER& h = bmp.Layout().info.bmiHeader;
  const int w = h.biWidth, ht = h.biHeight;
  if (w < 1 || ht < 1) {
    UnmapBmpFile(bmp);
    return false;
  }
  ImageRowSet out;
  out.width = w;
  out.height = ht;
  out.stride = Stride24(w);
  if (h.biBitCount == 24 && h.biCompression == vplat::BI_RGB && vplat::GetDeviceCaps(dc, vplat::BITSPIXEL) >= 24) {
    // The display holds 24-bit rows as they are: passed through it they come
    // back unchanged, so they are taken from the file as they stand.
    out.source = std::make_unique<BmpRowSource>(std::move(bmp), 0, ht, 0);
    rows = std::move(out);
    return true;
  }
  const bool rle = h.biCompression == vplat::BI_RLE8 || h.biCompression == vplat::BI_RLE4;
  // A width of 1000 gives 262144 / 1000 = 262 rows a band, so 600 rows take bands of 262, 262 and
  // 76. Run-length data can't be entered at an arbitrary row, so its band is the whole picture.
  const int bandRows = rle ? ht : std::max(1, std::min(ht, kRowBandPixels / w));
  vplat::BITMAPINFOHEADER band = h;
  band.biHeight = bandRows;
  const HBITMAP device = vplat::CreateDIBitmap(dc, &band, 0, nullptr, nullptr, vplat::DIB_RGB_COLORS);
  const HDC mem = device != 0 ? vplat::CreateCompatibleDC(dc) : 0;
  // Covers both failures, since no DC is made without a bitmap.
  if (mem == 0) {
    if (device != 0) vplat::DeleteObject(device);
    UnmapBmpFile(bmp);
    return false;
  }
  if (rle) {
    // Compressed data holds any number of runs: it is decoded here, with the
    // rest of the reading, and only the decoded rows are taken later.
    const BmpLayout& layout = bmp.Layout();
    // The bitmap is never selected into the DC, as SetDIBits and GetDIBits require. This must run
    // before the mapping is moved away below.
    if (vplat::SetDIBits(mem, device, 0, static_cast<UINT>(ht), bmp.Data() + layout.pixelOffset, layout.pixelBytes,
                         &layout.info, vplat::DIB_RGB_COLORS) != ht) {
      vplat::DeleteDC(mem);
      vplat::DeleteObject(device);
      UnmapBmpFile(bmp);
      return false;
    }
  }
  out.source = std::make_unique<BmpRowSource>(std::move(bmp), device, bandRows, mem);
  rows = std::move(out);
  return true;
}

// A false result, from the deadline or a failed conversion, can leave the output partly written.
bool BmpRowSource::CopyRows(std::uint8_t* out, std::size_t outStride) const {
  const BmpLayout& layout = bmp_.Layout();
  const vplat::BITMAPINFOHEADER& h = layout.info.bmiHeader;
  const int w = h.biWidth, ht = h.biHeight;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(w);
  const std::size_t fileStride = BmpStride(w, static_cast<std::int16_t>(h.biBitCount));
  const std::size_t stride = Stride24(w);
  if (band_ == 0) {
    // Spaces out the deadline checks by about as many pixels as a band holds.
    const int rowsAsked = std::max(1, kRowBandPixels / w);
    for (int y = 0; y < ht; ++y) {
      if (y % rowsAsked == 0 && vplat::PastCpuDeadline()) return false;
      // The file holds the bottom row first, so output row 0 is file row ht - 1. Only pixel bytes
      // are copied; padding in the output stays untouched.
      std::memcpy(out + static_cast<std::size_t>(y) * outStride,
                  bmp_.Data() + layout.pixelOffset + static_cast<std::size_t>(ht - 1 - y) * fileStride, rowBytes);
    }
    return true;
  }
  const bool rle = h.biCompression == vplat::BI_RLE8 || h.biCompression == vplat::BI_RLE4;
  // The band as a DIB of its own: its file rows, bottom row first, and the
  // same 24-bit rows asked for top row first (a negative height), in the
  // order they are kept.
  vplat::BITMAPINFO in = layout.info;
  vplat::BITMAPINFO back{};
  back.bmiHeader.biSize = 40;
  back.bmiHeader.biWidth = w;
  back.bmiHeader.biPlanes = 1;
  back.bmiHeader.biBitCount = 24;
  back.bmiHeader.biCompression = vplat::BI_RGB;
  // GetDIBits writes rows at the DIB's own stride, so another output stride needs this detour
  // through a buffer of one band.
  std::vector<std::uint8_t> row(outStride == stride ? 0 : stride * static_cast<std::size_t>(bandRows_));
  for (int top = 0; top < ht; top += bandRows_) {
    if (vplat::PastCpuDeadline()) return false;
    const int n = std::min(bandRows_, ht - top);
    // With 600 rows in bands of 262, the first band starts at file row 600 - 0 - 262 = 338 and the
    // last, with top 524 and n 76, at file row 0.
    if (!rle) {
      // (Compressed rows were decoded into their band, which holds them all,
      // when the rows were read.)
      const std::uint8_t* bits =
          bmp_.Data() + layout.pixelOffset + static_cast<std::size_t>(ht - top - n) * fileStride;
      const std::size_t available = static_cast<std::size_t>(n) * fileStride;
      in.bmiHeader.biHeight = n;
      in.bmiHeader.biSizeImage = static_cast<DWORD>(available);
      if (vplat::SetDIBits(dc_, band_, 0, static_cast<UINT>(n), bits, available, &in, vplat::DIB_RGB_COLORS) != n)
        return false;
    }
    back.bmiHeader.biHeight = -n;
    back.bmiHeader.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(n));
    std::uint8_t* dst = out + static_cast<std::size_t>(top) * outStride;
    std::uint8_t* to = row.empty() ? dst : row.data();
    if (vplat::GetDIBits(dc_, band_, 0, static_cast<UINT>(n), to, &back, vplat::DIB_RGB_COLORS) != n) return false;
    if (!row.empty())
      for (int y = 0; y < n; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * outStride, row.data() + static_cast<std::size_t>(y) * stride,
                    rowBytes);
  }
  return true;
}

// The output must hold height rows of outStride bytes, which can't be checked here; only a stride
// too short for the pixels is refused.
bool CopyImageRows(const ImageRowSet& rows, std::uint8_t* out, std::size_t outStride) {
  if (rows.Empty() || out == nullptr || outStride < 3 * static_cast<std::size_t>(rows.width)) return false;
  if (rows.source) return rows.source->CopyRows(out, outStride);
  if (rows.bytes.size() < rows.stride * static_cast<std::size_t>(rows.height)) return false;
  for (int y = 0; y < rows.height; ++y)
    std::memcpy(out + static_cast<std::size_t>(y) * outStride, rows.Row(y), 3 * static_cast<std::size_t>(rows.width));
  return true;
}

// Swaps from both ends inward using one spare row; with 5 rows, 0 and 4 then 1 and 3 change places
// and row 2 stays.
void ReverseRows(ImageRowSet& rows) {
  std::vector<std::uint8_t> spare(rows.stride);
  for (int top = 0, bottom = rows.height - 1; top < bottom; ++top, --bottom) {
    std::memcpy(spare.data(), rows.Row(top), rows.stride);
    std::memcpy(rows.Row(top), rows.Row(bottom), rows.stride);
    std::memcpy(rows.Row(bottom), spare.data(), rows.stride);
  }
}

}  // namespace velmora::files
