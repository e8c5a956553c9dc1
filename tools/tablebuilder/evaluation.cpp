#include "tools/tablebuilder/evaluation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "recognizer/norvel_core.h"

namespace inkset {

namespace {

uint16_t ResultCode(const norvel::RecognitionResult& r) {
  auto b0 = static_cast<unsigned char>(r.Name[0]), b1 = static_cast<unsigned char>(r.Name[1]);
  return b1 ? static_cast<uint16_t>(b0 << 8 | b1) : b0;
}

void Silent(const char*, const char*) {}

// Representative of the shapes that differ only in size.
uint16_t SizeFree(uint16_t canonical) {
  if (canonical >= 0x8281 && canonical <= 0x829A) return static_cast<uint16_t>(canonical - 0x21);
  switch (canonical) {
    case 0x826E: case 0x815A: case 0x83CD: return 0x824F;  // Ｏ 〇 ο -> ０
    case 0x828C: case 0x8268: case 0x8162: return 0x8250;  // ｌ Ｉ ｜ -> １
    default: return canonical;
  }
}

std::string Fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace

bool Evaluate(const Corpus& corpus, const EvalOptions& o, EvalReport& r, std::string& error) {
  r = EvalReport{};
  norvel::PatternTables tables;
  std::string base = o.tablesDir;
  if (!base.empty() && base.back() != '/') base += '/';
  int counter = 0;
  int loaded = norvel::LoadPatternTables(base, tables, &counter);
  if (loaded != 1) {
    error = "cannot load the pattern tables below " + base + " (code " + std::to_string(loaded) + ")";
    return false;
  }
  // Data samples as they stand; templates only as fresh jittered copies.
  Selection dataSel = o.selection;
  dataSel.templates = false;
  Selection tmplSel;
  tmplSel.data = false;
  tmplSel.templates = o.selection.templates;
  PrepareJob dataJob, tmplJob;
  dataJob.indexes = Select(corpus, dataSel);
  dataJob.keepPen = true;
  if (tmplSel.templates && o.templateCopies > 0) {
    tmplJob.indexes = Select(corpus, tmplSel);
    tmplJob.copies.assign(tmplJob.indexes.size(), o.templateCopies);
    tmplJob.keepPlain = false;
    tmplJob.seed = o.seed;
    tmplJob.keepPen = true;
  }
  long refusedData = 0, refusedTmpl = 0;
  std::vector<Prepared> samples = PrepareSamples(corpus, dataJob, &refusedData);
  size_t dataCount = samples.size();
  if (!tmplJob.indexes.empty()) {
    auto t = PrepareSamples(corpus, tmplJob, &refusedTmpl);
    for (auto& p : t) samples.push_back(std::move(p));
  }
  r.refused = refusedData + refusedTmpl;

  norvel::NotifyHook none = &Silent;
  norvel::SetNotifyHook(none);
  auto engine = std::make_unique<norvel::Engine>();
  engine->Reserve(tables);
  std::vector<double> micros;
  micros.reserve(samples.size());
  std::map<std::pair<uint16_t, uint16_t>, long> confused;
  std::set<uint16_t> recognised;
  norvel::RecognitionResult results[10];
  for (size_t i = 0; i < samples.size(); ++i) {
    const Prepared& p = samples[i];
    const InkClass& cls = corpus.classes[p.cls];
    uint16_t truth = CanonicalAnswer(p.code);
    // The call is timed three times (it is deterministic) and the fastest
    // run kept, so that other work on the machine disturbs the figure less.
    int n = 0, c = 0;
    double fastest = 1e300;
    for (int run = 0; run < 3; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      n = 0;
      c = 0;
      int status = engine->Preprocess(static_cast<int>(p.pen.size()), p.pen.data(), &tables);
      if (status == 1) {
        c = engine->Match(tables);
        if (c > 0) n = engine->Report(c, results);
      }
      auto t1 = std::chrono::steady_clock::now();
      fastest = std::min(fastest, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    micros.push_back(fastest);
    if (c == 0) ++r.noAnswer;
    int shown = n > 20 ? 1 : n;  // a multi-code answer fills record 0 only
    bool t1ok = false, t5ok = false, r1ok = false, r5ok = false;
    for (int j = 0; j < std::min(shown, 5); ++j) {
      uint16_t code = ResultCode(results[j]);
      bool folded = CanonicalAnswer(code) == truth;
      bool raw = code == cls.cp932;
      if (j == 0) {
        t1ok = folded;
        r1ok = raw;
      }
      t5ok |= folded;
      r5ok |= raw;
    }
    if (shown > 0 && SizeFree(CanonicalAnswer(ResultCode(results[0]))) == SizeFree(truth))
      ++r.sizeFreeTop1;
    if (shown > 0 && !t1ok) ++confused[{truth, CanonicalAnswer(ResultCode(results[0]))}];
    if (t1ok) {
      recognised.insert(truth);
      ++r.correctTop1;
      if (results[0].Score / std::max(1, p.strokes) < 530) ++r.correctUnder530;
    } else if (shown > 0) {
      ++r.wrongTop1;
      if (results[0].Score / std::max(1, p.strokes) < 530) ++r.wrongUnder530;
    }
    r.all.Add(t1ok, t5ok, r1ok, r5ok);
    (i < dataCount ? r.data : r.templates).Add(t1ok, t5ok, r1ok, r5ok);
    r.perBand[cls.band].Add(t1ok, t5ok, r1ok, r5ok);
    r.perStrokes[p.strokes].Add(t1ok, t5ok, r1ok, r5ok);
    r.perClass[CodeText(corpus.classes, truth)].Add(t1ok, t5ok, r1ok, r5ok);
  }
  norvel::SetNotifyHook(nullptr);
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    r.medianMicros = micros[micros.size() / 2];
    r.p90Micros = micros[micros.size() * 9 / 10];
  }
  for (auto& [pair, count] : confused)
    r.confusions.push_back({count, CodeText(corpus.classes, pair.first) + " -> " +
                                       CodeText(corpus.classes, pair.second)});
  std::sort(r.confusions.begin(), r.confusions.end(),
            [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  if (static_cast<int>(r.confusions.size()) > o.confusions) r.confusions.resize(o.confusions);
  int measured = 0;
  for (auto& [ch, t] : r.perClass) {
    if (!t.n) continue;
    ++measured;
    r.macroTop1 += t.Share(t.top1);
    r.macroTop5 += t.Share(t.top5);
  }
  if (measured) {
    r.macroTop1 /= measured;
    r.macroTop5 /= measured;
  }
  for (const InkClass& c : corpus.classes) {
    ++r.classesTotal;
    if (recognised.count(CanonicalAnswer(TableCode(c))))
      ++r.classesRecognised;
    else
      r.neverRecognised.push_back(c.ch);
  }
  return true;
}

std::vector<std::string> FormatReport(const Corpus& corpus, const EvalReport& r) {
  std::vector<std::string> out;
  auto line = [&](const std::string& name, const Tally& t) {
    out.push_back(name + ": n " + std::to_string(t.n) + "  top-1 " + Fmt("%.1f%%", 100 * t.Share(t.top1)) +
                  "  top-5 " + Fmt("%.1f%%", 100 * t.Share(t.top5)) + "  (raw codes: top-1 " +
                  Fmt("%.1f%%", 100 * t.Share(t.raw1)) + ", top-5 " + Fmt("%.1f%%", 100 * t.Share(t.raw5)) + ")");
  };
  line("all", r.all);
  out.push_back("mean over characters: top-1 " + Fmt("%.1f%%", 100 * r.macroTop1) + "  top-5 " +
                Fmt("%.1f%%", 100 * r.macroTop5) + " (" + std::to_string(r.perClass.size()) +
                " characters measured)");
  out.push_back("top-1 with shapes that differ only in size as one answer: " +
                Fmt("%.1f%%", 100 * r.all.Share(r.sizeFreeTop1)));
  line("handwriting data", r.data);
  if (r.templates.n) line("own templates (fresh jitter)", r.templates);
  for (auto& [band, t] : r.perBand) line("band " + std::to_string(band), t);
  for (auto& [k, t] : r.perStrokes) line(std::to_string(k) + " stroke" + (k == 1 ? "" : "s"), t);
  out.push_back("correct answers scoring under 530 per stroke: " +
                Fmt("%.1f%%", r.correctTop1 ? 100.0 * r.correctUnder530 / r.correctTop1 : 0));
  out.push_back("wrong first answers scoring under 530 per stroke: " +
                Fmt("%.1f%%", r.wrongTop1 ? 100.0 * r.wrongUnder530 / r.wrongTop1 : 0));
  out.push_back("median time per call: " + Fmt("%.1f us", r.medianMicros) + " (90th percentile " +
                Fmt("%.1f us", r.p90Micros) + ")");
  out.push_back("samples refused by the input check: " + std::to_string(r.refused) +
                ", calls without an answer: " + std::to_string(r.noAnswer));
  out.push_back("characters recognised at least once: " + std::to_string(r.classesRecognised) + " of " +
                std::to_string(r.classesTotal));
  if (!r.neverRecognised.empty()) {
    std::string s = "never recognised:";
    for (auto& c : r.neverRecognised) s += " " + c;
    out.push_back(s);
  }
  out.push_back("most confused (truth -> answer, count):");
  for (auto& [n, what] : r.confusions) out.push_back("  " + what + "  " + std::to_string(n));
  std::vector<std::pair<double, std::string>> weakest;
  for (auto& [ch, t] : r.perClass)
    if (t.n >= 5) weakest.push_back({t.Share(t.top1), ch});
  std::sort(weakest.begin(), weakest.end());
  std::string s = "weakest characters (top-1):";
  for (size_t i = 0; i < weakest.size() && i < 15; ++i)
    s += " " + weakest[i].second + Fmt(" %.0f%%", 100 * weakest[i].first);
  out.push_back(s);
  (void)corpus;
  return out;
}

}  // namespace inkset
