// The drawing work of element lists: what decides whether a list from outside
// may be drawn at all.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fontwin/drawing_work.h"
#include "fontwin/textplan.h"
#include "tests/support/heavy_lists.h"
#include "tests/support/text_element.h"

using namespace velmora;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Text(std::string_view text, float size, int x, int y, int w, int h) {
  TextElement t{};
  SetTextField(t.Text, text);
  t.FontSize = size;
  SetTextField(t.Face, kFaceTimes);
  return progstart::TextElementRecord(progstart::TextHeader(x, y, w, h, kKindCharacter, 0), t);
}

Bytes Line(int kind, int w, int h, int thickness) {
  TextElement t{};
  SetTextField(t.Face, kind == kKindSquareRoot ? kFaceRoot : kFaceHBar);
  return progstart::TextElementRecord(
      progstart::TextHeader(0, 0, w, h, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(thickness)), t);
}

Bytes Image(int pw, int ph, int w, int h) { return progstart::ImageElementRecord(pw, ph, 0, 0, w, h); }

struct List {
  Bytes bytes;
  int count = 0;
  void Add(const Bytes& e, int n = 1) {
    for (int i = 0; i < n; ++i) bytes.insert(bytes.end(), e.begin(), e.end());
    count += n;
  }
  std::int64_t Work() const { return DrawingWork(bytes.data(), bytes.size(), count); }
  bool Fits() const { return DrawingWorkFits(bytes.data(), bytes.size(), count); }
};

List Of(const Bytes& e, int n = 1) {
  List l;
  l.Add(e, n);
  return l;
}

}  // namespace

