// Opening and saving in the started program on the headless desktop:
//
//   BM_OpenWorstAcceptedSymbolFile  the symbol files that ask for the most
//                             drawing the reader accepts (goal < 2 s)
//   BM_ImportLargestPicture   the largest picture the import takes, as PNG,
//                             GIF and JPEG, made a window (goal < 2 s)
//   BM_ImportPhoto            a 6000 x 4000 baseline photograph (quality 90):
//                             /0 decoded by libjpeg alone into one row, as
//                             `djpeg -outfile /dev/null` does, /1 imported and
//                             made a window (goal: /1 within 3 times /0)
//   BM_OpenFileOfMuchWork     small files that ask the decoders for far more
//                             work than their pictures need, refused, and the
//                             deepest PNG taken, opened (goal < 2 s)
//   BM_OpenSymbolFile10       a PNG with a .SYM of 10 elements beside it,
//                             opened as the drop and the open button do: read,
//                             rendered, the window made and shown (goal < 10 ms);
//                             /0 as the program does it, the rendering's capture
//                             through the BMP work file (flushed to disk), /1 with
//                             the capture kept in memory (what the work file costs)
//   BM_OpenSymbolFile9000     the same with a .SYM of 9,000 characters (the
//                             read calls of an open counted as "reads")
//   BM_SavePng800x600         an 800 x 600 window saved as PNG the program's
//                             way: capture, work BMP, image library, .SYM,
//                             clipboard text, temporary files renamed
//   BM_SavePng800x600Direct   the same picture encoded with libpng straight
//                             into a file (the goal: our path adds < 20 %)
//
//   BM_SavePhoto              a 6000 x 4000 photograph window (the photograph
//                             of BM_ImportPhoto, opened) saved in place as /0 PNG,
//                             /1 JPEG, /2 BMP, /3 DIB, /4 GIF: capture, picture,
//                             clipboard text, .SYM (goal for PNG < 1 s wall)
//   BM_SavePhotoBareEncoder   the same rows encoded straight into a file by
//                             /0 libpng as the save wrote PNG before (its
//                             default compression), /1 libjpeg at quality 90
//                             as `cjpeg -quality 90` does (goal: the JPEG
//                             save within 1.5 times /1); the ratios are printed
//                             at the end
//
// The save runs for a window of one photograph-like picture (/0), of a
// drawing of black lines on white (/1), which compresses far faster, both
// with a symbol file of 1.44 MB (the picture's pixels), and for a window of
// 40 characters of about that size (/2), whose symbol file is small. The
// direct encoding takes the same three pictures.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "correction/capture.h"
#include "files/files.h"
#include "files/image.h"
#include "files/symfile.h"
#include "fontwin/creation.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/textplan.h"
#include "fontwin/window.h"
#include "ground/bookkeeping.h"
#include "ground/seams.h"
#include "ground/state.h"
#include "platform/core/eventlog.h"
#include "platform/core/fileio.h"
#include "platform/core/kernel32.h"
#include "platform/core/paths.h"
#include "platform/desktop/desktop.h"
#include "platform/forms/answers.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/imgconv/picconv.h"
#include "shell/program.h"
#include "bench/files/started_program.h"
#include "tests/files/fixtures.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/heavy_lists.h"
#include "tests/support/text_element.h"
// After the program's headers, whose TRUE and FALSE libjpeg would define
// away.
#include <jpeglib.h>

using namespace velmora;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kW = 800, kH = 600;

// The started program in a current directory of its own.
struct Program {
  fs::path dir;
  Program() {
    dir = fs::temp_directory_path() / ("velmora-files-bench-" + std::to_string(::getpid()));
    benchfiles::StartProgramIn(dir);
  }
  std::string Cp(const std::string& name) const { return vplat::ToProgramPath((dir / name).string()); }
  // Closes every font window and gives their numbers back, so that any number
  // of iterations fits the window table.
  void CloseAll(std::int16_t first) {
    for (int n = first; n < NextWinIdx; ++n) {
      FreeFontWindowData(n);
      if (Forms[static_cast<std::size_t>(n)]) Forms[static_cast<std::size_t>(n)]->Unload();
      Forms[static_cast<std::size_t>(n)] = nullptr;
      FormHwnd[static_cast<std::size_t>(n)] = 0;
      WinRec[static_cast<std::size_t>(n)] = FontWindowRecord{};
    }
    NextWinIdx = first;
    SourceFileCount = 1;
    vplat::ClearEventLog();
    vforms::ClearUiLog();
  }
};

