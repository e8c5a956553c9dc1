// BMP work-file headers, layout rules, generated names and text-window plans.
#include <gtest/gtest.h>

#include "fontwin/bmpfile.h"
#include "fontwin/layout.h"
#include "fontwin/textplan.h"

using namespace velmora;

// Checks the small calculations behind bitmap work files and text windows, mostly against tables
// of worked values. PrepareTypedText cuts or refuses typed text and reports a singleByte value;
// PlanTextElement takes such a value with a text and picks the symbol, face, size and line box.
// MakeLineElement and MakeCharBoxElement instead fill a header, a text part and a record that the
// caller owns, so in their tests state carries over from one call to the next.
TEST(BmpHeaders, SizesOf24BitPictures) {
  struct Case {
    int w, h;
    // A row is padded to a multiple of 4 bytes: 10 pixels take 30 bytes and become 32, so 3 rows
    // make 96, and the 54 bytes of headers bring the file to 150.
    std::uint32_t stride, image, file;
  } cases[] = {
      {1, 1, 4, 4, 58},
      {10, 3, 32, 96, 150},
      {100, 100, 300, 30000, 30054},
      {800, 600, 2400, 1440000, 1440054},
  };
  for (const Case& c : cases) {
    const BmpInfoHeaderRecord info = Make24BitInfoHeader(c.w, c.h);
    EXPECT_EQ(BmpStride(c.w, 24), c.stride);
    EXPECT_EQ(+info.biSizeImage, c.image);
    const BmpFileHeaderRecord f = MakeBmpFileHeader(ColourTableSize(24, 0), info.biSizeImage);
    EXPECT_EQ(+f.bfSize, c.file) << c.w << "x" << c.h;
    // 14 bytes of file header and 40 of info header; at 24 bits no colour table comes between them
    // and the pixels.
    EXPECT_EQ(+f.bfOffBits, 54u);
    // The letters BM, stored low byte first.
    EXPECT_EQ(+f.bfType, 0x4D42);
    EXPECT_EQ(+f.bfReserved1, 0);
    EXPECT_EQ(+f.bfReserved2, 0);
    EXPECT_EQ(+info.biSize, 40u);
    EXPECT_EQ(+info.biPlanes, 1);
    EXPECT_EQ(+info.biBitCount, 24);
    EXPECT_EQ(+info.biCompression, 0u);
  }
}

TEST(BmpHeaders, ColourTablesByBitCount) {
  struct Case {
    int bits, colours;
    // The 54 bytes of headers plus 4 bytes a colour: 16 colours give 54 + 64 = 118, and 256 give
    // 54 + 1024 = 1078.
    std::uint32_t offBits;
  } cases[] = {{1, 2, 62}, {4, 16, 118}, {8, 256, 1078}, {16, 0, 54}, {24, 0, 54}, {32, 0, 54}};
  for (const Case& c : cases) {
    // The 99 must have no effect at these bit counts; it comes back only for one that is not
    // known.
    EXPECT_EQ(ColourTableSize(c.bits, 99), c.colours);
    EXPECT_EQ(+MakeBmpFileHeader(c.colours, 0).bfOffBits, c.offBits);
  }
  EXPECT_EQ(ColourTableSize(7, 99), 99);  // unknown bit counts leave the count
}

TEST(Layout, MarginsByContent) {
  struct Case {
    std::uint8_t typeBits, origin;
    std::int16_t count;
    int kind;
    // A bar that is a lone text entry gets 4, while a bar in a record of two character boxes gets
    // 2. With the same type bits, a composed window gets 0 and a fraction 2.
    std::int16_t margin;
  } cases[] = {
      {1, kOriginTextEntry, 1, kKindTyped, 2},
      {2, kOriginSymbolFile, 1, kKindImageFile, 0},
      {3, kOriginComposed, 4, kKindCharacter, 0},
      {3, kOriginFraction, 3, kKindCharacter, 2},
      {1, kOriginTextEntry, 1, kKindHorizontalBar, 4},
      {1, kOriginTextEntry, 1, kKindVerticalBar, 4},
      {1, kOriginCharBoxes, 2, kKindHorizontalBar, 2},
      {1, kOriginTextEntry, 1, kKindSquareRoot, 2},
  };
  for (const Case& c : cases) {
    // The other fields are zero, so the expected margins can rest only on the three fields set
    // below and on the kind.
    FontWindowRecord r{};
    r.TypeBits = c.typeBits;
    r.Origin = c.origin;
    r.ElementCount = c.count;
    EXPECT_EQ(LayoutMargin(r, c.kind), c.margin) << int(c.typeBits) << "/" << int(c.origin) << "/" << c.kind;
  }
}

