// Opening files in the started program: pictures by their extension, the
// symbol file beside a picture, the work copy of an extended symbol, refused
// files, the source-file slots, and a file dropped on the main form.
#include <malloc.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "files/picsize.h"
#include "ground/status.h"
#include "platform/desktop/desktop.h"
#include "program_fixture.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;
using progstart::ResetResidentPeak;
using progstart::StatusBytes;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致

// A character-only symbol file: "x" and a square root.
Bytes CharacterSymbolFile() {
  const Bytes list = Join({TextElementBytes("x", 0, 4, 11, 14), TextElementBytes("\x81\xE3", 14, 0, 37, 18, 8)});
  FontWindowRecord rec = RecordFor(list, 2, kTypeText);
  rec.Origin = kOriginTextEntry;
  rec.RootCount = 1;
  rec.SourceSlot = 9;  // whatever the file holds, it is not taken over
  rec.States[1].InkColorRef = 0x000000;
  rec.States[1].BackColorRef = 0xFFFFFF;
  return files::SymbolFileBytes(rec, list.data(), list.size());
}

void ExpectImageWindow(int n, int w, int h, std::uint8_t origin, std::uint8_t kind) {
  const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(n));
  EXPECT_EQ(+rec.TypeBits, kTypeBitmap);
  EXPECT_EQ(+rec.ElementCount, 1);
  EXPECT_EQ(+rec.Origin, origin);
  EXPECT_EQ(+rec.ListBytes, 24 + 3 * w * h);
  EXPECT_EQ(+rec.States[0].InkColorRef, 0);
  EXPECT_EQ(+rec.States[0].BackColorRef, 0xFFFFFF);
  for (int s = 0; s < 2; ++s) {
    const Bytes list = FilesProgram::ListOf(n, s);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(24 + 3 * w * h));
    const ElementHeader hdr = ReadHeaderBytes(list.data());
    EXPECT_EQ(+hdr.Type, kTypeBitmap);
    EXPECT_EQ(+hdr.Kind, kind);
    EXPECT_EQ(+hdr.W, w);
    EXPECT_EQ(+hdr.H, h);
    const BitmapElement head = ReadBitmapHeadBytes(list.data() + 16);
    EXPECT_EQ(+head.Width, w);
    EXPECT_EQ(+head.Height, h);
  }
  vforms::Form* f = Forms.at(static_cast<std::size_t>(n));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Left(), 224);
  EXPECT_EQ(f->Top(), 8);
  EXPECT_EQ(f->ScaleWidth(), w);
  EXPECT_EQ(f->ScaleHeight(), h);
}

}  // namespace

TEST_F(FilesProgram, PicturesAreImportedByTheirExtension) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  WriteFile(Disk("pic.DIB"), Rgb3x2());
  WriteFile(Disk("pic.rle"), Rle8Bmp());
  WriteThroughLibrary("pic.JPG", "DIBtoJPG");
  fs::copy_file(Disk("pic.JPG"), Disk("pic.Jpeg"));
  fs::copy_file(Disk("pic.JPG"), Disk("pic.j61"));
  WriteThroughLibrary("pic.PNG", "DIBtoPNG");
  WriteThroughLibrary("pic.gif", "DIBtoGIF");
  struct Case {
    const char* name;
    bool exact;  // lossless: the element holds the picture's own pixels
  } cases[] = {{"pic.bmp", true},   {"pic.DIB", true},   {"pic.rle", false}, {"pic.JPG", false},
               {"pic.Jpeg", false}, {"pic.j61", false}, {"pic.PNG", true},  {"pic.gif", true}};
  int slot = SourceFileCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int16_t before = NextWinIdx;
    const std::int16_t seq = FileNameSeq;
    Open(Cp(c.name));
    ASSERT_EQ(NextWinIdx, before + 1);
    EXPECT_EQ(FileNameSeq, seq + 1);  // the generated name drawn stays used up
    ASSERT_EQ(CurWin, before);
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
    const FontWindowRecord& rec = WinRec[CurWin];
    EXPECT_EQ(GetTextField(rec.FileName), c.name);
    EXPECT_EQ(+rec.SourceSlot, slot);
    EXPECT_EQ(SourceFiles[static_cast<std::size_t>(slot)], Cp(c.name));
    ++slot;
    const Bytes list = ListOf(CurWin);
    if (c.exact) {
      EXPECT_EQ(Bytes(list.begin() + 24, list.end()), Rgb3x2Element());
    }
    if (std::string(c.name) == "pic.rle") {
      EXPECT_EQ(Bytes(list.begin() + 24, list.begin() + 27), (Bytes{0x00, 0x00, 0xFF}));  // red on top
      EXPECT_EQ(Bytes(list.begin() + 33, list.begin() + 36), (Bytes{0xFF, 0xFF, 0xFF}));
    }
  }
  EXPECT_EQ(SourceFileCount, slot);
  EXPECT_EQ(MessageBoxes(kMismatch), 0);
}

TEST_F(FilesProgram, AJpegWithAnApplicationSegmentOfLengthBelowTwoIsImported) {
  // The decoder reads such a segment as its two length bytes alone, and so
  // does the header check before it.
  WriteThroughLibrary("pic.jpg", "DIBtoJPG");
  const Bytes jpeg = ReadFile(Disk("pic.jpg"));
  for (std::uint8_t length : {0, 1}) {
    SCOPED_TRACE(+length);
    Bytes odd(jpeg.begin(), jpeg.begin() + 2);
    for (std::uint8_t b : {0xFF, 0xE0, 0x00, 0x00}) odd.push_back(b);
    odd.back() = length;
    odd.insert(odd.end(), jpeg.begin() + 2, jpeg.end());
    WriteFile(Disk("odd.jpg"), odd);
    const std::int16_t before = NextWinIdx;
    Open(Cp("odd.jpg"));
    ASSERT_EQ(NextWinIdx, before + 1);
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
  }
  EXPECT_EQ(MessageBoxes(kMismatch), 0);
}

