/*
 * Builds the sample corpus, picks subsets of it and turns the picked samples into feature vectors
 * with the recogniser's own preprocessing. LoadCorpus has to run first: Select returns positions
 * in c.samples, and PrepareSamples uses those positions together with the class index and the
 * drawing scale that loading filled in. Sizes and jitter come from hashes of writer, sample index,
 * copy number and seed, so the outcome does not depend on which thread handles a sample.
 */
#include "tools/tablebuilder/corpus.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "recognizer/engine.h"

namespace inkset {

namespace fs = std::filesystem;

bool LoadCorpus(const CorpusOptions& o, Corpus& c, std::string& error) {
  c = Corpus{};
  std::vector<InkClass> templateCodes;
  if (!ReadClasses(o.templateDir + "/codes.tsv", templateCodes, error)) return false;
  c.haveData = !o.dataDir.empty() && fs::exists(o.dataDir + "/classes.tsv");
  if (c.haveData) {
    if (!ReadClasses(o.dataDir + "/classes.tsv", c.classes, error)) return false;
  } else {
    c.classes = templateCodes;
  }
  for (size_t i = 0; i < c.classes.size(); ++i) c.classIndex[c.classes[i].ch] = static_cast<int>(i);
  // Template samples enter the same sample list as the data, and PrepareOne looks their class up
  // with at(), which throws on an absent character. A mismatch between the two lists therefore has
  // to stop the load here.
  for (const auto& t : templateCodes) {
    auto it = c.classIndex.find(t.ch);
    if (it == c.classIndex.end() || c.classes[it->second].cp932 != t.cp932) {
      error = "template character " + t.ch + " is not in the class list with the same code";
      return false;
    }
  }
  if (c.haveData) {
    for (const char* name : {"unipen", "detexify"}) {
      std::string path = o.dataDir + "/" + name + ".tsv";
      if (!fs::exists(path)) {
        c.notes.push_back(std::string("no ") + name + ".tsv in " + o.dataDir);
        continue;
      }
      ReadReport rep;
      if (!ReadSampleFile(path, name, c.classIndex, c.samples, rep, error)) return false;
      c.notes.push_back(std::string(name) + ".tsv: " + std::to_string(rep.samples) + " samples" +
                        (rep.badLines ? ", " + std::to_string(rep.badLines) +
                                            " malformed lines skipped (first: " + rep.firstBad + ")"
                                      : "") +
                        (rep.unknownChars ? ", " + std::to_string(rep.unknownChars) +
                                                " lines of unknown characters skipped"
                                          : ""));
    }
  }
  // Templates are read against the characters of codes.tsv, not the whole class list, so a
  // template for a character found only in classes.tsv counts as unknown.
  std::map<std::string, int> templateKnown;
  for (const auto& t : templateCodes) templateKnown[t.ch] = 0;
  ReadReport rep;
  if (!ReadSampleFile(o.templateDir + "/templates.tsv", "template", templateKnown, c.samples, rep,
                      error))
    return false;
  // Stricter than for the data files, where skipped lines merely become a note: a single bad
  // template line fails the load.
  if (rep.badLines || rep.unknownChars) {
    error = "templates.tsv: " + std::to_string(rep.badLines + rep.unknownChars) +
            " bad lines (first: " + rep.firstBad + ")";
    return false;
  }
  c.notes.push_back("templates.tsv: " + std::to_string(rep.samples) + " templates");
  // Learning comes last because it needs the samples as well as the class codes that tell digits
  // and capitals apart.
  c.scale.Learn(c.samples, c.classes);
  return true;
}

bool ReadWriterList(const std::string& path, std::set<std::string>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read writer list " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // getline keeps the carriage return of a CRLF file; left in place, the id would not equal the
    // writer id of any sample.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out.insert(line);
  }
  return true;
}

std::vector<size_t> Select(const Corpus& c, const Selection& s) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    const Sample& x = c.samples[i];
    bool isTemplate = x.source == "template";
    if (isTemplate ? !s.templates : !s.data) continue;
    // The writer filters and the held-out split apply to data samples only; templates depend on
    // s.templates alone.
    if (!isTemplate) {
      if (s.leaveOut.count(x.writer)) continue;
      if (!s.onlyWriters.empty() && !s.onlyWriters.count(x.writer)) continue;
      if (s.heldOutPercent > 0 && InHeldOutShare(x.writer, s.heldOutPercent, s.salt) != s.heldOutSide)
        continue;
    }
    chosen.push_back(i);
  }
  if (s.maxPerClass > 0) {
    std::vector<std::pair<uint64_t, size_t>> order;
    for (size_t i : chosen) {
      const Sample& x = c.samples[i];
      // The index makes the hashed text differ between samples of one writer, and as second member
      // of the pair it settles equal hashes.
      order.push_back({StableHash(x.writer + "#" + std::to_string(i)), i});
    }
    std::sort(order.begin(), order.end());
    std::map<std::string, int> taken;
    chosen.clear();
    for (auto& [h, i] : order) {
      const Sample& x = c.samples[i];
      // With maxPerClass 2, the counter yields 0 and 1 for the first two data samples of a
      // character, which stay, and 2 for the third, which is skipped. Templates short-circuit the
      // test and use up no quota.
      if (x.source != "template" && taken[x.ch]++ >= s.maxPerClass) continue;
      chosen.push_back(i);
    }
    // Back from hash order to corpus order.
    std::sort(chosen.begin(), chosen.end());
  }
  return chosen;
}

