// The image-conversion library as the program uses it: bound by name, reading
// JPEG, PNG, GIF and BMP into handles and writing them back out.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/core/cputime.h"
#include "platform/core/errors.h"
#include "platform/core/kernel32.h"
#include "tests/files/fixtures.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/cpu_bound.h"
#include "tests/support/resident_size.h"

namespace fs = std::filesystem;

namespace testimg {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// PngSpec. In the anonymous namespace below it would be passed over and a failing parameter shown
// as raw bytes.
void PrintTo(const PngSpec& s, std::ostream* os) {
  *os << "type " << s.colourType << " depth " << s.bitDepth << (s.interlaced ? " interlaced" : "")
      << (s.trns ? " tRNS" : "");
}

}  // namespace testimg

using namespace testimg;
using progstart::ResetResidentPeak;
using progstart::StatusBytes;

namespace {

// Fixture for the tests that need files. SetUp keeps the folder from TempDir in dir_ and TearDown
// deletes it with its contents, so a test frees its handles but leaves its files where they are.
class Picconv : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Returns the full path so that a call can go straight into a reader: Lib().ToDIB(Put("in.bmp",
  // bytes).c_str()). The temporary string lives until the end of that whole expression, which is
  // long enough for the call. Loops pass the same name again to replace the file.
  std::string Put(const std::string& name, const Bytes& b) const {
    WriteFile(dir_ / name, b);
    return Path(name);
  }

  // Writes the handle as BMP through the library and reads it back.
  Rgb AsBmp(std::uint32_t dib) const {
    // The name is fixed, so a second AsBmp in one test replaces the first file;
    // BmpRoundTripIsExact reads out.bmp itself right after the call. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value. When reading back fails, the
    // failure is recorded and the caller's own comparison runs on whatever pic holds.
    std::string out = Path("out.bmp");
    EXPECT_EQ(Lib().DIBtoBMP(out.c_str(), dib), PICCONV_OK);
    Rgb pic;
    std::string why;
    EXPECT_TRUE(ReadBmp24(ReadFile(out), pic, &why)) << why;
    return pic;
  }

  fs::path dir_;
};

// Results that mean "no handle". Readers return handles and failures through the same 32-bit
// value, so a handle must not equal one of these; HandlesNeverTakeFailureValuesAndAreDistinct
// checks that.
const std::uint32_t kFailures[] = {0, 0x10001, 0x10005, 0x30001, 0x80001};

// Anything outside kFailures counts as a handle to be freed. A new failure code has to be added to
// that list, or the tests would take it for a picture.
bool IsFailure(std::uint32_t v) {
  for (std::uint32_t f : kFailures)
    if (v == f) return true;
  return false;
}

// ---------------------------------------------------------------- loading

TEST(PicconvLoading, ProgramNameMapsToTheBuiltLibrary) {
  // The program knows the library only as "imgctl"; the configuration turns that into a file name,
  // which must exist in the folder of built binaries. The empty case is asserted first, since
  // joining an empty name would test the folder itself.
  std::string file = ConfiguredLibrary("imgctl");
  ASSERT_FALSE(file.empty()) << "libraries.conf has no imgctl entry";
  EXPECT_TRUE(fs::exists(fs::path(VELMORA_BIN_DIR) / file)) << file;
  EXPECT_NE(Lib().DeleteDIB, nullptr);
}

TEST(PicconvLoading, BoundByNameAtEachCallAsTheProgramDoes) {
  auto read = vplat::BindFunction<PicconvReadFn>("imgctl", "PNGtoDIB");
  // An empty path is refused without any file being needed, so this one call shows that the bound
  // pointer reaches a working function with the right signature.
  EXPECT_EQ(read(""), PICCONV_BAD_ARGUMENT);
  try {
    // The bind itself has to throw: its result is not called, so an error put off until the first
    // call would reach ADD_FAILURE.
    vplat::BindFunction<PicconvReadFn>("imgctl", "TIFtoDIB");
    ADD_FAILURE() << "a missing function must raise";
  } catch (const vplat::RuntimeError& e) {
    EXPECT_EQ(e.number(), 5);
  }
}

// ---------------------------------------------------------------- round trips

TEST_F(Picconv, BmpRoundTripIsExact) {
  // Also rows padded and not, more of them than one call of the system
  // writes at once.
  for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {17, 9}, {64, 33}, {2, 1500}, {4, 1100}, {5, 2100}}) {
    // BMP rows are padded to a multiple of 4 bytes. Width 4 gives 12 bytes and no padding, width 5
    // gives 15 padded to 16, and width 2 gives 6 padded to 8. Heights above 1000 supply the large
    // number of rows.
    Rgb src = Photo(w, h);
    std::string in = Put("in.bmp", MakeBmp24(src));
    std::uint32_t dib = Lib().ToDIB(in.c_str());
    ASSERT_FALSE(IsFailure(dib));
    Rgb back = AsBmp(dib);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.px, src.px) << w << "x" << h;
    // The library's BMP equals the reference writer's byte for byte apart
    // from the resolution fields.
    Bytes ours = ReadFile(Path("out.bmp")), ref = MakeBmp24(src);
    ASSERT_EQ(ours.size(), ref.size());
    // Bytes 38 to 45 are the horizontal and vertical resolution, 4 bytes each. They are cleared on
    // our side only, so the reference is expected to hold zeros there.
    std::fill(ours.begin() + 38, ours.begin() + 46, 0);
    // The image-size field at 34 is copied over too and so goes unchecked: for uncompressed pixels
    // the BMP format lets a writer put either 0 or the real size there.
    ref[34] = ours[34], ref[35] = ours[35], ref[36] = ours[36], ref[37] = ours[37];
    EXPECT_EQ(ours, ref);
    EXPECT_EQ(Lib().DeleteDIB(dib), PICCONV_OK);
  }
}

TEST_F(Picconv, PngRoundTripIsExact) {
  Rgb src = Photo(97, 41);
  std::uint32_t dib = Lib().ToDIB(Put("in.bmp", MakeBmp24(src)).c_str());
  ASSERT_FALSE(IsFailure(dib));
  std::string png = Path("x.png");
  ASSERT_EQ(Lib().DIBtoPNG(png.c_str(), dib, 0), PICCONV_OK);
  // The written file is decoded twice, by libpng directly and by the library's own reader. With
  // the library alone, a mistake made the same way in writing and reading, such as swapped red and
  // blue, would cancel out.
  Rgb viaLibpng;
  ASSERT_TRUE(DecodePng(ReadFile(png), viaLibpng));
  EXPECT_EQ(viaLibpng.px, src.px);
  std::uint32_t again = Lib().PNGtoDIB(png.c_str());
  ASSERT_FALSE(IsFailure(again));
  EXPECT_EQ(AsBmp(again).px, src.px);
  Lib().DeleteDIB(dib);
  Lib().DeleteDIB(again);
}

