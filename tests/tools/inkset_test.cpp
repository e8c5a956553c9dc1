/*
 * Checks the stages between handwriting samples as text and pen records by calling them directly:
 * the reading of sample lines and class lists, the code a table stores for a class, the division
 * of writers into a held-out share, and the jittering, scaling and rounding of strokes. Tests that
 * need small input files write them through TempFile into one shared folder, while the last test
 * reads the templates of the source tree. No test uses what another one leaves behind, so their
 * order does not matter.
 */
#include "tools/tablebuilder/inkset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "tests/support/temp_folder.h"
#include "tools/tablebuilder/drawing.h"

using namespace inkset;

namespace {

// The test files, in a folder of the process removed when it ends.
const testtmp::TempFolder& Files() {
  // Made at the first call and shared by the tests after it, so two files of the same name would
  // overwrite each other.
  static const testtmp::TempFolder folder("inkset_test_");
  return folder;
}

// Binary mode keeps tabs and line ends as given, and the unnamed stream closes at the end of its
// statement, so the file is complete before its path is returned.
std::string TempFile(const std::string& name, const std::string& content) {
  std::string path = Files() / name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

}  // namespace

TEST(SampleLine, ParsesStrokesAndPoints) {
  Sample s;
  std::string err;
  // Tabs part character, writer and ink; in the ink ';' parts strokes, ',' points and one blank x
  // from y, so this line holds a stroke of two points and one of a single point.
  ASSERT_TRUE(ParseSampleLine("Ａ\tapa/w1\t0 0,10 -5;7 8", s, err)) << err;
  EXPECT_EQ(s.ch, "Ａ");
  EXPECT_EQ(s.writer, "apa/w1");
  ASSERT_EQ(s.strokes.size(), 2u);
  ASSERT_EQ(s.strokes[0].size(), 2u);
  EXPECT_EQ(s.strokes[0][1].x, 10);
  EXPECT_EQ(s.strokes[0][1].y, -5);
  ASSERT_EQ(s.strokes[1].size(), 1u);  // a one-point stroke, a dot, is kept
  EXPECT_EQ(s.strokes[1][0].y, 8);
}

TEST(SampleLine, RefusesMalformedLines) {
  const char* bad[] = {
      "Ａ\tw",            // two fields
      "Ａ\tw\t",          // no points
      "\tw\t1 2",         // empty character
      "Ａ\tw\t1 2,",      // trailing separator
      "Ａ\tw\t1 2;;3 4",  // empty stroke
      "Ａ\tw\t12",        // point without y
      "Ａ\tw\t1 x",       // not a number
      "Ａ\tw\t1 2\tz",    // extra field
      "Ａ\tw\t1  2",      // two blanks
  };
  for (const char* line : bad) {
    // Fresh for each line, so that a message left by the line before cannot satisfy the check on
    // err.
    Sample s;
    std::string err;
    EXPECT_FALSE(ParseSampleLine(line, s, err)) << line;
    EXPECT_FALSE(err.empty()) << line;
  }
}

TEST(SampleFile, SkipsAndCountsBadAndUnknownLines) {
  std::string path = TempFile("samples.tsv",
                              "Ａ\tw1\t0 0,5 5\n"
                              "garbage\n"
                              "# comment\n"
                              "Ｂ\tw2\t1 1\n"
                              "Ｑ\tw3\t1 1\n");
  std::vector<Sample> out;
  ReadReport rep;
  std::string err;
  // The map holds the known characters: Ｑ is well formed but not in it and counts as unknown,
  // "garbage" counts as bad, and the # line counts as neither.
  ASSERT_TRUE(ReadSampleFile(path, "unipen", {{"Ａ", 0}, {"Ｂ", 1}}, out, rep, err));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].ch, "Ｂ");
  EXPECT_EQ(out[1].source, "unipen");
  EXPECT_EQ(rep.badLines, 1);
  EXPECT_EQ(rep.unknownChars, 1);
  // The message carries the line number counted from 1; "garbage" is the second line.
  EXPECT_NE(rep.firstBad.find(":2:"), std::string::npos);
  EXPECT_FALSE(ReadSampleFile(Files() / "missing.tsv", "x", {}, out, rep, err));
}

