// The recognition engine behind libnorvel.so, shared with the table builder:
// result codes, table and learning-file names and formats, reading and writing
// the pattern tables, input checking and stroke normalisation (with the
// outline replacement of small strokes), feature extraction, the two-stage
// matching and the ranked result records.
//
// Text (file names, code texts) is CP932 bytes; DiskPath turns a CP932 path
// into the UTF-8 path on disk.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recognizer/norvel.h"

namespace norvel {

// The records are read and written in the host's byte order.
static_assert(std::endian::native == std::endian::little);

// ---------------------------------------------------------------- result codes
enum ResultCode : int {
  kSuccess = 1,
  kNothing = 0,            // nothing recognised / no tables for the stroke count
  kNotOpen = -1,
  kBadPenUp = -4,          // last record not a pen-up, or pen-ups out of place
  kTooFewPoints = -5,
  kOpenFailed = -11,       // a table file cannot be opened
  kMapFailed = -12,        // no mapping (also a file of zero bytes)
  kViewFailed = -13,       // no view of the mapping
  kNoMemory = -14,         // no memory for the copy
  kLearnOpenFailed = -20,  // a learning file cannot be opened
  kLearnWriteFailed = -21, // writing a learning file failed
};

// ------------------------------------------------------------------ capacities
constexpr int kStrokeSlots = 40;       // stroke counts with table slots
constexpr int kMaxStrokes = 25;        // more strokes are not recognised
constexpr int kMaxInputPoints = 5001;  // longest point list accepted
constexpr int kOutlineCapacity = 1000; // longest traced outline
// Rebuilt point lists grow when small strokes become outlines.
constexpr int kRebuiltCapacity = kMaxInputPoints + kMaxStrokes * kOutlineCapacity;
constexpr int kMaxFeatureValues = 20 * kMaxStrokes;
// Feature vectors in the packed copies of the tables are padded with zeros to
// a multiple of 16 values, so the vector loops need no tails.
constexpr int PackedStride(int strokes) { return (20 * strokes + 15) & ~15; }
constexpr int kPaddedFeatureValues = PackedStride(kMaxStrokes);
// The byte copies of the same vectors (value + 128, for tables whose values
// all lie in -128..127), centroids and symbol records alike: padded with
// zeros to a multiple of 8 bytes after the position values, which then start
// and end on 8-byte steps (the sums of |a - b| over 8 bytes, taken once for
// direction values and four times for position values, make a record's
// total; all taken once, a centroid's distance), and to a multiple of 16.
// The vector loops read a record in steps of 32 bytes, the last of which may
// reach into the next record.
constexpr int RecordByteStride(int strokes) { return (16 * strokes + 8 * ((strokes + 1) / 2) + 15) & ~15; }
constexpr int RecordByteSteps(int strokes) { return (RecordByteStride(strokes) + 31) / 32; }
// The position values start on a 16-byte step (after 16 direction values a
// stroke), and steps of 16 bytes from there stay inside the record.
constexpr bool PositionStepsFit() {
  for (int k = 1; k <= kMaxStrokes; ++k)
    if (RecordByteStride(k) < 16 * k + ((4 * k + 15) & ~15)) return false;
  return true;
}
static_assert(PositionStepsFit());
constexpr int kPaddedFeatureBytes = 32 * RecordByteSteps(kMaxStrokes);
// The vector loops take eight records at a time; the byte copies end with
// that many records of zeros, so a list's last group may read past its end.
constexpr int kBatch = 8;
constexpr int kMaxBaseDirBytes = 218;  // longest composed path stays below 256
constexpr int kCandidateCap = 300;
constexpr int kMatchPasses = 21;
constexpr int kSearchedMark = 28672;   // distance of a centroid already searched
constexpr int kNoDistance = 32767;     // start value of every smallest-distance search
constexpr int kReportedMark = 32000;   // Total of a candidate already reported
constexpr int kMaxReported = 10;
constexpr int kMaxLearnedCentroids = 70;
constexpr std::int16_t kDotKind = 6;
constexpr std::int16_t kExcludedKind = 9;

constexpr int FeatureLength(int strokes) { return 20 * strokes; }
constexpr int DirectionLength(int strokes) { return 16 * strokes; }
constexpr int SymbolRecordWords(int strokes) { return 18 + 20 * strokes; }
constexpr int kSymbolHeadWords = 18;

// ----------------------------------------------------------------- file names
// Relative CP932 paths below the base directory; numbered files take the
// stroke count in decimal, the sample file the date as YYMMDD.
namespace names {
// 数学記号ライブラリ\Ihspdtbl1.bin
inline constexpr char kTableBlob[] =
    "\x90\x94\x8a\x77\x8b\x4c\x8d\x86\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\Ihspdtbl1.bin";
// 数学記号ライブラリ\INDEX
inline constexpr char kIndex[] =
    "\x90\x94\x8a\x77\x8b\x4c\x8d\x86\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\INDEX";
// 数学記号ライブラリ\重心パターン
inline constexpr char kCentroidStem[] =
    "\x90\x94\x8a\x77\x8b\x4c\x8d\x86\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\"
    "\x8f\x64\x90\x53\x83\x70\x83\x5e\x81\x5b\x83\x93";
// 数学記号ライブラリ\記号パターン
inline constexpr char kSymbolStem[] =
    "\x90\x94\x8a\x77\x8b\x4c\x8d\x86\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\"
    "\x8b\x4c\x8d\x86\x83\x70\x83\x5e\x81\x5b\x83\x93";
// 文字認識ライブラリ\CPNO
inline constexpr char kCountFile[] =
    "\x95\xb6\x8e\x9a\x94\x46\x8e\xaf\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\CPNO";
// 文字認識ライブラリ\セントロイド
inline constexpr char kLearnedCentroidStem[] =
    "\x95\xb6\x8e\x9a\x94\x46\x8e\xaf\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\"
    "\x83\x5a\x83\x93\x83\x67\x83\x8d\x83\x43\x83\x68";
// 文字認識ライブラリ\LBGパターン
inline constexpr char kLearningRecordStem[] =
    "\x95\xb6\x8e\x9a\x94\x46\x8e\xaf\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a\\"
    "LBG\x83\x70\x83\x5e\x81\x5b\x83\x93";
// その他テーブル\sjistblEX
inline constexpr char kRegisteredCodes[] =
    "\x82\xbb\x82\xcc\x91\xbc\x83\x65\x81\x5b\x83\x75\x83\x8b\\sjistblEX";
// 手書き文字ﾃﾞｰﾀﾌｧｲﾙ\文字パターン
inline constexpr char kSampleStem[] =
    "\x8e\xe8\x8f\x91\x82\xab\x95\xb6\x8e\x9a\xc3\xde\xb0\xc0\xcc\xa7\xb2\xd9\\"
    "\x95\xb6\x8e\x9a\x83\x70\x83\x5e\x81\x5b\x83\x93";
// The three directories of the learning files and the sample file.
inline constexpr char kTableDir[] =
    "\x90\x94\x8a\x77\x8b\x4c\x8d\x86\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a";
inline constexpr char kLearnDir[] =
    "\x95\xb6\x8e\x9a\x94\x46\x8e\xaf\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8a";
inline constexpr char kOtherDir[] = "\x82\xbb\x82\xcc\x91\xbc\x83\x65\x81\x5b\x83\x75\x83\x8b";
inline constexpr char kSampleDir[] =
    "\x8e\xe8\x8f\x91\x82\xab\x95\xb6\x8e\x9a\xc3\xde\xb0\xc0\xcc\xa7\xb2\xd9";
}  // namespace names

// stem + stroke count in decimal (no leading zeros).
std::string Numbered(const char* stem, int strokes);
// The sample-file name: stem + YY MM DD, two digits each.
std::string SampleFileName(int year, int month, int day);

// The UTF-8 path on disk of a CP932 path ('\' separators, a '\' that is the
// second byte of a double-byte character is not one).
std::string DiskPath(const std::string& cp932Path);

// ---------------------------------------------------------------- file reading
// Reads a whole file through a read-only mapping into out (whole 16-bit words:
// an odd last byte is dropped). Returns 1, or -11/-12/-13/-14.
int ReadTableFile(const std::string& cp932Path, std::vector<std::uint8_t>& out);

// Test seam: the next reads fail. Step is -11..-14; afterReads successful
// reads happen first. SetReadFault(0, 0) clears it.
void SetReadFault(int code, int afterReads);

// ----------------------------------------------------------------- the tables
// The tables of one stroke count. The counts are those the data really holds
// (the index counts, limited to the file contents; negative counts read as 0).
struct StrokeTables {
  int strokes = 0;
  int centroidCount = 0;
  int symbolCount = 0;
  std::vector<std::int16_t> centroids;  // centroidCount x FeatureLength
  std::vector<std::int16_t> symbols;    // symbolCount x SymbolRecordWords
  // Lookup lists built at load, in table order: records of each cluster that
  // are neither dot (6) nor excluded (9) records; the excluded records; the
  // dot records.
  std::vector<int> clusterStart;  // centroidCount + 1 offsets into clusterRecords
  std::vector<int> clusterRecords;
  std::vector<int> excludedRecords;
  std::vector<int> dotRecords;
  // Per record of clusterRecords: how many excluded records come before it in
  // table order (where it falls among them when the two lists are merged).
  std::vector<int> excludedBefore;
  // Per record, a number for its identity (code count, codes and stroke
  // count): records of one character share it; numbers run 0..identityCount-1.
  std::vector<int> identity;
  int identityCount = 0;
  // The feature values of every record (PackedStride each, zero-padded),
  // copied back to back in the order of clusterRecords, then excludedRecords,
  // then dotRecords, so that a cluster is searched through contiguous memory;
  // packedAt[s] is where record s starts, in values. The centroids likewise,
  // in their own order.
  std::vector<std::int16_t> packed;
  std::vector<int> packedAt;
  std::vector<int> packedIdentity;  // identity numbers in the packed order
  std::vector<int> packedPlace;     // per record: its place in the packed order (packedAt / stride)
  // The identity words of every identity number (Kind 0), and the kind of
  // every record in the packed order, widened with their sign as a candidate
  // holds them. A candidate's head is its identity's words with the kind of
  // the record that made it; the few identities are read, not the records.
  struct Head {
    std::int32_t CodeCount, Codes[5], Strokes, Kind;
  };
  std::vector<Head> identityHeads;
  std::vector<std::int16_t> packedKinds;
  std::vector<std::int16_t> packedCentroids;
  // The packed copies again as bytes (value + 128), RecordByteStride each
  // and in the same order, each followed by kBatch records of zeros and 32
  // bytes more; empty when a value of the records or centroids lies outside
  // -128..127.
  std::vector<std::uint8_t> packedBytes;
  std::vector<std::uint8_t> packedCentroidBytes;

