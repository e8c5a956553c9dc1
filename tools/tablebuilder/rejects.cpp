#include "tools/tablebuilder/rejects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "recognizer/engine.h"
#include "tools/tablebuilder/cluster.h"

namespace inkset {

namespace {

// A group of strokes to try: the first `take` strokes of sample a, or all of
// a and the first `take` strokes of b beside it.
struct Work {
  int a = -1, b = -1;
  int take = 0;
  double gap = 0;
};

struct Scored {
  bool ok = false;
  int strokes = 0;
  uint16_t code = 0;
  int32_t score = 0;  // the character records' best total
  std::vector<int16_t> features;
};

// The records up to and including the take-th pen-up record.
size_t PrefixEnd(const std::vector<Pen>& pen, int take) {
  int ups = 0;
  for (size_t i = 0; i < pen.size(); ++i)
    if (pen[i].code == 3 && ++ups == take) return i + 1;
  return pen.size();
}

int Strokes(const std::vector<Pen>& pen) {
  int n = 0;
  for (const Pen& p : pen) n += p.code == 3;
  return n;
}

// The character records' answer for a group of ordinary strokes.
Scored Score(norvel::Engine& e, const norvel::PatternTables& t, const std::vector<Pen>& pen, int maxStrokes) {
  Scored s;
  if (e.Preprocess(static_cast<int>(pen.size()), pen.data(), &t) != 1) return s;
  if (e.DotCount() != 0 || e.StrokeCount() > maxStrokes) return s;  // dot inputs never meet kind 9
  int c = e.Match(t);
  if (c == 0) return s;
  norvel::RecognitionResult r[10] = {};
  if (e.Report(c, r) > 20) return s;
  s.ok = true;
  s.strokes = e.StrokeCount();
  s.code = ResultNameCode(r[0]);
  s.score = static_cast<int32_t>(r[0].Score);
  auto f = e.Features();
  s.features.assign(f.begin(), f.end());
  return s;
}

// The engine of the calling thread.
norvel::Engine& ThreadEngine() {
  thread_local std::unique_ptr<norvel::Engine> engine = std::make_unique<norvel::Engine>();
  return *engine;
}

// Every step-th element, so that at most cap remain.
template <typename T>
void Thin(std::vector<T>& v, int cap) {
  if (static_cast<int>(v.size()) <= cap) return;
  std::vector<T> kept;
  double step = static_cast<double>(v.size()) / cap;
  for (int i = 0; i < cap; ++i) kept.push_back(std::move(v[static_cast<size_t>(i * step)]));
  v = std::move(kept);
}

}  // namespace

std::vector<std::vector<RejectRecord>> BuildRejects(const std::vector<Prepared>& prepared,
                                                    const norvel::PatternTables& characters,
                                                    const RejectOptions& o, RejectReport& report) {
  report = RejectReport{};
  std::vector<std::vector<RejectRecord>> out(static_cast<size_t>(o.maxStrokes));
  report.kept.assign(out.size(), 0);
  report.dropped.assign(out.size(), 0);

  // The training writers' own samples (no jittered copies, no templates).
  std::vector<int> plain;
  std::map<std::string, std::vector<int>> byWriter;
  for (size_t i = 0; i < prepared.size(); ++i)
    if (prepared[i].data && prepared[i].copy == 0 && !prepared[i].pen.empty()) {
      plain.push_back(static_cast<int>(i));
      byWriter[prepared[i].writer].push_back(static_cast<int>(i));
    }
  if (plain.empty()) return out;

  // The groups: every first part of a character of several strokes, and each
  // character with the first strokes of a neighbour of the same writer (any
  // sample when the writer has no other).
  std::mt19937_64 rng(o.seed);
  std::vector<Work> work;
  for (int i : plain) {
    const int n = Strokes(prepared[i].pen);
    for (int take = std::max(1, o.minStrokes); take < n && take < o.maxStrokes; ++take)
      work.push_back({i, -1, take, 0});
    if (n >= o.maxStrokes) continue;
    const std::vector<int>& mine = byWriter[prepared[i].writer];
    int b = mine.size() > 1 ? mine[rng() % mine.size()] : plain[rng() % plain.size()];
    double gap = o.gapLo + (o.gapHi - o.gapLo) * std::uniform_real_distribution<double>(0, 1)(rng);
    const int nb = Strokes(prepared[b].pen);
    for (int take = 1; take <= nb && n + take <= o.maxStrokes; ++take)
      if (n + take >= o.minStrokes) work.push_back({i, b, take, gap});
  }
  std::vector<Scored> groups(work.size());
  ParallelFor(work.size(), [&](size_t w) {
    const Work& g = work[w];
    const std::vector<Pen>& a = prepared[static_cast<size_t>(g.a)].pen;
    std::vector<Pen> pen;
    if (g.b < 0) {
      pen.assign(a.begin(), a.begin() + static_cast<long>(PrefixEnd(a, g.take)));
    } else {
      const std::vector<Pen>& b = prepared[static_cast<size_t>(g.b)].pen;
      std::vector<Pen> part(b.begin(), b.begin() + static_cast<long>(PrefixEnd(b, g.take)));
      // The neighbour's part stands where the whole neighbour would.
      std::vector<int> ends;
      std::vector<Pen> line = InkLine({&a, &b}, g.gap, &ends);
      pen.assign(line.begin(), line.begin() + ends[0] + static_cast<long>(part.size()));
    }
    groups[w] = Score(ThreadEngine(), characters, pen, o.maxStrokes);
  });
  std::vector<Scored> whole(plain.size());
  ParallelFor(plain.size(), [&](size_t i) {
    if (Strokes(prepared[static_cast<size_t>(plain[i])].pen) < o.minStrokes) return;
    whole[i] = Score(ThreadEngine(), characters, prepared[static_cast<size_t>(plain[i])].pen, o.maxStrokes);
  });
  report.groups = static_cast<long>(work.size());

  // Each stroke count on its own thread.
  std::vector<long> dangerous(out.size(), 0);
  const int firstK = std::max(1, o.minStrokes);
  ParallelFor(static_cast<size_t>(std::max(0, o.maxStrokes - firstK + 1)), [&](size_t ki) {
    const int k = firstK + static_cast<int>(ki);
    const int dim = norvel::FeatureLength(k);
    const L1Metric metric{norvel::DirectionLength(k), 4};
    std::vector<const Scored*> danger, mine;
    for (const Scored& g : groups)
      if (g.ok && g.strokes == k && g.score < o.dangerUnit * k) danger.push_back(&g);
    for (const Scored& g : whole)
      if (g.ok && g.strokes == k) mine.push_back(&g);
    dangerous[static_cast<size_t>(k - 1)] = static_cast<long>(danger.size());
    Thin(danger, o.maxGroups);
    Thin(mine, o.maxGroups);
    if (danger.empty()) return;
    std::vector<const int16_t*> pts;
    for (const Scored* g : danger) pts.push_back(g->features.data());
    const int n = static_cast<int>(pts.size());
    const int c = std::clamp(static_cast<int>(std::ceil(o.prototypesPerRoot * std::sqrt(n))), 1,
                             std::min(n, o.maxPrototypes));
    Clustering cl = KMedians(pts, {}, dim, c, metric, 6, o.seed + static_cast<uint64_t>(k), WorkerThreads());
    std::vector<RejectRecord> recs(cl.centres.size());
    std::vector<std::map<uint16_t, int>> codes(cl.centres.size());
    for (int i = 0; i < n; ++i) {
      const auto a = static_cast<size_t>(cl.assignment[static_cast<size_t>(i)]);
      ++codes[a][danger[static_cast<size_t>(i)]->code];
      if (metric(pts[static_cast<size_t>(i)], cl.centres[a].data(), dim) < danger[static_cast<size_t>(i)]->score)
        ++recs[a].caught;
    }
    // Whole characters that a record would take from their own records.
    std::vector<int> taken(cl.centres.size(), 0);
    std::vector<int> nearestOf(mine.size(), -1);
    for (size_t i = 0; i < mine.size(); ++i) {
      const Scored& g = *mine[i];
      long best = std::lround(g.score * o.takeMargin);
      for (size_t r = 0; r < cl.centres.size(); ++r) {
        long d = metric.Below(g.features.data(), cl.centres[r].data(), dim, best);
        if (d < best) {
          best = d;
          nearestOf[i] = static_cast<int>(r);
        }
      }
    }
    for (int r : nearestOf)
      if (r >= 0) ++taken[static_cast<size_t>(r)];
    for (size_t r = 0; r < recs.size(); ++r) {
      recs[r].taken = taken[r];
      recs[r].features = cl.centres[r];
      int most = -1;
      for (auto& [code, count] : codes[r])
        if (count > most) most = count, recs[r].code = code;
      if (recs[r].caught >= o.minCaught && recs[r].caught > o.harmWeight * recs[r].taken) {
        out[static_cast<size_t>(k - 1)].push_back(std::move(recs[r]));
        ++report.kept[static_cast<size_t>(k - 1)];
      } else {
        ++report.dropped[static_cast<size_t>(k - 1)];
      }
    }
  });
  for (long d : dangerous) report.dangerous += d;
  return out;
}

}  // namespace inkset
