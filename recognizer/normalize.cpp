// Input checking and stroke normalisation (Normalizer): the look over a
// point list (pen-ups in place, the box), each stroke's repeated positions
// left out, and the outline test, which replaces a small round stroke by the
// outline of the cells it covers (a dot stroke).
#include "recognizer/normalize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "recognizer/vector_lanes.h"

namespace norvel {

namespace {

constexpr double kPi = 3.14159;  // the constant of the turning-angle formula

// The strokes the outline test measures lie within 17 x 17 pixels: the
// lengths of their steps are worked out once, by the same functions, for
// steps of up to kNear pixels each way; longer ones as they come.
constexpr int kNear = 16;

double Hypot(int dx, int dy) {
  static const auto table = [] {
    std::array<double, (2 * kNear + 1) * (2 * kNear + 1)> t{};
    for (int y = -kNear; y <= kNear; ++y)
      for (int x = -kNear; x <= kNear; ++x)
        t[static_cast<std::size_t>((y + kNear) * (2 * kNear + 1) + x + kNear)] =
            std::hypot(static_cast<double>(x), static_cast<double>(y));
    return t;
  }();
  if (dx < -kNear || dx > kNear || dy < -kNear || dy > kNear)
    return std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  return table[static_cast<std::size_t>((dy + kNear) * (2 * kNear + 1) + dx + kNear)];
}

// The square roots of dx * dx + dy * dy for such steps.
const double* NearRoots() {
  static const auto table = [] {
    std::array<double, 2 * kNear * kNear + 1> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = std::sqrt(static_cast<double>(i));
    return t;
  }();
  return table.data();
}

// Absolute turning angle of the path p1 -> p2 -> p3 at p2.
double TurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
  if (std::fabs(cross) < 1e-10) {
    return ((x2 - x1) * (x3 - x2) + (y2 - y1) * (y3 - y2) < 0) ? kPi : 0.0;
  }
  const double a = Hypot(p3.x - p2.x, p3.y - p2.y);
  const double b = Hypot(p3.x - p1.x, p3.y - p1.y);
  const double c = Hypot(p2.x - p1.x, p2.y - p1.y);
  const double s = (a + b + c) / 2;
  return std::fabs(kPi - 2 * std::atan(std::sqrt((s - a) * (s - c) / ((s - b) * s))));
}

// The turning angle depends on the two steps alone. Those of paths whose
// steps are at most kTurnReach pixels each way, as most steps of the small
// strokes measured are, are worked out once by TurnAngle itself.
constexpr int kTurnReach = 2;
constexpr int kTurnSide = 2 * kTurnReach + 1;

double NearTurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
  static const auto table = [] {
    std::array<double, kTurnSide * kTurnSide * kTurnSide * kTurnSide> t{};
    std::size_t i = 0;
    for (int ax = -kTurnReach; ax <= kTurnReach; ++ax)
      for (int ay = -kTurnReach; ay <= kTurnReach; ++ay)
        for (int bx = -kTurnReach; bx <= kTurnReach; ++bx)
          for (int by = -kTurnReach; by <= kTurnReach; ++by)
            t[i++] = TurnAngle(PenPoint{2, 0, 0}, PenPoint{2, static_cast<std::int16_t>(ax), static_cast<std::int16_t>(ay)},
                               PenPoint{2, static_cast<std::int16_t>(ax + bx), static_cast<std::int16_t>(ay + by)});
    return t;
  }();
  const int ax = p2.x - p1.x + kTurnReach, ay = p2.y - p1.y + kTurnReach;
  const int bx = p3.x - p2.x + kTurnReach, by = p3.y - p2.y + kTurnReach;
  // All four within the table, in one test.
  const auto within = [](int v) { return static_cast<int>(static_cast<unsigned>(v) < static_cast<unsigned>(kTurnSide)); };
  if ((within(ax) & within(ay) & within(bx) & within(by)) == 0) return TurnAngle(p1, p2, p3);
  return table[static_cast<std::size_t>(((ax * kTurnSide + ay) * kTurnSide + bx) * kTurnSide + by)];
}

