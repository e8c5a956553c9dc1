// Opening symbol files whose lists announce far more than an open keeps: the
// older layout's line images, an older picture of 2^28 pixels, a work copy
// holding an image at the reader's bound. Each is opened in a child process
// of the test, a sparse file of gigabytes that holds little on disk, with
// the child's processor time and its peak resident size measured.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "files/files.h"
#include "platform/core/cp932.h"
#include "platform/core/cputime.h"
#include "program_fixture.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;

namespace {

using progstart::kPlainBuild;

class LargeSymbolOpen : public FilesProgram {
 protected:
  // A sparse older-layout file of `count` line images of w x h pixels (4
  // bytes each, all announced), only their headers written.
  void WriteLineImageFile(const std::string& name, int count, int w, int h, std::int16_t version) {
    const std::int64_t each = 24 + std::int64_t{4} * w * h;
    FontWindowRecord rec = RecordFor({}, count, kTypeBitmap, version);
    rec.ListBytes = static_cast<std::int32_t>(each * count);
    WriteFile(Disk(name), FileOf(rec, {}));
    std::fstream out(Disk(name), std::ios::binary | std::ios::in | std::ios::out);
    for (int i = 0; i < count; ++i) {
      const Bytes head = ImageHead(w, h, 4, w, h, (i * 7) % 1000, 0);
      out.seekp(kFontWindowRecordBytes + i * each);
      out.write(reinterpret_cast<const char*>(head.data()), 16);
    }
    out.close();
    fs::resize_file(Disk(name), kFontWindowRecordBytes + static_cast<std::uintmax_t>(rec.ListBytes));
  }
  // A sparse file of one image element, its pixels a hole.
  void WriteImageFile(const std::string& name, const Bytes& head, std::int16_t version) {
    std::int32_t length;
    std::memcpy(&length, head.data() + 1, 4);
    FontWindowRecord rec = RecordFor({}, 1, kTypeBitmap, version);
    rec.ListBytes = length;
    WriteFile(Disk(name), FileOf(rec, head));
    fs::resize_file(Disk(name), kFontWindowRecordBytes + static_cast<std::uintmax_t>(length));
  }
  // Opens `name` in a child process (the program started anew in it): the
  // open makes `windows` windows, within `cpuShare` of the processor time
  // an open may take (a tenth unless given) and with its peak resident size
  // at most `mostGrowth` above where it started; what the child measured is
  // printed.
  static void OpenInChild(const std::string& name, int windows, std::int64_t mostGrowth, int cpuShare = 10) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          const bool peakRead = progstart::ResetResidentPeak();
          const std::int64_t before = progstart::StatusBytes("VmRSS");
          const std::int64_t cpu = vplat::ThreadCpuNanos();
          const std::int16_t next = NextWinIdx;
          Open(name);
          const std::int64_t used = vplat::ThreadCpuNanos() - cpu;
          const std::int64_t grew = progstart::StatusBytes("VmHWM") - before;
          std::fprintf(stderr, "open: %lld ns of processor time, peak %lld bytes above the start\n",
                       static_cast<long long>(used), static_cast<long long>(grew));
          int code = 0;
          if (NextWinIdx != next + windows) code = 1;
          else if (used > (kPlainBuild ? files::kOpenDeadlineNanos / cpuShare : files::OpenDeadlineNanos)) code = 2;
          else if (kPlainBuild && peakRead && grew > mostGrowth) code = 3;
          std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
  }
};

constexpr std::int64_t kMB = std::int64_t{1} << 20;

}  // namespace

// Older files of 1 x 32767 and 32767 x 1 line images (vertical and
// horizontal bars): 2 GB announced, or just within the older list's bound
// (1 GB), a few MB on disk. The first is refused from its record, the
// second once its headers are walked, their pixels passed over; either way
// in a small part of an open's time and memory, and the picture beside it
// opens as the window, with the reason in the status bar.
TEST_F(LargeSymbolOpen, OlderLineImagesAnnouncingGigabytesAreRefusedUnread) {
  struct Case {
    const char* what;
    int count, w, h;
    std::int16_t version;
    const char* reason;
  } cases[] = {
      {"2 GB of vertical bars, version 0", 16381, 1, 32767, 0, "記録が壊れています"},
      {"2 GB of vertical bars, version -1", 16381, 1, 32767, -1, "記録が壊れています"},
      {"1 GB of vertical bars", 8000, 1, 32767, 0, "大きさか位置が範囲外"},
      {"1 GB of horizontal bars", 8000, 32767, 1, -1, "大きさか位置が範囲外"},
  };
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLineImageFile("pic.sym", c.count, c.w, c.h, c.version);
    OpenInChild(Cp("pic.bmp"), 1, 16 * kMB);
    const std::int16_t next = NextWinIdx;
    Open(Cp("pic.bmp"));
    ASSERT_EQ(NextWinIdx, next + 1);
    EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(next)).TypeBits, kTypeBitmap);
    EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(next)).ListBytes, 24 + 3 * 3 * 2);
    EXPECT_EQ(StatusLineShown(), J("記号ファイル pic.sym を使えません：") + J(c.reason));
    Close(next);
    fs::remove(Disk("pic.sym"));
  }
}

