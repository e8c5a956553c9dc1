// Element-list scaling, size equalisation, roots, bars and image elements.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "fontwin/bitmap_scale.h"
#include "fontwin/canvas.h"
#include "fontwin/lines.h"
#include "fontwin/scaling.h"

using namespace velmora;

namespace {

// Records every pixel and line a drawing step makes.
class RecordingCanvas : public Canvas {
 public:
  // Calls are kept in order and repeats are not merged, so a test can compare the number of calls
  // with the number of distinct pixels and see whether a pixel was painted twice.
  void SetPixel(int x, int y, COLORREF c) override { pixels.emplace_back(x, y, c); }
  void BeginPen(COLORREF c) override { ++pens; }
  void EndPen() override { --pens; }
  void Line(POINT a, POINT b) override { lines.emplace_back(a, b); }
  std::vector<std::tuple<int, int, COLORREF>> pixels;
  std::vector<std::pair<POINT, POINT>> lines;
  int pens = 0;
};

// Type and Length are those of a text element whatever the kind, since roots and bars are stored
// as text elements too. Position and box stay 0; the line tests pass the box to the drawing
// functions as separate arguments.
ElementHeader Header(std::uint8_t kind, std::uint8_t thickness) {
  ElementHeader h{};
  h.Type = kTypeText;
  h.Length = kTextElementLength;
  h.Kind = kind;
  h.Thickness = thickness;
  return h;
}

// The record is the header followed directly by the text payload at kElementHeaderBytes. The tests
// below find element i of a list of such records at 93 * i, so they depend on the text element
// length being 93.
std::vector<std::uint8_t> TextElementBytes(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                                           std::uint8_t kind, std::uint8_t thickness, float size,
                                           std::int16_t weight = 0) {
  std::vector<std::uint8_t> b(kTextElementLength);
  ElementHeader hdr = Header(kind, thickness);
  hdr.X = x;
  hdr.Y = y;
  hdr.W = w;
  hdr.H = h;
  TextElement t{};
  SetTextField(t.Text, "x");
  t.FontSize = size;
  t.Weight = weight;
  WriteHeaderBytes(hdr, b.data());
  WriteTextBytes(t, b.data() + kElementHeaderBytes);
  return b;
}

// rgb is read as rows from the top, and the pixels are written one after another with no padding
// between rows. It must hold at most pw * ph colours, or the writes run past the buffer; with
// fewer, the remaining bytes stay 0.
std::vector<std::uint8_t> ImageElementBytes(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                                            const std::vector<COLORREF>& rgb, std::int16_t pw,
                                            std::int16_t ph) {
  std::vector<std::uint8_t> b(BitmapElementLength(pw, ph));
  ElementHeader hdr{};
  hdr.Type = kTypeBitmap;
  hdr.Length = static_cast<std::int32_t>(b.size());
  hdr.X = x;
  hdr.Y = y;
  hdr.W = w;
  hdr.H = h;
  hdr.Kind = kKindImageFile;
  WriteHeaderBytes(hdr, b.data());
  BitmapElement head{};
  head.Width = pw;
  head.Height = ph;
  WriteBitmapHeadBytes(head, b.data() + kElementHeaderBytes);
  // Each pixel takes three bytes in the order blue, green, red, the reverse of the argument order
  // of RGB().
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    b[kBitmapPixelOffset + 3 * i + 0] = GetBValue(rgb[i]);
    b[kBitmapPixelOffset + 3 * i + 1] = GetGValue(rgb[i]);
    b[kBitmapPixelOffset + 3 * i + 2] = GetRValue(rgb[i]);
  }
  return b;
}

