// Opening and closing, the recognition call, registration and the dated
// sample file, on table fixtures that each test writes for itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/core/clock.h"
#include "recognizer/library.h"
#include "tests/recognizer/fixtures.h"

namespace {

using fixtures::Join;
using fixtures::Stroke;
using fixtures::Symbol;
using fixtures::Words;
using norvel::Library;
using norvel::PenPoint;
using norvel::RecognitionResult;
namespace names = norvel::names;

// Checks the library object by its result codes, the records it reports and the bytes it leaves on
// disk. LibraryTest gives a test its own directory, a closed library and a result array that
// Recognize fills with 0x5A first, so that untouched fields can be told from written ones.
// EntryTest builds on it with open tables for one to three strokes and learning files in place.
// Notifications, the read fault and the virtual clock are shared by the process; the fixture
// resets the first two, while SetDate leaves the clock virtual.
constexpr std::uint16_t kMinus = 0x817C;  // －
constexpr std::uint16_t kBar = 0x8162;    // ｜

std::vector<PenPoint> Horizontal() { return Stroke({{0, 0}, {40, 0}}); }
std::vector<PenPoint> Vertical() { return Stroke({{0, 0}, {0, 40}}); }
// A closed outline in a box 4 pixels wide and high, small enough that the preprocessing takes it
// for a dot. The last position repeats the first.
std::vector<PenPoint> Ring(int x, int y) {
  return Stroke({{x + 2, y}, {x + 4, y + 1}, {x + 4, y + 3}, {x + 2, y + 4}, {x, y + 3}, {x, y + 1}, {x + 2, y}});
}

// Same layout as the horizontal features: eight direction samples of (0, 100), then start (0, 0)
// and end (0, 97), 20 values in all.
std::vector<std::int16_t> VerticalFeatures() {
  std::vector<std::int16_t> f;
  for (int i = 0; i < 8; ++i) f.insert(f.end(), {0, 100});
  f.insert(f.end(), {0, 0, 0, 97});
  return f;
}

// The hour is fixed at noon, so moving the clock on by 24 hours lands in the middle of the next
// day.
void SetDate(int year, int month, int day) {
  vplat::UseVirtualClock(true);
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wHour = 12;
  vplat::SetVirtualLocalTime(st);
}

class LibraryTest : public ::testing::Test {
 protected:
  // Both settings outlive a test, so leftovers of an earlier one would change the notification
  // counts or make an open fail.
  void SetUp() override {
    norvel::RecordedNotifications().clear();
    norvel::SetReadFault(0, 0);
  }
  void TearDown() override { norvel::SetReadFault(0, 0); }

  // Fills the records before the call. Tests that look for 0x5A afterwards depend on this; those
  // that call the library directly skip it.
  int Recognize(const std::vector<PenPoint>& p) {
    for (auto& r : results) std::memset(&r, 0x5A, sizeof r);
    return lib->Recognize(int(p.size()), p.data(), results);
  }
  // Reads four bytes at most, because the bytes after them keep the fill and need not contain a
  // zero.
  std::string Name(int i) const { return std::string(results[i].Name, strnlen(results[i].Name, 4)); }
  std::vector<std::string>& Notes() { return norvel::RecordedNotifications(); }