TEST(Layout, GeneratedNames) {
  EXPECT_EQ(MakeWindowName("Symbol", "26", "01", "02", 0), "Symbol260102_000");
  EXPECT_EQ(MakeWindowName("Image", "26", "01", "02", 7), "Image260102_007");
  EXPECT_EQ(MakeWindowName("SymIma", "26", "01", "02", 42), "SymIma260102_042");
  EXPECT_EQ(MakeWindowName("SyImGr", "26", "01", "02", 999), "SyImGr260102_999");
  // Three digits are a minimum: a larger number is written in full, not cut.
  EXPECT_EQ(MakeWindowName("Symbol", "26", "01", "02", 1000), "Symbol260102_1000");
  // The limit is on the area, and the limit itself is not above it: 100 x 100 and 200 x 50 both
  // make 10000, while 201 x 50 makes 10050.
  EXPECT_FALSE(AboveAutoRedrawArea(100, 100));
  EXPECT_TRUE(AboveAutoRedrawArea(101, 100));
  EXPECT_FALSE(AboveAutoRedrawArea(200, 50));
  EXPECT_TRUE(AboveAutoRedrawArea(201, 50));
}

TEST(TypedText, CutsAndSelectsTheFont) {
  const std::string k14(14 * 2, '\0');
  std::string dbcs;
  for (int i = 0; i < 15; ++i) dbcs += "\x82\xA0";  // あ x 15 = 30 bytes
  struct Case {
    std::string in;
    bool accepted;
    std::string out;
    // 1 for single-byte text, though a backslash gives 0. It is judged after the cut: 27 x and one
    // two-byte character make 29 bytes, a cut at 28 would split that character, so 27 x remain and
    // the value is 1.
    float single;
  } cases[] = {
      {"", false, "", 0},
      {"   ", false, "", 0},                       // blanks only
      {"\x81\x40 \x81\x40", false, "", 0},         // ideographic blanks
      {"abc", true, "abc", 1},
      {"y=ax+b", true, "y=ax+b", 1},
      {"\x82\x81\x82\x82\x82\x83", true, "\x82\x81\x82\x82\x82\x83", 0},  // ａｂｃ
      {"a\\b", true, "a\\b", 0},
      {std::string(28, 'x'), true, std::string(28, 'x'), 1},
      {std::string(29, 'x'), true, std::string(28, 'x'), 1},
      {dbcs, true, dbcs.substr(0, 28), 0},
      {std::string(27, 'x') + "\x82\xA0", true, std::string(27, 'x'), 1},  // never half a character
      {" a", true, " a", 1},
  };
  for (const Case& c : cases) {
    const TypedText t = PrepareTypedText(c.in);
    EXPECT_EQ(t.accepted, c.accepted) << c.in;
    // For refused text the other columns are only fillers.
    if (!c.accepted) continue;
    EXPECT_EQ(t.text, c.out);
    EXPECT_EQ(t.singleByte, c.single) << c.in;
  }
}

TEST(TextPlan, FontsSubstitutionsAndLineGraphics) {
  struct Case {
    std::string text;
    // Selects the font: 1 gives Times New Roman, italic, 22 high, and 0 gives the Mincho face with
    // charset 128, upright, 16 high. The full-width dots and comma are the exception: they come in
    // with 0 but get the Times row. A "-" replaced by the bar symbol keeps the font of its own
    // value.
    float single;
    std::string symbol;
    int kind;
    bool line;
    // Compared for line graphics only. A bar is as long as the size passed to the plan, here 16,
    // and 1 thick; the root is 37 x 18.
    std::int16_t w, h;
    std::string face;
    int charset, fontH, italic;
  } cases[] = {
      {"x", 1, "x", 3, false, 0, 0, "Times New Roman", 0, 22, 1},
      {"\x82\xA0", 0, "\x82\xA0", 3, false, 0, 0, std::string(cp932::kMincho), 128, 16, 0},
      {"\x81\x45", 0, ".", 3, false, 0, 0, "Times New Roman", 0, 22, 1},  // ・
      {"\x81\x44", 0, ".", 3, false, 0, 0, "Times New Roman", 0, 22, 1},  // ．
      {"\x81\x43", 0, ",", 3, false, 0, 0, "Times New Roman", 0, 22, 1},  // ，
      {"-", 1, std::string(cp932::kHBar), 9, true, 16, 1, "Times New Roman", 0, 22, 1},
      {std::string(cp932::kHBar), 0, std::string(cp932::kHBar), 9, true, 16, 1, std::string(cp932::kMincho), 128,
       16, 0},
      {"\x81\x5B", 0, std::string(cp932::kHBar), 9, true, 16, 1, std::string(cp932::kMincho), 128, 16, 0},  // ー
      {"|", 1, std::string(cp932::kVBar), 10, true, 1, 16, "Times New Roman", 0, 22, 1},
      {std::string(cp932::kVBar), 0, std::string(cp932::kVBar), 10, true, 1, 16, std::string(cp932::kMincho), 128,
       16, 0},
      {std::string(cp932::kRoot), 0, std::string(cp932::kRoot), 8, true, 37, 18, std::string(cp932::kMincho), 128,
       16, 0},
      {"--", 1, "--", 3, false, 0, 0, "Times New Roman", 0, 22, 1},  // whole-text comparisons
      {"l", 1, "l", 3, false, 0, 0, "Times New Roman", 0, 22, 1},
      {std::string(cp932::kRoot) + "x", 0, std::string(cp932::kRoot) + "x", 3, false, 0, 0,
       std::string(cp932::kMincho), 128, 16, 0},
  };
  for (const Case& c : cases) {
    const TextElementPlan p = PlanTextElement(c.text, c.single, kKindTyped, 16);
    EXPECT_EQ(p.symbolText, c.symbol) << c.text;
    EXPECT_EQ(p.kind, c.kind) << c.text;
    EXPECT_EQ(p.lineGraphic, c.line) << c.text;
    if (c.line) {
      EXPECT_EQ(p.boxW, c.w) << c.text;
      EXPECT_EQ(p.boxH, c.h) << c.text;
    }
    EXPECT_EQ(p.face, c.face) << c.text;
    EXPECT_EQ(p.charSet, c.charset) << c.text;
    EXPECT_EQ(p.fontH, c.fontH) << c.text;
    EXPECT_EQ(p.italic, c.italic) << c.text;
  }
  EXPECT_EQ(PlanTextElement("-", 1, kKindTyped, 38).boxW, 38);  // the fraction bar's length
  // The 0 passed in comes back as 1, because the middle dot has been replaced by a single-byte
  // "."; callers must go on with the plan's value, not their own.
  EXPECT_EQ(PlanTextElement("\x81\x45", 0, 0, 16).singleByte, 1.0f);
}

