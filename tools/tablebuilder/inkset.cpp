/*
 * Turns text files of handwriting into strokes and strokes into integer pen records.
 * ReadSampleFile hands its lines to ParseSampleLine; the strokes can then be scaled or jittered as
 * floating-point coordinates, which has to happen before ToPenRecords rounds them, and InkLine
 * sets finished records side by side. Separate helpers map class and result codes onto common
 * forms and split writers by hash. Nothing is remembered between calls: the random generator and
 * the read report belong to the caller.
 */
#include "tools/tablebuilder/inkset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace inkset {
namespace {

// Empty fields are kept, so column numbers stay fixed: "a", two tabs and "b" give three parts with
// an empty one in the middle. Empty text gives one empty part.
std::vector<std::string> SplitOn(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Parses a decimal integer that fills the whole of text.
bool ParseInt(const char* begin, const char* end, long& value) {
  // On failure value is left untouched, which lets callers preset a default.
  if (begin == end) return false;
  bool negative = false;
  if (*begin == '-') {
    negative = true;
    ++begin;
    if (begin == end) return false;
  }
  long v = 0;
  for (const char* p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps the next step within a 32-bit long: from at most 100000000 it
    // can reach only 1000000009.
    if (v > 100000000) return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

bool ReadClasses(const std::string& path, std::vector<InkClass>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  long number = 0;
  // Earlier contents go at once; after a failure further down, out holds the rows accepted up to
  // then.
  out.clear();
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) continue;  // header
    // The file is opened in binary mode, so a Windows line end leaves its carriage return here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto f = SplitOn(line, '\t');
    if (f.size() < 3 || f[0].empty()) {
      error = path + ":" + std::to_string(number) + ": expected char, cp932 and band";
      return false;
    }
    InkClass c;
    c.ch = f[0];
    char* end = nullptr;
    unsigned long code = std::strtoul(f[1].c_str(), &end, 16);
    // The test on end rejects trailing characters after the hexadecimal digits, and the upper
    // limit makes the cast to 16 bits lossless.
    if (f[1].empty() || *end != '\0' || code == 0 || code > 0xFFFF) {
      error = path + ":" + std::to_string(number) + ": bad cp932 code '" + f[1] + "'";
      return false;
    }
    c.cp932 = static_cast<uint16_t>(code);
    long band = 0;
    if (!ParseInt(f[2].data(), f[2].data() + f[2].size(), band) || band < 0 || band > 4) {
      error = path + ":" + std::to_string(number) + ": bad band '" + f[2] + "'";
      return false;
    }
    c.band = static_cast<int>(band);
    long dev = 0;
    // The fifth column is optional: when it is absent or not a number, dev stays 0 and the row is
    // still accepted.
    if (f.size() > 4) ParseInt(f[4].data(), f[4].data() + f[4].size(), dev);
    c.dev = static_cast<int>(dev);
    out.push_back(c);
  }
  if (out.empty()) {
    error = path + ": no classes";
    return false;
  }
  return true;
}

bool ParseSampleLine(const std::string& line, Sample& s, std::string& error) {
  size_t t1 = line.find('\t');
  // A missing first tab passes npos on to t2, so the one test below covers both tabs.
  size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
  if (t2 == std::string::npos) {
    error = "expected three tab-separated fields";
    return false;
  }
  if (line.find('\t', t2 + 1) != std::string::npos) {
    error = "more than three fields";
    return false;
  }
  s.ch = line.substr(0, t1);
  s.writer = line.substr(t1 + 1, t2 - t1 - 1);
  if (s.ch.empty()) {
    error = "empty character";
    return false;
  }
  s.strokes.clear();
  const char* p = line.data() + t2 + 1;
  const char* end = line.data() + line.size();
  if (p == end) {
    error = "no points";
    return false;
  }
  Stroke stroke;
  // The loop is left through the break or a return. "3 4,5 6;7 8" gives a stroke of two points,
  // then a stroke of one.
  while (p <= end) {
    // One point "x y", ended by ',' (next point), ';' (next stroke) or the end.
    const char* q = p;
    while (q < end && *q != ',' && *q != ';') ++q;
    const char* space = std::find(p, q, ' ');
    long x = 0, y = 0;
    // The test for a missing space must come first, because space + 1 would otherwise lie beyond
    // q. Exactly one space is allowed, as ParseInt refuses a leading blank.
    if (space == q || !ParseInt(p, space, x) || !ParseInt(space + 1, q, y)) {
      error = "bad point '" + std::string(p, q) + "'";
      return false;
    }
    stroke.push_back({static_cast<double>(x), static_cast<double>(y)});
    if (q == end || *q == ';') {
      s.strokes.push_back(std::move(stroke));
      stroke.clear();
    }
    if (q == end) break;
    p = q + 1;
    // Without this test "1 2;" would go round again and be reported as an empty bad point.
    if (p == end) {
      error = "line ends in a separator";
      return false;
    }
  }
  return true;
}

bool ReadSampleFile(const std::string& path, const std::string& source,
                    const std::map<std::string, int>& known, std::vector<Sample>& out,
                    ReadReport& report, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  // One Sample serves all lines. A failed parse may leave it half filled, but it is copied to out
  // only after success, and the parser clears the strokes first.
  Sample s;
  while (std::getline(in, line)) {
    ++report.lines;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;  // blank lines and comments
    std::string why;
    if (!ParseSampleLine(line, s, why)) {
      if (report.badLines == 0)
        report.firstBad = path + ":" + std::to_string(report.lines) + ": " + why;
      ++report.badLines;
      continue;
    }
    if (!known.empty() && !known.count(s.ch)) {
      ++report.unknownChars;
      continue;
    }
    s.source = source;
    out.push_back(s);
    ++report.samples;
  }
  return true;
}

uint64_t StableHash(const std::string& text) {
  uint64_t h = 14695981039346656037ULL;  // FNV-1a offset basis
  // Bytes are read as unsigned: a signed char would extend the sign of UTF-8 bytes and make the
  // hash depend on the platform. The multiplication wraps modulo 2^64 by design of the hash.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string WriterKey(const std::string& writer) {
  // Ids with this prefix stay whole even if they contain a slash. Otherwise only the part up to
  // the first slash is cut, so "a/b/c" gives "b/c".
  if (writer.rfind("sample:", 0) == 0) return writer;
  size_t slash = writer.find('/');
  return slash == std::string::npos ? writer : writer.substr(slash + 1);
}

bool InHeldOutShare(const std::string& writer, int percent, const std::string& salt) {
  // The remainder runs from 0 to 99, so 0 percent selects nobody and 100 everybody. With the same
  // salt, a larger percentage keeps the writers already selected and adds others.
  return static_cast<int>(StableHash(salt + WriterKey(writer)) % 100) < percent;
}

namespace {
bool CaseAmbiguous(char lower) {
  return std::string("ckopsvwxz").find(lower) != std::string::npos;
}
}  // namespace

// Half-width "c" (0x63) and full-width "c" (0x8283) both become 0x8262, while "a" becomes 0x8281.
// Half-width digits and capitals pass unchanged here, unlike in CanonicalAnswer.
uint16_t TableCode(const InkClass& c) {
  uint16_t code = c.cp932;
  if (code >= 'a' && code <= 'z') {
    char lower = static_cast<char>(code);
    if (CaseAmbiguous(lower)) return static_cast<uint16_t>(0x8260 + (lower - 'a'));
    return static_cast<uint16_t>(0x8281 + (lower - 'a'));
  }
  if (code >= 0x8281 && code <= 0x829A) {
    char lower = static_cast<char>('a' + (code - 0x8281));
    if (CaseAmbiguous(lower)) return static_cast<uint16_t>(0x8260 + (lower - 'a'));
  }
  return code;
}

uint16_t CanonicalAnswer(uint16_t code) {
  if (code >= '0' && code <= '9') return static_cast<uint16_t>(0x824F + (code - '0'));
  if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(0x8260 + (code - 'A'));
  // Small letters are only widened here and fall through to the next test: "k" goes from 0x6B to
  // 0x828B and then to the capital 0x826A. Folding a folded code again changes nothing.
  if (code >= 'a' && code <= 'z') code = static_cast<uint16_t>(0x8281 + (code - 'a'));
  if (code >= 0x8281 && code <= 0x829A) {
    char lower = static_cast<char>('a' + (code - 0x8281));
    if (CaseAmbiguous(lower)) return static_cast<uint16_t>(0x8260 + (lower - 'a'));
  }
  return code;
}

uint16_t ResultNameCode(const norvel::RecognitionResult& r) {
  // The casts keep a lead byte of 0x80 or more from turning negative before the shift. A zero
  // second byte marks a one-byte character.
  auto b0 = static_cast<unsigned char>(r.Name[0]), b1 = static_cast<unsigned char>(r.Name[1]);
  return b1 ? static_cast<uint16_t>(b0 << 8 | b1) : b0;
}

std::string CodeText(const std::vector<InkClass>& classes, uint16_t code) {
  for (const auto& c : classes)
    if (c.cp932 == code) return c.ch;
  char buf[16];
  std::snprintf(buf, sizeof buf, "<%04X>", code);
  return buf;
}

bool ToPenRecords(const std::vector<Stroke>& strokes, std::vector<Pen>& out, size_t maxPoints) {
  out.clear();
  Box b = BoundsOf(strokes);
  long ox = std::lround(b.minX), oy = std::lround(b.minY);
  for (const Stroke& s : strokes) {
    if (s.empty()) continue;
    size_t first = out.size();
    long lx = 0, ly = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      long x = std::lround(s[i].x) - ox, y = std::lround(s[i].y) - oy;
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      // Ink wider or taller than this is refused too, which keeps the casts to int16_t below in
      // range.
      if (x > 30000 || y > 30000) return false;
      // The size test protects a stroke's first point: lx and ly start at 0, so a stroke beginning
      // at (0, 0) would otherwise lose its pen-down record.
      if (out.size() > first && x == lx && y == ly) continue;
      out.push_back({static_cast<int16_t>(out.size() == first ? 1 : 2), static_cast<int16_t>(x),
                     static_cast<int16_t>(y)});
      lx = x;
      ly = y;
    }
    // A stroke of one point therefore yields two records, down and up at the same place.
    out.push_back({3, static_cast<int16_t>(lx), static_cast<int16_t>(ly)});
    if (out.size() > maxPoints) return false;
  }
  return !out.empty();
}

namespace {

// Offsets a sample's pen records into one ink window.
void Append(std::vector<Pen>& ink, const std::vector<Pen>& pen, int dx, int dy) {
  for (const Pen& p : pen)
    ink.push_back({p.code, static_cast<int16_t>(p.x + dx), static_cast<int16_t>(p.y + dy)});
}

// Counts pixel rows inclusively: y from 0 to 9 is a height of 10.
int Height(const std::vector<Pen>& pen) {
  int lo = 32767, hi = -32767;
  for (const Pen& p : pen) lo = std::min<int>(lo, p.y), hi = std::max<int>(hi, p.y);
  return pen.empty() ? 0 : hi - lo + 1;
}

int Width(const std::vector<Pen>& pen) {
  int lo = 32767, hi = -32767;
  for (const Pen& p : pen) lo = std::min<int>(lo, p.x), hi = std::max<int>(hi, p.x);
  return pen.empty() ? 0 : hi - lo + 1;
}

}  // namespace

std::vector<Pen> InkLine(const std::vector<const std::vector<Pen>*>& chars, double gap,
                         std::vector<int>* ends) {
  std::vector<Pen> ink;
  int line = 0;
  for (const auto* pen : chars) line = std::max(line, Height(*pen));
  int x = 0, prevHeight = 0;
  for (const auto* pen : chars) {
    int h = Height(*pen);
    // With gap 0.5, a first character 20 wide and 40 high and a second 60 high, the second starts
    // at 20 + 30 = 50, and the first is lowered by 10 to be centred.
    if (!ink.empty()) x += static_cast<int>(std::lround(gap * std::max(h, prevHeight)));
    Append(ink, *pen, x, (line - h) / 2);
    x += Width(*pen);
    prevHeight = h;
    // Ends are running totals over the whole line: characters of 12 and 8 records append 12 and
    // 20.
    if (ends) ends->push_back(static_cast<int>(ink.size()));
  }
  return ink;
}

Box BoundsOf(const std::vector<Stroke>& strokes) {
  Box b;
  bool any = false;
  for (const Stroke& s : strokes)
    for (const Point& p : s) {
      // The first point seeds the box; starting from zeros would stretch it to the origin. Without
      // points the box stays all zero.
      if (!any) {
        b = {p.x, p.y, p.x, p.y};
        any = true;
      }
      b.minX = std::min(b.minX, p.x);
      b.minY = std::min(b.minY, p.y);
      b.maxX = std::max(b.maxX, p.x);
      b.maxY = std::max(b.maxY, p.y);
    }
  return b;
}

std::vector<Stroke> Scaled(const std::vector<Stroke>& strokes, double factor) {
  std::vector<Stroke> out = strokes;
  for (Stroke& s : out)
    for (Point& p : s) {
      p.x *= factor;
      p.y *= factor;
    }
  return out;
}

namespace {

// Points along a polyline at arc-length spacing that drifts between the two
// limits, so that the pen seems to speed up and slow down.
Stroke Resampled(const Stroke& s, std::mt19937_64& rng, double lo, double hi) {
  if (s.size() < 2) return s;
  std::uniform_real_distribution<double> u(0, 1);
  // The spacing follows a sine wave, advancing 0.05 to 0.2 of a cycle per point put out, so one
  // swing takes about 5 to 20 points.
  double phase = u(rng) * 6.283, rate = 0.05 + 0.15 * u(rng);
  Stroke out{s.front()};
  double travelled = 0;
  double next = lo + (hi - lo) * (0.5 + 0.5 * std::sin(phase));
  for (size_t i = 1; i < s.size(); ++i) {
    Point a = s[i - 1], b = s[i];
    double len = std::hypot(b.x - a.x, b.y - a.y);
    double at = 0;
    // The distance since the last output point carries over corners: at a steady spacing of 2, two
    // segments of length 3 give points at 2, 4 and 6. The test on len avoids dividing by zero at
    // repeated points, and the spacing must be above zero for the loop to advance.
    while (len > 0 && travelled + (len - at) >= next) {
      at += next - travelled;
      travelled = 0;
      double f = at / len;
      out.push_back({a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
      phase += rate * 6.283;
      next = lo + (hi - lo) * (0.5 + 0.5 * std::sin(phase));
    }
    travelled += len - at;
  }
  // The true end of the stroke is kept, even if the last step is shorter than the spacing.
  if (std::hypot(out.back().x - s.back().x, out.back().y - s.back().y) > 1e-9)
    out.push_back(s.back());
  return out;
}

}  // namespace

std::vector<Stroke> Jittered(const std::vector<Stroke>& strokes, std::mt19937_64& rng,
                             const JitterParams& p) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::normal_distribution<double> n(0, 1);
  // One map is drawn for the whole character and applied about the centre of its box, so the
  // strokes keep their places relative to each other. The order of the draws matters: changing it
  // changes the result for a given seed.
  double a = p.rotation * u(rng), sh = p.shear * u(rng);
  double sx = 1 + p.scale * u(rng), sy = 1 + p.scale * u(rng);
  double ca = std::cos(a), sa = std::sin(a);
  Box b = BoundsOf(strokes);
  double cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;
  double size = std::max(b.Width(), b.Height());
  // Small marks get proportionally small spacing and noise, so that a dot
  // stays a dot.
  double scaleDown = std::clamp(size / 40.0, 0.15, 1.0);
  std::vector<Stroke> out;
  for (const Stroke& s : strokes) {
    Stroke t;
    for (const Point& q : s) {
      double x = (q.x - cx) * sx, y = (q.y - cy) * sy;
      x += sh * y;
      t.push_back({cx + ca * x - sa * y, cy + sa * x + ca * y});
    }
    // A mark 10 pixels across has a scaleDown of 0.25, so the default spacing runs from 0.25 to
    // 0.875 pixels. Noise follows resampling, so it does not affect the spacing measured along the
    // stroke.
    t = Resampled(t, rng, p.minSpacing * scaleDown, p.maxSpacing * scaleDown);
    for (Point& q : t) {
      q.x += n(rng) * p.noise * scaleDown;
      q.y += n(rng) * p.noise * scaleDown;
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace inkset
