// Opening symbol files that announce more than they hold, opening with too
// little memory, the work file of an open that is refused, the window number
// asked before the open's deadline, and the note of a file too slow to open.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "files/files.h"
#include "fontwin/render_state.h"
#include "platform/core/cp932.h"
#include "platform/core/cputime.h"
#include "program_fixture.h"
#include "tests/support/heavy_lists.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致
const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";                             // 禁止

using progstart::kPlainBuild;

class SymbolOpen : public FilesProgram {
 protected:
  // A file of 2 GB, a few KB on disk, whose record announces all of it behind
  // itself as the list of one character.
  void WriteSparseSymbolFile(const std::string& name, int count = 1) {
    FontWindowRecord rec = RecordFor({}, count, kTypeText);
    rec.ListBytes = std::numeric_limits<std::int32_t>::max();
    WriteFile(Disk(name), FileOf(rec, {}));
    fs::resize_file(Disk(name), kFontWindowRecordBytes + static_cast<std::uintmax_t>(rec.ListBytes));
  }
  // A symbol file of one character that any open takes.
  void WriteGoodSymbolFile(const std::string& name) {
    const Bytes list = TextElementBytes("x", 0, 0, 11, 14);
    WriteFile(Disk(name), FileOf(RecordFor(list, 1, kTypeText), list));
  }
  // Runs `body` in a child process of this test (the program started anew in
  // it) and expects it to end with exit code 0; what it prints on its
  // standard error is shown when it does not.
  static void InChild(const std::function<int()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(body()), testing::ExitedWithCode(0), "");
  }
};

}  // namespace

// The record announces 2 GB of list for one character: the file is refused
// from its record, with nothing of the list read, in a small part of the
// processor time an open may take and without the memory the list would
// need; the picture beside it opens as its own window.
TEST_F(SymbolOpen, AListAnnouncedBeyondWhatItsElementsCanBeIsRefusedUnread) {
  WriteSparseSymbolFile("pic.sym");
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  InChild([this] {
    const bool peakRead = progstart::ResetResidentPeak();
    const std::int64_t before = progstart::StatusBytes("VmRSS");
    const std::int64_t cpu = vplat::ThreadCpuNanos();
    const std::int16_t next = NextWinIdx;
    Open(Cp("pic.sym"));
    const std::int64_t used = vplat::ThreadCpuNanos() - cpu;
    const std::int64_t grew = progstart::StatusBytes("VmHWM") - before;
    std::fprintf(stderr, "open: %lld ns of processor time, peak %lld bytes above the start\n",
                 static_cast<long long>(used), static_cast<long long>(grew));
    if (NextWinIdx != next) return 1;
    if (used > files::kOpenDeadlineNanos / (kPlainBuild ? 30 : 3)) return 2;
    if (kPlainBuild && peakRead && grew > (std::int64_t{16} << 20)) return 3;
    return 0;
  });
  // The picture beside it, as beside any damaged symbol file.
  const std::int16_t next = NextWinIdx;
  Open(Cp("pic.bmp"));
  ASSERT_EQ(NextWinIdx, next + 1);
  EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(next)).TypeBits, kTypeBitmap);
  EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(next)).ListBytes, 24 + 3 * 3 * 2);
  EXPECT_EQ(StatusLineShown(), J("記号ファイル pic.sym を使えません：記録が壊れています"));
  Close(next);
}

