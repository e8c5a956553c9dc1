// The last stage: the report (report.cpp). The candidates of a matching come
// in, read only; the ranked result records go out.
#pragma once
#include <cstdint>
#include <vector>

#include "recognizer/norvel_core.h"
#include "recognizer/search.h"

namespace norvel {

// The ranking of the candidates, with buffers that grow with the candidate
// lists (to the largest of a table set, then no more).
class Reporter {
 public:
  // Sizes the buffers for the candidates of a table set.
  void Reserve(const PatternTables& t);
  // Writes the ranked records of the first c candidates (the ten of the
  // smallest Totals, or the codes of a symbol of several characters) and
  // returns the result value. Each reported candidate counts as the reported
  // mark in the later picks; the marks are the report's own, the candidates
  // stay as found. reference: each pick looked for anew among the
  // candidates, as the choice is defined; otherwise the ten picked at once.
  // Both give the same records.
  int Write(const MatchedCandidates& found, int c, RecognitionResult* results, bool reference);

 private:
  void Grow(int c);
  int PickSmallestTotals(const std::int32_t* totals, int c, int r, int* picks);
  int PlaceByRank(int n, int r, int* picks);

  std::vector<std::uint32_t> keys_;   // per candidate: Total << 16 | number, for the reported ten
  std::vector<std::uint32_t> ranks_;  // the ranks of such keys
  std::vector<std::int32_t> marked_;  // per candidate: its Total, or the mark once reported
};

// Code text of a character code: {hi, lo, 0, 0} or {lo, 0, 0, 0}.
void WriteCodeText(char* name, std::uint16_t code);

}  // namespace norvel