// Elements lie back to back with nothing between them, so the offset of an element is the sum of
// the lengths before it.
void Append(std::vector<std::uint8_t>& list, const std::vector<std::uint8_t>& e) {
  list.insert(list.end(), e.begin(), e.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Scaling

TEST(ScaleBox, ProductsAreExactAndTruncated) {
  // One position and one size serve both axes. The products must not be rounded to single
  // precision before truncation: 5 x 1.4f is 6.99999988 and gives 6, and 10 x 1.4f is 13.9999998
  // and gives 13, while single precision would round them to 7 and 14.
  struct Case {
    std::int16_t x, w;
    float f;
    std::int16_t l, tw;
  } cases[] = {
      {5, 10, 1.0f, 5, 10},     // factor 1 keeps the box
      {1, 1, 0.6f, 0, 1},       // width 0.6 is raised to 1, left 0.6 truncates to 0
      {5, 10, 1.4f, 6, 13},     // 1.4 is held as 1.39999997615814
      {-5, 10, 0.6f, -3, 6},    // truncation toward zero
      {100, 50, 0.8f, 80, 40},  // the creation magnification
  };
  for (const Case& c : cases) {
    const ScaledBox b = ScaleBox(c.x, c.x, c.w, c.w, c.f, c.f);
    EXPECT_EQ(b.l, c.l) << c.x << " x " << c.f;
    EXPECT_EQ(b.w, c.tw) << c.w << " x " << c.f;
    // The right edge is inclusive. A box at 6 with width 13 ends at 18, not 19.
    EXPECT_EQ(b.r, c.l + c.tw - 1);
    EXPECT_EQ(b.t, c.l);
    EXPECT_EQ(b.h, c.tw);
  }
}

TEST(ScaleBox, OverflowOfA16BitResultIsAnError) {
  // 30000 x 2 = 60000 is above the 16-bit maximum of 32767. The next line does the same with a
  // height, 20000 x 2 = 40000, so both positions and sizes are covered, one on each axis.
  EXPECT_ANY_THROW(ScaleBox(30000, 0, 10, 10, 2.0f, 1.0f));
  EXPECT_ANY_THROW(ScaleBox(0, 0, 10, 20000, 1.0f, 2.0f));
}

TEST(ScaledFontHeight, TakesTheSmallerFactorAndRoundsDown) {
  EXPECT_EQ(ScaledFontHeight(20.7f, 1.0f, 1.0f), 20);
  // The smaller factor decides whichever axis it belongs to: 16 x 0.6 = 9.6 gives 9 here and again
  // with the factors swapped.
  EXPECT_EQ(ScaledFontHeight(16.0f, 0.8f, 0.6f), 9);
  EXPECT_EQ(ScaledFontHeight(16.0f, 0.6f, 0.8f), 9);
  EXPECT_EQ(ScaledFontHeight(22.0f, 0.8f, 0.8f), 17);  // 17.6000003...
}

TEST(ScaleElementList, ScalesByPointEightThenBackUnscaled) {
  // The initial list is the unscaled reference and the current list is the one written to. The
  // elements start at 0, 93 and 186: two text elements of 93 bytes, then the image.
  std::vector<std::uint8_t> initial;
  Append(initial, TextElementBytes(10, 20, 30, 40, kKindCharacter, 0, 22.0f));
  Append(initial, TextElementBytes(0, 70, 100, 8, kKindHorizontalBar, 101, 0.0f));
  const std::vector<COLORREF> px = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)};
  Append(initial, ImageElementBytes(50, 5, 20, 10, px, 2, 2));
  std::vector<std::uint8_t> current = initial;
  // The current list carries the editing commands' changes: bold, a fixed line width.
  {
    TextElement t = ReadTextBytes(current.data() + kElementHeaderBytes);
    // The initial list holds weight 0 and thickness 101, so 700 and 2 can be found after scaling
    // only if they came from the current list.
    t.Weight = 700;
    WriteTextBytes(t, current.data() + kElementHeaderBytes);
    ElementHeader bar = ReadHeaderBytes(current.data() + 93);
    bar.Thickness = 2;
    WriteHeaderBytes(bar, current.data() + 93);
  }
  // Taken before the first scaling, so that the image payload can be compared byte for byte
  // afterwards.
  const std::vector<std::uint8_t> imageBefore(current.begin() + 186, current.end());

  ListScale s = ScaleElementList(initial.data(), initial.size(), current.data(), current.size(), 3, 0.8f, 0.8f);
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.elements, 3);
  const ElementHeader c0 = ReadHeaderBytes(current.data());
  // 0.8f lies slightly above 0.8, so truncation does not lose a unit on whole results: 10 becomes
  // 8, not 7.
  EXPECT_EQ(+c0.X, 8);
  EXPECT_EQ(+c0.Y, 16);
  EXPECT_EQ(+c0.W, 24);
  EXPECT_EQ(+c0.H, 32);
  const TextElement t0 = ReadTextBytes(current.data() + kElementHeaderBytes);
  // The size in the text payload is replaced as well, 22 x 0.8 = 17.6 rounded down to 17, while
  // the weight beside it is left alone.
  EXPECT_EQ(+t0.FontSize, 17.0f);
  EXPECT_EQ(+t0.Weight, 700);  // the current payload survives
  const ElementHeader c1 = ReadHeaderBytes(current.data() + 93);
  EXPECT_EQ(+c1.W, 80);
  EXPECT_EQ(+c1.H, 6);
  EXPECT_EQ(c1.Thickness, 2);  // the current line width survives
  const ElementHeader c2 = ReadHeaderBytes(current.data() + 186);
  EXPECT_EQ(+c2.X, 40);
  EXPECT_EQ(+c2.W, 16);
  EXPECT_EQ(+c2.H, 8);
  // The comparison starts after the 16 header bytes. Scaling changes the box of an image but not
  // its stored pixels, which are fitted to the box when it is drawn.
  EXPECT_TRUE(std::equal(imageBefore.begin() + 16, imageBefore.end(), current.begin() + 186 + 16));
  // The bounds are the union of the three scaled boxes with inclusive edges. Top is the image at 5
  // x 0.8 = 4, right is the bar at 0 + 80 - 1 = 79, and bottom is 56 + 6 - 1 = 61.
  EXPECT_EQ(s.bounds.l, 0);
  EXPECT_EQ(s.bounds.t, 4);
  EXPECT_EQ(s.bounds.r, 79);
  EXPECT_EQ(s.bounds.b, 61);  // the bar at y 56, h 6
  EXPECT_EQ(s.lastHeader.Type, kTypeBitmap);

  // Unscaled, every box and size comes back from the initial list.
  s = ScaleElementList(initial.data(), initial.size(), current.data(), current.size(), 3, 1.0f, 1.0f);
  ASSERT_TRUE(s.ok);
  const ElementHeader u0 = ReadHeaderBytes(current.data());
  // Scaling from the current list would leave 8 here. The 10 shows that each call starts from the
  // initial boxes, so truncation does not add up over repeated scalings.
  EXPECT_EQ(+u0.X, 10);
  EXPECT_EQ(+u0.W, 30);
  EXPECT_EQ(+ReadTextBytes(current.data() + kElementHeaderBytes).FontSize, 22.0f);
  // The edited line width outlasts a second scaling, although the box next to it is reset from the
  // initial list.
  EXPECT_EQ(ReadHeaderBytes(current.data() + 93).Thickness, 2);
  EXPECT_EQ(s.bounds.l, 0);
  // Unscaled, the bar again sets both edges: 0 + 100 - 1 = 99, and 70 + 8 - 1 = 77 for the bottom.
  EXPECT_EQ(s.bounds.r, 99);
  EXPECT_EQ(s.bounds.b, 77);
}