  const std::int16_t* Centroid(int i) const {
    return centroids.data() + static_cast<std::size_t>(FeatureLength(strokes)) * i;
  }
  const std::int16_t* Symbol(int s) const {
    return symbols.data() + static_cast<std::size_t>(SymbolRecordWords(strokes)) * s;
  }
  void BuildLookups();
};

struct PatternTables {
  int pairCount = 0;
  std::array<PatternIndexEntry, kStrokeSlots + 1> index{};  // [k], k = 1..40
  std::array<StrokeTables, kStrokeSlots + 1> strokes{};     // [k]
  std::vector<std::uint8_t> blob;
  int MaxCentroids() const;
  int MaxSymbols() const;
  void Clear();
};

// Loading steps. Each returns 1 or the code of the failing file.
int LoadTableBlob(const std::string& baseDir, PatternTables& t);
int LoadPatternIndex(const std::string& baseDir, PatternTables& t);
// Loads the files of stroke count k as its index entry says.
int LoadStrokeCountPatterns(const std::string& baseDir, int k, PatternTables& t);
// All of it: blob, index, every stroke count 1..pairCount. counter receives
// the stroke count being loaded (pairCount + 1 after success).
int LoadPatternTables(const std::string& baseDir, PatternTables& t, int* counter);

// --------------------------------------------------------------- table writing
// What the table builder produces for one stroke count.
struct SymbolPattern {
  SymbolRecordHead head{};
  std::vector<std::int16_t> features;  // FeatureLength(strokes) values
};
struct StrokeTableData {
  std::vector<std::vector<std::int16_t>> centroids;  // each FeatureLength values
  std::vector<SymbolPattern> symbols;
};
// Writes the index, the centroid and symbol-pattern files of stroke counts
// 1..perStroke.size() (entry i is stroke count i + 1; empty ones get no files)
// and the blob below baseDir, creating the table directory. False with a
// message on failure.
bool WritePatternTables(const std::string& baseDir, const std::vector<StrokeTableData>& perStroke,
                        const std::vector<std::uint8_t>& blob, std::string* error);

// ---------------------------------------------------------------- the engine
struct Candidate {
  std::int32_t Total;
  std::int32_t DirDistance;
  std::int32_t PosDistance;
  std::int32_t CodeCount;
  std::int32_t Codes[5];
  std::int32_t Strokes;
  std::int32_t Kind;
};

// L1 distance of two int16 vectors: the widest vector unit of the machine
// (chosen once at run time), equal to the plain loop of L1DistanceScalar.
std::int32_t L1Distance(const std::int16_t* a, const std::int16_t* b, int n);
// Inline, for the reference path's loops of distances.
inline std::int32_t L1DistanceScalar(const std::int16_t* a, const std::int16_t* b, int n) {
  std::int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - b[i];
    sum += d < 0 ? -d : d;
  }
  return sum;
}
// The vector unit L1Distance uses: "avx512bw", "avx2", "sse2" or "scalar".
const char* L1DistanceUnit();
// Makes the distances use the named unit from now on, when the machine has
// every processor feature of it (false otherwise, nothing changed); for
// tests and measurements.
bool UseDistanceUnit(const char* name);
// The processor features the named unit is compiled for and checked for,
// comma-separated ("" for none; null for a name that is not a unit).
const char* DistanceUnitFeatures(const char* name);
// Test seam: the named processor feature reads as missing to the checks from
// now on, as a hypervisor hiding it would make it (null: none hidden).
void MaskProcessorFeature(const char* feature);

