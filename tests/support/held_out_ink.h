// The handwriting the shipped tables are checked and timed on: the data
// samples of the writers the table builder's accuracy test holds out (or,
// without the handwriting data, our own stroke templates), with their pen
// points kept.
#pragma once
#include <string>
#include <vector>

#include "tools/tablebuilder/corpus.h"

namespace inktest_support {

// Reads the handwriting data and the stroke templates of the source tree.
inline bool LoadShippedCorpus(inkset::Corpus& corpus, std::string& error) {
  return inkset::LoadCorpus({VELMORA_INK_DATA_DIR, VELMORA_SOURCE_DIR "/resources/inktemplates"}, corpus, error);
}

// At most 12 samples a class of the held-out writers, prepared with the pen
// points kept.
inline std::vector<inkset::Prepared> HeldOutSamples(const inkset::Corpus& corpus) {
  inkset::Selection sel;
  sel.heldOutPercent = corpus.haveData ? 20 : 0;
  sel.heldOutSide = true;
  sel.maxPerClass = 12;
  inkset::PrepareJob job;
  job.indexes = inkset::Select(corpus, sel);
  job.keepPen = true;
  long refused = 0;
  return inkset::PrepareSamples(corpus, job, &refused);
}

}  // namespace inktest_support
