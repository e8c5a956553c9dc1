// Sizes at which samples are drawn in the drawing window. The recogniser's
// dot test works on absolute pixel sizes, so every sample is brought to the
// size a user would draw it at: a symbol about 40 to 80 px tall, small marks
// such as "・" and "、" small.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/tablebuilder/inkset.h"

namespace inkset {

// Range of the longer side, in pixels, for a character whose source gives no
// absolute size.
struct SizeRange {
  double lo = 40;
  double hi = 80;
};
SizeRange NominalSize(const std::string& ch);

// Scale model of the sources. UNIPEN keeps the writers' own relative sizes
// (a comma stays small beside a digit): each contributor's median digit and
// capital is brought to ReferencePx. Sources whose samples are normalised
// per sample (Detexify, our templates) are drawn at NominalSize.
class DrawingScale {
 public:
  static constexpr double ReferencePx = 60.0;

  // Learns the contributor references from the samples of size-keeping
  // sources ("unipen").
  void Learn(const std::vector<Sample>& samples, const std::vector<InkClass>& classes);

  // The sample in drawing-window pixels. variation in [0, 1) picks the size
  // within the allowed spread (deterministic per sample when the caller
  // derives it from a hash).
  std::vector<Stroke> ToPixels(const Sample& s, double variation) const;

  // Contributor of a writer id "<contributor>/<id>".
  static std::string Contributor(const std::string& writer);

 private:
  std::map<std::string, double> reference_;  // contributor -> median size in its units
  double fallback_ = 0;
};

// A number in [0, 1) derived from a text, for per-sample choices that must
// be the same on every run.
double StableFraction(const std::string& text);

}  // namespace inkset