TEST_F(FilesProgram, UnreadableFilesAreRefusedWithTheMessageAndChangeNothing) {
  WriteFile(Disk("pic.tif"), Rgb3x2());
  WriteFile(Disk("noext"), Rgb3x2());
  BmpSpec bad;
  bad.bits = 7;
  WriteFile(Disk("bits7.bmp"), BmpBytes(bad));
  BmpSpec big;
  big.clrUsed = 300;
  big.bits = 8;
  WriteFile(Disk("colours.bmp"), BmpBytes(big));
  BmpSpec v5;
  v5.infoSize = 124;
  WriteFile(Disk("v5.bmp"), BmpBytes(v5));
  Bytes cut = Rgb3x2();
  cut.resize(cut.size() - 5);
  WriteFile(Disk("cut.bmp"), cut);
  WriteFile(Disk("empty.bmp"), {});
  WriteFile(Disk("notjpeg.jpg"), Rgb3x2());
  const int beeps = Beeps();
  const std::int16_t next = NextWinIdx;
  const std::int16_t count = SourceFileCount;
  int messages = 0;
  for (const char* name : {"pic.tif", "noext", "bits7.bmp", "colours.bmp", "v5.bmp", "cut.bmp", "empty.bmp",
                           "missing.bmp", "notjpeg.jpg"}) {
    SCOPED_TRACE(name);
    Open(Cp(name));
    EXPECT_EQ(MessageBoxes(kMismatch), ++messages);
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(SourceFileCount, count);
  }
  EXPECT_EQ(Beeps(), beeps);  // no beep with this message
  EXPECT_FALSE(fs::exists(Disk("missing.bmp")));  // the reader never creates what it opens
  const vforms::UiRecord& last = vforms::UiLog().back();
  EXPECT_EQ(last.Get("icon"), "stop");
  EXPECT_EQ(last.Get("text"), J("処理対象となるデータではありません。"));
  EXPECT_EQ(+WinRec[next].ListBytes, 0);
  // The main form is an ordinary window again after the message.
  EXPECT_EQ(vplat::GetWindowLongA(FormHwnd[0], vplat::GWL_EXSTYLE) & vplat::WS_EX_TOPMOST, 0);
}

// The size refusal is said whole on the main form at its size, a long name
// and the largest sides included: across the status bar, its ink starting at
// the bar's left and ending before its right end. A window under the pointer
// then shows its parts, and the note comes back when the pointer leaves.
TEST_F(FilesProgram, TheSizeRefusalIsSaidWholeAcrossTheStatusBar) {
  BmpSpec huge;
  huge.width = 16384;
  huge.height = 16384;
  huge.bits = 1;
  huge.fileSize = 62;
  const Bytes header = BmpBytes(huge, {}, {0, 0xFFFFFF});
  TypedWindow("x");
  const int typed = CurWin;
  for (const char* name : {"huge.bmp", "a-rather-long-photo-name-2026.bmp"}) {
    SCOPED_TRACE(name);
    WriteFile(Disk(name), header);
    Open(Cp(name));
    const std::string note = J("画像 ") + name + J(" は大きすぎて開けません（16384 x 16384 ピクセル）");
    EXPECT_EQ(StatusLineShown(), note);
    const StatusInkSpan ink = StatusInk();
    EXPECT_LT(ink.start, 10);
    EXPECT_GT(ink.room, 8);
    // The pointer on a window and off it again.
    HostForm = 0;
    CurWin = static_cast<std::int16_t>(typed);
    HoverWin = FormHwnd[typed];
    ShowWindowStatus();
    EXPECT_EQ(StatusLineShown(), "");
    EXPECT_EQ(vforms::StatusBarText(StatusHwnd[0], 0), GetTextField(WinRec[typed].FileName));
    ClearWindowStatus();
    EXPECT_EQ(StatusLineShown(), note);
  }
}

