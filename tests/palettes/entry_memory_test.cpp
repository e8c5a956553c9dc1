// Damaged library entries of gigabytes, hovered: each is judged from its
// record and its elements' headers where it lies in the library, refused
// with nothing of its list held and no work file left, in a small part of a
// second; and a preview that runs out of memory is refused and the program
// goes on.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <new>

#include "fixture.h"
#include "platform/core/cp932.h"
#include "platform/core/cputime.h"
#include "platform/forms/shell.h"
#include "platform/core/fileio.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace palettetest;
namespace fs = std::filesystem;

namespace {

using progstart::kPlainBuild;

class LibraryEntryMemory : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    Forms[kExtPalette]->Show();
    Forms[kExtPalette]->Move(100, 500);
  }
  // A library of one entry of `length` bytes at offset 0, a hole but for its
  // record and `head` (the start of its list).
  void WriteLibrary(const FontWindowRecord& rec, const std::vector<std::uint8_t>& head, std::int64_t length) {
    std::vector<std::uint8_t> bytes(kFontWindowRecordBytes);
    WriteRecordBytes(rec, bytes.data());
    bytes.insert(bytes.end(), head.begin(), head.end());
    const fs::path lib = cwd_.path() / u8"拡張記号ライブラリ";
    std::ofstream(lib, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::resize_file(lib, static_cast<std::uintmax_t>(length));
    ExtIndex[0].offset = 0;
    ExtIndex[0].length = static_cast<std::int32_t>(length);
  }
  // A library of the one entry `e`, whole.
  void WriteEntry(const std::vector<std::uint8_t>& e) {
    FontWindowRecord rec{};
    ReadRecordBytes(e.data(), e.size(), rec);
    WriteLibrary(rec, std::vector<std::uint8_t>(e.begin() + kFontWindowRecordBytes, e.end()),
                 static_cast<std::int64_t>(e.size()));
  }
  static FontWindowRecord Record(int count, std::int16_t version, std::int64_t listBytes) {
    FontWindowRecord rec{};
    rec.TypeBits = kTypeText;
    rec.ElementCount = static_cast<std::int16_t>(count);
    rec.ListBytes = static_cast<std::int32_t>(listBytes);
    rec.Version = version;
    rec.States[0].ContentW = rec.States[0].ContentH = 40;
    return rec;
  }
  static void Hover(int cell) {
    FormIdx = kExtPalette;
    HoverCell = static_cast<std::int16_t>(cell);
    CellX = static_cast<std::int16_t>(48 + 74 * (cell % 8));
    CellY = 48;
    PreviewExtendedSymbol();
  }
  static std::string Status() { return vplat::Cp932ToUtf8(vforms::StatusBarText(StatusHwnd[0], 0)); }
  bool WorkFileLeft() const { return fs::exists(cwd_.path() / "WK.SYM"); }
};

// The descriptors this process holds.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The header of an element: its type, length and box.
std::vector<std::uint8_t> Header(std::uint8_t type, std::int64_t length, int w, int h) {
  ElementHeader hdr{};
  hdr.Type = type;
  hdr.Length = static_cast<std::int32_t>(length);
  hdr.W = static_cast<std::int16_t>(w);
  hdr.H = static_cast<std::int16_t>(h);
  std::vector<std::uint8_t> b(kElementHeaderBytes);
  WriteHeaderBytes(hdr, b.data());
  return b;
}

}  // namespace

