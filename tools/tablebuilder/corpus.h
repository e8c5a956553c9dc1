// The sample corpus of the table builder and the evaluation: the class list,
// the samples of the data directory and of our own templates, the choice of
// writers, and each sample turned into pen records and features by the
// recogniser's own normalisation and feature extraction.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/tablebuilder/drawing.h"
#include "tools/tablebuilder/inkset.h"
#include "tools/tablebuilder/parallel.h"

namespace inkset {

struct CorpusOptions {
  std::string dataDir;       // directory of classes.tsv and the sample files; empty: none
  std::string templateDir;   // directory of templates.tsv and codes.tsv
};

struct Corpus {
  std::vector<InkClass> classes;
  std::map<std::string, int> classIndex;  // character -> index into classes
  std::vector<Sample> samples;            // data samples, then template samples
  DrawingScale scale;
  bool haveData = false;
  std::vector<std::string> notes;  // one line each: what was read, what was skipped
};

// Reads the class list and the samples. Without a data directory (or when it
// is missing) only the templates are read, with the codes of codes.tsv.
bool LoadCorpus(const CorpusOptions& o, Corpus& c, std::string& error);

// Reads a writer list: one writer id a line; '#' starts a comment line.
bool ReadWriterList(const std::string& path, std::set<std::string>& out, std::string& error);

// Which samples to use.
struct Selection {
  std::set<std::string> onlyWriters;  // when not empty: these writers only
  std::set<std::string> leaveOut;     // writers never used
  int heldOutPercent = 0;             // > 0: split by writer (see heldOutSide)
  bool heldOutSide = false;           // true: keep the held-out share, else the rest
  std::string salt = "velmora-split-1";
  int maxPerClass = 0;                // > 0: at most this many samples per class
  bool templates = true;              // include template samples
  bool data = true;                   // include data samples
};
// Indexes into c.samples of the chosen samples. The per-class cap takes a
// fixed, writer-mixed subset (ordered by a hash of the sample).
std::vector<size_t> Select(const Corpus& c, const Selection& s);

// A sample ready for the recogniser.
struct Prepared {
  int cls = -1;          // class index
  uint16_t code = 0;     // the code the tables store for it
  int strokes = 0;       // stroke count as the recogniser counts it
  int dotCount = 0;      // strokes replaced by their outline
  std::vector<int16_t> features;
  std::vector<Pen> pen;  // the pen records that were recognised
  std::string writer;
  int copy = 0;          // 0: the sample itself; else the number of its jittered copy
  bool data = false;     // a sample of the handwriting data (not a template)
};

// Turns samples into pen records at drawing size and extracts their features.
// copies > 0 adds that many jittered versions of each sample (seeded by
// seed and the sample); keepPlain keeps the unjittered one as well. Samples
// the recogniser refuses are dropped and counted in refused. Runs on all
// cores; the result is in input order and the same on every run.
struct PrepareJob {
  std::vector<size_t> indexes;
  std::vector<int> copies;  // per index (same length), or empty: none
  bool keepPlain = true;
  uint64_t seed = 1;
  bool keepPen = false;
};
std::vector<Prepared> PrepareSamples(const Corpus& c, const PrepareJob& job, long* refused);

}  // namespace inkset