TEST_F(FilesProgram, APictureTooLargeToImportIsRefusedBeforeItIsDecoded) {
  // Each would need more than 512 MB on its way into a window (8192 x 8192
  // takes about 8 KB as a one-bit PNG), and each is refused from its header.
  BmpSpec big;
  big.width = 8192;
  big.height = 8192;
  big.bits = 1;
  WriteFile(Disk("big.bmp"), BmpBytes(big, {}, {0, 0xFFFFFF}));
  // Past what a BMP may hold at all, refused by its header check: its headers
  // alone are enough.
  BmpSpec huge = big;
  huge.width = 16384;
  huge.height = 16384;
  huge.fileSize = 62;
  WriteFile(Disk("huge.bmp"), BmpBytes(huge, {}, {0, 0xFFFFFF}));
  WriteFile(Disk("big.png"), GreyPng(8192, 8192));
  WriteFile(Disk("tall.png"), GreyPng(2, 32767));  // small enough
  // A GIF whose only frame lies far out on its logical screen.
  Bytes gif = OnePixelGif();
  gif[6] = 0x00;
  gif[7] = 0x20;  // screen 8192 wide
  gif[8] = 0x00;
  gif[9] = 0x20;  // and high
  WriteFile(Disk("big.gif"), gif);
  // The frame of a progressive CMYK JPEG of 5505 x 5505, whose decoder would
  // hold 8 bytes a pixel of coefficients beside its picture: past the bound
  // for such a file, though a picture of 10 bytes a pixel could be that size.
  const Bytes progressive = {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x14, 0x08, 0x15, 0x81, 0x15, 0x81, 0x04,
                             0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0x04, 0x11, 0x00};
  WriteFile(Disk("big.jpg"), progressive);
  // The work file the library would rewrite stays as it is: nothing was decoded.
  const Bytes marker = {'k', 'e', 'e', 'p'};
  WriteFile(Disk("wkkk&oo1&.bmp"), marker);
  int refusals = 0;
  for (const auto& [name, size] : {std::pair{"big.bmp", "8192 x 8192"}, std::pair{"huge.bmp", "16384 x 16384"},
                                   std::pair{"big.png", "8192 x 8192"}, std::pair{"big.gif", "8192 x 8192"},
                                   std::pair{"big.jpg", "5505 x 5505"}}) {
    SCOPED_TRACE(name);
    const std::int16_t next = NextWinIdx;
    const std::int16_t slots = SourceFileCount;
    Open(Cp(name));
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(SourceFileCount, slots);
    EXPECT_EQ(MessageBoxes(kMismatch), ++refusals);
    EXPECT_EQ(ReadFile(Disk("wkkk&oo1&.bmp")), marker);
    EXPECT_NE(vplat::EventsOf(vplat::EventKind::Note).back().text.find(size), std::string::npos);
    // The status bar says why beside the message.
    EXPECT_EQ(StatusLineShown(),
              J("画像 ") + name + J(" は大きすぎて開けません（") + size + J(" ピクセル）"));
  }
  Open(Cp("tall.png"));
  ExpectImageWindow(CurWin, 2, 32767, kOriginSymbolFile, kKindImageFile);
  EXPECT_EQ(MessageBoxes(kMismatch), refusals);
  EXPECT_EQ(StatusLineShown(), "");  // the next open takes it back
  // What may be imported: a size an element holds, and a peak within what
  // 512 MB leaves beside the running program's own 192 MB. At 10 bytes a
  // pixel that is 5792 x 5792 (6000 x 6000 would peak near 540 MB in the
  // program's window); a progressive CMYK JPEG, whose decoder holds 8 bytes a
  // pixel of coefficients in blocks of 32 x 32 beside its 3, is taken up to
  // 5504 x 5504; a JPEG whose frame is cut before its component count is
  // priced at the most components the decoder reads.
  struct Bound {
    std::int64_t w, h;
    int held;
    bool fits;
  };
  const Bound bounds[] = {
      {5792, 5792, 0, true},    {5793, 5793, 0, false},  {32767, 1024, 0, true}, {32767, 1025, 0, false},
      {1024, 32767, 0, true},   {1025, 32767, 0, false}, {6000, 6000, 0, false}, {1, 32767, 0, true},
      {32768, 1, 0, false},     {0, 5, 0, false},        {5792, 5792, 3, true},  {32767, 1024, 3, true},
      {5792, 5792, 1, true},    {5504, 5504, 4, true},   {5505, 5505, 4, false}, {32767, 928, 4, true},
      {32767, 929, 4, false},   {928, 32767, 4, true},   {929, 32767, 4, false}, {3808, 3808, 10, true},
      {3809, 3809, 10, false},
  };
  for (const Bound& b : bounds)
    EXPECT_EQ(files::ImportFitsMemory(b.w, b.h, b.held), b.fits) << b.w << " x " << b.h << ", " << b.held << " held";
  EXPECT_EQ(kMaxImportPixels, std::int64_t{5792} * 5792 + 7168);
}

TEST_F(FilesProgram, AnImportHoldsNoWholeCopyBesideTheListsAndTheWindow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator and shadow memory change what is resident";
#endif
  // A PNG of 3000 x 3000 pixels (a few KB). At its peak the import holds the
  // two element lists (3 bytes a pixel each) and the window's picture (4);
  // every other whole copy on the way (the decoded picture, the BMP, the
  // device bitmap, the rows) is given back before the window is made.
  constexpr int kSide = 3000;
  constexpr std::int64_t kPixels = std::int64_t{kSide} * kSide;
  // Blocks of a megabyte and more come from the system and go back to it when
  // freed, as blocks of a picture at the import bound always do: what is
  // resident is what is held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  WriteFile(Disk("square.png"), GreyPng(kSide, kSide));
  const std::int64_t before = StatusBytes("VmRSS");
  if (before < 0 || !ResetResidentPeak()) GTEST_SKIP() << "no resident peak to read";
  Open(Cp("square.png"));
  const std::int64_t grown = StatusBytes("VmHWM") - before;
  ExpectImageWindow(CurWin, kSide, kSide, kOriginSymbolFile, kKindImageFile);
  EXPECT_EQ(kImportBytesPerPixel, 10);
  EXPECT_LE(grown, kImportBytesPerPixel * kPixels + (std::int64_t{12} << 20));
}