TEST_F(Picconv, GifRoundTripOfFewColoursIsExact) {
  // The counts cover a single colour, exact powers of two, values between them, and 256, the most
  // a GIF table can hold. Up to there no colour has to be given up, so the comparison below is
  // exact rather than within a tolerance.
  for (int colours : {1, 2, 3, 16, 200, 256}) {
    Rgb src = FewColours(50, 31, colours);
    std::uint32_t dib = Lib().ToDIB(Put("in.bmp", MakeBmp24(src)).c_str());
    ASSERT_FALSE(IsFailure(dib));
    std::string gif = Path("x.gif");
    ASSERT_EQ(Lib().DIBtoGIF(gif.c_str(), dib, 0), PICCONV_OK);
    Rgb viaGiflib;
    int tableSize = 0;
    ASSERT_TRUE(DecodeGif(ReadFile(gif), viaGiflib, &tableSize));
    EXPECT_EQ(viaGiflib.px, src.px) << colours << " colours";
    // GIF tables have a power of two as their size, so 200 colours take a table of 256. That is
    // why this is an upper bound and not a comparison with `colours`.
    EXPECT_LE(tableSize, 256);
    std::uint32_t again = Lib().GIFtoDIB(gif.c_str());
    ASSERT_FALSE(IsFailure(again));
    EXPECT_EQ(AsBmp(again).px, src.px) << colours << " colours";
    Lib().DeleteDIB(dib);
    Lib().DeleteDIB(again);
  }
}

TEST_F(Picconv, GifOfManyColoursIsQuantisedCloseToTheOriginal) {
  Rgb src = Photo(160, 120, 7);
  // Pixels are packed as 0xRRGGBB so that a set can count the different colours.
  std::set<std::uint32_t> distinct;
  for (std::size_t i = 0; i < src.px.size(); i += 3)
    distinct.insert(src.px[i] << 16 | src.px[i + 1] << 8 | src.px[i + 2]);
  // Precondition of the whole test: with 256 colours or fewer the picture would fit a GIF table
  // exactly and no quantising would be tested.
  ASSERT_GT(distinct.size(), 256u);
  std::uint32_t dib = Lib().ToDIB(Put("in.bmp", MakeBmp24(src)).c_str());
  std::string gif = Path("x.gif");
  ASSERT_EQ(Lib().DIBtoGIF(gif.c_str(), dib, 0), PICCONV_OK);
  Rgb back;
  int tableSize = 0;
  ASSERT_TRUE(DecodeGif(ReadFile(gif), back, &tableSize));
  EXPECT_EQ(tableSize, 256);
  Diff d = Compare(src, back);
  // giflib's own median cut without diffusion is about 10 off here.
  EXPECT_LT(d.mean, 7.0);
  // Error diffusion keeps the average colour of each 16x16 block.
  double worst = 0;
  // Only whole blocks are measured. For 160 x 120 that is 10 across and 7 down; the last 8 rows
  // are left out, since 120 is not a multiple of 16.
  for (int by = 0; by + 16 <= src.height; by += 16)
    for (int bx = 0; bx + 16 <= src.width; bx += 16)
      for (int k = 0; k < 3; ++k) {
        // Sums of one channel over the block, from the source and from the decoded GIF.
        double a = 0, b = 0;
        for (int y = by; y < by + 16; ++y)
          for (int x = bx; x < bx + 16; ++x) {
            a += src.At(x, y)[k];
            b += back.At(x, y)[k];
          }
        // A block has 256 pixels, so dividing the difference of the sums by 256 gives the
        // difference of the averages. Sums of 25600 and 26368 differ by 768, which is 3 levels and
        // within the limit of 5. Single pixels may be further off as long as their neighbours make
        // up for it.
        worst = std::max(worst, std::abs(a - b) / 256);
      }
  EXPECT_LT(worst, 5.0);
  Lib().DeleteDIB(dib);
}

TEST_F(Picconv, JpegRoundTripAtQuality90IsClose) {
  Rgb src = Photo(120, 80, 3);
  std::uint32_t dib = Lib().ToDIB(Put("in.bmp", MakeBmp24(src)).c_str());
  std::string jpg = Path("x.jpg");
  ASSERT_EQ(Lib().DIBtoJPG(jpg.c_str(), dib, 90, 0), PICCONV_OK);
  // Two different checks follow. The library's decoding must equal libjpeg's to the last bit,
  // because both read the same file; against the source only a small loss is allowed, because JPEG
  // does not keep pixels exactly.
  Rgb viaLibjpeg;
  ASSERT_TRUE(DecodeJpeg(ReadFile(jpg), viaLibjpeg));
  std::uint32_t again = Lib().JPGtoDIB(jpg.c_str());
  ASSERT_FALSE(IsFailure(again));
  Rgb back = AsBmp(again);
  EXPECT_EQ(back.px, viaLibjpeg.px);
  Diff d = Compare(src, back);
  EXPECT_LT(d.mean, 4.0);
  EXPECT_LT(d.max, 48);
  // Quality matters: 10 loses visibly more than 90.
  ASSERT_EQ(Lib().DIBtoJPG(jpg.c_str(), dib, 10, 0), PICCONV_OK);
  // x.jpg has been overwritten at quality 10 by now. `d` still holds the result for quality 90,
  // and `again` is a handle to the picture read earlier, so neither is affected by the new file.
  Rgb low;
  ASSERT_TRUE(DecodeJpeg(ReadFile(jpg), low));
  EXPECT_GT(Compare(src, low).mean, d.mean + 1.0);
  Lib().DeleteDIB(dib);
  Lib().DeleteDIB(again);
}

// ---------------------------------------------------------------- inputs