double Distance(const PenPoint& p, const PenPoint& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The sum of the distances between every two of the first m points, in the
// order j < k of the definition. The strokes measured lie within the kNear + 1
// pixels square from (0, 0), so that each point's place in a table of the
// roots of every step, x * kSide + y, leaves the step from point k to point j
// in the difference of their places: one subtraction and one look-up a pair,
// added in the same order to the same values. places holds room for m + 7.
constexpr int kSide = 2 * kNear + 1;

const double* StepRoots() {
  static const auto table = [] {
    std::array<double, kSide * kSide> t{};
    const double* roots = NearRoots();
    for (int dx = -kNear; dx <= kNear; ++dx)
      for (int dy = -kNear; dy <= kNear; ++dy)
        t[static_cast<std::size_t>((dx + kNear) * kSide + dy + kNear)] = roots[dx * dx + dy * dy];
    return t;
  }();
  return table.data();
}

// Strokes of up to kFlatPoints records take their pairs in one run.
constexpr int kFlatPoints = 64;

double PairSum(const PenPoint* p, int m, int* places) {
  bool inSquare = true;
  for (int i = 0; i < m; ++i) {
    inSquare &= p[i].x >= 0 && p[i].x <= kNear && p[i].y >= 0 && p[i].y <= kNear;
    places[i] = p[i].x * kSide + p[i].y;
  }
  double pair = 0;
  if (inSquare) {
    const double* steps = StepRoots() + kNear * kSide + kNear;
    if (m <= kFlatPoints) {
      // The differences of the places of every pair first, row after row,
      // eight at a time (what a row writes past its end the next row writes
      // over); then the look-ups and additions in one run, in the same
      // order, so that the rows' ends cost no branches.
      std::array<int, kFlatPoints * (kFlatPoints - 1) / 2 + 8> diff;
      int t = 0;
      for (int j = 0; j < m; ++j) {
        for (int k = j + 1; k < m; k += 8)
          for (int u = 0; u < 8; ++u) diff[static_cast<std::size_t>(t + k - j - 1 + u)] = places[j] - places[k + u];
        t += m - 1 - j;
      }
      for (int i = 0; i < t; ++i) pair += steps[diff[static_cast<std::size_t>(i)]];
      return pair;
    }
    for (int j = 0; j < m; ++j) {
      const double* from = steps + places[j];
      for (int k = j + 1; k < m; ++k) pair += from[-places[k]];
    }
    return pair;
  }
  const double* roots = NearRoots();
  for (int j = 0; j < m; ++j)
    for (int k = j + 1; k < m; ++k) {
      const int dx = p[j].x - p[k].x, dy = p[j].y - p[k].y;
      pair += (dx >= -kNear && dx <= kNear && dy >= -kNear && dy <= kNear) ? roots[dx * dx + dy * dy]
                                                                            : Distance(p[j], p[k]);
    }
  return pair;
}

double MeanPair(const PenPoint* p, int m, int* places) {
  return 2 * PairSum(p, m, places) / (static_cast<double>(m) * (m - 1));
}

bool IsRound(double meanTurn, double meanPair) { return meanTurn > 0.9 && meanPair < 4.0; }

}  // namespace

std::int16_t RoundHalfUp(double v) {
  const auto r = static_cast<std::int16_t>(v);
  return (v - r >= 0.5) ? static_cast<std::int16_t>(r + 1) : r;
}

Normalizer::Normalizer()
    : work_(kRebuiltCapacity),
      original_(kMaxInputPoints),
      norm_(kMaxInputPoints),
      places_(kMaxInputPoints),
      outlinePts_(kOutlineCapacity) {}

// ------------------------------------------------------------------ checking