TEST(ScaleElementList, CharacterTakesTheInitialThicknessAndRootsKeepTheCurrentOne) {
  std::vector<std::uint8_t> initial = TextElementBytes(0, 0, 10, 10, kKindCharacter, 0, 10.0f);
  std::vector<std::uint8_t> current = TextElementBytes(0, 0, 10, 10, kKindCharacter, 77, 10.0f);
  ASSERT_TRUE(ScaleElementList(initial.data(), 93, current.data(), 93, 1, 1.0f, 1.0f).ok);
  // For a character the 77 in the current list is overwritten by the initial 0, unlike the bar in
  // the test above, which keeps its current 2.
  EXPECT_EQ(ReadHeaderBytes(current.data()).Thickness, 0);
}

TEST(ScaleElementList, RefusesListsThatDoNotHoldTheirElements) {
  std::vector<std::uint8_t> initial = TextElementBytes(0, 0, 10, 10, kKindCharacter, 0, 10.0f);
  std::vector<std::uint8_t> current = initial;
  // Count larger than the list.
  EXPECT_FALSE(ScaleElementList(initial.data(), 93, current.data(), 93, 2, 1.0f, 1.0f).ok);
  // A length running past the list.
  ElementHeader h = ReadHeaderBytes(initial.data());
  // Only the initial list is damaged; the current one still describes itself correctly, so the
  // lengths of the initial list have to be checked as well.
  h.Length = 5000;
  WriteHeaderBytes(h, initial.data());
  EXPECT_FALSE(ScaleElementList(initial.data(), 93, current.data(), 93, 1, 1.0f, 1.0f).ok);
  // Lists that differ in type.
  h.Length = 93;
  // The length is put back to 93 first, so the type is the one thing left that differs between the
  // lists.
  h.Type = kTypeBitmap;
  WriteHeaderBytes(h, initial.data());
  EXPECT_FALSE(ScaleElementList(initial.data(), 93, current.data(), 93, 1, 1.0f, 1.0f).ok);
  // An empty list scales to empty bounds.
  const ListScale e = ScaleElementList(nullptr, 0, nullptr, 0, 0, 0.8f, 0.8f);
  // With a count of 0 null pointers are accepted, and the result is a success with empty bounds
  // rather than an error.
  EXPECT_TRUE(e.ok);
  EXPECT_TRUE(e.bounds.Empty());
}