  fixtures::TempDir dir;
  // Must stay below dir: members are initialised in the order of their declaration, and this one
  // reads dir.
  std::string base = dir.Base();
  std::unique_ptr<Library> lib = std::make_unique<Library>();
  RecognitionResult results[10];
};

// ------------------------------------------------------------ open and close

TEST_F(LibraryTest, OpenFailures) {
  // A row with fault 0 injects nothing and relies on the state of the files alone.
  struct Case {
    const char* what;
    int fault;
    int faultAfter;
    bool zeroIndex;
    int expected;
  };
  const std::vector<Case> cases = {
      {"table file missing", -11, 0, false, -11},
      {"zero-byte index", 0, 0, true, -12},
      {"mapping fails", -12, 1, false, -12},
      {"view fails", -13, 2, false, -13},
      {"no memory for the copy", -14, 1, false, -14},
  };
  for (const auto& c : cases) {
    fixtures::TempDir d;
    fixtures::WriteTinyTables(d.Base(), {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
    if (c.zeroIndex) fixtures::WriteBytes(d.Base() + names::kIndex, {});
    norvel::SetReadFault(c.fault, c.faultAfter);
    // A new library for each case, since a failed open keeps tables loaded earlier and IsOpen
    // would then still be true.
    Library l;
    EXPECT_EQ(l.Open(d.Base().c_str()), c.expected) << c.what;
    EXPECT_FALSE(l.IsOpen()) << c.what;
    norvel::SetReadFault(0, 0);
  }
  // Nothing at all below the base directory; then a directory where the
  // index should be.
  EXPECT_EQ(lib->Open(base.c_str()), -11);
  fixtures::MakeDir(base + names::kTableDir);
  fixtures::WriteBytes(base + names::kTableBlob, {1});
  // The blob exists by now, so what stops this open is the directory in the place of the index.
  fixtures::MakeDir(base + names::kIndex);
  EXPECT_EQ(lib->Open(base.c_str()), -11);
  // The composed paths would not fit: refused before anything is read.
  const std::string longBase(219, 'a');
  EXPECT_EQ(lib->Open(longBase.c_str()), -11);
  // A null base directory is answered with the same code as missing files.
  EXPECT_EQ(lib->Open(nullptr), -11);
}

TEST_F(LibraryTest, MissingCentroidFileStopsTheLoadAtItsStrokeCount) {
  std::vector<norvel::StrokeTableData> data(5);
  for (int k = 1; k <= 5; ++k) {
    // A centroid has 20 values per stroke: 20 for one stroke, 100 for five.
    data[k - 1].centroids.push_back(std::vector<std::int16_t>(20 * k, 0));
    data[k - 1].symbols.push_back(Symbol(0, kMinus, k, 0, std::vector<std::int16_t>(20 * k, 0)));
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // The counter ends one past the last stroke count loaded, so five pairs leave 6.
  EXPECT_EQ(lib->StrokeCount(), 6);
  ASSERT_EQ(lib->Close(), 1);
  std::remove(norvel::DiskPath(base + norvel::Numbered(names::kCentroidStem, 2)).c_str());
  EXPECT_EQ(lib->Open(base.c_str()), -11);
  // The load goes upwards from one stroke and the counter stays where it failed, which tells which
  // file was missing.
  EXPECT_EQ(lib->StrokeCount(), 2);
  EXPECT_FALSE(lib->IsOpen());
}

TEST_F(LibraryTest, IndexSizesAndEntriesWithoutFiles) {
  fixtures::MakeDir(base + names::kTableDir);
  fixtures::WriteBytes(base + names::kTableBlob, {7});
  struct Case {
    std::vector<std::uint8_t> index;
    int pairs;
  };
  // An index entry is a pair of 16-bit counts, centroids then symbols. With both zero no pattern
  // file is needed.
  auto entries = [](int n) {
    std::vector<std::uint8_t> b;
    for (int i = 0; i < n; ++i) fixtures::Append(b, Words({0, 0}));
    return b;
  };
  std::vector<std::uint8_t> twentySix = entries(6);
  twentySix.insert(twentySix.end(), {1, 2});
  // Three bytes hold no whole pair, 26 bytes hold six with two left over, and 45 pairs are cut to
  // the limit of 40.
  const std::vector<Case> cases = {{{1, 2, 3}, 0}, {entries(6), 6}, {twentySix, 6}, {entries(45), 40}};
  for (const auto& c : cases) {
    fixtures::WriteBytes(base + names::kIndex, c.index);
    Library l;
    ASSERT_EQ(l.Open(base.c_str()), 1);
    EXPECT_EQ(l.Tables().pairCount, c.pairs);
    EXPECT_EQ(l.StrokeCount(), c.pairs + 1);
    // Every recognition gives 0: no tables for any stroke count.
    const auto h = Horizontal();
    EXPECT_EQ(l.Recognize(int(h.size()), h.data(), results), 0);
  }
  // {0, 12}: only the symbol file is read; {3, 0}: only the centroid file.
  std::vector<std::uint8_t> idx = Words({0, 12, 3, 0});
  fixtures::WriteBytes(base + names::kIndex, idx);
  // A one-stroke symbol record is a 36-byte head and 40 bytes of features; a two-stroke centroid
  // is 40 values, 80 bytes.
  std::vector<std::uint8_t> sym(12 * (36 + 40), 0), cen(3 * 80, 0);
  fixtures::WriteBytes(base + norvel::Numbered(names::kSymbolStem, 1), sym);
  fixtures::WriteBytes(base + norvel::Numbered(names::kCentroidStem, 2), cen);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  EXPECT_EQ(lib->Tables().strokes[1].symbolCount, 12);
  EXPECT_EQ(lib->Tables().strokes[2].centroidCount, 3);
}

TEST_F(LibraryTest, CloseAndCallsOnAClosedLibrary) {
  EXPECT_EQ(lib->Close(), -1);
  const auto h = Horizontal();
  EXPECT_EQ(lib->Recognize(int(h.size()), h.data(), results), -1);
  EXPECT_EQ(lib->Entry(int(h.size()), h.data(), "a"), -1);
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  EXPECT_EQ(lib->Close(), 1);
  // A second close finds nothing open, the same answer as before the first open.
  EXPECT_EQ(lib->Close(), -1);
  EXPECT_EQ(lib->Recognize(int(h.size()), h.data(), results), -1);
  // The same object can be opened again after a close, and its engine works as before.
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  EXPECT_EQ(Recognize(h), 1);
}

TEST_F(LibraryTest, CountsOfALongerIndexDoNotOutliveClose) {
  std::vector<norvel::StrokeTableData> data(6);
  for (int k = 1; k <= 6; ++k) {
    data[k - 1].centroids.push_back(std::vector<std::int16_t>(20 * k, 0));
    data[k - 1].symbols.push_back(Symbol(0, kMinus, k, 0, std::vector<std::int16_t>(20 * k, 0)));
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // Five strokes exist in the six-pair tables but not in the three-pair ones written below.
  std::vector<PenPoint> five;
  for (int i = 0; i < 5; ++i) {
    auto s = Stroke({{0, 10 * i}, {30, 10 * i}});
    five.insert(five.end(), s.begin(), s.end());
  }
  // With six pairs loaded, the one record for five strokes answers.
  EXPECT_EQ(Recognize(five), 1);
  ASSERT_EQ(lib->Close(), 1);
  data.resize(3);
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // The counts for four to six strokes must be gone after the close. If they stayed, the input
  // would be matched against tables no longer loaded.
  EXPECT_EQ(Recognize(five), 0);
}

TEST_F(LibraryTest, FailedReopenKeepsTheTablesInUse) {
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  fixtures::TempDir other;
  fixtures::WriteTinyTables(other.Base(), {Symbol(0, kBar, 1, 0, VerticalFeatures())});
  // The index still asks for a symbol record, so the open gets as far as the symbol file and fails
  // there.
  std::remove(norvel::DiskPath(other.Base() + norvel::Numbered(names::kSymbolStem, 1)).c_str());
  EXPECT_EQ(lib->Open(other.Base().c_str()), -11);
  EXPECT_TRUE(lib->IsOpen());
  // The base directory does change on a failed open, although the tables in use still come from
  // the first one.
  EXPECT_EQ(lib->BaseDir(), other.Base());
  EXPECT_EQ(Recognize(Horizontal()), 1);
  // The minus comes from the first tables; the other set holds the bar alone.
  EXPECT_EQ(Name(0), "\x81\x7c");
}

TEST_F(LibraryTest, CountsBeyondWhatTheFilesHoldAreLimitedToThem) {
  // Index claims 50 centroids and 40 records (and a negative count for k = 2);
  // the files hold 2 centroids and 3 records and a half.
  fixtures::MakeDir(base + names::kTableDir);
  fixtures::WriteBytes(base + names::kTableBlob, {1});
  fixtures::WriteBytes(base + names::kIndex, Words({50, 40, -5, -7}));
  // 87 bytes hold two whole centroids of 40 bytes; the last 7 are ignored.
  std::vector<std::uint8_t> centroids(2 * 40 + 7, 0);
  fixtures::WriteBytes(base + norvel::Numbered(names::kCentroidStem, 1), centroids);
  std::vector<std::uint8_t> symbols;
  for (int i = 0; i < 3; ++i) {
    // The 18 words of a head: clusters 0, 1 and 0, one code each, and one stroke. The codes follow
    // one another from 0x817C, so the three records stay separate candidates.
    fixtures::Append(symbols, Words({i % 2, 1, int(kMinus) + i, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Record i is off by i in every feature value, so record 0 fits the horizontal line exactly
    // and must come first.
    for (auto v : fixtures::HorizontalFeatures()) fixtures::Append(symbols, Words({v + i}));
  }
  // 40 of the 76 bytes a fourth record would take.
  symbols.resize(symbols.size() + 40, 0);
  fixtures::WriteBytes(base + norvel::Numbered(names::kSymbolStem, 1), symbols);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  EXPECT_EQ(lib->Tables().strokes[1].centroidCount, 2);
  EXPECT_EQ(lib->Tables().strokes[1].symbolCount, 3);
  EXPECT_EQ(lib->Tables().strokes[2].centroidCount, 0);
  EXPECT_EQ(Recognize(Horizontal()), 3);
  EXPECT_EQ(Name(0), "\x81\x7c");
  EXPECT_EQ(results[0].Score, 0.0);
  // Two strokes had negative counts in the index; they are taken as zero, so nothing can match.
  EXPECT_EQ(Recognize(Join({Horizontal(), Vertical()})), 0);
}

// ---------------------------------------------------------------- recognition

TEST_F(LibraryTest, RecognisesTheTinyTable) {
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  // The CP932 names are UTF-8 on disk.
  for (const char* name : {"INDEX", "Ihspdtbl1.bin", "重心パターン1", "記号パターン1"})
    EXPECT_TRUE(std::filesystem::exists(base + "数学記号ライブラリ/" + name)) << name;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  ASSERT_EQ(Recognize(Horizontal()), 1);
  // The code 0x817C is written high byte first and padded with zeros to four bytes.
  EXPECT_EQ(std::memcmp(results[0].Name, "\x81\x7c\0\0", 4), 0);
  EXPECT_EQ(results[0].Score, 0.0);
  EXPECT_EQ(results[0].Kind, 0);
  // Records 1 and 2 get their markers although a single candidate was found.
  EXPECT_EQ(results[1].Marker, 11);
  EXPECT_EQ(results[2].Marker, 12);
  // Bytes the call never writes keep what the caller had there.
  EXPECT_EQ(static_cast<unsigned char>(results[0].Name[4]), 0x5A);
  EXPECT_EQ(results[0].Reserved[0], 0x5A);
  // The search overwrites the distance of a centroid with the mark once its cluster is done, so
  // that the cluster is not picked again.
  EXPECT_EQ(lib->WorkEngine().CentroidDistances()[0], norvel::kSearchedMark);

  ASSERT_EQ(Recognize(Vertical()), 1);
  // Eight direction samples differ by 100 in both values, 1600 in all; the end points (0, 97) and
  // (97, 0) differ by 194. Positions count four times: 1600 + 4 * 194 = 2376. Aux holds the two
  // parts before the weighting.
  EXPECT_EQ(results[0].Score, 2376.0);
  EXPECT_EQ(results[0].Aux[0], 1600);
  EXPECT_EQ(results[0].Aux[1], 194);
  EXPECT_EQ(results[0].Aux[2], 0);
}

TEST_F(LibraryTest, FailedCallsWriteOnlyTheMarkersAndReportTheStrokeCount) {
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  EXPECT_EQ(lib->StrokeCount(), 2);
  ASSERT_EQ(Recognize(std::vector<PenPoint>{{3, 0, 0}}), -5);
  // The markers are written before the point list is checked, so they appear even on a refused
  // call.
  EXPECT_EQ(results[1].Marker, 11);
  EXPECT_EQ(results[2].Marker, 12);
  // No candidate was written: the name still has the fill.
  EXPECT_EQ(static_cast<unsigned char>(results[0].Name[0]), 0x5A);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0], "2");  // the counter the open left behind
  EXPECT_EQ(Recognize(Join({Horizontal(), Vertical()})), 0);
  // Now 2 is the stroke count of this input, no longer the counter of the open.
  EXPECT_EQ(Notes().back(), "2");
  // The list does not end with a pen-up record.
  EXPECT_EQ(Recognize(std::vector<PenPoint>{{1, 0, 0}, {2, 5, 5}}), -4);
  // A dot with no dot records for its stroke count: the matching finds nothing.
  EXPECT_EQ(Recognize(Ring(10, 10)), 0);
  // The ring is one stroke, so the reported count drops to 1.
  EXPECT_EQ(Notes().back(), "1");
  // One notification for each of the four failed calls, whether refused or without a match.
  EXPECT_EQ(Notes().size(), 4u);
}

TEST_F(LibraryTest, CandidatesAreRankedAndMerged) {
  auto f = fixtures::HorizontalFeatures();
  auto g = f, h = f;
  g[0] = 90;   // distance 10
  h[0] = 70;   // distance 30
  std::vector<norvel::SymbolPattern> s = {
      Symbol(0, 'a', 1, 0, h), Symbol(0, kMinus, 1, 0, g), Symbol(0, 'a', 1, 0, g), Symbol(0, kBar, 1, 0, g),
      Symbol(0, kMinus, 1, 6, f),  // a dot record: never compared with a plain input
  };
  fixtures::WriteTinyTables(base, s);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // Five records give three candidates: the two records of 'a' merge into one, and the dot record,
  // which would fit with distance 0, is left out.
  ASSERT_EQ(Recognize(Horizontal()), 3);
  // 'a' entered first (30, then replaced by 10): equal Totals keep entry order.
  EXPECT_EQ(Name(0), "a");
  EXPECT_EQ(Name(1), "\x81\x7c");
  EXPECT_EQ(Name(2), "\x81\x62");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i].Score, 10.0);
  // Record 3 gets no marker and, with three candidates, no result either.
  EXPECT_EQ(results[3].Marker, static_cast<std::int16_t>(0x5A5A));
}

TEST_F(LibraryTest, ReportedCandidatesCountAsTotal32000) {
  auto f = fixtures::HorizontalFeatures();
  // The two changed values are 32667 away from the input's 100, so the total is 65334, well above
  // 32000.
  auto far = f;
  far[0] = 32767;
  far[2] = 32767;  // about 65000 away
  fixtures::WriteTinyTables(base, {Symbol(0, 'p', 1, 0, f), Symbol(0, 'q', 1, 0, far)});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // The report takes the lowest total each time and then counts that candidate as 32000. As 'q'
  // stands at 65334, the second pass finds 'p' lowest again, so two records name 'p' and none
  // names 'q'.
  ASSERT_EQ(Recognize(Horizontal()), 2);
  EXPECT_EQ(Name(0), "p");
  EXPECT_EQ(Name(1), "p");
  EXPECT_EQ(results[1].Score, 32000.0);
}

TEST_F(LibraryTest, MultiCodeSymbolsAndCodeTexts) {
  auto sym = Symbol(0, 0x8ea9, 1, 0, fixtures::HorizontalFeatures());
  // One symbol written as three characters, two of them double-byte and one single-byte.
  sym.head.CodeCount = 3;
  sym.head.Codes[1] = static_cast<std::int16_t>(0x9153);
  sym.head.Codes[2] = 'x';
  fixtures::WriteTinyTables(base, {sym});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // 20 plus the code count: the best candidate has three codes, and they fill records 0 to 2, one
  // code each.
  ASSERT_EQ(Recognize(Horizontal()), 23);
  EXPECT_EQ(std::memcmp(results[0].Name, "\x8e\xa9\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(results[1].Name, "\x91\x53\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(results[2].Name, "x\0\0\0", 4), 0);
  EXPECT_EQ(results[0].Score, 0.0);
  // In this form of the answer Kind is not written, so it keeps the fill.
  EXPECT_EQ(results[0].Kind, static_cast<std::int16_t>(0x5A5A));
}

TEST_F(LibraryTest, CodeCountAboveFiveStaysInsideTheCallersTenRecords) {
  auto sym = Symbol(0, 'a', 1, 0, fixtures::HorizontalFeatures());
  sym.head.CodeCount = 12;
  fixtures::WriteTinyTables(base, {sym});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // Exactly ten records on the heap, so a write past them is caught.
  auto out = std::make_unique<RecognitionResult[]>(10);
  const auto h = Horizontal();
  // A count of 12 is limited to five codes, hence 20 + 5.
  EXPECT_EQ(lib->Recognize(int(h.size()), h.data(), out.get()), 25);
}

TEST_F(LibraryTest, DotInputsMeetOnlyDotRecords) {
  // The values need not fit the ring closely: a single dot record is the sole candidate whatever
  // its distance.
  std::vector<std::int16_t> dotFeatures(20, 0);
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures()),
                                   Symbol(5, 0x8145, 1, 6, dotFeatures),  // ・, cluster irrelevant
                                   Symbol(7, kBar, 1, 9, VerticalFeatures())});
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // One result out of three records: the plain and the excluded one are passed over for a dot
  // input.
  ASSERT_EQ(Recognize(Ring(3, 3)), 1);
  EXPECT_EQ(Name(0), "\x81\x45");
  EXPECT_EQ(results[0].Kind, 6);
  // A plain input meets its cluster and every excluded (kind 9) record.
  ASSERT_EQ(Recognize(Vertical()), 2);
  EXPECT_EQ(Name(0), "\x81\x62");
  EXPECT_EQ(results[0].Kind, 9);
}

TEST_F(LibraryTest, NearestClustersAreSearchedFirst) {
  // Two centroids; the input is nearest to centroid 1, whose only record is
  // far from it; both clusters are searched (fewer records than the cap).
  std::vector<norvel::StrokeTableData> data(1);
  data[0].centroids = {VerticalFeatures(), fixtures::HorizontalFeatures()};
  // Both records have the same features, so their totals are equal and the order of the results
  // shows the order in which the clusters were searched.
  data[0].symbols = {Symbol(0, 'v', 1, 0, VerticalFeatures()), Symbol(1, 'h', 1, 0, VerticalFeatures())};
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error));
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  ASSERT_EQ(Recognize(Horizontal()), 2);
  EXPECT_EQ(Name(0), "h");  // entered first, equal Total
  EXPECT_EQ(Name(1), "v");
  // The engine still holds the preprocessed input of the call above, so it can be matched again
  // without new points.
  ASSERT_EQ(lib->WorkEngine().Match(lib->Tables()), 2);
  // The comparison with all records finds the same two candidates.
  EXPECT_EQ(lib->WorkEngine().MatchAll(lib->Tables()), 2);
}

