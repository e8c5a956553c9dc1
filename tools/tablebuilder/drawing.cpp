/*
 * Decides how large each sample is drawn. Learn derives a reference size per contributor from the
 * "unipen" samples, plus a fallback from the median of those references; ToPixels scales such
 * samples by the reference and the others to the nominal range of their character. Before Learn
 * has run, "unipen" samples get the nominal range too.
 */
#include "tools/tablebuilder/drawing.h"

#include <algorithm>
#include <cmath>

namespace inkset {

SizeRange NominalSize(const std::string& ch) {
  static const std::map<std::string, SizeRange> small = {
      {"・", {3, 7}},    {"、", {4, 10}},   {"。", {6, 11}},   {"‥", {10, 20}},
      {"…", {16, 36}},   {"′", {10, 22}},   {"″", {10, 22}},   {"：", {14, 28}},
      {"＾", {12, 26}},  {"～", {24, 50}},  {"∴", {18, 36}},   {"∵", {18, 36}},
      {"≒", {30, 55}},   {"－", {25, 60}},  {"，", {8, 18}},   {"ο", {30, 60}},
  };
  auto it = small.find(ch);
  return it == small.end() ? SizeRange{} : it->second;
}

std::string DrawingScale::Contributor(const std::string& writer) {
  size_t slash = writer.find('/');
  return slash == std::string::npos ? std::string() : writer.substr(0, slash);
}

void DrawingScale::Learn(const std::vector<Sample>& samples, const std::vector<InkClass>& classes) {
  std::map<std::string, uint16_t> codeOf;
  for (const auto& c : classes) codeOf[c.ch] = c.cp932;
  std::map<std::string, std::vector<double>> sizes, all;
  for (const Sample& s : samples) {
    if (s.source != "unipen") continue;
    Box b = BoundsOf(s.strokes);
    double side = std::max(b.Width(), b.Height());
    if (side <= 0) continue;
    std::string who = Contributor(s.writer);
    all[who].push_back(side);
    uint16_t code = codeOf.count(s.ch) ? codeOf[s.ch] : 0;
    if (code >= 0x824F && code <= 0x8279) sizes[who].push_back(side);  // digits, capitals
  }
  auto median = [](std::vector<double> v) {
    // Takes the upper middle of an even count: 10, 20, 30, 40 gives 30. The vector must not be
    // empty; it is passed by value because nth_element reorders it.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  std::vector<double> refs;
  for (auto& [who, v] : all) {
    // Below 20 digits and capitals, the median over all characters, small marks included, is
    // raised by a quarter: 80 becomes 100.
    double r = sizes[who].size() >= 20 ? median(sizes[who]) : median(v) * 1.25;
    reference_[who] = r;
    refs.push_back(r);
  }
  fallback_ = refs.empty() ? 0 : median(refs);
}

std::vector<Stroke> DrawingScale::ToPixels(const Sample& s, double variation) const {
  Box b = BoundsOf(s.strokes);
  double side = std::max(b.Width(), b.Height());
  auto it = reference_.find(Contributor(s.writer));
  if (s.source == "unipen" && (it != reference_.end() || fallback_ > 0)) {
    double ref = it != reference_.end() ? it->second : fallback_;
    // Writers differ in how large they write: spread 0.8 to 1.25 around the
    // reference.
    double factor = ReferencePx / ref * (0.8 + 0.45 * variation);
    return Scaled(s.strokes, factor);
  }
  SizeRange r = NominalSize(s.ch);
  double target = r.lo + (r.hi - r.lo) * variation;
  // A single point has no extent to scale by; dividing by its side would give infinity.
  if (side <= 0) return s.strokes;
  return Scaled(s.strokes, target / side);
}

double StableFraction(const std::string& text) {
  // The shift leaves 53 bits, which a double holds exactly, so the largest quotient stays below 1.
  return static_cast<double>(StableHash(text) >> 11) / 9007199254740992.0;  // 2^53
}

}  // namespace inkset
