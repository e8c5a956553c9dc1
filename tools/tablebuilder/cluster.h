// k-medians clustering of feature vectors under a weighted L1 distance: the
// recogniser's own distances (the centroid stage weighs every value alike,
// the record stage weighs position values four times).
#pragma once

#include <cstdint>
#include <vector>

namespace inkset {

// Distance sum_j w_j |a_j - b_j| with w_j = 1 for j < split and posWeight
// from split on.
struct L1Metric {
  int split = 0;
  int posWeight = 1;
  long operator()(const int16_t* a, const int16_t* b, int dim) const;
  // The distance when it is below bound; else some value of at least bound.
  long Below(const int16_t* a, const int16_t* b, int dim, long bound) const;
};

struct Clustering {
  std::vector<std::vector<int16_t>> centres;
  std::vector<int> assignment;  // per point: its centre
  std::vector<int> support;     // per centre: points assigned
};

// Clusters the points (each dim values) into at most k centres, seeded by
// k-means++ under the metric, then refined by alternating nearest-centre
// assignment and per-value weighted medians. weights may be empty (all 1).
// Empty centres are dropped. Deterministic for a given seed, whatever the
// number of threads (1: the calling thread alone).
Clustering KMedians(const std::vector<const int16_t*>& points, const std::vector<int>& weights,
                    int dim, int k, const L1Metric& metric, int iterations, uint64_t seed,
                    unsigned threads = 1);

// Index of the nearest centre (first on ties).
int Nearest(const std::vector<std::vector<int16_t>>& centres, const int16_t* p, int dim,
            const L1Metric& metric);

}  // namespace inkset