TEST_F(LibraryTest, LargeTablesAndLongInputsStayInsideTheWorkingArrays) {
  // 1700 centroids for one stroke, 1500 excluded records of distinct codes
  // (all compared in the first pass), and tables up to 15 strokes.
  std::vector<norvel::StrokeTableData> data(15);
  for (int i = 0; i < 1700; ++i) data[0].centroids.push_back(std::vector<std::int16_t>(20, std::int16_t(i)));
  // Distinct codes prevent merging, so each of the 1500 records needs a candidate slot of its own.
  for (int i = 0; i < 1500; ++i) data[0].symbols.push_back(Symbol(i % 1700, 0x8800 + i, 1, 9, fixtures::HorizontalFeatures()));
  for (int k = 2; k <= 15; ++k) {
    data[k - 1].centroids.push_back(std::vector<std::int16_t>(20 * k, 0));
    data[k - 1].symbols.push_back(Symbol(0, 'k', k, 0, std::vector<std::int16_t>(20 * k, 50)));
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // The report stops at the caller's ten records.
  ASSERT_EQ(Recognize(Horizontal()), 10);
  // The match itself has no such limit and counts every candidate.
  EXPECT_EQ(lib->WorkEngine().Match(lib->Tables()), 1500);
  // Stroke counts at the upper end of the tables, where features are longest: 15 strokes make 300
  // values.
  for (int k : {10, 12, 15}) {
    std::vector<PenPoint> input;
    for (int i = 0; i < k; ++i) {
      // Parallel lines ten pixels apart, each long enough to stay a plain stroke.
      auto s = Stroke({{0, 10 * i}, {30, 10 * i}});
      input.insert(input.end(), s.begin(), s.end());
    }
    ASSERT_EQ(Recognize(input), 1) << k;
    EXPECT_EQ(Name(0), "k");
  }
}

TEST_F(LibraryTest, AnEngineNotSizedForTheTablesMakesItsRoomAtTheFirstCall) {
  // 1500 candidates of distinct codes, against an engine that was never
  // sized for any tables: the search and the report make their room as they
  // go, and the records are those of the library's engine.
  std::vector<norvel::StrokeTableData> data(1);
  data[0].centroids = {fixtures::HorizontalFeatures()};
  // The feature value repeats every 97 records, so many totals are equal and the order among them
  // is compared too.
  for (int i = 0; i < 1500; ++i)
    data[0].symbols.push_back(Symbol(0, 0x8800 + i, 1, 0, std::vector<std::int16_t>(20, std::int16_t(i % 97))));
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  ASSERT_EQ(Recognize(Horizontal()), 10);
  const auto input = Horizontal();
  // Used without a Reserve call, unlike the engines that are sized for their tables beforehand.
  auto fresh = std::make_unique<norvel::Engine>();
  ASSERT_EQ(fresh->Preprocess(int(input.size()), input.data(), &lib->Tables()), 1);
  ASSERT_EQ(fresh->Match(lib->Tables()), 1500);
  RecognitionResult mine[10];
  // Start from the library's records, so that bytes the report does not write are equal and whole
  // records can be compared.
  std::memcpy(mine, results, sizeof mine);
  ASSERT_EQ(fresh->Report(1500, mine), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(std::memcmp(&mine[i], &results[i], sizeof mine[i]), 0) << i;
}

// ---------------------------------------------------------------- registration

class EntryTest : public LibraryTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, as it clears any read fault that would spoil the open below.
    LibraryTest::SetUp();
    std::vector<norvel::StrokeTableData> data(3);
    for (int k = 1; k <= 3; ++k) {
      // Two centroids per stroke count, so that a registration at the limit has a nearest and a
      // next nearest to choose.
      data[k - 1].centroids = {std::vector<std::int16_t>(20 * k, 0), std::vector<std::int16_t>(20 * k, 50)};
      data[k - 1].symbols.push_back(Symbol(0, kMinus, k, 0, std::vector<std::int16_t>(20 * k, 0)));
    }
    std::string error;
    ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error));
    // Three count entries, one for each stroke count of the tables.
    fixtures::WriteLearningFiles(base, 3);
    ASSERT_EQ(lib->Open(base.c_str()), 1);
  }
  int Enter(const std::vector<PenPoint>& p, const char* code) { return lib->Entry(int(p.size()), p.data(), code); }
  std::vector<std::uint8_t> File(const char* stem, int k) { return fixtures::ReadBytes(base + norvel::Numbered(stem, k)); }
  std::vector<std::uint8_t> Codes() { return fixtures::ReadBytes(base + names::kRegisteredCodes); }
  std::vector<std::uint8_t> Counts() { return fixtures::ReadBytes(base + names::kCountFile); }
  // Word w of a little-endian file as a signed value. A file too short makes at() throw, which
  // fails the test in place of a read past the end.
  static int Word(const std::vector<std::uint8_t>& b, std::size_t w) {
    return static_cast<std::int16_t>(b.at(2 * w) | b.at(2 * w + 1) << 8);
  }
};