namespace {

#if NORVEL_X86
// Eight points are 24 values, three vectors in which every lane always holds
// the same field: the lanes of the first hold code, x, y, code, x, y, code, x,
// those of the second y, code, x, ... The code lanes of each of the three:
const __m128i kCodeLanes[3] = {_mm_setr_epi16(-1, 0, 0, -1, 0, 0, -1, 0), _mm_setr_epi16(0, -1, 0, 0, -1, 0, 0, -1),
                               _mm_setr_epi16(0, 0, -1, 0, 0, -1, 0, 0)};

// The lane-wise minima and maxima of such vectors, their x and y lanes taken
// into the box.
void WidenBox(const __m128i* low, const __m128i* high, InkBox& box) {
  alignas(16) std::int16_t lo[24], hi[24];
  for (int k = 0; k < 3; ++k) {
    _mm_store_si128(reinterpret_cast<__m128i*>(lo + 8 * k), low[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(hi + 8 * k), high[k]);
  }
  for (int j = 1; j < 24; j += 3) {
    box.MinX = std::min<std::int32_t>(box.MinX, lo[j]);
    box.MaxX = std::max<std::int32_t>(box.MaxX, hi[j]);
    box.MinY = std::min<std::int32_t>(box.MinY, lo[j + 1]);
    box.MaxY = std::max<std::int32_t>(box.MaxY, hi[j + 1]);
  }
}
#endif

// What one look over a whole point list finds.
struct ListLook {
  bool penUpsInARow = false;  // a pen-up record right after another
  int penUps = 0;
  InkBox box{};
};

// The look over points first .. count - 1, taking on from look (point
// first - 1 is the one before); one point at a time.
void LookOverPoints(const PenPoint* p, int first, int count, ListLook& look) {
  int before = first > 0 && p[first - 1].code == 3;
  for (int i = first; i < count; ++i) {
    const int up = p[i].code == 3;
    look.penUpsInARow |= (up & before) != 0;
    look.penUps += up;
    before = up;
    look.box.MinX = std::min<std::int32_t>(look.box.MinX, p[i].x);
    look.box.MaxX = std::max<std::int32_t>(look.box.MaxX, p[i].x);
    look.box.MinY = std::min<std::int32_t>(look.box.MinY, p[i].y);
    look.box.MaxY = std::max<std::int32_t>(look.box.MaxY, p[i].y);
  }
}

// The look over a list whose first point is not a pen-up. The box starts
// from {32767, -32767, 32767, -32767}, so that it is never below -32767 on
// the right and the bottom.
ListLook LookOver(const PenPoint* p, int count) {
  ListLook look;
  look.box = {32767, -32767, 32767, -32767};
  int i = 0;
#if NORVEL_X86
  // Eight points at a time as three vectors (kCodeLanes): their lane-wise
  // minima and maxima, and the pen-up codes, are taken; the same
  // vectors loaded one point earlier hold the codes of the points before.
  // The minima and maxima start from the first eight points, the eight
  // points at a time from the second point on, so that each has one before
  // it (the first point's code is not 3).
  static_assert(sizeof(PenPoint) == 6);
  if (count >= 9) {
    const auto* v = reinterpret_cast<const std::int16_t*>(p);
    const __m128i three = _mm_set1_epi16(3);
    __m128i low[3], high[3];
    for (int k = 0; k < 3; ++k) low[k] = high[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 8 * k));
    __m128i ups = _mm_setzero_si128(), inARow = _mm_setzero_si128();
    for (i = 1; i + 8 <= count; i += 8) {
      const std::int16_t* at = v + 3 * i;
      for (int k = 0; k < 3; ++k) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k - 3));
        low[k] = _mm_min_epi16(low[k], here);
        high[k] = _mm_max_epi16(high[k], here);
        const __m128i up = _mm_and_si128(_mm_cmpeq_epi16(here, three), kCodeLanes[k]);
        ups = _mm_sub_epi16(ups, up);  // at most one a lane in each group of eight points
        inARow = _mm_or_si128(inARow, _mm_and_si128(up, _mm_cmpeq_epi16(before, three)));
      }
    }
    WidenBox(low, high, look.box);
    alignas(16) std::int16_t n[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(n), ups);
    for (const std::int16_t c : n) look.penUps += c;
    look.penUpsInARow = _mm_movemask_epi8(inARow) != 0;
  }
#endif
  LookOverPoints(p, i, count, look);
  return look;
}

}  // namespace