Program& P() {
  static Program p;
  return p;
}

void WriteAll(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes Element(std::string_view text, int x, int y, int w, int h, int kind) {
  TextElement t{};
  SetTextField(t.Text, text);
  t.FontSize = 24.0f;
  SetTextField(t.Face, kind == 0 ? kFaceTimes : kind == 8 ? kFaceRoot : kFaceHBar);
  t.Italic = 1;
  return progstart::TextElementRecord(progstart::TextHeader(x, y, w, h, static_cast<std::uint8_t>(kind), 1), t);
}

void BM_OpenSymbolFile10(benchmark::State& st) {
  Program& p = P();
  // y = (a + b) / (x - 1) with a root: 10 elements.
  Bytes list;
  const char* texts[] = {"y", "=", "a", "+", "b", "x", "-", "1"};
  for (int i = 0; i < 8; ++i) {
    const Bytes e = Element(texts[i], 24 * i, 10, 20, 30, 0);
    list.insert(list.end(), e.begin(), e.end());
  }
  for (const Bytes& e : {Element(std::string(cp932::kRoot), 200, 0, 60, 40, 8),
                         Element(std::string(cp932::kHBar), 0, 45, 260, 1, 9)})
    list.insert(list.end(), e.begin(), e.end());
  FontWindowRecord rec{};
  rec.TypeBits = kTypeText;
  rec.ElementCount = 10;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.RootCount = 1;
  rec.HBarCount = 1;
  rec.States[1].BackColorRef = 0xFFFFFF;
  WriteAll(p.dir / "eq.SYM", files::SymbolFileBytes(rec, list.data(), list.size()));
  WriteAll(p.dir / "eq.png", {0x89, 'P', 'N', 'G'});  // never read: the .SYM wins
  const std::int16_t first = NextWinIdx;
  const std::string path = p.Cp("eq.png");
  WorkFileCapture = st.range(0) == 0;
  for (auto _ : st) {
    OpenFile = path;
    files::OpenSymbolOrImage();
    st.PauseTiming();
    if (NextWinIdx != first + 1 || WinRec[first].ElementCount != 10) st.SkipWithError("no window");
    p.CloseAll(first);
    st.ResumeTiming();
  }
  WorkFileCapture = true;
}

void BM_OpenSymbolFile9000(benchmark::State& st) {
  Program& p = P();
  Bytes list;
  for (int i = 0; i < 9000; ++i) {
    const Bytes e = Element("x", 12 * (i % 100), 15 * (i / 100), 11, 14, 0);
    list.insert(list.end(), e.begin(), e.end());
  }
  FontWindowRecord rec{};
  rec.TypeBits = kTypeText;
  rec.ElementCount = 9000;
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.States[1].BackColorRef = 0xFFFFFF;
  WriteAll(p.dir / "long.SYM", files::SymbolFileBytes(rec, list.data(), list.size()));
  WriteAll(p.dir / "long.png", {0x89, 'P', 'N', 'G'});  // never read: the .SYM wins
  const std::int16_t first = NextWinIdx;
  const std::string path = p.Cp("long.png");
  std::uint64_t reads = 0;
  for (auto _ : st) {
    OpenFile = path;
    const std::uint64_t before = vplat::ReadCallsMade();
    files::OpenSymbolOrImage();
    reads += vplat::ReadCallsMade() - before;
    st.PauseTiming();
    if (NextWinIdx != first + 1 || WinRec[first].ElementCount != 9000) st.SkipWithError("no window");
    p.CloseAll(first);
    st.ResumeTiming();
  }
  st.counters["reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}

// The heaviest symbol files the reader accepts, opened as BM_OpenSymbolFile10
// opens its file (goal < 2 s each): /0 as many characters "W" of size 1000 as
// the drawing bound lets through, /1 the largest square root of automatic
// thickness that a square box allows, /2 the tallest one 2000 wide, /3 one
// "W" of size 4000 in the largest square box, /4 30 distinct bold italic
// Mincho kanji in boxes of 1 x 1 at the largest sizes accepted, /5 26,793
// characters whose sizes cycle through 66 values, /6 as many characters in
// 300 sizes, three faces, bold and italic as the bound lets through (each a
// font made afresh), /7 a bold italic "W" of size 4000 far from its box, /8
// as many "x" of sizes 1 to 8, each in a face name of its own (each a face
// resolved afresh), as the bound lets through, /9 as many texts of 15 bold
// italic kanji of sizes up to 4000, each in a face name of its own.
void BM_OpenWorstAcceptedSymbolFile(benchmark::State& st) {
  Program& p = P();
  Bytes list;
  int count = 1;
  auto root = [](int w, int h) {
    TextElement t{};
    SetTextField(t.Face, kFaceRoot);
    return progstart::TextElementRecord(progstart::TextHeader(0, 0, w, h, kKindSquareRoot, 101), t);
  };
  auto w = [](float size, int box) {
    TextElement t{};
    SetTextField(t.Text, "W");
    t.FontSize = size;
    SetTextField(t.Face, kFaceTimes);
    t.Italic = 1;
    return progstart::TextElementRecord(progstart::TextHeader(0, 0, box, box, kKindCharacter, 0), t);
  };
  auto fileOf = [](const Bytes& l, int n) {
    FontWindowRecord rec{};
    rec.TypeBits = kTypeText;
    rec.ElementCount = static_cast<std::int16_t>(n);
    rec.ListBytes = static_cast<std::int32_t>(l.size());
    rec.States[1].BackColorRef = 0xFFFFFF;
    return files::SymbolFileBytes(rec, l.data(), l.size());
  };
  auto accepts = [&](const progstart::HeavyList& h) {
    const Bytes f = fileOf(h.bytes, h.count);
    return files::ReadSymbolFile(f.data(), f.size(), false).ok;
  };
  // For lists of face names of their own: the list of n such names from the
  // `first` on.
  std::function<progstart::HeavyList(int, int)> renamed;
  auto take = [&](const progstart::HeavyList& h) {
    list = h.bytes;
    count = h.count;
  };
  switch (st.range(0)) {
    case 0:
      count = 210;
      for (int i = 0; i < count; ++i) {
        const Bytes e = w(1000.0f, 100);
        list.insert(list.end(), e.begin(), e.end());
      }
      break;
    case 1: list = root(3300, 3300); break;
    case 2: list = root(2000, 5400); break;
    case 3: list = w(4000.0f, 3250); break;
    case 4: {
      auto kanji = [](int size) { return progstart::BigKanji(size); };
      take(kanji(progstart::LargestAccepted(kanji, 100, 4000, accepts)));
      break;
    }
    case 5: take(progstart::CyclingSizes(26793)); break;
    case 6: {
      auto fonts = [](int n) { return progstart::ManyFonts(n, 300); };
      take(fonts(progstart::LargestAccepted(fonts, 10, 32767, accepts)));
      break;
    }
    case 8:
    case 9: {
      const std::string text = st.range(0) == 8 ? std::string("x") : progstart::FifteenKanji();
      const int sizes = st.range(0) == 8 ? 8 : 4000;
      renamed = [text, sizes, bold = st.range(0) == 9](int n, int first) {
        return progstart::OwnFaces(n, text, sizes, bold, first);
      };
      take(renamed(progstart::LargestAccepted([&](int n) { return renamed(n, 0); }, 2, 32767, accepts), 0));
      break;
    }
    default: take(progstart::BigLetter(4000)); break;
  }
  st.counters["elements"] = count;
  const Bytes file = fileOf(list, count);
  if (!files::ReadSymbolFile(file.data(), file.size(), false).ok) {
    st.SkipWithError("refused by the reader");
    return;
  }
  // Face names no reading has resolved yet, as many as were checked: the
  // checks resolved those they met.
  static int round = 0;
  WriteAll(p.dir / "worst.sym", renamed ? fileOf(renamed(count, 1000000 * ++round).bytes, count) : file);
  const std::int16_t first = NextWinIdx;
  const std::string path = p.Cp("worst.sym");
  for (auto _ : st) {
    OpenFile = path;
    files::OpenSymbolOrImage();
    st.PauseTiming();
    if (NextWinIdx != first + 1) st.SkipWithError("no window");
    p.CloseAll(first);
    st.ResumeTiming();
  }
}

// The picture of the window to save: photograph-like, or lines on white.
Bytes Picture(bool drawing) {
  Bytes px(static_cast<std::size_t>(kW) * kH * 3, 0xFF);
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* d = &px[(static_cast<std::size_t>(y) * kW + x) * 3];
      if (drawing) {
        if (y % 40 == 0 || x % 90 == 0 || std::abs(x - y) < 2) d[0] = d[1] = d[2] = 0;
        continue;
      }
      const double fx = static_cast<double>(x) / kW, fy = static_cast<double>(y) / kH;
      const int v[3] = {static_cast<int>(128 + 100 * std::sin(fx * 6 + fy * 2)),
                        static_cast<int>(128 + 90 * std::cos(fy * 5 - fx * 3)), static_cast<int>(60 + 150 * fx * fy)};
      for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(std::clamp(v[k] + noise(rng), 0, 255));
    }
  return px;
}

// A window of one 800 x 600 image element holding the picture (RGB rows).
int MakeImageWindow(const Bytes& rgb) {
  files::ImageRowSet rows;
  rows.width = kW;
  rows.height = kH;
  rows.stride = files::Stride24(kW);
  rows.bytes.assign(rows.stride * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int k = 0; k < 3; ++k) rows.Row(y)[3 * x + k] = rgb[(static_cast<std::size_t>(y) * kW + x) * 3 + 2 - k];
  files::ImageRows = std::move(rows);
  WinRec[NextWinIdx] = FontWindowRecord{};
  WinRec[NextWinIdx].Origin = kOriginSymbolFile;
  NewElemKind = kKindImageFile;
  NewElemAux = 0;
  files::CreateBitmapFontWindow();
  return CurWin;
}

// A window of 40 characters in 5 rows of 8, about 800 x 600: its symbol
// file is small, so the save is the picture's alone. It is made as the
// composing after recognition makes one (as the correction tests make
// theirs): boxes in drawing-window pixels, rendered at the creation
// magnification of 0.8 in black on white, the rendered list kept as the
// first one; it counts as composed once it stands. (Marked composed before
// its rendering, it would take its colours from a record that has none yet:
// black on black.)
int MakeTextWindow() {
  std::vector<CharBoxInput> boxes;
  const char* chars = "abcdxyz+";
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 8; ++c) boxes.push_back({std::string(1, chars[c]), 125 * c, 150 * r, 100, 125});
  if (!BuildFontWindowFromBoxes(boxes)) return -1;
  ScaleX = ScaleY = 0.8f;
  if (!RenderFontWindow()) return -1;
  FontWindowRecord& rec = WinRec.at(CurWin);
  std::memcpy(ListBytesOf(rec, 0), ListBytesOf(rec, 1), static_cast<std::size_t>(rec.ListBytes));
  if (!CreateWindowFromWorkBitmap()) return -1;
  WinRec.at(CurWin).Origin = kOriginComposed;
  return CurWin;
}

// How many of the picture's pixels are the ink (black) and how many the
// background (white): a window of characters shows both.
struct InkAndPaper {
  double ink = 0, paper = 0;
};
InkAndPaper CountInkAndPaper(const fs::path& png) {
  InkAndPaper n;
  testimg::Rgb pic;
  if (!testimg::DecodePng(testimg::ReadFile(png), pic)) return n;
  for (std::size_t i = 0; i + 2 < pic.px.size(); i += 3) {
    const int sum = pic.px[i] + pic.px[i + 1] + pic.px[i + 2];
    if (sum == 0) ++n.ink;
    else if (sum == 3 * 255) ++n.paper;
  }
  return n;
}

void BM_SavePng800x600(benchmark::State& st) {
  Program& p = P();
  const std::int16_t first = NextWinIdx;
  const int win = st.range(0) == 2 ? MakeTextWindow() : MakeImageWindow(Picture(st.range(0) == 1));
  if (win < 0) {
    st.SkipWithError("no window");
    return;
  }
  st.counters["window_w"] = Forms[static_cast<std::size_t>(win)]->Width();
  st.counters["window_h"] = Forms[static_cast<std::size_t>(win)]->Height();
  SourceFiles[1] = p.Cp("out.png");
  WinRec[win].SourceSlot = 1;
  for (auto _ : st) {
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmapToSave();
    files::SaveFontWindow();
  }
  if (!fs::exists(p.dir / "out.png") || !fs::exists(p.dir / "out.SYM")) st.SkipWithError("not saved");
  st.counters["png_bytes"] = static_cast<double>(fs::file_size(p.dir / "out.png"));
  if (st.range(0) == 2) {
    // The characters show: black ink on white, a few percent of the pixels.
    const InkAndPaper n = CountInkAndPaper(p.dir / "out.png");
    st.counters["ink_pixels"] = n.ink;
    st.counters["paper_pixels"] = n.paper;
    if (n.ink == 0 || n.paper == 0) st.SkipWithError("the saved picture shows no characters");
  }
  p.CloseAll(first);
}

void PngWrite(png_structp p, png_bytep d, png_size_t n) {
  auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
  o->insert(o->end(), d, d + n);
}
void PngFlush(png_structp) {}

void BM_SavePng800x600Direct(benchmark::State& st) {
  Program& p = P();
  Bytes px;
  int w = kW, h = kH;
  if (st.range(0) == 2) {
    // The captured picture of the window of characters.
    const std::int16_t first = NextWinIdx;
    const int win = MakeTextWindow();
    if (win < 0) {
      st.SkipWithError("no window");
      return;
    }
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmap();
    w = Bmp[18].Width();
    h = Bmp[18].Height();
    for (std::uint32_t c : Bmp[18].Pixels())
      for (int k : {16, 8, 0}) px.push_back(static_cast<std::uint8_t>(c >> k));
    Bmp[18].Release();
    p.CloseAll(first);
  } else {
    px = Picture(st.range(0) == 1);
  }
  const std::string path = (p.dir / "direct.png").string();
  std::size_t size = 0;
  for (auto _ : st) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
      png_write_row(png, const_cast<png_bytep>(px.data()) + static_cast<std::size_t>(y) * w * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    size = out.size();
  }
  st.counters["png_bytes"] = static_cast<double>(size);
}

const std::string& PhotoJpeg();

// The window of the photograph, opened once and kept for every save row.
int PhotoWindow() {
  static int win = -1;
  if (win >= 0) return win;
  Program& p = P();
  OpenFile = p.Cp(PhotoJpeg());
  const std::int16_t before = NextWinIdx;
  files::OpenSymbolOrImage();
  if (NextWinIdx != before + 1) return -1;
  win = before;
  return win;
}

// The photograph window saved in place in each format.
void BM_SavePhoto(benchmark::State& st) {
  Program& p = P();
  const int win = PhotoWindow();
  if (win < 0) {
    st.SkipWithError("the photograph did not open");
    return;
  }
  const char* const names[] = {"save.png", "save.jpg", "save.bmp", "save.dib", "save.gif"};
  const std::string name = names[st.range(0)];
  const std::size_t slot = static_cast<std::size_t>(SourceFileCount);
  SourceFiles.at(slot) = p.Cp(name);
  WinRec[static_cast<std::size_t>(win)].SourceSlot = static_cast<std::uint8_t>(slot);
  for (auto _ : st) {
    CurWin = static_cast<std::int16_t>(win);
    CaptureWindowBitmapToSave();
    files::SaveFontWindow();
  }
  if (!fs::exists(p.dir / name)) {
    st.SkipWithError("not saved");
    return;
  }
  st.counters["file_bytes"] = static_cast<double>(fs::file_size(p.dir / name));
  vplat::ClearEventLog();
  vforms::ClearUiLog();
}

void JpegToFile(const Bytes& bgr, int w, int h, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPLE*>(bgr.data()) + static_cast<std::size_t>(c.next_scanline) * w * 3;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void PngToFile(const Bytes& bgr, int w, int h, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(bgr.data()) + static_cast<std::size_t>(y) * w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// The photograph window's captured rows (blue, green, red, top row first)
// encoded by the bare library into a file.
void BM_SavePhotoBareEncoder(benchmark::State& st) {
  Program& p = P();
  const int win = PhotoWindow();
  if (win < 0) {
    st.SkipWithError("the photograph did not open");
    return;
  }
  CurWin = static_cast<std::int16_t>(win);
  CaptureWindowBitmap();
  const int w = Bmp[18].Width(), h = Bmp[18].Height();
  Bytes bgr;
  bgr.reserve(static_cast<std::size_t>(w) * h * 3);
  for (std::uint32_t c : Bmp[18].Pixels())
    for (int k : {0, 8, 16}) bgr.push_back(static_cast<std::uint8_t>(c >> k));
  Bmp[18].Release();
  const std::string path = (p.dir / (st.range(0) == 0 ? "bare.png" : "bare.jpg")).string();
  for (auto _ : st) {
    if (st.range(0) == 0)
      PngToFile(bgr, w, h, path);
    else
      JpegToFile(bgr, w, h, path);
  }
  st.counters["file_bytes"] = static_cast<double>(fs::file_size(path));
}

// Remembers the medians of the save rows to print their ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto at = [this](const std::string& k) {
      const auto it = medians.find(k);
      return it == medians.end() ? 0.0 : it->second;
    };
    const char* const formats[] = {"PNG", "JPEG", "BMP", "DIB", "GIF"};
    const double bare[] = {at("BM_SavePhotoBareEncoder/0"), at("BM_SavePhotoBareEncoder/1")};
    for (int f = 0; f < 5; ++f) {
      const double save = at("BM_SavePhoto/" + std::to_string(f));
      if (save <= 0) continue;
      std::printf("save of the 6000 x 4000 photograph as %s: median %.0f ms", formats[f], save);
      if (f < 2 && bare[f] > 0)
        std::printf(", bare %s %.0f ms, ratio %.2f", f == 0 ? "libpng" : "libjpeg", bare[f], save / bare[f]);
      std::printf("\n");
    }
  }
  std::map<std::string, double> medians;
};