TEST(DrawingWork, ListsFitByWhatDrawingThemTakes) {
  struct Case {
    const char* what;
    List list;
    bool fits;
  };
  const Case cases[] = {
      {"a typed formula", Of(Text("x", 22, 0, 0, 11, 14), 12), true},
      {"32767 characters of size 8", Of(Text("x", 8, 0, 0, 10, 10), 32767), true},
      {"one character of size 4000", Of(Text("W", 4000, 0, 0, 100, 100)), true},
      {"200 characters of size 4000 in 4000 x 4000", Of(Text("W", 4000, 0, 0, 4000, 4000), 200), false},
      {"53 characters of size 4000", Of(Text("W", 4000, 0, 0, 100, 100), 53), false},
      {"52 characters of size 4000", Of(Text("W", 4000, 0, 0, 100, 100), 52), true},
      {"400 texts of 29 characters of size 1000",
       Of(Text("WWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 1000, 0, 0, 2000, 1000), 400), false},
      {"a size beyond any number", Of(Text("W", std::numeric_limits<float>::quiet_NaN(), 0, 0, 9, 9), 200), false},
      {"a root of 2000 x 15000, automatic", Of(Line(kKindSquareRoot, 2000, 15000, 101)), false},
      {"a root of 2000 x 5000, automatic", Of(Line(kKindSquareRoot, 2000, 5000, 101)), true},
      {"a bar of 3000 x 3000, automatic", Of(Line(kKindHorizontalBar, 3000, 3000, 109)), true},
      {"100 bars of 3000 x 3000, automatic", Of(Line(kKindHorizontalBar, 3000, 3000, 109), 100), false},
      {"100 bars of 3000 x 3000, 3 pixels", Of(Line(kKindHorizontalBar, 3000, 3000, 3), 100), true},
      {"a picture of 40 x 30", Of(Image(40, 30, 40, 30)), true},
      {"a pixel stretched over 3000 x 3000", Of(Image(1, 1, 3000, 3000)), true},
      {"a pixel stretched over 3000 x 3000 50 times", Of(Image(1, 1, 3000, 3000), 50), false},
      {"boxes spanning 16000 x 16000", [] {
         List l = Of(Text("x", 22, -16000, -16000, 10, 10));
         l.Add(Text("x", 22, 15990, 15990, 10, 10));
         return l;
       }(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.list.Fits(), c.fits) << c.what << ": " << c.list.Work();
    EXPECT_EQ(c.list.Work() <= kMaxDrawingWork, c.fits) << c.what;
  }
}

TEST(DrawingWork, GrowsWithTheElementsTheirSizesAndTheirInk) {
  // Each element costs something, whatever it is.
  EXPECT_LT(Of(Text("x", 8, 0, 0, 9, 9)).Work(), Of(Text("x", 8, 0, 0, 9, 9), 2).Work());
  EXPECT_LT(Of(Line(kKindVerticalBar, 1, 1, 1)).Work(), Of(Line(kKindVerticalBar, 1, 1, 1), 2).Work());
  // A glyph costs at least its area, whatever box it is placed in.
  const std::int64_t small = Of(Text("W", 100, 0, 0, 9, 9)).Work();
  const std::int64_t large = Of(Text("W", 1000, 0, 0, 9, 9)).Work();
  EXPECT_GT(large - small, 1000LL * 1000 - 100 * 100);
  EXPECT_GT(Of(Text("WW", 1000, 0, 0, 9, 9)).Work(), large);
  // A line's ink follows its width: an automatic root is thicker than a
  // fixed one in the same box, a thick bar costs more than a thin one.
  EXPECT_GT(Of(Line(kKindSquareRoot, 2000, 4000, 101)).Work(), Of(Line(kKindSquareRoot, 2000, 4000, 1)).Work());
  EXPECT_GT(Of(Line(kKindHorizontalBar, 2000, 400, 101)).Work(), Of(Line(kKindHorizontalBar, 2000, 400, 2)).Work());
  // An image costs its larger size on each axis, stretched or shrunk.
  EXPECT_GT(Of(Image(1, 1, 300, 300)).Work(), Of(Image(1, 1, 10, 10)).Work() + 300 * 300);
  EXPECT_GT(Of(Image(300, 300, 10, 10)).Work(), Of(Image(10, 10, 10, 10)).Work() + 300 * 300 - 10 * 10);
  // The picture reaches from the content origin: a box far out costs its span.
  EXPECT_GT(Of(Text("x", 22, 2000, 2000, 9, 9)).Work(), Of(Text("x", 22, 0, 0, 9, 9)).Work() + 2000LL * 2000);
}

TEST(DrawingWork, ElementsPastTheListCountNothing) {
  const List l = Of(Text("W", 4000, 0, 0, 9, 9), 3);
  EXPECT_EQ(DrawingWork(l.bytes.data(), l.bytes.size(), 5), l.Work());
  EXPECT_EQ(DrawingWork(l.bytes.data(), kTextElementLength, 3), Of(Text("W", 4000, 0, 0, 9, 9)).Work());
  EXPECT_EQ(DrawingWork(nullptr, 0, 3), 0);
}
TEST(DrawingWork, EveryStepHasAPrice) {
  std::int64_t DrawingSteps::*const steps[] = {
      &DrawingSteps::elements,      &DrawingSteps::faceMatches,   &DrawingSteps::fontsMade,
      &DrawingSteps::pixelsRastered, &DrawingSteps::pixelsCleared, &DrawingSteps::pixelsRead,
      &DrawingSteps::pixelsScanned, &DrawingSteps::pixelsCopied,  &DrawingSteps::pixelsPainted,
      &DrawingSteps::picturePixels};
  for (auto step : steps) {
    DrawingSteps s;
    s.*step = 1;
    EXPECT_GT(WorkOf(s), 0);
  }
}

// A list beyond the bound is measured only as far as the bound: thousands of
// elements in face names of their own are not each resolved to a face.
TEST(DrawingWork, TheWalkStopsAtTheBound) {
  for (const progstart::HeavyList& l : {progstart::OwnFaces(32767, "x", 4000, false),
                                        progstart::OwnFaces(32767, progstart::FifteenKanji(), 4000, true)}) {
    const ListDrawing d = MeasureDrawing(l.bytes.data(), l.bytes.size(), l.count);
    EXPECT_GT(d.work, kMaxDrawingWork);
    EXPECT_LT(d.steps.elements, l.count / 8);
  }
}

// A kanji in the Latin face takes the face and a fallback face, an instance
// of each at each size (the fallback's by its em, which some sizes share):
// at 200 sizes more instances than the font layer keeps, so drawing the list
// in order makes both afresh for every element.
TEST(DrawingWork, TheFallbackFaceIsPriced) {
  const progstart::HeavyList l = progstart::KanjiInLatinFace(300, 200);
  const ListDrawing d = MeasureDrawing(l.bytes.data(), l.bytes.size(), l.count);
  EXPECT_GE(d.steps.fontsMade, 200 + 2 * 300);  // measuring each size once, then drawing
  // One character in a face that has it: one instance a size.
  const progstart::HeavyList own = progstart::CyclingSizes(300);
  EXPECT_LE(MeasureDrawing(own.bytes.data(), own.bytes.size(), own.count).steps.fontsMade, 66 + 300);
}