// Files that ask the decoders for far more work than their pictures need,
// and pictures at the edge of what may be imported: each opens, or is
// refused with the format message, and holds no more at its peak than the
// import prices a picture of its size at.
TEST_F(FilesProgram, FilesOfMuchWorkOpenOrAreRefusedWithinTheImportsPrice) {
  using testimg::ManyScanJpeg;
  // Progressive JPEGs of a DC scan, first AC scans and their refinement scan
  // again and again: 1000 or 200 scans over 5792 x 5792 (an arithmetic coded
  // file of a few KB), the first cut at 90 %, one of Huffman coded scans
  // with all their data; and, of 2400 x 2400 colour, 22 scans (whose blocks
  // are walked 8 times over in all: the most a file may ask for) and 23.
  const Bytes many = ManyScanJpeg(5792, 1, 1000, true, 16);
  const Bytes cut(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(many.size() * 9 / 10));
  // PNGs of 1 x 1 behind 130 compressed texts of 7.9 MB each; a 16-bit
  // RGBA interlaced picture.
  Bytes texts, itexts;
  const Bytes text = CompressedTextChunk(false, 7900000);
  const Bytes itext = CompressedTextChunk(true, 7900000);
  for (int i = 0; i < 130; ++i) {
    texts.insert(texts.end(), text.begin(), text.end());
    itexts.insert(itexts.end(), itext.begin(), itext.end());
  }
  const Bytes deep = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF};
  // A progressive grey JPEG of 4096 x 4096 followed by 18 MB the decoder
  // never reads.
  const Bytes grey = testimg::ScriptedJpeg(4096, 4096, 1, {}, false);
  Bytes padded = grey;
  padded.resize(18'206'201, 0);
  struct Case {
    const char* name;
    Bytes file;
    int w, h;  // of the window made; 0 for a refusal
  } cases[] = {
      {"scans1000.jpg", many, 0, 0},
      {"scans200.jpg", ManyScanJpeg(5792, 1, 200, true, 16), 0, 0},
      {"cut.jpg", cut, 0, 0},
      {"huffman.jpg", ManyScanJpeg(5792, 1, 1000, false, 5792), 0, 0},
      {"scans22.jpg", ManyScanJpeg(2400, 3, 22, false, 2400), 2400, 2400},
      {"scans23.jpg", ManyScanJpeg(2400, 3, 23, false, 2400), 0, 0},
      // The progressions encoders write, as libjpeg writes them.
      {"grey.jpg", grey, 4096, 4096},
      {"padded.jpg", padded, 4096, 4096},
      {"colour.jpg", testimg::ScriptedJpeg(2400, 2400, 3, {}, false), 2400, 2400},
      {"cmyk.jpg", testimg::MakeJpeg(testimg::Photo(2048, 2048), testimg::JpegKind::ProgressiveCmyk), 2048, 2048},
      {"ztxt.png", FlatPng(1, 1, 8, 0, false, {0x80}, texts), 1, 1},
      {"itxt.png", FlatPng(1, 1, 8, 0, false, {0x80}, itexts), 1, 1},
      {"deep4095.png", FlatPng(4095, 4095, 16, 6, true, deep), 4095, 4095},
  };
  // Blocks of a megabyte and more come from the system and go back to it when
  // freed: what is resident is what is held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    files::PictureSize size;
    const auto route = std::string_view(c.name).ends_with(".jpg") ? files::ImportRoute::Jpeg : files::ImportRoute::Png;
    ASSERT_TRUE(files::PictureSizeOf(route, c.file.data(), c.file.size(), size));
    WriteFile(Disk(c.name), c.file);
    c.file = Bytes{};
    const std::int16_t next = NextWinIdx;
    const int shown = MessageBoxes(kMismatch);
    const std::int64_t before = StatusBytes("VmRSS");
    const bool measured = before >= 0 && ResetResidentPeak();
    Open(Cp(c.name));
    const std::int64_t grown = StatusBytes("VmHWM") - before;
    EXPECT_EQ(MessageBoxes(kMismatch), shown + (c.w == 0 ? 1 : 0));
    if (c.w == 0) {
      EXPECT_EQ(NextWinIdx, next);
    } else {
      ExpectImageWindow(CurWin, c.w, c.h, kOriginSymbolFile, kKindImageFile);
    }
#if !defined(__SANITIZE_ADDRESS__)
    if (measured) {
      EXPECT_LE(grown, files::ImportPeakBytes(size.width, size.height, size.heldComponents) + (std::int64_t{12} << 20));
    }
#endif
    if (NextWinIdx != next) Close(CurWin);
  }
}

