// Builds the recogniser's pattern tables from a sample corpus: per stroke
// count, class prototypes found by k-medians under the record distance, and
// centroids over the prototypes under the centroid distance, each prototype
// filed under its nearest centroid.
#pragma once

#include <string>
#include <vector>

#include "tools/tablebuilder/corpus.h"
#include "tools/tablebuilder/rejects.h"

namespace inkset {

struct BuildOptions {
  Selection selection;
  std::string outDir;          // program directory; tables go below it
  int maxStrokes = 8;          // stroke counts 1..maxStrokes get tables
  double prototypesPerRoot = 1.6;  // prototypes of a group: this x sqrt(samples)
  int maxPrototypes = 120;     // per class, stroke count and kind
  int templateCopies = 40;     // jittered copies of each template
  int scarceTarget = 160;      // classes with fewer samples get jittered copies up to this
  int maxScarceCopies = 8;
  // Jittered copies of every data sample, and of every one of two strokes or
  // more: the prototypes of characters of several strokes then lie nearer to
  // new writers' characters, so that the whole group scores under 530 per
  // stroke more often and the dialog does not split it.
  int allCopies = 1;
  int multiStrokeCopies = 4;
  double centroidFactor = 1.0;  // centroids: this x sqrt(21 x prototypes)
  int iterations = 8;
  bool rejects = true;         // records of kind 9 for groups that are no character
  RejectOptions rejectOptions;
  uint64_t seed = 20261219;
  bool verbose = false;
};

struct StrokeCountReport {
  int strokes = 0;
  long samples = 0;
  int centroids = 0;
  int records = 0;
  int dotRecords = 0;
  int rejectRecords = 0;
  long centroidBytes = 0;
  long symbolBytes = 0;
};

struct BuildReport {
  long samplesUsed = 0;      // after jitter copies
  long samplesRefused = 0;   // refused by the recogniser's input check
  long tooManyStrokes = 0;   // more strokes than tables are built for
  std::vector<StrokeCountReport> perStroke;
  long totalBytes = 0;
  double seconds = 0;
  std::vector<std::string> notes;
};

// Builds and writes the tables below o.outDir. False with a message on failure.
bool BuildTables(const Corpus& corpus, const BuildOptions& o, BuildReport& report,
                 std::string& error);

// The 12 x 12 bit raster of pen records, in the bit order of the records'
// pattern words (cell (col, row) is bit 12 row + col, most significant bit
// of each byte first, words stored low byte first).
void RasterWords(const std::vector<Pen>& pen, uint16_t words[9]);

}  // namespace inkset
