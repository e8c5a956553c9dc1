// Input checking, stroke normalisation, outline replacement of small strokes,
// feature extraction, matching and the ranked result records.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognizer/norvel_core.h"

namespace norvel {

namespace {

constexpr double kPi = 3.14159;  // the constant of the turning-angle formula

bool SamePos(const PenPoint& a, const PenPoint& b) { return a.x == b.x && a.y == b.y; }

// Absolute turning angle of the path p1 -> p2 -> p3 at p2.
double TurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
  const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
  const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
  if (std::fabs(cross) < 1e-10) {
    return ((x2 - x1) * (x3 - x2) + (y2 - y1) * (y3 - y2) < 0) ? kPi : 0.0;
  }
  const double a = std::hypot(x3 - x2, y3 - y2);
  const double b = std::hypot(x3 - x1, y3 - y1);
  const double c = std::hypot(x2 - x1, y2 - y1);
  const double s = (a + b + c) / 2;
  return std::fabs(kPi - 2 * std::atan(std::sqrt((s - a) * (s - c) / ((s - b) * s))));
}

double Distance(const PenPoint& p, const PenPoint& q) {
  const double dx = p.x - q.x, dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Mean turning angle and mean pairwise distance over the first m records.
// False when there is no turning angle to average (m < 3).
bool RoundnessMeasures(const PenPoint* p, int m, double& meanTurn, double& meanPair) {
  if (m < 3) return false;
  double turn = 0;
  for (int i = 1; i <= m - 2; ++i) turn += TurnAngle(p[i - 1], p[i], p[i + 1]);
  meanTurn = turn / (m - 2);
  double pair = 0;
  for (int j = 0; j < m; ++j)
    for (int k = j + 1; k < m; ++k) pair += Distance(p[j], p[k]);
  meanPair = 2 * pair / (static_cast<double>(m) * (m - 1));
  return true;
}

bool IsRound(double meanTurn, double meanPair) { return meanTurn > 0.9 && meanPair < 4.0; }

int Sign(int v) { return (v > 0) - (v < 0); }

std::uint32_t IdentityHash(const std::int16_t* w) {
  std::uint32_t h = 2166136261u;
  for (int i = 0; i < 7; ++i) {
    h ^= static_cast<std::uint16_t>(w[i]);
    h *= 16777619u;
  }
  return h;
}

bool SameIdentity(const Candidate& c, const std::int16_t* w) {
  if (c.CodeCount != w[0]) return false;
  for (int i = 0; i < 5; ++i)
    if (c.Codes[i] != w[1 + i]) return false;
  return c.Strokes == w[6];
}

}  // namespace

std::int16_t RoundHalfUp(double v) {
  const auto r = static_cast<std::int16_t>(v);
  return (v - r >= 0.5) ? static_cast<std::int16_t>(r + 1) : r;
}

std::int32_t L1Distance(const std::int16_t* a, const std::int16_t* b, int n) {
  std::int32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(a[i]) - b[i];
    sum += d < 0 ? -d : d;
  }
  return sum;
}

void WriteCodeText(char* name, std::uint16_t code) {
  const auto hi = static_cast<char>(code >> 8), lo = static_cast<char>(code & 0xFF);
  if (hi != 0) {
    name[0] = hi;
    name[1] = lo;
  } else {
    name[0] = lo;
    name[1] = 0;
  }
  name[2] = 0;
  name[3] = 0;
}

Engine::Engine()
    : work_(kRebuiltCapacity),
      original_(kMaxInputPoints),
      rebuilt_(kRebuiltCapacity),
      norm_(kMaxInputPoints),
      outlinePts_(kOutlineCapacity),
      runs_(kRebuiltCapacity) {}

// ------------------------------------------------------------------ checking

