// Decoding and encoding an 800 x 600 photograph-like picture through
// libpicconv.so, beside the same libraries called directly on the same files
// (the "direct" cases). The ratio of the two is what the library's own layer
// costs: file reading, the handle table and the conversion to its picture.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/imgconv/picconv.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Both encoding sides take the picture's size from these constants, and the direct encoders step
// through their pixel buffer with them. The direct decoders use the size stored in the file
// instead.
constexpr int kW = 800, kH = 600;

// Smooth gradients with sensor-like noise: tens of thousands of colours.
Bytes PhotoPixels() {
  // Rows run from the top with three bytes a pixel and no padding, so pixel (1, 1) starts at byte
  // (1 * 800 + 1) * 3 = 2403.
  Bytes px(static_cast<std::size_t>(kW) * kH * 3);
  // The fixed seed gives the same pixels on each run, so timings from separate runs of one build
  // stay comparable.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double fx = static_cast<double>(x) / kW, fy = static_cast<double>(y) / kH;
      // At the top left corner this gives 128, 218 and 60 before the noise. With noise of at most
      // 6 either way the channels stay inside 0 to 255, so the clamp below only matters if these
      // constants change.
      int v[3] = {static_cast<int>(128 + 100 * std::sin(fx * 6 + fy * 2)),
                  static_cast<int>(128 + 90 * std::cos(fy * 5 - fx * 3)),
                  static_cast<int>(60 + 150 * fx * fy)};
      for (int k = 0; k < 3; ++k)
        px[(static_cast<std::size_t>(y) * kW + x) * 3 + k] =
            static_cast<std::uint8_t>(std::clamp(v[k] + noise(rng), 0, 255));
    }
  return px;
}

// Any failure aborts, so a benchmark can't go on to time a missing or half-read file.
Bytes ReadAll(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) std::abort();
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  Bytes b(static_cast<std::size_t>(n));
  if (std::fread(b.data(), 1, b.size(), f) != b.size()) std::abort();
  std::fclose(f);
  return b;
}

// Mode "wb" empties an existing file first, which lets the encoders write to the same output path
// on each iteration.
void WriteAll(const std::string& p, const Bytes& b) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size()) std::abort();
  std::fclose(f);
}

// ------------------------------------------------------------ direct calls

void JpegAbort(j_common_ptr) { std::abort(); }

Bytes DirectJpegDecode(const std::string& path) {
  Bytes file = ReadAll(path);
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  // jpeg_std_error fills in the whole table, so the override has to follow it, and it comes before
  // the create call because that can already raise an error. libjpeg requires that error_exit
  // doesn't return.
  err.error_exit = JpegAbort;
  jpeg_create_decompress(&d);
  // libjpeg reads straight from this buffer without copying it, so `file` must live until
  // decompression has finished.
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  // Reading the header sets a default output colour space, and starting decompression fixes the
  // output layout, so the choice of RGB must stand between the two.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  Bytes px(static_cast<std::size_t>(d.output_width) * d.output_height * 3);
  while (d.output_scanline < d.output_height) {
    // jpeg_read_scanlines moves output_scanline on, which both ends the loop and picks the next
    // row: at scanline 2 of an 800 pixel wide picture the row starts at byte 4800.
    JSAMPROW r = px.data() + static_cast<std::size_t>(d.output_scanline) * d.output_width * 3;
    jpeg_read_scanlines(&d, &r, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return px;
}

void DirectJpegEncode(const std::string& path, const Bytes& px) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  err.error_exit = JpegAbort;
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the memory and replaces it as it grows. `buf`
  // and `size` are final only after jpeg_finish_compress, and the caller then frees the buffer.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also reset the quality, so
  // jpeg_set_quality must come after. The 90 matches what BM_EncodeJpeg passes to the library.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The cast is there only because libjpeg's row type isn't const; the compressor doesn't write
    // to its input rows.
    JSAMPROW r = const_cast<JSAMPLE*>(px.data()) + static_cast<std::size_t>(c.next_scanline) * kW * 3;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  WriteAll(path, Bytes(buf, buf + size));
  std::free(buf);
}

// A read cursor over a file already in memory. It borrows the bytes, so both the vector and the
// cursor must outlive the libpng calls that use them.
struct PngIn {
  const Bytes* b;
  std::size_t pos;
};
void PngRead(png_structp p, png_bytep d, png_size_t n) {
  auto* r = static_cast<PngIn*>(png_get_io_ptr(p));
  std::memcpy(d, r->b->data() + r->pos, n);
  r->pos += n;
}
void PngWrite(png_structp p, png_bytep d, png_size_t n) {
  auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
  o->insert(o->end(), d, d + n);
}
// Nothing needs flushing when the output is a vector, but the function must be supplied: given
// null, libpng falls back to its own flush, which takes the I/O pointer for a FILE.
void PngFlush(png_structp) {}

Bytes DirectPngDecode(const std::string& path) {
  Bytes file = ReadAll(path);
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  PngIn in{&file, 0};
  png_set_read_fn(p, &in, PngRead);
  png_read_info(p, info);
  png_uint_32 w = png_get_image_width(p, info), h = png_get_image_height(p, info);
  // No transformations are requested, so three bytes a pixel is right only for 8-bit RGB files
  // without alpha, the kind DirectPngEncode writes.
  Bytes px(static_cast<std::size_t>(w) * h * 3);
  std::vector<png_bytep> rows(h);
  // libpng wants one pointer per row. Pointing them all into `px` puts the decoded rows next to
  // each other without a further copy.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = px.data() + static_cast<std::size_t>(y) * w * 3;
  png_read_image(p, rows.data());
  png_read_end(p, nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  return px;
}

void DirectPngEncode(const std::string& path, const Bytes& px) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, PngWrite, PngFlush);
  png_set_IHDR(p, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int y = 0; y < kH; ++y) png_write_row(p, const_cast<png_bytep>(px.data()) + static_cast<std::size_t>(y) * kW * 3);
  // This writes the closing chunk, so `out` is a complete file only from here on.
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  WriteAll(path, out);
}

