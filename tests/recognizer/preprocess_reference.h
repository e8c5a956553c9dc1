// The checking, normalisation, outline test and feature extraction of a point
// list written the plain way, one step after the other as they are defined:
// no tables of step lengths or directions, every pairwise distance and
// turning angle worked out as it comes, the steps merged into runs and read
// back one run at a time. The engine must give the same results, state and
// measures, to the bit, for every point list.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "recognizer/normalize.h"

namespace reference {

using norvel::PenPoint;

// Preprocess turns a pen list into direction samples and stroke end positions. After the checks it
// cuts work into strokes at code 3; each goes through NormalizeStroke, which may swap it for a
// traced contour, and is collected in rebuilt. That list then overwrites work, and ExtractFeatures
// reads it back from the start. The steps pass data through members, above all cursor, limit,
// norm, grid and runs, so they hold only in this order and one object serves one call at a time.
class Preprocessor {
 public:
  // As Engine::Preprocess: 1, -5, -4 or 0.
  int Preprocess(int count, const PenPoint* points, const norvel::PatternTables* tables) {
    // The order of the checks decides the result: an overlong list without a final pen-up gives
    // kBadPenUp, not kNothing. The count test must come first because the next line reads
    // points[count - 1].
    if (count < 2 || points == nullptr) return norvel::kTooFewPoints;
    if (points[count - 1].code != 3) return norvel::kBadPenUp;
    if (count > norvel::kMaxInputPoints) return norvel::kNothing;
    if (points[0].code == 3) return norvel::kBadPenUp;
    // With the test on the first point, this ensures that each pen-up directly follows a real
    // point, which the copy from work[i - 1] below relies on.
    for (int i = 1; i < count; ++i)
      if (points[i].code == 3 && points[i - 1].code == 3) return norvel::kBadPenUp;

    strokeCount = 0;
    inputCount = count;
    inputBox = {32767, -32767, 32767, -32767};
    for (int i = 0; i < count; ++i) {
      const PenPoint p = points[i];
      original[i] = p;
      work[i] = p;
      if (p.code == 3) {
        ++strokeCount;
        // In work the pen-up takes the position of the point before it, so it adds no movement.
        // The input box below still uses the pen-up's own coordinates from the caller.
        work[i].x = work[i - 1].x;
        work[i].y = work[i - 1].y;
      }
      inputBox.MaxX = std::max<std::int32_t>(inputBox.MaxX, p.x);
      inputBox.MinX = std::min<std::int32_t>(inputBox.MinX, p.x);
      inputBox.MaxY = std::max<std::int32_t>(inputBox.MaxY, p.y);
      inputBox.MinY = std::min<std::int32_t>(inputBox.MinY, p.y);
    }
    // This must precede the table lookup, which uses strokeCount as an index.
    if (strokeCount > norvel::kMaxStrokes) return norvel::kNothing;
    if (tables) {
      const auto& st = tables->strokes[static_cast<std::size_t>(strokeCount)];
      if (st.centroidCount == 0 || st.symbolCount == 0) return norvel::kNothing;
    }

    cursor = 0;
    limit = inputCount;
    rebuiltCount = 0;
    dotCount = 0;
    // NormalizeStroke leaves span as the number of points before the pen-up, so span + 1 steps
    // over that too: three points and a pen-up move cursor by 4.
    do {
      NormalizeStroke();
      // A contour can hold more points than the stroke it replaces, so the total may outgrow the
      // input and is tested before anything is written.
      if (rebuiltCount + normCount > norvel::kRebuiltCapacity) return norvel::kNothing;
      for (int i = 0; i < normCount; ++i) {
        PenPoint p = norm[i];
        // Points in norm are relative to the stroke's own corner. Adding the minimum puts strokes,
        // replaced or not, back into common coordinates.
        p.x = static_cast<std::int16_t>(p.x + stroke.minX);
        p.y = static_cast<std::int16_t>(p.y + stroke.minY);
        rebuilt[rebuiltCount++] = p;
      }
      cursor += stroke.span + 1;
    } while (cursor < inputCount);
    std::copy_n(rebuilt.begin(), rebuiltCount, work.begin());
    ExtractFeatures();
    return norvel::kSuccess;
  }

  // As Engine::ReplaceSmallStroke.
  bool ReplaceSmallStroke(const std::vector<PenPoint>& s, double width, double height) {
    // The points must already be relative to the stroke's corner, as nothing is subtracted here.
    // Points beyond the size of norm are dropped; on true, norm holds the contour instead of the
    // given points.
    const int n = static_cast<int>(std::min(s.size(), norm.size()));
    std::copy_n(s.begin(), n, norm.begin());
    normCount = n;
    stroke.width = width;
    stroke.height = height;
    dotCount = 0;
    return TryOutline();
  }

