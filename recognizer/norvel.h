// Norvel, the handwriting-recognition library: its five exported functions
// and the records that cross the library boundary or lie in its files.
//
// Every record is packed and little-endian, exactly as it is stored in the
// pattern tables and learning files or passed by the calling program.
#pragma once
#include <cstddef>
#include <cstdint>

namespace norvel {

#pragma pack(push, 1)

// One pen point. Code 1 starts a stroke, 2 continues it, 3 ends it (the
// pen-up record, repeating the previous position).
struct PenPoint {
  std::int16_t code;
  std::int16_t x;
  std::int16_t y;
};

// One ranked answer of a recognition call; the caller provides room for ten.
struct RecognitionResult {
  char Name[16];        // code text in bytes 0..3; 4..15 never written
  double Score;         // total distance, smaller is better
  std::int16_t Kind;    // Kind word of the matched symbol record
  std::int16_t Marker;  // 11 in record 1, 12 in record 2, after every call
  std::int16_t Aux[3];  // direction distance, position distance, 0
  std::uint8_t Reserved[6];  // never written
};

// One entry of the index file: the table sizes of one stroke count.
struct PatternIndexEntry {
  std::int16_t CentroidCount;
  std::int16_t SymbolCount;
};

// The fixed head of a symbol-pattern record; 20 x strokes feature values
// (direction values, then position values) follow it in the file.
struct SymbolRecordHead {
  std::int16_t Cluster;
  std::int16_t CodeCount;
  std::int16_t Codes[5];
  std::int16_t Strokes;
  std::int16_t Kind;
  std::uint16_t PatternWords[9];
};

// One entry of the learning count file, per stroke count.
struct LearnCountEntry {
  std::int16_t LearnedCentroids;
  std::int16_t LearnedSamples;
};

// The fixed head of a learning record; the sample's feature values follow.
struct LbgRecordHead {
  std::int16_t Cluster;
  std::int16_t LongCode;   // -1 when the code text has four bytes or more
  std::int16_t CodeClass;  // 0..5
  std::int16_t Unused3;
  std::int16_t Code1;
  std::int16_t Code2;
  std::int16_t Unused6;
  std::int16_t Unused7;
};

// The head of one record of the dated sample file; PointCount pen points
// follow it.
struct SampleRecordHead {
  std::int16_t CodeWord;
  std::int16_t PointCount;
};

#pragma pack(pop)

static_assert(sizeof(PenPoint) == 6);
static_assert(offsetof(PenPoint, code) == 0 && offsetof(PenPoint, x) == 2 &&
              offsetof(PenPoint, y) == 4);
static_assert(sizeof(RecognitionResult) == 40);
static_assert(offsetof(RecognitionResult, Name) == 0);
static_assert(offsetof(RecognitionResult, Score) == 16);
static_assert(offsetof(RecognitionResult, Kind) == 24);
static_assert(offsetof(RecognitionResult, Marker) == 26);
static_assert(offsetof(RecognitionResult, Aux) == 28);
static_assert(offsetof(RecognitionResult, Reserved) == 34);
static_assert(sizeof(PatternIndexEntry) == 4);
static_assert(offsetof(PatternIndexEntry, SymbolCount) == 2);
static_assert(sizeof(SymbolRecordHead) == 36);
static_assert(offsetof(SymbolRecordHead, CodeCount) == 2);
static_assert(offsetof(SymbolRecordHead, Codes) == 4);
static_assert(offsetof(SymbolRecordHead, Strokes) == 14);
static_assert(offsetof(SymbolRecordHead, Kind) == 16);
static_assert(offsetof(SymbolRecordHead, PatternWords) == 18);
static_assert(sizeof(LearnCountEntry) == 4);
static_assert(offsetof(LearnCountEntry, LearnedSamples) == 2);
static_assert(sizeof(LbgRecordHead) == 16);
static_assert(offsetof(LbgRecordHead, CodeClass) == 4);
static_assert(offsetof(LbgRecordHead, Code1) == 8);
static_assert(offsetof(LbgRecordHead, Code2) == 10);
static_assert(sizeof(SampleRecordHead) == 4);
static_assert(offsetof(SampleRecordHead, PointCount) == 2);

}  // namespace norvel

extern "C" {
// Loads every pattern table below baseDir (CP932 text used as a prefix).
// 1 on success; -11 open, -12 mapping, -13 view, -14 memory failure.
int Norvel_Library_Open(const char* baseDir);
// Recognises one character; results needs room for 10 records.
int Norvel_Pattern_Recognition(int count, const norvel::PenPoint* points,
                               norvel::RecognitionResult* results);
// Registers one sample of the character codeText in the learning files.
int Norvel_Pattern_Entry(int count, const norvel::PenPoint* points, const char* codeText);
// Releases the tables; -1 when the library is not open.
int Norvel_Library_Close();
// Appends the last call's point list to the dated sample file; 1, or -20 /
// -21 when the file cannot be opened or written.
int PatternWrite(const char* codeText);

// For the host program, beside the five: shows the library's own message
// boxes ("test1", "test2", "p3sta error"; no owner, OK button, error icon)
// through the host's MessageBox. Without a hook they are recorded in the
// platform's event log.
void Norvel_SetNotifyHook(void (*hook)(const char* text, const char* title));
}
