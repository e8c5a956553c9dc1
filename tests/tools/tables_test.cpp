// Pattern tables built from samples: file layout, record fields, and the
// recognition accuracy on writers the tables leave out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "recognizer/engine.h"
#include "tools/tablebuilder/builder.h"
#include "tools/tablebuilder/evaluation.h"

using namespace inkset;
namespace fs = std::filesystem;

namespace {

std::string Templates() { return std::string(VELMORA_SOURCE_DIR) + "/resources/inktemplates"; }

std::string FreshDir(const std::string& name) {
  // The process number keeps test runs of several build trees side by side
  // from writing into one another's tables.
  std::string dir = testing::TempDir() + "tables_" + std::to_string(getpid()) + "_" + name;
  fs::remove_all(dir);
  // Removed again when the test program ends.
  static struct Made {
    std::set<std::string> dirs;
    ~Made() {
      std::error_code ec;
      for (const auto& d : dirs) fs::remove_all(d, ec);
    }
  } made;
  made.dirs.insert(dir);
  return dir;
}

// Every file of a directory: name -> bytes.
std::map<std::string, std::string> FilesOf(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out[e.path().filename().string()] = bytes.str();
  }
  return out;
}

std::string TableDirName() { return "数学記号ライブラリ"; }

}  // namespace

TEST(Raster, BitOrderOfPatternWords) {
  // A single point fills cell (0, 0): bit 0, the high bit of byte 0, which is
  // mask 0x0080 of word 0 stored low byte first.
  uint16_t w[9];
  RasterWords({{1, 0, 0}, {3, 0, 0}}, w);
  EXPECT_EQ(w[0], 0x0080);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(w[i], 0);
  // A horizontal line across the top row sets bits 0..11.
  RasterWords({{1, 0, 0}, {2, 119, 0}, {3, 119, 0}}, w);
  EXPECT_EQ(w[0], 0xF0FF);
  // The bottom-right cell is bit 143: word 8, position 15, mask 0x0100.
  RasterWords({{1, 0, 0}, {3, 0, 0}, {1, 119, 119}, {3, 119, 119}}, w);
  EXPECT_EQ(w[8], 0x0100);
}

TEST(Tables, TemplatesAloneGiveLoadableTablesThatRecogniseThem) {
  Corpus corpus;
  std::string err;
  ASSERT_TRUE(LoadCorpus({"", Templates()}, corpus, err)) << err;
  EXPECT_FALSE(corpus.haveData);
  BuildOptions bo;
  bo.outDir = FreshDir("templates");
  BuildReport rep;
  ASSERT_TRUE(BuildTables(corpus, bo, rep, err)) << err;
  EXPECT_GT(rep.samplesUsed, 1000);

  norvel::PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(bo.outDir + "/", t, &counter), 1);
  ASSERT_EQ(t.pairCount, static_cast<int>(rep.perStroke.size()));
  std::set<int> codes;
  int dots = 0;
  for (int k = 1; k <= t.pairCount; ++k) {
    const auto& st = t.strokes[k];
    ASSERT_EQ(st.symbolCount, rep.perStroke[k - 1].records);
    for (int s = 0; s < st.symbolCount; ++s) {
      const int16_t* r = st.Symbol(s);
      EXPECT_GE(r[0], 0);                 // cluster
      EXPECT_LT(r[0], st.centroidCount);
      EXPECT_EQ(r[1], 1);                 // one code
      EXPECT_EQ(r[7], k);                 // strokes
      EXPECT_TRUE(r[8] == 0 || r[8] == norvel::kDotKind);
      dots += r[8] == norvel::kDotKind;
      codes.insert(static_cast<uint16_t>(r[2]));
    }
  }
  // Every template character is in the tables; the small ring "。" and the
  // two dots "‥" are dot symbols.
  EXPECT_EQ(codes.size(), 12u);
  EXPECT_GT(dots, 0);

  EvalOptions eo;
  eo.tablesDir = bo.outDir;
  eo.templateCopies = 5;
  EvalReport er;
  ASSERT_TRUE(Evaluate(corpus, eo, er, err)) << err;
  EXPECT_EQ(er.templates.n, er.all.n);
  EXPECT_GT(er.all.Share(er.all.top1), 0.85);
  EXPECT_EQ(er.classesRecognised, 12);
}

TEST(Tables, MissingTablesAreReported) {
  Corpus corpus;
  std::string err;
  ASSERT_TRUE(LoadCorpus({"", Templates()}, corpus, err)) << err;
  EvalOptions eo;
  eo.tablesDir = FreshDir("none");
  EvalReport er;
  EXPECT_FALSE(Evaluate(corpus, eo, er, err));
  EXPECT_NE(err.find("cannot load"), std::string::npos);
}