int Engine::Preprocess(int count, const PenPoint* points, const PatternTables* tables) {
  if (count < 2 || points == nullptr) return kTooFewPoints;
  if (points[count - 1].code != 3) return kBadPenUp;
  // Lists beyond the working capacity are refused before any state changes.
  if (count > kMaxInputPoints) return kNothing;
  // Every stroke must begin with a point: a leading pen-up, or two pen-ups in
  // a row, leave a stroke without a position.
  if (points[0].code == 3) return kBadPenUp;
  for (int i = 1; i < count; ++i)
    if (points[i].code == 3 && points[i - 1].code == 3) return kBadPenUp;

  strokeCount = 0;
  inputCount = count;
  inputBox = {32767, -32767, 32767, -32767};
  for (int i = 0; i < count; ++i) {
    const PenPoint p = points[i];
    original_[i] = p;
    work_[i] = p;
    if (p.code == 3) {
      ++strokeCount;
      work_[i].x = work_[i - 1].x;
      work_[i].y = work_[i - 1].y;
    }
    inputBox.MaxX = std::max<std::int32_t>(inputBox.MaxX, p.x);
    inputBox.MinX = std::min<std::int32_t>(inputBox.MinX, p.x);
    inputBox.MaxY = std::max<std::int32_t>(inputBox.MaxY, p.y);
    inputBox.MinY = std::min<std::int32_t>(inputBox.MinY, p.y);
  }
  if (strokeCount > kMaxStrokes) return kNothing;
  if (tables) {
    const StrokeTables& st = tables->strokes[strokeCount];
    if (st.centroidCount == 0 || st.symbolCount == 0) return kNothing;
  }

  cursor_ = 0;
  limit_ = inputCount;
  rebuiltCount = 0;
  dotCount = 0;
  do {
    NormalizeStroke();
    if (rebuiltCount + normCount_ > kRebuiltCapacity) return kNothing;
    for (int i = 0; i < normCount_; ++i) {
      PenPoint p = norm_[i];
      p.x = static_cast<std::int16_t>(p.x + stroke_.minX);
      p.y = static_cast<std::int16_t>(p.y + stroke_.minY);
      rebuilt_[rebuiltCount++] = p;
    }
    if (rebuiltCount == 0 || rebuilt_[rebuiltCount - 1].code != 3) Notify("p3sta error", "");
    cursor_ += stroke_.span + 1;
  } while (cursor_ < inputCount);
  std::copy_n(rebuilt_.begin(), rebuiltCount, work_.begin());
  ExtractFeatures();
  return kSuccess;
}

// ------------------------------------------------------------- normalisation

void Engine::NormalizeStroke() {
  const int s = cursor_;
  stroke_.span = 0;
  int minX = work_[s].x, maxX = minX, minY = work_[s].y, maxY = minY;
  for (int i = s; i < limit_; ++i) {
    minX = std::min<int>(minX, work_[i].x);
    maxX = std::max<int>(maxX, work_[i].x);
    minY = std::min<int>(minY, work_[i].y);
    maxY = std::max<int>(maxY, work_[i].y);
    if (work_[i].code == 3) break;
    ++stroke_.span;
  }
  stroke_.minX = static_cast<std::int16_t>(minX);
  stroke_.minY = static_cast<std::int16_t>(minY);
  stroke_.width = maxX - minX + 1.0;
  stroke_.height = maxY - minY + 1.0;

  auto rel = [&](const PenPoint& p) {
    return PenPoint{p.code, static_cast<std::int16_t>(p.x - minX), static_cast<std::int16_t>(p.y - minY)};
  };
  norm_[0] = rel(work_[s]);
  normCount_ = 1;
  PenPoint last = norm_[0];
  for (int i = s + 1; i < limit_; ++i) {
    const PenPoint p = rel(work_[i]);
    if (p.code != 3 && SamePos(p, last)) continue;
    norm_[normCount_++] = p;
    last = p;
    if (p.code == 3) break;
  }
  TryOutline();
}

bool Engine::ReplaceSmallStroke(std::span<const PenPoint> stroke, double width, double height) {
  const int n = static_cast<int>(std::min<std::size_t>(stroke.size(), norm_.size()));
  std::copy_n(stroke.begin(), n, norm_.begin());
  normCount_ = n;
  stroke_.width = width;
  stroke_.height = height;
  dotCount = 0;
  return TryOutline();
}