int Normalizer::Normalize(int count, const PenPoint* points, const PatternTables* tables) {
  if (count < 2 || points == nullptr) return kTooFewPoints;
  if (points[count - 1].code != 3) return kBadPenUp;
  // Lists beyond the working capacity are refused before any state changes.
  if (count > kMaxInputPoints) return kNothing;
  // Every stroke must begin with a point: a leading pen-up, or two pen-ups in
  // a row, leave a stroke without a position.
  if (points[0].code == 3) return kBadPenUp;
  const ListLook look = LookOver(points, count);
  if (look.penUpsInARow) return kBadPenUp;

  strokeCount_ = look.penUps;
  inputCount_ = count;
  inputBox_ = look.box;
  std::memcpy(original_.data(), points, sizeof(PenPoint) * static_cast<std::size_t>(count));
  if (strokeCount_ > kMaxStrokes || (tables && (tables->strokes[strokeCount_].centroidCount == 0 ||
                                               tables->strokes[strokeCount_].symbolCount == 0))) {
    // A refused list leaves the working list holding the input, each pen-up
    // record at the position of the record before it.
    for (int i = 0; i < count; ++i) {
      work_[i] = points[i];
      if (points[i].code == 3) {
        work_[i].x = points[i - 1].x;
        work_[i].y = points[i - 1].y;
      }
    }
    return kNothing;
  }

  // The strokes are normalised from the input copy into the working list,
  // which then holds the rebuilt list. Each stroke gives at most its own
  // records or an outline of at most kOutlineCapacity, so with at most
  // kMaxStrokes strokes of kMaxInputPoints records the list stays within
  // kRebuiltCapacity.
  cursor_ = 0;
  rebuiltCount_ = 0;
  dotCount_ = 0;
  do {
    NormalizeStroke();
    if (rebuiltCount_ + normCount_ > kRebuiltCapacity) return kNothing;
    rebuiltCount_ += normCount_;
    if (work_[rebuiltCount_ - 1].code != 3) Notify("p3sta error", "");
    cursor_ += stroke_.span + 1;
  } while (cursor_ < inputCount_);
  return kSuccess;
}

// ------------------------------------------------------------- normalisation

namespace {

#if NORVEL_X86
// The bits of the x lanes in the movemask of the three vectors, two bits a
// lane, lane 3p + 1 for point p.
constexpr std::uint64_t XLaneBits() {
  std::uint64_t b = 0;
  for (int p = 0; p < 8; ++p) b |= std::uint64_t{1} << (2 * (3 * p + 1));
  return b;
}

// Eight points less (0, dx, dy), as the three vectors of them.
void ShiftEight(PenPoint* to, const PenPoint* from, std::int16_t dx, std::int16_t dy) {
  const __m128i d[3] = {_mm_setr_epi16(0, dx, dy, 0, dx, dy, 0, dx), _mm_setr_epi16(dy, 0, dx, dy, 0, dx, dy, 0),
                        _mm_setr_epi16(dx, dy, 0, dx, dy, 0, dx, dy)};
  const auto* f = reinterpret_cast<const std::int16_t*>(from);
  auto* t = reinterpret_cast<std::int16_t*>(to);
  for (int k = 0; k < 3; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 8 * k),
                     _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 8 * k)), d[k]));
}
#endif

}  // namespace

// The stroke from original_[cursor_] to its pen-up: its box, and its records
// written to the working list from rebuiltCount_ on, a record at the position
// of the record kept before it left out (the pen-up record, which repeats
// the position of the record before it, is always kept); then, for a stroke
// the outline test may take, the same records in stroke coordinates (less
// the box's top left) in norm_, and the outline test. norm_ holds the
// stroke coordinates of the last stroke of a list in any case.
void Normalizer::NormalizeStroke() {
  const PenPoint* in = original_.data();
  PenPoint* out = work_.data() + rebuiltCount_;
  const int s = cursor_;
  int minX = in[s].x, maxX = minX, minY = in[s].y, maxY = minY;
  out[0] = in[s];
  int n = 1;
  // A position as one word, for the comparison with the one before.
  auto position = [](const PenPoint& p) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.x)) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.y)) << 16;
  };
  // One record: into the box, and kept unless it repeats the position of the
  // one before (it is written in any case; a repeated position is written
  // over by the next record kept).
  auto takeOne = [&](int at) {
    const PenPoint p = in[at];
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
    out[n] = p;
    n += position(p) != position(in[at - 1]);
  };
  // The list ends with a pen-up record, so every stroke does.
  int i = s + 1;