namespace {

bool PrepareOne(const Corpus& c, const Sample& s, size_t index, int copy, uint64_t seed,
                norvel::Engine& engine, bool keepPen, Prepared& out) {
  // Size within the allowed spread: fixed per sample; a jittered copy draws
  // its own, different for every seed.
  std::string key = s.writer + "#" + std::to_string(index);
  if (copy > 0) key += "/" + std::to_string(copy) + "/" + std::to_string(seed);
  double variation = StableFraction(key);
  std::vector<Stroke> px = c.scale.ToPixels(s, variation);
  if (copy > 0) {
    // Each copy gets a generator of its own; one shared between threads would make the jitter
    // depend on scheduling.
    std::mt19937_64 rng(seed * 1000003ULL + StableHash(std::to_string(index) + ":" +
                                                       std::to_string(copy)));
    px = Jittered(px, rng);
  }
  std::vector<Pen> pen;
  if (!ToPenRecords(px, pen, norvel::kMaxInputPoints)) return false;
  // No tables are passed, since only stroke count, dot count and features are read back and no
  // Match follows.
  int r = engine.Preprocess(static_cast<int>(pen.size()), pen.data(), nullptr);
  if (r != 1) return false;
  out.cls = c.classIndex.at(s.ch);
  out.code = TableCode(c.classes[out.cls]);
  out.strokes = engine.StrokeCount();
  out.dotCount = engine.DotCount();
  auto f = engine.Features();
  out.features.assign(f.begin(), f.end());
  if (keepPen) out.pen = std::move(pen);
  out.writer = s.writer;
  out.copy = copy;
  out.data = s.source != "template";
  return true;
}

}  // namespace

namespace {
// Zero means automatic, so SetWorkerThreads(0) returns to the hardware-based count.
std::atomic<unsigned> threadSetting{0};
}  // namespace

unsigned WorkerThreads() {
  unsigned n = threadSetting.load();
  // hardware_concurrency may return 0 when the number is unknown, which the outer max turns into
  // 1; 32 cores give 16.
  return n ? n : std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
}

void SetWorkerThreads(unsigned n) { threadSetting = n; }

std::vector<Prepared> PrepareSamples(const Corpus& c, const PrepareJob& job, long* refused) {
  // Work items: (sample index, copy number); copy 0 is the plain sample.
  std::vector<std::pair<size_t, int>> items;
  for (size_t n = 0; n < job.indexes.size(); ++n) {
    int copies = job.copies.empty() ? 0 : job.copies[n];
    // An index with no copies gets its plain item even when keepPlain is false. With keepPlain
    // false, 3 copies give items 1, 2 and 3, while 0 copies give item 0.
    if (job.keepPlain || copies == 0) items.push_back({job.indexes[n], 0});
    for (int k = 1; k <= copies; ++k) items.push_back({job.indexes[n], k});
  }
  std::vector<Prepared> out(items.size());
  // char rather than bool: vector<bool> packs flags into shared words, and neighbouring writes
  // from several threads would race.
  std::vector<char> ok(items.size(), 0);
  ParallelFor(items.size(), [&](size_t i) {
    // One engine per worker thread, reused for all items that thread takes, so no two threads
    // share engine state.
    thread_local std::unique_ptr<norvel::Engine> engine = std::make_unique<norvel::Engine>();
    auto [index, copy] = items[i];
    ok[i] = PrepareOne(c, c.samples[index], index, copy, job.seed, *engine, job.keepPen, out[i]);
  });
  std::vector<Prepared> kept;
  long bad = 0;
  // Runs after the parallel part, on one thread, and closes the gaps left by refused items while
  // keeping item order.
  for (size_t i = 0; i < items.size(); ++i) {
    if (ok[i])
      kept.push_back(std::move(out[i]));
    else
      ++bad;
  }
  if (refused) *refused = bad;
  return kept;
}

}  // namespace inkset
