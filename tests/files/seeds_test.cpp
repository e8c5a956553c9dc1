// The seeds of the fuzz targets (tests/fuzz/seeds/): small files this
// generator makes. The test checks that the committed seeds are the
// generator's and that each reader judges them as intended; with
// VELMORA_WRITE_FUZZ_SEEDS=1 it writes them anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "files/image.h"
#include "files/symfile.h"
#include "fixtures.h"
#include "fontwin/textplan.h"
#include "tests/platform/imgconv/codec_files.h"

using namespace velmora;
using namespace filestest;
namespace fs = std::filesystem;

namespace {

std::map<std::string, Bytes> Seeds() {
  std::map<std::string, Bytes> seeds;
  auto add = [&](const std::string& name, const Bytes& b) { seeds[name] = b; };
  const Bytes x = TextElementBytes("x", 0, 4, 11, 14);
  const Bytes root8 = TextElementBytes("\x81\xE3", 14, 0, 37, 18, 8);
  const Bytes img = ImageElementBytes(2, 2, 3, {1, 2, 3});
  add("symfile/one_char.sym", files::SymbolFileBytes(RecordFor(x, 1, 1), x.data(), x.size()));
  Bytes cr = Join({x, root8});
  add("symfile/char_root.sym", files::SymbolFileBytes(RecordFor(cr, 2, 1), cr.data(), cr.size()));
  Bytes ci = Join({x, img});
  add("symfile/text_image.sym", files::SymbolFileBytes(RecordFor(ci, 2, 3), ci.data(), ci.size()));
  Bytes old = Join({TextElementBytes("\x82\x8C", 0, 0, 5, 20), ImageElementBytes(3, 2, 4, {0x11, 0x22, 0x33, 0})});
  add("symfile/legacy_v0.sym", FileOf(RecordFor(old, 2, 3, 0), old));
  Bytes tail = files::SymbolFileBytes(RecordFor(x, 1, 1), x.data(), x.size());
  tail.insert(tail.end(), 20, 0xEE);
  add("symfile/trailing.sym", tail);
  // An older list announced longer than its elements: the open reads it as
  // far as its last element; the extended library's preview refuses it.
  FontWindowRecord longer = RecordFor(old, 2, 3, 0);
  longer.ListBytes += 40;
  add("symfile/legacy_longer_list.sym", Join({FileOf(longer, old), Bytes(40, 0x5A)}));
  // Older elements longer than their kind holds: a character of 100 bytes,
  // an image with bytes behind its pixels.
  Bytes paddedChar = Join({TextElementBytes("a", 0, 0, 9, 9), Bytes(7, 0)});
  paddedChar[1] = 100;
  add("symfile/legacy_padded_char.sym", FileOf(RecordFor(paddedChar, 1, 1, 0), paddedChar));
  Bytes paddedImage = Join({ImageElementBytes(3, 2, 4, {1, 2, 3, 0}), Bytes(4, 0)});
  paddedImage[1] = static_cast<std::uint8_t>(paddedImage.size());
  add("symfile/legacy_padded_image.sym", FileOf(RecordFor(paddedImage, 1, 2, -1), paddedImage));
  // Older line-shaped images, whose pixels the reader passes over: a bar
  // with all of its pixels, one with some, a root image and a bar with none.
  Bytes hbarPart = ImageElementBytes(20, 1, 4, {1, 2, 3, 0}, 0, 30);
  hbarPart.resize(24 + 32);
  hbarPart[1] = static_cast<std::uint8_t>(hbarPart.size());
  Bytes rootBare = ImageElementBytes(47, 18, 4, {1, 2, 3, 0}, 40, 0);
  rootBare.resize(16);
  rootBare[1] = 16;
  rootBare[2] = 0;
  Bytes dotBare = ImageElementBytes(1, 1, 4, {1, 2, 3, 0}, 5, 5);
  dotBare.resize(16);
  dotBare[1] = 16;
  const Bytes lines =
      Join({ImageElementBytes(1, 20, 4, {1, 2, 3, 0}, 10, 0), hbarPart, rootBare, dotBare, TextElementBytes("y", 0, 0, 9, 9)});
  add("symfile/legacy_lines.sym", FileOf(RecordFor(lines, 5, 3, 0), lines));
  // Small files that ask for far more drawing than a window can be made of
  // in the time of an open: 30 distinct bold italic kanji of the largest
  // sizes in boxes of 1 x 1 (their ink spans far more than a picture may), a
  // root of the largest box; for the extended-symbol preview, long texts at
  // its largest size.
  Bytes large;
  for (int i = 0; i < 30; ++i) {
    velmora::TextElement t{};
    const char kanji[] = {'\x88', static_cast<char>(0x9F + i), 0};
    SetTextField(t.Text, kanji);
    t.FontSize = static_cast<float>(4000 - i);
    t.Weight = 700;
    t.Italic = 1;
    t.CharSet = 128;
    SetTextField(t.Face, velmora::cp932::kMincho);
    const Bytes e = progstart::TextElementRecord(progstart::TextHeader(0, 0, 1, 1, 0, 0), t);
    large.insert(large.end(), e.begin(), e.end());
  }
  add("symfile/large_characters.sym", files::SymbolFileBytes(RecordFor(large, 30, 1), large.data(), large.size()));
  Bytes root = TextElementBytes("\x81\xE3", 0, 0, 2000, 15000, 8);
  root[15] = 101;  // automatic thickness
  add("symfile/tall_root.sym", files::SymbolFileBytes(RecordFor(root, 1, 1), root.data(), root.size()));
  const Bytes texts =
      Repeated(WithFontSize(TextElementBytes("WWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 0, 0, 2000, 1000), 1000.0f), 34);
  add("palettes_entry/long_texts.sym", files::SymbolFileBytes(RecordFor(texts, 34, 1), texts.data(), texts.size()));
  // The older-layout converter's input: the element count, then the list.
  auto L = [](int n, const Bytes& list) {
    Bytes b = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>((n >> 8) & 0xFF)};
    b.insert(b.end(), list.begin(), list.end());
    return b;
  };
  add("legacysym/chars.bin",
      L(4, Join({TextElementBytes("x", 0, 0, 9, 9), TextElementBytes("\x82\x8C", 0, 0, 9, 9),
                 TextElementBytes("\x81\x5B", 0, 0, 9, 9), TextElementBytes("\x81\xE3", 0, 0, 9, 9)})));
  add("legacysym/lines.bin",
      L(3, Join({ImageElementBytes(47, 18, 4, {1, 2, 3, 0}), ImageElementBytes(12, 1, 4, {1, 2, 3, 0}),
                 ImageElementBytes(1, 1, 4, {1, 2, 3, 0})})));
  add("legacysym/image.bin", L(1, ImageElementBytes(3, 2, 4, {0x11, 0x22, 0x33, 0})));
  // BMP files: accepted layouts, and bit-field masks (refused).
  BmpSpec s;
  add("mapbmp/rgb24.bmp",
      BmpBytes(s, {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0}));
  BmpSpec one;
  one.bits = 1;
  add("mapbmp/one_bit.bmp", BmpBytes(one, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, {0, 0xFFFFFF}));
  BmpSpec p16;
  p16.bits = 8;
  p16.clrUsed = 16;
  add("mapbmp/pal16.bmp", BmpBytes(p16, {15, 15, 15, 0, 1, 2, 3, 0}, std::vector<std::uint32_t>(16, 0xFF0000)));
  add("mapbmp/rle8.bmp", Rle8Bmp());
  BmpSpec rle4;
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.clrUsed = 2;
  rle4.sizeImage = 10;
  rle4.rowBytes = 10;
  add("mapbmp/rle4.bmp", BmpBytes(rle4, {3, 0x10, 0, 0, 3, 0x01, 0, 0, 0, 1}, {0, 0xFFFFFF}));
  BmpSpec b32;
  b32.bits = 32;
  add("mapbmp/rgb32.bmp", BmpBytes(b32));
  BmpSpec bf;
  bf.bits = 16;
  bf.compression = 3;
  bf.tableEntries = 3;
  add("mapbmp/bitfields.bmp", BmpBytes(bf, {}, {0xF800, 0x07E0, 0x001F}));

  // The open road: a byte naming the opened file (0 pic.bmp, 1 pic.png,
  // 3 pic.gif, 6 pic.sym, 7 WK.SYM), its bytes, then "|FZ|" and the symbol
  // file beside it.
  auto O = [](std::uint8_t name, const Bytes& file, const Bytes* sym = nullptr) {
    Bytes b = {name};
    b.insert(b.end(), file.begin(), file.end());
    if (sym != nullptr) {
      static const std::string sep = "|FZ|";
      b.insert(b.end(), sep.begin(), sep.end());
      b.insert(b.end(), sym->begin(), sym->end());
    }
    return b;
  };
  auto Sym = [](const Bytes& list, int count, std::uint8_t bits) {
    return files::SymbolFileBytes(RecordFor(list, count, bits), list.data(), list.size());
  };
  const Bytes picture = BmpBytes(s, Bytes(24, 0x80));
  const Bytes xSym = Sym(x, 1, 1);
  add("open/char_beside_bmp.bin", O(0, picture, &xSym));
  const Bytes crSym = Sym(cr, 2, 1);
  add("open/char_root_beside_png.bin", O(1, GreyPng(3, 2), &crSym));
  add("open/gif_alone.bin", O(3, OnePixelGif()));
  const Bytes legacy = FileOf(RecordFor(old, 2, 3, 0), old);
  add("open/legacy_beside_bmp.bin", O(0, picture, &legacy));
  add("open/work_copy_with_image.bin", O(7, Sym(ci, 2, 3)));
  // Regression inputs. 200 characters "W" of size 4000 in 4000 x 4000 boxes:
  // well formed, but far more drawing than the reader lets a file ask for.
  Bytes glyphs;
  for (int i = 0; i < 200; ++i) {
    velmora::TextElement t{};
    SetTextField(t.Text, "W");
    t.FontSize = 4000.0f;
    SetTextField(t.Face, "Times New Roman");
    const Bytes e = progstart::TextElementRecord(progstart::TextHeader(0, 0, 4000, 4000, 0, 0), t);
    glyphs.insert(glyphs.end(), e.begin(), e.end());
  }
  const Bytes glyphSym = Sym(glyphs, 200, 1);
  add("open/huge_glyphs.bin", O(0, picture, &glyphSym));
  // One square root of 2000 x 15000 with the automatic thickness: more
  // drawing than a file may ask for.
  Bytes rootList = TextElementBytes("\x81\xE3", 0, 0, 2000, 15000, kKindSquareRoot, 0);
  rootList[15] = 101;  // thickness above 100: automatic
  const Bytes rootSym = Sym(rootList, 1, 1);
  add("open/huge_root.bin", O(0, picture, &rootSym));
  // A PNG of 8192 x 8192 one-bit pixels in about 8 KB.
  add("open/huge_png.bin", O(1, GreyPng(8192, 8192)));
  // JPEGs whose decoder holds the whole picture's coefficients, which the
  // import prices from the frame and the first scan.
  add("open/jpeg_progressive_cmyk.bin", O(2, testimg::MakeJpeg(testimg::Photo(16, 16), testimg::JpegKind::ProgressiveCmyk)));
  add("open/jpeg_separate_scans.bin", O(2, testimg::MakeJpeg(testimg::Photo(16, 16), testimg::JpegKind::SeparateScans)));
  // Files that ask the decoders for far more work than their pictures need:
  // a progressive JPEG of 5792 x 5792 whose refinement scan comes 198 times;
  // a PNG of 1 x 1 behind compressed texts of 7.9 MB; and a small 16-bit
  // RGBA interlaced PNG, whose passes the decoder puts in place itself.
  add("open/jpeg_many_scans.bin", O(2, testimg::ManyScanJpeg(5792, 1, 200, true, 16)));
  Bytes chunks = CompressedTextChunk(false, 7900000);
  const Bytes itext = CompressedTextChunk(true, 7900000);
  chunks.insert(chunks.end(), itext.begin(), itext.end());
  add("open/png_text_chunks.bin", O(1, FlatPng(1, 1, 8, 0, false, {0x80}, chunks)));
  add("open/png_deep_interlaced.bin", O(1, FlatPng(29, 17, 16, 6, true, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x80, 0x00})));
  // A record whose type bits name no content, over a list of one character.
  const Bytes noBits = Sym(x, 1, 0);
  add("open/type_bits_zero.bin", O(0, picture, &noBits));
  // A record that says "text only" over a list that holds an image.
  const Bytes claim = Sym(ci, 2, kTypeText);
  add("open/text_claim_with_image.bin", O(0, picture, &claim));
  return seeds;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FuzzSeeds, CommittedSeedsAreTheGeneratorsAndJudgedAsIntended) {
  const fs::path dir = fs::path(VELMORA_SOURCE_DIR) / "tests/fuzz/seeds";
  const bool write = std::getenv("VELMORA_WRITE_FUZZ_SEEDS") != nullptr;
  // Seeds each reader accepts; the others exercise its refusals.
  const std::map<std::string, bool> accepted = {
      {"symfile/one_char.sym", true},  {"symfile/char_root.sym", true}, {"symfile/text_image.sym", false},
      {"symfile/legacy_v0.sym", true}, {"symfile/trailing.sym", true},  {"legacysym/chars.bin", true},
      {"legacysym/lines.bin", true},   {"legacysym/image.bin", true},   {"mapbmp/rgb24.bmp", true},
      {"mapbmp/one_bit.bmp", true},    {"mapbmp/pal16.bmp", true},      {"mapbmp/rle8.bmp", true},
      {"mapbmp/rle4.bmp", true},       {"mapbmp/rgb32.bmp", true},      {"mapbmp/bitfields.bmp", false},
      {"symfile/large_characters.sym", false}, {"symfile/tall_root.sym", false},
      {"palettes_entry/long_texts.sym", false},
      {"symfile/legacy_padded_char.sym", false}, {"symfile/legacy_padded_image.sym", false},
      {"symfile/legacy_longer_list.sym", true},
      {"symfile/legacy_lines.sym", true},
  };
  // The open road's inputs: whether the symbol file in them is taken (the
  // file itself for 6 and 7, else the part behind the separator); those
  // without one are left out.
  const std::map<std::string, bool> symbolTaken = {
      {"open/char_beside_bmp.bin", true},      {"open/char_root_beside_png.bin", true},
      {"open/legacy_beside_bmp.bin", true},    {"open/work_copy_with_image.bin", true},
      {"open/huge_glyphs.bin", false},         {"open/huge_root.bin", false},
      {"open/type_bits_zero.bin", true},       {"open/text_claim_with_image.bin", false},
  };
  for (const auto& [name, bytes] : Seeds()) {
    SCOPED_TRACE(name);
    const fs::path p = dir / name;
    if (write) {
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(ReadAll(p), bytes);
    if (name.rfind("open/", 0) == 0) {
      EXPECT_LE(bytes.size(), 20000u);
      const std::string all(bytes.begin(), bytes.end());
      const std::size_t sep = all.find("|FZ|");
      if (bytes[0] == 6 || bytes[0] == 7) {
        const auto r = files::ReadSymbolFile(bytes.data() + 1, bytes.size() - 1, bytes[0] == 7);
        EXPECT_EQ(r.ok, symbolTaken.at(name));
      } else if (sep != std::string::npos) {
        const std::uint8_t* sym = bytes.data() + sep + 4;
        EXPECT_EQ(files::ReadSymbolFile(sym, bytes.size() - sep - 4, false).ok, symbolTaken.at(name));
      } else {
        EXPECT_EQ(symbolTaken.count(name), 0u);
      }
      continue;
    }
    EXPECT_LE(bytes.size(), 4096u);
    ASSERT_TRUE(accepted.count(name));
    bool ok = false;
    if (name.rfind("symfile/", 0) == 0) {
      ok = files::ReadSymbolFile(bytes.data(), bytes.size(), false).ok;
    } else if (name.rfind("palettes_entry/", 0) == 0) {
      // The preview loads an entry as the work copy.
      ok = files::ReadSymbolFile(bytes.data(), bytes.size(), true).ok;
    } else if (name.rfind("legacysym/", 0) == 0) {
      FontWindowRecord rec{};
      rec.ElementCount = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
      Bytes out;
      ok = files::ConvertLegacySymbol(rec, bytes.data() + 2, bytes.size() - 2, out);
    } else {
      files::BmpLayout layout;
      ok = files::CheckBmpHeaders(bytes.data(), bytes.size(), layout);
    }
    EXPECT_EQ(ok, accepted.at(name));
  }
}