  // dotCount is the number of strokes replaced by their contour; rebuiltCount is the number of
  // points in work after a successful Preprocess.
  int strokeCount = 0, inputCount = 0, rebuiltCount = 0, dotCount = 0, featureCount = 0;
  norvel::InkBox inputBox{};
  norvel::StrokeState stroke;
  norvel::OutlineMeasures outline;
  std::vector<PenPoint> original = std::vector<PenPoint>(norvel::kMaxInputPoints);
  std::vector<PenPoint> work = std::vector<PenPoint>(norvel::kRebuiltCapacity);
  std::vector<PenPoint> norm = std::vector<PenPoint>(norvel::kMaxInputPoints);
  int normCount = 0;
  std::array<std::int16_t, norvel::kPaddedFeatureValues> features{};

 private:
  // The short value is part of the results: a longer one would change the measured angles in their
  // last bits.
  static constexpr double kPi = 3.14159;

  static double TurnAngle(const PenPoint& p1, const PenPoint& p2, const PenPoint& p3) {
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y, x3 = p3.x, y3 = p3.y;
    const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
    // Points on one line, or repeated points, have no usable triangle and would make s - b zero
    // below. They count as no turn, or as a half turn when the path doubles back.
    if (std::fabs(cross) < 1e-10) return ((x2 - x1) * (x3 - x2) + (y2 - y1) * (y3 - y2) < 0) ? kPi : 0.0;
    const double a = std::hypot(x3 - x2, y3 - y2);
    const double b = std::hypot(x3 - x1, y3 - y1);
    const double c = std::hypot(x2 - x1, y2 - y1);
    const double s = (a + b + c) / 2;
    // The half-angle formula gives the inner angle at p2, and the turn is what remains to kPi. For
    // (0,0), (1,0), (1,1) the root is 1, the inner angle about 1.5708 and the turn about 1.5708.
    // As kPi is slightly below the true value, a nearly straight path could go just under zero,
    // hence fabs.
    return std::fabs(kPi - 2 * std::atan(std::sqrt((s - a) * (s - c) / ((s - b) * s))));
  }

  // Needs m of at least 2, or the divisor is zero. There are m(m - 1)/2 pairs, hence the factor 2:
  // (0,0), (3,0), (3,4) give 3 + 5 + 4 = 12, and 24 / 6 = 4. The order of summing affects the last
  // bits.
  static double MeanPair(const PenPoint* p, int m) {
    double pair = 0;
    for (int j = 0; j < m; ++j)
      for (int k = j + 1; k < m; ++k) {
        const double dx = p[j].x - p[k].x, dy = p[j].y - p[k].y;
        pair += std::sqrt(dx * dx + dy * dy);
      }
    return 2 * pair / (static_cast<double>(m) * (m - 1));
  }

  static bool IsRound(double meanTurn, double meanPair) { return meanTurn > 0.9 && meanPair < 4.0; }

  static std::int16_t RoundHalfUp(double v) {
    // The cast cuts towards zero, then a remainder of at least one half adds one: 2.5 gives 3, 2.4
    // gives 2.
    const auto r = static_cast<std::int16_t>(v);
    return (v - r >= 0.5) ? static_cast<std::int16_t>(r + 1) : r;
  }

  void NormalizeStroke() {
    const int s = cursor;
    stroke.span = 0;
    int minX = work[s].x, maxX = minX, minY = work[s].y, maxY = minY;
    for (int i = s; i < limit; ++i) {
      minX = std::min<int>(minX, work[i].x);
      maxX = std::max<int>(maxX, work[i].x);
      minY = std::min<int>(minY, work[i].y);
      maxY = std::max<int>(maxY, work[i].y);
      if (work[i].code == 3) break;
      // Repeated points count in span although they are dropped from norm, because span moves
      // cursor through work.
      ++stroke.span;
    }
    stroke.minX = static_cast<std::int16_t>(minX);
    stroke.minY = static_cast<std::int16_t>(minY);
    // Both edges count, so x from 5 to 9 gives width 5. The least value is 1, which keeps the
    // ratio in TryOutline from dividing by zero.
    stroke.width = maxX - minX + 1.0;
    stroke.height = maxY - minY + 1.0;
    auto rel = [&](const PenPoint& p) {
      return PenPoint{p.code, static_cast<std::int16_t>(p.x - minX), static_cast<std::int16_t>(p.y - minY)};
    };
    norm[0] = rel(work[s]);
    normCount = 1;
    PenPoint last = norm[0];
    for (int i = s + 1; i < limit; ++i) {
      const PenPoint p = rel(work[i]);
      // The pen-up is kept even though it repeats the last position, since its code ends the
      // stroke in rebuilt.
      if (p.code != 3 && p.x == last.x && p.y == last.y) continue;
      norm[normCount++] = p;
      last = p;
      if (p.code == 3) break;
    }
    TryOutline();
  }