#if NORVEL_X86
  // Eight records at a time while none of them is the pen-up nor repeats the
  // position of the record before it (the vectors of the same records
  // loaded one record earlier): all eight are kept, and their lanes' minima
  // and maxima taken. Any other eight go one at a time.
  static_assert(sizeof(PenPoint) == 6);
  const auto* v = reinterpret_cast<const std::int16_t*>(in);
  const __m128i three = _mm_set1_epi16(3);
  __m128i low[3], high[3];
  for (int k = 0; k < 3; ++k) {
    low[k] = _mm_set1_epi16(32767);
    high[k] = _mm_set1_epi16(-32768);
  }
  const int count = inputCount_;
  for (;;) {
    if (i + 8 <= count) {
      const std::int16_t* at = v + 3 * i;
      __m128i here[3], ups = _mm_setzero_si128();
      std::uint64_t same = 0;
      for (int k = 0; k < 3; ++k) {
        here[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8 * k - 3));
        ups = _mm_or_si128(ups, _mm_and_si128(_mm_cmpeq_epi16(here[k], three), kCodeLanes[k]));
        same |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(here[k], before))))
                << (16 * k);
      }
      // A record repeats the position before it when its x and y lanes do.
      if ((_mm_movemask_epi8(ups) | (same & (same >> 2) & XLaneBits())) == 0) {
        auto* o = reinterpret_cast<std::int16_t*>(out + n);
        for (int k = 0; k < 3; ++k) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8 * k), here[k]);
          low[k] = _mm_min_epi16(low[k], here[k]);
          high[k] = _mm_max_epi16(high[k], here[k]);
        }
        i += 8;
        n += 8;
        continue;
      }
    }
    const int stop = i + 8;
    for (; i < stop && in[i].code != 3; ++i) takeOne(i);
    if (in[i].code == 3) break;
  }
  InkBox box{minX, maxX, minY, maxY};
  WidenBox(low, high, box);
  minX = box.MinX;
  maxX = box.MaxX;
  minY = box.MinY;
  maxY = box.MaxY;
#else
  for (; in[i].code != 3; ++i) takeOne(i);
#endif
  out[n++] = PenPoint{3, in[i - 1].x, in[i - 1].y};
  normCount_ = n;
  stroke_.span = i - s;
  stroke_.minX = static_cast<std::int16_t>(minX);
  stroke_.minY = static_cast<std::int16_t>(minY);
  stroke_.width = maxX - minX + 1.0;
  stroke_.height = maxY - minY + 1.0;

  // The outline test takes strokes of four records or more within 17 x 17
  // pixels; for the others it finds nothing.
  const bool tried = n >= 4 && stroke_.width <= 17 && stroke_.height <= 17;
  if (tried || i + 1 >= inputCount_) {
    int j = 0;
#if NORVEL_X86
    for (; j + 8 <= n; j += 8)
      ShiftEight(&norm_[j], &out[j], static_cast<std::int16_t>(minX), static_cast<std::int16_t>(minY));
#endif
    for (; j < n; ++j)
      norm_[j] = PenPoint{out[j].code, static_cast<std::int16_t>(out[j].x - minX), static_cast<std::int16_t>(out[j].y - minY)};
  }
  if (!tried) {
    outline_ = {};
    return;
  }
  if (!TryOutline()) return;
  for (int j = 0; j < normCount_; ++j)
    out[j] = PenPoint{norm_[j].code, static_cast<std::int16_t>(norm_[j].x + stroke_.minX),
                      static_cast<std::int16_t>(norm_[j].y + stroke_.minY)};
}

bool Normalizer::ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height) {
  const int n = static_cast<int>(std::min<std::size_t>(stroke.size(), norm_.size()));
  std::copy_n(stroke.begin(), n, norm_.begin());
  normCount_ = n;
  stroke_.width = width;
  stroke_.height = height;
  dotCount_ = 0;
  return TryOutline();
}

