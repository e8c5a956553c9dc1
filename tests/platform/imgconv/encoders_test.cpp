// The writers of the image library on pictures large enough to be made in
// pieces on several threads: the PNG's bands and the JPEG's strips joined
// into one file that reads back as one run would, and the PNG's size beside
// libpng's default coding.
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/file_size_limit.h"

namespace fs = std::filesystem;
using namespace testimg;
using testsupport::FileSizeLimit;

namespace {

class Encoders : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The picture written by the library's writer `kind` ("png" or "jpg").
  Bytes Written(const Rgb& pic, const std::string& kind) const {
    WriteFile(dir_ / "in.bmp", MakeBmp24(pic));
    const std::uint32_t dib = Lib().ToDIB(Path("in.bmp").c_str());
    EXPECT_GE(dib, 0x100000u);
    const std::string out = Path("out." + kind);
    const std::int32_t r =
        kind == "png" ? Lib().DIBtoPNG(out.c_str(), dib, 0) : Lib().DIBtoJPG(out.c_str(), dib, 90, 0);
    EXPECT_EQ(r, PICCONV_OK);
    Lib().DeleteDIB(dib);
    return ReadFile(out);
  }

  fs::path dir_;
};

// Black strokes, rules and discs on white, as the program's own drawings of
// characters, roots and bars are.
Rgb Drawing(int w, int h) {
  Rgb p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3, 0xFF)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x % 120 - 60, cy = y % 150 - 75;
      const bool ring = std::abs(cx * cx + cy * cy - 40 * 40) < 160;
      const bool stem = (x % 120 == 20 || x % 120 == 21) && y % 150 > 20 && y % 150 < 130;
      const bool rule = y % 450 < 3 && x > 10 && x < w - 10;
      const bool slant = std::abs((x % 300) - (y % 300) / 2) < 2;
      if (ring || stem || rule || slant) std::memset(p.At(x, y), 0, 3);
    }
  return p;
}

// libpng's own coding of the picture at its defaults: what the library wrote
// before its rows were deflated in bands.
Bytes LibpngDefault(const Rgb& pic) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(pic.width), static_cast<png_uint_32>(pic.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pic.height; ++y) png_write_row(png, const_cast<png_bytep>(pic.At(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

int RestartMarkers(const Bytes& jpeg) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) ++n;
  return n;
}

struct Case {
  const char* name;
  Rgb (*make)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kPictures[] = {
    {"grainy photograph 1500 x 1000", [] { return GrainyPhoto(1500, 1000); }},
    {"smooth photograph 1200 x 900", [] { return Photo(1200, 900); }},
    {"drawing 2000 x 1300", [] { return Drawing(2000, 1300); }},
    {"one column of 20000 rows", [] { return GrainyPhoto(1, 20000); }},
    {"three rows of 30000", [] { return Drawing(30000, 3); }},
};

class EncodedPictures : public Encoders, public ::testing::WithParamInterface<Case> {};

// The bands' deflated rows are one zlib stream: libpng, which checks the
// stream's checksum and every chunk's, reads the same pixels back.
TEST_P(EncodedPictures, PngOfManyBandsReadsBackExactly) {
  const Rgb pic = GetParam().make();
  Rgb back;
  ASSERT_TRUE(DecodePng(Written(pic, "png"), back));
  EXPECT_EQ(back.width, pic.width);
  EXPECT_EQ(back.height, pic.height);
  EXPECT_TRUE(back.px == pic.px);
}

// Photographs and drawings alike: the file is at most 3 % larger than
// libpng's default coding of the same rows (most are smaller).
TEST_P(EncodedPictures, PngIsNoMoreThanThreePercentLargerThanLibpngsDefault) {
  const Rgb pic = GetParam().make();
  const double ours = static_cast<double>(Written(pic, "png").size());
  const double libpng = static_cast<double>(LibpngDefault(pic).size());
  EXPECT_LE(ours, 1.03 * libpng) << ours << " bytes against libpng's " << libpng;
}

// Strips joined by restart markers decode to the very pixels of one run
// (libjpeg's own coding at quality 90, as the library wrote it before).
TEST_P(EncodedPictures, JpegOfManyStripsDecodesAsOneRun) {
  const Rgb pic = GetParam().make();
  const Bytes ours = Written(pic, "jpg");
  Rgb a, b;
  ASSERT_TRUE(DecodeJpeg(ours, a));
  ASSERT_TRUE(DecodeJpeg(MakeJpeg(pic, JpegKind::Baseline, 90), b));
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_TRUE(a.px == b.px);
}

INSTANTIATE_TEST_SUITE_P(Pictures, EncodedPictures, ::testing::ValuesIn(kPictures));

// The processors this process may run on (its affinity mask).
int UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The first `n` processors of this process's affinity mask, as a mask.
cpu_set_t FirstCpus(int n) {
  cpu_set_t mine, out;
  CPU_ZERO(&mine);
  CPU_ZERO(&out);
  sched_getaffinity(0, sizeof mine, &mine);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &out);
      ++taken;
    }
  return out;
}