TEST_F(LibraryEntryMemory, ADamagedEntryOfGigabytesIsRefusedUnread) {
  const std::int64_t whole = std::numeric_limits<std::int32_t>::max();
  std::vector<std::uint8_t> image = Header(kTypeBitmap, 24 + std::int64_t{3} * 16384 * 16384, 1, 1);
  BitmapElement head{};
  head.Width = head.Height = 16384;
  image.resize(24);
  std::memcpy(image.data() + 16, &head, sizeof head);
  struct Case {
    const char* what;
    FontWindowRecord rec;
    std::vector<std::uint8_t> head;
    std::int64_t length;
  } cases[] = {
      {"2 GB announced for one character", Record(1, 1, whole - 243), {}, whole},
      {"2 GB announced for 32767 older elements", Record(32767, 0, whole - 243), {}, whole},
      {"a character of 800 MB", Record(1, 1, 800'000'000), Header(kTypeText, 800'000'000, 10, 10), 243 + 800'000'000},
      {"an image of 2^28 pixels in a box of 1 x 1", Record(1, 1, 24 + std::int64_t{3} * 16384 * 16384), image,
       243 + 24 + std::int64_t{3} * 16384 * 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLibrary(c.rec, c.head, c.length);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
          const bool peakRead = progstart::ResetResidentPeak();
          const std::int64_t before = progstart::StatusBytes("VmRSS");
          const std::int64_t cpu = vplat::ThreadCpuNanos();
          Hover(0);
          const std::int64_t used = vplat::ThreadCpuNanos() - cpu;
          const std::int64_t grew = progstart::StatusBytes("VmHWM") - before;
          std::fprintf(stderr, "hover: %lld ns of processor time, peak %lld bytes above the start\n",
                       static_cast<long long>(used), static_cast<long long>(grew));
          int code = 0;
          if (PreviewReady || WorkFileLeft()) code = 1;
          else if (used > (kPlainBuild ? 100'000'000 : 1'000'000'000)) code = 2;
          else if (kPlainBuild && peakRead && grew > (std::int64_t{16} << 20)) code = 3;
          std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
    Hover(0);
    EXPECT_FALSE(PreviewReady);
    EXPECT_FALSE(WorkFileLeft());
    EXPECT_EQ(Status(), "この拡張記号は読めません");
    EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
  }
}

// Memory running out while the entry is loaded or drawn refuses the preview:
// no heap stays in the scratch record, no work file a click would open, the
// status bar says why, and the next hover previews again.
TEST_F(LibraryEntryMemory, APreviewWithoutMemoryIsRefusedAndTheProgramGoesOn) {
  WriteEntry(SymbolFileOf(60, 60));
  const auto loader = Seams().LoadSymbolFile;
  const auto bytesLoader = Seams().LoadSymbolBytes;
  Seams().LoadSymbolFile = [loader] {
    loader();
    throw std::bad_alloc();
  };
  Seams().LoadSymbolBytes = [bytesLoader](const std::uint8_t* data, std::size_t size) {
    bytesLoader(data, size);
    throw std::bad_alloc();
  };
  Forms[kPopupWin]->Hide();
  Hover(0);
  EXPECT_FALSE(PreviewReady);
  EXPECT_FALSE(WorkFileLeft());
  EXPECT_FALSE(Forms[kPopupWin]->Visible());
  EXPECT_EQ(Status(), "メモリーが確保出来ません");
  EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
  EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
  EXPECT_NE(CurWin, kWorkRecord);
  Seams().LoadSymbolFile = loader;
  Seams().LoadSymbolBytes = bytesLoader;
  Hover(0);
  EXPECT_TRUE(PreviewReady);
  EXPECT_TRUE(Forms[kPopupWin]->Visible());
}

// Entries the open would refuse, or whose record announces more than the
// open reads of them, each refused by the preview from what the walk of the
// format read, with no work file written, in a small part of a second; and a
// valid entry of more than 1 MB is copied into WK.SYM byte for byte, its
// record and its list, not the bytes the index gives it beyond them.
TEST_F(LibraryEntryMemory, EntriesTheWalkRefusesAreRefusedWithNothingWritten) {
  const std::vector<std::uint8_t> character = Header(kTypeText, 93, 10, 10);
  std::vector<std::uint8_t> text = character;
  text.resize(93);
  std::vector<std::uint8_t> olderImage = Header(kTypeBitmap, 24 + 4 * 100 + 4, 10, 10);
  olderImage.resize(24 + 4 * 100 + 4, 7);
  const std::int64_t overPixels = 24 + std::int64_t{3} * 16384 * 16385;
  std::vector<std::uint8_t> bigImage = Header(kTypeBitmap, overPixels, 1, 1);
  BitmapElement head{};
  head.Width = 16384;
  head.Height = 16385;
  bigImage.resize(24);
  std::memcpy(bigImage.data() + 16, &head, sizeof head);
  const std::int64_t unknownLength = 300'000'000;
  const std::vector<std::uint8_t> unknown = Header(8, unknownLength, 10, 10);
  struct Case {
    const char* what;
    FontWindowRecord rec;
    std::vector<std::uint8_t> head;
    std::int64_t length;
  };
  const std::int64_t mb = std::int64_t{1} << 20;
  const Case cases[] = {
      {"an older image of another length", Record(1, 0, 24 + 4 * 100 + 4), olderImage, 243 + 24 + 4 * 100 + 4},
      {"pixels over 2^28", Record(1, 1, overPixels), bigImage, 243 + overPixels},
      {"an older list 1 MB beyond its element", Record(1, 0, 93 + mb), text, 243 + 93 + mb},
      {"an older list 256 MB beyond its element", Record(1, 0, 93 + 256 * mb), text, 243 + 93 + 256 * mb},
      {"an older list 1000 MB beyond its element", Record(1, 0, 93 + 1000 * mb), text, 243 + 93 + 1000 * mb},
      {"an element of unknown type of 300 MB", Record(1, 1, unknownLength), unknown, 243 + unknownLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteLibrary(c.rec, c.head, c.length);
    const std::int64_t cpu = vplat::ThreadCpuNanos();
    Hover(0);
    const std::int64_t used = vplat::ThreadCpuNanos() - cpu;
    EXPECT_FALSE(PreviewReady);
    EXPECT_FALSE(WorkFileLeft());
    EXPECT_EQ(Status(), "この拡張記号は読めません");
    EXPECT_LT(used, kPlainBuild ? 50'000'000 : 500'000'000);
  }
  // A valid entry of one image of 700 x 500 pixels (1 MB), and 100 bytes
  // the index gives it beyond its list.
  std::vector<std::uint8_t> image = Header(kTypeBitmap, 24 + 3 * 700 * 500, 700, 500);
  BitmapElement picture{};
  picture.Width = 700;
  picture.Height = 500;
  image.resize(24);
  std::memcpy(image.data() + 16, &picture, sizeof picture);
  for (int p = 0; p < 3 * 700 * 500; ++p) image.push_back(static_cast<std::uint8_t>(p * 7 + p / 2100));
  FontWindowRecord rec = Record(1, 1, static_cast<std::int64_t>(image.size()));
  rec.TypeBits = kTypeBitmap;
  rec.States[0].ContentW = 700;
  rec.States[0].ContentH = 500;
  std::vector<std::uint8_t> entry(kFontWindowRecordBytes);
  WriteRecordBytes(rec, entry.data());
  entry.insert(entry.end(), image.begin(), image.end());
  std::vector<std::uint8_t> behind = entry;
  behind.insert(behind.end(), 100, 0xEE);
  WriteEntry(behind);
  Hover(0);
  EXPECT_TRUE(PreviewReady);
  std::ifstream in(cwd_.path() / "WK.SYM", std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(written == entry) << written.size() << " bytes written of " << entry.size();
}

// A hover reads a small entry with one read call of the library, and loads
// the work file it writes from the bytes of that read; with each of its allocations failed in turn it
// leaves no file number, descriptor, work file, heap or status but the note
// that there is no memory.
TEST_F(LibraryEntryMemory, AHoverWithoutMemoryAtAnyStepLeavesNothing) {
  WriteEntry(SymbolFileOf(60, 60));
  Hover(0);
  ASSERT_TRUE(PreviewReady);
  const std::uint64_t reads = vplat::ReadCallsMade();
  Hover(0);
  EXPECT_EQ(vplat::ReadCallsMade() - reads, 1u);
  const int descriptors = OpenDescriptors();
  const int freeNumber = vplat::FreeFile();
  progstart::AllocationFaults::Arm(0);
  Hover(0);
  const long n = progstart::AllocationFaults::Disarm();
  ASSERT_GT(n, 10);
  for (long k = 1; k <= n; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(n));
    vforms::SendMessageA(StatusHwnd[0], vforms::SB_SETTEXTA, 0, std::string());
    progstart::AllocationFaults::Arm(k);
    EXPECT_NO_THROW(Hover(0));
    const bool failed = progstart::AllocationFaults::Failed();
    progstart::AllocationFaults::Disarm();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(vplat::FreeFile(), freeNumber);
    EXPECT_EQ(+WinRec[kWorkRecord].States[0].ListHeap, 0);
    EXPECT_EQ(+WinRec[kWorkRecord].States[1].ListHeap, 0);
    if (!failed) continue;
    if (PreviewReady) {
      // The failure was one the drawing gets past: the preview stands.
      EXPECT_TRUE(WorkFileLeft());
      continue;
    }
    EXPECT_FALSE(WorkFileLeft());
    EXPECT_EQ(Status(), "メモリーが確保出来ません");
  }
  Hover(0);
  EXPECT_TRUE(PreviewReady);
}
