// Opens that run out of memory part way: each allocation on the road of an
// open (operator new, the program's heaps and file buffers) is made to fail
// in turn. Each such open either makes the same window as without the
// failure, or is refused for memory, in the message and the status bar, and
// leaves the window table, the window count, the forms, the screen and the
// memory as they were before it.
#include <png.h>

#include <functional>
#include <string>
#include <vector>

#include "editing/clipboard.h"
#include "editing/menu.h"
#include "ground/state.h"
#include "platform/desktop/desktop.h"
#include "program_fixture.h"
#include "tests/platform/imgconv/codec_files.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/heavy_lists.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致
const std::string kRefusedTitle = "\x8B\xD6\x8E\x7E";                             // 禁止
constexpr char kWorkFile[] = "wkkk&oo1&.bmp";

// What a refused open must leave as it was.
struct Table {
  std::int16_t next, current, windows, recentCount, slots, nameSeq, autoRedraw;
  std::array<std::int16_t, kListSize> recent;
  std::string caption;
  int children;

  static Table Now() {
    Table t{};
    t.next = NextWinIdx;
    t.current = CurWin;
    t.windows = WinCount;
    t.recentCount = FontRecentCount;
    t.recent = FontRecent;
    t.slots = SourceFileCount;
    t.nameSeq = FileNameSeq;
    t.autoRedraw = AutoRedrawPending;
    t.caption = Forms[kMainForm]->Caption();
    t.children = 0;
    for (int n = kFirstFontWin; n < kFontWinLimit; ++n)
      if (Forms[static_cast<std::size_t>(n)] != nullptr && Forms[static_cast<std::size_t>(n)]->Exists()) ++t.children;
    return t;
  }
};

class NoMemoryOpen : public FilesProgram {
 protected:
  void TearDown() override {
    progstart::AllocationFaults::Disarm();
    FilesProgram::TearDown();
  }