TEST(ClassList, ReadsCodesAndRefusesBadRows) {
  std::vector<InkClass> cl;
  std::string err;
  ASSERT_TRUE(ReadClasses(TempFile("c1.tsv", "char\tcp932\tband\tsources\tdev\theldout\n"
                                             "０\t824F\t0\tunipen:0\t1218\t359\n"
                                             "a\t61\t1\tunipen:a\t3319\t687\n"),
                          cl, err))
      << err;
  ASSERT_EQ(cl.size(), 2u);
  EXPECT_EQ(cl[0].cp932, 0x824F);
  EXPECT_EQ(cl[1].cp932, 0x61);
  EXPECT_EQ(cl[1].band, 1);
  EXPECT_EQ(cl[1].dev, 3319);
  // All three files have a header row; the first adds a code that is not hexadecimal, the second a
  // band of 7, the third no class at all.
  EXPECT_FALSE(ReadClasses(TempFile("c2.tsv", "h\nx\tZZ\t0\n"), cl, err));
  EXPECT_FALSE(ReadClasses(TempFile("c3.tsv", "h\nx\t41\t7\n"), cl, err));
  EXPECT_FALSE(ReadClasses(TempFile("c4.tsv", "h\n"), cl, err));
}

TEST(Codes, TablesStoreOneCodePerAnswer) {
  struct Case {
    uint16_t cls, table;
  } cases[] = {
      {'a', 0x8281},     // small letter: full-width small letter
      {'c', 0x8262},     // case-ambiguous: full-width capital
      {'z', 0x8279},     // z too
      {0x8283, 0x8262},  // full-width ｃ: capital as well
      {0x8281, 0x8281},  // full-width ａ stays
      {0x8260, 0x8260},  // capitals stay
      {0x83CD, 0x83CD},  // omicron keeps its own code
  };
  for (auto c : cases) {
    InkClass k;
    k.cp932 = c.cls;
    EXPECT_EQ(TableCode(k), c.table) << std::hex << c.cls;
    // The class and the code stored for it must fold to one value, so that comparing canonical
    // answers accepts the stored code: 'c' and 0x8262 differ as codes but agree here.
    EXPECT_EQ(CanonicalAnswer(c.cls), CanonicalAnswer(c.table)) << std::hex << c.cls;
  }
  EXPECT_EQ(CanonicalAnswer('1'), 0x8250);
  EXPECT_EQ(CanonicalAnswer('x'), 0x8277);
  EXPECT_EQ(CanonicalAnswer('X'), 0x8277);
  EXPECT_NE(CanonicalAnswer('a'), CanonicalAnswer('A'));  // not case-ambiguous
  EXPECT_NE(CanonicalAnswer(0x83CD), CanonicalAnswer('o'));
}

TEST(Split, StableAndByPerson) {
  // The same person under two contributors falls on one side.
  EXPECT_EQ(InHeldOutShare("apa/joe", 50, "s"), InHeldOutShare("apb/joe", 50, "s"));
  // Without a slash there is no contributor part to drop, and the whole name is the key.
  EXPECT_EQ(WriterKey("sample:legacy-detexify-db:17"), "sample:legacy-detexify-db:17");
  int held = 0;
  // At 20 percent about 200 of the 1000 writers should be held out; the bounds leave 50 either
  // way.
  for (int i = 0; i < 1000; ++i) held += InHeldOutShare("c/w" + std::to_string(i), 20, "s");
  EXPECT_GT(held, 150);
  EXPECT_LT(held, 250);
  EXPECT_EQ(StableHash("abc"), 0xe71fa2190541574bULL);  // FNV-1a, fixed forever
}

