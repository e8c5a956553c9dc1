#include "platform/forms/picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/core/fileio.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/internal.h"
#include "platform/gdi/gdi32.h"

namespace vforms {

using namespace vplat;

namespace {

struct MemDc {
  HDC dc;
  HGDIOBJ old;
  explicit MemDc(HBITMAP b) {
    dc = CreateCompatibleDC(0);
    old = SelectObject(dc, b);
  }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

// A memory DC for one call, deleted on every way out (an allocation that
// fails in the call among them).
struct ScratchDc {
  HDC dc = CreateCompatibleDC(0);
  ScratchDc() = default;
  ScratchDc(const ScratchDc&) = delete;
  ScratchDc& operator=(const ScratchDc&) = delete;
  ~ScratchDc() {
    if (dc != 0) DeleteDC(dc);
  }
};

}  // namespace

std::string DiskPathOf(const std::string& p) {
  std::string s = p;
  if (vplat::StartsWithDrive(s)) s.erase(0, 2);
  return vplat::ToDiskPath(s);
}

Picture::~Picture() { Release(); }
Picture::Picture(Picture&& o) noexcept
    : handle_(o.handle_), viewOf_(o.viewOf_), viewW_(o.viewW_), viewH_(o.viewH_) {
  o.handle_ = 0;
  o.viewOf_ = 0;
}
Picture& Picture::operator=(Picture&& o) noexcept {
  if (this != &o) {
    Release();
    handle_ = o.handle_;
    viewOf_ = o.viewOf_;
    viewW_ = o.viewW_;
    viewH_ = o.viewH_;
    o.handle_ = 0;
    o.viewOf_ = 0;
  }
  return *this;
}

namespace {

// The persistent image of `hwnd` when it is w x h; null otherwise.
const Surface* SameSizeImage(HWND hwnd, int w, int h) {
  const Surface* img = hwnd ? PersistentImage(hwnd) : nullptr;
  return img && img->width == w && img->height == h ? img : nullptr;
}

}  // namespace

Picture Picture::OfWindowImage(HWND hwnd, int w, int h) {
  if (w < 1 || h < 1 || w > 32767 || h > 32767) detail::RaiseError(5);
  Picture p;
  p.viewOf_ = hwnd;
  p.viewW_ = w;
  p.viewH_ = h;
  return p;
}

void Picture::Take() const {
  if (!viewOf_) return;
  const HWND hwnd = viewOf_;
  const int w = viewW_, h = viewH_;
  // Still a view of the window until its bitmap is made whole.
  Picture made = New(w, h, 0xFFFFFF);
  if (const Surface* img = SameSizeImage(hwnd, w, h)) {
    made.SetPixels(img->px);
  } else if (const Surface* other = PersistentImage(hwnd); other && other->width > 0 && other->height > 0) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0x00FFFFFF);
    const int cw = std::min(w, other->width), ch = std::min(h, other->height);
    for (int y = 0; y < ch; ++y)
      std::copy_n(other->px.begin() + static_cast<std::ptrdiff_t>(y) * other->width, cw,
                  px.begin() + static_cast<std::ptrdiff_t>(y) * w);
    made.SetPixels(px);
  }
  viewOf_ = 0;
  handle_ = made.Detach();
}

HBITMAP Picture::Handle() const {
  Take();
  return handle_;
}

Picture Picture::New(int w, int h, COLORREF fill) {
  if (w < 1 || h < 1 || w > 32767 || h > 32767) detail::RaiseError(5);
  HDC screen = GetDC(0);
  HBITMAP b = 0;
  try {
    b = CreateCompatibleBitmap(screen, w, h);
  } catch (...) {
    ReleaseDC(0, screen);
    throw;
  }
  ReleaseDC(0, screen);
  // A bitmap not had is memory not had.
  if (!b) throw std::bad_alloc();
  // The picture owns the bitmap from here: a fill that fails for memory
  // deletes it with the picture.
  Picture p;
  p.handle_ = b;
  {
    MemDc m(b);
    struct Brush {
      HBRUSH h;
      ~Brush() { DeleteObject(h); }
    } const br{CreateSolidBrush(fill & 0xFFFFFF)};
    RECT r{0, 0, w, h};
    vplat::FillRect(m.dc, &r, br.h);
  }
  return p;
}

Picture Picture::Load(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(DiskPathOf(path), ec)) detail::RaiseError(53);
  HANDLE h = LoadImageA(0, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (!h) detail::RaiseError(481);
  Picture p;
  p.handle_ = h;
  return p;
}

Picture Picture::FromHandle(HBITMAP h) {
  Picture p;
  p.handle_ = h;
  return p;
}

HBITMAP Picture::Detach() {
  Take();
  HBITMAP h = handle_;
  handle_ = 0;
  return h;
}

void Picture::Release() {
  if (handle_) DeleteObject(handle_);
  handle_ = 0;
  viewOf_ = 0;
}

int Picture::Width() const {
  if (viewOf_) return viewW_;
  BITMAP bm{};
  if (!handle_ || !GetObjectA(handle_, sizeof bm, &bm)) return 0;
  return bm.bmWidth;
}

int Picture::Height() const {
  if (viewOf_) return viewH_;
  BITMAP bm{};
  if (!handle_ || !GetObjectA(handle_, sizeof bm, &bm)) return 0;
  return bm.bmHeight;
}

