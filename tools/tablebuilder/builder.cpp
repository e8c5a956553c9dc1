/*
 * Turns a corpus of pen samples into the recogniser's pattern tables, one table per stroke count.
 * The chosen samples and their jittered copies become feature vectors, which are grouped by stroke
 * count, code and dot kind, and k-medians condenses each group into prototypes. The prototypes of
 * a stroke count are clustered again into centroids, and each prototype becomes a record that
 * names its nearest centroid by index. Records for groups that are no character come last, because
 * they are scored against the finished character records. Groups and prototypes refer to the
 * prepared samples by index, so that vector must not be reordered on the way.
 */
#include "tools/tablebuilder/builder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "recognizer/norvel_core.h"
#include "tools/tablebuilder/cluster.h"

namespace inkset {

void RasterWords(const std::vector<Pen>& pen, uint16_t words[9]) {
  std::memset(words, 0, 9 * sizeof(uint16_t));
  if (pen.empty()) return;
  int minX = pen[0].x, maxX = pen[0].x, minY = pen[0].y, maxY = pen[0].y;
  for (const Pen& p : pen) {
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
  }
  // One scale serves both axes, so the aspect is kept and the shorter side leaves cells empty at
  // the right or bottom. The + 1 keeps the divisor above zero for a single point and the far edge
  // inside the grid: with an extent of 23 the side is 24, and offset 23 gives 23 * 12 / 24 = 11.5,
  // cell 11.
  int side = std::max(maxX - minX, maxY - minY) + 1;
  bool cells[12][12] = {};
  auto mark = [&](double x, double y) {
    int col = std::clamp(static_cast<int>((x - minX) * 12 / side), 0, 11);
    int row = std::clamp(static_cast<int>((y - minY) * 12 / side), 0, 11);
    cells[row][col] = true;
  };
  for (size_t i = 0; i < pen.size(); ++i) {
    // Code 1 starts a stroke, so no line is drawn to it from the point before. The first record is
    // treated the same way whatever its code, since it has no predecessor.
    if (pen[i].code == 1 || i == 0) {
      mark(pen[i].x, pen[i].y);
      continue;
    }
    // One step per unit of the longer axis leaves no gaps between cells. A repeated point gives
    // zero steps, which also avoids dividing by zero; its cell was already marked by the point
    // before.
    int steps = std::max(std::abs(pen[i].x - pen[i - 1].x), std::abs(pen[i].y - pen[i - 1].y));
    for (int s = 1; s <= steps; ++s) {
      double f = static_cast<double>(s) / steps;
      mark(pen[i - 1].x + (pen[i].x - pen[i - 1].x) * f, pen[i - 1].y + (pen[i].y - pen[i - 1].y) * f);
    }
  }
  // Bit masks for words stored low byte first: cells 0 to 7 of each sixteen go to the low byte, 8
  // to 15 to the high byte. Cell (col 2, row 1) has i = 14, so it sets mask 0x0200 in word 0. The
  // 144 cells fill the nine words exactly.
  static const uint16_t mask[16] = {0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001,
                                    0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100};
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 12; ++col)
      if (cells[row][col]) {
        int i = 12 * row + col;
        words[i / 16] |= mask[i % 16];
      }
}

namespace {

struct Group {
  int strokes = 0;
  uint16_t code = 0;
  bool dot = false;
  std::vector<int> members;  // indexes into the prepared samples
};

// The features are per-value medians and need not equal a real sample, so they have no pen track
// of their own. The medoid supplies one for the record's raster.
struct Prototype {
  uint16_t code = 0;
  bool dot = false;
  int support = 0;
  std::vector<int16_t> features;
  int medoid = -1;  // prepared sample nearest to the prototype
};

}  // namespace

