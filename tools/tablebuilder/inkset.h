// Handwriting samples for the pattern-table builder and the evaluation:
// reading the sample files and the class list, the writer split, the codes the
// tables store, scaling to drawing-window pixels and jitter.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "recognizer/norvel.h"

namespace inkset {

struct Point {
  double x = 0;
  double y = 0;
};
using Stroke = std::vector<Point>;

// One handwritten character: its label, who wrote it and its strokes in
// writing order (coordinates y down, in the source's own units).
struct Sample {
  std::string ch;      // the target character, UTF-8
  std::string writer;  // writer id as the file gives it
  std::string source;  // "unipen", "detexify", "template", ...
  std::vector<Stroke> strokes;
};

// One row of the class list.
struct InkClass {
  std::string ch;      // UTF-8
  uint16_t cp932 = 0;  // code page 932 code, lead byte high
  int band = 0;        // palette band 0..4
  int dev = 0;         // samples in the development split
};

struct ReadReport {
  long lines = 0;
  long samples = 0;
  long badLines = 0;      // malformed lines that were skipped
  long unknownChars = 0;  // lines whose character is not in the class list
  std::string firstBad;   // description of the first malformed line
};

// Reads the class list (UTF-8, one header line, then char cp932 band ...).
// Returns false with a message in error when the file is missing or malformed.
bool ReadClasses(const std::string& path, std::vector<InkClass>& out, std::string& error);

// Parses one sample line "char<TAB>writer<TAB>x y,x y;x y,..." into s.
// Returns false when the line is malformed (error says why).
bool ParseSampleLine(const std::string& line, Sample& s, std::string& error);

// Reads a whole sample file. Malformed lines are skipped and counted; lines
// whose character is not listed in known (when known is not empty) are
// skipped and counted too. Returns false only when the file cannot be read.
bool ReadSampleFile(const std::string& path, const std::string& source,
                    const std::map<std::string, int>& known, std::vector<Sample>& out,
                    ReadReport& report, std::string& error);

// Stable 64-bit FNV-1a hash; the same on every platform and run.
uint64_t StableHash(const std::string& text);

// The part of a writer id that names the person: for "<contributor>/<id>" the
// id, so that one writer filed under two contributors lands on one side.
std::string WriterKey(const std::string& writer);

// True when the writer falls into the held-out share (0..100 percent) of the
// split with the given salt.
bool InHeldOutShare(const std::string& writer, int percent, const std::string& salt);

// Code the pattern tables store for a class: small letters a-z go under the
// full-width small letter, except the nine case-ambiguous letters
// c k o p s v w x z, which go under their full-width capital (the dialog's
// lowercase option lowers them again). Every other class keeps its code.
uint16_t TableCode(const InkClass& c);

// Folds a recognised code onto the answer the program shows: half-width and
// full-width letters and digits written alike are one answer, and the nine
// case-ambiguous letters are one answer with their capitals.
uint16_t CanonicalAnswer(uint16_t code);

// The code of a result record's character (lead byte high; one byte below 0x100).
uint16_t ResultNameCode(const norvel::RecognitionResult& r);

// UTF-8 text of a code page 932 code of the class list (for reports).
std::string CodeText(const std::vector<InkClass>& classes, uint16_t code);

// Point record as the library receives it: pen code 1 down, 2 move, 3 up.
using Pen = norvel::PenPoint;

// Turns strokes in pixel coordinates into pen records: rounded to whole
// pixels, consecutive repeats dropped, each stroke ended by a pen-up record
// that repeats its last point, the whole ink shifted to start at (0, 0).
// Returns false when the result would exceed maxPoints records or the ink
// has no point.
bool ToPenRecords(const std::vector<Stroke>& strokes, std::vector<Pen>& out,
                  size_t maxPoints = 3001);

// Characters (pen records from (0, 0) each) side by side on one line of an
// ink window: each centred on the line, a gap of `gap` times the taller of
// two neighbours between them. ends receives the record where each ends.
std::vector<Pen> InkLine(const std::vector<const std::vector<Pen>*>& chars, double gap,
                         std::vector<int>* ends);

// Bounding box of strokes.
struct Box {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  double Width() const { return maxX - minX; }
  double Height() const { return maxY - minY; }
};
Box BoundsOf(const std::vector<Stroke>& strokes);

// Multiplies every coordinate by factor.
std::vector<Stroke> Scaled(const std::vector<Stroke>& strokes, double factor);

// Jitter of a sample in pixel coordinates: a random affine map (rotation,
// shear, independent x and y scale), a new pen speed (points resampled along
// each stroke at a varying spacing) and point noise.
struct JitterParams {
  double rotation = 0.10;     // radians, either way
  double shear = 0.12;        // either way
  double scale = 0.12;        // relative, either way, x and y apart
  double minSpacing = 1.0;    // pixels between resampled points
  double maxSpacing = 3.5;
  double noise = 0.45;        // pixels, standard deviation
};
std::vector<Stroke> Jittered(const std::vector<Stroke>& strokes, std::mt19937_64& rng,
                             const JitterParams& p = {});

}  // namespace inkset