bool Engine::TryOutline() {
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

  bool replace = outline_.fillRatio > 0.85;
  if (!replace && RoundnessMeasures(norm_.data(), n, outline_.meanTurnAll, outline_.meanPairAll))
    replace = IsRound(outline_.meanTurnAll, outline_.meanPairAll);
  if (!replace) {
    const int m = static_cast<int>(0.65 * n);
    if (RoundnessMeasures(norm_.data(), m, outline_.meanTurnPart, outline_.meanPairPart))
      replace = IsRound(outline_.meanTurnPart, outline_.meanPairPart);
  }
  if (!replace) return false;
  std::copy_n(outlinePts_.begin(), outlineCount_, norm_.begin());
  normCount_ = outlineCount_;
  ++dotCount;
  return true;
}

void Engine::PlotGridCell(int x, int y) {
  const int maxX = static_cast<int>(stroke_.width) - 1, maxY = static_cast<int>(stroke_.height) - 1;
  x = std::clamp(x, 0, std::max(maxX, 0));
  y = std::clamp(y, 0, std::max(maxY, 0));
  std::int16_t& cell = grid_[x + 1][y + 1];
  if (cell != 6) ++cell;
}

void Engine::DrawGridLine(int x0, int y0, int x1, int y1) {
  if (std::abs(x0 - x1) > std::abs(y0 - y1)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const double slope = static_cast<double>(y1 - y0) / (x1 - x0);
    double y = y0;
    for (int x = x0; x <= x1; ++x) {
      PlotGridCell(x, RoundHalfUp(y));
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
      PlotGridCell(RoundHalfUp(x), y);
      x += slope;
    }
  }
}

bool Engine::TraceGridContour() {
  static constexpr int kCycle[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
  int sx = -1, sy = -1;
  for (int y = 0; y < kGrid && sx < 0; ++y)
    for (int x = 0; x < kGrid; ++x)
      if (grid_[x][y] != 0) {
        sx = x;
        sy = y;
        break;
      }
  outlineCount_ = 0;
  if (sx < 0) return false;
  auto append = [&](int x, int y) {
    if (outlineCount_ >= kOutlineCapacity) return false;
    outlinePts_[outlineCount_++] = PenPoint{2, static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1)};
    return true;
  };
  grid_[sx][sy] = 8;
  append(sx, sy);
  int cx = sx, cy = sy, px = sx - 1, py = sy;
  bool closed = false;
  for (;;) {
    const int dx = Sign(px - cx), dy = Sign(py - cy);
    int d = 0;
    while (kCycle[d][0] != dx || kCycle[d][1] != dy) ++d;
    int nx = -1, ny = -1;
    for (int step = 1; step <= 8; ++step) {
      const int* dir = kCycle[(d + step) % 8];
      const int x = cx + dir[0], y = cy + dir[1];
      if (x < 0 || y < 0 || x >= kGrid || y >= kGrid) continue;
      const std::int16_t v = grid_[x][y];
      if (v != 0 && !(closed && v == 8)) {
        nx = x;
        ny = y;
        break;
      }
    }
    if (nx < 0) break;
    px = cx;
    py = cy;
    cx = nx;
    cy = ny;
    grid_[cx][cy] = 8;
    if (!append(cx, cy)) return false;
    closed = (cx == sx && cy == sy);
  }
  outlinePts_[0].code = 1;
  if (outlineCount_ > 1) outlinePts_[outlineCount_ - 1].code = 3;
  int interior = 0;
  for (auto& column : grid_)
    for (std::int16_t v : column)
      if (v != 8) interior += v;
  outline_.outlineCount = outlineCount_;
  outline_.interiorSum = interior;
  outline_.fillRatio = static_cast<double>(interior / outlineCount_);
  return true;
}

// --------------------------------------------------------- feature extraction