TEST(LoadFontAttributes, UnderlineAndStrikeOutAreNeverDrawn) {
  TextElement t{};
  SetTextField(t.Face, "Times New Roman");
  t.Weight = 700;
  // The flag arrives as -1 and must leave as 1, so it is normalised and not copied. Underline and
  // strike-out are set here to show that they are dropped.
  t.Italic = -1;
  t.Underline = 1;
  t.StrikeOut = 1;
  t.CharSet = 0;
  const FontAttributes a = LoadFontAttributes(t);
  EXPECT_EQ(a.faceName, "Times New Roman");
  EXPECT_EQ(a.weight, 700);
  EXPECT_EQ(a.italic, 1);
  EXPECT_EQ(a.underline, 0);
  EXPECT_EQ(a.strikeOut, 0);
  EXPECT_EQ(a.charSet, 0);
}

// ---------------------------------------------------------------------------
// Size equalisation

TEST(EqualizeElementSizes, WorkedCases) {
  // In these cases the dimension that varies less gets one shared value and the other keeps its
  // sizes. In the first, widths span 10 and heights 150, so all widths become 21, the mean and
  // also the midpoint of 16, 21 and 26. In the last, heights span 2 and widths 90, so the heights
  // become 9.
  struct Case {
    std::vector<std::pair<int, int>> in, out;  // (w, h)
  } cases[] = {
      {{{16, 50}, {21, 100}, {26, 200}}, {{21, 50}, {21, 100}, {21, 200}}},
      {{{20, 50}, {26, 200}}, {{23, 50}, {23, 200}}},
      {{{12, 50}, {13, 200}}, {{12, 50}, {12, 200}}},   // 12.5 to even
      {{{13, 50}, {14, 200}}, {{14, 50}, {14, 200}}},   // 13.5 to even
      {{{100, 8}, {10, 9}, {10, 10}}, {{100, 9}, {10, 9}, {10, 9}}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> list;
    for (auto [w, h] : c.in)
      Append(list, TextElementBytes(0, 0, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), 0, 0, 1));
    ASSERT_TRUE(EqualizeElementSizes(list.data(), list.size(), static_cast<int>(c.in.size())));
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      const ElementHeader e = ReadHeaderBytes(list.data() + 93 * i);
      EXPECT_EQ(+e.W, c.out[i].first) << "element " << i;
      EXPECT_EQ(+e.H, c.out[i].second) << "element " << i;
    }
  }
  // 50 bytes cannot hold even one element of 93 bytes, so a count of 1 is refused. A null list
  // with a count of 0 succeeds, as there is nothing to change.
  std::vector<std::uint8_t> shortList(50);
  EXPECT_FALSE(EqualizeElementSizes(shortList.data(), shortList.size(), 1));
  EXPECT_TRUE(EqualizeElementSizes(nullptr, 0, 0));
}

// ---------------------------------------------------------------------------
// Roots and bars

TEST(RootSign, TemplateScaledToWorkedBoxes) {
  // The points are start and end pairs of four segments, so each inner corner appears twice. The
  // sign fills its box: in 37 x 18 the lowest point is at y 17 and the bar ends at x 36, one less
  // than the height and the width.
  struct Case {
    std::int16_t w, h;
    std::vector<POINT> points;
  } cases[] = {
      {37, 18, {{0, 11}, {2, 9}, {2, 9}, {6, 17}, {6, 17}, {8, 0}, {8, 0}, {36, 0}}},
      {100, 20, {{0, 12}, {2, 10}, {2, 10}, {10, 19}, {10, 19}, {12, 0}, {12, 0}, {99, 0}}},
  };
  for (const Case& c : cases) {
    const RootShape s = ScaleRootTemplate(c.w, c.h);
    for (int i = 0; i < kRootPointCount; ++i) EXPECT_EQ(s.points[i], c.points[i]) << c.w << "x" << c.h << " point " << i;
    EXPECT_EQ(s.boxW, c.w);
    EXPECT_EQ(s.boxH, c.h);
  }
  // 50 x 10: ties to even in the hook (3.5 -> 4, 4.5 -> 4), then 3 further right.
  const RootShape s = ScaleRootTemplate(50, 10);
  // Both x values end on 7. With halves rounded up, 4.5 would become 5 and one of them would be 8.
  EXPECT_EQ(s.points[3].x, 7);
  EXPECT_EQ(s.points[5].x, 7);
  EXPECT_EQ(s.points[5].y, 0);
}

