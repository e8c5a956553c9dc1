/*
 * Turns pen records into scored candidate characters, and computes the texts and positions that
 * present them. SplitNextStrokes cuts out the strokes and MeasureStrokeGroup takes a group's
 * extent and end points; that measure has to be filled before ScoreAnswer, the look-alike rules or
 * RasterizeStrokeGroup read it. ChooseGroup then compares scores per stroke, the value ScoreAnswer
 * computes, and a group's text reaches its stored form through ProposedCharacter,
 * ResultDisplayForm and NormaliseAccepted. A side path draws the group on a 12 x 12 grid and looks
 * for the nearest table pattern. Nothing is remembered between calls except constant texts;
 * results go back by value or through the caller's references.
 */
#include "recogdialog/logic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/cp932.h"
#include "platform/core/numbers.h"

namespace velmora::recog {

std::string Cp932(std::string_view utf8) { return vplat::Utf8ToCp932(utf8); }

// The zero byte is appended before copying, so "ab" gives a, b, zero, blank and "" gives zero and
// three blanks. A text of four bytes or more fills the field and leaves no zero byte, which is why
// Text4Text also accepts a field without one.
Text4 FixedText4(std::string_view text) {
  Text4 t{' ', ' ', ' ', ' '};
  std::string s(text);
  s.push_back('\0');
  for (std::size_t i = 0; i < 4 && i < s.size(); ++i) t[i] = s[i];
  return t;
}

std::string Text4Bytes(const Text4& t) { return std::string(t.data(), 4); }

std::string Text4Text(const Text4& t) {
  const auto* end = std::find(t.begin(), t.end(), '\0');
  return std::string(t.begin(), end);
}

std::string FirstChar(std::string_view text) {
  if (text.empty()) return {};
  if (vplat::IsLeadByte(text[0]) && text.size() >= 2) return std::string(text.substr(0, 2));
  return std::string(text.substr(0, 1));
}

// A pen-up record (code 3) completes a stroke and counts it. Codes 1,2,3,1,3 from record 0 give
// the ranges [0,3) and [3,5), and the result 2. A pen-down still open at the end of the records is
// not in the returned number.
int SplitNextStrokes(const PenPoint* points, std::int32_t pointCount, std::int32_t groupStart,
                     std::array<StrokeGroup, kStrokeGroupCount>& groups) {
  int count = 0;
  std::int32_t strokeBegin = std::max<std::int32_t>(groupStart, 0);
  bool penDown = false;
  for (std::int32_t i = strokeBegin; i < pointCount; ++i) {
    if (points[i].code == 1) {
      groups[count].Start = i;
      penDown = true;
    }
    if (points[i].code == 3) {
      // A stroke whose pen-down record is missing starts where the last one ended.
      if (!penDown) groups[count].Start = strokeBegin;
      groups[count].End = i + 1;
      strokeBegin = i + 1;
      penDown = false;
      // Stopping at six also keeps count a valid index into groups for the next pen-down.
      if (++count == kMaxGroupStrokes) break;
    }
  }
  return count;
}

// Strokes counts the pen-ups met so far, so it is 0 while the first stroke runs and 1 during the
// second; that is how a record finds its S1 or S2 fields. An empty range leaves the extremes at
// their start values, and Width and Height are then negative.
void MeasureStrokeGroup(const PenPoint* points, std::int32_t start, std::int32_t end, GroupMeasure& m) {
  m.MinX = m.MinY = 32767;
  m.MaxX = m.MaxY = -32767;
  m.Strokes = 0;
  for (std::int32_t k = start; k < end; ++k) {
    const PenPoint& p = points[k];
    if (m.Strokes == 0 && p.code == 1) m.S1StartX = p.x, m.S1StartY = p.y;
    if (m.Strokes == 1 && p.code == 1) m.S2StartX = p.x, m.S2StartY = p.y;
    if (p.x < m.MinX) m.MinX = p.x;
    if (p.y < m.MinY) m.MinY = p.y;
    if (p.x > m.MaxX) m.MaxX = p.x;
    if (p.y > m.MaxY) m.MaxY = p.y;
    if (p.code == 3) {
      ++m.Strokes;
      if (m.Strokes == 1) m.S1EndX = p.x, m.S1EndY = p.y;
      if (m.Strokes == 2) m.S2EndX = p.x, m.S2EndY = p.y;
    }
  }
}

void ApplyAnswerPenalties(ResultSlot& r, int j, std::int16_t kind0, std::int16_t kind1) {
  if (r.Kind == 9) r.Score = kPenaltyExcluded;
  // Groups count from 0, so j > 1 means at least three strokes. Kind goes back to 0 with the
  // penalty, so ScoreAnswer passes the group on as an ordinary one.
  if (j > 1 && kind0 == 0 && kind1 == 0 && r.Kind == 6) {
    r.Score = kPenaltyDot;
    r.Kind = 0;
  }
}

// A stroke's length here is the larger of its horizontal and vertical distance from start to end,
// not the path drawn. With lengths 20 and 30 the ratio 0.67 passes, and the two starts may then
// lie up to 0.33 x 20 = 6.6 apart: a distance of 6 keeps the score, 7 gives 11000.
double BracketScore(double score, const GroupMeasure& m) {
  if (m.Strokes < 2) return score;
  const int e1 = std::max(std::abs(m.S1EndX - m.S1StartX), std::abs(m.S1EndY - m.S1StartY));
  const int e2 = std::max(std::abs(m.S2EndX - m.S2StartX), std::abs(m.S2EndY - m.S2StartY));
  // A stroke without length cannot match the other one's length.
  if (e1 == 0 || e2 == 0) return kPenaltyExcluded;
  const double ratio = static_cast<double>(e1) / e2;
  if (ratio > 3 || ratio < static_cast<double>(0.333f)) return kPenaltyExcluded;
  const double dx = m.S1StartX - m.S2StartX, dy = m.S1StartY - m.S2StartY;
  const std::int16_t d = vplat::CInt(std::sqrt(dx * dx + dy * dy));
  const int shorter = std::min(e1, e2);
  if (d > static_cast<double>(0.33f) * shorter) return kPenaltyBracket;
  return score;
}

// No replacement text is matched by a later test, so at most one rule acts on a text.
std::string ApplyLookAlikeRules(std::string text, ResultSlot& r, const GroupMeasure& m) {
  const int w = m.Width(), h = m.Height();
  // Converted on the first call and kept, since the comparisons are between code page 932 bytes.
  static const std::string one = "1", oneFull = Cp932("１"), ell = "l", ellFull = Cp932("ｌ"),
                           slash = Cp932("／"), prime = Cp932("′"), bar = Cp932("｜"), backslash = Cp932("＼"),
                           comma = Cp932("、"), circle = Cp932("〇"), stop = Cp932("。"), chi = Cp932("χ"),
                           bracket = Cp932("「");
  if (text == one || text == oneFull || text == ell || text == ellFull || text == slash) {
    // Small and not too slender makes a prime: 10 wide and 12 high has ratio 1.2. At 4 wide and 14
    // high the ratio is 3.5, so a 1 or l becomes the bar, while a slash stays a slash.
    if (w < 16 && h < 16 && static_cast<double>(h) / w < 3) text = prime;
    else if (text != slash) text = bar;
  }
  if (text == backslash && w < 16 && h < 16) text = comma;
  if (text == circle && w < 12 && h < 12) text = stop;
  if (text == chi) text = "x";
  if (text == bracket) r.Score = BracketScore(r.Score, m);
  return text;
}

ScoredGroup ScoreAnswer(ResultSlot& r, bool answered, int j, std::int16_t kind0, std::int16_t kind1,
                        const GroupMeasure& m) {
  std::string text;
  if (answered) {
    // The length is bounded by the field, so a name filling all 16 bytes without a zero is still
    // read correctly.
    text.assign(r.Name, strnlen(r.Name, sizeof r.Name));
    ApplyAnswerPenalties(r, j, kind0, kind1);
    text = ApplyLookAlikeRules(text, r, m);
  }
  ScoredGroup g;
  g.chars = FixedText4(text);
  g.kind = r.Kind;
  // A group without an answer keeps out of the choice.
  g.score = answered ? r.Score : kNoAnswer;
  // Penalties are divided too, so they must be set before this step. Even over six strokes 10000
  // leaves about 1667, well above the choice threshold of 530. The lower bound of 1 avoids
  // dividing by zero for a group without a pen-up.
  g.unitScore = answered ? r.Score / std::max<int>(m.Strokes, 1) : kNoAnswer;
  return g;
}

ScoredGroup RefusedGroup() {
  // The scores keep their default kNoAnswer, which ChooseGroup never takes as a new best.
  ScoredGroup g;
  g.chars = FixedText4("");
  return g;
}

// Looks for the same pen-up records from the same first index as SplitNextStrokes, so true means
// that a split of these records finds at least one stroke.
bool StrokesLeft(const PenPoint* points, std::int32_t count, std::int32_t groupStart) {
  if (!points) return false;
  for (std::int32_t i = std::max<std::int32_t>(groupStart, 0); i < count; ++i)
    if (points[i].code == 3) return true;
  return false;
}

// Large ink shrinks to the box, and ink under 20 grows towards 20 but at most threefold; the rest
// is centred behind a margin of 10. For a box of 68, extent 136 gives scale 0.5 and offset 10,
// extent 10 gives 2 and 34, and extent 4 would need 5 but gets 3 and offset 38.
SlotAxis SlotPlacement(int extent, int boxSize) {
  float s = 1;
  if (extent > boxSize) s = static_cast<float>(boxSize) / static_cast<float>(extent);
  if (extent < 20) s = 20.0f / static_cast<float>(extent);
  if (s > 3) s = 3;
  const double off = (boxSize - static_cast<double>(s) * extent) / 2 + 10;
  return {s, vplat::CInt(off)};
}

StripScale InkStripScale(int width, int height) {
  // An extent below 1 counts as 1, which keeps both divisions defined.
  const double w = std::max(width, 1), h = std::max(height, 1);
  return {w > 545 ? 545 / w : 1, 25 / h};
}

// Ink squeezed to 545 ends at x = 154 + 545 = 699, the right edge of the black box that
// SetUpWindows draws.
POINT InkStripPoint(const StripScale& s, const PenPoint& p) {
  return {vplat::CInt(154 + s.sx * p.x), vplat::CInt(20 + s.sy * p.y)};
}

std::string NumberForm(double v) { return vplat::Str(v) + " "; }
// A plain int would be ambiguous between the two overloads, so callers cast it to long long.
std::string NumberForm(long long v) { return vplat::Str(v) + " "; }
std::string PerStrokeText(double v) { return vplat::PrintUsing(v, "####.#"); }

std::string DiagnosticsHeading() {
  return Cp932("J  認文字(C)　全測度　単位測度　ミスビット数　認文字ビ(F)");
}

std::string DiagnosticsLine(const DiagnosticsItems& d) {
  std::string s = NumberForm(static_cast<long long>(d.j));
  s += d.kind == 6 ? " * " : "   ";
  s += Text4Bytes(d.chars);
  s += "     ";
  s += NumberForm(d.score);
  s += "     ";
  s += " " + PerStrokeText(d.unitScore);
  if (d.kind == 6) s += "     C:" + vplat::Str(d.aux0);
  else s += "  C -";
  s += "     F:  ";
  s += NumberForm(static_cast<long long>(d.patDistance));
  s += "           ";
  // Made unsigned first, because codes from 0x8000 up are negative in 16 bits. The high byte goes
  // out first, as a double-byte character is written: 0x82A0 gives 0x82, 0xA0. A code of 0 puts
  // two zero bytes into the text, so its length must come from the string, not from a zero byte.
  const auto code = static_cast<std::uint16_t>(d.patCode);
  s.push_back(static_cast<char>(code >> 8));
  s.push_back(static_cast<char>(code & 0xFF));
  s += "         ";
  return s;
}

std::string ConfirmedLine(int j, const Text4& chars, double score, double unitScore) {
  return NumberForm(static_cast<long long>(j)) + "   " + Text4Bytes(chars) + " " + NumberForm(score) +
         " " + PerStrokeText(unitScore);
}

// Fills three columns for numbers up to 999: 7 gives " 7 " and 12 gives " 12".
std::string CharNumberLabel(int n) {
  const std::string digits = std::to_string(n);
  if (digits.size() == 1) return " " + digits + " ";
  if (digits.size() == 2) return " " + digits;
  return digits;
}

// Below the threshold the later group wins even with a worse score: 600, 500, 520 chooses group 2.
// With none below it the smallest wins, so 900, 700, 800 chooses group 1.
int ChooseGroup(const double* unitScores, int groupCount) {
  float best = 32767;
  int bestJ = 0, chosen = 32767;
  for (int j = 0; j < groupCount; ++j) {
    const double u = unitScores[j];
    if (u < kChoiceThreshold) chosen = j;
    // The strict comparison keeps the earlier group on a tie. It also passes over 32767, so if no
    // group has an answer the result is group 0.
    if (u < static_cast<double>(best)) {
      best = static_cast<float>(u);
      bestJ = j;
    }
  }
  return chosen == 32767 ? bestJ : chosen;
}

// Centres label and edit box under slots 0 to k together. For k = 1 and a text 40 wide, lw is 76,
// the label stands at 170 + (176 - 76) / 2 = 220 and the edit box at 266.
LabelPlace ResultLabelPlace(int k, int textWidth) {
  const int lw = 6 + textWidth + 30;
  const std::int16_t lx = vplat::CInt(170 + ((k + 1) * 88 - lw) / 2.0);
  return {lx, lx + 6 + textWidth};
}

std::optional<Marker> DragStep(const Marker& m, int prevX, int prevY, int curX, int curY, int ox,
                               int oy, int groupCount) {
  // Top and bottom move by the same amount, so the marker keeps its length. A step over a limit is
  // refused whole, not shortened to the limit.
  const Marker n{m.left + curX - prevX, m.top + curY - prevY, m.bottom + curY - prevY};
  if (n.left < ox + 170) return std::nullopt;
  if (n.left > ox + SeparatorX(groupCount - 1)) return std::nullopt;  // right of the last bar's place
  if (n.top < oy + 70) return std::nullopt;
  if (n.bottom > oy + 209) return std::nullopt;
  return n;
}

// The bars stand 88 columns apart and are 4 wide, so 84 columns lie between
// two of them. A released marker chooses the group of the nearest bar: all 4
// columns of a bar are its own place, and of the columns between two bars the
// 42 nearer to each go to it. So a wobble while the bar is pressed keeps its
// group, and a drag back that ends a little off the old place chooses the
// group of that place.
int NearestBarGroup(int left, int ox) {
  constexpr int kHalfGap = (88 - 4) / 2;
  // With ox = 0 the first bar stands at 258, so lefts up to 303 give group 0 and 304 gives group
  // 1. The lower bound catches places left of 216; there is no upper bound here, but a left that
  // DragStep accepts cannot exceed the last group.
  return std::max(0, left - (ox + SeparatorX(0) - kHalfGap)) / 88;
}

bool OnSeparatorBar(int x, int y, int ox, int oy, int k) {
  const int left = ox + SeparatorX(k), right = left + 3, top = oy + 90, bottom = oy + 185;
  return !(x < left || x > right || y < top || y > bottom);
}

// In italic mode nine capitals are first turned into their small letters, and small letters are
// then shown half-width in the italic font. So "C" becomes an italic "c", while "A" is not in the
// list and stays full-width in the default font.
DisplayForm ResultDisplayForm(std::string_view resultChar, Lowercase mode) {
  DisplayForm f;
  f.text = vplat::ToFullWidth(resultChar);
  f.font = "MS UI Gothic";
  if (mode == Lowercase::Italic) {
    static const char* const pairs[][2] = {{"Ｃ", "ｃ"}, {"Ｋ", "ｋ"}, {"Ｏ", "ｏ"}, {"Ｐ", "ｐ"}, {"Ｓ", "ｓ"},
                                           {"Ｖ", "ｖ"}, {"Ｗ", "ｗ"}, {"Ｘ", "ｘ"}, {"Ｚ", "ｚ"}};
    for (const auto& p : pairs)
      if (f.text == Cp932(p[0])) {
        f.text = Cp932(p[1]);
        break;
      }
    static const std::string a = Cp932("ａ"), z = Cp932("ｚ");
    // The full-width small letters are consecutive in code page 932, so two bytewise comparisons
    // find them. An empty text sorts before the range and is left alone.
    if (!(f.text < a) && !(f.text > z)) {
      f.font = "Times New Roman";
      f.italic = true;
      f.text = vplat::ToHalfWidth(f.text);
    }
  }
  return f;
}

// A dot or comma comes out as one byte, and RecognizeInk gives one-byte characters kind 2.
std::string NormaliseAccepted(std::string_view c) {
  std::string s(c);
  for (const char* dash : {"￣", "＿", "ー", "―", "‐"})
    if (s == Cp932(dash)) s = Cp932("－");
  if (s == Cp932("・") || s == Cp932("．")) s = ".";
  if (s == Cp932("，")) s = ",";
  return s;
}

std::string ProposedCharacter(const Text4& chars) {
  std::string c = FirstChar(Text4Bytes(chars));
  // A group without a character offers an empty box, not a zero byte.
  if (c == std::string(1, '\0')) c.clear();
  return c;
}

std::string AcceptedCharacter(const Text4& chars, Lowercase mode) {
  // Going through the display form makes the stored character the one shown: "C" is stored as "c"
  // in italic mode and as the full-width capital in plain mode.
  return NormaliseAccepted(FirstChar(ResultDisplayForm(ProposedCharacter(chars), mode).text));
}

// Positions 0 to 7 lie in the low byte and 8 to 15 in the high byte, each from its top bit down.
// In little-endian memory the cells therefore follow one another byte by byte.
std::uint16_t PatternMask(int p) {
  return p < 8 ? static_cast<std::uint16_t>(0x80 >> p) : static_cast<std::uint16_t>(0x8000 >> (p - 8));
}

namespace {

// Draws lines in ink pixels onto the 12 x 12 grid. s is cells per pixel and k its inverse; both
// must be set before drawing, as SetCell picks its method by s.
struct Raster {
  Grid g{};
  double s = 1, k = 1;

