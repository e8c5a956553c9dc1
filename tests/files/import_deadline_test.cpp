// The open's deadline over the last steps of a picture's import: the work
// BMP's write, its read-back into the window's first list, and the window
// made and painted once the rows are in. The deadline is stepped over the
// whole import of one picture; at every step the open either makes the whole
// window or is refused as too slow with nothing of it left, and a refusal
// comes soon after its deadline, wherever the deadline falls.
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "platform/core/cputime.h"
#include "platform/core/eventlog.h"
#include "program_fixture.h"
#include "tests/support/cpu_bound.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致
const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";                             // 禁止
constexpr char kWorkFile[] = "wkkk&oo1&.bmp";
// How far past its deadline a refused open may have run: the step of work
// under way when it passed and the refusal (many times that in the
// sanitizer's build, which does the same work many times slower).
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t kPastDeadlineNanos = 20 * std::int64_t{100'000'000};
#else
constexpr std::int64_t kPastDeadlineNanos = 100'000'000;
#endif

// What became of the work file during one open, from the folder's inotify
// events: written whole (closed after writing), then opened again (mapped to
// be read back), and removed.
struct WorkFileEvents {
  bool written = false;
  bool readBack = false;
  bool removed = false;
};

class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_DELETE);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // The events of the work file since the last call.
  WorkFileEvents Take() {
    WorkFileEvents e;
    alignas(inotify_event) char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        if (ev->len > 0 && std::string(ev->name) == kWorkFile) {
          if (ev->mask & IN_CLOSE_WRITE) e.written = true;
          if ((ev->mask & IN_OPEN) && e.written) e.readBack = true;
          if (ev->mask & IN_DELETE) e.removed = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return e;
  }

 private:
  int fd_;
};

class ImportDeadline : public FilesProgram {
 protected:
  void TearDown() override {
    files::OpenDeadlineNanos = files::kOpenDeadlineNanos;
    FilesProgram::TearDown();
  }
};

}  // namespace