  bool TryOutline() {
    outline = {};
    const int n = normCount;
    const double w = stroke.width, h = stroke.height;
    // The limit of 17 keeps the drawing inside the 20-cell grid: shifted by one, it fills cells 1
    // to 17 and leaves an empty border for the contour walk.
    if (n < 4 || w > 17 || h > 17) return false;
    const double ratio = w / h;
    if (ratio < 0.435 || ratio > 2.3) return false;
    for (auto& column : grid) column.fill(0);
    // Starting from the last point means that a first point without code 1 is joined to the end of
    // the stroke. A point with code 1 starts a new line at itself.
    int penX = norm[n - 1].x, penY = norm[n - 1].y;
    for (int i = 0; i < n; ++i) {
      const PenPoint& p = norm[i];
      if (p.code == 1) {
        penX = p.x;
        penY = p.y;
      }
      DrawGridLine(penX, penY, p.x, p.y);
      penX = p.x;
      penY = p.y;
    }
    if (!TraceGridContour()) return false;
    // A high fill ratio settles the matter alone, and the turn and pair measures then stay zero.
    bool replace = outline.fillRatio > 0.85;
    if (!replace) {
      double turn = 0;
      for (int i = 1; i <= n - 2; ++i) turn += TurnAngle(norm[i - 1], norm[i], norm[i + 1]);
      outline.meanTurnAll = turn / (n - 2);
      outline.meanPairAll = MeanPair(norm.data(), n);
      replace = IsRound(outline.meanTurnAll, outline.meanPairAll);
      // A stroke can also qualify by its first 65 percent alone, whatever its tail does. With n =
      // 5, m is 3; with n = 4 it is 2, and the test is skipped because m - 2 would be zero.
      const int m = static_cast<int>(0.65 * n);
      if (!replace && m >= 3) {
        double part = 0;
        for (int i = 1; i <= m - 2; ++i) part += TurnAngle(norm[i - 1], norm[i], norm[i + 1]);
        outline.meanTurnPart = part / (m - 2);
        outline.meanPairPart = MeanPair(norm.data(), m);
        replace = IsRound(outline.meanTurnPart, outline.meanPairPart);
      }
    }
    if (!replace) return false;
    // Contour points use the same corner-relative coordinates as norm, so the caller can add the
    // stroke minimum to either kind.
    std::copy_n(outlinePts.begin(), outlineCount, norm.begin());
    normCount = outlineCount;
    ++dotCount;
    return true;
  }

  void PlotGridCell(int x, int y) {
    const int maxX = static_cast<int>(stroke.width) - 1, maxY = static_cast<int>(stroke.height) - 1;
    x = std::clamp(x, 0, std::max(maxX, 0));
    y = std::clamp(y, 0, std::max(maxY, 0));
    std::int16_t& cell = grid[static_cast<std::size_t>(x + 1)][static_cast<std::size_t>(y + 1)];
    // The cell counts how often it was drawn on. Stopping at 6 keeps counts apart from 8, the
    // contour mark.
    if (cell != 6) ++cell;
  }

  void DrawGridLine(int x0, int y0, int x1, int y1) {
    // Stepping along the longer axis leaves no gaps. From (0,0) to (4,2) the slope is 0.5 and y
    // rounds to 0, 1, 1, 2, 2. Both ends are plotted, so a point shared by two lines is counted
    // twice.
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
      // Equal y values reach this branch only when both ends are the same point; the zero slope
      // avoids a division by zero and one cell is drawn.
      const double slope = (y0 == y1) ? 0.0 : static_cast<double>(x1 - x0) / (y1 - y0);
      double x = x0;
      for (int y = y0; y <= y1; ++y) {
        PlotGridCell(RoundHalfUp(x), y);
        x += slope;
      }
    }
  }