// With more than one processor a tall picture is coded in strips:
// one restart marker between each two. A picture as wide as the format
// allows takes strips of fewer rows, so that a strip's MCUs fit the restart
// interval's 16 bits.
TEST_F(Encoders, JpegStripsAreJoinedByRestartMarkers) {
  if (UsableCpus() < 2) GTEST_SKIP() << "one processor: one run";
  for (const Rgb& pic : {GrainyPhoto(1024, 2100), GrainyPhoto(32767, 40)}) {
    const Bytes ours = Written(pic, "jpg");
    EXPECT_GT(RestartMarkers(ours), 0) << pic.width;
    Rgb a, b;
    ASSERT_TRUE(DecodeJpeg(ours, a));
    ASSERT_TRUE(DecodeJpeg(MakeJpeg(pic, JpegKind::Baseline, 90), b));
    EXPECT_TRUE(a.px == b.px) << pic.width;
  }
}

// White noise: rows no coding shrinks.
Rgb WhiteNoise(int w, int h) {
  Rgb p{w, h, Bytes(static_cast<std::size_t>(w) * h * 3)};
  std::mt19937 rng(7);
  for (std::uint8_t& b : p.px) b = static_cast<std::uint8_t>(rng() >> 24);
  return p;
}

// The IDAT chunks of a PNG file.
int IdatChunks(const Bytes& png) {
  int n = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t len = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                            (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) ++n;
    at += 12 + len;
  }
  return n;
}

// Rows that do not shrink deflate to more than a band's buffer holds, so
// every band writes its buffer as it fills, before the band is done, each
// once the bands before it are written: the file, 40 bands of 32 rows of
// 4096 filtered bytes made on several threads at once, reads back as the
// very pixels.
TEST_F(Encoders, PngBandsThatOverflowTheirBufferAreWrittenInTurn) {
  const Rgb pic = WhiteNoise(1365, 32 * 40);
  const Bytes png = Written(pic, "png");
  // More than a chunk a band: the bands' buffers filled before their end.
  EXPECT_GT(IdatChunks(png), 40);
  Rgb back;
  ASSERT_TRUE(DecodePng(png, back));
  EXPECT_EQ(back.width, pic.width);
  EXPECT_EQ(back.height, pic.height);
  EXPECT_TRUE(back.px == pic.px);
}

// The coders run as many threads as the processors the process may use, not
// as the machine has: in a child process held to one processor (as taskset
// or a container's limit holds it) a tall picture is coded as one run, with
// no restart marker, and held to two, in strips again.
TEST_F(Encoders, TheCodersCountOnlyTheProcessorsTheProcessMayUse) {
  const int cpus = UsableCpus();
  const Rgb pic = GrainyPhoto(1024, 2100);
  WriteFile(dir_ / "in.bmp", MakeBmp24(pic));
  const std::uint32_t dib = Lib().ToDIB(Path("in.bmp").c_str());
  ASSERT_GE(dib, 0x100000u);
  for (const int held : {1, 2}) {
    if (held > cpus) continue;
    SCOPED_TRACE(std::to_string(held) + " processor(s)");
    const std::string out = Path("held" + std::to_string(held) + ".jpg");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const cpu_set_t set = FirstCpus(held);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(3);
      _exit(Lib().DIBtoJPG(out.c_str(), dib, 90, 0) == PICCONV_OK ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    const Bytes jpeg = ReadFile(out);
    if (held == 1) EXPECT_EQ(RestartMarkers(jpeg), 0) << "coded in strips on one processor";
    else EXPECT_GT(RestartMarkers(jpeg), 0) << "coded as one run on two processors";
    Rgb back;
    EXPECT_TRUE(DecodeJpeg(jpeg, back));
  }
  Lib().DeleteDIB(dib);
}

// A write that fails part way (at the file size limit here, on a full disk
// alike) while several hands are making pieces, some waiting for their turn
// to write, ends them all: the writer says so and leaves no file.
TEST_F(Encoders, AWriteThatFailsPartWayEndsEveryHandAndLeavesNoFile) {
  const Rgb pic = GrainyPhoto(1500, 1000);  // 35 bands of PNG, 13 strips of JPEG
  WriteFile(dir_ / "in.bmp", MakeBmp24(pic));
  const std::uint32_t dib = Lib().ToDIB(Path("in.bmp").c_str());
  ASSERT_GE(dib, 0x100000u);
  for (const char* kind : {"png", "jpg"}) {
    SCOPED_TRACE(kind);
    const std::string out = Path(std::string("cut.") + kind);
    std::int32_t r = 0;
    {
      const FileSizeLimit limit(100000);
      ASSERT_TRUE(limit.Set());
      r = std::string(kind) == "png" ? Lib().DIBtoPNG(out.c_str(), dib, 0) : Lib().DIBtoJPG(out.c_str(), dib, 90, 0);
    }
    EXPECT_EQ(r, static_cast<std::int32_t>(PICCONV_CANNOT_OPEN));
    EXPECT_FALSE(fs::exists(out));
  }
  Lib().DeleteDIB(dib);
}

}  // namespace