TEST(LineWidth, FixedAutomaticAndUnruledThicknesses) {
  // For a root, 100 and above is automatic: the pen is (w + h) / 40, rounded, and the header then
  // holds 100 plus the pen. 100 x 20 gives 3 and 103; 5 x 5 gives 0.25, so 0 and 100. An automatic
  // bar takes its box's thin side, the height if horizontal and the width if vertical. The bar
  // thicknesses 0 and 50 draw with pen 1 and stay stored.
  struct Case {
    std::uint8_t kind, thickness;
    std::int16_t w, h;
    std::int16_t pen;
    std::uint8_t after;
  } cases[] = {
      {kKindSquareRoot, 2, 50, 50, 2, 2},
      {kKindSquareRoot, 101, 37, 18, 1, 101},
      {kKindSquareRoot, 101, 100, 20, 3, 103},
      {kKindSquareRoot, 150, 10, 10, 1, 101},   // exactly a half rounds up
      {kKindSquareRoot, 101, 5, 5, 0, 100},
      {kKindSquareRoot, 100, 30, 30, 2, 102},   // 100 is automatic too: no stale width
      {kKindHorizontalBar, 101, 20, 6, 6, 106},
      {kKindVerticalBar, 101, 200, 5, 200, 101},  // 300 does not fit the byte
      {kKindHorizontalBar, 0, 20, 6, 1, 0},
      {kKindVerticalBar, 50, 20, 6, 1, 50},
  };
  for (const Case& c : cases) {
    // ComputeLineWidth may rewrite the thickness in the header it is given, so each case needs a
    // fresh one, and the stored value is checked after the call.
    ElementHeader h = Header(c.kind, c.thickness);
    EXPECT_EQ(ComputeLineWidth(h, c.w, c.h), c.pen) << int(c.kind) << "/" << int(c.thickness);
    EXPECT_EQ(h.Thickness, c.after) << int(c.kind) << "/" << int(c.thickness);
  }
}

TEST(RootSign, SegmentStepsAlongTheLongerAxisWithHalvesAwayFromZero) {
  RecordingCanvas c;
  DrawThickLine(c, POINT{2, 9}, POINT{6, 17}, 1, 0);
  std::vector<int> xs;
  // Drawing shifts a root segment by 2 to the right and 2 down; taking 2 off brings x back to the
  // coordinates of the end points.
  for (auto [x, y, col] : c.pixels) xs.push_back(x - 2);
  // y is the longer axis with 8 steps, so x moves by 0.5 a row and both ends are painted, nine
  // pixels in all. 2.5 becomes 3 and 4.5 becomes 5; rounding ties to even would give 2 and 4.
  EXPECT_EQ(xs, (std::vector<int>{2, 3, 3, 4, 4, 5, 5, 6, 6}));
  EXPECT_EQ(std::get<1>(c.pixels.front()), 9 + 2);
  EXPECT_EQ(std::get<1>(c.pixels.back()), 17 + 2);
}

// The pixels a canvas was asked to set, and how many times in all.
struct PixelSet {
  // The set merges repeated pixels while calls does not, so calls is larger than the size of the
  // set exactly when some pixel was painted more than once.
  std::set<std::pair<int, int>> at;
  size_t calls = 0;
};
PixelSet Painted(const RecordingCanvas& c) {
  PixelSet p;
  for (auto [x, y, col] : c.pixels) p.at.emplace(x, y);
  p.calls = c.pixels.size();
  return p;
}