// Pictures as cameras, editors and web exporters write them, at the sizes
// users meet up to the largest the import takes: each opens, as a window of
// its size, within the open's deadline.
TEST_F(FilesProgram, OrdinaryPicturesUpToTheImportBoundOpen) {
  using testimg::GrainyPhoto;
  using testimg::JpegKind;
  using testimg::MakeJpeg;
  struct Case {
    const char* what;
    const char* name;
    int w, h;
    std::function<Bytes()> make;
  };
  auto png = [](bool interlaced) {
    return [interlaced] {
      testimg::Rgb expected;
      return testimg::MakePng(testimg::PngSpec{PNG_COLOR_TYPE_RGB, 8, interlaced}, 4000, 3000, expected);
    };
  };
  const Case cases[] = {
      {"a 24 MP progressive photo at quality 90", "prog24.jpg", 6000, 4000,
       [] { return MakeJpeg(GrainyPhoto(6000, 4000), JpegKind::Progressive, 90); }},
      {"a 4500 x 4500 progressive photo at quality 95", "prog20.jpg", 4500, 4500,
       [] { return MakeJpeg(GrainyPhoto(4500, 4500), JpegKind::Progressive, 95); }},
      {"the largest baseline photo at quality 95", "base33.jpg", 5792, 5792,
       [] { return MakeJpeg(GrainyPhoto(5792, 5792), JpegKind::Baseline, 95); }},
      {"a 4000 x 3000 PNG", "plain.png", 4000, 3000, png(false)},
      {"a 4000 x 3000 interlaced PNG", "interlaced.png", 4000, 3000, png(true)},
      {"a 4000 x 3000 GIF of 256 colours", "colours.gif", 4000, 3000,
       [] {
         std::vector<std::uint32_t> palette;
         for (std::uint32_t i = 0; i < 256; ++i) palette.push_back((i * 0x9E3779u) & 0xFFFFFF);
         testimg::GifFrame frame;
         frame.width = 4000;
         frame.height = 3000;
         frame.index.resize(std::size_t{4000} * 3000);
         for (int y = 0; y < 3000; ++y)
           for (int x = 0; x < 4000; ++x)
             frame.index[static_cast<std::size_t>(y) * 4000 + x] = static_cast<std::uint8_t>(x / 3 + y * 5 + x * y);
         return testimg::MakeGif(4000, 3000, palette, {frame});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Disk(c.name), c.make());
    const int shown = MessageBoxes(kMismatch);
    Open(Cp(c.name));
    EXPECT_EQ(MessageBoxes(kMismatch), shown);
    ExpectImageWindow(CurWin, c.w, c.h, kOriginSymbolFile, kKindImageFile);
    Close(CurWin);
    fs::remove(Disk(c.name));
  }
}

TEST_F(FilesProgram, ATallPictureKeepsEveryRowInItsElementAndWindow) {
  // Taller than the bands the window's picture is built and the rows are
  // read in; rows padded in a BMP and not, 24-bit rows taken as they are and
  // 8-bit ones through the display's format.
  struct Case {
    int width;
    std::uint16_t bits;
  };
  for (const Case& k : {Case{1000, 24}, Case{999, 24}, Case{1001, 8}}) {
    SCOPED_TRACE(std::to_string(k.width) + " px, " + std::to_string(k.bits) + " bits");
    BmpSpec s;
    s.width = k.width;
    s.height = 2200;
    s.bits = k.bits;
    // An 8-bit picture's table: entry i is blue i, green 255 - i, red 7 i.
    auto entry = [](int i) {
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                         static_cast<std::uint8_t>(7 * i)};
    };
    auto colour = [&](int x, int y) {  // blue, green, red of the pixel at (x, y), top row 0
      if (k.bits == 8) return entry((x * 7 + y) & 0xFF);
      return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3),
                                         static_cast<std::uint8_t>(x ^ y)};
    };
    std::vector<std::uint32_t> table;
    for (int i = 0; k.bits == 8 && i < 256; ++i) {
      const auto e = entry(i);
      table.push_back((std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0]);
    }
    const std::size_t stride = (static_cast<std::size_t>(k.bits / 8) * k.width + 3) & ~std::size_t{3};
    Bytes rows(stride * 2200, 0);
    for (int y = 0; y < 2200; ++y)
      for (int x = 0; x < k.width; ++x) {
        std::uint8_t* at = &rows[(2199 - static_cast<std::size_t>(y)) * stride + k.bits / 8 * static_cast<std::size_t>(x)];
        if (k.bits == 8) {
          *at = static_cast<std::uint8_t>((x * 7 + y) & 0xFF);
        } else {
          const auto c = colour(x, y);
          std::memcpy(at, c.data(), 3);
        }
      }
    WriteFile(Disk("tall.bmp"), BmpBytes(s, rows, table));
    Open(Cp("tall.bmp"));
    ExpectImageWindow(CurWin, k.width, 2200, kOriginSymbolFile, kKindImageFile);
    const Bytes list = ListOf(CurWin);
    const vplat::Surface* shown = Forms.at(static_cast<std::size_t>(CurWin))->Image();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->height, 2200);
    for (int y = 0; y < 2200; ++y)
      for (int x = 0; x < k.width; x += (y % 97 == 0 ? 1 : 333)) {
        const auto c = colour(x, y);
        const std::size_t at = 24 + (static_cast<std::size_t>(y) * k.width + static_cast<std::size_t>(x)) * 3;
        ASSERT_EQ(Bytes(list.begin() + at, list.begin() + at + 3), Bytes(c.begin(), c.end())) << x << ", " << y;
        ASSERT_EQ(shown->At(x, y) & 0xFFFFFF, (std::uint32_t{c[2]} << 16) | (std::uint32_t{c[1]} << 8) | c[0])
            << x << ", " << y;
      }
    Close(CurWin);
  }
}

TEST_F(FilesProgram, APictureWindowShowsThePictureAndTheBackgroundWhereItIsNot) {
  // The picture's window shows the picture whole; grown afterwards it shows
  // the background beside and below it, and cleared the background alone,
  // on the screen as its picture has it.
  constexpr int kW = 41, kH = 30;
  BmpSpec s;
  s.width = kW;
  s.height = kH;
  const std::size_t stride = (3 * kW + 3) & ~std::size_t{3};
  Bytes rows(stride * kH, 0);
  auto pixel = [](int x, int y) {  // 0x00RRGGBB of the pixel at (x, y), top row 0
    return (static_cast<std::uint32_t>((x ^ y) & 0xFF) << 16) | (static_cast<std::uint32_t>(y * 3) << 8) |
           static_cast<std::uint32_t>((x * 7 + y) & 0xFF);
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* at = &rows[(kH - 1 - static_cast<std::size_t>(y)) * stride + 3 * static_cast<std::size_t>(x)];
      const std::uint32_t p = pixel(x, y);
      at[0] = static_cast<std::uint8_t>(p);
      at[1] = static_cast<std::uint8_t>(p >> 8);
      at[2] = static_cast<std::uint8_t>(p >> 16);
    }
  WriteFile(Disk("pic.bmp"), BmpBytes(s, rows));
  Open(Cp("pic.bmp"));
  ExpectImageWindow(CurWin, kW, kH, kOriginSymbolFile, kKindImageFile);
  vforms::Form* f = Forms.at(static_cast<std::size_t>(CurWin));
  ASSERT_NE(f, nullptr);
  auto expectShown = [&](const char* step, int pictureW, int pictureH) {
    SCOPED_TRACE(step);
    const vplat::Surface& img = *f->Image();
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        ASSERT_EQ(img.At(x, y), x < pictureW && y < pictureH ? pixel(x, y) : 0xFFFFFFu) << x << ", " << y;
    EXPECT_TRUE(vplat::Screen().px == vplat::RepaintedScreen().px);
  };
  expectShown("opened", kW, kH);
  f->SetSize(f->Width() + 60, f->Height() + 45);
  ASSERT_EQ(f->ScaleWidth(), kW + 60);
  expectShown("grown", kW, kH);
  f->Cls();
  expectShown("cleared", 0, 0);
  Close(CurWin);
}