  bool TraceGridContour() {
    static constexpr int kCycle[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    auto cell = [&](int x, int y) -> std::int16_t& {
      return grid[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    };
    int sx = -1, sy = -1;
    // The scan goes row by row, so the start has nothing to its left in its row. The walk can
    // therefore begin as if it had come from there.
    for (int y = 0; y < kGrid && sx < 0; ++y)
      for (int x = 0; x < kGrid; ++x)
        if (cell(x, y) != 0) {
          sx = x;
          sy = y;
          break;
        }
    outlineCount = 0;
    if (sx < 0) return false;
    auto append = [&](int x, int y) {
      if (outlineCount >= norvel::kOutlineCapacity) return false;
      outlinePts[static_cast<std::size_t>(outlineCount++)] =
          PenPoint{2, static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1)};
      return true;
    };
    cell(sx, sy) = 8;
    append(sx, sy);
    int cx = sx, cy = sy, px = sx - 1, py = sy;
    bool closed = false;
    for (;;) {
      const int dx = (px - cx > 0) - (px - cx < 0), dy = (py - cy > 0) - (py - cy < 0);
      int d = 0;
      while (kCycle[d][0] != dx || kCycle[d][1] != dy) ++d;
      int nx = -1, ny = -1;
      // The search turns from the cell just left through all eight neighbours and tries that cell
      // last, so a dead end is walked back. Marked cells may be entered again, except from the
      // start once the walk has returned to it; there only unmarked cells count, and the walk ends
      // when none is left.
      for (int step = 1; step <= 8; ++step) {
        const int* dir = kCycle[(d + step) % 8];
        const int x = cx + dir[0], y = cy + dir[1];
        if (x < 0 || y < 0 || x >= kGrid || y >= kGrid) continue;
        const std::int16_t v = cell(x, y);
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
      cell(cx, cy) = 8;
      if (!append(cx, cy)) return false;
      closed = (cx == sx && cy == sy);
    }
    outlinePts[0].code = 1;
    if (outlineCount > 1) outlinePts[static_cast<std::size_t>(outlineCount - 1)].code = 3;
    int interior = 0;
    for (int x = 0; x < kGrid; ++x)
      for (int y = 0; y < kGrid; ++y)
        if (cell(x, y) != 8) interior += cell(x, y);
    outline.outlineCount = outlineCount;
    outline.interiorSum = interior;
    // Both operands are integers, so the ratio is whole: 30 over 20 gives 1. The 0.85 limit is
    // thus passed once the interior sum reaches the contour length, in which revisited cells count
    // again.
    outline.fillRatio = static_cast<double>(interior / outlineCount);
    return true;
  }

  void AppendFeature(std::int16_t v) {
    if (featureCount < norvel::kMaxFeatureValues) features[static_cast<std::size_t>(featureCount++)] = v;
  }

  void ExtractFeatures() {
    samplesPerStroke = 8;
    cursor = 0;
    limit = rebuiltCount;
    featureCount = 0;
    endSlot = 0;
    // One scale serves both axes and keeps the proportions. A box 200 wide and 100 high gives
    // min(50, 100) = 50, and an offset of 199 becomes 199 * 50 / 100 = 99.
    positionScale = std::min(10000 / (inputBox.MaxX - inputBox.MinX + 1), 10000 / (inputBox.MaxY - inputBox.MinY + 1));
    const int k = strokeCount;
    const int first = std::min(k, 11);
    for (int i = 0; i < first; ++i) {
      runs.clear();
      stepCount = 0;
      TraceStrokeDirections();
      ++endSlot;
      // A stroke without movement adds no direction values; a count of zero would also be a
      // divisor in ResampleDirections.
      if (stepCount != 0) ResampleDirections(stepCount);
      if (cursor >= limit) break;
    }
    // Strokes after the eleventh share one run list and one set of samples: 2 for twelve strokes,
    // 3 for thirteen, 5 from fifteen on. Pen lifts between them add no steps, as each trace starts
    // at its own first point.
    if (k > 11 && cursor < limit) {
      runs.clear();
      stepCount = 0;
      while (cursor < limit) {
        TraceStrokeDirections();
        if (endSlot < static_cast<int>(ends.size()) - 1) ++endSlot;
      }
      samplesPerStroke = std::min(k - 10, 5);
      if (stepCount != 0) ResampleDirections(stepCount);
    }
    // End positions follow all direction samples and are relative to the start of the first
    // stroke. Merged strokes get none.
    for (int j = 0; j < first && j < endSlot; ++j) {
      const Ends& e = ends[static_cast<std::size_t>(j)];
      AppendFeature(static_cast<std::int16_t>(e.sx - ends[0].sx));
      AppendFeature(static_cast<std::int16_t>(e.sy - ends[0].sy));
      AppendFeature(static_cast<std::int16_t>(e.ex - ends[0].sx));
      AppendFeature(static_cast<std::int16_t>(e.ey - ends[0].sy));
    }
    // Clears what a longer earlier result may have left behind.
    std::fill(features.begin() + featureCount, features.end(), std::int16_t{0});
  }

  void TraceStrokeDirections() {
    auto scaled = [&](std::int32_t c) { return static_cast<std::int16_t>(c * positionScale / 100); };
    Ends& slot = ends[static_cast<std::size_t>(std::min<int>(endSlot, ends.size() - 1))];
    std::int32_t x0 = work[cursor].x - inputBox.MinX, y0 = work[cursor].y - inputBox.MinY;
    ++cursor;
    slot.sx = scaled(x0);
    slot.sy = scaled(y0);
    while (cursor < limit) {
      const PenPoint& p = work[cursor++];
      const std::int32_t x1 = p.x - inputBox.MinX, y1 = p.y - inputBox.MinY;
      const std::int32_t dx = x1 - x0, dy = y1 - y0;
      const std::int32_t m = std::max(std::abs(dx), std::abs(dy));
      if (m != 0) {
        // Lengths are held times 100, so the direction comes out as a unit vector times 100: a
        // move of (3,4) gives len 500, ux 60, uy 80 and counts as 4 steps, its longer side.
        const auto len = static_cast<std::int32_t>(100.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        const auto ux = static_cast<std::int16_t>(dx * 10000 / len);
        const auto uy = static_cast<std::int16_t>(dy * 10000 / len);
        if (!runs.empty() && runs.back().ux == ux && runs.back().uy == uy) runs.back().count += m;
        else runs.push_back(Run{ux, uy, m});
        stepCount += m;
        x0 = x1;
        y0 = y1;
      }
      // The test comes after the point is used, so a contour's closing move is counted and cursor
      // is left on the next stroke.
      if (p.code == 3) break;
    }
    slot.ex = scaled(x0);
    slot.ey = scaled(y0);
  }

  void ResampleDirections(long long n) {
    const int w = samplesPerStroke;
    std::size_t run = 0;
    long long used = 0;
    // Adds up the directions of the next cnt steps. run and used keep the place between calls, so
    // a sample may begin or end inside a run.
    auto take = [&](long long cnt, long long& sx, long long& sy) {
      while (cnt > 0 && run < runs.size()) {
        const long long here = std::min<long long>(cnt, runs[run].count - used);
        sx += here * runs[run].ux;
        sy += here * runs[run].uy;
        used += here;
        cnt -= here;
        if (used == runs[run].count) {
          ++run;
          used = 0;
        }
      }
    };
    if (n > w) {
      const double step = static_cast<double>(n) / w;
      for (double t = 1.0; t <= static_cast<double>(n); t += step) {
        // Cutting both bounds to whole numbers spreads the steps evenly: 20 steps for 8 samples
        // give a stride of 2.5 and groups of 2, 3, 2, 3 and so on, 20 in all. Each group yields
        // its mean direction.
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
        if (run >= runs.size()) break;
        // With too few steps each is repeated instead: 4 steps for 5 samples give a stride of 1.25
        // and are written 1, 1, 1 and 2 times.
        const long long cnt = static_cast<long long>(t + step) - static_cast<long long>(t);
        for (long long i = 0; i < cnt; ++i) {
          AppendFeature(runs[run].ux);
          AppendFeature(runs[run].uy);
        }
        long long sx = 0, sy = 0;
        take(1, sx, sy);
      }
    }
  }

  static constexpr int kGrid = 20;
  std::array<std::array<std::int16_t, kGrid>, kGrid> grid{};
  std::vector<PenPoint> rebuilt = std::vector<PenPoint>(norvel::kRebuiltCapacity);
  std::vector<PenPoint> outlinePts = std::vector<PenPoint>(norvel::kOutlineCapacity);
  int outlineCount = 0;
  int cursor = 0, limit = 0;
  // Consecutive steps in the same direction, held once with their number; the counts in runs add
  // up to stepCount.
  struct Run {
    std::int16_t ux, uy;
    std::int32_t count;
  };
  std::vector<Run> runs;
  long long stepCount = 0;
  struct Ends {
    std::int16_t sx, sy, ex, ey;
  };
  std::array<Ends, 65> ends{};
  int endSlot = 0;
  int samplesPerStroke = 8;
  std::int32_t positionScale = 0;
};

}  // namespace reference
