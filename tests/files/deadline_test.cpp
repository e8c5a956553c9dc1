// One deadline of processor time for an open: files that would keep the
// decoders, the BMP reader or the drawing busy for far longer are refused
// where the work is done, with the format message and the status bar's note,
// and leave nothing behind. The deadline is shortened here to a few tens of
// milliseconds; each file would take several times that, most of them
// seconds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "files/files.h"
#include "platform/core/cputime.h"
#include "platform/gdi/gdi32.h"
#include "program_fixture.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/cpu_bound.h"
#include "tests/support/heavy_lists.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致
const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";                             // 禁止
constexpr std::int64_t kShortDeadline = 30'000'000;

// `count` elements of 15 bold italic Mincho kanji each, no two elements of
// the same kanji where the first level has enough, sizes 1 to 10 in turn, on
// a grid.
progstart::HeavyList ManyNewKanji(int count) {
  progstart::HeavyList l;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int k = 0; k < 15; ++k, ++n) {
      // Level 1: lead bytes 0x89 to 0x97, trail bytes 0x40 to 0xFC but 0x7F.
      const int lead = 0x89 + (n / 188) % 15, cell = n % 188;
      text += static_cast<char>(lead);
      text += static_cast<char>(0x40 + cell + (cell >= 0x3F ? 1 : 0));
    }
    velmora::TextElement t{};
    std::memcpy(t.Text, text.data(), sizeof t.Text);
    t.FontSize = static_cast<float>(1 + i % 10);
    t.Weight = 700;
    t.Italic = 1;
    t.CharSet = 128;
    velmora::SetTextField(t.Face, velmora::cp932::kMincho);
    l.Add(progstart::TextElementRecord(progstart::TextHeader(i % 50 * 40, i / 50 * 12, 1, 1, kKindCharacter, 0), t));
  }
  return l;
}

class OpenDeadline : public FilesProgram {
 protected:
  void SetUp() override {
    FilesProgram::SetUp();
    fullDeadline_ = files::OpenDeadlineNanos;
    files::OpenDeadlineNanos = kShortDeadline;
  }
  void TearDown() override {
    files::OpenDeadlineNanos = files::kOpenDeadlineNanos;
    FilesProgram::TearDown();
  }

  // The deadline every open of this build has (longer under the sanitizers).
  std::int64_t fullDeadline_ = 0;

  // Opens `name` and expects the refusal of a file that took too long, told
  // within a small multiple of the deadline of processor time: the message
  // that says so (not that of a file of the wrong format), the status bar's
  // note with the name of the file that took the time (`slow`: the picture,
  // or the symbol file beside it), no window, no element storage, no
  // source-file slot, no work file, the file unchanged.
  // Returns the processor time the open took up to the message.
  std::int64_t ExpectRefusedInTime(const std::string& name, std::string slow = {}) {
    if (slow.empty()) slow = name;
    const Bytes file = ReadFile(Disk(name));
    const std::int16_t next = NextWinIdx;
    const std::int16_t slots = SourceFileCount;
    const int shown = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
    int boxes = 0;
    for (const auto& r : vforms::UiLog()) boxes += r.kind == "messagebox";
    std::string told;
    // The message is shown, and the status bar's note written, with the
    // open's deadline over: the font layer loads their glyphs.
    bool pastWhileShown = true;
    vforms::SetUnattended(false);
    // The open's processor time, up to the message that tells of the refusal.
    std::optional<progstart::ThreadCpuWatch> open;
    vforms::Runners().messageBox = [&](HWND, const std::string& text, const std::string&, UINT) {
      told = text;
      open->Stop();
      pastWhileShown = vplat::PastCpuDeadline();
      return vforms::IDOK;
    };
    open.emplace();
    Open(Cp(name));
    vforms::Runners().messageBox = nullptr;
    vforms::SetUnattended(true);
    EXPECT_TRUE(open->Stopped());
    EXPECT_TRUE(progstart::WithinDeadline(open->Nanos(), files::OpenDeadlineNanos));
    EXPECT_FALSE(pastWhileShown);
    EXPECT_EQ(MessageBoxes(kRefusedTitle), shown + 1);
    EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
    EXPECT_EQ(told, J("読み込みに時間がかかりすぎるため開けません。"));
    int boxesAfter = 0;
    for (const auto& r : vforms::UiLog()) boxesAfter += r.kind == "messagebox";
    EXPECT_EQ(boxesAfter, boxes + 1);  // that one message and no other
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(Forms.at(static_cast<std::size_t>(next)), nullptr);
    EXPECT_EQ(SourceFileCount, slots);
    EXPECT_EQ(ListBytesOf(WinRec.at(static_cast<std::size_t>(next)), 0), nullptr);
    EXPECT_EQ(ListBytesOf(WinRec.at(static_cast<std::size_t>(next)), 1), nullptr);
    EXPECT_TRUE(files::ImageRows.Empty());
    // The work file of a picture the image library converts goes with it.
    if (!name.ends_with(".bmp") && !name.ends_with(".rle")) {
      EXPECT_FALSE(fs::exists(Disk("wkkk&oo1&.bmp")));
    }
    const auto notes = vplat::EventsOf(vplat::EventKind::Note);
    EXPECT_FALSE(notes.empty());
    if (!notes.empty()) {
      EXPECT_NE(notes.back().text.find("took longer to read than an open may"), std::string::npos) << notes.back().text;
    }
    EXPECT_EQ(ReadFile(Disk(name)), file);
    const std::string word = slow.ends_with(".sym") ? J("記号ファイル ") : J("画像 ");
    EXPECT_EQ(StatusLineShown(), word + slow + J(" は読み込みに時間がかかりすぎるため開けません"));
    EXPECT_FALSE(vplat::PastCpuDeadline());  // the open's deadline ended with it
    return open->Nanos();
  }