TEST(PenRecords, RoundsDropsRepeatsAndEndsStrokes) {
  std::vector<Stroke> strokes = {{{10.2, 5.0}, {10.4, 5.1}, {12.6, 5.0}}, {{20, 9}}};
  std::vector<Pen> pen;
  // Coordinates become 10, 10, 13 and 20 in x, then shift so that the least is 0; the second point
  // repeats the first and is dropped. Shifting by the exact least x first would turn 12.6 into
  // 2.4, hence 2, not the 3 expected. Code 1 opens a stroke, 2 continues it and 3 closes it by
  // repeating the last point, so a dot gives two records.
  ASSERT_TRUE(ToPenRecords(strokes, pen));
  std::vector<Pen> want = {{1, 0, 0}, {2, 3, 0}, {3, 3, 0}, {1, 10, 4}, {3, 10, 4}};
  ASSERT_EQ(pen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(pen[i].code, want[i].code) << i;
    EXPECT_EQ(pen[i].x, want[i].x) << i;
    EXPECT_EQ(pen[i].y, want[i].y) << i;
  }
  EXPECT_FALSE(ToPenRecords({}, pen));
  Stroke longStroke;
  // Points a whole unit apart survive rounding, so none is dropped as a repeat and the ink stays
  // oversized.
  for (int i = 0; i < 4000; ++i) longStroke.push_back({double(i), 0});
  EXPECT_FALSE(ToPenRecords({longStroke}, pen));
}

TEST(Jitter, KeepsStrokesAndStaysNearTheShape) {
  std::vector<Stroke> strokes = {{{0, 0}, {60, 0}}, {{30, -20}, {30, 40}}};
  // The fixed seed repeats the same random numbers in every run, while each pass draws further
  // ones and so tries another variant.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 50; ++i) {
    auto j = Jittered(strokes, rng);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_GE(j[0].size(), 10u);  // resampled along the stroke
    Box b = BoundsOf(j);
    // The cross measures 60 by 60, so the limits allow it to shrink by a quarter or grow by a
    // third.
    EXPECT_GT(b.Width(), 45);
    EXPECT_LT(b.Width(), 80);
    EXPECT_GT(b.Height(), 45);
    EXPECT_LT(b.Height(), 80);
  }
}

TEST(DrawingSize, UnipenKeepsRelativeSizesOthersUseNominal) {
  std::vector<InkClass> classes = {{"０", 0x824F, 0, 0}, {"，", 0x8143, 4, 0}, {"・", 0x8145, 4, 0}};
  std::vector<Sample> samples;
  for (int i = 0; i < 30; ++i)
    samples.push_back({"０", "apa/w" + std::to_string(i), "unipen", {{{0, 0}, {0, 20}}}});
  samples.push_back({"，", "apa/w1", "unipen", {{{0, 0}, {0, 5}}}});
  DrawingScale scale;
  // Learning comes before ToPixels, since the digits' height of 20 sets the scale for this source:
  // at 0.5 a digit becomes 60 * 1.025 = 61.5 high and the comma, 5 high, a quarter of that.
  scale.Learn(samples, classes);
  Box digit = BoundsOf(scale.ToPixels(samples[0], 0.5));
  Box comma = BoundsOf(scale.ToPixels(samples.back(), 0.5));
  EXPECT_NEAR(digit.Height(), 60 * (0.8 + 0.45 * 0.5), 1e-6);
  EXPECT_NEAR(comma.Height() * 4, digit.Height(), 1e-6);
  // A drawing from another source takes its size from the character's nominal range: at 0.0 its
  // longer side, 1000 units, becomes the low end.
  Sample dot{"・", "sample:x", "detexify", {{{0, 0}, {1000, 800}}}};
  Box d = BoundsOf(scale.ToPixels(dot, 0.0));
  EXPECT_NEAR(d.Width(), NominalSize("・").lo, 1e-9);
}

TEST(Templates, EveryLineParsesAndCoversTheUncoveredCharacters) {
  std::vector<Sample> t;
  ReadReport rep;
  std::string err;
  // An empty map stands for no restriction here, so the templates' characters need no class list.
  ASSERT_TRUE(ReadSampleFile(std::string(VELMORA_SOURCE_DIR) + "/resources/inktemplates/templates.tsv",
                             "template", {}, t, rep, err))
      << err;
  EXPECT_EQ(rep.badLines, 0) << rep.firstBad;
  std::map<std::string, int> variants;
  for (const auto& s : t) {
    ++variants[s.ch];
    for (const auto& st : s.strokes)
      for (const auto& p : st) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 100);
      }
  }
  for (const char* ch : {"ο", "⊿", "、", "。", "仝", "々", "〆", "‥", "〒", "∟", "『", "』"})
    EXPECT_GE(variants[ch], 3) << ch;
}