// With a small address space the same open is refused as before and the
// program goes on; a symbol file whose list the memory left cannot hold is
// refused for that, and the picture beside it opens; a picture too large for
// it does not end the program either; files opened afterwards open.
TEST_F(SymbolOpen, WithLittleMemoryAnOpenIsRefusedAndTheProgramGoesOn) {
  if (!kPlainBuild) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit leaves";
  WriteSparseSymbolFile("pic.sym");
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  // An older symbol file of a picture of 3000 x 3000, 36 MB, beside a picture.
  const Bytes old = ImageElementBytes(3000, 3000, 4, {1, 2, 3, 0});
  WriteFile(Disk("big.sym"), FileOf(RecordFor(old, 1, kTypeBitmap, 0), old));
  WriteFile(Disk("big.bmp"), Rgb3x2());
  // A 24-bit BMP of 6000 x 6000, its pixels a hole.
  BmpSpec huge;
  huge.width = 6000;
  huge.height = 6000;
  huge.rowBytes = 0;
  Bytes head = BmpBytes(huge);
  const std::uint32_t fileBytes = 54 + 6000 * 18000;
  std::memcpy(head.data() + 2, &fileBytes, 4);
  WriteFile(Disk("huge.bmp"), head);
  fs::resize_file(Disk("huge.bmp"), fileBytes);
  WriteGoodSymbolFile("good.sym");
  InChild([this] {
    rlimit small{};
    const auto room = static_cast<rlim_t>(progstart::StatusBytes("VmSize") + (std::int64_t{40} << 20));
    small.rlim_cur = small.rlim_max = room;
    if (setrlimit(RLIMIT_AS, &small) != 0) return 10;
    std::int16_t next = NextWinIdx;
    Open(Cp("pic.bmp"));
    if (NextWinIdx != next + 1 || WinRec.at(static_cast<std::size_t>(next)).TypeBits != kTypeBitmap) return 1;
    if (StatusLineShown() != J("記号ファイル pic.sym を使えません：記録が壊れています")) return 2;
    next = NextWinIdx;
    Open(Cp("big.bmp"));
    if (NextWinIdx != next + 1 || WinRec.at(static_cast<std::size_t>(next)).TypeBits != kTypeBitmap) return 3;
    if (StatusLineShown() != J("記号ファイル big.sym を使えません：メモリーが確保出来ません")) {
      std::fprintf(stderr, "status: %s\n", vplat::Cp932ToUtf8(StatusLineShown()).c_str());
      return 4;
    }
    next = NextWinIdx;
    Open(Cp("huge.bmp"));
    if (NextWinIdx != next && NextWinIdx != next + 1) return 5;
    if (NextWinIdx == next && (ListBytesOf(WinRec.at(static_cast<std::size_t>(next)), 0) != nullptr ||
                               Forms.at(static_cast<std::size_t>(next)) != nullptr))
      return 6;
    next = NextWinIdx;
    Open(Cp("good.sym"));
    if (NextWinIdx != next + 1 || WinRec.at(static_cast<std::size_t>(next)).ElementCount != 1) return 7;
    return 0;
  });
}