TEST_F(FilesProgram, ColourTablesOfOneBitAndSixteenColours) {
  BmpSpec one;
  one.bits = 1;
  // Rows of 4 bytes, bottom first: 101 then 010.
  WriteFile(Disk("one.bmp"), BmpBytes(one, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}, {0x000000, 0xFFFFFF}));
  BmpSpec sixteen;
  sixteen.bits = 8;
  sixteen.clrUsed = 16;
  std::vector<std::uint32_t> table(16, 0x00FF00);
  table[15] = 0xFF0000;  // red
  WriteFile(Disk("sixteen.bmp"), BmpBytes(sixteen, {15, 15, 15, 0, 15, 15, 15, 0}, table));
  Open(Cp("one.bmp"));
  const Bytes a = ListOf(CurWin);
  ASSERT_EQ(a.size(), 42u);
  EXPECT_EQ(Bytes(a.begin() + 24, a.end()),
            (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF}));
  Open(Cp("sixteen.bmp"));
  const Bytes b = ListOf(CurWin);
  ASSERT_EQ(b.size(), 42u);
  for (int p = 0; p < 6; ++p) EXPECT_EQ(Bytes(b.begin() + 24 + 3 * p, b.begin() + 27 + 3 * p), (Bytes{0, 0, 0xFF}));
}

TEST_F(FilesProgram, AUsersOwnFileNamedLikeTheWorkFileIsOpenedAndKept) {
  WriteFile(Disk("wkkk&oo1&.bmp"), Rgb3x2());
  Open(Cp("wkkk&oo1&.bmp"));
  ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
  EXPECT_EQ(ReadFile(Disk("wkkk&oo1&.bmp")), Rgb3x2());
}

TEST_F(FilesProgram, ACharacterSymbolFileBesideAPictureRebuildsTheWindow) {
  WriteThroughLibrary("eq.png", "DIBtoPNG");
  WriteFile(Disk("eq.SYM"), CharacterSymbolFile());  // written as .SYM, looked up as .sym
  const std::int16_t seq = FileNameSeq;
  const std::int16_t slot = SourceFileCount;
  Open(Cp("eq.png"));
  const FontWindowRecord& rec = WinRec[CurWin];
  EXPECT_EQ(+rec.TypeBits, kTypeText);
  EXPECT_EQ(+rec.ElementCount, 2);
  EXPECT_EQ(+rec.Origin, kOriginSymbolFile);
  EXPECT_EQ(+rec.Version, 1);
  EXPECT_EQ(+rec.RootCount, 1);
  EXPECT_EQ(+rec.SourceSlot, slot);
  EXPECT_EQ(SourceFiles[static_cast<std::size_t>(slot)], Cp("eq.png"));
  EXPECT_EQ(GetTextField(rec.FileName), "eq.png");
  EXPECT_EQ(FileNameSeq, seq);  // the generated-name number is not used up
  EXPECT_EQ(Forms[CurWin]->Left(), 224);
  EXPECT_EQ(Forms[CurWin]->Top(), 8);
  // The initial list is the file's; the current one has the same elements
  // with the boxes the rendering drew.
  const Bytes l0 = ListOf(CurWin, 0), l1 = ListOf(CurWin, 1);
  const Bytes file = CharacterSymbolFile();
  EXPECT_EQ(l0, Bytes(file.begin() + 243, file.end()));
  ASSERT_EQ(l1.size(), 186u);
  EXPECT_EQ(GetTextField(ReadTextBytes(l1.data() + 16).Text), "x");
  EXPECT_EQ(+ReadHeaderBytes(l1.data() + 93).Kind, kKindSquareRoot);
  EXPECT_NE(+WinRec[CurWin].States[0].ListHeap, +WinRec[CurWin].States[1].ListHeap);  // storage of their own
  // Opened directly, the symbol file is its own symbol file.
  Open(Cp("eq.SYM"));
  EXPECT_EQ(+WinRec[CurWin].ElementCount, 2);
  EXPECT_EQ(GetTextField(WinRec[CurWin].FileName), "eq.SYM");
}