  void Clamp(int& c) const { c = std::clamp(c, 0, 11); }

  void SetCell(int x, int y) {
    if (s <= 1) {
      int col = static_cast<int>(std::floor(x * s)), row = static_cast<int>(std::floor(y * s));
      Clamp(col);
      Clamp(row);
      g[row][col] = 1;
      return;
    }
    // When the ink is enlarged, each cell looks up the pixel it comes from, so no gaps appear.
    // With s = 2 and k = 0.5, pixel 2 fills columns 4 and 5.
    for (int row = 0; row < 12; ++row)
      for (int col = 0; col < 12; ++col)
        if (std::floor(col * k) == x && std::floor(row * k) == y) g[row][col] = 1;
  }

  // Steps along the longer axis, so neighbouring points leave no hole. A steep line has x and y
  // exchanged for the loop and exchanged back when the cell is set.
  void DrawLine(int xa, int ya, int xb, int yb) {
    const bool alongY = std::abs(xa - xb) < std::abs(ya - yb);
    if (alongY) {
      std::swap(xa, ya);
      std::swap(xb, yb);
    }
    if (xa > xb) {
      std::swap(xa, xb);
      std::swap(ya, yb);
    }
    // After the swap the x distance is the longer one, so equal ends mean a single point; slope 0
    // avoids the division and the point is still drawn.
    const float slope = xa == xb ? 0.0f : static_cast<float>(yb - ya) / static_cast<float>(xb - xa);
    float run = static_cast<float>(ya);
    for (int x = xa; x <= xb; ++x) {
      const int r = static_cast<int>(std::round(run));  // half away from zero
      if (alongY) SetCell(r, x);
      else SetCell(x, r);
      run = run + slope;
    }
  }
};

}  // namespace

// m must measure this same range, since its minimum is the grid's origin.
Grid RasterizeStrokeGroup(const PenPoint* points, std::int32_t start, std::int32_t end,
                          const GroupMeasure& m) {
  Raster r;
  const double w = m.Width(), h = m.Height();
  // One scale for both axes keeps the proportions: ink 24 wide and 48 high gets 0.25 and covers 6
  // columns and 12 rows, from the top left.
  r.s = std::min(12 / w, 12 / h);
  r.k = 1 / r.s;
  int px = 0, py = 0;
  for (std::int32_t i = start; i < end; ++i) {
    const int x = static_cast<std::int16_t>(points[i].x - m.MinX);
    const int y = static_cast<std::int16_t>(points[i].y - m.MinY);
    // Starting the line at the pen-down itself keeps two strokes from being joined.
    if (points[i].code == 1) px = x, py = y;
    r.DrawLine(px, py, x, y);
    px = x, py = y;
  }
  return r.g;
}

PatternBits PackPatternBits(const Grid& g, int dx, int dy) {
  PatternBits bits{};
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 12; ++col) {
      if (!g[row][col]) continue;
      // Cells shifted over an edge gather on that edge instead of being lost.
      const int c = std::clamp(col + dx, 0, 11), r = std::clamp(row + dy, 0, 11);
      // Row 1, column 5 is cell 17: word 1, position 1, mask 0x40.
      const int i = 12 * r + c;
      bits[i / 16] |= PatternMask(i % 16);
    }
  return bits;
}