TEST_F(EntryTest, CodeTextsAndClasses) {
  // code1 and code2 are the first and second two bytes of the text, high byte first. longCode is
  // -1 for a text longer than two bytes, and registered is what the call appends to the code file.
  struct Case {
    const char* code;
    int code1, code2, cls, longCode;
    std::vector<std::uint8_t> registered;
  };
  // A single character leaves the low byte zero: 'x' becomes 0x7800. Of a longer text four bytes
  // count, so abcd and abcdef give equal records, and nothing is added to the code file. Empty and
  // null texts count as zero and still add two zero bytes.
  const std::vector<Case> cases = {
      {"\x82\x81", 0x8281, 0, 1, 0, {0x82, 0x81}},
      {"x", 0x7800, 0, 0, 0, {'x', 0}},
      {"\xb1\xb2", 0xB1B2, 0, 4, 0, {0xB1, 0xB2}},
      {"\x82\xa0", 0x82A0, 0, 2, 0, {0x82, 0xA0}},
      {"\x83\x41", 0x8341, 0, 3, 0, {0x83, 0x41}},
      {"abcd", 0x6162, 0x6364, 5, -1, {}},
      {"abcdef", 0x6162, 0x6364, 5, -1, {}},
      {"", 0, 0, 0, 0, {0, 0}},
      {nullptr, 0, 0, 0, 0, {0, 0}},
  };
  std::size_t records = 0;
  for (const auto& c : cases) {
    // The code file grows from call to call, so the part after its old length is what this case
    // added.
    const auto before = Codes();
    ASSERT_EQ(Enter(Horizontal(), c.code), 1) << (c.code ? c.code : "null");
    const auto lbg = File(names::kLearningRecordStem, 1);
    // A one-stroke record is 16 bytes of head and 40 of features. While fewer than 70 centroids
    // are learned, a call adds one record.
    ASSERT_EQ(lbg.size(), 56 * ++records);
    const std::size_t w = (records - 1) * 28;
    EXPECT_EQ(Word(lbg, w + 1), c.longCode);
    EXPECT_EQ(Word(lbg, w + 2), c.cls);
    EXPECT_EQ(static_cast<std::uint16_t>(Word(lbg, w + 4)), c.code1);
    EXPECT_EQ(static_cast<std::uint16_t>(Word(lbg, w + 5)), c.code2);
    const auto after = Codes();
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + before.size(), after.end()), c.registered);
  }
}

