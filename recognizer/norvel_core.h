// What the recognition engine behind libnorvel.so shares with the table
// builder: result codes, capacities, table and learning-file names and
// formats, reading and writing the pattern tables, and the library's
// notifications. The engine itself, a type for each of its stages, is in
// engine.h.
//
// Text (file names, code texts) is CP932 bytes; DiskPath turns a CP932 path
// into the UTF-8 path on disk.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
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

// ----------------------------------------------------------- notifications
// The library's own message boxes ("test1", "test2", "p3sta error"): no owner,
// OK button, error icon. The hook shows or records them.
using NotifyHook = void (*)(const char* text, const char* title);
void SetNotifyHook(NotifyHook hook);
void Notify(const char* text, const char* title);
// Notifications recorded while no hook is set (oldest first).
std::vector<std::string>& RecordedNotifications();

}  // namespace norvel
