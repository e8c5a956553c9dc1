// Records of the recognition dialog: the character box it stores with an ink
// window, the 34-byte view of the library's result buffer, the stroke groups
// of a turn and the row type of the bit-pattern table.
//
// CharBox, ResultSlot and MisrecognitionRecord are packed and little-endian,
// byte for byte as they lie in heap blocks and buffers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::recog {

#pragma pack(push, 1)

// One accepted character of an ink window.
struct CharBox {
  char Candidates[6][4];     // +0  [0]: the character, NUL, blanks; [1..5] zero
  std::int16_t X;            // +24 left of the character's box (ink coordinates)
  std::int16_t Y;            // +26 top
  std::int16_t W;            // +28 right - left + 1
  std::int16_t H;            // +30 bottom - top + 1
  std::int16_t Kind;         // +32 kind of the chosen group (2 for a one-byte character)
  std::int16_t FirstPoint;   // +34 first point record of the character
  std::int16_t PointCount;   // +36 its point records, pen-up records included
  std::uint8_t IsRoot;       // +38 1 for the square-root sign
  std::uint8_t UnderRoot;    // +39 0
};

// Element 0 of the result buffer as the dialog reads it: bytes 0..33 of the
// library's first 40-byte result record.
struct ResultSlot {
  char Name[16];             // +0  the recognised character, zero-ended
  double Score;              // +16 smaller is better
  std::int16_t Kind;         // +24 6 dot symbol, 9 excluded from recognition
  std::int16_t Unused;       // +26
  std::int16_t Aux[3];       // +28 distance words; Aux[0] is shown for dots
};

// One row of the bit-pattern table.
struct MisrecognitionRecord {
  std::int16_t CodeCount;          // +0  valid entries of Codes; 0 marks an empty row
  std::int16_t Codes[5];           // +2  character codes (high byte x 256 + low byte)
  std::int16_t Strokes;            // +12
  std::int16_t Kind;               // +14
  std::uint16_t PatternWords[9];   // +16 the 12 x 12 pattern
  std::int32_t Points;             // +34
};

#pragma pack(pop)

static_assert(sizeof(CharBox) == 40);
static_assert(offsetof(CharBox, X) == 24 && offsetof(CharBox, Y) == 26);
static_assert(offsetof(CharBox, W) == 28 && offsetof(CharBox, H) == 30);
static_assert(offsetof(CharBox, Kind) == 32 && offsetof(CharBox, FirstPoint) == 34);
static_assert(offsetof(CharBox, PointCount) == 36 && offsetof(CharBox, IsRoot) == 38);
static_assert(offsetof(CharBox, UnderRoot) == 39);

static_assert(sizeof(ResultSlot) == 34);
static_assert(offsetof(ResultSlot, Score) == 16 && offsetof(ResultSlot, Kind) == 24);
static_assert(offsetof(ResultSlot, Aux) == 28);

static_assert(sizeof(MisrecognitionRecord) == 38);
static_assert(offsetof(MisrecognitionRecord, Codes) == 2);
static_assert(offsetof(MisrecognitionRecord, Strokes) == 12);
static_assert(offsetof(MisrecognitionRecord, Kind) == 14);
static_assert(offsetof(MisrecognitionRecord, PatternWords) == 16);
static_assert(offsetof(MisrecognitionRecord, Points) == 34);

// A text field of 4 bytes: the text, one zero byte, blanks; cut after 4 bytes.
using Text4 = std::array<char, 4>;

// Stroke J of a turn and, in its result fields, candidate group J (strokes
// 0..J). Only element 0 of the three result arrays is used.
struct StrokeGroup {
  std::int32_t Start = 0;   // pen-down record of stroke J
  std::int32_t End = 0;     // one past its pen-up record
  std::array<Text4, 11> Chars{};
  std::array<double, 11> Scores{};
  std::array<double, 11> UnitScores{};
  std::int16_t Kind = 0;
};

constexpr int kStrokeGroupCount = 11;  // entries 0..10
constexpr int kMaxGroupStrokes = 6;    // strokes of one turn
constexpr int kResultSlots = 17;       // 17 x 34 bytes of result buffer
constexpr int kResultBufferBytes = kResultSlots * 34;
constexpr int kCharBoxCount = 301;     // CharBoxes 0..300

}  // namespace velmora::recog