struct GifIn {
  const Bytes* b;
  std::size_t pos;
};
// Hands over no more than what is left and returns that count: with 10 bytes left and 256 asked
// for, it copies and returns 10, and giflib judges the short read itself.
int GifRead(GifFileType* g, GifByteType* d, int n) {
  auto* r = static_cast<GifIn*>(g->UserData);
  std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), r->b->size() - r->pos);
  std::memcpy(d, r->b->data() + r->pos, k);
  r->pos += k;
  return static_cast<int>(k);
}
int GifWrite(GifFileType* g, const GifByteType* d, int n) {
  auto* o = static_cast<Bytes*>(g->UserData);
  o->insert(o->end(), d, d + n);
  return n;
}

Bytes DirectGifDecode(const std::string& path) {
  Bytes file = ReadAll(path);
  GifIn in{&file, 0};
  int err = 0;
  GifFileType* g = DGifOpen(&in, GifRead, &err);
  DGifSlurp(g);
  const SavedImage& im = g->SavedImages[0];
  // A colour map belonging to the image takes precedence over the file's shared one.
  // DirectGifEncode writes only the shared map, so its files take the second branch.
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
  std::size_t n = static_cast<std::size_t>(im.ImageDesc.Width) * im.ImageDesc.Height;
  Bytes px(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const GifColorType& c = map->Colors[im.RasterBits[i]];
    px[3 * i] = c.Red;
    px[3 * i + 1] = c.Green;
    px[3 * i + 2] = c.Blue;
  }
  // Closing frees the saved image and the colour maps, so `im` and `map` can't be used after this;
  // the pixels were copied out above.
  DGifCloseFile(g, &err);
  return px;
}

// giflib's own median cut (no error diffusion), then the encoder.
void DirectGifEncode(const std::string& path, const Bytes& px) {
  std::size_t n = static_cast<std::size_t>(kW) * kH;
  // GifQuantizeBuffer takes each colour channel as a separate plane, hence the split of the
  // interleaved pixels. `idx` receives one palette index per pixel.
  std::vector<GifByteType> r(n), g(n), b(n), idx(n);
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = px[3 * i];
    g[i] = px[3 * i + 1];
    b[i] = px[3 * i + 2];
  }
  int size = 256;
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  GifQuantizeBuffer(kW, kH, &size, r.data(), g.data(), b.data(), idx.data(), map->Colors);
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  // giflib keeps its own copy of the map, which is why `map` is still freed separately below.
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  for (int y = 0; y < kH; ++y) EGifPutLine(gif, idx.data() + static_cast<std::size_t>(y) * kW, kW);
  // Closing writes the GIF trailer, so `out` must not be saved before it.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  WriteAll(path, out);
}

// ------------------------------------------------------------ the library

struct Lib {
  // Entry points found by name in the shared library. Keeping them as members lets Decode select a
  // reader through a pointer to member.
  PicconvReadFn jpg, png, gif, bmp;
  PicconvWriteBmpFn toBmp;
  PicconvWriteJpgFn toJpg;
  PicconvWriteFn toPng, toGif;
  PicconvDeleteFn del;
};

// Inputs shared by all the benchmarks: the direct encoders start from `px`, the library's encoders
// from the handle `dib`, which comes from the same pixels by way of photo.png and photo.bmp. Every
// encoder overwrites the one file `out`.
struct Fixture {
  Lib lib{};
  fs::path dir;
  std::string bmp, jpg, png, gif, out;
  Bytes px;
  std::uint32_t dib = 0;