TEST(RootSign, AThickSegmentIsThePenSquareAlongItsCentreLinePaintedOnce) {
  // The 1-pixel segment gives the centre line (its steps are checked above);
  // a thick one is the union of pen squares there, each pixel set once.
  const std::pair<POINT, POINT> segments[] = {
      {{0, 0}, {20, 7}},  {{20, 7}, {0, 0}},   {{3, 40}, {9, 0}},  {{0, 0}, {15, 15}},
      {{5, 5}, {5, 30}},  {{30, 4}, {0, 4}},   {{0, 20}, {25, 0}}, {{7, 7}, {7, 7}},
      {{0, 0}, {1, 33}},  {{-10, 3}, {12, -9}},
  };
  // The segments cover shallow, steep, diagonal, vertical and horizontal lines, some of them
  // running backwards, a single point, and negative coordinates.
  for (const auto& [a, b] : segments) {
    RecordingCanvas centre;
    DrawThickLine(centre, a, b, 1, 0);
    for (int pen : {1, 2, 3, 5, 12}) {
      // Each centre-line pixel is the top left corner of its pen square: a pen of 3 covers x to x
      // + 2 and y to y + 2. The recorded pixels already contain the shift by 2, so none is added
      // here.
      std::set<std::pair<int, int>> want;
      for (auto [x, y, col] : centre.pixels)
        for (int dy = 0; dy < pen; ++dy)
          for (int dx = 0; dx < pen; ++dx) want.emplace(x + dx, y + dy);
      RecordingCanvas thick;
      DrawThickLine(thick, a, b, pen, RGB(1, 2, 3));
      const PixelSet got = Painted(thick);
      EXPECT_EQ(got.at, want) << a.x << "," << a.y << " " << b.x << "," << b.y << " pen " << pen;
      // Squares at neighbouring steps overlap heavily. Equal counts mean the overlap was removed
      // before painting, not painted over.
      EXPECT_EQ(got.calls, got.at.size()) << "pen " << pen;
      for (auto [x, y, col] : thick.pixels) EXPECT_EQ(col, RGB(1, 2, 3));
    }
  }
}

TEST(RootSign, AutomaticThicknessCostsTheAreaOfTheInk) {
  // (1000 + 1000) / 40 = 50: the squares along the strokes once cost
  // 50 x 50 pixel calls a step.
  RecordingCanvas c;
  ElementHeader hdr = Header(kKindSquareRoot, 101);
  const LineResult r = DrawRootSign(c, 0, 0, 1000, 1000, hdr, 0);
  EXPECT_EQ(r.penW, 50);
  const PixelSet p = Painted(c);
  // Segments overlap only where they meet.
  EXPECT_LT(p.calls, 2 * p.at.size());
  // The upper limit is half of the 1000 x 1000 box, 500000 pixels.
  EXPECT_LT(p.at.size(), 1000u * 1000u / 2);  // strokes, not a filled box
}

