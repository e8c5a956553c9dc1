// Recognition accuracy of a table set on chosen samples, through the
// recogniser's own input check, matching and ranking.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/tablebuilder/corpus.h"

namespace inkset {

struct EvalOptions {
  Selection selection;
  std::string tablesDir;  // program directory holding the table directory
  int templateCopies = 10;  // jittered template samples per template, evaluated apart
  uint64_t seed = 777;      // differs from the builder's, so template copies are new
  int confusions = 60;      // most confused pairs to list
};

struct Tally {
  long n = 0, top1 = 0, top5 = 0, raw1 = 0, raw5 = 0;
  void Add(bool t1, bool t5, bool r1, bool r5) {
    ++n;
    top1 += t1;
    top5 += t5;
    raw1 += r1;
    raw5 += r5;
  }
  double Share(long v) const { return n ? static_cast<double>(v) / n : 0; }
};

struct EvalReport {
  Tally all, data, templates;
  std::map<int, Tally> perBand, perStrokes;
  std::map<std::string, Tally> perClass;  // class character (the folded class)
  std::vector<std::pair<long, std::string>> confusions;  // count, "truth -> answer"
  // Top-1 when shapes that differ only in size (which the matcher cannot
  // tell apart: its features are size-free) also count as one answer: every
  // capital with its small letter, 0 O 〇 ο, and 1 l I ｜.
  long sizeFreeTop1 = 0;
  double macroTop1 = 0, macroTop5 = 0;  // mean over characters of their shares
  long correctTop1 = 0, correctUnder530 = 0;
  long wrongTop1 = 0, wrongUnder530 = 0;  // wrong first answers that the dialog would accept
  long refused = 0;        // samples the recogniser could not take
  long noAnswer = 0;       // calls that returned no candidate
  double medianMicros = 0, p90Micros = 0;
  int classesRecognised = 0, classesTotal = 0;
  std::vector<std::string> neverRecognised;
};

bool Evaluate(const Corpus& corpus, const EvalOptions& o, EvalReport& report, std::string& error);

// The report as text lines.
std::vector<std::string> FormatReport(const Corpus& corpus, const EvalReport& r);

}  // namespace inkset