// Half-up rounding of non-negative values; negative values are truncated.
std::int16_t RoundHalfUp(double v);

// What the matching keeps per identity number: the Total of its candidate
// (largest value: none yet), the candidate (-1: none yet), and the places in
// the packed order of the record that gave that Total and of the record that
// made the candidate (whose kind it takes). One identity's state fills 16
// bytes, so a record's update reads and writes one place.
struct alignas(16) IdentityState {
  std::int32_t best;
  std::int32_t candidate;
  std::int32_t bestAt;
  std::int32_t firstAt;
};

// A run of records of the packed order.
struct RunSpan {
  int first;
  int count;
};

// The working state of one recognition or registration: fixed-size buffers,
// so a call obtains no memory (the distance and candidate arrays are sized
// once per table set by Reserve). Its stages, a file each: the checking and
// normalisation with the outline test (normalize.cpp), the features
// (features.cpp), the two-stage search (search.cpp) over the distance units
// (kernels_*.cpp, chosen in distance_unit.cpp) and the report (report.cpp).
class Engine {
 public:
  Engine();

  // Checks and normalises a point list and extracts its features. With
  // tables, the stroke count must have centroids and symbol records there;
  // without, only the list itself is checked (table building). Returns 1,
  // -5, -4 or 0 (a check failed: too many strokes or points, no tables).
  int Preprocess(int count, const PenPoint* points, const PatternTables* tables);