// Counts differing bits over the nine shifts of up to one cell. At most 144 bits can differ, so
// the first row compared already replaces 32767; on a tie the earlier shift and row stay.
PatternMatch MatchBitPattern(const Grid& g, const PatternColumn& column, std::int16_t code) {
  PatternMatch m;
  m.code = code;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const PatternBits bits = PackPatternBits(g, dx, dy);
      for (const MisrecognitionRecord& row : column) {
        // The first empty row ends the column, so filled rows must stand before it.
        if (row.CodeCount == 0) break;
        int d = 0;
        for (int w = 0; w < 9; ++w)
          d += std::popcount(static_cast<std::uint16_t>(row.PatternWords[w] ^ bits[w]));
        if (d < m.distance) {
          m.distance = static_cast<std::int16_t>(d);
          m.code = row.Codes[0];
        }
      }
    }
  return m;
}

// Status 0 has a text as well; -1 and positive values have none.
std::optional<std::string> RecognitionErrorText(std::int32_t status) {
  switch (status) {
    case 0: return Cp932("認識対象文字が在りません。");
    case -2: return Cp932("メモリーが確保出来ません。 ");
    case -3: return Cp932("１ストローク内の点列数が１個又は２個です。 ");
    case -4: return Cp932("点列の整合性がとれていません。 ");
    case -5: return Cp932("総点列数が０個又は１個です。 ");
    default: return std::nullopt;
  }
}

// ReportLibraryOpenError passes the current MsgText, so an unlisted code leaves that message
// standing.
std::string OpenFailureText(std::int16_t code, const std::string& unchanged) {
  switch (code) {
    case -11: return Cp932("ライブラリーが見当たりません。");
    case -12: return Cp932("ファイルマップエラー   ");
    case -13: return Cp932("マップビューエラー     ");
    case -14: return Cp932("メモリーが確保出来ません。");
    default: return unchanged;
  }
}

}  // namespace velmora::recog