  // Writes at `name` a symbol file refused only after its glyphs are
  // measured (those of 600 fonts, to find that its drawing reaches too far)
  // and returns the processor time its read takes: once the font layer has
  // loaded what it keeps of it (on the first read), the most of the reads
  // after it, as a busy machine makes the same work take more processor time
  // from one read to the next. Returns 0 if the file is not refused.
  std::int64_t WriteFarSymbolFile(const std::string& name) {
    progstart::HeavyList fonts = progstart::ManyFonts(600, 600);
    velmora::TextElement bar{};
    SetTextField(bar.Text, "-");
    bar.FontSize = 22.0f;
    fonts.Add(progstart::TextElementRecord(progstart::TextHeader(0, 0, 4000, 4000, kKindHorizontalBar, 101), bar));
    WriteFile(Disk(name), files::SymbolFileBytes(RecordFor(fonts.bytes, fonts.count, kTypeText), fonts.bytes.data(),
                                                 fonts.bytes.size()));
    std::int64_t refusing = 0;
    for (int i = 0; i < 4; ++i) {
      SymPath = Cp(name);
      CurWin = NextWinIdx;
      FailFlag = 0;
      const std::int64_t took = progstart::ThreadCpuNanosOf([] { files::LoadSymbolFile(); });
      if (i > 0) refusing = std::max(refusing, took);
      EXPECT_EQ(FailFlag, 1);
      if (FailFlag != 1) return 0;
    }
    FailFlag = 0;
    return refusing;
  }
};

}  // namespace