TEST(LineElement, FieldsAndCounts) {
  FontWindowRecord rec{};
  ElementHeader h{};
  TextElement t{};
  // The length of a horizontal bar is an input, read from W, and the call sets H to 1. For a
  // vertical bar the two swap roles, and a root overwrites both.
  h.W = 40;
  EXPECT_EQ(MakeLineElement(cp932::kHBar, h, t, rec), "Horizontal Line");
  EXPECT_EQ(h.Kind, kKindHorizontalBar);
  EXPECT_EQ(+h.W, 40);
  EXPECT_EQ(+h.H, 1);
  EXPECT_EQ(rec.HBarCount, 1);
  EXPECT_EQ(GetTextField(t.Text), cp932::kHBar);
  // A field is closed by a 0 and then filled up with spaces. The bar symbol has two bytes, so the
  // 0 is at index 2; "Horizontal Line" has 15, so the face has it at index 15.
  EXPECT_EQ(t.Text[2], '\0');
  EXPECT_EQ(t.Text[29], ' ');
  EXPECT_EQ(t.Face[15], '\0');
  EXPECT_EQ(t.Face[31], ' ');
  h.H = 25;
  EXPECT_EQ(MakeLineElement(cp932::kVBar, h, t, rec), "Vertical Line");
  EXPECT_EQ(+h.W, 1);
  EXPECT_EQ(+h.H, 25);
  // Preset to 255 so that the next call shows counting stops there.
  rec.RootCount = 255;
  MakeLineElement(cp932::kRoot, h, t, rec);
  EXPECT_EQ(h.Kind, kKindSquareRoot);
  EXPECT_EQ(+h.W, 37);
  EXPECT_EQ(+h.H, 18);
  EXPECT_EQ(rec.RootCount, 255);  // a full count stays
  EXPECT_EQ(rec.VBarCount, 1);
}

TEST(CharBoxElement, CharactersRootsAndBars) {
  FontWindowRecord rec{};
  ElementHeader h{};
  TextElement t{};
  MakeCharBoxElement("x", 3, 4, 5, 30, h, t, rec);
  EXPECT_EQ(+h.X, 3);
  EXPECT_EQ(+h.Y, 4);
  // The width given was 5 and is raised to 8; the height of 30 is kept.
  EXPECT_EQ(+h.W, 8);
  EXPECT_EQ(+h.H, 30);
  EXPECT_EQ(h.Kind, kKindCharacter);
  EXPECT_EQ(h.Thickness, 0);
  EXPECT_EQ(GetTextField(t.Face), "Times New Roman");
  EXPECT_EQ(t.CharSet, 0);
  EXPECT_EQ(+t.Italic, 1);
  EXPECT_GT(+t.FontSize, 0.0f);
  // h and t still hold the "x", so the face, charset and italic flag have to be written afresh, or
  // they would carry over into this element.
  MakeCharBoxElement("\x82\xA0", 0, 0, 20, 20, h, t, rec);
  EXPECT_EQ(GetTextField(t.Face), "MS UI Gothic");
  EXPECT_EQ(t.CharSet, 128);
  EXPECT_EQ(+t.Italic, 0);
  MakeCharBoxElement(cp932::kRoot, 1, 2, 40, 30, h, t, rec);
  EXPECT_EQ(h.Kind, kKindSquareRoot);
  EXPECT_EQ(GetTextField(t.Face), "Square Root");
  EXPECT_EQ(+t.FontSize, 0.0f);
  EXPECT_EQ(h.Thickness, 1);
  EXPECT_EQ(t.LineGraphic, 1);
  EXPECT_EQ(rec.RootCount, 1);
  // A root made from a box keeps the box's size, where MakeLineElement sets 37 x 18.
  EXPECT_EQ(+h.W, 40);
  // Still 1 after three calls: the value is a flag, not a count of elements.
  EXPECT_EQ(rec.TypeBits, 1);
}