TEST_F(EntryTest, LearnedCentroidsUpTo70ThenTwoRecordsEach) {
  ASSERT_EQ(Enter(Horizontal(), "a"), 1);
  // One centroid of 20 values.
  EXPECT_EQ(File(names::kLearnedCentroidStem, 1).size(), 40u);
  auto lbg = File(names::kLearningRecordStem, 1);
  ASSERT_EQ(lbg.size(), 56u);
  EXPECT_EQ(Word(lbg, 0), 0);  // the centroid appended by this call
  // The features start at word 8, right after the head, and are those of the input itself.
  for (int i = 8; i < 28; ++i) EXPECT_EQ(Word(lbg, i), fixtures::HorizontalFeatures()[i - 8]);
  // A count entry is a pair of words, learned centroids then learning records; the other two
  // stroke counts stay at zero.
  EXPECT_EQ(Counts(), (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Three strokes: 120-byte centroids, 136-byte records.
  ASSERT_EQ(Enter(Join({Horizontal(), Vertical(), Stroke({{0, 0}, {40, 40}})}), "b"), 1);
  // Three strokes have 60 values: 120 bytes, and 136 with the 16-byte head.
  EXPECT_EQ(File(names::kLearnedCentroidStem, 3).size(), 120u);
  EXPECT_EQ(File(names::kLearningRecordStem, 3).size(), 136u);

  // Entry of stroke count 1 at 69 learned centroids.
  fixtures::WriteBytes(base + names::kCountFile, Words({69, 100, 0, 0, 0, 0}));
  ASSERT_EQ(Enter(Horizontal(), "a"), 1);
  // There was room for one more centroid, so the call adds it and reaches the limit of 70.
  EXPECT_EQ(Word(Counts(), 0), 70);
  EXPECT_EQ(Word(Counts(), 1), 101);
  // Two centroids of 40 bytes: the limit goes by the count file, not by the size of this file.
  EXPECT_EQ(File(names::kLearnedCentroidStem, 1).size(), 80u);
  lbg = File(names::kLearningRecordStem, 1);
  // The record names the centroid just added, whose zero-based number is the old count.
  EXPECT_EQ(Word(lbg, 28), 69);
  ASSERT_EQ(Enter(Horizontal(), "a"), 1);
  EXPECT_EQ(Word(Counts(), 0), 70);
  // At the limit no centroid is added and the call writes two records, so the count goes from 101
  // to 103.
  EXPECT_EQ(Word(Counts(), 1), 103);
  EXPECT_EQ(File(names::kLearnedCentroidStem, 1).size(), 80u);
  lbg = File(names::kLearningRecordStem, 1);
  ASSERT_EQ(lbg.size(), 4 * 56u);
  // Nearest recognition centroid (0, all zeros is nearer than all 50s), then
  // the next nearest once it is marked.
  EXPECT_EQ(Word(lbg, 2 * 28), 0);
  // As plain sums of differences the input is 800 + 97 = 897 from the zeros and 800 + 197 = 997
  // from the 50s, which gives this order.
  EXPECT_EQ(Word(lbg, 3 * 28), 1);
}

TEST_F(EntryTest, FailuresWriteNothingAheadOfTheData) {
  // Count file missing: -20, nothing written.
  std::remove(norvel::DiskPath(base + names::kCountFile).c_str());
  EXPECT_EQ(Enter(Horizontal(), "a"), -20);
  // The count file is read before anything is written, so a failure there leaves no learned
  // centroid behind.
  EXPECT_FALSE(fixtures::Exists(base + norvel::Numbered(names::kLearnedCentroidStem, 1)));
  // A short count file reads as no entry; the learning-record file cannot be
  // created (a directory is in the way): the count stays as it was.
  fixtures::WriteBytes(base + names::kCountFile, {});
  fixtures::MakeDir(base + norvel::Numbered(names::kLearningRecordStem, 1));
  EXPECT_EQ(Enter(Horizontal(), "a"), -20);
  // The count is updated after the record is written, so it does not count a record that could not
  // be stored.
  EXPECT_TRUE(Counts().empty());
  ::rmdir(norvel::DiskPath(base + norvel::Numbered(names::kLearningRecordStem, 1)).c_str());
  EXPECT_EQ(Enter(Horizontal(), "a"), 1);
  // Zero counts were assumed for the empty file, and only the entry of one stroke is written,
  // hence 4 bytes.
  EXPECT_EQ(Counts(), (std::vector<std::uint8_t>{1, 0, 1, 0}));
  // Point-list failures and stroke counts without tables write nothing.
  EXPECT_EQ(Enter(std::vector<PenPoint>{{3, 1, 1}}, "a"), -5);
  std::vector<PenPoint> four;
  for (int i = 0; i < 4; ++i) {
    auto s = Stroke({{0, 10 * i}, {30, 10 * i}});
    four.insert(four.end(), s.begin(), s.end());
  }
  // The tables end at three strokes.
  EXPECT_EQ(Enter(four, "a"), 0);
  EXPECT_EQ(Counts(), (std::vector<std::uint8_t>{1, 0, 1, 0}));
  // The registered-code file is never created.
  std::remove(norvel::DiskPath(base + names::kRegisteredCodes).c_str());
  // Registration succeeds without the registered-code file; it is appended to when present.
  EXPECT_EQ(Enter(Horizontal(), "a"), 1);
  EXPECT_FALSE(fixtures::Exists(base + names::kRegisteredCodes));
}

TEST_F(EntryTest, FailedReloadAfterRegistrationKeepsTheTables) {
  std::remove(norvel::DiskPath(base + norvel::Numbered(names::kSymbolStem, 1)).c_str());
  ASSERT_EQ(Enter(Horizontal(), "a"), 1);
  // The tables are read again after a registration. That fails here because of the removed file,
  // yet the call still answers 1, as the sample was stored, and the old record stays in use.
  EXPECT_EQ(lib->Tables().strokes[1].symbolCount, 1);
  EXPECT_EQ(Recognize(Horizontal()), 1);
  EXPECT_EQ(Name(0), "\x81\x7c");
}

TEST_F(EntryTest, RegisteredSamplesBecomeTablesThatRecogniseThemBack) {
  // Register one sample of each of four characters, build one-stroke tables
  // from the learning records, reopen and recognise each sample.
  const std::vector<std::pair<const char*, std::vector<PenPoint>>> samples = {
      {"\x81\x7c", Horizontal()},
      {"\x81\x62", Vertical()},
      {"\x81\x5e", Stroke({{40, 0}, {0, 40}})},
      {"\x81\x5f", Stroke({{0, 0}, {40, 40}})},
      {"\x82\x60", Stroke({{0, 40}, {20, 0}, {40, 40}})},
  };
  for (const auto& [code, pts] : samples) {
    ASSERT_EQ(Enter(pts, code), 1);
    // Stores the points of the registration just made, as the sample takes the engine's current
    // list.
    EXPECT_EQ(lib->WriteSample(code), 1);
  }
  const auto lbg = File(names::kLearningRecordStem, 1);
  ASSERT_EQ(lbg.size(), samples.size() * 56);
  std::vector<norvel::StrokeTableData> data(1);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::vector<std::int16_t> f;
    for (int w = 8; w < 28; ++w) f.push_back(static_cast<std::int16_t>(Word(lbg, i * 28 + w)));
    // Each sample becomes its own centroid with one record in that cluster, so its cluster is at
    // distance 0 and is searched first.
    data[0].centroids.push_back(f);
    // The table code is the character code; the learning record holds it as
    // the first two bytes of the text.
    data[0].symbols.push_back(Symbol(int(i), static_cast<std::uint16_t>(Word(lbg, i * 28 + 4)), 1, 0, f));
  }
  std::string error;
  ASSERT_TRUE(norvel::WritePatternTables(base, data, {1}, &error)) << error;
  // The open library still uses the old tables; the new ones count from the next open.
  ASSERT_EQ(lib->Close(), 1);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  for (const auto& [code, pts] : samples) {
    // Records of other clusters may be reported as well, so at least one result is asked for and
    // the first must be the right one.
    ASSERT_GE(Recognize(pts), 1) << code;
    EXPECT_EQ(Name(0), code);
    // The same points give the same features, so the distance is exactly zero.
    EXPECT_EQ(results[0].Score, 0.0);
  }
}

// ----------------------------------------------------------- dated sample file

TEST_F(LibraryTest, SampleFileIsNamedWithTheDateOfTheOpen) {
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  struct Case {
    int y, m, d;
    const char* digits;
  };
  // Two digits each for year, month and day, padded with zeros: 2000-01-01 gives 000101.
  for (const Case& c : {Case{2009, 3, 5, "090305"}, Case{2010, 12, 31, "101231"}, Case{2000, 1, 1, "000101"}}) {
    SetDate(c.y, c.m, c.d);
    // Opened again without a close: an open on an open library takes the new date.
    ASSERT_EQ(lib->Open(base.c_str()), 1);
    EXPECT_EQ(lib->SampleFile(), base + names::kSampleStem + c.digits);
  }
  // Written after midnight: still the file of the day of the open.
  SetDate(2010, 12, 31);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  // From noon on 31 December to noon on 1 January 2011.
  vplat::AdvanceVirtualClock(24u * 3600 * 1000);
  // The sample folder has to exist before the write; without it the answer is -20.
  fixtures::MakeDir(base + names::kSampleDir);
  EXPECT_EQ(lib->WriteSample("x"), 1);
  EXPECT_TRUE(fixtures::Exists(base + names::kSampleStem + "101231"));
  EXPECT_TRUE(std::filesystem::exists(base + "手書き文字ﾃﾞｰﾀﾌｧｲﾙ/文字パターン101231"));
  EXPECT_FALSE(fixtures::Exists(base + names::kSampleStem + "110101"));
}

// The points of the sample records of a file (each after its 4-byte head),
// and the head words.
struct SampleRecord {
  std::uint16_t code;
  std::vector<PenPoint> points;
};
// Walks the file from head to head: a code word, a point count, then 6 bytes per point. A bad
// count is reported as a failure and ends the walk, since the start of the next record is then
// unknown.
std::vector<SampleRecord> SampleRecords(const std::vector<std::uint8_t>& bytes) {
  std::vector<SampleRecord> out;
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    SampleRecord r;
    r.code = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    const int n = static_cast<std::int16_t>(bytes[at + 2] | bytes[at + 3] << 8);
    at += 4;
    // The sign is tested first, because in the second test a negative count would turn into a huge
    // unsigned number.
    if (n < 0 || at + 6u * n > bytes.size()) {
      ADD_FAILURE() << "record cut short at " << at;
      break;
    }
    r.points.resize(n);
    // A point is three 16-bit values without padding, the same layout as in the file.
    std::memcpy(r.points.data(), bytes.data() + at, 6u * n);
    at += 6u * n;
    out.push_back(r);
  }
  return out;
}