// A flat 3000 x 2000 PNG decodes quickly beside its 18 MB work BMP, whose
// write and read-back take a good share of the import, and the window's
// making and painting another. Stepped over the processor time of the whole
// open, the deadline falls in each: every refused step leaves no window, no
// element storage, no source-file slot and no work file, and shows the
// message with the status bar's note; at least one refusal came after the
// work BMP was written whole and opened to be read back. Every step that
// makes the window makes it whole and painted, and some of them used more
// processor time than their deadline, as the window is made and painted
// outside it. No open runs past its deadline by more than a small part of
// it.
TEST_F(ImportDeadline, SteppedOverAnImportEachStepMakesTheWholeWindowOrLeavesNothing) {
  constexpr int kW = 3000, kH = 2000;
  const Bytes colour = {0x30, 0x60, 0x90};  // red, green, blue
  WriteFile(Disk("flat.png"), FlatPng(kW, kH, 8, 2, false, colour));
  FolderWatch watch(Disk(""));
  ASSERT_TRUE(watch.Ok());
  // The processor time of the whole open with the deadline every open has,
  // the least of a few: the first open of a process pays for more than the
  // open itself (pages, caches), which would make the steps coarse.
  std::int64_t whole = 0, start = 0;
  for (int i = 0; i < 3; ++i) {
    start = vplat::ThreadCpuNanos();
    Open(Cp("flat.png"));
    const std::int64_t took = vplat::ThreadCpuNanos() - start;
    whole = i == 0 ? took : std::min(whole, took);
    ASSERT_NE(Forms.at(static_cast<std::size_t>(CurWin)), nullptr);
    Close(CurWin);
  }
  watch.Take();
  // What the process holds once the opens have warmed the caches: a refused
  // open gives back all it took, its element list (a memory file's mapping)
  // among it.
  const std::int64_t held = progstart::HeldBytes();

  // The steps go on to half as much again as that open took: on a busy
  // machine the same work takes more processor time than it did then.
  constexpr int kSteps = 48;
  int refusedAfterWrite = 0, madePastDeadline = 0, refused = 0, made = 0;
  // The least deadline at which a window was made.
  std::int64_t firstMade = 0;
  auto openWith = [&](std::int64_t deadline) {
    SCOPED_TRACE("deadline " + std::to_string(deadline / 1000) + " us of " + std::to_string(whole / 1000));
    files::OpenDeadlineNanos = deadline;
    const std::int16_t next = NextWinIdx;
    const std::int16_t slots = SourceFileCount;
    const int shown = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
    start = vplat::ThreadCpuNanos();
    Open(Cp("flat.png"));
    const std::int64_t used = vplat::ThreadCpuNanos() - start;
    const WorkFileEvents work = watch.Take();
    EXPECT_FALSE(vplat::PastCpuDeadline());  // the deadline ended with the open
    EXPECT_TRUE(files::ImageRows.Empty());
    if (NextWinIdx == next) {
      ++refused;
      EXPECT_LT(used, deadline + std::max(deadline, kPastDeadlineNanos));
      EXPECT_EQ(MessageBoxes(kRefusedTitle), shown + 1);
      EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
      EXPECT_EQ(Forms.at(static_cast<std::size_t>(next)), nullptr);
      EXPECT_EQ(SourceFileCount, slots);
      EXPECT_EQ(ListBytesOf(WinRec.at(static_cast<std::size_t>(next)), 0), nullptr);
      EXPECT_EQ(ListBytesOf(WinRec.at(static_cast<std::size_t>(next)), 1), nullptr);
      EXPECT_FALSE(fs::exists(Disk(kWorkFile)));
      EXPECT_EQ(StatusLineShown(), J("画像 flat.png は読み込みに時間がかかりすぎるため開けません"));
      EXPECT_LT(progstart::HeldBytes() - held, std::int64_t{4} << 20);
      if (work.readBack) ++refusedAfterWrite;
      return;
    }
    ++made;
    if (firstMade == 0 || deadline < firstMade) firstMade = deadline;
    if (used > deadline) ++madePastDeadline;
    const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
    ASSERT_EQ(+rec.ListBytes, 24 + 3 * kW * kH);
    for (int slot = 0; slot < 2; ++slot) {
      const std::uint8_t* list = ListBytesOf(rec, slot);
      ASSERT_NE(list, nullptr);
      // The first, a middle and the last pixel.
      for (const std::size_t px : {std::size_t{0}, std::size_t{kW} * kH / 2 + 17, std::size_t{kW} * kH - 1}) {
        const std::uint8_t* p = list + 24 + 3 * px;
        EXPECT_EQ(Bytes(p, p + 3), (Bytes{colour[2], colour[1], colour[0]})) << slot << " " << px;
      }
    }
    const vplat::Surface* image = Forms.at(static_cast<std::size_t>(CurWin))->Image();
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, kW);
    ASSERT_EQ(image->height, kH);
    EXPECT_EQ(image->At(kW - 1, kH - 1), 0x306090u);
    EXPECT_EQ(image->At(kW / 2, kH / 2), 0x306090u);
    Close(CurWin);
  };
  for (int step = 1; step <= kSteps * 3 / 2; ++step) openWith(whole * step / kSteps);
  // The read-back is a short stretch just before the window is made: on a
  // busy machine, whose processor time for the same work varies, the steps
  // may all miss it. The deadlines below the first that made the window are
  // then stepped finely, a few rounds at most.
  for (int round = 0; round < 4 && refusedAfterWrite == 0 && firstMade > 0; ++round)
    for (int step = 0; step < 16; ++step) openWith(firstMade - firstMade * (step + 1) / 64);
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 0);
  EXPECT_GT(refusedAfterWrite, 0);
  EXPECT_GT(madePastDeadline, 0);
}

// The window is made and painted outside the open's deadline, once what it
// shows is ready: while it is painted, the thread may work on for longer than
// the deadline without going past it. So for a picture and for a symbol file
// beside its picture.
TEST_F(ImportDeadline, TheWindowIsMadeAndPaintedOutsideTheDeadline) {
  WriteFile(Disk("pic.bmp"), Rgb3x2());
  const Bytes list = TextElementBytes("x", 0, 0, 11, 14);
  WriteFile(Disk("eq.bmp"), Rgb3x2());
  WriteFile(Disk("eq.sym"), FileOf(RecordFor(list, 1, kTypeText), list));
  for (const char* name : {"pic.bmp", "eq.bmp"}) {
    SCOPED_TRACE(name);
    files::OpenDeadlineNanos = 200'000'000;
    const std::int16_t next = NextWinIdx;
    std::vector<bool> pastWhilePainted;
    vplat::SetExposeListener([&](HWND h, const std::vector<RECT>&) {
      if (h != FormHwnd.at(static_cast<std::size_t>(next)) || h == 0 || !pastWhilePainted.empty()) return;
      // Twice the deadline's processor time, then a look at it.
      const std::int64_t until = vplat::ThreadCpuNanos() + 2 * files::OpenDeadlineNanos;
      while (vplat::ThreadCpuNanos() < until) {
      }
      pastWhilePainted.push_back(vplat::PastCpuDeadline());
    });
    Open(Cp(name));
    vplat::SetExposeListener(nullptr);
    ASSERT_EQ(NextWinIdx, next + 1);
    EXPECT_EQ(pastWhilePainted, std::vector<bool>{false});
    Close(next);
  }
}
