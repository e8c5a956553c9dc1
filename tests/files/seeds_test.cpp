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
    EXPECT_LE(bytes.size(), 4096u);
    ASSERT_TRUE(accepted.count(name));
    bool ok = false;
    if (name.rfind("symfile/", 0) == 0) {
      ok = files::ReadSymbolFile(bytes.data(), bytes.size(), false).ok;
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