  // The window an open made, for comparing.
  struct Made {
    Bytes list;
    std::string name;
  };
  static Made MadeWindow() {
    const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(CurWin));
    return {ListOf(CurWin, 0), std::string(rec.FileName, strnlen(rec.FileName, sizeof rec.FileName))};
  }
  static void Discard() {
    editing::DiscardFontWindow(CurWin);
    vplat::ClearEventLog();
    vforms::ClearUiLog();
  }

  // Opens `name` with each allocation of its road failing in turn; `made`
  // are the windows the open may make (the first that of an open with all
  // its memory). Returns how many of the opens were refused.
  int OpenFailingEachAllocation(const std::string& name, std::vector<Made>& made) {
    // An open with all its memory, once to have the font layer and the
    // image library hold what they keep, then counting its allocations.
    Open(Cp(name));
    made.insert(made.begin(), MadeWindow());
    Discard();
    const std::string path = Cp(name);
    progstart::AllocationFaults::Arm(0);
    Open(path);
    const long count = progstart::AllocationFaults::Disarm();
    EXPECT_EQ(MadeWindow().list, made[0].list);
    Discard();
    EXPECT_GT(count, 10);
    const std::int64_t heldAtFirst = progstart::HeldBytes();
    int refused = 0;
    for (long k = 1; k <= 2 * count; ++k) {
      SCOPED_TRACE(name + ": allocation " + std::to_string(k) + " of " + std::to_string(count) + " fails");
      const Table before = Table::Now();
      const int boxes = MessageBoxes(kRefusedTitle), mismatches = MessageBoxes(kMismatch);
      const std::string path = Cp(name);
      fs::remove(Disk(kWorkFile));  // the last window's, which went with it
      progstart::AllocationFaults::Arm(k);
      try {
        Open(path);
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "the failure left the open";
      }
      const bool failed = progstart::AllocationFaults::Failed();
      progstart::AllocationFaults::Disarm();
      EXPECT_EQ(MessageBoxes(kMismatch), mismatches);
      EXPECT_TRUE(files::ImageRows.Empty());
      EXPECT_TRUE(Bmp[20].Empty());
      EXPECT_TRUE(Bmp[21].Empty());
      // (How many allocations an open takes varies a little with what the
      // opens before it left in the caches; one that needed fewer than k
      // made its window.)
      if (!failed) {
        EXPECT_NE(NextWinIdx, before.next);
      }
      if (NextWinIdx != before.next) {
        // A window made is one of those the open may make, whole.
        const Made m = MadeWindow();
        bool known = false;
        for (const Made& w : made) known = known || (m.list == w.list && m.name == w.name);
        EXPECT_TRUE(known) << "a window of " << m.list.size() << " list bytes named " << m.name;
        // Its file is the window's source (in a slot the record can hold
        // only up to the 255th).
        EXPECT_EQ(SourceFileCount, before.slots + 1);
        EXPECT_EQ(SourceFiles.at(static_cast<std::size_t>(before.slots)), path);
        EXPECT_EQ(WinCount, before.windows + 1);
        Discard();
        // Its number, source slot and place in the recent list are had
        // again: the opens of this test would use them all up.
        WinRec.at(static_cast<std::size_t>(before.next)) = FontWindowRecord{};
        NextWinIdx = before.next;
        SourceFileCount = before.slots;
        FontRecent = before.recent;
        FontRecentCount = before.recentCount;
        if (!failed) break;
        continue;
      }
      ++refused;
      const Table after = Table::Now();
      EXPECT_EQ(after.current, before.current);
      EXPECT_EQ(after.windows, before.windows);
      EXPECT_EQ(after.caption, before.caption);
      EXPECT_EQ(after.recentCount, before.recentCount);
      EXPECT_EQ(after.recent, before.recent);
      EXPECT_EQ(after.slots, before.slots);
      // The next window still gets the generated name and the auto-redraw
      // it would have had.
      EXPECT_EQ(after.nameSeq, before.nameSeq);
      EXPECT_EQ(after.autoRedraw, before.autoRedraw);
      EXPECT_EQ(after.children, before.children);
      EXPECT_EQ(Forms.at(static_cast<std::size_t>(before.next)), nullptr);
      EXPECT_EQ(FormHwnd.at(static_cast<std::size_t>(before.next)), 0u);
      const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(before.next));
      EXPECT_EQ(+rec.TypeBits, 0);
      EXPECT_EQ(+rec.ElementCount, 0);
      EXPECT_EQ(+rec.ListBytes, 0);
      EXPECT_EQ(+rec.States[0].ListHeap, 0);
      EXPECT_EQ(+rec.States[1].ListHeap, 0);
      EXPECT_FALSE(fs::exists(Disk(kWorkFile)));
      EXPECT_EQ(MessageBoxes(kRefusedTitle), boxes + 1);
      // (Without the file's name where its name was what could not be had.)
      const std::string note = StatusLineShown();
      if (note != J("メモリーが確保出来ません。")) {
        EXPECT_EQ(note, J("画像 ") + name + J(" を開くメモリーが確保出来ません"));
      }
      EXPECT_TRUE(vplat::Screen().px == vplat::RepaintedScreen().px) << "the screen is not the windows'";
      vplat::ClearEventLog();
      vforms::ClearUiLog();
      EXPECT_LT(progstart::HeldBytes() - heldAtFirst, std::int64_t{4} << 20)
          << (progstart::HeldBytes() - heldAtFirst) / 1024 << " KB more held than before the first";
      if (HasFailure()) break;  // one allocation's report is enough
    }
    return refused;
  }
};

}  // namespace