bool Normalizer::TryOutline() {
  outline_ = {};
  const int n = normCount_;
  const double w = stroke_.width, h = stroke_.height;
  if (n < 4 || w > 17 || h > 17) return false;
  const double ratio = w / h;
  if (ratio < 0.435 || ratio > 2.3) return false;

  std::memset(grid_, 0, sizeof grid_);
  int penX = norm_[n - 1].x, penY = norm_[n - 1].y;
  for (int i = 0; i < n; ++i) {
    const PenPoint& p = norm_[i];
    if (p.code == 1) {
      penX = p.x;
      penY = p.y;
    }
    DrawGridLine(penX, penY, p.x, p.y);
    penX = p.x;
    penY = p.y;
  }
  // An outline longer than the buffers leaves the stroke as it is.
  if (!TraceGridContour()) return false;

  // The mean turning angle and mean pairwise distance of the whole stroke
  // (n >= 4 points), then of its first 65 % when there are three points or
  // more: the turning angles of the part are the first ones of the whole,
  // summed in the same order, so their sum is taken on the way.
  bool replace = outline_.fillRatio > 0.85;
  if (!replace) {
    const int m = static_cast<int>(0.65 * n);
    double turn = 0;
    int i = 1;
    for (; i <= m - 2; ++i) turn += NearTurnAngle(norm_[i - 1], norm_[i], norm_[i + 1]);
    const double partTurn = turn;  // 0, and not used, when m < 3
    for (; i <= n - 2; ++i) turn += NearTurnAngle(norm_[i - 1], norm_[i], norm_[i + 1]);
    outline_.meanTurnAll = turn / (n - 2);
    outline_.meanPairAll = MeanPair(norm_.data(), n, places_.data());
    replace = IsRound(outline_.meanTurnAll, outline_.meanPairAll);
    if (!replace && m >= 3) {
      outline_.meanTurnPart = partTurn / (m - 2);
      outline_.meanPairPart = MeanPair(norm_.data(), m, places_.data());
      replace = IsRound(outline_.meanTurnPart, outline_.meanPairPart);
    }
  }
  if (!replace) return false;
  std::copy_n(outlinePts_.begin(), outlineCount_, norm_.begin());
  normCount_ = outlineCount_;
  ++dotCount_;
  return true;
}

// The cells of the line from (x0, y0) to (x1, y1), each counted once more
// (up to 6): along x when the line is wider than high, else along y, from
// the end with the smaller coordinate on that axis, the other coordinate
// stepped by the slope and rounded half up; every cell held within the
// stroke's box, whose limits are taken once a line.
void Normalizer::DrawGridLine(int x0, int y0, int x1, int y1) {
  const int maxX = std::max(static_cast<int>(stroke_.width) - 1, 0);
  const int maxY = std::max(static_cast<int>(stroke_.height) - 1, 0);
  auto plot = [&](int x, int y) {
    std::int16_t& cell = grid_[std::clamp(x, 0, maxX) + 1][std::clamp(y, 0, maxY) + 1];
    if (cell != 6) ++cell;
  };
  if (std::abs(x0 - x1) > std::abs(y0 - y1)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const double slope = static_cast<double>(y1 - y0) / (x1 - x0);
    double y = y0;
    for (int x = x0; x <= x1; ++x) {
      plot(x, RoundHalfUp(y));
      y += slope;
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const double slope = (y0 == y1) ? 0.0 : static_cast<double>(x1 - x0) / (y1 - y0);
    double x = x0;
    for (int y = y0; y <= y1; ++y) {
      plot(RoundHalfUp(x), y);
      x += slope;
    }
  }
}

namespace {

// For the cells about a cell of the contour trace, three bits for each of the
// column to the left, the cell's own and the column to the right, from the
// row above (the middle one, the cell itself, unused): the bits of the
// neighbours they are, in the trace's order.
constexpr std::array<std::uint8_t, 512> MakeNeighbourBits() {
  constexpr int kBitNeighbour[9] = {7, 0, 1, 6, -1, 2, 5, 4, 3};
  std::array<std::uint8_t, 512> t{};
  for (unsigned m = 0; m < 512; ++m)
    for (int b = 0; b < 9; ++b)
      if ((m >> b & 1) != 0 && kBitNeighbour[b] >= 0) t[m] |= static_cast<std::uint8_t>(1u << kBitNeighbour[b]);
  return t;
}
constexpr std::array<std::uint8_t, 512> kNeighbourBits = MakeNeighbourBits();

}  // namespace

bool Normalizer::TraceGridContour() {
  // The plotted cells of each column of the grid as one word, bit y for row
  // y, and the sum of all cells; the first row with one, and its first
  // column.
  std::uint32_t plotted[kGrid];
  std::uint32_t rows = 0;
  int total = 0;
#if NORVEL_X86
  // Rows 0 .. 23 of a column in three vectors: 20 .. 23 are the next
  // column's, and past the grid for the last one, which is read from a copy.
  static_assert(kGrid == 20);
  alignas(16) std::int16_t lastColumn[24] = {};
  std::memcpy(lastColumn, grid_[kGrid - 1], sizeof grid_[0]);
  // The cells are at most 6: the lanes' sums stay within 16 bits.
  __m128i sums = _mm_setzero_si128();
  const __m128i firstFour = _mm_setr_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
#endif
  for (int x = 0; x < kGrid; ++x) {
    std::uint32_t bits = 0;
#if NORVEL_X86
    const std::int16_t* c = x + 1 < kGrid ? grid_[x] : lastColumn;
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
    const __m128i vd = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16)), firstFour);
    sums = _mm_add_epi16(sums, _mm_add_epi16(va, _mm_add_epi16(vb, vd)));
    const __m128i a = _mm_cmpeq_epi16(va, zero);
    const __m128i b = _mm_cmpeq_epi16(vb, zero);
    const __m128i d = _mm_cmpeq_epi16(vd, zero);
    bits = ~(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) |
             static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d, d))) << 16) &
           ((1u << kGrid) - 1);
