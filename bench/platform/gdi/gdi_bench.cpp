// Speed of the graphics layer on the sizes the program uses: one 40-pixel
// character drawn and measured as the glyph renderer does it (on its
// 2000 x 1000 surface, and on a small one), a 588 x 500 BitBlt, and an
// 800 x 600 GetDIBits at 24 bits, and the rows of a 5792 x 5792 picture read
// at 16, 32 and 24 bits as the import reads a BMP.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"

using namespace vplat;

namespace {

struct Surf {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  Surf(int w, int h) {
    BITMAPINFOHEADER hd;
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    dc = CreateCompatibleDC(0);
    bmp = CreateDIBitmap(0, &hd, 0, nullptr, nullptr, DIB_RGB_COLORS);
    old = SelectObject(dc, bmp);
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 5) SetPixelV(dc, x, y, RGB(x & 255, y & 255, 90));
  }
  ~Surf() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

const std::string kSum = "\x87\x94";  // ∑ in CP932

// The renderer's sequence for one character: clear, create the font, draw
// opaquely over the surface, read the ascent and the glyph's box.
void Glyph(benchmark::State& state, int w, int h) {
  Surf s(w, h);
  HBRUSH back = CreateSolidBrush(RGB(255, 255, 255));
  RECT all{0, 0, w, h};
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  for (auto _ : state) {
    FillRect(s.dc, &all, back);
    HFONT f = CreateFontA(40, 0, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, DEFAULT_QUALITY, 0,
                          "MS UI Gothic");
    HGDIOBJ old = SelectObject(s.dc, f);
    ExtTextOutA(s.dc, 10, 10, ETO_OPAQUE, &all, kSum.data(), 2, nullptr);
    TEXTMETRICA tm;
    GetTextMetricsA(s.dc, &tm);
    GLYPHMETRICS gm;
    GetGlyphOutline(s.dc, 0x8794, GGO_METRICS, &gm, 0, nullptr, &identity);
    SIZE sz;
    GetTextExtentPoint32A(s.dc, kSum.data(), 2, &sz);
    benchmark::DoNotOptimize(gm.gmBlackBoxX + tm.tmAscent + sz.cx);
    SelectObject(s.dc, old);
    DeleteObject(f);
  }
  DeleteObject(back);
}

void BM_Glyph40OnGlyphSurface(benchmark::State& state) { Glyph(state, 2000, 1000); }
void BM_Glyph40OnSmallSurface(benchmark::State& state) { Glyph(state, 80, 80); }

void BM_BitBlt588x500(benchmark::State& state) {
  Surf a(588, 500), b(588, 500);
  for (auto _ : state) {
    BitBlt(b.dc, 0, 0, 588, 500, a.dc, 0, 0, SRCCOPY);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 588 * 500);
}

void BM_GetDIBits800x600(benchmark::State& state) {
  Surf a(800, 600);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = 40;
  bi.bmiHeader.biWidth = 800;
  bi.bmiHeader.biHeight = 600;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  std::vector<BYTE> rows(2400 * 600);
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetDIBits(a.dc, a.bmp, 0, 600, rows.data(), &bi, DIB_RGB_COLORS));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(rows.size()));
}

// The rows of a 5792 x 5792 picture of /16 bits (5-5-5), /32 bits, /24 bits
// read as the import reads a BMP: set a band of 2^18 pixels at a time into a
// band bitmap and read back as 24-bit rows (goal: 16 bits within 20 % of 32).
void BM_DibRows5792(benchmark::State& state) {
  const int side = 5792, bits = static_cast<int>(state.range(0));
  const int bandRows = (1 << 18) / side;
  const std::size_t stride = static_cast<std::size_t>((bits * side + 31) / 32 * 4);
  std::vector<BYTE> file(stride * side);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<BYTE>(i * 2654435761u >> 13);
  BITMAPINFO in{};
  in.bmiHeader.biSize = 40;
  in.bmiHeader.biWidth = side;
  in.bmiHeader.biPlanes = 1;
  in.bmiHeader.biBitCount = static_cast<WORD>(bits);
  BITMAPINFO back = in;
  back.bmiHeader.biBitCount = 24;
  const std::size_t backStride = static_cast<std::size_t>((24 * side + 31) / 32 * 4);
  std::vector<BYTE> out(backStride * side);
  BITMAPINFOHEADER bandHeader = in.bmiHeader;
  bandHeader.biHeight = bandRows;
  const HBITMAP band = CreateDIBitmap(0, &bandHeader, 0, nullptr, nullptr, DIB_RGB_COLORS);
  const HDC dc = CreateCompatibleDC(0);
  for (auto _ : state) {
    for (int top = 0; top < side; top += bandRows) {
      const int n = std::min(bandRows, side - top);
      in.bmiHeader.biHeight = n;
      back.bmiHeader.biHeight = -n;
      const BYTE* bitsAt = file.data() + static_cast<std::size_t>(side - top - n) * stride;
      SetDIBits(dc, band, 0, static_cast<UINT>(n), bitsAt, static_cast<std::size_t>(n) * stride, &in, DIB_RGB_COLORS);
      GetDIBits(dc, band, 0, static_cast<UINT>(n), out.data() + static_cast<std::size_t>(top) * backStride, &back,
                DIB_RGB_COLORS);
    }
    benchmark::ClobberMemory();
  }
  DeleteDC(dc);
  DeleteObject(band);
  state.SetItemsProcessed(state.iterations() * side * side);
}

BENCHMARK(BM_Glyph40OnGlyphSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Glyph40OnSmallSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitBlt588x500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDIBits800x600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DibRows5792)->Arg(16)->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
