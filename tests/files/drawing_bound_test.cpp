// Symbol files at and just under the drawing bound, opened in the started
// program: every list the reader accepts becomes a window drawn as the bound
// measured it, with no more fonts made, glyph pixels rendered and glyph
// surface pixels cleared, read and copied than the bound priced, and no more
// glyph memory than the font layer may hold; lists beyond the bound are
// refused long before their end; the face files are opened once; opening
// many such files in a row and closing their windows gives the memory back.
#include <unistd.h>

#include <fstream>
#include <functional>

#include "fontwin/drawing_work.h"
#include "platform/gdi/gdi32.h"
#include "program_fixture.h"
#include "tests/support/heavy_lists.h"
#include "tests/support/resident_size.h"

using namespace velmora;
using namespace filestest;

namespace {

const std::string kMismatch = "\x8C\x60\x8E\xAE\x82\xCC\x95\x73\x88\xEA\x92\x76";  // 形式の不一致

// Lists of one parameter (a size, a count) whose drawing grows with it.
struct Family {
  const char* what;
  std::function<progstart::HeavyList(int)> make;
  int lo, hi;  // lo is accepted
  // Whether every text is one character, whose ink box the bound knows
  // exactly; for longer texts it takes the largest the renderer can find.
  bool oneCharacter = true;
};

const Family kFamilies[] = {
    {"30 bold italic Mincho kanji in 1 x 1 boxes, sizes from", [](int s) { return progstart::BigKanji(s); }, 100,
     4000},
    {"a bold italic W far from its box, size", [](int s) { return progstart::BigLetter(s); }, 100, 4000},
    {"characters of 300 sizes in three faces, bold and italic, count",
     [](int n) { return progstart::ManyFonts(n, 300); }, 10, 32767},
    {"characters of 66 sizes, count", [](int n) { return progstart::CyclingSizes(n); }, 10, 32767},
    {"a kanji in the Latin face (drawn from the fallback face) at 200 sizes, count",
     [](int n) { return progstart::KanjiInLatinFace(n, 200); }, 10, 32767},
    {"an \"x\" in a face name of its own, sizes 1 to 8, count",
     [](int n) { return progstart::OwnFaces(n, "x", 8, false); }, 10, 32767},
    {"an \"x\" in a face name of its own, sizes 1 to 4000, count",
     [](int n) { return progstart::OwnFaces(n, "x", 4000, false); }, 10, 32767},
    {"15 bold italic kanji in a face name of their own, sizes 1 to 4000, count",
     [](int n) { return progstart::OwnFaces(n, progstart::FifteenKanji(), 4000, true); }, 2, 32767, false},
};

// What the font layer and the renderer have done so far.
struct Done {
  vplat::FontCacheStats fonts = vplat::GetFontCacheStats();
  GlyphSurfaceCounts surface = GetGlyphSurfaceCounts();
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

std::size_t ResidentBytes() { return static_cast<std::size_t>(progstart::StatusBytes("VmRSS")); }

// Whether what is resident is what the program holds: the sanitizer's
// allocator keeps freed blocks and shadow memory of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentIsHeld = false;
#else
constexpr bool kResidentIsHeld = true;
#endif

// The steps the program took from `before` on are no more than the bound
// priced: the fonts it made, the glyph pixels it rendered and the glyph
// surface pixels it cleared, read, scanned and copied. The window's caption
// and status text may make a few fonts and render a few glyphs of their own.
void ExpectWithinSteps(const Done& before, const DrawingSteps& priced) {
  const Done after;
  EXPECT_LE(after.fonts.instancesMade - before.fonts.instancesMade, priced.fontsMade + 8);
  EXPECT_LE(after.fonts.faceMatchesMade - before.fonts.faceMatchesMade, priced.faceMatches + 8);
  EXPECT_LE(after.fonts.pixelsRendered - before.fonts.pixelsRendered, priced.pixelsRastered + 20000);
  EXPECT_LE(after.surface.pixelsCleared - before.surface.pixelsCleared, priced.pixelsCleared);
  EXPECT_LE(after.surface.pixelsRead - before.surface.pixelsRead, priced.pixelsRead);
  EXPECT_LE(after.surface.pixelsScanned - before.surface.pixelsScanned, priced.pixelsScanned);
  EXPECT_LE(after.surface.pixelsCopied - before.surface.pixelsCopied, priced.pixelsCopied);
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
      const Done before;
      const int n = OpenList(l);
      ExpectWithinSteps(before, d.steps);
      // The symbol file's window, drawn: not the picture beside it.
      ASSERT_LT(n, NextWinIdx);
      EXPECT_EQ(+WinRec[n].TypeBits, kTypeText);
      EXPECT_EQ(+WinRec[n].ElementCount, l.count);
      EXPECT_TRUE(vplat::EventsOf(vplat::EventKind::Note).empty());
      // The renderer's draw surface is the one the bound priced.
      if (f.oneCharacter) {
        EXPECT_EQ(ListW + 20, d.pictureW);
        EXPECT_EQ(ListH + 20, d.pictureH);
      } else {
        EXPECT_LE(ListW + 20, d.pictureW);
        EXPECT_LE(ListH + 20, d.pictureH);
      }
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

// Windows of many distinct glyphs fill the font layer's caches; once they
// close, it keeps none of their sized fonts, glyph measures or coverage.
TEST_F(DrawingBound, ClosedWindowsLeaveNothingInTheFontCaches) {
  for (int i = 0; i < 3; ++i) {
    const Family f{"", [i](int s) { return progstart::BigKanji(s, 30, 30 * i); }, 100, 4000};
    const int n = OpenList(progstart::BigKanji(LargestAccepted(f), 30, 30 * i));
    ASSERT_EQ(+WinRec[n].TypeBits, kTypeText);
    const vplat::FontCacheStats open = vplat::GetFontCacheStats();
    EXPECT_GE(open.instances, 30u);
    EXPECT_GT(open.keptCoverageBytes, 0u);
    Close(n);
    const vplat::FontCacheStats closed = vplat::GetFontCacheStats();
    EXPECT_EQ(closed.instances, 0u);
    EXPECT_EQ(closed.keptCoverageBytes, 0u);
    EXPECT_EQ(closed.faceFilesOpened, open.faceFilesOpened);  // the face files stay open
  }
  // A window still open draws again as before.
  const int n = OpenList(progstart::BigKanji(200, 2));
  const int other = OpenList(progstart::BigKanji(100, 2, 40));
  Close(other);
  CurWin = static_cast<std::int16_t>(n);
  ASSERT_TRUE(RenderFontWindowUnscaled());
  EXPECT_GT(vplat::GetFontCacheStats().instances, 0u);
  Close(n);
}

// Lists of thousands of face names, each opened as a symbol file of its own:
// each is refused with the format message long before its end, or opened,
// and the fonts the program resolves and makes are no more than the bound
// priced; the whole process stays within 512 MB.
TEST_F(DrawingBound, FaceNameListsAreOpenedOrRefusedWithinTheBudget) {
  auto smallX = [](int n) { return progstart::OwnFaces(n, "x", 8, false); };
  struct Case {
    const char* what;
    progstart::HeavyList list;
    bool opens;
    bool measuredInPart = false;  // refused long before its end, each name resolved to a face
  };
  const Case cases[] = {
      {"32767 elements of 15 bold italic kanji, each in a face name of its own, sizes to 4000",
       progstart::OwnFaces(32767, progstart::FifteenKanji(), 4000, true), false, true},
      {"32767 plain \"x\", each in a face name of its own, sizes to 4000",
       progstart::OwnFaces(32767, "x", 4000, false), false, true},
      {"4081 kanji in the Latin face at 200 sizes", progstart::KanjiInLatinFace(4081, 200), false},
      {"the most \"x\" in face names of their own the reader takes, sizes to 8",
       smallX(progstart::LargestAccepted(smallX, 10, 32767, Accepted)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Disk("faces.sym"), FileOfList(c.list));
    const ListDrawing d = MeasureDrawing(c.list.bytes.data(), c.list.bytes.size(), c.list.count);
    ASSERT_EQ(d.work <= kMaxDrawingWork, c.opens);
    const bool peakRead = kResidentIsHeld && progstart::ResetResidentPeak();
    const int messages = MessageBoxes(kMismatch);
    const std::int16_t n = NextWinIdx;
    const Done before;
    Open(Cp("faces.sym"));
    ExpectWithinSteps(before, d.steps);
    if (c.opens) {
      ASSERT_EQ(NextWinIdx, n + 1);
      EXPECT_EQ(+WinRec[n].ElementCount, c.list.count);
      Close(n);
    } else {
      EXPECT_EQ(NextWinIdx, n);
      EXPECT_EQ(MessageBoxes(kMismatch), messages + 1);
      // Measured only as far as the bound.
      if (c.measuredInPart) { EXPECT_LT(d.steps.elements, c.list.count / 8); }
    }
    if (peakRead) { EXPECT_LE(progstart::StatusBytes("VmHWM"), std::int64_t{512} << 20); }
  }
}

// Refused lists of thousands of face names, one after another, and their
// windows' pictures beside them: the font layer keeps no more face matches
// than it may, and closing the windows gives the memory back.
TEST_F(DrawingBound, FaceNameListsInARowKeepNoMemory) {
  const int count = 32767;
  auto open = [&](int i) {
    WriteFile(Disk("faces.sym"), FileOfList(progstart::OwnFaces(count, "x", 4000, false, count * i)));
    const std::int16_t n = NextWinIdx;
    Open(Cp("faces.sym"));
    EXPECT_EQ(NextWinIdx, n);
  };
  open(0);
  const std::size_t start = ResidentBytes();
  for (int i = 1; i <= 6; ++i) open(i);
  EXPECT_LE(vplat::GetFontCacheStats().faceMatches, vplat::kFaceMatchesKept);
  if (kResidentIsHeld) { EXPECT_LE(ResidentBytes(), start + (std::size_t{4} << 20)); }
}