#else
    for (int y = 0; y < kGrid; ++y) {
      bits |= static_cast<std::uint32_t>(grid_[x][y] != 0) << y;
      total += grid_[x][y];
    }
#endif
    plotted[x] = bits;
    rows |= bits;
  }
#if NORVEL_X86
  total = Lanes128(_mm_madd_epi16(sums, _mm_set1_epi16(1)));
#endif
  outlineCount_ = 0;
  if (rows == 0) return false;
  const int sy = __builtin_ctz(rows);
  int sx = 0;
  while ((plotted[sx] >> sy & 1) == 0) ++sx;
  // The eight neighbours in the order the trace looks at them, as steps in x
  // and y. The trace looks from the neighbour after the cell it came from
  // (the first time, the cell to the left of the start), in that order round
  // the cell, for one that is plotted and, once it is back at the start, not
  // yet on the outline. The plotted cells lie within 1 .. 17 each way, so
  // that every neighbour is a cell of the grid.
  static constexpr int kCycle[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
  // The cells on the outline, as plotted holds them, and the sum of their
  // cells: the interior is the rest.
  std::uint32_t on[kGrid] = {};
  int onSum = grid_[sx][sy];
  auto append = [&](int x, int y) {
    if (outlineCount_ >= kOutlineCapacity) return false;
    outlinePts_[outlineCount_++] = PenPoint{2, static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1)};
    return true;
  };
  on[sx] |= 1u << sy;
  append(sx, sy);
  int cx = sx, cy = sy;
  int back = 0;  // the neighbour the trace came from
  // The cells not taken besides those not plotted: all ones (those on the
  // outline) while the trace is back at the start, else none.
  std::uint32_t passed = 0;
  for (;;) {
    // The neighbours that may be taken, one bit each, turned so that the bit
    // of the one after the cell it came from is the lowest.
    const int from = cy - 1;
    const unsigned l = ((plotted[cx - 1] & ~(on[cx - 1] & passed)) >> from) & 7;
    const unsigned m = ((plotted[cx] & ~(on[cx] & passed)) >> from) & 7;
    const unsigned r = ((plotted[cx + 1] & ~(on[cx + 1] & passed)) >> from) & 7;
    const unsigned open = kNeighbourBits[l | m << 3 | r << 6];
    const int first = (back + 1) & 7;
    const unsigned turned = ((open >> first) | (open << (8 - first))) & 0xFF;
    if (turned == 0) break;
    const int e = (first + __builtin_ctz(turned)) & 7;
    cx += kCycle[e][0];
    cy += kCycle[e][1];
    back = (e + 4) & 7;
    onSum += grid_[cx][cy] & -static_cast<int>((on[cx] >> cy & 1) == 0);
    on[cx] |= 1u << cy;
    if (!append(cx, cy)) return false;
    passed = (cx == sx && cy == sy) ? ~0u : 0u;
  }
  outlinePts_[0].code = 1;
  if (outlineCount_ > 1) outlinePts_[outlineCount_ - 1].code = 3;
  const int interior = total - onSum;
  outline_.outlineCount = outlineCount_;
  outline_.interiorSum = interior;
  outline_.fillRatio = static_cast<double>(interior / outlineCount_);
  return true;
}

}  // namespace norvel