TEST_F(FilesProgram, ASymbolFileWithImagesOrDamagedMakesThePictureBeImported) {
  const Bytes image = ImageElementBytes(2, 2, 3, {1, 2, 3});
  FontWindowRecord rec = RecordFor(image, 1, kTypeBitmap);
  rec.RootCount = 7;
  rec.Bold = -1;
  rec.SourceSlot = 200;
  const Bytes damaged = [] {
    Bytes b = CharacterSymbolFile();
    b.resize(b.size() - 1);
    return b;
  }();
  for (const Bytes& sym : {files::SymbolFileBytes(rec, image.data(), image.size()), damaged}) {
    WriteFile(Disk("pic.bmp"), Rgb3x2());
    WriteFile(Disk("pic.sym"), sym);
    const std::int16_t slot = SourceFileCount;
    Open(Cp("pic.bmp"));
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
    // Nothing of the refused file is left in the window's record.
    EXPECT_EQ(+WinRec[CurWin].RootCount, 0);
    EXPECT_EQ(+WinRec[CurWin].Bold, 0);
    EXPECT_EQ(+WinRec[CurWin].SourceSlot, slot);
    // Opened directly: refused as a picture would be.
    const std::int16_t next = NextWinIdx;
    Open(Cp("pic.sym"));
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(+WinRec[next].RootCount, 0);
    EXPECT_EQ(+WinRec[next].SourceSlot, 0);
  }
}

TEST_F(FilesProgram, ADamagedSymbolFileIsToldInTheStatusBarAndThePictureOpens) {
  const Bytes good = CharacterSymbolFile();
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const Bytes image = ImageElementBytes(2, 2, 3, {1, 2, 3});
  const Bytes mixed = Join({TextElementBytes("x", 0, 0, 11, 14), image});
  struct Case {
    const char* what;
    Bytes sym;
    std::string reason;  // "" : nothing is said
  };
  const Case cases[] = {
      {"cut short", with([](Bytes& b) { b.resize(b.size() - 1); }), J("途中で切れています")},
      {"unknown version", with([](Bytes& b) { b[241] = 7; }), J("記録が壊れています")},
      {"one element more announced", with([](Bytes& b) { b[1] = 3; }), J("要素が記録と合いません")},
      {"box out of range", with([](Bytes& b) { b[243 + 5] = 0x7F; b[243 + 6] = 0x7F; }), J("大きさか位置が範囲外")},
      // A saved picture window's own symbol file: the ordinary road, no word.
      {"image elements", files::SymbolFileBytes(RecordFor(image, 1, kTypeBitmap), image.data(), image.size()), ""},
      {"text claimed over an image", files::SymbolFileBytes(RecordFor(mixed, 2, kTypeText), mixed.data(), mixed.size()),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowStatusLine("");
    WriteFile(Disk("pic.bmp"), Rgb3x2());
    WriteFile(Disk("pic.SYM"), c.sym);
    Open(Cp("pic.bmp"));
    // The picture is opened as the import makes it.
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
    EXPECT_EQ(GetTextField(WinRec[CurWin].FileName), "pic.bmp");
    const std::string said = StatusLineShown();
    if (c.reason.empty()) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said, J("記号ファイル pic.SYM を使えません：") + c.reason);
    }
    EXPECT_EQ(MessageBoxes(kMismatch), 0);
  }
  // The next file opened takes the word back.
  WriteFile(Disk("pic.SYM"), cases[0].sym);
  Open(Cp("pic.bmp"));
  EXPECT_NE(StatusLineShown(), "");
  WriteFile(Disk("other.bmp"), Rgb3x2());
  Open(Cp("other.bmp"));
  EXPECT_EQ(StatusLineShown(), "");
}

TEST_F(FilesProgram, TheWorkCopyOfAnExtendedSymbolHasNoSlotAndMayHoldImages) {
  const Bytes list = Join({TextElementBytes("x", 0, 0, 11, 14), ImageElementBytes(4, 3, 3, {0, 0, 0xFF}, 12, 0)});
  FontWindowRecord rec = RecordFor(list, 2, kTypeText | kTypeBitmap);
  rec.States[1].InkColorRef = 0x0000FF;  // drawn black on white all the same
  WriteFile(Disk("WK.SYM"), files::SymbolFileBytes(rec, list.data(), list.size()));
  const std::int16_t count = SourceFileCount;
  const std::int16_t seq = FileNameSeq;
  Open(Cp("WK.SYM"));
  EXPECT_EQ(+WinRec[CurWin].Origin, kOriginExtSymbol);
  EXPECT_EQ(+WinRec[CurWin].SourceSlot, 0);
  EXPECT_EQ(+WinRec[CurWin].ElementCount, 2);
  EXPECT_EQ(SourceFileCount, count);
  EXPECT_EQ(FileNameSeq, seq + 1);  // the generated name stays
  EXPECT_EQ(GetTextField(WinRec[CurWin].FileName).rfind("SymIma", 0), 0u);
  // The preview's loader into the scratch record.
  CurWin = kWorkRecord;
  SymPath = Cp("WK.SYM");
  FailFlag = 0;
  files::LoadSymbolFile();
  EXPECT_EQ(FailFlag, 0);
  EXPECT_EQ(ListOf(kWorkRecord, 0), list);
  EXPECT_EQ(ListOf(kWorkRecord, 1), list);
  FreeWorkRecordHeaps();
  SymPath = Cp("missing.sym");
  files::LoadSymbolFile();
  EXPECT_EQ(FailFlag, 1);
  EXPECT_EQ(+WinRec[kWorkRecord].ListBytes, 0);
}

TEST_F(FilesProgram, SlotsAbove255AreNotStoredAndTheTableNeverOverflows) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  SourceFileCount = 255;
  Open(Cp("pic.bmp"));
  EXPECT_EQ(+WinRec[CurWin].SourceSlot, 255);
  Open(Cp("pic.bmp"));
  EXPECT_EQ(+WinRec[CurWin].SourceSlot, 0);  // 256 does not fit the byte: no file
  EXPECT_EQ(SourceFiles[256], Cp("pic.bmp"));
  EXPECT_EQ(SourceFileCount, 257);
  // Said whole across the status bar: its ink ends before the bar does.
  EXPECT_NE(StatusLineShown().find("255"), std::string::npos);
  EXPECT_GT(StatusInk().room, 8);
  SourceFileCount = 501;  // the table is full
  Open(Cp("pic.bmp"));
  EXPECT_EQ(+WinRec[CurWin].SourceSlot, 0);
  EXPECT_EQ(SourceFileCount, 501);
  EXPECT_NE(StatusLineShown().find("500"), std::string::npos);
  EXPECT_GT(StatusInk().room, 8);
}

