// Speed of the graphics layer on the sizes the program uses: one 40-pixel
// character drawn and measured as the glyph renderer does it (on its
// 2000 x 1000 surface, and on a small one), a 588 x 500 BitBlt, and an
// 800 x 600 GetDIBits at 24 bits.
#include <benchmark/benchmark.h>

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

BENCHMARK(BM_Glyph40OnGlyphSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Glyph40OnSmallSurface)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitBlt588x500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetDIBits800x600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
