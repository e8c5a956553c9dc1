/*
 * Groups feature vectors by k-medians under a weighted L1 distance. Seeds are drawn from the
 * points themselves, then rounds of nearest-centre assignment and per-value medians move the
 * centres until nothing changes or the rounds run out. The distance can stop early once it reaches
 * a known bound, which both the seeding and the nearest-centre search use to skip work without
 * changing the result. Random draws happen only in the serial seeding, so the threads cannot
 * affect the outcome.
 */
#include "tools/tablebuilder/cluster.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

#include "tools/tablebuilder/parallel.h"

namespace inkset {

namespace {

// Sum of |a_j - b_j| over n values, in a form the compiler vectorises.
inline long Block(const int16_t* a, const int16_t* b, int n) {
  // An int is wide enough for up to 32768 values even if each differs by the full 65535.
  int sum = 0;
  for (int j = 0; j < n; ++j) sum += std::abs(static_cast<int>(a[j]) - static_cast<int>(b[j]));
  return sum;
}

}  // namespace

long L1Metric::operator()(const int16_t* a, const int16_t* b, int dim) const {
  // The cut is held to dim, so a vector shorter than split has no weighted part. With split 2,
  // posWeight 4 and differences 3, 1, 2 the distance is 4 + 4 * 2 = 12.
  int s = std::min(split, dim);
  return Block(a, b, s) + posWeight * Block(a + s, b + s, dim - s);
}

long L1Metric::Below(const int16_t* a, const int16_t* b, int dim, long bound) const {
  // Blocks of 16 values, with a look at the running sum after each.
  long sum = 0;
  int s = std::min(split, dim), j = 0;
  for (; j + 16 <= s; j += 16) {
    sum += Block(a + j, b + j, 16);
    // The terms are never negative, so a partial sum at the bound proves the full distance is not
    // below it. Only the part before split is checked this way; with split 0 the distance is
    // computed whole.
    if (sum >= bound) return sum;
  }
  sum += Block(a + j, b + j, s - j);
  return sum + posWeight * Block(a + s, b + s, dim - s);
}

int Nearest(const std::vector<std::vector<int16_t>>& centres, const int16_t* p, int dim,
            const L1Metric& metric) {
  long best = std::numeric_limits<long>::max();
  int at = 0;
  for (size_t i = 0; i < centres.size(); ++i) {
    long d = metric.Below(centres[i].data(), p, dim, best);
    // The strict comparison keeps the first of equal centres and rejects the partial sums of
    // abandoned distances. With no centres the result is 0.
    if (d < best) {
      best = d;
      at = static_cast<int>(i);
    }
  }
  return at;
}

namespace {

// Weighted median of values (pairs of value and weight).
int16_t WeightedMedian(std::vector<std::pair<int16_t, int>>& v) {
  std::sort(v.begin(), v.end());
  long total = 0;
  for (auto& e : v) total += e.second;
  long run = 0;
  for (auto& e : v) {
    run += e.second;
    if (2 * run >= total) return e.first;
  }
  return v.back().first;
}

}  // namespace


Clustering KMedians(const std::vector<const int16_t*>& points, const std::vector<int>& weights,
                    int dim, int k, const L1Metric& metric, int iterations, uint64_t seed,
                    unsigned threads) {
  Clustering out;
  size_t n = points.size();
  if (n == 0 || k <= 0) return out;
  auto weight = [&](size_t i) { return weights.empty() ? 1 : weights[i]; };
  std::mt19937_64 rng(seed);
  // k-means++ seeding: each new centre drawn with probability proportional
  // to the (weighted) distance to the nearest centre so far.
  std::vector<long> nearest(n, std::numeric_limits<long>::max());
  std::vector<size_t> seeds;
  seeds.push_back(std::uniform_int_distribution<size_t>(0, n - 1)(rng));
  while (static_cast<int>(seeds.size()) < k) {
    const int16_t* last = points[seeds.back()];
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
      // Only the newest seed needs comparing, as nearest[i] already covers the earlier ones.
      nearest[i] = std::min(nearest[i], metric.Below(points[i], last, dim, nearest[i]));
      total += static_cast<double>(nearest[i]) * weight(i);
    }
    if (total <= 0) break;  // every point sits on a centre
    double r = std::uniform_real_distribution<double>(0, total)(rng);
    // Fallback for rounding that leaves r at or above zero after the last point. Otherwise a point
    // on a centre has distance 0 and cannot be drawn: for distances 0, 3, 1 and r = 2.5 the second
    // point is picked.
    size_t pick = n - 1;
    for (size_t i = 0; i < n; ++i) {
      r -= static_cast<double>(nearest[i]) * weight(i);
      if (r < 0) {
        pick = i;
        break;
      }
    }
    seeds.push_back(pick);
  }
  for (size_t s : seeds) out.centres.emplace_back(points[s], points[s] + dim);
  out.assignment.assign(n, 0);
  for (int it = 0; it <= iterations; ++it) {
    // The first round counts as changed, because the initial zeros could match the real assignment
    // by chance and stop the refinement before any median is taken.
    std::atomic<bool> changed{it == 0};
    ParallelFor(n, [&](size_t i) {
      int a = Nearest(out.centres, points[i], dim, metric);
      if (a != out.assignment[i]) changed = true;
      out.assignment[i] = a;
    }, threads);
    // Leaving right after an assignment keeps the assignment in step with the final centres.
    if (!changed || it == iterations) break;
    std::vector<std::vector<size_t>> members(out.centres.size());
    for (size_t i = 0; i < n; ++i) members[out.assignment[i]].push_back(i);
    ParallelFor(out.centres.size(), [&](size_t c) {
      // An empty centre keeps its place, and may win points again in a later round.
      if (members[c].empty()) return;
      std::vector<std::pair<int16_t, int>> col;
      for (int j = 0; j < dim; ++j) {
        col.clear();
        for (size_t i : members[c]) col.push_back({points[i][j], weight(i)});
        out.centres[c][j] = WeightedMedian(col);
      }
    }, threads);
  }
  // Drop empty centres and renumber.
  std::vector<int> support(out.centres.size(), 0);
  // Support is the sum of weights, which equals the number of points only when no weights are
  // given.
  for (size_t i = 0; i < n; ++i) support[out.assignment[i]] += weight(i);
  std::vector<int> renumber(out.centres.size(), -1);
  Clustering kept;
  for (size_t c = 0; c < out.centres.size(); ++c)
    if (support[c] > 0) {
      // Support 5, 0, 3 gives the new numbers 0, -1, 1. The centres are moved out here, so only
      // the old assignment may still be read below.
      renumber[c] = static_cast<int>(kept.centres.size());
      kept.centres.push_back(std::move(out.centres[c]));
      kept.support.push_back(support[c]);
    }
  kept.assignment.resize(n);
  for (size_t i = 0; i < n; ++i) kept.assignment[i] = renumber[out.assignment[i]];
  return kept;
}

}  // namespace inkset