// Each file keeps one place of the work busy: the bytes entering the JPEG
// decoder, its scans over the blocks, the PNG decoder's rows and chunks, the
// GIF decoder's reads, the BMP reader's runs. A small file of each shape
// opens within the same deadline.
TEST_F(OpenDeadline, PicturesThatTakeTooLongAreRefusedWhereTheWorkIsDone) {
  const Bytes deep = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF};
  const Bytes grey = testimg::MakeJpeg({8, 8, Bytes(3 * 8 * 8, 0x80)}, testimg::JpegKind::Baseline);
  // One pixel on the largest screen an import takes, whose whitening is
  // work before the first byte of the image is read.
  Bytes screen = OnePixelGif();
  for (const int at : {6, 8}) {
    screen[static_cast<std::size_t>(at)] = 5792 & 0xFF;
    screen[static_cast<std::size_t>(at) + 1] = 5792 >> 8;
  }
  struct Case {
    const char* name;
    Bytes heavy, light;
    int w, h;  // of the light file's window
    std::int64_t deadline = kShortDeadline;  // of the heavy file's open
  } cases[] = {
      // Bytes: the one read of the one row takes all the data apart.
      {"bytes.jpg", testimg::OneRowOfArithmeticNoise(32767), testimg::OneRowOfArithmeticNoise(64), 64, 1},
      // Scans: eight over every block of 4096 x 4096, from a file of 200
      // bytes (and zeros after its end, as many as a picture of its size
      // must have to be decoded at all).
      {"scans.jpg", Padded(testimg::ManyScanJpeg(4096, 1, 8, true, 16), 4096),
       testimg::ManyScanJpeg(64, 1, 8, true, 16), 64, 64},
      // Rows: a 16-bit RGBA interlaced picture of a few KB.
      {"rows.png", FlatPng(3000, 3000, 16, 6, true, deep), FlatPng(16, 16, 16, 6, true, deep), 16, 16},
      // Chunks: the image data a byte a chunk.
      {"chunks.png", ChoppedPng(4000, 3000, 1), ChoppedPng(16, 16, 1), 16, 16},
      // Segments: a million empty ones before the frame, each passed over
      // by the walk to the picture's size: a few times a deadline of 2 ms.
      {"segments.jpg", WithEmptySegments(grey, 1'000'000), WithEmptySegments(grey, 16), 8, 8, 2'000'000},
      {"clear.gif", ClearCodeGif(4 << 20), ClearCodeGif(16), 16, 16},
      // Sub-blocks: millions of one byte each in an extension before the
      // image.
      {"subblocks.gif", TinySubBlocksGif(4'000'000), TinySubBlocksGif(16), 1, 1},
      {"screen.gif", Padded(screen, 4096), OnePixelGif(), 1, 1, 2'000'000},
      {"runs8.rle", RunsPastTheRowBmp(false, 8 << 20), RunsPastTheRowBmp(false, 4096), 1, 1},
      {"runs4.bmp", RunsPastTheRowBmp(true, 8 << 20), RunsPastTheRowBmp(true, 4096), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.heavy.empty());
    WriteFile(Disk(c.name), c.heavy);
    files::OpenDeadlineNanos = c.deadline;
    ExpectRefusedInTime(c.name);
    files::OpenDeadlineNanos = kShortDeadline;
    const std::string light = std::string("light-") + c.name;
    WriteFile(Disk(light), c.light);
    Open(Cp(light));
    ASSERT_NE(Forms.at(static_cast<std::size_t>(CurWin)), nullptr);
    EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(CurWin)).ListBytes, 24 + 3 * c.w * c.h);
    Close(CurWin);
  }
}

// A symbol file beside a picture whose drawing would take too long: the
// measuring of its many new glyphs, or the drawing of its many elements,
// gives up at the deadline; the picture beside it is not
// imported instead.
TEST_F(OpenDeadline, SymbolFilesThatTakeTooLongToDrawAreRefusedAndThePictureIsNotImported) {
  const progstart::HeavyList kanji = ManyNewKanji(2000);
  // Bars painted a pixel at a time, 2000 x 1000 each, one over the other.
  progstart::HeavyList bars;
  velmora::TextElement bar{};
  SetTextField(bar.Text, "-");
  bar.FontSize = 22.0f;
  for (int i = 0; i < 100; ++i)
    bars.Add(progstart::TextElementRecord(progstart::TextHeader(0, 0, 2000, 1000, kKindHorizontalBar, 101), bar));
  struct Case {
    const char* name;
    const progstart::HeavyList& list;
    bool newGlyphs;
  } cases[] = {{"kanji", kanji, true}, {"bars", bars, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = c.name;
    WriteFile(Disk(base + ".bmp"), Rgb3x2());
    WriteFile(Disk(base + ".sym"), files::SymbolFileBytes(RecordFor(c.list.bytes, c.list.count, kTypeText),
                                                          c.list.bytes.data(), c.list.bytes.size()));
    const std::size_t loaded = vplat::GetFontCacheStats().glyphsLoaded;
    // The symbol file took the time: the note names it.
    ExpectRefusedInTime(base + ".bmp", base + ".sym");
    // The measuring stopped loading glyphs at the deadline, long before the
    // 30,000 the list asks for.
    if (c.newGlyphs) {
      EXPECT_LT(vplat::GetFontCacheStats().glyphsLoaded - loaded, 15000u);
    }
  }
  // Within the deadline of every open, the first elements of each open.
  files::OpenDeadlineNanos = fullDeadline_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const progstart::HeavyList few{Bytes(c.list.bytes.begin(), c.list.bytes.begin() + 3 * kTextElementLength), 3};
    WriteFile(Disk("few.sym"), files::SymbolFileBytes(RecordFor(few.bytes, few.count, kTypeText), few.bytes.data(),
                                                      few.bytes.size()));
    WriteFile(Disk("few.bmp"), Rgb3x2());
    Open(Cp("few.bmp"));
    ASSERT_NE(Forms.at(static_cast<std::size_t>(CurWin)), nullptr);
    EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(CurWin)).TypeBits, kTypeText);
    Close(CurWin);
  }
}