TEST_F(FilesProgram, AFileDroppedOnTheMainFormIsOpened) {
  WriteFile(Disk("drop.bmp"), Rgb3x2());
  WriteFile(Disk("second.bmp"), Rgb3x2());
  const std::int16_t next = NextWinIdx;
  // A bare spot of the main form, right of the panel and the drawing window.
  const RECT client = vplat::ClientScreenRect(FormHwnd[0]);
  const POINT p{client.right - 40, client.top + 40};
  ASSERT_EQ(vplat::WindowFromPoint(p), FormHwnd[0]);
  vplat::InjectDropFiles(p.x, p.y, {Disk("drop.bmp").string(), Disk("second.bmp").string()});
  for (int i = 0; i < 5 && NextWinIdx == next; ++i) MainLoopPass();
  ASSERT_EQ(NextWinIdx, next + 1);  // the first file only
  EXPECT_EQ(GetTextField(WinRec[next].FileName), "drop.bmp");
  ExpectImageWindow(next, 3, 2, kOriginSymbolFile, kKindImageFile);
}

TEST_F(FilesProgram, TheOpenButtonAsksForTheFileStartingWhereTheLastOneWas) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  vforms::AnswerFile(vforms::AnswerKind::OpenFile, Cp("pic.bmp"));
  files::ChooseSymbolFile();
  ASSERT_FALSE(vforms::UiLog().empty());
  const vforms::UiRecord first = vforms::UiLog().front();
  EXPECT_EQ(first.kind, "open");
  EXPECT_EQ(first.Get("title"), J("記号ファイルのＯＰＥＮ"));
  EXPECT_EQ(first.Get("name"), "*.*");
  EXPECT_EQ(GetTextField(WinRec[CurWin].FileName), "pic.bmp");
  EXPECT_EQ(OpenFile, Cp("pic.bmp"));
  // Cancelled: nothing happens; the dialog started in the folder of the last file.
  const std::int16_t next = NextWinIdx;
  vforms::AnswerCancel(vforms::AnswerKind::OpenFile);
  files::ChooseSymbolFile();
  EXPECT_EQ(NextWinIdx, next);
  EXPECT_EQ(vforms::UiLog().back().Get("name"), "pic.bmp");
  EXPECT_EQ(vforms::UiLog().back().Get("dir") + "\\", files::Split(Cp("pic.bmp")).dir);
}

TEST_F(FilesProgram, BoxesOrSizesOutOfRangeMakeThePictureBeImported) {
  // Each would overflow the 16-bit sizes of the drawing or the window.
  const Bytes cases[] = {
      TextElementBytes("x", 32700, 0, 200, 30),
      TextElementBytes("x", -32760, 0, 20, 30),
      TextElementBytes("y", 0, 15000, 20, 3000),
      TextElementBytes("y", 0, 0, -5, 30),
  };
  for (const Bytes& list : cases) {
    WriteFile(Disk("edge.sym"), files::SymbolFileBytes(RecordFor(list, 1, kTypeText), list.data(), list.size()));
    WriteFile(Disk("edge.bmp"), Rgb3x2());
    Open(Cp("edge.bmp"));
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
  }
  Bytes huge = TextElementBytes("z", 0, 0, 20, 30);
  const float size = 1e30f;
  std::memcpy(huge.data() + 16 + 30, &size, 4);
  WriteFile(Disk("edge.sym"), files::SymbolFileBytes(RecordFor(huge, 1, kTypeText), huge.data(), huge.size()));
  Open(Cp("edge.bmp"));
  ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
}

TEST_F(FilesProgram, SymbolFilesAskingForTooMuchDrawingAreRefusedByTheReader) {
  // 200 characters "W" of size 4000, and one square root 2000 x 15000 of
  // automatic thickness: each small on disk, each far more to draw than a
  // window can be made of in the time of an open.
  Bytes root = TextElementBytes("\x81\xE3", 0, 0, 2000, 15000, 8);
  root[15] = 101;
  const Bytes manyW = Repeated(WithFontSize(TextElementBytes("W", 0, 0, 4000, 4000), 4000.0f), 200);
  for (const auto& [list, count] : {std::pair{manyW, 200}, std::pair{root, 1}}) {
    WriteFile(Disk("big.sym"), files::SymbolFileBytes(RecordFor(list, count, kTypeText), list.data(), list.size()));
    WriteFile(Disk("big.bmp"), Rgb3x2());
    vplat::ClearEventLog();
    Open(Cp("big.bmp"));
    ExpectImageWindow(CurWin, 3, 2, kOriginSymbolFile, kKindImageFile);
    // Refused before anything was drawn.
    const auto notes = vplat::EventsOf(vplat::EventKind::Note);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, "symbol file refused");
    // Opened directly, the symbol file ends in the format message.
    const std::int16_t next = NextWinIdx;
    const int messages = MessageBoxes(kMismatch);
    Open(Cp("big.sym"));
    EXPECT_EQ(MessageBoxes(kMismatch), messages + 1);
    EXPECT_EQ(NextWinIdx, next);
  }
}