// The drawing of a symbol file ends in the capture, which writes the work
// file: whatever the deadline, an open that is refused leaves no work file,
// also where the deadline passes after the capture has written it.
TEST_F(SymbolOpen, ARefusedOpenLeavesNoWorkFileAtAnyDeadline) {
  // Two bars 2000 x 2000 apart: a picture of 12 MB.
  progstart::HeavyList bars;
  TextElement bar{};
  SetTextField(bar.Text, "-");
  bar.FontSize = 22.0f;
  bars.Add(progstart::TextElementRecord(progstart::TextHeader(0, 0, 10, 1, kKindHorizontalBar, 1), bar));
  bars.Add(progstart::TextElementRecord(progstart::TextHeader(2000, 2000, 10, 1, kKindHorizontalBar, 1), bar));
  WriteFile(Disk("bars.sym"), files::SymbolFileBytes(RecordFor(bars.bytes, bars.count, kTypeText), bars.bytes.data(),
                                                     bars.bytes.size()));
  const fs::path work = Disk("wkkk&oo1&.bmp");
  int refused = 0, refusedAfterCapture = 0, opened = 0;
  for (std::int64_t deadline = 500'000; opened < 3 && deadline < 20 * files::kOpenDeadlineNanos;
       deadline += std::max<std::int64_t>(500'000, deadline / 10)) {
    SCOPED_TRACE(std::to_string(deadline) + " ns");
    files::OpenDeadlineNanos = deadline;
    const std::int16_t next = NextWinIdx;
    const std::uint64_t writes = WorkFileWrites;
    Open(Cp("bars.sym"));
    if (NextWinIdx == next + 1) {
      ++opened;
      Close(next);
      fs::remove(work);
      continue;
    }
    ASSERT_EQ(NextWinIdx, next);
    ++refused;
    if (WorkFileWrites != writes) ++refusedAfterCapture;
    EXPECT_FALSE(fs::exists(work));
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(refusedAfterCapture, 0);  // the sweep reached deadlines that pass during the capture
  EXPECT_EQ(opened, 3);
}

// Without a window number free, the user is told so before any deadline of
// the open starts, and nothing else happens: no file is read.
TEST_F(SymbolOpen, WithoutAWindowNumberTheMessageComesBeforeTheDeadline) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  WriteGoodSymbolFile("pic.sym");
  WriteFile(Disk("alone.bmp"), Rgb3x2());
  WriteGoodSymbolFile("own.sym");
  const std::int16_t kept = NextWinIdx;
  NextWinIdx = static_cast<std::int16_t>(kFontWinLimit);
  files::OpenDeadlineNanos = 1;  // any deadline running is past at once
  std::vector<bool> pastWhileShown;
  vforms::SetUnattended(false);
  vforms::Runners().messageBox = [&pastWhileShown](HWND, const std::string&, const std::string&, UINT) {
    pastWhileShown.push_back(vplat::PastCpuDeadline());
    return vforms::IDOK;
  };
  for (const char* name : {"pic.bmp", "alone.bmp", "own.sym"}) {
    SCOPED_TRACE(name);
    pastWhileShown.clear();
    const int refusedBoxes = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
    Open(Cp(name));
    EXPECT_EQ(pastWhileShown, std::vector<bool>{false});
    EXPECT_EQ(MessageBoxes(kRefusedTitle), refusedBoxes + 1);
    EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
    EXPECT_EQ(NextWinIdx, kFontWinLimit);
  }
  vforms::Runners().messageBox = nullptr;
  vforms::SetUnattended(true);
  NextWinIdx = kept;
}

// The note of a file too slow to open names the file that took the time and
// calls it what it is: a symbol file opened itself is one, whatever the
// letter case of its extension; so is the symbol file beside a picture,
// read first (named as the disk spells it); a picture alone is a picture.
// The message says the same, whichever file it was.
TEST_F(SymbolOpen, TheTooSlowNoteNamesTheFileThatTookTheTime) {
  WriteGoodSymbolFile("own.sym");
  WriteGoodSymbolFile("UPPER.SYM");
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  WriteGoodSymbolFile("pic.sym");
  WriteFile(Disk("Case.bmp"), Rgb3x2());
  WriteGoodSymbolFile("Case.SYM");
  WriteFile(Disk("alone.bmp"), Rgb3x2());
  // A symbol file the reader refuses (cut short), read past the deadline.
  WriteFile(Disk("cut.bmp"), Rgb3x2());
  WriteGoodSymbolFile("cut.sym");
  fs::resize_file(Disk("cut.sym"), fs::file_size(Disk("cut.sym")) - 1);
  files::OpenDeadlineNanos = 1;  // every open is too slow
  struct Case {
    const char* name;
    const char* note;
  } cases[] = {
      {"own.sym", "記号ファイル own.sym は読み込みに時間がかかりすぎるため開けません"},
      {"UPPER.SYM", "記号ファイル UPPER.SYM は読み込みに時間がかかりすぎるため開けません"},
      {"pic.bmp", "記号ファイル pic.sym は読み込みに時間がかかりすぎるため開けません"},
      {"Case.bmp", "記号ファイル Case.SYM は読み込みに時間がかかりすぎるため開けません"},
      {"cut.bmp", "記号ファイル cut.sym は読み込みに時間がかかりすぎるため開けません"},
      {"alone.bmp", "画像 alone.bmp は読み込みに時間がかかりすぎるため開けません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int16_t next = NextWinIdx;
    const int refusedBoxes = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
    Open(Cp(c.name));
    EXPECT_EQ(NextWinIdx, next);
    EXPECT_EQ(StatusLineShown(), J(c.note));
    EXPECT_EQ(MessageBoxes(kRefusedTitle), refusedBoxes + 1);
    EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
  }
}

// A picture beside a symbol file of 9,000 characters opens from the symbol
// file with a few read calls: the list is read through one buffer, not a call
// for every element's header and another for its payload.
TEST_F(SymbolOpen, ALongSymbolFileIsReadInFewCalls) {
  Bytes list;
  for (int i = 0; i < 9000; ++i) {
    const Bytes e = TextElementBytes("x", (i % 100) * 12, (i / 100) * 15, 11, 14);
    list.insert(list.end(), e.begin(), e.end());
  }
  WriteFile(Disk("long.bmp"), Rgb3x2());
  WriteFile(Disk("long.sym"), FileOf(RecordFor(list, 9000, kTypeText), list));
  const std::int16_t next = NextWinIdx;
  const std::uint64_t before = vplat::ReadCallsMade();
  Open(Cp("long.bmp"));
  const std::uint64_t reads = vplat::ReadCallsMade() - before;
  EXPECT_EQ(NextWinIdx, next + 1);
  EXPECT_EQ(WinRec[next].ElementCount, 9000);
  EXPECT_LE(reads, 100u);
  std::fprintf(stderr, "open of a picture beside 9,000 elements: %llu read calls\n",
               static_cast<unsigned long long>(reads));
}