// The picture beside a symbol file refused after it has used much of the
// open's deadline (measuring the glyphs of 600 fonts, to find that its
// drawing reaches too far) gets what the symbol file left of the deadline,
// not a deadline of its own: a picture that would take seconds is refused
// at the open's deadline, not that much later again.
TEST_F(OpenDeadline, ThePictureBesideARefusedSymbolFileGetsWhatTheSymbolFileLeft) {
  const std::int64_t refusing = WriteFarSymbolFile("far.sym");
  ASSERT_GT(refusing, 0);
  // A deadline of which the symbol file takes about three fifths.
  const std::int64_t deadline = refusing * 5 / 3;
  files::OpenDeadlineNanos = deadline;
  WriteFile(Disk("far.rle"), RunsPastTheRowBmp(false, 8 << 20));
  const std::int64_t used = ExpectRefusedInTime("far.rle");
  // The open ends near its deadline; a picture given a fresh one would run
  // past it by what the symbol file took.
  EXPECT_LT(used, deadline + refusing / 2) << "deadline " << deadline / 1000 << " us, the symbol file "
                                           << refusing / 1000 << " us, the open " << used / 1000 << " us";
}

// The deadline stepped over the whole open of a symbol file beside its
// picture, whose drawing of a large root is captured through the work BMP:
// wherever the deadline falls (the reading, the drawing, the work BMP's
// write or read-back), a refusal shows one message, that the file took too
// long, and no other (not that the work file could not be written).
TEST_F(OpenDeadline, ASymbolFileRefusedAtAnyStepOfItsDrawingShowsOneMessage) {
  const Bytes root = TextElementBytes("\x81\xE3", 0, 0, 2000, 2000, kKindSquareRoot, 0);
  WriteFile(Disk("root.bmp"), Rgb3x2());
  WriteFile(Disk("root.sym"), FileOf(RecordFor(root, 1, kTypeText), root));
  files::OpenDeadlineNanos = fullDeadline_;
  std::int64_t whole = 0;
  for (int i = 0; i < 3; ++i) {
    const std::int64_t took = progstart::ThreadCpuNanosOf([this] { Open(Cp("root.bmp")); });
    whole = i == 0 ? took : std::min(whole, took);
    ASSERT_EQ(+WinRec.at(static_cast<std::size_t>(CurWin)).TypeBits, kTypeText);
    Close(CurWin);
  }
  auto boxes = [] {
    int n = 0;
    for (const auto& r : vforms::UiLog()) n += r.kind == "messagebox";
    return n;
  };
  int refused = 0;
  constexpr int kSteps = 32;
  for (int step = 1; step <= kSteps; ++step) {
    files::OpenDeadlineNanos = whole * step / kSteps;
    SCOPED_TRACE("deadline " + std::to_string(files::OpenDeadlineNanos / 1000) + " us of " +
                 std::to_string(whole / 1000));
    const std::int16_t next = NextWinIdx;
    const int all = boxes(), slow = MessageBoxes(kRefusedTitle);
    Open(Cp("root.bmp"));
    if (NextWinIdx != next) {
      Close(CurWin);
      continue;
    }
    ++refused;
    EXPECT_EQ(boxes(), all + 1);
    EXPECT_EQ(MessageBoxes(kRefusedTitle), slow + 1);
    EXPECT_EQ(StatusLineShown(), J("記号ファイル root.sym は読み込みに時間がかかりすぎるため開けません"));
  }
  EXPECT_GT(refused, kSteps / 4);
}

// A symbol file beside a picture whose read alone goes past the open's
// deadline, to be refused at its end: the open is refused as too slow, the
// note naming the symbol file, which took the time; the picture is not
// imported in its place.
TEST_F(OpenDeadline, ASymbolFileReadPastTheDeadlineIsNamedInTheNote) {
  const std::int64_t refusing = WriteFarSymbolFile("far.sym");
  ASSERT_GT(refusing, 0);
  WriteFile(Disk("far.bmp"), Rgb3x2());
  // (The read is not cut short at the deadline; a quarter of it lies well
  // inside any one read.)
  files::OpenDeadlineNanos = refusing / 4;
  const std::int16_t next = NextWinIdx;
  const int refusals = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
  Open(Cp("far.bmp"));
  EXPECT_EQ(NextWinIdx, next);
  EXPECT_EQ(Forms.at(static_cast<std::size_t>(next)), nullptr);
  EXPECT_EQ(MessageBoxes(kRefusedTitle), refusals + 1);
  EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
  EXPECT_EQ(StatusLineShown(), J("記号ファイル far.sym は読み込みに時間がかかりすぎるため開けません"));
  EXPECT_FALSE(vplat::PastCpuDeadline());
}
