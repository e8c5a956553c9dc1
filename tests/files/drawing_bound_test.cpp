// Symbol files at and just under the drawing bound, opened in the started
// program: every list the reader accepts becomes a window drawn as the bound
// measured it, with no more glyph memory than the font layer may hold; the
// face files are opened once; opening many such files in a row and closing
// their windows gives the memory back.
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fontwin/drawing_work.h"
#include "platform/gdi/gdi32.h"
#include "program_fixture.h"
#include "tests/support/heavy_lists.h"

using namespace velmora;
using namespace filestest;

namespace {

// Lists of one parameter (a size, a count) whose drawing grows with it.
struct Family {
  const char* what;
  std::function<progstart::HeavyList(int)> make;
  int lo, hi;  // lo is accepted
};

const Family kFamilies[] = {
    {"30 bold italic Mincho kanji in 1 x 1 boxes, sizes from", [](int s) { return progstart::BigKanji(s); }, 100,
     4000},
    {"a bold italic W far from its box, size", [](int s) { return progstart::BigLetter(s); }, 100, 4000},
    {"characters of 300 sizes in three faces, bold and italic, count",
     [](int n) { return progstart::ManyFonts(n, 300); }, 10, 32767},
    {"characters of 66 sizes, count", [](int n) { return progstart::CyclingSizes(n); }, 10, 32767},
};

Bytes FileOfList(const progstart::HeavyList& l) {
  return files::SymbolFileBytes(RecordFor(l.bytes, l.count, kTypeText), l.bytes.data(), l.bytes.size());
}

bool Accepted(const progstart::HeavyList& l) {
  const Bytes file = FileOfList(l);
  return files::ReadSymbolFile(file.data(), file.size(), false).ok;
}

// The largest parameter of the family that the reader accepts.
int LargestAccepted(const Family& f) { return progstart::LargestAccepted(f.make, f.lo, f.hi, Accepted); }

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

class DrawingBound : public FilesProgram {
 protected:
  // Opens the list as the symbol file beside a picture; the window made.
  int OpenList(const progstart::HeavyList& l) {
    WriteFile(Disk("heavy.SYM"), FileOfList(l));
    WriteFile(Disk("heavy.bmp"), Rgb3x2());
    vplat::ClearEventLog();
    const std::int16_t n = NextWinIdx;
    Open(Cp("heavy.bmp"));
    EXPECT_EQ(NextWinIdx, n + 1);
    return n;
  }
};

TEST_F(DrawingBound, EveryListItAcceptsOpensAsItWasMeasured) {
  for (const Family& f : kFamilies) {
    const int top = LargestAccepted(f);
    ASSERT_GT(top, f.lo) << f.what;
    // At the bound, and just under it.
    for (const int param : {top, top - (top - f.lo) / 16}) {
      SCOPED_TRACE(std::string(f.what) + " " + std::to_string(param));
      const progstart::HeavyList l = f.make(param);
      const ListDrawing d = MeasureDrawing(l.bytes.data(), l.bytes.size(), l.count);
      ASSERT_LE(d.work, kMaxDrawingWork);
      const int n = OpenList(l);
      // The symbol file's window, drawn: not the picture beside it.
      ASSERT_LT(n, NextWinIdx);
      EXPECT_EQ(+WinRec[n].TypeBits, kTypeText);
      EXPECT_EQ(+WinRec[n].ElementCount, l.count);
      EXPECT_TRUE(vplat::EventsOf(vplat::EventKind::Note).empty());
      // The renderer's draw surface is the one the bound priced.
      EXPECT_EQ(ListW + 20, d.pictureW);
      EXPECT_EQ(ListH + 20, d.pictureH);
      EXPECT_LE(d.pictureW * d.pictureH, kMaxPicturePixels);
      // No glyph was rendered beyond where it lands on the glyph surface,
      // and the font layer keeps no more than it may.
      const vplat::FontCacheStats fc = vplat::GetFontCacheStats();
      EXPECT_LE(fc.largestRender, static_cast<std::size_t>(kSurfaceW) * kSurfaceH);
      EXPECT_LE(fc.keptCoverageBytes, std::size_t{16} << 20);
      EXPECT_LE(fc.instances, vplat::kFontInstancesKept);
      Close(n);
    }
  }
}

TEST_F(DrawingBound, EachFaceFileIsOpenedOnceWhateverTheSizes) {
  const progstart::HeavyList l = progstart::ManyFonts(900, 300);
  const std::size_t before = vplat::GetFontCacheStats().faceFilesOpened;
  Close(OpenList(l));
  const std::size_t first = vplat::GetFontCacheStats().faceFilesOpened;
  // Three faces (and the fallbacks they may call on), not one a size.
  EXPECT_LE(first - before, 6u);
  Close(OpenList(l));
  EXPECT_EQ(vplat::GetFontCacheStats().faceFilesOpened, first);
}

TEST_F(DrawingBound, OpeningHeavyFilesInARowAndClosingThemGivesTheMemoryBack) {
  // Other kanji in each file, each set at the largest sizes it may have.
  auto kanjiFrom = [](int first) {
    const Family f{"", [first](int s) { return progstart::BigKanji(s, 30, first); }, 100, 4000};
    return progstart::BigKanji(LargestAccepted(f), 30, first);
  };
  Close(OpenList(kanjiFrom(0)));
  const std::size_t start = ResidentBytes();
  for (int i = 1; i <= 6; ++i) {
    const int n = OpenList(kanjiFrom(30 * i));
    ASSERT_EQ(+WinRec[n].TypeBits, kTypeText);
    Close(n);
  }
  EXPECT_LE(ResidentBytes(), start + (std::size_t{40} << 20));
}