  // Sizes the distance and candidate arrays for a table set.
  void Reserve(const PatternTables& t);
  // True: Match uses the plain distance loop and looks for the nearest
  // centroid anew in each pass, as the matching is defined, and Report looks
  // for the best candidate anew for each record; false (the default): vector
  // distances, the centroids sorted once, the reported candidates chosen in
  // one pass. Both give the same candidates in the same order and the same
  // records.
  bool referencePath = false;
  // The two-stage matching against the tables of StrokeCount; returns the
  // number of candidates.
  int Match(const PatternTables& t);
  // The candidates of a scan of every selected record (no centroid stage),
  // the distances of each list of records in one batch, the records then
  // offered in table order; for measurements only.
  int MatchAll(const PatternTables& t);
  // Index of the first smallest distance among the first n centroids.
  int NearestCentroid(int n) const;
  int BestCandidate(int n) const;
  // Writes the ranked records for c candidates; returns the result value.
  int Report(int c, RecognitionResult* results);

  // State after Preprocess.
  int strokeCount = 0;  // also the library's counter over stroke counts
  int inputCount = 0;
  int rebuiltCount = 0;
  int dotCount = 0;
  int featureCount = 0;  // values written by the last extraction
  struct Box { std::int32_t MinX, MaxX, MinY, MaxY; } inputBox{};

