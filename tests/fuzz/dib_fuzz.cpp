// DIB headers and rows from outside: the first 40 bytes are a
// BITMAPINFOHEADER, the next up to 1024 its colour table or masks, the rest
// the rows (or RLE data). They go through SetDIBits (bounded by the bytes
// there), CreateDIBitmap and GetDIBits into and out of a small bitmap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/dibformat.h"
#include "platform/gdi/gdi32.h"

using namespace vplat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFO info{};
  std::memcpy(&info.bmiHeader, data, sizeof(BITMAPINFOHEADER));
  std::size_t at = sizeof(BITMAPINFOHEADER);
  std::size_t table = std::min<std::size_t>(size - at, sizeof(info.bmiColors));
  std::memcpy(info.bmiColors, data + at, table);
  at += table;
  std::vector<std::uint8_t> bits(data + at, data + size);  // exactly the bytes there
  const std::uint8_t* rows = bits.empty() ? nullptr : bits.data();
  const UINT lines = static_cast<UINT>(std::min<long long>(vplat::gdi::DibHeight(info.bmiHeader.biHeight), 1 << 16));

  HDC dc = CreateCompatibleDC(0);
  BITMAPINFOHEADER colour{};
  colour.biSize = 40;
  colour.biWidth = 7;
  colour.biHeight = 5;
  colour.biPlanes = 1;
  colour.biBitCount = 24;
  HBITMAP target = CreateDIBitmap(0, &colour, 0, nullptr, nullptr, DIB_RGB_COLORS);
  if (rows) SetDIBits(dc, target, 0, lines, rows, bits.size(), &info, DIB_RGB_COLORS);

  // A bitmap of the header's size, without rows (the size may be refused;
  // a large one only costs time, so those are left out).
  const long long area = static_cast<long long>(info.bmiHeader.biWidth) * vplat::gdi::DibHeight(info.bmiHeader.biHeight);
  if (area <= (1 << 16) || area > vplat::gdi::kMaxPixels) {
    HBITMAP made = CreateDIBitmap(0, &info.bmiHeader, 0, nullptr, &info, DIB_RGB_COLORS);
    if (made) DeleteObject(made);
  }

  // Reading the small bitmap out in the header's format: first the size it
  // needs, then the rows when they fit in a modest buffer.
  BITMAPINFO out = info;
  HGDIOBJ old = SelectObject(dc, target);
  int n = GetDIBits(dc, target, 0, lines, nullptr, &out, DIB_RGB_COLORS);
  if (n > 0 && out.bmiHeader.biWidth > 0 && out.bmiHeader.biWidth <= 4096) {
    long long stride = vplat::gdi::DibStride(out.bmiHeader.biWidth, out.bmiHeader.biBitCount);
    long long want = stride * std::min<long long>(lines, 64);
    if (stride > 0 && want <= (1 << 22)) {
      std::vector<std::uint8_t> buf(static_cast<std::size_t>(want));
      out = info;
      GetDIBits(dc, target, 0, static_cast<UINT>(std::min<long long>(lines, 64)), buf.data(), &out, DIB_RGB_COLORS);
    }
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return 0;
}