// Opens the picture `name` of the program's folder once an iteration, each
// made a window of one image of w x h that is closed untimed.
// The processor time of the process over a call of `run`, in seconds.
template <typename Run>
double ProcessSeconds(Run run) {
  const std::clock_t start = std::clock();
  run();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// Opens the picture `name` of w x h pixels each iteration and closes its
// window again (not timed); `seconds`, when given, adds up the processor
// time of the opens alone.
void OpenPictureEachIteration(benchmark::State& st, Program& p, const std::string& name, int w, int h,
                              double* seconds = nullptr) {
  const std::int16_t first = NextWinIdx;
  const std::string path = p.Cp(name);
  for (auto _ : st) {
    OpenFile = path;
    const double took = ProcessSeconds([] { files::OpenSymbolOrImage(); });
    if (seconds != nullptr) *seconds += took;
    st.PauseTiming();
    const bool made = NextWinIdx == first + 1 && WinRec[first].ListBytes == 24 + 3 * w * h;
    p.CloseAll(first);
    if (!made) {
      st.SkipWithError("no window");
      break;
    }
    st.ResumeTiming();
  }
}

// An uncompressed bottom-up BMP of side x side pixels at `bits` bits, its
// pixel bytes all `fill`.
Bytes SquareBmp(int side, int bits, std::uint8_t fill) {
  const std::size_t stride = static_cast<std::size_t>((bits * side + 31) / 32 * 4);
  Bytes bmp(54 + stride * side, fill);
  const std::uint32_t header[] = {static_cast<std::uint32_t>(bmp.size()), 0, 54, 40,
                                  static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side)};
  std::memcpy(&bmp[2], header, sizeof header);
  bmp[0] = 'B';
  bmp[1] = 'M';
  const std::uint16_t planesBits[] = {1, static_cast<std::uint16_t>(bits)};
  std::memcpy(&bmp[26], planesBits, sizeof planesBits);
  std::memset(&bmp[30], 0, 24);
  return bmp;
}

