// Recognition accuracy of a table set on chosen samples, through the
// recogniser's own input check, matching and ranking; and the answer of the
// recognition dialog on the same samples, through the dialog's own grouping,
// scoring and choice.
#pragma once

#include <functional>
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
  int sequences = 3000;     // three-character sequences of one writer for the dialog
  double sequenceGap = 0.5; // gap between them, in character heights
  uint64_t sequenceSeed = 4242;
};

// ---- The recognition dialog on an ink window
// The library call as the dialog makes it: n point records, the result
// records; returns the library's result value.
using RecogniseFn = std::function<int(int n, const Pen* points, norvel::RecognitionResult* results)>;

// One turn of the dialog, the user accepting the proposal as it is shown
// (lowercase option at its start-up value).
struct DialogTurn {
  int firstPoint = 0, endPoint = 0;  // point records [first, end) the turn took
  int groupCount = 0, chosen = 0;
  std::string accepted;              // CP932, as stored in the character box
  std::vector<double> unitScores;    // per candidate group
  std::vector<std::string> texts;    // per candidate group: its text (CP932)
};
// The turns of the dialog over the point records of one ink window.
std::vector<DialogTurn> DialogTurns(const std::vector<Pen>& points, const RecogniseFn& recognise);

// A CP932 character text folded as the accuracy figures count answers: the
// form the dialog stores, full and half width as one, the nine
// case-ambiguous letters as their capitals.
uint16_t FoldedAnswer(const std::string& cp932);
// The CP932 text of a code (one byte below 0x100).
std::string CodeBytes(uint16_t code);

struct SplitTally {
  long n = 0, split = 0;
};
struct DialogReport {
  long singles = 0, singlesRight = 0, singlesLibraryRight = 0;
  std::map<int, SplitTally> splitPerStrokes;   // by the strokes written
  std::map<std::string, SplitTally> splitPerClass;
  long splitWholeOver530 = 0;     // split ones whose whole group scored 530 or more per stroke
  long splitLibraryRight = 0;     // split ones the library got right as a whole
  long multiStroke = 0, multiStrokeWholeUnder530 = 0;  // correct whole groups under 530
  long sequences = 0, sequencesExact = 0, sequencesSegmented = 0;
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
  DialogReport dialog;
};

bool Evaluate(const Corpus& corpus, const EvalOptions& o, EvalReport& report, std::string& error);

// The report as text lines.
std::vector<std::string> FormatReport(const Corpus& corpus, const EvalReport& r);

}  // namespace inkset