  Fixture() {
    // RTLD_NOW resolves the library's symbols at load time, so no lazy binding falls into a timed
    // loop. The library is never closed, which keeps the pointers usable in the destructor too.
    void* h = dlopen((fs::path(VELMORA_BIN_DIR) / "libpicconv.so").c_str(), RTLD_NOW);
    if (!h) std::abort();
    auto sym = [h](const char* n) {
      void* s = dlsym(h, n);
      if (!s) std::abort();
      return s;
    };
    lib.jpg = reinterpret_cast<PicconvReadFn>(sym("JPGtoDIB"));
    lib.png = reinterpret_cast<PicconvReadFn>(sym("PNGtoDIB"));
    lib.gif = reinterpret_cast<PicconvReadFn>(sym("GIFtoDIB"));
    lib.bmp = reinterpret_cast<PicconvReadFn>(sym("ToDIB"));
    lib.toBmp = reinterpret_cast<PicconvWriteBmpFn>(sym("DIBtoBMP"));
    lib.toJpg = reinterpret_cast<PicconvWriteJpgFn>(sym("DIBtoJPG"));
    lib.toPng = reinterpret_cast<PicconvWriteFn>(sym("DIBtoPNG"));
    lib.toGif = reinterpret_cast<PicconvWriteFn>(sym("DIBtoGIF"));
    lib.del = reinterpret_cast<PicconvDeleteFn>(sym("DeleteDIB"));

    // The process id keeps runs going on at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("picconv_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    bmp = (dir / "photo.bmp").string();
    jpg = (dir / "photo.jpg").string();
    png = (dir / "photo.png").string();
    gif = (dir / "photo.gif").string();
    out = (dir / "out").string();
    px = PhotoPixels();
    // These files must exist before the library reads any of them. Both sides of a comparison then
    // decode the very same file.
    DirectJpegEncode(jpg, px);
    DirectPngEncode(png, px);
    DirectGifEncode(gif, px);
    // The BMP through the library itself (24-bit, bottom-up).
    std::uint32_t h0 = lib.png(png.c_str());
    lib.toBmp(bmp.c_str(), h0);
    lib.del(h0);
    dib = lib.bmp(bmp.c_str());
    if (PicconvIsFailure(dib)) std::abort();
  }
  ~Fixture() {
    lib.del(dib);
    fs::remove_all(dir);
  }
};

// Built on the first call and destroyed at normal exit, which removes the directory.
Fixture& F() {
  static Fixture f;
  return f;
}

// Takes the reader and its input as pointers to members, so &Lib::jpg with &Fixture::jpg calls
// lib.jpg on photo.jpg. The fixture is fetched before the loop to keep its construction out of the
// timing. Deleting the handle is timed, as the direct cases also free their pixels within each
// iteration.
void Decode(benchmark::State& st, PicconvReadFn Lib::*fn, const std::string Fixture::*path) {
  Fixture& f = F();
  for (auto _ : st) {
    std::uint32_t h = (f.lib.*fn)((f.*path).c_str());
    benchmark::DoNotOptimize(h);
    f.lib.del(h);
  }
}

void BM_DecodeJpeg(benchmark::State& st) { Decode(st, &Lib::jpg, &Fixture::jpg); }
void BM_DecodeJpegDirect(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(DirectJpegDecode(F().jpg));
}
void BM_DecodePng(benchmark::State& st) { Decode(st, &Lib::png, &Fixture::png); }
void BM_DecodePngDirect(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(DirectPngDecode(F().png));
}
void BM_DecodeGif(benchmark::State& st) { Decode(st, &Lib::gif, &Fixture::gif); }
void BM_DecodeGifDirect(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(DirectGifDecode(F().gif));
}
void BM_DecodeBmp(benchmark::State& st) { Decode(st, &Lib::bmp, &Fixture::bmp); }
// Reading the file's bytes: the floor under any BMP reader.
void BM_DecodeBmpFileReadOnly(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(ReadAll(F().bmp));
}

// Writing the file is part of the measured time here, as it is in the direct encoders, which end
// in WriteAll.
void BM_EncodeJpeg(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) f.lib.toJpg(f.out.c_str(), f.dib, 90, 0);
}
void BM_EncodeJpegDirect(benchmark::State& st) {
  for (auto _ : st) DirectJpegEncode(F().out, F().px);
}
void BM_EncodePng(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) f.lib.toPng(f.out.c_str(), f.dib, 0);
}
void BM_EncodePngDirect(benchmark::State& st) {
  for (auto _ : st) DirectPngEncode(F().out, F().px);
}
// The library's median cut with error diffusion against giflib's median cut
// without it: the quantiser dominates, not the layer.
void BM_EncodeGif(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) f.lib.toGif(f.out.c_str(), f.dib, 0);
}
void BM_EncodeGifDirect(benchmark::State& st) {
  for (auto _ : st) DirectGifEncode(F().out, F().px);
}
void BM_EncodeBmp(benchmark::State& st) {
  Fixture& f = F();
  for (auto _ : st) f.lib.toBmp(f.out.c_str(), f.dib);
}

// Benchmarks run in the order of registration, so each library case is reported just ahead of its
// direct counterpart, where it has one.
BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGifDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmpFileReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGifDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