// The side of the largest square progressive CMYK JPEG the import takes:
// its decoder holds the coefficients of four components beside the picture.
int LargestProgressiveCmykSide() {
  int side = 1;
  while (files::ImportFitsMemory(side + 1, side + 1, 4)) ++side;
  return side;
}

// The largest picture the import takes (a disc and a line on white), opened
// as a file of /0 PNG, /1 GIF, /2 JPEG of 5792 x 5792 pixels and /3 a
// progressive CMYK JPEG, whose decoder holds the most and takes the most time
// a pixel, of the largest side its memory allows (5504 x 5504), with no symbol
// file beside it: decoded, mapped, read as rows and made a window of one
// image (goal < 2 s and, for the whole process, 512 MB).
void BM_ImportLargestPicture(benchmark::State& st) {
  Program& p = P();
  const bool held = st.range(0) == 3;
  const int side = held ? LargestProgressiveCmykSide() : 5792;
  if (!held && (!files::ImportFitsMemory(side, side) || files::ImportFitsMemory(side + 1, side + 1))) {
    st.SkipWithError("the side is not the largest the import takes");
    return;
  }
  const char* const names[] = {"big.png", "big.gif", "big.jpg", "bigcmyk.jpg"};
  const std::string name = names[st.range(0)];
  auto dark = [side](int x, int y) {
    const int dx = x - side / 4, dy = y - side / 4;
    return dx * dx + dy * dy < 400 * 400 || std::abs(x - y) < 3;
  };
  if (held && !fs::exists(p.dir / name)) {
    // Written with libjpeg itself: the image library writes no CMYK.
    testimg::Rgb pic{side, side, Bytes(3 * static_cast<std::size_t>(side) * side, 0xFF)};
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (dark(x, y)) std::memset(pic.At(x, y), 0x20, 3);
    WriteAll(p.dir / name, testimg::MakeJpeg(pic, testimg::JpegKind::ProgressiveCmyk, 90));
  }
  if (!fs::exists(p.dir / name)) {
    // The picture as a 24-bit BMP, then written by the image library.
    const std::size_t stride = files::Stride24(side);
    Bytes bmp = SquareBmp(side, 24, 0xFF);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (dark(x, y))
          std::memset(&bmp[54 + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x)], 0x20, 3);
    WriteAll(p.dir / "src.bmp", bmp);
    bmp = Bytes{};
    const std::uint32_t dib = vplat::BindFunction<PicconvReadFn>("imgctl", "ToDIB")(p.Cp("src.bmp").c_str());
    std::int32_t r = 0;
    if (st.range(0) == 2)
      r = vplat::BindFunction<PicconvWriteJpgFn>("imgctl", "DIBtoJPG")(p.Cp(name).c_str(), dib, 90, 0);
    else
      r = vplat::BindFunction<PicconvWriteFn>("imgctl", st.range(0) == 0 ? "DIBtoPNG" : "DIBtoGIF")(p.Cp(name).c_str(), dib, 0);
    vplat::BindFunction<PicconvDeleteFn>("imgctl", "DeleteDIB")(dib);
    fs::remove(p.dir / "src.bmp");
    if (r != PICCONV_OK) {
      st.SkipWithError("the picture could not be written");
      return;
    }
  }
  OpenPictureEachIteration(st, p, name, side, side);
}