void Engine::AppendFeature(std::int16_t v) {
  if (featureCount < kMaxFeatureValues) features_[featureCount++] = v;
}

void Engine::ExtractFeatures() {
  samplesPerStroke_ = 8;
  cursor_ = 0;
  limit_ = rebuiltCount;
  featureCount = 0;
  endSlot_ = 0;
  positionScale_ = std::min(10000 / (inputBox.MaxX - inputBox.MinX + 1), 10000 / (inputBox.MaxY - inputBox.MinY + 1));
  const int k = strokeCount;
  const int first = std::min(k, 11);
  for (int i = 0; i < first; ++i) {
    runCount_ = 0;
    stepCount_ = 0;
    TraceStrokeDirections();
    ++endSlot_;
    if (stepCount_ != 0) ResampleDirections(stepCount_);
    if (cursor_ >= limit_) break;
  }
  if (k > 11 && cursor_ < limit_) {
    runCount_ = 0;
    stepCount_ = 0;
    while (cursor_ < limit_) {
      TraceStrokeDirections();
      if (endSlot_ < static_cast<int>(ends_.size()) - 1) ++endSlot_;
    }
    samplesPerStroke_ = std::min(k - 10, 5);
    if (stepCount_ != 0) ResampleDirections(stepCount_);
  }
  for (int j = 0; j < first && j < endSlot_; ++j) {
    AppendFeature(static_cast<std::int16_t>(ends_[j].sx - ends_[0].sx));
    AppendFeature(static_cast<std::int16_t>(ends_[j].sy - ends_[0].sy));
    AppendFeature(static_cast<std::int16_t>(ends_[j].ex - ends_[0].sx));
    AppendFeature(static_cast<std::int16_t>(ends_[j].ey - ends_[0].sy));
  }
  // Values the extraction did not write never carry over from an earlier call.
  std::fill(features_.begin() + featureCount, features_.end(), std::int16_t{0});
}