TEST(RootSign, InkAtEachThicknessLiesInsideTheShiftedBox) {
  const std::int16_t l = 10, t = 5, w = 60, h = 30;
  for (std::uint8_t thickness : {1, 2, 3, 101}) {
    vplat::Surface surf(120, 80);
    SurfaceCanvas canvas(surf);
    ElementHeader hdr = Header(kKindSquareRoot, thickness);
    const LineResult r = DrawRootSign(canvas, l, t, w, h, hdr, RGB(0, 0, 0));
    // The automatic width is found from the box by the same rule as in the LineWidth cases, with
    // 2.25 rounded to 2.
    const int pen = thickness > 100 ? 2 : thickness;  // (60 + 30) / 40 = 2.25
    EXPECT_EQ(r.penW, pen);
    EXPECT_EQ(r.boxW, w);
    EXPECT_EQ(r.boxH, h);
    // The limits start outside the 120 x 80 surface, so the first ink pixel replaces all four.
    int ink = 0, minX = 999, minY = 999, maxX = -1, maxY = -1;
    for (int y = 0; y < surf.height; ++y)
      for (int x = 0; x < surf.width; ++x)
        if (surf.At(x, y) == 0) {
          ++ink;
          minX = std::min(minX, x);
          minY = std::min(minY, y);
          maxX = std::max(maxX, x);
          maxY = std::max(maxY, y);
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(minX, l + 2) << int(thickness);
    EXPECT_EQ(minY, t + 2) << int(thickness);
    // The end point l + w - 1 moves by 2, and the pen reaches pen - 1 further, which adds up to l
    // + w + pen. With pen 2 that is 10 + 60 + 2 = 72.
    EXPECT_EQ(maxX, l + w + pen) << int(thickness);  // last point w - 1, shifted by 2
    EXPECT_EQ(maxY, t + h + pen) << int(thickness);
    // The top bar is a full row of ink from the top of the long stroke to the end.
    for (int x = l + 2 + ScaleRootTemplate(w, h).points[6].x; x <= l + w + 1; ++x) EXPECT_EQ(surf.At(x, t + 2), 0u);
    // The pen width shows as the thickness of the top bar.
    EXPECT_EQ(surf.At(l + 40, t + 2 + pen - 1), 0u);
    // The column l + 40 lies well to the right of the long stroke, so the bar alone inks it. The
    // row above is the bar's last, and this one must be background again.
    EXPECT_NE(surf.At(l + 40, t + 2 + pen), 0u);
  }
}

TEST(RootSign, AutomaticWidthZeroPaintsNothingAndIsRecomputedNextTime) {
  RecordingCanvas c;
  // The same header goes through both draws. The first stores 100, for (5 + 5) / 40 rounded to 0,
  // and since 100 still counts as automatic the second computes (40 + 40) / 40 = 2 instead of
  // staying at zero width.
  ElementHeader hdr = Header(kKindSquareRoot, 101);
  LineResult r = DrawRootSign(c, 0, 0, 5, 5, hdr, 0);
  EXPECT_EQ(r.penW, 0);
  EXPECT_TRUE(c.pixels.empty());
  EXPECT_EQ(hdr.Thickness, 100);
  r = DrawRootSign(c, 0, 0, 40, 40, hdr, 0);
  EXPECT_EQ(r.penW, 2);
  EXPECT_EQ(hdr.Thickness, 102);
  EXPECT_FALSE(c.pixels.empty());
}

TEST(Bars, RowsAndColumnsOfThePenWidth) {
  for (std::uint8_t thickness : {1, 2, 3, 101}) {
    vplat::Surface surf(40, 40);
    SurfaceCanvas canvas(surf);
    ElementHeader hdr = Header(kKindHorizontalBar, thickness);
    const LineResult r = DrawHorizontalBar(canvas, 5, 7, 20, 6, hdr, RGB(0, 0, 0));
    const int pen = thickness > 100 ? 6 : thickness;
    EXPECT_EQ(r.penW, pen);
    EXPECT_EQ(r.boxW, 20);
    // The returned height is the pen width and not the 6 passed in, so a caller learns the space
    // the bar really takes. The length keeps its given value although its last pixel is unpainted.
    EXPECT_EQ(r.boxH, pen);
    EXPECT_EQ(r.targetH, pen);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // Bars are drawn at their own position, without the shift by 2 that roots have.
        const bool ink = y >= 7 && y < 7 + pen && x >= 5 && x <= 23;  // the last pixel is not painted
        EXPECT_EQ(surf.At(x, y) == 0, ink) << int(thickness) << " at " << x << "," << y;
      }
    if (thickness > 100) {
      EXPECT_EQ(hdr.Thickness, 106);
    }
  }
  for (std::uint8_t thickness : {1, 3, 101}) {
    vplat::Surface surf(40, 40);
    SurfaceCanvas canvas(surf);
    ElementHeader hdr = Header(kKindVerticalBar, thickness);
    const LineResult r = DrawVerticalBar(canvas, 5, 7, 4, 16, hdr, RGB(0, 0, 0));
    const int pen = thickness > 100 ? 4 : thickness;
    EXPECT_EQ(r.boxW, pen);
    EXPECT_EQ(r.boxH, 16);
    EXPECT_EQ(r.targetW, pen);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // The last pixel is left out along the length here too: a bar of 16 from y 7 ends at 21,
        // not 22.
        const bool ink = x >= 5 && x < 5 + pen && y >= 7 && y <= 21;
        EXPECT_EQ(surf.At(x, y) == 0, ink) << int(thickness) << " at " << x << "," << y;
      }
  }
}

TEST(Bars, OnePixelLongBarPaintsNothing) {
  RecordingCanvas c;
  vplat::Surface surf(10, 10);
  SurfaceCanvas canvas(surf);
  ElementHeader hdr = Header(kKindHorizontalBar, 1);
  // The length is 1 and the last pixel of a bar is not painted, so nothing remains and the whole
  // surface keeps its white background.
  DrawHorizontalBar(canvas, 2, 2, 1, 1, hdr, 0);
  for (auto p : surf.px) EXPECT_EQ(p, 0x00FFFFFFu);
}

// ---------------------------------------------------------------------------
// Image elements

TEST(ImageScaling, AxisMappingsOfTheWorkedCases) {
  // Turns the (source, target) pairs of AxisMapping into one source per target. Pairs beyond
  // either axis are ignored, a later pair replaces an earlier one for the same target, and -1
  // marks a target that receives nothing.
  auto targetsToSources = [](int p, int t) {
    std::vector<int> src(t, -1);
    for (auto [s, tt] : AxisMapping(p, t))
      if (s <= p - 1 && tt <= t - 1) src[tt] = s;
    return src;
  };
  EXPECT_EQ(targetsToSources(10, 4), (std::vector<int>{1, 3, 6, 8}));
  EXPECT_EQ(targetsToSources(5, 3), (std::vector<int>{0, 2, 4}));
  // The last of the 25 targets has no source. This is why the next test expects a picture 10 wide,
  // drawn into 25, to report a box only 24 wide.
  EXPECT_EQ(targetsToSources(10, 25), (std::vector<int>{0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 6, 7,
                                                         7, 8, 8, 8, 9, 9, -1}));
}