// The photograph of BM_ImportPhoto, written once into the program's folder.
const std::string& PhotoJpeg() {
  static const std::string name = [] {
    const fs::path file = P().dir / "photo.jpg";
    if (!fs::exists(file)) WriteAll(file, testimg::MakeJpeg(testimg::GrainyPhoto(6000, 4000), testimg::JpegKind::Baseline, 90));
    return std::string("photo.jpg");
  }();
  return name;
}

// /0 the bare decoder on the photograph, /1 its import; each repetition of
// /1 gives its time as a multiple of the median of /0's (x_decoder).
void BM_ImportPhoto(benchmark::State& st) {
  static std::vector<double> decoderSeconds;
  Program& p = P();
  const std::string name = PhotoJpeg();
  st.counters["file_bytes"] = static_cast<double>(fs::file_size(p.dir / name));
  if (st.range(0) == 1) {
    double seconds = 0;
    OpenPictureEachIteration(st, p, name, 6000, 4000, &seconds);
    if (!decoderSeconds.empty() && st.iterations() > 0) {
      std::vector<double> sorted = decoderSeconds;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      st.counters["x_decoder"] = seconds / static_cast<double>(st.iterations()) / sorted[sorted.size() / 2];
    }
    return;
  }
  const double seconds = ProcessSeconds([&] {
    const std::string disk = (p.dir / name).string();
    for (auto _ : st) {
      std::FILE* f = std::fopen(disk.c_str(), "rb");
      jpeg_decompress_struct c;
      jpeg_error_mgr err;
      c.err = jpeg_std_error(&err);
      jpeg_create_decompress(&c);
      jpeg_stdio_src(&c, f);
      jpeg_read_header(&c, TRUE);
      jpeg_start_decompress(&c);
      std::vector<JSAMPLE> row(static_cast<std::size_t>(c.output_width) * c.output_components);
      while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
      }
      jpeg_finish_decompress(&c);
      jpeg_destroy_decompress(&c);
      std::fclose(f);
      benchmark::DoNotOptimize(row.data());
    }
  });
  if (st.iterations() > 0) decoderSeconds.push_back(seconds / static_cast<double>(st.iterations()));
}