// Builds tables from a fixed subset of the handwriting data and measures them
// on writers left out of them. The floors sit a little below what this
// subset measured when they were set (top-1 69%, top-5 89%), so that a
// change that harms the tables, the matching or the dialog's use of them
// fails here.
TEST(Accuracy, HeldOutWritersOfAFixedSubset) {
  std::string data = VELMORA_INK_DATA_DIR;
  if (!fs::exists(data + "/classes.tsv")) GTEST_SKIP() << "no handwriting data in " << data;
  Corpus corpus;
  std::string err;
  ASSERT_TRUE(LoadCorpus({data, Templates()}, corpus, err)) << err;
  BuildOptions bo;
  bo.outDir = FreshDir("subset");
  bo.selection.heldOutPercent = 20;
  bo.selection.maxPerClass = 60;
  BuildReport rep;
  ASSERT_TRUE(BuildTables(corpus, bo, rep, err)) << err;

  EvalOptions eo;
  eo.tablesDir = bo.outDir;
  eo.selection.heldOutPercent = 20;
  eo.selection.heldOutSide = true;
  eo.selection.maxPerClass = 12;
  eo.templateCopies = 2;
  eo.sequences = 600;
  EvalReport er;
  ASSERT_TRUE(Evaluate(corpus, eo, er, err)) << err;
  for (const auto& line : FormatReport(corpus, er)) std::printf("%s\n", line.c_str());
  EXPECT_GT(er.data.n, 1500);
  EXPECT_GE(er.data.Share(er.data.top1), 0.64);
  EXPECT_GE(er.data.Share(er.data.top5), 0.86);
  EXPECT_GE(er.correctTop1 ? double(er.correctUnder530) / er.correctTop1 : 0, 0.90);
  // The dialog's answer on the same writers (measured when set: proposal
  // 63%, multi-stroke characters split 24%, three-character lines segmented
  // right 59%).
  const DialogReport& d = er.dialog;
  EXPECT_GT(d.singles, 1500);
  EXPECT_GE(double(d.singlesRight) / d.singles, 0.59);
  long multi = 0, split = 0;
  for (const auto& [strokes, t] : d.splitPerStrokes)
    if (strokes > 1) multi += t.n, split += t.split;
  ASSERT_GT(multi, 300);
  EXPECT_LE(double(split) / multi, 0.29);
  ASSERT_GT(d.sequences, 500);
  EXPECT_GE(double(d.sequencesSegmented) / d.sequences, 0.54);
  EXPECT_LE(d.sequencesExact, d.sequencesSegmented);
}

// The build writes the tables beside the program; the library loads them
// from there and answers a written character.
TEST(ProgramDirectory, HoldsTheTablesTheBuildWrote) {
  norvel::PatternTables t;
  int counter = 0;
  ASSERT_EQ(norvel::LoadPatternTables(std::string(VELMORA_BIN_DIR) + "/", t, &counter), 1);
  ASSERT_GE(t.pairCount, 3);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_GT(t.strokes[k].centroidCount, 0) << k;
    EXPECT_GT(t.strokes[k].symbolCount, 0) << k;
  }
  // 〒 written as three strokes, as our templates have it.
  std::vector<Pen> pen = {{1, 4, 6},   {2, 25, 6},  {2, 46, 6},  {3, 46, 6},  {1, 8, 20},
                          {2, 25, 20}, {2, 42, 20}, {3, 42, 20}, {1, 25, 21}, {2, 25, 35},
                          {2, 25, 48}, {3, 25, 48}};
  norvel::Engine e;
  e.Reserve(t);
  ASSERT_EQ(e.Preprocess(static_cast<int>(pen.size()), pen.data(), &t), 1);
  int c = e.Match(t);
  ASSERT_GT(c, 0);
  norvel::RecognitionResult r[10];
  int n = e.Report(c, r);
  ASSERT_GE(n, 1);
  bool found = false;
  for (int i = 0; i < std::min(n, 5); ++i)
    found |= static_cast<unsigned char>(r[i].Name[0]) == 0x81 &&
             static_cast<unsigned char>(r[i].Name[1]) == 0xA7;
  EXPECT_TRUE(found) << "〒 not among the first answers";
}

// The committed tables are what the builder makes from the full data: the
// build rebuilds them into the program directory when the data is there and
// installs the committed ones when it is not, so either way the program
// directory must hold the committed tables, byte for byte.
TEST(CommittedTables, EqualTheTablesBuiltFromTheData) {
  const auto committed = FilesOf(fs::path(VELMORA_SOURCE_DIR) / "resources/tables" / TableDirName());
  const auto built = FilesOf(fs::path(VELMORA_BIN_DIR) / TableDirName());
  ASSERT_GE(committed.size(), 5u);
  std::set<std::string> names, builtNames;
  for (const auto& [name, bytes] : committed) names.insert(name);
  for (const auto& [name, bytes] : built) builtNames.insert(name);
  EXPECT_EQ(names, builtNames);
  for (const auto& [name, bytes] : committed) {
    auto it = built.find(name);
    if (it == built.end()) continue;
    EXPECT_TRUE(it->second == bytes)
        << name << " differs from the rebuilt table: write resources/tables again (see its NOTICE.md)";
  }
  // The tables of the full data hold every character of the palette.
  const std::string blob = committed.count("Ihspdtbl1.bin") ? committed.at("Ihspdtbl1.bin") : "";
  EXPECT_NE(blob.find("handwriting data and our own templates"), std::string::npos);
  EXPECT_NE(blob.find("Open Database License"), std::string::npos);
}

// The builder gives the same bytes whatever the number of its threads.
TEST(Tables, TheSameForEveryThreadCount) {
  std::string data = VELMORA_INK_DATA_DIR;
  Corpus corpus;
  std::string err;
  ASSERT_TRUE(LoadCorpus({data, Templates()}, corpus, err)) << err;
  std::map<std::string, std::string> first;
  for (unsigned threads : {1u, 5u}) {
    SetWorkerThreads(threads);
    BuildOptions bo;
    bo.outDir = FreshDir("threads" + std::to_string(threads));
    bo.selection.maxPerClass = 8;
    BuildReport rep;
    ASSERT_TRUE(BuildTables(corpus, bo, rep, err)) << err;
    const auto files = FilesOf(fs::path(bo.outDir) / TableDirName());
    ASSERT_GE(files.size(), 5u);
    if (first.empty()) first = files;
    else EXPECT_TRUE(files == first) << "tables built with " << threads << " threads differ";
  }
  SetWorkerThreads(0);
}
