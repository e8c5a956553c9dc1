/*
 * Measures the recogniser on a corpus in two ways: by calling the engine directly on each prepared
 * sample, and by replaying the dialog's turn-by-turn grouping of strokes on the same pen records.
 * Evaluate loads the tables, prepares the samples, fills the report and lends its engine to
 * EvaluateDialog through a callback; FormatReport turns the finished report into text lines.
 * Answers are compared after folding to a canonical code, with raw-code figures kept beside them.
 * Data samples come before template copies in the sample list, and the position dataCount
 * separates the two in the tallies.
 */
#include "tools/tablebuilder/evaluation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "platform/core/cp932.h"
#include "recogdialog/logic.h"
#include "recognizer/engine.h"

namespace inkset {

namespace {

// Swallows the engine's notifications while Evaluate runs.
void Silent(const char*, const char*) {}

// Representative of the shapes that differ only in size.
uint16_t SizeFree(uint16_t canonical) {
  // In code page 932 the full-width small letters lie 0x21 above their capitals, so 0x8281 becomes
  // 0x8260.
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

// Counts strokes by the records with code 3. The dialog figures use this count, whereas the direct
// figures in Evaluate use the engine's own stroke count.
int PenUps(const std::vector<Pen>& pen) {
  int n = 0;
  for (const Pen& p : pen) n += p.code == 3;
  return n;
}

// The dialog's figures on the prepared data samples, with the library call
// through engine and tables.
void EvaluateDialog(const Corpus& corpus, const EvalOptions& o, const std::vector<Prepared>& samples,
                    size_t dataCount, const RecogniseFn& recognise, DialogReport& d) {
  // Stops at dataCount, so jittered templates do not enter the dialog figures.
  for (size_t i = 0; i < dataCount; ++i) {
    const Prepared& p = samples[i];
    const InkClass& cls = corpus.classes[p.cls];
    uint16_t truth = FoldedAnswer(CodeBytes(cls.cp932));
    std::vector<DialogTurn> turns = DialogTurns(p.pen, recognise);
    if (turns.empty()) continue;
    ++d.singles;
    // The library on the whole character, as the dialog calls it.
    norvel::RecognitionResult whole[10] = {};
    int status = recognise(static_cast<int>(p.pen.size()), p.pen.data(), whole);
    // The library is judged against the code its tables store, the dialog against the class's own
    // code; both sides go through FoldedAnswer first.
    bool libraryRight = status >= 1 && FoldedAnswer(whole[0].Name) == FoldedAnswer(CodeBytes(p.code));
    d.singlesLibraryRight += libraryRight;
    bool split = turns.size() > 1;
    // A split character counts as wrong even if its first turn gave the right answer, because the
    // remaining strokes produced a further character.
    d.singlesRight += !split && FoldedAnswer(turns[0].accepted) == truth;
    int strokes = PenUps(p.pen);
    SplitTally& ps = d.splitPerStrokes[strokes];
    SplitTally& pc = d.splitPerClass[cls.ch];
    ++ps.n;
    ++pc.n;
    if (strokes > 1) {
      ++d.multiStroke;
      // Scores are compared per stroke: 1500 over 3 strokes counts as 500.
      if (libraryRight && whole[0].Score / strokes < velmora::recog::kChoiceThreshold)
        ++d.multiStrokeWholeUnder530;
    }
    if (split) {
      ++ps.split;
      ++pc.split;
      const DialogTurn& t = turns[0];
      // DialogTurns stores one score per candidate, and candidate j reaches from the first stroke
      // group to the end of group j, so the last entry belongs to the widest one. The size test
      // checks that this candidate covered the whole character, or as many strokes as a group may
      // hold.
      if (static_cast<int>(t.unitScores.size()) == std::min(strokes, velmora::recog::kMaxGroupStrokes) &&
          t.unitScores.back() >= velmora::recog::kChoiceThreshold)
        ++d.splitWholeOver530;
      d.splitLibraryRight += libraryRight;
    }
  }

  // Three characters of one writer side by side on one line, a gap of half a
  // character between them, each centred on the line.
  std::map<std::string, std::vector<size_t>> byWriter;
  for (size_t i = 0; i < dataCount; ++i) byWriter[samples[i].writer].push_back(i);
  // Points into the vectors inside byWriter, which must not change from here on. The map is sorted
  // by writer, so a given seed picks the same writers on each run.
  std::vector<const std::vector<size_t>*> writers;
  for (auto& [w, v] : byWriter)
    if (v.size() >= 3) writers.push_back(&v);
  if (writers.empty()) return;
  std::mt19937_64 rng(o.sequenceSeed);
  for (int s = 0; s < o.sequences; ++s) {
    const std::vector<size_t>& mine = *writers[rng() % writers.size()];
    size_t pick[3];
    // Draws with replacement, so one sample may appear twice in a line.
    for (int k = 0; k < 3; ++k) pick[k] = mine[rng() % mine.size()];
    std::vector<const std::vector<Pen>*> chars;
    std::vector<uint16_t> truths;
    for (size_t k : pick) {
      chars.push_back(&samples[k].pen);
      truths.push_back(FoldedAnswer(CodeBytes(corpus.classes[samples[k].cls].cp932)));
    }
    std::vector<int> bounds;
    std::vector<Pen> ink = InkLine(chars, o.sequenceGap, &bounds);
    // Lines too long for the engine are dropped before being counted, so the reported n can be
    // lower than o.sequences.
    if (ink.size() > static_cast<size_t>(norvel::kMaxInputPoints)) continue;
    std::vector<DialogTurn> turns = DialogTurns(ink, recognise);
    ++d.sequences;
    // Segmentation is right only with exactly three turns that each end at the matching entry of
    // bounds. Exactness builds on it, so three right characters with a misplaced boundary do not
    // count.
    bool segmented = turns.size() == 3;
    for (size_t t = 0; segmented && t < 3; ++t) segmented = turns[t].endPoint == bounds[t];
    bool exact = segmented;
    for (size_t t = 0; exact && t < 3; ++t) exact = FoldedAnswer(turns[t].accepted) == truths[t];
    d.sequencesSegmented += segmented;
    d.sequencesExact += exact;
  }
}

}  // namespace

// Writes the high byte first, and a code up to 0xFF as one byte: 0x824F gives the bytes 82 4F,
// 0x41 gives just 41.
std::string CodeBytes(uint16_t code) {
  std::string s;
  if (code > 0xFF) s.push_back(static_cast<char>(code >> 8));
  s.push_back(static_cast<char>(code & 0xFF));
  return s;
}

uint16_t FoldedAnswer(const std::string& cp932) {
  std::string t = vplat::ToFullWidth(velmora::recog::NormaliseAccepted(velmora::recog::FirstChar(cp932)));
  if (t.empty()) return 0;
  // Without the unsigned casts a lead byte such as 0x82 would be negative where char is signed,
  // and its sign bits would spoil the combined code.
  auto b0 = static_cast<unsigned char>(t[0]);
  uint16_t code = t.size() >= 2 ? static_cast<uint16_t>(b0 << 8 | static_cast<unsigned char>(t[1])) : b0;
  return CanonicalAnswer(code);
}

// Replays the dialog on a run of points and returns one entry per accepted character. Each turn
// tries growing candidates from the current start, accepts one, and starts the next turn where
// that one ended.
std::vector<DialogTurn> DialogTurns(const std::vector<Pen>& points, const RecogniseFn& recognise) {
  namespace rd = velmora::recog;
  std::vector<DialogTurn> turns;
  const Pen* pts = points.data();
  const auto count = static_cast<int32_t>(points.size());
  // Declared outside the loop because each SplitNextStrokes call is handed the groups as the
  // previous turn left them, including the Kind of the chosen one.
  std::array<rd::StrokeGroup, rd::kStrokeGroupCount> groups{};
  int32_t groupStart = 0;
  // The order of the dialog: one turn per character while complete strokes
  // remain, each candidate group recognised, scored, the proposal chosen
  // and accepted as shown.
  while (groupStart < count && rd::StrokesLeft(pts, count, groupStart) &&
         static_cast<int>(turns.size()) < rd::kCharBoxCount) {
    DialogTurn turn;
    turn.groupCount = rd::SplitNextStrokes(pts, count, groupStart, groups);
    std::array<double, rd::kMaxGroupStrokes> units{};
    for (int j = 0; j < turn.groupCount; ++j) {
      norvel::RecognitionResult results[10] = {};
      // Measured from the first group's start, so the candidates are prefixes: with start 40 and
      // ends 52 and 65 they hold 12 and 25 points.
      const int32_t n = groups[j].End - groups[0].Start;
      const int status = recognise(n, pts + groups[0].Start, results);
      rd::ScoredGroup g;
      // A negative status means the input was refused. Status 0, a call without an answer, still
      // goes to ScoreAnswer, with its flag false.
      if (status < 0) {
        g = rd::RefusedGroup();
      } else {
        rd::ResultSlot r;
        // Copies the first record bytewise into the dialog's own type, so the layout of ResultSlot
        // has to match the start of RecognitionResult.
        std::memcpy(&r, &results[0], sizeof r);
        rd::GroupMeasure m;
        rd::MeasureStrokeGroup(pts, groups[0].Start, groups[j].End, m);
        g = rd::ScoreAnswer(r, status >= 1, j, groups[0].Kind, groups[1].Kind, m);
      }
      // Stored after scoring, because ScoreAnswer reads the Kind of groups 0 and 1: candidate 1
      // sees the fresh Kind of group 0 but not yet its own.
      groups[j].Chars[0] = g.chars;
      groups[j].Kind = g.kind;
      groups[j].UnitScores[0] = g.unitScore;
      units[static_cast<size_t>(j)] = g.unitScore;
      turn.unitScores.push_back(g.unitScore);
      turn.texts.push_back(rd::Text4Text(g.chars));
    }
    turn.chosen = rd::ChooseGroup(units.data(), turn.groupCount);
    rd::StrokeGroup& c = groups[turn.chosen];
    turn.accepted = rd::AcceptedCharacter(c.Chars[0], rd::Lowercase::Italic);
    // What the dialog keeps of the chosen group for the next turn.
    if (turn.accepted.size() == 1) c.Kind = 2;
    turn.firstPoint = groups[0].Start;
    turn.endPoint = c.End;
    turns.push_back(std::move(turn));
    // Strokes beyond the chosen group are not lost; they are grouped and recognised anew in the
    // next turn.
    groupStart = c.End;
  }
  return turns;
}

// Clears the report before anything else, so a failed table load leaves an empty one behind along
// with the error text.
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
  // With templates switched off or no copies requested, the index list stays empty and the second
  // preparation is skipped.
  if (tmplSel.templates && o.templateCopies > 0) {
    tmplJob.indexes = Select(corpus, tmplSel);
    tmplJob.copies.assign(tmplJob.indexes.size(), o.templateCopies);
    tmplJob.keepPlain = false;
    tmplJob.seed = o.seed;
    tmplJob.keepPen = true;
  }
  long refusedData = 0, refusedTmpl = 0;
  std::vector<Prepared> samples = PrepareSamples(corpus, dataJob, &refusedData);
  // Has to be taken before the template copies are appended; it marks the boundary for the tallies
  // and for EvaluateDialog.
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
      // Reset inside the timed run, so that the figures used below come from the last run alone.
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
    // Also covers a call whose Preprocess did not return 1, since c then stays 0.
    if (c == 0) ++r.noAnswer;
    // The results array is not cleared between samples. Reading past the records filled by this
    // call would judge answers of an earlier sample.
    int shown = n > 20 ? 1 : n;  // a multi-code answer fills record 0 only
    bool t1ok = false, t5ok = false, r1ok = false, r5ok = false;
    for (int j = 0; j < std::min(shown, 5); ++j) {
      uint16_t code = ResultNameCode(results[j]);
      bool folded = CanonicalAnswer(code) == truth;
      bool raw = code == cls.cp932;
      if (j == 0) {
        t1ok = folded;
        r1ok = raw;
      }
      t5ok |= folded;
      r5ok |= raw;
    }
    if (shown > 0 && SizeFree(CanonicalAnswer(ResultNameCode(results[0]))) == SizeFree(truth))
      ++r.sizeFreeTop1;
    // Samples without any answer do not become confusions.
    if (shown > 0 && !t1ok) ++confused[{truth, CanonicalAnswer(ResultNameCode(results[0]))}];
    if (t1ok) {
      recognised.insert(truth);
      ++r.correctTop1;
      // Uses the engine's stroke count, with at least 1 to avoid dividing by zero.
      if (results[0].Score / std::max(1, p.strokes) < 530) ++r.correctUnder530;
    } else if (shown > 0) {
      // Calls without an answer land in neither count, so correctTop1 plus wrongTop1 can be less
      // than the number of samples.
      ++r.wrongTop1;
      if (results[0].Score / std::max(1, p.strokes) < 530) ++r.wrongUnder530;
    }
    r.all.Add(t1ok, t5ok, r1ok, r5ok);
    (i < dataCount ? r.data : r.templates).Add(t1ok, t5ok, r1ok, r5ok);
    r.perBand[cls.band].Add(t1ok, t5ok, r1ok, r5ok);
    r.perStrokes[p.strokes].Add(t1ok, t5ok, r1ok, r5ok);
    // Keyed by the canonical answer, so classes that fold to the same code share one tally.
    r.perClass[CodeText(corpus.classes, truth)].Add(t1ok, t5ok, r1ok, r5ok);
  }
  // Gives DialogTurns its status convention: a Preprocess status below 1 passes through unchanged,
  // no candidates give 0, and otherwise the result of Report is returned.
  RecogniseFn recognise = [&](int n, const Pen* pts, norvel::RecognitionResult* out) {
    int status = engine->Preprocess(n, pts, &tables);
    if (status < 1) return status;
    int c = engine->Match(tables);
    return c == 0 ? 0 : engine->Report(c, out);
  };
  EvaluateDialog(corpus, o, samples, dataCount, recognise, r.dialog);
  // The hook stays silent until here because EvaluateDialog still runs the engine through the
  // callback.
  norvel::SetNotifyHook(nullptr);
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    r.medianMicros = micros[micros.size() / 2];
    // For 200 samples these are entries 100 and 180 of the sorted times. The index stays in range
    // for any count above zero.
    r.p90Micros = micros[micros.size() * 9 / 10];
  }
  for (auto& [pair, count] : confused)
    r.confusions.push_back({count, CodeText(corpus.classes, pair.first) + " -> " +
                                       CodeText(corpus.classes, pair.second)});
  // Largest count first; equal counts are ordered by text, which keeps the list the same from run
  // to run.
  std::sort(r.confusions.begin(), r.confusions.end(),
            [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  if (static_cast<int>(r.confusions.size()) > o.confusions) r.confusions.resize(o.confusions);
  int measured = 0;
  // Gives each character equal weight whatever its sample count: 90 of 100 right and 1 of 2 right
  // average to 70%, while pooling the samples would give 89%.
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
  // Classes sharing a canonical answer are recognised together. A class without samples in this
  // selection is listed as never recognised too, unless such a partner was.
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
  // Shares the denominator of the "all" line, so the gap between the two top-1 figures shows what
  // confusion by size alone costs.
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
  const DialogReport& d = r.dialog;
  // Prints 0.0% when there is nothing to divide by.
  auto pct = [](long a, long b) { return Fmt("%.1f%%", b ? 100.0 * a / b : 0); };
  out.push_back("dialog, single characters: n " + std::to_string(d.singles) + "  proposal right " +
                pct(d.singlesRight, d.singles) + "  (library top-1 on the same " +
                pct(d.singlesLibraryRight, d.singles) + ")");
  long multi = 0, multiSplit = 0;
  std::string per = "dialog, split into several turns:";
  // Also adds up the totals for the line pushed first below, so the loop has to come before it.
  // One-stroke characters are left out of both.
  for (auto& [k, t] : d.splitPerStrokes) {
    if (k < 2) continue;
    multi += t.n;
    multiSplit += t.split;
    per += " " + std::to_string(k) + " strokes " + pct(t.split, t.n) + " of " + std::to_string(t.n) + ";";
  }
  out.push_back("dialog, multi-stroke characters split: " + pct(multiSplit, multi) + " of " +
                std::to_string(multi) + " (whole group 530 or more per stroke in " +
                pct(d.splitWholeOver530, multiSplit) + " of them, library right on the whole in " +
                pct(d.splitLibraryRight, multiSplit) + ")");
  out.push_back(per);
  out.push_back("dialog, multi-stroke characters the library gets right under 530 per stroke: " +
                pct(d.multiStrokeWholeUnder530, d.multiStroke));
  // Counts are negated so that an ascending sort puts the most frequent splits first: 12 of 40 is
  // stored as -12 with the text "12/40" after the character.
  std::vector<std::pair<long, std::string>> most;
  for (auto& [ch, t] : d.splitPerClass)
    if (t.split) most.push_back({-t.split, ch + " " + std::to_string(t.split) + "/" + std::to_string(t.n)});
  std::sort(most.begin(), most.end());
  std::string ms = "dialog, split most:";
  for (size_t i = 0; i < most.size() && i < 15; ++i) ms += " " + most[i].second;
  out.push_back(ms);
  out.push_back("dialog, three characters of one writer: n " + std::to_string(d.sequences) +
                "  exactly right " + pct(d.sequencesExact, d.sequences) + "  segmentation right " +
                pct(d.sequencesSegmented, d.sequences));
  out.push_back("most confused (truth -> answer, count):");
  for (auto& [n, what] : r.confusions) out.push_back("  " + what + "  " + std::to_string(n));
  // Characters with fewer than 5 samples are left out, as one miss would move their share by 25
  // points or more. The lowest 15 shares are printed.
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