using fixtures::Pts;

TEST_F(LibraryTest, SampleRecordsHoldTheWorkingPointList) {
  fixtures::WriteTinyTables(base, {Symbol(0, kMinus, 1, 0, fixtures::HorizontalFeatures())});
  fixtures::MakeDir(base + names::kSampleDir);
  // Before any open there is no file to write to: reported.
  EXPECT_EQ(lib->WriteSample("x"), -20);
  SetDate(2009, 3, 5);
  ASSERT_EQ(lib->Open(base.c_str()), 1);
  const std::string file = base + names::kSampleStem + "090305";
  // No input yet: the code word and a zero count.
  ASSERT_EQ(lib->WriteSample("x"), 1);
  // The code word 0x7800 is stored low byte first, so the 'x' comes second, followed by a count of
  // zero.
  EXPECT_EQ(fixtures::ReadBytes(file), (std::vector<std::uint8_t>{0x00, 0x78, 0, 0}));
  // Each check below expects to find a single record, so the file is removed after use.
  std::filesystem::remove(norvel::DiskPath(file));

  // The record has as many points as the input had, whatever the preprocessing made of them. In
  // the first case six points shrink to four, so places five and six still hold the last two of
  // the input copy. A result of -99 means that the answer is not checked.
  struct Case {
    const char* what;
    std::vector<PenPoint> input;
    int result;
    std::vector<PenPoint> record;
  } cases[] = {
      // Repeats removed: the rebuilt list, then the rest of the input copy.
      {"repeats", Pts({{1, 5, 5}, {2, 5, 5}, {2, 6, 5}, {2, 6, 5}, {2, 30, 9}, {3, 30, 9}}), 1,
       Pts({{1, 5, 5}, {2, 6, 5}, {2, 30, 9}, {3, 30, 9}, {2, 30, 9}, {3, 30, 9}})},
      // The pen-up record carries the position of the record before it.
      {"pen-up position", Pts({{1, 5, 5}, {2, 8, 5}, {3, 0, 0}}), 1, Pts({{1, 5, 5}, {2, 8, 5}, {3, 8, 5}})},
      // A small block became its longer outline: cut after the input's count.
      {"outline", Pts({{1, 0, 0}, {2, 2, 0}, {2, 2, 1}, {2, 0, 1}, {2, 0, 2}, {2, 2, 2}, {3, 2, 2}}), -99,
       Pts({{1, 0, 0}, {2, 0, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {2, 2, 1}, {2, 2, 0}})},
      // Two strokes, for which the tables hold nothing: the input copy.
      {"no tables", Pts({{1, 1, 1}, {2, 4, 4}, {3, 0, 0}, {1, 9, 9}, {2, 12, 12}, {3, 7, 7}}), 0,
       Pts({{1, 1, 1}, {2, 4, 4}, {3, 4, 4}, {1, 9, 9}, {2, 12, 12}, {3, 12, 12}})},
  };
  for (const Case& c : cases) {
    const int r = Recognize(c.input);
    // For the outline case the record matters, not whether the tables know the shape.
    if (c.result != -99) {
      EXPECT_EQ(r, c.result) << c.what;
    }
    ASSERT_EQ(lib->WriteSample("\x82\x81"), 1);
    const auto records = SampleRecords(fixtures::ReadBytes(file));
    ASSERT_EQ(records.size(), 1u) << c.what;
    EXPECT_EQ(records[0].code, 0x8281) << c.what;
    EXPECT_EQ(records[0].points, c.record) << c.what;
    std::filesystem::remove(norvel::DiskPath(file));
  }

  // A call that fails its check leaves the list of the call before; 30 points
  // make a 184-byte record, and two calls append two equal records.
  std::vector<PenPoint> pts;
  // Positions run from 0 to 84 in steps of 3 at a height of 7, so no point repeats and none is
  // dropped.
  for (int i = 0; i < 29; ++i) pts.push_back(PenPoint{std::int16_t(i ? 2 : 1), std::int16_t(i * 3), 7});
  pts.push_back(PenPoint{3, 99, 99});
  ASSERT_EQ(Recognize(pts), 1);
  // Refused for the missing pen-up, before the working list is replaced.
  ASSERT_EQ(Recognize(Pts({{1, 0, 0}, {2, 5, 5}})), -4);
  ASSERT_EQ(lib->WriteSample("\x82\x81"), 1);
  ASSERT_EQ(lib->WriteSample("\x82\x81"), 1);
  const auto bytes = fixtures::ReadBytes(file);
  // A head of 4 bytes and 30 points of 6 bytes make 184.
  ASSERT_EQ(bytes.size(), 2u * 184);
  EXPECT_EQ(std::memcmp(bytes.data(), bytes.data() + 184, 184), 0);
  const auto records = SampleRecords(bytes);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[0].points.size(), 30u);
  EXPECT_EQ(records[0].points[28], pts[28]);
  // The pen-up was given at (99, 99) but takes the position of point 28: 28 * 3 = 84.
  EXPECT_EQ(records[0].points[29], (PenPoint{3, 84, 7}));
  // After a close the file named at the open still receives samples.
  ASSERT_EQ(lib->Close(), 1);
  ASSERT_EQ(lib->WriteSample(""), 1);
  // The close drops neither the file name nor the points, so the third record again has 30 points;
  // an empty text changes the code word alone.
  EXPECT_EQ(fixtures::ReadBytes(file).size(), 3u * 184);
  // A write that cannot happen is reported.
  std::filesystem::remove_all(norvel::DiskPath(base + names::kSampleDir));
  // The folder is not created again by the write.
  EXPECT_EQ(lib->WriteSample("x"), -20);
}

}  // namespace