// An older picture of 2^28 pixels (16384 x 16384, 1 GB of pixels announced
// and there, as a hole), and a work copy of one image in a box of 1 x 1 of
// 2^28 pixels (the largest the reader's bound admits, 805 MB), of 16000 x
// 16000 (768 MB, within the drawing's bound) and of 8000 x 8000 (192 MB,
// more than an open may hold beside the program in its window): each
// refused from its image's header, nothing of its pixels read.
TEST_F(LargeSymbolOpen, AnImageBeyondAnyDrawingIsRefusedBeforeItsPixelsAreRead) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  WriteImageFile("pic.sym", ImageHead(16384, 16384, 4, 16384, 16384), 0);
  OpenInChild(Cp("pic.bmp"), 1, 16 * kMB);
  for (const int side : {16384, 16000, 8000}) {
    SCOPED_TRACE(side);
    WriteImageFile("WK.SYM", ImageHead(side, side, 3, 1, 1), 1);
    OpenInChild(Cp("WK.SYM"), 0, 16 * kMB);
  }
  const std::int16_t next = NextWinIdx;
  Open(Cp("pic.bmp"));
  ASSERT_EQ(NextWinIdx, next + 1);
  EXPECT_EQ(StatusLineShown(), J("記号ファイル pic.sym を使えません：大きさか位置が範囲外"));
  Close(next);
}

// A work copy of one image of 4000 x 3000 pixels (36 MB) in a box of 100 x
// 100 opens holding its list about twice at its peak (within 2.5 times): as
// read, put where it is kept at once rather than copied as it grows, and in
// the window's first list, whose second is a copy of its pages that the
// drawing writes afresh once the read list has gone.
TEST_F(LargeSymbolOpen, AWorkCopysImageIsHeldTwiceAtMostWhileItOpens) {
  const Bytes image = ImageElementBytes(4000, 3000, 3, {40, 80, 120});
  Bytes list = image;
  ElementHeader hdr = ReadHeaderBytes(list.data());
  hdr.W = hdr.H = 100;
  WriteHeaderBytes(hdr, list.data());
  WriteFile(Disk("WK.SYM"), FileOf(RecordFor(list, 1, kTypeBitmap), list));
  const std::int64_t listBytes = static_cast<std::int64_t>(list.size());
  OpenInChild(Cp("WK.SYM"), 1, listBytes * 5 / 2, 1);
}

// A current-layout file of an element of a type this system has none of (a
// graph element, or no type at all), as long as the list bound lets it be
// (805 MB), its payload a hole, alone or before a character: refused as
// damaged once the list's lengths are walked, its payload passed over
// unread, in a small part of an open's time and memory; the picture beside
// it opens as the window, with the reason in the status bar.
TEST_F(LargeSymbolOpen, AnElementOfUnknownTypeIsRefusedWithoutItsPayloadRead) {
  struct Case {
    const char* what;
    std::uint8_t type;
    bool characterAfter;
  } cases[] = {
      {"a graph element", kTypeGraph, false},
      {"an element of type 0x80, then a character", 0x80, true},
  };
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes character = c.characterAfter ? TextElementBytes("x", 0, 0, 11, 14) : Bytes{};
    const int count = c.characterAfter ? 2 : 1;
    const LongElementFile f = LongElementBefore(c.type, files::LargestAcceptableList(count, 1), character, count);
    WriteFile(Disk("pic.sym"), f.head);
    fs::resize_file(Disk("pic.sym"), f.size - character.size());
    if (!character.empty()) {
      std::ofstream out(Disk("pic.sym"), std::ios::binary | std::ios::app);
      out.write(reinterpret_cast<const char*>(character.data()), static_cast<std::streamsize>(character.size()));
    }
    ASSERT_EQ(fs::file_size(Disk("pic.sym")), f.size);
    OpenInChild(Cp("pic.bmp"), 1, 16 * kMB);
    const std::int16_t next = NextWinIdx;
    Open(Cp("pic.bmp"));
    ASSERT_EQ(NextWinIdx, next + 1);
    EXPECT_EQ(+WinRec.at(static_cast<std::size_t>(next)).TypeBits, kTypeBitmap);
    EXPECT_EQ(StatusLineShown(), J("記号ファイル pic.sym を使えません：要素が記録と合いません"));
    Close(next);
    fs::remove(Disk("pic.sym"));
  }
}