// Opened as BM_ImportLargestPicture opens: /0 a progressive JPEG of 5792 x
// 5792 of 1000 Huffman coded scans (the refinement scan again and again)
// and /1 the same of arithmetic coded scans in 11 KB, both refused; /2 a PNG
// of 1 x 1 behind 130 compressed texts of 7.9 MB and /3 a 16-bit RGBA
// interlaced PNG of 4095 x 4095, the deepest the import takes, each made a
// window.
void BM_OpenFileOfMuchWork(benchmark::State& st) {
  Program& p = P();
  const char* const names[] = {"scans.jpg", "arith.jpg", "texts.png", "deep.png"};
  const std::string name = names[st.range(0)];
  if (!fs::exists(p.dir / name)) {
    Bytes file;
    if (st.range(0) == 0) file = testimg::ManyScanJpeg(5792, 1, 1000, false, 5792);
    if (st.range(0) == 1) file = testimg::ManyScanJpeg(5792, 1, 1000, true, 16);
    if (st.range(0) == 2) {
      const Bytes text = filestest::CompressedTextChunk(false, 7900000);
      Bytes texts;
      for (int i = 0; i < 130; ++i) texts.insert(texts.end(), text.begin(), text.end());
      file = filestest::FlatPng(1, 1, 8, 0, false, {0x80}, texts);
    }
    if (st.range(0) == 3) file = filestest::FlatPng(4095, 4095, 16, 6, true, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF});
    WriteAll(p.dir / name, file);
  }
  const std::int16_t first = NextWinIdx;
  const std::string path = p.Cp(name);
  const bool opens = st.range(0) >= 2;
  for (auto _ : st) {
    OpenFile = path;
    files::OpenSymbolOrImage();
    st.PauseTiming();
    const bool made = NextWinIdx == first + 1;
    p.CloseAll(first);
    if (made != opens) {
      st.SkipWithError(opens ? "no window" : "not refused");
      break;
    }
    st.ResumeTiming();
  }
}