bool BuildTables(const Corpus& corpus, const BuildOptions& o, BuildReport& report,
                 std::string& error) {
  auto start = std::chrono::steady_clock::now();
  report = BuildReport{};
  std::vector<size_t> chosen = Select(corpus, o.selection);

  // Jittered copies: every template, and the samples of scarce classes.
  std::map<int, int> perClass;
  // Only data samples are counted: templates have their own fixed number of copies and must not
  // make a scarce class look well filled.
  for (size_t i : chosen)
    if (corpus.samples[i].source != "template") ++perClass[corpus.classIndex.at(corpus.samples[i].ch)];
  PrepareJob job;
  job.indexes = chosen;
  job.seed = o.seed;
  // The pen records are needed again when the medoids are rastered into the pattern words.
  job.keepPen = true;
  for (size_t i : chosen) {
    const Sample& s = corpus.samples[i];
    int copies = 0;
    if (s.source == "template") {
      copies = o.templateCopies;
    } else {
      int have = perClass[corpus.classIndex.at(s.ch)];
      // Rounds up the samples needed per original, less the original itself. With a target of 160
      // and 50 samples, 209 / 50 - 1 = 3 copies, so 200 in all; with 10 samples the formula gives
      // 15 and the default limit cuts it to 8.
      if (have < o.scarceTarget)
        copies = std::min(o.maxScarceCopies, (o.scarceTarget + have - 1) / std::max(have, 1) - 1);
      copies = std::max(copies, o.allCopies);
      if (s.strokes.size() >= 2) copies = std::max(copies, o.multiStrokeCopies);
    }
    // Pushed once per chosen sample, in the same order, so that copies[j] belongs to indexes[j].
    job.copies.push_back(copies);
  }
  std::vector<Prepared> prepared = PrepareSamples(corpus, job, &report.samplesRefused);

  // Groups of one stroke count, one stored code and one kind.
  std::map<std::tuple<int, uint16_t, bool>, Group> groups;
  for (size_t i = 0; i < prepared.size(); ++i) {
    const Prepared& p = prepared[i];
    if (p.strokes > o.maxStrokes) {
      ++report.tooManyStrokes;
      continue;
    }
    Group& g = groups[{p.strokes, p.code, p.dotCount > 0}];
    g.strokes = p.strokes;
    g.code = p.code;
    g.dot = p.dotCount > 0;
    g.members.push_back(static_cast<int>(i));
    ++report.samplesUsed;
  }

  // Prototypes of each group under the record distance.
  std::vector<Group*> groupList;
  // The map's key order makes this list the same on each run, and its nodes stay in place, so the
  // pointers remain valid while the workers use them.
  for (auto& [key, g] : groups) groupList.push_back(&g);
  std::vector<std::vector<Prototype>> protos(groupList.size());
  // The largest groups first, so that no thread is left with one at the end.
  std::vector<size_t> order(groupList.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return groupList[a]->members.size() > groupList[b]->members.size();
  });
  // Each call writes only protos[gi], so no lock is needed. Results are stored by group and not by
  // processing order, which keeps the later record order independent of the threads.
  ParallelFor(groupList.size(), [&](size_t oi) {
    const size_t gi = order[oi];
    const Group& g = *groupList[gi];
    int dim = norvel::FeatureLength(g.strokes);
    // Direction values come first and weigh 1; the position values after them weigh 4.
    L1Metric metric{norvel::DirectionLength(g.strokes), 4};
    std::vector<const int16_t*> pts;
    for (int m : g.members) pts.push_back(prepared[m].features.data());
    int n = static_cast<int>(pts.size());
    // The number of prototypes grows with the square root of the group: at the default 1.6, 100
    // samples give 16, and 10000 would give 160 but are held to 120. It never exceeds n, so a
    // single sample gives one prototype.
    int k = std::clamp(static_cast<int>(std::ceil(o.prototypesPerRoot * std::sqrt(n))), 1,
                       std::min(n, o.maxPrototypes));
    // Code and stroke count are mixed into the seed, so a group's random sequence does not depend
    // on which other groups exist or when it runs.
    Clustering cl = KMedians(pts, {}, dim, k, metric, o.iterations,
                             o.seed ^ (static_cast<uint64_t>(g.code) << 8) ^ g.strokes);
    for (size_t c = 0; c < cl.centres.size(); ++c) {
      // A prototype that stands for a single sample of a well-filled group
      // is an outlier (often a mislabelled sample); leave it out.
      if (cl.support[c] < 2 && n >= 20) continue;
      Prototype p;
      p.code = g.code;
      p.dot = g.dot;
      p.support = cl.support[c];
      p.features = cl.centres[c];
      long best = -1;
      for (int i = 0; i < n; ++i)
        if (cl.assignment[i] == static_cast<int>(c)) {
          long d = metric(pts[i], p.features.data(), dim);
          if (best < 0 || d < best) {
            best = d;
            // Translated from the position within the group to the index into the prepared
            // samples, which is what the raster step looks up.
            p.medoid = g.members[i];
          }
        }
      protos[gi].push_back(std::move(p));
    }
  });

  // Per stroke count: centroids over the prototypes, and the records.
  std::vector<norvel::StrokeTableData> tables(o.maxStrokes);
  std::vector<StrokeCountReport> reports(o.maxStrokes);
  ParallelFor(o.maxStrokes, [&](size_t ki) {
    int k = static_cast<int>(ki) + 1;
    int dim = norvel::FeatureLength(k);
    std::vector<const Prototype*> list;
    for (size_t gi = 0; gi < groupList.size(); ++gi)
      if (groupList[gi]->strokes == k)
        for (const Prototype& p : protos[gi]) list.push_back(&p);
    StrokeCountReport& r = reports[ki];
    r.strokes = k;
    for (auto* g : groupList)
      if (g->strokes == k) r.samples += static_cast<long>(g->members.size());
    if (list.empty()) return;
    std::vector<const int16_t*> pts;
    std::vector<int> weights;
    // Dot prototypes take no part in placing the centroids; they are only filed under the nearest
    // one afterwards. The support serves as weight, so prototypes that stand for many samples pull
    // harder.
    for (const Prototype* p : list)
      if (!p->dot) {
        pts.push_back(p->features.data());
        weights.push_back(p->support);
      }
    L1Metric centroidMetric{0, 1};
    std::vector<std::vector<int16_t>> centres;
    if (!pts.empty()) {
      // With factor 1.0, 100 prototypes give sqrt(2100) = 45.8, so 46 centroids; 4 prototypes
      // would give 9 and are held to 4. The ceiling of 1600 also keeps the index within the
      // record's 16-bit Cluster field.
      int c = std::clamp(static_cast<int>(std::round(o.centroidFactor *
                                                      std::sqrt(21.0 * pts.size()))),
                         1, std::min<int>(1600, static_cast<int>(pts.size())));
      centres = KMedians(pts, weights, dim, c, centroidMetric, o.iterations, o.seed + k, WorkerThreads()).centres;
    } else {
      centres.push_back(list.front()->features);  // dot records only: one centroid
    }
    norvel::StrokeTableData& t = tables[ki];
    t.centroids = centres;
    for (const Prototype* p : list) {
      norvel::SymbolPattern sp;
      // Cluster is a position in t.centroids, so the centroids must not be reordered or removed
      // once records are filed.
      sp.head.Cluster = static_cast<int16_t>(Nearest(centres, p->features.data(), dim, centroidMetric));
      sp.head.CodeCount = 1;
      sp.head.Codes[0] = static_cast<int16_t>(p->code);
      sp.head.Strokes = static_cast<int16_t>(k);
      sp.head.Kind = p->dot ? norvel::kDotKind : 0;
      if (p->medoid >= 0) RasterWords(prepared[p->medoid].pen, sp.head.PatternWords);
      sp.features = p->features;
      t.symbols.push_back(std::move(sp));
      if (p->dot) ++r.dotRecords;
    }
    r.centroids = static_cast<int>(t.centroids.size());
    r.records = static_cast<int>(t.symbols.size());
    r.centroidBytes = 2L * dim * r.centroids;
    r.symbolBytes = 2L * norvel::SymbolRecordWords(k) * r.records;
  });
  if (o.rejects && !std::all_of(tables.begin(), tables.end(), [](auto& t) { return t.symbols.empty(); })) {
    // The character records are written and read back as the library reads
    // them, so that the groups are scored by the matcher itself.
    static std::atomic<int> serial{0};
    // Process id and serial number keep the directories of parallel processes, and of several
    // builds within one process, apart.
    std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                                ("tablebuilder-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::string tmpBase = tmp.string() + "/";
    norvel::PatternTables characters;
    int counter = 0;
    std::error_code ec;
    std::filesystem::create_directories(tmp, ec);
    bool ok = !ec && norvel::WritePatternTables(tmpBase, tables, {}, &error) &&
              norvel::LoadPatternTables(tmpBase, characters, &counter) == 1;
    // Removed on success and on failure alike; the scoring below works from the loaded tables. ok
    // is settled before this call because ec is overwritten here.
    std::filesystem::remove_all(tmp, ec);
    if (!ok) {
      if (error.empty()) error = "cannot read back the character records from " + tmp.string();
      return false;
    }
    RejectOptions ro = o.rejectOptions;
    ro.maxStrokes = std::min(ro.maxStrokes, static_cast<int>(tables.size()));
    ro.seed = o.seed ^ 0x9e3779b97f4a7c15ULL;
    RejectReport rr;
    auto rejects = BuildRejects(prepared, characters, ro, rr);

    for (size_t ki = 0; ki < rejects.size(); ++ki) {
      norvel::StrokeTableData& t = tables[ki];
      int k = static_cast<int>(ki) + 1, dim = norvel::FeatureLength(k);
      for (const RejectRecord& rec : rejects[ki]) {
        norvel::SymbolPattern sp;
        // These records are filed under the existing centroids and add none, so the placing of the
        // character records stays as it was.
        sp.head.Cluster = static_cast<int16_t>(Nearest(t.centroids, rec.features.data(), dim, L1Metric{0, 1}));
        sp.head.CodeCount = 1;
        sp.head.Codes[0] = static_cast<int16_t>(rec.code);
        // Candidates are told apart by all five codes: the second keeps these
        // records apart from the character's own ones.
        sp.head.Codes[1] = norvel::kExcludedKind;
        sp.head.Strokes = static_cast<int16_t>(k);
        sp.head.Kind = norvel::kExcludedKind;
        sp.features = rec.features;
        t.symbols.push_back(std::move(sp));
      }
      StrokeCountReport& r = reports[ki];
      r.rejectRecords = static_cast<int>(rejects[ki].size());
      // The earlier totals covered the character records only; count and size are taken again with
      // the added ones.
      r.records = static_cast<int>(t.symbols.size());
      r.symbolBytes = 2L * norvel::SymbolRecordWords(k) * r.records;
    }
    report.notes.push_back("groups that are no character: " + std::to_string(rr.groups) + " formed, " +
                           std::to_string(rr.dangerous) + " scored under " +
                           std::to_string(static_cast<int>(ro.dangerUnit)) + " per stroke");
  }
  // Stroke counts past the last one with records get no index entry.
  while (!tables.empty() && tables.back().symbols.empty()) {
    tables.pop_back();
    reports.pop_back();
  }
  for (const auto& r : reports) {
    report.totalBytes += r.centroidBytes + r.symbolBytes;
    if (r.records > 0 && r.dotRecords == 0 && r.strokes <= 6)
      report.notes.push_back("stroke count " + std::to_string(r.strokes) +
                             " has no dot records: inputs with dots get no answer");
  }
  report.perStroke = reports;

  std::string blob = "Velmora pattern tables, built by tablebuilder from ";
  blob += std::to_string(report.samplesUsed) + " samples (";
  blob += corpus.haveData ? "handwriting data and our own templates" : "our own templates only";
  blob += ")\n";
  if (corpus.haveData)
    blob +=
        "Contains information from the UNIPEN data set train_r01_v07 (International Unipen\n"
        "Foundation, CC BY 4.0, doi:10.5281/zenodo.1195803) and from the Detexify handwriting\n"
        "samples (Daniel Kirsch, Open Database License 1.0). These tables are an adapted\n"
        "database of those samples and are offered under the Open Database License 1.0.\n";
  std::vector<uint8_t> blobBytes(blob.begin(), blob.end());
  report.totalBytes += static_cast<long>(blobBytes.size()) + 4L * static_cast<long>(tables.size());
  std::string base = o.outDir;
  // The writer gets this as a prefix for its file names, so it has to end in a slash.
  if (!base.empty() && base.back() != '/') base += '/';
  std::error_code ec;
  std::filesystem::create_directories(o.outDir, ec);
  if (ec) {
    error = "cannot create " + o.outDir + ": " + ec.message();
    return false;
  }
  if (!norvel::WritePatternTables(base, tables, blobBytes, &error)) return false;
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace inkset