TEST(ImageScaling, DrawnBoxOfTheWorkedCases) {
  struct Case {
    std::int16_t pw, ph, tw, th, bw, bh;
  } cases[] = {
      {3, 2, 3, 2, 3, 2},    // own size: pixel for pixel
      {10, 1, 4, 1, 4, 1},
      {10, 1, 25, 1, 24, 1},
      {1, 1, 10, 10, 5, 5},  // 0.1 in single lies above 0.1
      {1, 1, 2, 2, 2, 2},    // exactly 0.5 ties to 0
      {1, 1, 3, 3, 2, 2},
      {10, 2, 4, 5, 4, 4},   // shrink one axis, enlarge the other
  };
  for (const Case& c : cases) {
    std::vector<COLORREF> px(static_cast<std::size_t>(c.pw) * c.ph);
    // The colours differ from pixel to pixel and none is white, so a painted pixel can be told
    // from the background.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = RGB(i, 2 * i, 3 * i + 1);
    const auto el = ImageElementBytes(0, 0, c.tw, c.th, px, c.pw, c.ph);
    vplat::Surface surf(40, 40);
    SurfaceCanvas canvas(surf);
    const BitmapDraw d = DrawBitmapElement(canvas, el.data(), el.size(), 3, 4, c.tw, c.th);
    EXPECT_TRUE(d.drawn);
    EXPECT_EQ(d.boxW, c.bw) << c.pw << "x" << c.ph << " into " << c.tw << "x" << c.th;
    EXPECT_EQ(d.boxH, c.bh) << c.pw << "x" << c.ph << " into " << c.tw << "x" << c.th;
    EXPECT_NE(surf.At(3, 4), 0x00FFFFFFu);  // the drawn box starts at the element's corner
  }
}

TEST(ImageScaling, OwnSizeCopiesEveryPixelTopRowFirst) {
  // The colours are not symmetric: a swap of red and blue, or of the two rows, would change the
  // result.
  const std::vector<COLORREF> px = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                    RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9)};
  const auto el = ImageElementBytes(0, 0, 3, 2, px, 3, 2);
  vplat::Surface surf(10, 10);
  SurfaceCanvas canvas(surf);
  DrawBitmapElement(canvas, el.data(), el.size(), 1, 1, 3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(surf.At(1 + x, 1 + y), vplat::PixelFromColor(px[3 * y + x]));
}

TEST(ImageScaling, DamagedPicturesAreSkipped) {
  const std::vector<COLORREF> px(4, RGB(9, 9, 9));
  // An intact picture of 2 x 2 pixels. Each case below damages its own copy, so the faults do not
  // add up and each refusal has one cause.
  auto el = ImageElementBytes(0, 0, 4, 4, px, 2, 2);
  RecordingCanvas c;
  // Zero and negative sizes.
  for (std::int16_t bad : {0, -3}) {
    auto e = el;
    BitmapElement head = ReadBitmapHeadBytes(e.data() + 16);
    head.Width = bad;
    WriteBitmapHeadBytes(head, e.data() + 16);
    EXPECT_FALSE(DrawBitmapElement(c, e.data(), e.size(), 0, 0, 4, 4).drawn);
  }
  // A size that does not match the element's length.
  {
    auto e = el;
    BitmapElement head = ReadBitmapHeadBytes(e.data() + 16);
    // The element's length still fits 2 x 2 pixels. If the height of 300 were believed, reading
    // would go far past the end of the buffer.
    head.Height = 300;
    WriteBitmapHeadBytes(head, e.data() + 16);
    EXPECT_FALSE(DrawBitmapElement(c, e.data(), e.size(), 0, 0, 4, 4).drawn);
  }
  // Fewer bytes than the element claims.
  EXPECT_FALSE(DrawBitmapElement(c, el.data(), el.size() - 1, 0, 0, 4, 4).drawn);
  // The one canvas served all the refused calls, so this shows that each was turned down before
  // its first pixel and not halfway through.
  EXPECT_TRUE(c.pixels.empty());
}