  std::span<const PenPoint> Original() const { return {original_.data(), size_t(inputCount)}; }
  std::span<const PenPoint> Rebuilt() const { return {work_.data(), size_t(rebuiltCount)}; }
  // The feature vector of the last extraction, FeatureLength(strokeCount)
  // values; values the extraction did not write are 0.
  std::span<const std::int16_t> Features() const {
    return {features_.data(), size_t(FeatureLength(strokeCount > kMaxStrokes ? kMaxStrokes : strokeCount))};
  }
  // The first n candidates of the last matching, both parts of every
  // candidate's distance filled in.
  std::span<const Candidate> Candidates(int n) {
    CompleteCandidates();
    return {candidates_.data(), size_t(n)};
  }
  std::vector<std::int32_t>& CentroidDistances() { return distances_; }

  // Steps of the normalisation, exposed for tests.
  struct StrokeState {
    int span = 0;
    std::int16_t minX = 0, minY = 0;
    double width = 0, height = 0;
  };
  const StrokeState& LastStroke() const { return stroke_; }
  std::span<const PenPoint> NormStroke() const { return {norm_.data(), size_t(normCount_)}; }
  // Runs the outline replacement on a stroke given in stroke coordinates
  // (last record a pen-up), as normalisation does; returns true when replaced.
  bool ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height);
  struct OutlineMeasures {
    int outlineCount = 0;
    int interiorSum = 0;
    double fillRatio = 0, meanTurnAll = 0, meanPairAll = 0, meanTurnPart = 0, meanPairPart = 0;
  };
  const OutlineMeasures& LastOutline() const { return outline_; }

 private:
  void NormalizeStroke();
  bool TryOutline();
  void DrawGridLine(int x0, int y0, int x1, int y1);
  bool TraceGridContour();
  void ExtractFeatures();
  void TraceStrokeDirections();
  void ResampleDirections(long long n);
  void AppendFeature(std::int16_t v);
  void Compare(const StrokeTables& st, int s, int& n);
  int MatchReference(const StrokeTables& st);
  void EnsureRoom(const PatternTables& t, const StrokeTables& st);
  bool StartFastPath(const StrokeTables& st);

  std::vector<PenPoint> work_;      // kRebuiltCapacity: the rebuilt list (a refused list: its input)
  std::vector<PenPoint> original_;  // kMaxInputPoints
  std::vector<PenPoint> norm_;      // kMaxInputPoints
  std::vector<int> places_;         // kMaxInputPoints, the outline test's point places
  int normCount_ = 0;
  int cursor_ = 0, limit_ = 0;
  StrokeState stroke_;

  static constexpr int kGrid = 20;  // strokes of at most 17 x 17 cells plus margins
  std::int16_t grid_[kGrid][kGrid]{};
  std::vector<PenPoint> outlinePts_;  // kOutlineCapacity
  int outlineCount_ = 0;
  OutlineMeasures outline_;

  // Chessboard steps of the stroke being traced, a record's steps an entry,
  // with the steps and direction sums of the entries before it.
  struct StepRun {
    std::int16_t ux, uy;
    std::int32_t count;
    long long before, beforeX, beforeY;
  };
  std::vector<StepRun> runs_;  // kRebuiltCapacity: no more entries than records of the working list
  int runCount_ = 0;
  long long stepCount_ = 0;
  struct Ends { std::int16_t sx, sy, ex, ey; };
  std::array<Ends, 65> ends_{};
  int endSlot_ = 0;
  int samplesPerStroke_ = 8;
  static constexpr int kMaxSamples = 8;  // samplesPerStroke_ is never more
  std::int32_t positionScale_ = 0;
  std::array<std::int16_t, kPaddedFeatureValues> features_{};  // zero past the features

  std::vector<std::int32_t> distances_;  // centroids + kBatch: a last group is written whole
  std::vector<Candidate> candidates_;
  std::vector<int> seen_;  // per centroid: cluster searched in this call (reference path)
  std::vector<std::uint32_t> keys_;  // per centroid: distance << 15 | number, for ordering
  std::vector<std::uint32_t> closeKeys_;  // the keys that may be among the 21 smallest (kBatch more room)
  std::vector<std::uint32_t> reportKeys_;  // per candidate: Total << 16 | number, for the reported ten
  std::vector<std::uint32_t> ranks_;       // the ranks of such keys
  // Per feature value: 1 for direction values, 4 for position values (the
  // total of a record); ones_ 1 for every value (a centroid's distance); 0 in
  // the padding.
  std::array<std::int16_t, kPaddedFeatureValues> weights_{};
  std::array<std::int16_t, kPaddedFeatureValues> ones_{};
  int weightsFor_ = 0;  // the stroke count weights_ is set for
  void SetWeights();
  // The features as bytes (value + 128) in the layouts of the byte copies
  // of the records and of the centroids, when this call can use them.
  alignas(32) std::array<std::uint8_t, kPaddedFeatureBytes> featureBytes_{};
  // Per 8 bytes of a record's steps of 32: 1 for direction values, 4 for
  // position values and the padding after them, 0 past the record.
  alignas(32) std::array<std::uint64_t, kPaddedFeatureBytes / 8> byteWeights_{};
  alignas(32) std::array<std::uint64_t, kPaddedFeatureBytes / 8> centroidByteWeights_{};  // 1, then 0
  bool useBytes_ = false;
  int packedStride_ = 0;  // PackedStride of the stroke count in hand
  void PrepareFeatures(const StrokeTables& st);
  // The features the last matching compared with, for the split below.
  std::array<std::int16_t, kPaddedFeatureValues> matched_{};
  // Per identity number in this call (IdentityState); identitiesUsed_ below
  // lists the numbers set, in candidate order.
  static constexpr IdentityState kFreshIdentity{INT32_MAX, -1, 0, 0};
  std::vector<IdentityState> identityState_;
  const std::int16_t* packedBase_ = nullptr;  // the packed values of the tables last matched
  const std::uint8_t* splitBytes_ = nullptr;  // their byte copy, when the matching read it
  const StrokeTables::Head* identityHeads_ = nullptr;  // and the heads and kinds of those tables
  const std::int16_t* packedKinds_ = nullptr;
  // The head, DirDistance and PosDistance of a candidate, from its identity
  // and the records that made it and gave its Total. The fast matching
  // leaves them to be asked for: Report completes the reported candidates,
  // Candidates all of them.
  void CompleteCandidate(int i);
  void CompleteCandidates();
  int PickSmallestTotals(int c, int r, int* picks);
  int PlaceByRank(int n, int r, int* picks);
  bool completionPending_ = false;
  int candidateCount_ = 0;
  std::vector<int> identitiesUsed_;
  void CompareFast(int at, int id, std::int32_t total, int& n);
  void CompareJumping(int at, int id, std::int32_t total, int& n);
  // The Totals of the n candidates of a matching, from the bests kept by
  // identity.
  void FinishCandidates(const StrokeTables& st, int n);
  // The weighted totals of count records of the packed order from first on.
  void RunTotals(const StrokeTables& st, int first, int count, std::int32_t* out) const;
  // CompareFast (kJumping: CompareJumping) over the records of the packed
  // order first .. first + count - 1.
  template <bool kJumping>
  void CompareRun(const StrokeTables& st, int first, int count, int& n);
  bool OfferRuns(const StrokeTables& st, const RunSpan* runs, int runCount, int cap, int& n);
  std::vector<std::int32_t> totals_;          // weighted totals of the run in hand
  std::vector<std::int32_t> excludedTotals_;  // and of the excluded records merged with it in the first pass
  std::vector<int> survivors_;         // places of the run whose totals pass the first look
  // Open-addressing index of the candidates by identity.
  std::vector<int> hash_;
  std::vector<std::size_t> hashUsed_;
  void ResetCandidates();
};

// Normalisation and features of one point list, without tables: what the
// table builder needs of a sample.
struct SampleFeatures {
  int status = 0;  // 1, or the check's result
  int strokeCount = 0;
  int dotCount = 0;
  std::vector<std::int16_t> features;  // FeatureLength(strokeCount) values
  std::vector<PenPoint> normalized;    // the rebuilt point list
};
SampleFeatures ComputeFeatures(std::span<const PenPoint> points);

// Code text of a character code: {hi, lo, 0, 0} or {lo, 0, 0, 0}.
void WriteCodeText(char* name, std::uint16_t code);

// ----------------------------------------------------------- notifications
// The library's own message boxes ("test1", "test2", "p3sta error"): no owner,
// OK button, error icon. The hook shows or records them.
using NotifyHook = void (*)(const char* text, const char* title);
void SetNotifyHook(NotifyHook hook);
void Notify(const char* text, const char* title);
// Notifications recorded while no hook is set (oldest first).
std::vector<std::string>& RecordedNotifications();

}  // namespace norvel