// A photograph, a PNG and a GIF through the image library and the work BMP,
// and a symbol file of many characters beside its picture.
TEST_F(NoMemoryOpen, AnOpenRefusedForMemoryAtAnyStepLeavesEverythingAsItWas) {
  testimg::Rgb expected;
  WriteFile(Disk("photo.jpg"), testimg::MakeJpeg(testimg::Photo(400, 300), testimg::JpegKind::Baseline, 90));
  WriteFile(Disk("flat.png"), testimg::MakePng(testimg::PngSpec{PNG_COLOR_TYPE_RGB, 8}, 300, 200, expected));
  WriteThroughLibrary("pic.gif", "DIBtoGIF");
  // 48 characters over some 1200 x 330 pixels.
  progstart::HeavyList chars;
  for (int i = 0; i < 48; ++i)
    chars.Add(TextElementBytes(std::string(1, static_cast<char>('a' + i % 26)), i % 12 * 100, i / 12 * 90, 40, 60));
  WriteFile(Disk("eq.bmp"), Rgb3x2());
  // BMPs whose rows are read through the graphics layer's bitmaps.
  WriteFile(Disk("rle.bmp"), Rle8Bmp());
  BmpSpec palette;
  palette.bits = 8;
  palette.width = 40;
  palette.height = 30;
  WriteFile(Disk("palette.bmp"), BmpBytes(palette, Bytes(40 * 30, 1), {0, 0x336699}));
  WriteFile(Disk("eq.sym"), FileOf(RecordFor(chars.bytes, chars.count, kTypeText), chars.bytes));
  struct Case {
    const char* name;
    std::vector<Made> alsoMade;
  } cases[] = {{"photo.jpg", {}}, {"flat.png", {}},    {"pic.gif", {}},
               {"eq.bmp", {}},    {"rle.bmp", {}},     {"palette.bmp", {}}};
  // The symbol file refused for memory gives way to its picture.
  cases[3].alsoMade.push_back({Bytes{}, "eq.bmp"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Made> made = c.alsoMade;
    if (!made.empty()) {
      // The picture's own window.
      fs::rename(Disk("eq.sym"), Disk("eq.sym.aside"));
      Open(Cp(c.name));
      made[0] = MadeWindow();
      Discard();
      fs::rename(Disk("eq.sym.aside"), Disk("eq.sym"));
    }
    EXPECT_GT(OpenFailingEachAllocation(c.name, made), 0);
    if (HasFailure()) break;
  }
}

// A save as PNG or as BMP over a file of that name, beside its symbol file,
// with each allocation of its road failing in turn: the program goes on; a
// save that fails says so, for memory where memory failed it, and the files
// saved over are as they were or whole new ones.
TEST_F(NoMemoryOpen, ASaveThatRunsOutOfMemoryFailsSayingSoAndKeepsTheFiles) {
  WriteFile(Disk("photo.jpg"), testimg::MakeJpeg(testimg::Photo(400, 300), testimg::JpegKind::Baseline, 90));
  Open(Cp("photo.jpg"));
  const int win = CurWin;
  const std::string kSaveFailed = J("保存の失敗");
  for (const char* name : {"out.png", "out.bmp"}) {
    SCOPED_TRACE(name);
    const std::string target = Cp(name);
    SaveAs(win, target);
    const Bytes picture = ReadFile(Disk(name)), sym = ReadFile(Disk("out.SYM"));
    ASSERT_GT(picture.size(), 1000u);
    ASSERT_GT(sym.size(), 243u);
    // The dialog starts from another name, as after a save of another file:
    // a failure before the name is chosen does not name that file.
    const std::string before = Cp("before.png");
    const Bytes old = {'o', 'l', 'd'};
    long count = 0;
    for (long k = 0;; ++k) {
      SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(count) + " fails");
      WriteFile(Disk(name), old);
      WriteFile(Disk("out.SYM"), old);
      SavePath = before;
      CurWin = static_cast<std::int16_t>(win);
      CaptureWindowBitmapToSave();
      vforms::AnswerFile(vforms::AnswerKind::SaveFile, target);
      vforms::AnswerMessageBox(vforms::IDYES);
      const int failures = MessageBoxes(kSaveFailed);
      std::string told;
      progstart::AllocationFaults::Arm(k);
      try {
        files::SaveFontWindowAs();
      } catch (const std::bad_alloc&) {
        ADD_FAILURE() << "the failure left the save";
      }
      const bool failed = progstart::AllocationFaults::Failed();
      const long used = progstart::AllocationFaults::Disarm();
      Bmp[18].Release();
      if (k == 0) count = used;
      for (const auto& r : vforms::UiLog())
        if (r.kind == "messagebox" && r.Get("title") == kSaveFailed) told = r.Get("text");
      const Bytes nowPicture = ReadFile(Disk(name)), nowSym = ReadFile(Disk("out.SYM"));
      EXPECT_TRUE(nowPicture == old || nowPicture == picture);
      EXPECT_TRUE(nowSym == old || nowSym == sym);
      for (const auto& e : fs::directory_iterator(Disk(""))) {
        EXPECT_EQ(e.path().filename().string().find("~part"), std::string::npos) << e.path();
      }
      if (!failed) {
        EXPECT_EQ(MessageBoxes(kSaveFailed), failures);
        EXPECT_TRUE(nowPicture == picture && nowSym == sym);
        if (k > 0) break;
        continue;
      }
      if (nowPicture != picture || nowSym != sym) {
        EXPECT_EQ(MessageBoxes(kSaveFailed), failures + 1);
        EXPECT_NE(told.find(J("メモリーが確保出来ません")), std::string::npos) << told;
      }
      EXPECT_EQ(told.find(before), std::string::npos) << told;
      vforms::ClearUiLog();
      vplat::ClearEventLog();
      if (HasFailure()) break;
    }
    EXPECT_GT(count, 10);
  }
}