COLORREF Picture::GetPixel(int x, int y) const {
  Take();
  if (!handle_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
  MemDc m(handle_);
  return vplat::GetPixel(m.dc, x, y);
}

void Picture::SetPixel(int x, int y, COLORREF c) {
  Take();
  if (!handle_) return;
  MemDc m(handle_);
  SetPixelV(m.dc, x, y, c & 0xFFFFFF);
}

std::vector<std::uint32_t> Picture::Pixels() const {
  std::vector<std::uint32_t> px;
  Take();
  int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return px;
  px.resize(static_cast<size_t>(w) * h);
  BITMAPINFO bi = TopDownRows32(w, h);
  const ScratchDc dc;
  int n = GetDIBits(dc.dc, handle_, 0, h, px.data(), &bi, DIB_RGB_COLORS);
  if (n != h) px.clear();
  for (auto& p : px) p &= 0x00FFFFFF;
  return px;
}

void Picture::SetPixels(const std::vector<std::uint32_t>& px) {
  Take();
  int w = Width(), h = Height();
  if (w <= 0 || h <= 0 || px.size() != static_cast<size_t>(w) * h) return;
  BITMAPINFO bi = TopDownRows32(w, h);
  const ScratchDc dc;
  SetDIBits(dc.dc, handle_, 0, h, px.data(), &bi, DIB_RGB_COLORS);
}

void Picture::CopyFrom(const Picture& src, int x, int y, int w, int h, int sx, int sy) {
  Take();
  src.Take();
  if (!handle_ || src.Empty()) return;
  MemDc d(handle_);
  MemDc s(src.handle_);
  BitBlt(d.dc, x, y, w, h, s.dc, sx, sy, SRCCOPY);
}

bool Picture::WriteBmp(int fd) const {
  int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return false;
  const int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = 54;
  fh.bfSize = 54 + static_cast<DWORD>(stride) * h;
  ih.biSize = 40;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biSizeImage = static_cast<DWORD>(stride) * h;
  // The rows go to the file as the bitmap gives them, in the file's order
  // (bottom row first, 24 bits, padded), a band of about 1 MB at a time: no
  // copy of the whole picture is made.
  char head[54];
  std::memcpy(head, &fh, 14);
  std::memcpy(head + 14, &ih, 40);
  if (!vplat::WriteFully(fd, head, sizeof head)) return false;
  BITMAPINFO bi{};
  bi.bmiHeader = ih;
  const int bandRows = std::max(1, (1 << 20) / stride);
  std::vector<char> band(static_cast<size_t>(stride) * static_cast<size_t>(std::min(bandRows, h)));
  // A picture of a window's image of its size is written from the image's
  // own rows; any other from its bitmap.
  const Surface* img = viewOf_ ? SameSizeImage(viewOf_, w, h) : nullptr;
  if (viewOf_ && !img) Take();
  struct BandDc {
    HDC dc;
    ~BandDc() {
      if (dc != 0) DeleteDC(dc);
    }
  } const bandDc{img ? HDC{0} : CreateCompatibleDC(0)};
  const HDC dc = bandDc.dc;
  bool ok = true;
  for (int line = 0; ok && line < h; line += bandRows) {
    const int n = std::min(bandRows, h - line);
    if (img) {
      // File row `line + r` is the image's row h - 1 - line - r.
      for (int r = 0; r < n; ++r) {
        const std::uint32_t* src = img->px.data() + static_cast<size_t>(h - 1 - line - r) * static_cast<size_t>(w);
        auto* dst = reinterpret_cast<std::uint8_t*>(band.data()) + static_cast<size_t>(r) * stride;
        for (int x = 0; x < w; ++x, dst += 3) {
          const std::uint32_t c = src[x];
          dst[0] = static_cast<std::uint8_t>(c);
          dst[1] = static_cast<std::uint8_t>(c >> 8);
          dst[2] = static_cast<std::uint8_t>(c >> 16);
        }
        std::memset(dst, 0, static_cast<size_t>(stride - 3 * w));
      }
    } else {
      ok = GetDIBits(dc, handle_, static_cast<UINT>(line), static_cast<UINT>(n), band.data(), &bi, DIB_RGB_COLORS) ==
           n;
    }
    if (ok) ok = vplat::WriteFully(fd, band.data(), static_cast<std::size_t>(stride) * static_cast<std::size_t>(n));
  }
  return ok;
}

namespace {

// Writes `pic` as a BMP into the work file made afresh at `disk` and closes
// it; false, with nothing left at the name, when it cannot be made (why in
// `fault`), written or closed. Running out of memory part way removes it too.
bool WriteNewBmpFile(const Picture& pic, const std::string& disk, vplat::WorkFileFault* fault) {
  const vplat::WorkFile made = vplat::CreateWorkFile(disk);
  if (fault != nullptr) *fault = made.fault;
  if (made.fd < 0) return false;
  bool written = false;
  try {
    written = pic.WriteBmp(made.fd);
  } catch (...) {
    ::close(made.fd);
    ::unlink(disk.c_str());
    throw;
  }
  // Closing can fail too.
  if (::close(made.fd) != 0 || !written) {
    ::unlink(disk.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool Picture::Save(const std::string& path) const {
  if (Width() <= 0 || Height() <= 0) return false;
  // Written beside the target and renamed, so that a failed write leaves the
  // old file (or no file) rather than a truncated one. The rename replaces a
  // regular file or a link (never what the link leads to); anything else at
  // the name is left as it is.
  const std::string disk = DiskPathOf(path);
  if (vplat::WorkFileNameFault(disk) != vplat::WorkFileFault::None) return false;
  const std::string tmp = disk + ".tmp~";
  if (!WriteNewBmpFile(*this, tmp, nullptr)) return false;
  // (::rename, which asks for no memory of its own.)
  if (::rename(tmp.c_str(), disk.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool Picture::SaveWorkFile(const std::string& path, vplat::WorkFileFault* fault) const {
  if (fault != nullptr) *fault = vplat::WorkFileFault::None;
  if (Width() <= 0 || Height() <= 0) return false;
  return WriteNewBmpFile(*this, DiskPathOf(path), fault);
}

}  // namespace vforms
