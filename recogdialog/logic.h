// The computations of the recognition dialog that need no window: splitting
// the next strokes, measuring a group, the look-alike rules and penalties, the
// slot geometry, the diagnostics texts, the choice of the proposed group, the
// separator drag's limits, the display form of the result character, the
// normalisation of the accepted character, the 12 x 12 bit pattern and the
// message texts. The dialog (dialog.h) runs them on its shared state.
//
// Texts are code page 932 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "recogdialog/records.h"
#include "platform/core/wintypes.h"
#include "recognizer/norvel.h"

namespace velmora::recog {

using norvel::PenPoint;

// The CP932 bytes of a UTF-8 literal.
std::string Cp932(std::string_view utf8);

// ---- Fixed texts and characters
Text4 FixedText4(std::string_view text);
std::string Text4Bytes(const Text4& t);   // all four bytes
std::string Text4Text(const Text4& t);    // up to the first zero byte
// The first character of a CP932 text: two bytes when the first byte opens a
// double-byte character and a second byte follows, else one byte; "" for "".
std::string FirstChar(std::string_view text);

// ---- Stroke groups
// Start and End of entries 0.. of `groups` for the strokes from groupStart on,
// at most six; returns their number. Entries beyond keep their contents.
int SplitNextStrokes(const PenPoint* points, std::int32_t pointCount, std::int32_t groupStart,
                     std::array<StrokeGroup, kStrokeGroupCount>& groups);

// The measure values of one group. The second-stroke values stay as an earlier
// measurement left them when the group has one stroke.
struct GroupMeasure {
  std::int16_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  std::uint8_t Strokes = 0;
  std::int16_t S1StartX = 0, S1StartY = 0, S1EndX = 0, S1EndY = 0;
  std::int16_t S2StartX = 0, S2StartY = 0, S2EndX = 0, S2EndY = 0;
  int Width() const { return MaxX - MinX + 1; }
  int Height() const { return MaxY - MinY + 1; }
};
// Measures records [start, end) into m.
void MeasureStrokeGroup(const PenPoint* points, std::int32_t start, std::int32_t end, GroupMeasure& m);

// ---- Scoring
constexpr double kPenaltyExcluded = 10000;  // kind 9, or a bracket of unequal strokes
constexpr double kPenaltyBracket = 11000;   // a bracket whose strokes start apart
constexpr double kPenaltyDot = 12000;       // a dot answer after two ordinary groups
constexpr double kNoAnswer = 32767;         // a group without an answer: no part in the choice
constexpr double kChoiceThreshold = 530;

// The penalties that rest on the answer alone (before measuring): kind 9, and a
// dot answer for a group of three strokes or more when groups 0 and 1 were
// ordinary. Changes r in place.
void ApplyAnswerPenalties(ResultSlot& r, int j, std::int16_t kind0, std::int16_t kind1);
// The look-alike rules on the measured group; may change r.Score (the bracket
// test). Returns the candidate text.
std::string ApplyLookAlikeRules(std::string text, ResultSlot& r, const GroupMeasure& m);
// The bracket test: the score of a two-stroke "「" (unchanged, 10000 or 11000).
// A group of one stroke is not tested; a stroke of length 0 counts as strokes
// of different lengths.
double BracketScore(double score, const GroupMeasure& m);

// Placement of a group's ink in its slot along one axis: the scale (single
// precision) and the offset inside the slot.
struct SlotAxis {
  float scale;
  std::int16_t offset;
};
SlotAxis SlotPlacement(int extent, int boxSize);   // boxSize 68 across, 50 down
constexpr int SlotLeft(int j) { return 170 + 88 * j; }
constexpr int SeparatorX(int j) { return 170 + 88 * (j + 1); }

// The ink strip of window 8: the ink at its own width, squeezed into 545 px
// when wider, its height always brought to 25 px; origin (154, 20).
struct StripScale {
  double sx, sy;
};
StripScale InkStripScale(int width, int height);
POINT InkStripPoint(const StripScale& s, const PenPoint& p);

// ---- Texts of the diagnostics list
std::string NumberForm(double v);          // " 523 ", "-3 "
std::string NumberForm(long long v);
std::string PerStrokeText(double v);       // " 174.3", "5000.0", "% 15000"
std::string DiagnosticsHeading();
struct DiagnosticsItems {
  int j = 0;
  std::int16_t kind = 0;     // Kind of the answer after the rules
  Text4 chars{};
  double score = 0;
  double unitScore = 0;
  std::int16_t aux0 = 0;
  std::int16_t patDistance = 32767;
  std::int16_t patCode = 0;
};
std::string DiagnosticsLine(const DiagnosticsItems& d);
// The row of the confirmed group.
std::string ConfirmedLine(int j, const Text4& chars, double score, double unitScore);
// The number of the character being read, as the two labels show it.
std::string CharNumberLabel(int n);

// ---- One candidate group scored
// What a turn keeps of candidate group j.
struct ScoredGroup {
  Text4 chars{};
  std::int16_t kind = 0;
  double score = kNoAnswer;
  double unitScore = kNoAnswer;
};
// Scores group j from the library's answer r (answered: the call returned at
// least 1; otherwise r is the cleared record and the group keeps out of the
// choice): the answer penalties (kind0, kind1: the kinds of groups 0 and 1 of
// the turn), the look-alike rules on the measured group m, the score per
// stroke. r is changed as the rules change it.
ScoredGroup ScoreAnswer(ResultSlot& r, bool answered, int j, std::int16_t kind0, std::int16_t kind1,
                        const GroupMeasure& m);
// A group whose call failed (a status below 0): no character, out of the choice.
ScoredGroup RefusedGroup();
// True while a complete stroke (one with its pen-up record) lies from
// groupStart on: the turns go on while one does.
bool StrokesLeft(const PenPoint* points, std::int32_t count, std::int32_t groupStart);

// ---- The choice
// The last group whose score per stroke is below 530; else the smallest score
// per stroke (compared with the single-precision best so far); else group 0.
int ChooseGroup(const double* unitScores, int groupCount);

// ---- Display of the chosen group
struct LabelPlace {
  std::int16_t labelX;
  int editX;
};
LabelPlace ResultLabelPlace(int k, int textWidth);

// ---- Separator drag (screen pixels; ox, oy the dialog's client origin)
struct Marker {
  int left, top, bottom;
};
// The marker after one pointer step from prev to cur, or nullopt when the step
// is refused.
std::optional<Marker> DragStep(const Marker& m, int prevX, int prevY, int curX, int curY, int ox,
                               int oy, int groupCount);
// The group a marker chooses: the one whose bar stands nearest to its left
// edge, a bar's whole width counting as its own place.
int NearestBarGroup(int left, int ox);
// True when (x, y) lies on the bar of group k (edges included).
bool OnSeparatorBar(int x, int y, int ox, int oy, int k);

// ---- Result character
enum class Lowercase : std::int16_t { Italic = 1, Plain = 2 };
struct DisplayForm {
  std::string text;
  std::string font;   // "MS UI Gothic" or "Times New Roman"
  bool italic = false;
  int size = 21;
};
DisplayForm ResultDisplayForm(std::string_view resultChar, Lowercase mode);
// The character as stored for the font window: dashes become "－", dots ".",
// the full-width comma ",".
std::string NormaliseAccepted(std::string_view c);
// The character a group's text offers in the result box before its display
// form: its first character; nothing for a group without one.
std::string ProposedCharacter(const Text4& chars);
// The character stored when the user accepts the proposal for the group's
// text as the result box shows it in the given lowercase mode.
std::string AcceptedCharacter(const Text4& chars, Lowercase mode);

// ---- Bit pattern
using Grid = std::array<std::array<std::uint8_t, 12>, 12>;   // [row][col]
using PatternBits = std::array<std::uint16_t, 9>;
std::uint16_t PatternMask(int position);   // 0x0080 .. 0x0001, 0x8000 .. 0x0100
Grid RasterizeStrokeGroup(const PenPoint* points, std::int32_t start, std::int32_t end,
                          const GroupMeasure& m);
PatternBits PackPatternBits(const Grid& g, int dx, int dy);
// Compares the group with the rows of one column of the table; the distance
// starts at 32767 and the code changes only when a row is compared.
struct PatternMatch {
  std::int16_t distance = 32767;
  std::int16_t code = 0;
};
using PatternColumn = std::array<MisrecognitionRecord, 6>;
PatternMatch MatchBitPattern(const Grid& g, const PatternColumn& column, std::int16_t code);

// ---- Message texts
// The text of the recognition-error box for a library answer, when it has one.
std::optional<std::string> RecognitionErrorText(std::int32_t status);
// The text of the library-open report: the code's text, or `unchanged`.
std::string OpenFailureText(std::int16_t code, const std::string& unchanged);

}  // namespace velmora::recog