// A clipboard bitmap pasted as a window with each allocation of its road
// failing in turn: the window is made whole, or nothing of it stays and the
// user is told there was not the memory.
TEST_F(NoMemoryOpen, APasteThatRunsOutOfMemoryLeavesEverythingAsItWas) {
  constexpr int kW = 300, kH = 200;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(kW) * kH);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  vforms::Picture pic = vforms::Picture::New(kW, kH);
  pic.SetPixels(px);
  ASSERT_TRUE(vforms::OpenClipboard(0));
  vforms::EmptyClipboard();
  vforms::SetClipboardData(vforms::CF_BITMAP, pic.Detach());
  vforms::CloseClipboard();
  // The menu's paste, once it has found the clipboard's kind.
  editing::ProbeClipboardFormat();
  auto paste = [] { editing::PasteAsFontWindow(); };
  paste();
  const Bytes list = ListOf(CurWin, 0);
  ASSERT_EQ(list.size(), 24u + 3u * kW * kH);
  Discard();
  const std::int64_t heldAtFirst = progstart::HeldBytes();
  int refused = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
    const Table before = Table::Now();
    const int boxes = MessageBoxes(kRefusedTitle);
    progstart::AllocationFaults::Arm(k);
    try {
      paste();
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "the failure left the paste";
    }
    const bool failed = progstart::AllocationFaults::Failed();
    progstart::AllocationFaults::Disarm();
    EXPECT_TRUE(files::ImageRows.Empty());
    if (NextWinIdx != before.next) {
      EXPECT_TRUE(ListOf(CurWin, 0) == list);
      EXPECT_EQ(WinCount, before.windows + 1);
      Discard();
      WinRec.at(static_cast<std::size_t>(before.next)) = FontWindowRecord{};
      NextWinIdx = before.next;
      FontRecent = before.recent;
      FontRecentCount = before.recentCount;
      if (!failed) break;
      continue;
    }
    ++refused;
    const Table after = Table::Now();
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.caption, before.caption);
    EXPECT_EQ(after.recentCount, before.recentCount);
    EXPECT_EQ(after.nameSeq, before.nameSeq);
    EXPECT_EQ(after.autoRedraw, before.autoRedraw);
    EXPECT_EQ(after.children, before.children);
    EXPECT_EQ(Forms.at(static_cast<std::size_t>(before.next)), nullptr);
    const FontWindowRecord& rec = WinRec.at(static_cast<std::size_t>(before.next));
    EXPECT_EQ(+rec.ElementCount, 0);
    EXPECT_EQ(+rec.ListBytes, 0);
    EXPECT_EQ(+rec.States[0].ListHeap, 0);
    EXPECT_EQ(MessageBoxes(kRefusedTitle), boxes + 1);
    EXPECT_TRUE(vplat::Screen().px == vplat::RepaintedScreen().px) << "the screen is not the windows'";
    vplat::ClearEventLog();
    vforms::ClearUiLog();
    EXPECT_LT(progstart::HeldBytes() - heldAtFirst, std::int64_t{4} << 20);
    if (HasFailure()) break;
  }
  EXPECT_GT(refused, 0);
}