struct JpegCase {
  JpegKind kind;
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and no two cases may share one.
  const char* name;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class PicconvJpeg : public Picconv, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(PicconvJpeg, DecodesLikeLibjpeg) {
  // Neither side is a multiple of 8: 67 is 8 blocks and 3 pixels, 45 is 5 blocks and 5 pixels. The
  // decoder therefore has to cut off the filling of the partly used blocks at the right and bottom
  // edges.
  Rgb src = Photo(67, 45, 5);
  Bytes file = MakeJpeg(src, GetParam().kind);
  ASSERT_FALSE(file.empty());
  std::uint32_t dib = Lib().JPGtoDIB(Put("in.jpg", file).c_str());
  ASSERT_FALSE(IsFailure(dib)) << std::hex << dib;
  Rgb got = AsBmp(dib);
  ASSERT_EQ(got.width, 67);
  ASSERT_EQ(got.height, 45);
  Rgb want = src;
  if (GetParam().kind == JpegKind::Grey) {
    // For a grey file the expected picture is the green sample of the source repeated in red and
    // blue.
    for (std::size_t i = 0; i < want.px.size(); i += 3) want.px[i] = want.px[i + 2] = want.px[i + 1];
  }
  Diff d = Compare(want, got);
  EXPECT_LT(d.mean, 4.0) << GetParam().name;
  EXPECT_LT(d.max, 60) << GetParam().name;
  if (GetParam().kind == JpegKind::Grey) {
    // The tolerances above would let a slight tint through, so a grey picture is also required to
    // have three identical channels in each pixel.
    for (std::size_t i = 0; i < got.px.size(); i += 3) {
      ASSERT_EQ(got.px[i], got.px[i + 1]);
      ASSERT_EQ(got.px[i], got.px[i + 2]);
    }
  }
  Lib().DeleteDIB(dib);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PicconvJpeg,
                         ::testing::Values(JpegCase{JpegKind::Baseline, "baseline"},
                                           JpegCase{JpegKind::Progressive, "progressive"},
                                           JpegCase{JpegKind::Grey, "grey"},
                                           JpegCase{JpegKind::Cmyk, "cmyk"},
                                           JpegCase{JpegKind::ProgressiveCmyk, "progressive_cmyk"},
                                           JpegCase{JpegKind::SeparateScans, "separate_scans"}),
                         [](const auto& info) { return std::string(info.param.name); });

class PicconvPng : public Picconv, public ::testing::WithParamInterface<PngSpec> {};

TEST_P(PicconvPng, DecodesEveryColourTypeAndDepth) {
  const PngSpec& s = GetParam();
  Rgb want;
  // MakePng fills `want` along with the file. A width of 23 leaves the last byte of a row partly
  // used at the low depths: at 1 bit a row takes 3 bytes with 7 bits used in the last, at 2 bits 6
  // bytes with 6 used.
  Bytes file = MakePng(s, 23, 19, want);
  ASSERT_FALSE(file.empty());
  std::uint32_t dib = Lib().PNGtoDIB(Put("in.png", file).c_str());
  ASSERT_FALSE(IsFailure(dib)) << std::hex << dib;
  Rgb got = AsBmp(dib);
  Diff d = Compare(want, got);
  // Alpha over white may round either way; everything else is exact.
  bool blended = (s.colourType & PNG_COLOR_MASK_ALPHA) || s.trns;
  // Opaque kinds must match exactly, the 16-bit ones included, so the way samples are reduced to 8
  // bits has to agree with MakePng. A blended pixel may differ by one level and no more.
  EXPECT_LE(d.max, blended ? 1 : 0);
  Lib().DeleteDIB(dib);
}

// Grey goes from 1 to 16 bits, palettes stop at 8, and the kinds with colour or alpha samples
// start at 8, which are the pairs the PNG standard permits. tRNS is set only on kinds without an
// alpha channel, as the standard forbids it on the others.
std::vector<PngSpec> AllPngKinds() {
  std::vector<PngSpec> v;
  for (int depth : {1, 2, 4, 8, 16}) v.push_back({PNG_COLOR_TYPE_GRAY, depth});
  for (int depth : {1, 2, 4, 8}) v.push_back({PNG_COLOR_TYPE_PALETTE, depth});
  for (int depth : {8, 16}) {
    v.push_back({PNG_COLOR_TYPE_RGB, depth});
    v.push_back({PNG_COLOR_TYPE_GRAY_ALPHA, depth});
    v.push_back({PNG_COLOR_TYPE_RGB_ALPHA, depth});
  }
  // Transparency by tRNS, and interlacing, over a spread of the kinds.
  v.push_back({PNG_COLOR_TYPE_GRAY, 2, false, true});
  v.push_back({PNG_COLOR_TYPE_GRAY, 16, false, true});
  v.push_back({PNG_COLOR_TYPE_RGB, 8, false, true});
  v.push_back({PNG_COLOR_TYPE_PALETTE, 4, false, true});
  v.push_back({PNG_COLOR_TYPE_PALETTE, 8, true, true});
  v.push_back({PNG_COLOR_TYPE_RGB, 8, true, false});
  v.push_back({PNG_COLOR_TYPE_GRAY, 1, true, false});
  v.push_back({PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Kinds, PicconvPng, ::testing::ValuesIn(AllPngKinds()),
                         [](const auto& info) {
                           const PngSpec& s = info.param;
                           // The name is built from all four fields, for example
                           // type3_depth8_interlaced_trns. GoogleTest refuses duplicate names, so
                           // adding the same combination to AllPngKinds twice stops the test
                           // program instead of running it twice.
                           return "type" + std::to_string(s.colourType) + "_depth" +
                                  std::to_string(s.bitDepth) + (s.interlaced ? "_interlaced" : "") +
                                  (s.trns ? "_trns" : "");
                         });

namespace {

// `file` with `extra` put in at `at`.
Bytes Inserted(const Bytes& file, std::size_t at, const Bytes& extra) {
  // `at` must not be larger than the size of `file`. The bytes before it stay in front: {1, 2, 3}
  // with {9} put in at 2 gives 1, 2, 9, 3.
  Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
  return out;
}

}  // namespace

TEST_F(Picconv, AFileIsDecodedAsItIsReadNotHeldWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator and shadow memory change what is resident";
#endif
  // Small pictures behind 32 MB of segments the decoders pass over: JPEG
  // application segments, a private PNG chunk, GIF comment blocks.
  constexpr std::size_t kPadding = std::size_t{32} << 20;
  const Bytes jpeg = MakeJpeg(Photo(16, 8), JpegKind::Baseline);
  Bytes segments;
  // Each pass adds one application segment: a two-byte marker, a two-byte length of 0xFFFF and
  // 65533 bytes of filling. The length counts its own two bytes, hence 65533 and not 65535; with
  // any other amount the decoder would look for the next marker in the wrong place.
  for (std::size_t n = 0; n < kPadding; n += 65535) {
    for (std::uint8_t b : {0xFF, 0xEF, 0xFF, 0xFF}) segments.push_back(b);
    segments.resize(segments.size() + 65533, 0x20);
  }
  Rgb want;
  const Bytes png = MakePng({PNG_COLOR_TYPE_RGB, 8, false, false}, 16, 8, want);
  // A private chunk, and a text chunk the decoder has no use for either.
  auto chunkOf = [&](const char* type) {
    // The 12 extra bytes are the length, the type and the checksum, 4 each. The lower-case first
    // letter of both types used here marks a chunk as optional, so a decoder may pass over one it
    // does not know.
    Bytes chunk(12 + kPadding, ' ');
    // PNG numbers are big-endian, and the length counts the data alone: 32 MB is 0x02000000,
    // stored as 2, 0, 0, 0.
    chunk[0] = static_cast<std::uint8_t>(kPadding >> 24);
    chunk[1] = static_cast<std::uint8_t>(kPadding >> 16);
    chunk[2] = static_cast<std::uint8_t>(kPadding >> 8);
    chunk[3] = static_cast<std::uint8_t>(kPadding);
    std::memcpy(&chunk[4], type, 4);
    std::memcpy(&chunk[8], "Comment", 8);  // the keyword of a text, and its end
    // The checksum covers type and data but not the length, so it starts at byte 4. It has to be
    // right, because the test is about a well-formed file and not about how damage is handled.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(4 + kPadding));
    for (int i = 0; i < 4; ++i) chunk[8 + kPadding + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return chunk;
  };
  GifFrame frame{0, 0, 16, 8, false, -1, {}, Bytes(16 * 8, 1)};
  const Bytes gif = MakeGif(16, 8, {0x000000, 0xFF0000}, {frame});
  // A comment extension is a chain of sub-blocks, each led by a length byte that cannot exceed
  // 255, so the padding is cut into pieces of that size. The zero byte added after the loop ends
  // the chain; without it the image that follows would be read as more comment.
  Bytes comment = {0x21, 0xFE};
  for (std::size_t n = 0; n < kPadding; n += 255) {
    comment.push_back(255);
    comment.resize(comment.size() + 255, 'c');
  }
  comment.push_back(0);
  const std::size_t gifScreenEnd = 13 + 3 * 2;  // header, screen, a 2-entry table
  // The padding goes where each format allows it: at 2 in the JPEG, right after the start-of-image
  // marker, and at 33 in the PNGs, after 8 bytes of signature and 25 of IHDR.
  struct Case {
    const char* name;
    PicconvReadFn load;
    Bytes file;
  } cases[] = {{"big.jpg", Lib().JPGtoDIB, Inserted(jpeg, 2, segments)},
               {"big.png", Lib().PNGtoDIB, Inserted(png, 33, chunkOf("prVt"))},  // after IHDR
               {"text.png", Lib().PNGtoDIB, Inserted(png, 33, chunkOf("tEXt"))},
               {"big.gif", Lib().GIFtoDIB, Inserted(gif, gifScreenEnd, comment)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Put(c.name, c.file);
    // The test's own copy is dropped before the first reading. If it were freed later, the reader
    // could take over that memory and its use would not show as growth.
    c.file = Bytes{};
    // The order matters: take the current size, reset the peak, load, then read the peak. Without
    // the reset an earlier and higher peak, such as from building the files, would be charged to
    // this reader.
    const std::int64_t before = StatusBytes("VmRSS");
    if (before < 0 || !ResetResidentPeak()) GTEST_SKIP() << "no resident peak to read";
    const std::uint32_t dib = c.load(path.c_str());
    const std::int64_t grown = StatusBytes("VmHWM") - before;
    ASSERT_FALSE(IsFailure(dib)) << std::hex << dib;
    const Rgb got = AsBmp(dib);
    EXPECT_EQ(got.width, 16);
    EXPECT_EQ(got.height, 8);
    Lib().DeleteDIB(dib);
    // The file is over 32 MB and the picture 16 x 8, so a reader that held the file whole would be
    // far above 8 MB, while one that passes over the padding needs only its buffers.
    EXPECT_LT(grown, std::int64_t{8} << 20);
  }
}

// The scans of a progressive JPEG: a small picture may hold up to 100 of
// them, whatever blocks they walk; a Huffman scan whose data ends early
// fails the read; an arithmetic one reads what it lacks as zeros.
TEST_F(Picconv, JpegScansAreCountedAndAScanCutShortFails) {
  struct Case {
    const char* name;
    Bytes file;
    // Whether a handle is expected. The pair 100 and 101 pins the limit from both sides: the first
    // must decode and the second, one scan more, must not.
    bool decodes;
  } cases[] = {
      {"100.jpg", ManyScanJpeg(64, 1, 100, false, 64), true},
      {"101.jpg", ManyScanJpeg(64, 1, 101, false, 64), false},
      {"colour100.jpg", ManyScanJpeg(64, 3, 100, true, 64), true},
      {"huffman_short.jpg", ManyScanJpeg(512, 1, 3, false, 16), false},
      {"arithmetic_short.jpg", ManyScanJpeg(512, 1, 3, true, 16), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const std::uint32_t dib = Lib().JPGtoDIB(Put(c.name, c.file).c_str());
    EXPECT_EQ(IsFailure(dib), !c.decodes) << std::hex << dib;
    if (!IsFailure(dib)) Lib().DeleteDIB(dib);
  }
}

// The decoders give up past the calling thread's deadline of processor
// time, where their work is done, within a small multiple of it, and tell it
// as a picture too large (for the deadline) rather than as bad data: each
// file would keep one place busy for several times the deadline (most for
// seconds), and decodes without one.
TEST_F(Picconv, DecodersGiveUpPastTheThreadsDeadline) {
  using filestest::ChoppedPng;
  using filestest::ClearCodeGif;
  using filestest::FlatPng;
  using filestest::Padded;
  using Reader = std::uint32_t (*)(const char*);
  // A PNG of one pixel whose image data is followed by a million empty
  // chunks the decoder passes over, after its last row.
  Bytes storm = ChoppedPng(1, 1, 1 << 20);
  // The last 12 bytes are the closing IEND chunk. It is taken off, the million chunks are added,
  // and it is put back, so the file stays well formed. An empty chunk is 12 bytes as well, which
  // makes the insertion about 12 MB.
  const Bytes end(storm.end() - 12, storm.end());
  storm.resize(storm.size() - 12);
  const Bytes empty = filestest::PngChunk("prVt", {});
  for (int i = 0; i < 1'000'000; ++i) storm.insert(storm.end(), empty.begin(), empty.end());
  storm.insert(storm.end(), end.begin(), end.end());
  // One pixel of the picture in rows.png: four 16-bit samples, with full alpha in the last two
  // bytes.
  const Bytes deep = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF};
  struct Case {
    const char* name;
    Reader read;
    Bytes file;
    // In nanoseconds of processor time: 30 ms unless the case sets its own. segments.jpg sets 2 ms
    // because its work is too short to overrun 30 ms clearly.
    std::int64_t deadline = 30'000'000;
  } cases[] = {
      // The bytes entering the JPEG decoder: all the data of the file is
      // taken apart inside the one read of its one row.
      {"bytes.jpg", Lib().JPGtoDIB, OneRowOfArithmeticNoise(32767)},
      // The scans leaving it: eight over every block of 4096 x 4096 from 200
      // bytes of data.
      {"scans.jpg", Lib().JPGtoDIB, Padded(ManyScanJpeg(4096, 1, 8, true, 16), 4096)},
      {"chunks.png", Lib().PNGtoDIB, storm},
      {"rows.png", Lib().PNGtoDIB, FlatPng(3000, 3000, 16, 6, true, deep)},
      {"bytes.png", Lib().PNGtoDIB, ChoppedPng(4000, 3000, 1)},
      {"clear.gif", Lib().GIFtoDIB, ClearCodeGif(4 << 20)},
      // Millions of sub-blocks of one byte in an extension before the image,
      // each read on its own.
      {"subblocks.gif", Lib().GIFtoDIB, filestest::TinySubBlocksGif(4'000'000)},
      // A million empty segments before the frame, passed over: a few times
      // a deadline of 2 ms.
      {"segments.jpg", Lib().JPGtoDIB,
       filestest::WithEmptySegments(MakeJpeg({8, 8, Bytes(3 * 8 * 8, 0x80)}, JpegKind::Baseline), 1'000'000),
       2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const std::string path = Put(c.name, c.file);
    {
      // The deadline holds for the lifetime of this object, which is why it has a block of its
      // own. The file is built and written before the block, so that work does not use up the time
      // meant for the reader.
      const vplat::CpuDeadline deadline(c.deadline);
      std::uint32_t dib = 0;
      const std::int64_t used = progstart::ThreadCpuNanosOf([&] { dib = c.read(path.c_str()); });
      // The same code also stands for a picture whose size is refused, so it alone does not prove
      // that time ran out. The check of PastCpuDeadline below does, as does the second loop, where
      // the same files decode.
      EXPECT_EQ(dib, PICCONV_TOO_LARGE) << std::hex << dib;
      if (!IsFailure(dib)) Lib().DeleteDIB(dib);
      EXPECT_TRUE(vplat::PastCpuDeadline());
      EXPECT_TRUE(progstart::WithinDeadline(used, c.deadline));
    }
    // Past its end the thread has no deadline.
    EXPECT_FALSE(vplat::PastCpuDeadline());
  }
  // Without a deadline the files decode (the slowest of them left out).
  for (const Case& c : cases) {
    // The files written by the first loop are read again from disk by name, so the names in
    // `cases` must differ. The name is made a std::string because comparing two char pointers
    // would compare addresses.
    if (std::string(c.name) == "clear.gif") continue;
    SCOPED_TRACE(c.name);
    const std::uint32_t dib = c.read(Path(c.name).c_str());
    EXPECT_FALSE(IsFailure(dib)) << std::hex << dib;
    if (!IsFailure(dib)) Lib().DeleteDIB(dib);
  }
}

TEST_F(Picconv, GifTakesTheFirstFrameWithTransparencyOnWhite) {
  std::vector<std::uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  // A 6 x 5 frame at column 2, row 1 of a 10 x 8 screen, with colour 3 transparent. The indices
  // run 0, 1, 2, 3 over and over, so the transparent pixels are spread through the frame.
  GifFrame first{2, 1, 6, 5, false, 3, {}, Bytes(30)};
  for (int i = 0; i < 30; ++i) first.index[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 4);
  // Covers the whole screen in a colour that is not in the first palette. A reader that went on to
  // the second frame or drew it on top would fail at the very first pixel.
  GifFrame second{0, 0, 10, 8, false, -1, {0x123456, 0x654321}, Bytes(80, 1)};
  Bytes file = MakeGif(10, 8, pal, {first, second});
  // Makes sure the sample really holds the animation extension, so the reader has to get past an
  // application block as well.
  ASSERT_NE(std::string(file.begin(), file.end()).find("NETSCAPE2.0"), std::string::npos);
  std::uint32_t dib = Lib().GIFtoDIB(Put("a.gif", file).c_str());
  ASSERT_FALSE(IsFailure(dib));
  Rgb got = AsBmp(dib);
  ASSERT_EQ(got.width, 10);
  ASSERT_EQ(got.height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      std::uint32_t want = 0xFFFFFF;  // outside the frame, or transparent
      if (x >= 2 && x < 8 && y >= 1 && y < 6) {
        // Index of the pixel inside the frame, counted row by row. At x = 5, y = 2 it is (1 * 6 +
        // 3) % 4 = 1, so red is expected; where it is 3 the white stays.
        int idx = ((y - 1) * 6 + (x - 2)) % 4;
        if (idx != 3) want = pal[static_cast<std::size_t>(idx)];
      }
      const std::uint8_t* p = got.At(x, y);
      ASSERT_EQ(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]), want) << x << "," << y;
    }
  Lib().DeleteDIB(dib);
}

TEST_F(Picconv, GifInterlacedFrameWithLocalPalette) {
  // With 13 rows each of the four interlace passes has work: rows 0 and 8, then 4 and 12, then 2,
  // 6 and 10, then the odd ones.
  const int w = 7, h = 13;
  std::vector<std::uint32_t> local;
  // Sixteen greys from 0x000000 to 0xF0F0F0 in steps of 0x10, so one channel is enough to tell
  // which index was drawn.
  for (int i = 0; i < 16; ++i) local.push_back(static_cast<std::uint32_t>(i * 0x101010));
  GifFrame f{0, 0, w, h, true, -1, local, Bytes(w * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.index[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((y + x) % 16);
  // The global table is left empty, so the colours can come only from the frame's own table.
  std::uint32_t dib = Lib().GIFtoDIB(Put("i.gif", MakeGif(w, h, {}, {f})).c_str());
  ASSERT_FALSE(IsFailure(dib));
  Rgb got = AsBmp(dib);
  // Neighbouring rows differ by one grey step, so a row put back in the wrong order shows. At x =
  // 6, y = 12 the index is 18 % 16 = 2 and the value 0x20.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(got.At(x, y)[0], ((y + x) % 16) * 0x10) << x << "," << y;
  Lib().DeleteDIB(dib);
}

// BMP variants ToDIB reads: depth, colour-table size, direction, bit fields.
struct BmpCase {
  const char* name;
  int bits;
  // Number of colour-table entries as written in the header. 0 stands for the full table, 2 to the
  // power of `bits`; it is used only up to 8 bits here.
  std::uint32_t clrUsed;
  bool topDown;
  bool bitfields;
};

// Builds the file and the picture it should decode to in the same loop, so expectation and data
// cannot drift apart. Each pixel's place in the file depends on depth and direction, while `want`
// is plain RGB from the top down.
Bytes MakeBmp(const BmpCase& c, int w, int h, Rgb& want) {
  std::vector<std::uint32_t> pal;
  // The size of the table: 4 bits give 16 entries, or 5 when clrUsed is 5, and depths above 8 have
  // none.
  int entries = c.bits <= 8 ? static_cast<int>(c.clrUsed ? c.clrUsed : 1u << c.bits) : 0;
  // The low byte, 255 - i, differs for each entry, so a wrong index always gives a wrong colour.
  // From entry 16 on the green term runs over into red; that does no harm, because `want` is
  // filled from this same table.
  for (int i = 0; i < entries; ++i) pal.push_back(static_cast<std::uint32_t>((i * 53) << 16 | (i * 17) << 8 | (255 - i)) & 0xFFFFFF);
  // Row length in bytes, rounded up to a multiple of 4. For 13 pixels, 24 bits give 312 bits, or
  // 39 bytes, and a stride of 40; 1 bit gives 4 bytes.
  std::size_t stride = ((static_cast<std::size_t>(c.bits) * w + 31) / 32) * 4;
  std::size_t masks = c.bitfields ? 12 : 0;
  // Pixels start after the 14-byte file header, the 40-byte information header, the masks and the
  // table: at 74 for five colours, at 66 for 16 bits with masks.
  std::size_t off = 54 + masks + pal.size() * 4;
  Bytes b(off + stride * h, 0);
  auto p32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  p32(2, static_cast<std::uint32_t>(b.size()));
  p32(10, static_cast<std::uint32_t>(off));
  p32(14, 40);
  p32(18, static_cast<std::uint32_t>(w));
  // A negative height marks rows stored from the top down. It goes into the same 32-bit field as
  // two's complement.
  p32(22, static_cast<std::uint32_t>(c.topDown ? -h : h));
  b[26] = 1;
  b[28] = static_cast<std::uint8_t>(c.bits);
  // Compression 3 says that three channel masks follow the header. With 0 the reader has to use
  // the fixed layout, which for 16 bits is 5-5-5.
  p32(30, c.bitfields ? 3 : 0);
  p32(46, c.clrUsed);
  if (c.bitfields && c.bits == 16) {  // 5-6-5
    p32(54, 0xF800);
    p32(58, 0x07E0);
    p32(62, 0x001F);
  } else if (c.bitfields) {  // 32-bit with red and blue swapped
    p32(54, 0x000000FF);
    p32(58, 0x0000FF00);
    p32(62, 0x00FF0000);
  }
  // Written little-endian, 0xRRGGBB comes out as blue, green, red and a zero byte, the order a BMP
  // table needs.
  for (std::size_t i = 0; i < pal.size(); ++i) p32(54 + masks + i * 4, pal[i]);
  want = Rgb{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    // Without topDown the first picture row is stored last: of 6 rows, y = 0 goes to position 5.
    std::size_t row = off + stride * static_cast<std::size_t>(c.topDown ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* d = want.At(x, y);
      if (c.bits <= 8) {
        int idx = (x * 3 + y * 7) % entries;
        int perByte = 8 / c.bits;
        // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is shifted by 4
        // and x = 1 by 0; at 1 bit, x = 2 is shifted by 5. The bits are combined with |=, which
        // relies on the buffer starting as zeros.
        int shift = 8 - c.bits * (x % perByte + 1);
        b[row + static_cast<std::size_t>(x / perByte)] |= static_cast<std::uint8_t>(idx << shift);
        std::uint32_t col = pal[static_cast<std::size_t>(idx)];
        d[0] = static_cast<std::uint8_t>(col >> 16);
        d[1] = static_cast<std::uint8_t>(col >> 8);
        d[2] = static_cast<std::uint8_t>(col);
      } else if (c.bits == 16) {
        int r = (x * 3) % 32, g = (y * 5) % (c.bitfields ? 64 : 32), bl = (x + y) % 32;
        // Green has 6 bits in 5-6-5, which moves red up to bit 11; in 5-5-5 red starts at bit 10
        // and the top bit stays clear.
        std::uint32_t v = c.bitfields ? (r << 11 | g << 5 | bl) : (r << 10 | g << 5 | bl);
        b[row + 2 * x] = static_cast<std::uint8_t>(v);
        b[row + 2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        // Scales 0..31 to 0..255 rounded to the nearest value: 3 gives (765 + 15) / 31 = 25, and
        // 31 gives 255. The comparison is exact, so the library must round in the same way.
        d[0] = static_cast<std::uint8_t>((r * 255 + 15) / 31);
        d[1] = static_cast<std::uint8_t>(c.bitfields ? (g * 255 + 31) / 63 : (g * 255 + 15) / 31);
        d[2] = static_cast<std::uint8_t>((bl * 255 + 15) / 31);
      } else {
        std::uint8_t r = static_cast<std::uint8_t>(x * 9), g = static_cast<std::uint8_t>(y * 11),
                     bl = static_cast<std::uint8_t>(x * y);
        std::size_t at = row + static_cast<std::size_t>(x) * (c.bits / 8);
        if (c.bitfields) {  // red in the low byte
          b[at] = r, b[at + 1] = g, b[at + 2] = bl, b[at + 3] = 0x77;
        } else {
          b[at] = bl, b[at + 1] = g, b[at + 2] = r;
          // The fourth byte is unused in this format. It is filled with 0x77 so that a reader that
          // took it for alpha would change the colours and fail.
          if (c.bits == 32) b[at + 3] = 0x77;
        }
        d[0] = r, d[1] = g, d[2] = bl;
      }
    }
  }
  return b;
}

void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

class PicconvBmp : public Picconv, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(PicconvBmp, ToDibReadsTheVariant) {
  Rgb want;
  // At 13 pixels the last byte of a row is only partly used at 1 and 4 bits, and rows need padding
  // at 24 bits. The handle is then written out as 24-bit BMP, so this also covers the conversion
  // from each depth.
  Bytes file = MakeBmp(GetParam(), 13, 6, want);
  std::uint32_t dib = Lib().ToDIB(Put("v.bmp", file).c_str());
  ASSERT_FALSE(IsFailure(dib)) << std::hex << dib;
  Rgb got = AsBmp(dib);
  EXPECT_EQ(got.px, want.px);
  Lib().DeleteDIB(dib);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, PicconvBmp,
    ::testing::Values(BmpCase{"bits1", 1, 0, false, false}, BmpCase{"bits4", 4, 0, false, false},
                      BmpCase{"bits4_used5", 4, 5, false, false}, BmpCase{"bits8", 8, 0, false, false},
                      BmpCase{"bits8_used16", 8, 16, false, false},
                      BmpCase{"bits16_555", 16, 0, false, false}, BmpCase{"bits16_565", 16, 0, false, true},
                      BmpCase{"bits24", 24, 0, false, false}, BmpCase{"bits24_topdown", 24, 0, true, false},
                      BmpCase{"bits32", 32, 0, false, false}, BmpCase{"bits32_fields", 32, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- failures

using Reader = PicconvReadFn;

struct FormatCase {
  const char* name;
  // A function that returns the reader, not the reader itself. kFormats is initialised before
  // main, and this way Lib() is not called until a test runs.
  Reader (*reader)();
  Bytes (*make)();
};

Bytes SampleJpeg() { return MakeJpeg(Photo(40, 30), JpegKind::Baseline); }
Bytes SampleProgressive() { return MakeJpeg(Photo(40, 30), JpegKind::Progressive); }
Bytes SamplePng() {
  Rgb want;
  return MakePng({PNG_COLOR_TYPE_RGB, 8, false, false}, 40, 30, want);
}
Bytes SampleInterlacedPng() {
  Rgb want;
  return MakePng({PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false}, 40, 30, want);
}
Bytes SampleGif() {
  GifFrame f{0, 0, 40, 30, false, -1, {}, Bytes(1200)};
  // Indices stay between 0 and 250, inside the table of 256. The varied pattern keeps the
  // compressed data from shrinking to almost nothing, which the cuts and damage in the tests below
  // depend on.
  for (std::size_t i = 0; i < f.index.size(); ++i) f.index[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::vector<std::uint32_t> pal;
  for (int i = 0; i < 256; ++i) pal.push_back(static_cast<std::uint32_t>(i * 0x010203) & 0xFFFFFF);
  return MakeGif(40, 30, pal, {f});
}
Bytes SampleBmp() { return MakeBmp24(Photo(40, 30)); }

const FormatCase kFormats[] = {
    {"jpeg", [] { return Lib().JPGtoDIB; }, SampleJpeg},
    {"progressive_jpeg", [] { return Lib().JPGtoDIB; }, SampleProgressive},
    {"png", [] { return Lib().PNGtoDIB; }, SamplePng},
    {"interlaced_png", [] { return Lib().PNGtoDIB; }, SampleInterlacedPng},
    {"gif", [] { return Lib().GIFtoDIB; }, SampleGif},
    {"bmp", [] { return Lib().ToDIB; }, SampleBmp},
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class PicconvBadInput : public Picconv, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PicconvBadInput, TruncatedFilesFail) {
  Bytes whole = GetParam().make();
  Reader read = GetParam().reader();
  // The intact file reads.
  std::uint32_t ok = read(Put("whole", whole).c_str());
  // The intact file has to decode first; otherwise a reader that refused everything would pass the
  // cuts below.
  ASSERT_FALSE(IsFailure(ok));
  Lib().DeleteDIB(ok);
  // Cut inside the pixel data (a GIF cut after its frame still holds the
  // whole first frame, so cuts stay in the first two thirds).
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{20},
                           whole.size() / 3, whole.size() / 2, whole.size() * 2 / 3}) {
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    std::uint32_t r = read(Put("cut", cut).c_str());
    EXPECT_TRUE(IsFailure(r)) << GetParam().name << " cut to " << keep << " gave " << std::hex << r;
    if (!IsFailure(r)) Lib().DeleteDIB(r);
  }
}

TEST_P(PicconvBadInput, GarbageFails) {
  Bytes whole = GetParam().make();
  Reader read = GetParam().reader();
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The generator's
  // bits 16 to 23 are used because its low bits repeat after very few steps.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  // Random bytes, and the real header followed by random bytes.
  for (int round = 0; round < 20; ++round) {
    Bytes junk(whole.size());
    for (auto& b : junk) b = next();
    // Even rounds are random from the first byte. Odd rounds keep 8 + 3 * round bytes of the real
    // file, from 11 in round 1 to 65 in round 19, so the junk begins at different depths of the
    // headers.
    std::size_t header = round % 2 ? std::min<std::size_t>(whole.size(), 8 + round * 3) : 0;
    std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(header), junk.begin());
    std::uint32_t r = read(Put("junk", junk).c_str());
    // Random data behind a valid header may happen to decode; then it must
    // be a real handle that can be freed.
    if (!IsFailure(r)) {
      EXPECT_EQ(Lib().DeleteDIB(r), PICCONV_OK);
    }
  }
  // Header intact, data corrupted in the middle: no crash whatever comes back.
  for (int round = 0; round < 20; ++round) {
    Bytes bent = whole;
    // Eight single bytes are replaced between a quarter and three quarters of the file. For 4000
    // bytes the offset runs from 1000 to 1000 + 255 * 4000 / 512 = 2992, so it cannot pass the
    // end.
    for (int k = 0; k < 8; ++k) bent[bent.size() / 4 + next() * bent.size() / 512] = next();
    std::uint32_t r = read(Put("bent", bent).c_str());
    if (!IsFailure(r)) {
      EXPECT_EQ(Lib().DeleteDIB(r), PICCONV_OK);
    }
  }
}

TEST_P(PicconvBadInput, MissingFileAndNoPath) {
  Reader read = GetParam().reader();
  // The two codes are kept apart: a null or empty path is a bad argument, while a path that names
  // something other than a readable file cannot be opened.
  EXPECT_EQ(read(Path("absent").c_str()), PICCONV_CANNOT_OPEN);
  EXPECT_EQ(read(dir_.string().c_str()), PICCONV_CANNOT_OPEN);  // a folder
  EXPECT_EQ(read(nullptr), PICCONV_BAD_ARGUMENT);
  // A named pipe with no writer: refused at once, not waited on.
  std::string fifo = Path("pipe");
  // An ordinary blocking open for reading would wait here for a writer that never comes, and the
  // test would hang instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read(fifo.c_str()), PICCONV_CANNOT_OPEN);
  EXPECT_EQ(read(""), PICCONV_BAD_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(Formats, PicconvBadInput, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Picconv, WrongFormatForTheReaderFails) {
  std::string jpg = Put("a.jpg", SampleJpeg()), png = Put("a.png", SamplePng()),
              gif = Put("a.gif", SampleGif()), bmp = Put("a.bmp", SampleBmp());
  // Each file is intact and merely given to another format's reader, so the answer has to be bad
  // data and not a failure to open.
  EXPECT_EQ(Lib().JPGtoDIB(png.c_str()), PICCONV_BAD_DATA);
  EXPECT_EQ(Lib().PNGtoDIB(jpg.c_str()), PICCONV_BAD_DATA);
  EXPECT_EQ(Lib().GIFtoDIB(bmp.c_str()), PICCONV_BAD_DATA);
  EXPECT_EQ(Lib().ToDIB(gif.c_str()), PICCONV_BAD_DATA);
}

TEST_F(Picconv, BmpHeadersThatCannotBeRead) {
  Bytes good = SampleBmp();
  // Returns a copy of the good file with one little-endian field replaced. The bit count at 28 is
  // only two bytes wide, so its case passes 2 and leaves the compression field at 30 alone.
  auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
    Bytes b = good;
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    return b;
  };
  // The good file has 3600 bytes of pixels and 3654 in all, so an offset of 200 would need 3800.
  // The offset 0xFFFFFFF0 is chosen for overflow: in 32 bits, adding 3600 wraps to 3584, which
  // would seem to fit.
  struct Bad {
    const char* what;
    // The colour-table case is patched below by its position, 9, so a new case belongs at the end
    // of the list, not before it.
    Bytes file;
    std::uint32_t code;
  } cases[] = {
      {"width 0", with(18, 0), PICCONV_BAD_DATA},
      {"height 0", with(22, 0), PICCONV_BAD_DATA},
      {"pixels past the end", with(10, 200), PICCONV_BAD_DATA},
      {"offset past the end", with(10, 0xFFFFFFF0u), PICCONV_BAD_DATA},
      {"huge width", with(18, 0x7FFFFFFF), PICCONV_BAD_DATA},
      {"bit count 2", with(28, 2, 2), PICCONV_UNSUPPORTED},
      {"run-length compression", with(30, 1), PICCONV_UNSUPPORTED},
      {"header size 200", with(14, 200), PICCONV_BAD_DATA},
      {"OS/2 header", with(14, 12), PICCONV_UNSUPPORTED},
      {"colour table over 256", with(46, 300), PICCONV_BAD_DATA},
  };
  // The colour-table case needs a paletted file.
  cases[9].file[28] = 8;
  for (auto& c : cases) {
    EXPECT_EQ(Lib().ToDIB(Put("bad.bmp", c.file).c_str()), c.code) << c.what;
  }
}

TEST_F(Picconv, PicturesTooLargeAreRefusedBeforeDecoding) {
  // Headers that claim 30000 x 30000 pixels over a few bytes of data.
  Bytes png = SamplePng();
  // 30000 is 0x7530, given twice as a big-endian 32-bit number for width and height.
  const std::uint8_t big[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
  std::copy(big, big + 8, png.begin() + 16);  // IHDR width and height
  // The checksum of IHDR covers its type and 13 bytes of data, 17 bytes from offset 12, and is
  // stored at 29. Left as it was, the file could be refused for the wrong checksum before its size
  // counted.
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_EQ(Lib().PNGtoDIB(Put("big.png", png).c_str()), PICCONV_TOO_LARGE);

  Bytes jpg = SampleJpeg();
  // Walks to the baseline frame header, starting after the two-byte start marker. From the marker,
  // the height is at 5 and the width at 7, each big-endian, after the length and the sample
  // precision.
  for (std::size_t i = 2; i + 9 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {  // start of frame: height, width
      jpg[i + 5] = 0x75, jpg[i + 6] = 0x30, jpg[i + 7] = 0x75, jpg[i + 8] = 0x30;
      break;
    }
  }
  EXPECT_EQ(Lib().JPGtoDIB(Put("big.jpg", jpg).c_str()), PICCONV_TOO_LARGE);

  Bytes gif = SampleGif();
  // GIF stores its numbers little-endian, so 40000, 0x9C40, is written 0x40, 0x9C. The frame stays
  // 40 x 30: the screen size alone must be enough for the refusal.
  gif[6] = 0x40, gif[7] = 0x9C, gif[8] = 0x40, gif[9] = 0x9C;  // screen 40000 x 40000
  EXPECT_EQ(Lib().GIFtoDIB(Put("big.gif", gif).c_str()), PICCONV_TOO_LARGE);

  Bytes bmp = SampleBmp();
  // Only the low two bytes of each field are set, since the upper two are already zero. Such a
  // picture needs 2.7 GB of uncompressed rows, so here the missing data gives the answer and not
  // the size.
  bmp[18] = 0x30, bmp[19] = 0x75, bmp[22] = 0x30, bmp[23] = 0x75;  // 30000 x 30000
  EXPECT_EQ(Lib().ToDIB(Put("big.bmp", bmp).c_str()), PICCONV_BAD_DATA);  // data missing
}

// A 35-byte GIF: a screen of w x h, one 1 x 1 frame of colour 1.
Bytes TinyGif(int w, int h) {
  // The screen size is split into low and high byte, so w and h must stay below 65536: 11000 is
  // 0x2AF8 and becomes 0xF8, 0x2A. Nothing else depends on them, so the file has the same length
  // for any screen.
  Bytes g = {'G', 'I', 'F', '8', '9', 'a',
             static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
             static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
             0x80, 0, 0,                      // a global table of two colours
             0, 0, 0, 0xFF, 0, 0,             // black, red
             0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,  // frame at 0,0 of 1 x 1
             2, 2, 0x4C, 0x01, 0,             // LZW: clear, 1, end
             0x3B};
  return g;
}

TEST_F(Picconv, PicturesThatClaimFarMoreThanTheirDataAreRefused) {
  // The same 35 bytes over a small screen decode.
  Bytes small = TinyGif(3, 2);
  ASSERT_EQ(small.size(), 35u);
  std::uint32_t dib = Lib().GIFtoDIB(Put("small.gif", small).c_str());
  ASSERT_FALSE(IsFailure(dib));
  Rgb pic = AsBmp(dib);
  ASSERT_EQ(pic.width, 3);
  ASSERT_EQ(pic.height, 2);
  // The frame covers only the pixel at 0,0, which is red. The opposite corner lies outside it and
  // has to be white, not the black of colour 0.
  EXPECT_EQ(Bytes(pic.At(0, 0), pic.At(0, 0) + 3), (Bytes{0xFF, 0, 0}));
  EXPECT_EQ(Bytes(pic.At(2, 1), pic.At(2, 1) + 3), (Bytes{0xFF, 0xFF, 0xFF}));
  Lib().DeleteDIB(dib);
  // 11000 x 11000 is within the size limit but once took 363 MB.
  EXPECT_EQ(Lib().GIFtoDIB(Put("claim.gif", TinyGif(11000, 11000)).c_str()), PICCONV_BAD_DATA);

  // A PNG header of 10000 x 10000 over a few hundred bytes of data.
  Bytes png = SamplePng();
  // 10000 is 0x2710. The code expected here is bad data and not "too large", so the refusal must
  // come from comparing the claimed size with the data present. The IHDR checksum is redone so
  // that it cannot be the reason.
  const std::uint8_t big[8] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};
  std::copy(big, big + 8, png.begin() + 16);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_EQ(Lib().PNGtoDIB(Put("claim.png", png).c_str()), PICCONV_BAD_DATA);
}

TEST_F(Picconv, HandlesNeverTakeFailureValuesAndAreDistinct) {
  std::string bmp = Put("a.bmp", MakeBmp24(Photo(4, 4)));
  std::set<std::uint32_t> seen;
  std::vector<std::uint32_t> handles;
  for (int i = 0; i < 300; ++i) {
    std::uint32_t h = Lib().ToDIB(bmp.c_str());
    ASSERT_FALSE(IsFailure(h));
    // `seen` keeps the numbers of freed handles too, so a number given out again after DeleteDIB
    // fails the test. A stale handle can therefore not come to mean a newer picture within these
    // 300.
    EXPECT_TRUE(seen.insert(h).second);
    handles.push_back(h);
    // Frees 100 of the 300 while the others stay open, so new handles are made both with gaps
    // among the old ones and with a growing number in use.
    if (i % 3 == 0) {  // free some at once so numbers could be reused
      EXPECT_EQ(Lib().DeleteDIB(h), PICCONV_OK);
      handles.pop_back();
    }
  }
  for (std::uint32_t h : handles) EXPECT_EQ(Lib().DeleteDIB(h), PICCONV_OK);
}

TEST_F(Picconv, FreedAndUnknownHandlesAreRefused) {
  std::uint32_t h = Lib().ToDIB(Put("a.bmp", MakeBmp24(Photo(4, 4))).c_str());
  ASSERT_EQ(Lib().DeleteDIB(h), PICCONV_OK);
  // A second delete must be reported, not ignored. The code is cast because it is compared with a
  // signed result.
  EXPECT_EQ(Lib().DeleteDIB(h), static_cast<std::int32_t>(PICCONV_BAD_ARGUMENT));
  // Besides the freed handle and a number not given out, the list holds the failure values: a
  // caller that does not check a reader's result passes exactly these on to the writers.
  for (std::uint32_t bad : {h, 0u, 0x10001u, 0x10005u, 0x30001u, 0x80001u, 12345u}) {
    std::string out = Path("never");
    EXPECT_NE(Lib().DIBtoBMP(out.c_str(), bad), PICCONV_OK);
    EXPECT_NE(Lib().DIBtoJPG(out.c_str(), bad, 90, 0), PICCONV_OK);
    EXPECT_NE(Lib().DIBtoPNG(out.c_str(), bad, 0), PICCONV_OK);
    EXPECT_NE(Lib().DIBtoGIF(out.c_str(), bad, 0), PICCONV_OK);
    EXPECT_NE(Lib().DeleteDIB(bad), PICCONV_OK);
    // The handle has to be checked before the output file is created, so that a refused call
    // leaves no empty file behind.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(Picconv, WritesThatCannotHappenReportFailure) {
  std::uint32_t h = Lib().ToDIB(Put("a.bmp", MakeBmp24(Photo(8, 8))).c_str());
  ASSERT_FALSE(IsFailure(h));
  // The backslash is taken as a folder separator, and the folder it names does not exist. The
  // writer has to report that and not create the folder.
  std::string noFolder = Path("missing\\x.png");
  EXPECT_EQ(Lib().DIBtoPNG(noFolder.c_str(), h, 0), static_cast<std::int32_t>(PICCONV_CANNOT_OPEN));
  EXPECT_EQ(Lib().DIBtoBMP(dir_.string().c_str(), h), static_cast<std::int32_t>(PICCONV_CANNOT_OPEN));
  // Quality runs from 1 to 100, and the values just outside are tried. They are refused before the
  // file is opened, which the check for q.jpg shows.
  EXPECT_NE(Lib().DIBtoJPG(Path("q.jpg").c_str(), h, 0, 0), PICCONV_OK);
  EXPECT_NE(Lib().DIBtoJPG(Path("q.jpg").c_str(), h, 101, 0), PICCONV_OK);
  EXPECT_FALSE(fs::exists(Path("q.jpg")));
  EXPECT_NE(Lib().DIBtoGIF(nullptr, h, 0), PICCONV_OK);
  if (geteuid() != 0) {  // root writes through read-only modes
    fs::path ro = dir_ / "ro";
    fs::create_directory(ro);
    // Reading and entering are allowed but writing is not, so the folder is found and only
    // creating the file in it fails.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(Lib().DIBtoGIF((ro / "x.gif").string().c_str(), h, 0),
              static_cast<std::int32_t>(PICCONV_CANNOT_OPEN));
    // Write permission is given back so that TearDown can empty the folder if a file was made in
    // it after all.
    fs::permissions(ro, fs::perms::owner_all);
  }
  Lib().DeleteDIB(h);
}

// ---------------------------------------------------------------- paths

std::string Utf8ToCp932(const std::string& s) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // A CP932 character takes at most two bytes and a UTF-8 one at least one, so twice the input
  // length is enough for the result.
  std::string in = s, out(s.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t l = in.size(), r = out.size();
  iconv(cd, &src, &l, &dst, &r);
  iconv_close(cd);
  // iconv lowers `r` by what it writes, so the size minus `r` is the length of the result; without
  // this the string would end in zero bytes.
  out.resize(out.size() - r);
  return out;
}

TEST_F(Picconv, Cp932PathsWithBackslashesAndAnyLetterCase) {
  // 表 is 0x95 0x5C in CP932: its second byte is not a separator.
  fs::path folder = dir_ / "表示";
  fs::create_directory(folder);
  WriteFile(folder / "Pic.PNG", SamplePng());
  std::string cp932 = Utf8ToCp932(dir_.string() + "\\表示\\Pic.PNG");
  // Checks the test itself: if the converted path did not hold this pair, a reader that splits at
  // each 0x5C byte would pass unnoticed.
  ASSERT_NE(cp932.find("\x95\x5C"), std::string::npos);
  std::uint32_t h = Lib().PNGtoDIB(cp932.c_str());
  ASSERT_FALSE(IsFailure(h)) << std::hex << h;
  // The file found again in another letter case, and written beside it.
  std::uint32_t h2 = Lib().PNGtoDIB(Utf8ToCp932(dir_.string() + "\\表示\\pic.png").c_str());
  ASSERT_FALSE(IsFailure(h2));
  // The output name does not exist yet, so only its folder can be looked up; it has to be found
  // through the same conversion as for reading.
  EXPECT_EQ(Lib().DIBtoBMP(Utf8ToCp932(dir_.string() + "\\表示\\work.bmp").c_str(), h), PICCONV_OK);
  EXPECT_TRUE(fs::exists(folder / "work.bmp"));
  // Bytes that are not CP932 make no path.
  EXPECT_EQ(Lib().PNGtoDIB((dir_.string() + "/\x81").c_str()), PICCONV_CANNOT_OPEN);
  Lib().DeleteDIB(h);
  Lib().DeleteDIB(h2);
}

}  // namespace