// A BMP of 5792 x 5792 pixels at /16 bits (5-5-5) and /32 bits, of a
// grey ramp, opened with no symbol file beside it and made a window: its rows
// decoded through the graphics layer as the window's list is written (goal:
// 16 bits within 20 % of 32).
void BM_ImportBmpOfDepth(benchmark::State& st) {
  Program& p = P();
  const int side = 5792, bits = static_cast<int>(st.range(0));
  const std::string name = "deep" + std::to_string(bits) + ".bmp";
  if (!fs::exists(p.dir / name)) {
    const std::size_t stride = static_cast<std::size_t>((bits * side + 31) / 32 * 4);
    Bytes bmp = SquareBmp(side, bits, 0);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        std::uint8_t* px = &bmp[54 + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * (bits / 8)];
        const unsigned level = static_cast<unsigned>((x + y) * 255 / (2 * side));
        if (bits == 16) {
          const unsigned v = (level >> 3) * 0x0421u;
          px[0] = static_cast<std::uint8_t>(v);
          px[1] = static_cast<std::uint8_t>(v >> 8);
        } else {
          px[0] = px[1] = px[2] = static_cast<std::uint8_t>(level);
        }
      }
    WriteAll(p.dir / name, bmp);
  }
  OpenPictureEachIteration(st, p, name, side, side);
}

}  // namespace

BENCHMARK(BM_ImportBmpOfDepth)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSymbolFile10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSymbolFile9000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenWorstAcceptedSymbolFile)
    ->DenseRange(0, 9)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng800x600)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePng800x600Direct)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileOfMuchWork)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLargestPicture)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SavePhoto)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePhotoBareEncoder)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ImportPhoto)
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::error_code ec;
  fs::current_path(fs::temp_directory_path(), ec);
  fs::remove_all(P().dir, ec);
  return 0;
}