namespace {

// The program's own address space (where its heaps and mapped files live)
// taken for a while by views of a sparse file, leaving one hole of `leave`
// bytes (and the scraps smaller than 64 KB): what an open then maps or
// allocates beyond that fails for want of memory, as under a tight limit.
class AddressSpaceTaken {
 public:
  AddressSpaceTaken(const std::string& cp932File, DWORD leave) {
    file_ = vplat::CreateFileA(cp932File.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, 0);
    constexpr DWORD kLargest = 1u << 30;
    mapping_ = vplat::CreateFileMappingA(file_, nullptr, PAGE_READWRITE, 0, kLargest, nullptr);
    const DWORD hole = leave == 0 ? 0 : vplat::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, leave);
    for (DWORD size = kLargest; size >= (1u << 12); size /= 2)
      while (const DWORD v = vplat::MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, size)) views_.push_back(v);
    if (hole != 0) vplat::UnmapViewOfFile(hole);
  }
  ~AddressSpaceTaken() {
    for (const DWORD v : views_) vplat::UnmapViewOfFile(v);
    vplat::CloseHandle(mapping_);
    vplat::CloseHandle(file_);
  }
  AddressSpaceTaken(const AddressSpaceTaken&) = delete;
  AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;
  bool Taken() const { return mapping_ != 0 && views_.size() > 10; }

 private:
  HANDLE file_ = 0, mapping_ = 0;
  std::vector<DWORD> views_;
};

}  // namespace

// Where an open finds no room to map its file, to keep its lists, or to map
// the work file its drawing is captured in, the user is told that there was
// not the memory, never that the file is of the wrong kind or that the work
// file cannot be written.
TEST_F(NoMemoryOpen, WithoutRoomToMapItsFilesAnOpenSaysItHasNotTheMemory) {
  const std::string kWorkFileError = J("作業ファイルを書けません。");
  WriteFile(Disk("photo.jpg"), testimg::MakeJpeg(testimg::Photo(200, 150), testimg::JpegKind::Baseline, 90));
  BmpSpec rgb;
  rgb.width = 300;
  rgb.height = 200;
  WriteFile(Disk("rgb.bmp"), BmpBytes(rgb, Bytes(900 * 200, 7)));
  // A list of some 200 KB, more than the scraps of the address space left.
  progstart::HeavyList many;
  while (many.bytes.size() < (200u << 10)) many.Add(TextElementBytes("x", 0, 0, 11, 14));
  WriteFile(Disk("many.sym"), FileOf(RecordFor(many.bytes, many.count, kTypeText), many.bytes));
  // Two characters 600 x 400 pixels apart: a work file of some 750 KB.
  progstart::HeavyList apart;
  apart.Add(TextElementBytes("x", 0, 0, 11, 14));
  apart.Add(TextElementBytes("y", 600, 400, 11, 14));
  WriteFile(Disk("apart.sym"), FileOf(RecordFor(apart.bytes, apart.count, kTypeText), apart.bytes));
  const struct {
    const char* name;
    DWORD leave;  // room left in the address space
    bool window;  // the open still makes its window
  } cases[] = {
      {"photo.jpg", 0, false},         // its header cannot be read
      {"rgb.bmp", 0, false},           // the BMP cannot be mapped
      {"many.sym", 0, false},          // no room for its list
      {"apart.sym", 16u << 10, true},  // the work file cannot be mapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int16_t next = NextWinIdx;
    vforms::ClearUiLog();
    {
      AddressSpaceTaken taken(Cp("space.bin"), c.leave);
      ASSERT_TRUE(taken.Taken());
      Open(Cp(c.name));
    }
    fs::remove(Disk("space.bin"));
    EXPECT_EQ(MessageBoxes(kMismatch), 0);
    EXPECT_EQ(MessageBoxes(J("ファイルエラー")), 0);
    EXPECT_EQ(MessageBoxes(kRefusedTitle), 1);
    ASSERT_FALSE(vforms::UiLog().empty());
    EXPECT_EQ(vforms::UiLog().back().Get("text"), J("メモリーが確保出来ません。"));
    EXPECT_EQ(NextWinIdx != next, c.window);
    if (NextWinIdx != next) Discard();
  }
}
