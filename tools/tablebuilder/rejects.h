// Records of stroke groups that are no character. The recognition dialog
// tries the first one to six strokes of the ink as one character each and
// proposes the last group that scores under 530 per stroke; a group that
// is only part of a character (the stem of an "i") or a character with the
// first strokes of the next one must not win that choice. Such groups,
// formed from the training samples as the dialog forms them, become records
// of kind 9 (excluded from recognition), which the dialog scores 10000: a
// group nearer to one of them than to every character record is left out of
// the choice.
//
// A record is kept only where it catches more of those groups than it takes
// whole characters of the training writers away from their own records.
#pragma once

#include <cstdint>
#include <vector>

#include "recognizer/norvel_core.h"
#include "tools/tablebuilder/corpus.h"

namespace inkset {

struct RejectOptions {
  int minStrokes = 2;             // groups of one stroke are too often whole characters
  int maxStrokes = 6;             // the dialog's groups have at most six strokes
  double gapLo = 0.3, gapHi = 1.0;  // gaps between neighbours, in character heights
  double dangerUnit = 700;        // groups the character records score under this per stroke
  int maxGroups = 10000;          // per stroke count, of each kind (groups, whole characters)
  double prototypesPerRoot = 2.0;
  int maxPrototypes = 800;        // per stroke count
  double harmWeight = 10;         // a kept record catches more than this x the characters it takes
  int minCaught = 5;
  // A whole character counts as taken already when a record comes this close
  // to its own records' distance: new writers lie farther from those than the
  // training writers do.
  double takeMargin = 1.5;
  uint64_t seed = 1;
};

struct RejectRecord {
  uint16_t code = 0;  // what the character records answer for its groups
  std::vector<int16_t> features;
  int caught = 0, taken = 0;
};

struct RejectReport {
  long groups = 0;      // groups formed
  long dangerous = 0;   // of them scored under dangerUnit per stroke
  std::vector<int> kept, dropped;  // per stroke count 1..maxStrokes (index k - 1)
};

// The records per stroke count (index k - 1), from the prepared training
// samples and the tables of character records alone.
std::vector<std::vector<RejectRecord>> BuildRejects(const std::vector<Prepared>& prepared,
                                                    const norvel::PatternTables& characters,
                                                    const RejectOptions& o, RejectReport& report);

}  // namespace inkset
