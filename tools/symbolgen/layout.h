// A small box layout for the extended symbols: glyphs measured by the
// font-window renderer, put in rows, with scripts, fractions, roots, limits
// and brackets; the result is the element list of a symbol file.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fontwin/draw_list.h"
#include "ground/font_records.h"

namespace symbolgen {

enum class Face { Mincho, Gothic, Times, TimesItalic };

// One laid-out part: its size, the row of its middle (rows line up on it) and
// how it puts its elements at a position.
struct Node {
  int w = 0, h = 0, mid = 0;
  std::function<void(int x, int y, std::vector<std::vector<std::uint8_t>>& out)> emit;
};
using N = std::shared_ptr<Node>;

// Draws the text of t on the glyph surface (which must exist) as the
// renderer draws a character element, and gives its ink box (also left in
// MarginX, MarginY, BoxW, BoxH).
velmora::GlyphBox Measure(const velmora::TextElement& t);

N Text(const std::string& utf8, float size, Face face);
N Row(std::vector<N> parts, int gap = 2);
N Sup(N base, N script);
N Sub(N base, N script);
N SubSup(N base, N sub, N sup);
N Frac(N num, N den);
N Sqrt(N body);
N Root(N index, N body);             // an n-th root: the index above the hook
N Over(N body, N accent);            // an accent centred above
N Under(N body, N below);            // a part centred below (lim, limits)
N Limits(N op, N lower, N upper);    // limits centred above and below
N IntLimits(N op, N lower, N upper); // limits at the right, bottom and top
N Bars(N body);                      // |body|
N Brackets(N body);                  // [body]
N Grid(std::vector<std::vector<N>> rows, int gapX = 10, int gapY = 4);
N HBar(int w, int thickness);
N Space(int w);

// The symbol file of one laid-out symbol (version 1, origin 4, black on
// white), its content the extent of its element boxes.
std::vector<std::uint8_t> SymbolFile(const N& root, const std::string& name);

}  // namespace symbolgen