void Engine::TraceStrokeDirections() {
  auto scaled = [&](std::int32_t c) { return static_cast<std::int16_t>(c * positionScale_ / 100); };
  Ends& slot = ends_[std::min<int>(endSlot_, ends_.size() - 1)];
  std::int32_t x0 = work_[cursor_].x - inputBox.MinX, y0 = work_[cursor_].y - inputBox.MinY;
  ++cursor_;
  slot.sx = scaled(x0);
  slot.sy = scaled(y0);
  while (cursor_ < limit_) {
    const PenPoint& p = work_[cursor_++];
    const std::int32_t x1 = p.x - inputBox.MinX, y1 = p.y - inputBox.MinY;
    const std::int32_t dx = x1 - x0, dy = y1 - y0;
    const std::int32_t m = std::max(std::abs(dx), std::abs(dy));
    if (m != 0) {
      const auto len = static_cast<std::int32_t>(100.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
      const auto ux = static_cast<std::int16_t>(dx * 10000 / len);
      const auto uy = static_cast<std::int16_t>(dy * 10000 / len);
      if (runCount_ > 0 && runs_[runCount_ - 1].ux == ux && runs_[runCount_ - 1].uy == uy) {
        runs_[runCount_ - 1].count += m;
      } else if (runCount_ < static_cast<int>(runs_.size())) {
        runs_[runCount_++] = StepRun{ux, uy, m};
      }
      stepCount_ += m;
      x0 = x1;
      y0 = y1;
    }
    if (p.code == 3) break;
  }
  slot.ex = scaled(x0);
  slot.ey = scaled(y0);
}

void Engine::ResampleDirections(long long n) {
  const int w = samplesPerStroke_;
  // Reads the traced steps one after the other, from the first.
  int run = 0;
  long long used = 0;  // steps of runs_[run] already read
  auto take = [&](long long cnt, long long& sx, long long& sy) {
    long long got = 0;
    while (cnt > 0 && run < runCount_) {
      const long long here = std::min<long long>(cnt, runs_[run].count - used);
      sx += here * runs_[run].ux;
      sy += here * runs_[run].uy;
      used += here;
      cnt -= here;
      got += here;
      if (used == runs_[run].count) {
        ++run;
        used = 0;
      }
    }
    return got;
  };
  if (n > w) {
    const double step = static_cast<double>(n) / w;
    for (double t = 1.0; t <= static_cast<double>(n); t += step) {
      const long long cnt = static_cast<long long>(t + step) - static_cast<long long>(t);
      if (cnt <= 0) continue;
      long long sx = 0, sy = 0;
      take(cnt, sx, sy);
      AppendFeature(static_cast<std::int16_t>(sx / cnt));
      AppendFeature(static_cast<std::int16_t>(sy / cnt));
    }
  } else {
    const double step = static_cast<double>(w) / n;
    for (double t = 1.0; t <= static_cast<double>(w); t += step) {
      if (run >= runCount_) break;
      const long long cnt = static_cast<long long>(t + step) - static_cast<long long>(t);
      for (long long i = 0; i < cnt; ++i) {
        AppendFeature(runs_[run].ux);
        AppendFeature(runs_[run].uy);
      }
      long long sx = 0, sy = 0;
      take(1, sx, sy);
    }
  }
}

// ------------------------------------------------------------------ matching

void Engine::Reserve(const PatternTables& t) {
  const int c = std::max(t.MaxCentroids(), 1);
  const int s = std::max(t.MaxSymbols(), 1);
  if (static_cast<int>(distances_.size()) < c) distances_.resize(c);
  if (static_cast<int>(seen_.size()) < c) seen_.resize(c);
  if (static_cast<int>(candidates_.size()) < s) {
    candidates_.resize(s);
    std::size_t slots = 1;
    while (slots < 2u * s) slots <<= 1;
    hash_.assign(slots, -1);
    hashUsed_.reserve(s);
  }
}

int Engine::NearestCentroid(int n) const {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (distances_[i] < best) {
      best = distances_[i];
      index = i;
    }
  return index;
}

void Engine::Compare(const StrokeTables& st, int s, int& n) {
  const int k = st.strokes;
  const std::int16_t* rec = st.Symbol(s);
  const std::int32_t dir = L1Distance(rec + kSymbolHeadWords, features_.data(), DirectionLength(k));
  const std::int32_t pos = L1Distance(rec + kSymbolHeadWords + DirectionLength(k), features_.data() + DirectionLength(k), 4 * k);
  const std::int32_t total = dir + 4 * pos;
  const std::int16_t* id = rec + 1;
  const std::size_t mask = hash_.size() - 1;
  std::size_t slot = IdentityHash(id) & mask;
  while (hash_[slot] >= 0) {
    Candidate& c = candidates_[hash_[slot]];
    if (SameIdentity(c, id)) {
      if (total < c.Total) {
        c.Total = total;
        c.DirDistance = dir;
        c.PosDistance = pos;
      }
      return;
    }
    slot = (slot + 1) & mask;
  }
  if (n >= static_cast<int>(candidates_.size())) return;
  Candidate& c = candidates_[n];
  c.Total = total;
  c.DirDistance = dir;
  c.PosDistance = pos;
  c.CodeCount = id[0];
  for (int i = 0; i < 5; ++i) c.Codes[i] = id[1 + i];
  c.Strokes = id[6];
  c.Kind = rec[8];
  hash_[slot] = n;
  hashUsed_.push_back(slot);
  ++n;
}

void Engine::ResetCandidates() {
  for (std::size_t slot : hashUsed_) hash_[slot] = -1;
  hashUsed_.clear();
}

int Engine::Match(const PatternTables& t) {
  if (strokeCount < 1 || strokeCount > kMaxStrokes) return 0;
  const StrokeTables& st = t.strokes[strokeCount];
  const int centroids = st.centroidCount;
  if (centroids == 0 || st.symbolCount == 0) return 0;
  Reserve(t);
  ResetCandidates();
  const int length = FeatureLength(strokeCount);
  for (int i = 0; i < centroids; ++i) distances_[i] = L1Distance(st.Centroid(i), features_.data(), length);
  std::fill_n(seen_.begin(), centroids, 0);
  const int cap = std::min(st.symbolCount, kCandidateCap);
  int n = 0;
  for (int pass = 0; pass < kMatchPasses; ++pass) {
    const int c = NearestCentroid(centroids);
    distances_[c] = kSearchedMark;
    // Comparing a record a second time changes nothing (an equal Total
    // replaces nothing), so each pass compares only what it adds.
    if (dotCount != 0) {
      if (pass == 0)
        for (int s : st.dotRecords) Compare(st, s, n);
    } else if (pass == 0) {
      // The cluster's records and the excluded records, in table order.
      const int* a = st.clusterRecords.data() + st.clusterStart[c];
      const int* aEnd = st.clusterRecords.data() + st.clusterStart[c + 1];
      const int* b = st.excludedRecords.data();
      const int* bEnd = b + st.excludedRecords.size();
      while (a != aEnd || b != bEnd) {
        if (b == bEnd || (a != aEnd && *a < *b)) Compare(st, *a++, n);
        else Compare(st, *b++, n);
      }
    } else if (!seen_[c]) {
      for (int i = st.clusterStart[c]; i < st.clusterStart[c + 1]; ++i) Compare(st, st.clusterRecords[i], n);
    }
    seen_[c] = 1;
    if (pass > 0 && n >= cap) break;
  }
  return n;
}

int Engine::MatchAll(const PatternTables& t) {
  if (strokeCount < 1 || strokeCount > kMaxStrokes) return 0;
  const StrokeTables& st = t.strokes[strokeCount];
  Reserve(t);
  ResetCandidates();
  int n = 0;
  for (int s = 0; s < st.symbolCount; ++s) {
    const bool dot = st.Symbol(s)[8] == kDotKind;
    if ((dotCount != 0) == dot) Compare(st, s, n);
  }
  return n;
}

int Engine::BestCandidate(int n) const {
  std::int32_t best = kNoDistance;
  int index = 0;
  for (int i = 0; i < n; ++i)
    if (candidates_[i].Total < best) {
      best = candidates_[i].Total;
      index = i;
    }
  return index;
}

int Engine::Report(int c, RecognitionResult* results) {
  const Candidate& top = candidates_[BestCandidate(c)];
  if (top.CodeCount > 1) {
    // A symbol of several characters; a record holds five codes at most.
    const int codes = std::min<std::int32_t>(top.CodeCount, 5);
    results[0].Score = top.Total;
    for (int i = 0; i < codes; ++i) WriteCodeText(results[i].Name, static_cast<std::uint16_t>(top.Codes[i]));
    return 20 + codes;
  }
  const int r = std::min(c, kMaxReported);
  for (int i = 0; i < r; ++i) {
    Candidate& b = candidates_[BestCandidate(c)];
    WriteCodeText(results[i].Name, static_cast<std::uint16_t>(b.Codes[0]));
    results[i].Score = b.Total;
    results[i].Aux[0] = static_cast<std::int16_t>(b.DirDistance);
    results[i].Aux[1] = static_cast<std::int16_t>(b.PosDistance);
    results[i].Aux[2] = 0;
    results[i].Kind = static_cast<std::int16_t>(b.Kind);
    b.Total = kReportedMark;
  }
  return r;
}

// ------------------------------------------------------------ table builder

SampleFeatures ComputeFeatures(std::span<const PenPoint> points) {
  thread_local Engine engine;
  SampleFeatures out;
  out.status = engine.Preprocess(static_cast<int>(std::min<std::size_t>(points.size(), 0x7fffffff)), points.data(), nullptr);
  out.strokeCount = engine.strokeCount;
  if (out.status != kSuccess) return out;
  out.dotCount = engine.dotCount;
  auto f = engine.Features();
  out.features.assign(f.begin(), f.end());
  auto r = engine.Rebuilt();
  out.normalized.assign(r.begin(), r.end());
  return out;
}

}  // namespace norvel
