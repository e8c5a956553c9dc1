// The 64 entries of the extended-symbol library, in palette order (8 rows of
// 8): integrals, sums and limits, roots, fractions and derivatives, scripts,
// vectors and arrows, sets and logic, brackets and matrices, geometry and
// relations, physics and chemistry.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "tools/symbolgen/layout.h"
#include "tools/symbolgen/symbolgen.h"

namespace symbolgen {

namespace {

// Font sizes in pixels; a root's index is set smaller than a script.
constexpr float kBig = 34, kMain = 24, kScript = 15, kIndex = 10;

// Every font size of the entry being built is multiplied by this.
float g_scale = 1.0f;

// The scale is read when these run, so an entry must be built after g_scale is set. Only type is
// scaled: gaps, bar thicknesses and spaces keep their pixels.
N M(const char* s, float size = kMain) { return Text(s, size * g_scale, Face::Mincho); }
N I(const char* s, float size = kMain) { return Text(s, size * g_scale, Face::TimesItalic); }
N R(const char* s, float size = kMain) { return Text(s, size * g_scale, Face::Times); }
N Is(const char* s) { return I(s, kScript); }
N Rs(const char* s) { return R(s, kScript); }
N Ms(const char* s) { return M(s, kScript); }

// A builder is kept instead of a finished node because BuildLibrary may lay the same entry out
// several times at different scales.
struct Def {
  const char* name;
  std::function<N()> build;
};

// The order of the add calls is the order of the library: it decides the EXT number, the index
// slot and the palette tile. Inserting an entry in the middle moves all later ones, and the index
// and the palette have room for 64.
std::vector<Def> Definitions() {
  std::vector<Def> d;
  auto add = [&d](const char* name, std::function<N()> build) { d.push_back({name, std::move(build)}); };
  // Row 1: integrals.
  add("∫_a^b f(x)dx", [] { return Row({IntLimits(M("∫", kBig), Is("a"), Is("b")), I("f"), R("("), I("x"), R(")"), I("dx")}); });
  add("∫_0^∞", [] { return IntLimits(M("∫", kBig), Rs("0"), Ms("∞")); });
  add("∬_D", [] { return Sub(M("∬", kBig), Is("D")); });
  add("∮_C", [] { return Sub(M("∮", kBig), Is("C")); });
  // The negative gap lets each sign reach 4 pixels into the box of the one before it, since the
  // slanted strokes leave the corners empty.
  add("∫∫∫", [] { return Row({M("∫", kBig), M("∫", kBig), M("∫", kBig)}, -4); });
  add("∫_0^1 x^2 dx", [] { return Row({IntLimits(M("∫", kBig), Rs("0"), Rs("1")), Sup(I("x"), Rs("2")), I("dx")}); });
  add("∂/∂x", [] { return Frac(M("∂"), Row({M("∂"), I("x")})); });
  add("d/dx", [] { return Frac(I("d"), I("dx")); });
  // Row 2: sums, products, limits.
  add("Σ_{i=1}^n", [] { return Limits(M("∑", kBig), Row({Is("i"), Rs("="), Rs("1")}, 1), Is("n")); });
  add("Σ_{k=0}^∞ a_k", [] { return Row({Limits(M("∑", kBig), Row({Is("k"), Rs("="), Rs("0")}, 1), Ms("∞")), Sub(I("a"), Is("k"))}); });
  add("Π_{i=1}^n", [] { return Limits(M("Π", kBig), Row({Is("i"), Rs("="), Rs("1")}, 1), Is("n")); });
  add("lim_{x→0}", [] { return Under(R("lim"), Row({Is("x"), Ms("→"), Rs("0")}, 1)); });
  add("lim_{n→∞}", [] { return Under(R("lim"), Row({Is("n"), Ms("→"), Ms("∞")}, 1)); });
  add("dy/dx", [] { return Frac(I("dy"), I("dx")); });
  add("d²y/dx²", [] { return Frac(Row({Sup(I("d"), Rs("2")), I("y")}, 1), Row({I("dx"), Rs("2")}, 1)); });
  add("f'(x)", [] { return Row({Sup(I("f"), M("′", 18)), R("("), I("x"), R(")")}, 1); });
  // Row 3: roots and fractions.
  add("√x", [] { return Sqrt(I("x")); });
  add("√(a+b)", [] { return Sqrt(Row({I("a"), R("+"), I("b")})); });
  add("√(x²+y²)", [] { return Sqrt(Row({Sup(I("x"), Rs("2")), R("+"), Sup(I("y"), Rs("2"))})); });
  // The index uses kIndex, so that it needs to move the root sign as little as possible.
  add("∛x", [] { return Root(R("3", kIndex), I("x")); });
  add("a/b", [] { return Frac(I("a"), I("b")); });
  add("1/2", [] { return Frac(R("1"), R("2")); });
  add("1/(1+x)", [] { return Frac(R("1"), Row({R("1"), R("+"), I("x")})); });
  add("(a+b)/c", [] { return Frac(Row({I("a"), R("+"), I("b")}), I("c")); });
  // Row 4: scripts.
  add("x²", [] { return Sup(I("x", 30), R("2", 18)); });
  add("x³", [] { return Sup(I("x", 30), R("3", 18)); });
  add("e^x", [] { return Sup(I("e", 30), I("x", 18)); });
  add("aₙ", [] { return Sub(I("a", 30), I("n", 18)); });
  add("x_i", [] { return Sub(I("x", 30), I("i", 18)); });
  add("a_{n+1}", [] { return Sub(I("a", 30), Row({Is("n"), Rs("+"), Rs("1")}, 1)); });
  add("x_i^2", [] { return SubSup(I("x", 30), I("i", 18), R("2", 18)); });
  add("log₂x", [] { return Row({Sub(R("log"), Rs("2")), I("x")}); });
  // Row 5: vectors, arrows, logic.
  add("vector a", [] { return Over(I("a", 30), M("→", 20)); });
  add("vector AB", [] { return Over(Row({I("A"), I("B")}, 1), M("→", 20)); });
  // The bar is 14 pixels long at every scale, unlike the letter below it; Over centres the
  // narrower of the two.
  add("x̄", [] { return Over(I("x", 30), HBar(14, 2)); });
  add("f: A→B", [] { return Row({I("f"), R(":"), I("A"), M("→"), I("B")}); });
  add("p⇒q", [] { return Row({I("p"), M("⇒"), I("q")}); });
  add("p⇔q", [] { return Row({I("p"), M("⇔"), I("q")}); });
  // With the row's gap of 2 on both sides of the space, x and ∃ stand 2 + 4 + 2 = 8 pixels apart.
  add("∀x ∃y", [] { return Row({M("∀"), I("x"), Space(4), M("∃"), I("y")}); });
  // Two rows of one cell each, so the formulas are stacked and the shorter one is centred under or
  // over the longer.
  add("p∧q, ¬p∨q", [] { return Grid({{Row({I("p"), M("∧"), I("q")})}, {Row({M("¬"), I("p"), M("∨"), I("q")})}}); });
  // Row 6: sets, brackets, matrices.
  add("A∪B", [] { return Row({I("A"), M("∪"), I("B")}); });
  add("A∩B", [] { return Row({I("A"), M("∩"), I("B")}); });
  add("x∈A", [] { return Row({I("x"), M("∈"), I("A")}); });
  add("A⊂B", [] { return Row({I("A"), M("⊂"), I("B")}); });
  add("|x|", [] { return Bars(I("x", 30)); });
  add("2x2 matrix", [] { return Brackets(Grid({{I("a"), I("b")}, {I("c"), I("d")}})); });
  add("determinant", [] { return Bars(Grid({{I("a"), I("b")}, {I("c"), I("d")}})); });
  // With a single column the gapX of 0 never comes into play; the gapY of 2 sets the rows closer
  // than the default 4.
  add("column vector", [] { return Brackets(Grid({{I("x")}, {I("y")}, {I("z")}}, 0, 2)); });
  // Row 7: geometry and relations.
  add("∠ABC", [] { return Row({M("∠"), I("A"), I("B"), I("C")}, 1); });
  add("△ABC", [] { return Row({M("△"), I("A"), I("B"), I("C")}, 1); });
  add("AB⊥CD", [] { return Row({I("AB"), M("⊥"), I("CD")}); });
  add("l∥m", [] { return Row({I("l"), M("∥"), I("m")}); });
  add("a≡b", [] { return Row({I("a"), M("≡"), I("b")}); });
  add("x≒y", [] { return Row({I("x"), M("≒"), I("y")}); });
  add("x≦y", [] { return Row({I("x"), M("≦"), I("y")}); });
  add("±√(b²−4ac)", [] { return Row({M("±"), Sqrt(Row({Sup(I("b"), Rs("2")), M("－", 16), R("4"), I("ac")}, 1))}); });
  // Row 8: formulas of physics and chemistry.
  add("E=mc²", [] { return Row({I("E"), R("="), I("m"), Sup(I("c"), Rs("2"))}); });
  add("F=ma", [] { return Row({I("F"), R("="), I("ma")}); });
  add("H₂O", [] { return Row({Sub(R("H"), Rs("2")), R("O")}, 1); });
  add("CO₂", [] { return Row({R("C"), Sub(R("O"), Rs("2"))}, 1); });
  add("Δx", [] { return Row({M("Δ"), I("x")}, 1); });
  add("n!", [] { return Row({I("n", 30), R("!", 30)}, 1); });
  add("sin²θ", [] { return Row({Sup(R("sin"), Rs("2")), M("θ")}); });
  add("25℃", [] { return Row({R("25"), M("℃")}, 1); });
  return d;
}

}  // namespace

// Must run before BuildLibrary and the pictures. The display variable is replaced even if it is
// already set, so drawing does not depend on the caller's environment. The window indices are set
// after the resets, so that they hold whatever the resets leave.
void BeginDrawing() {
  setenv("VELMORA_DISPLAY", "headless", 1);
  velmora::ResetState();
  velmora::ResetRenderState();
  velmora::NextWinIdx = velmora::kFirstFontWin;
  velmora::CurWin = velmora::kFirstFontWin;
  velmora::TempBmpFile = "wkkk&oo1&.bmp";
}

std::vector<Entry> BuildLibrary() {
  velmora::CurWin = velmora::kFirstFontWin;
  velmora::WinRec[velmora::kFirstFontWin] = velmora::FontWindowRecord{};
  // Text measures its glyphs by drawing them, so the surface has to stand before the first builder
  // runs and until the last one is done.
  velmora::CreateGlyphSurface();
  std::vector<Entry> entries;
  for (const Def& d : Definitions()) {
    Entry e;
    e.name = d.name;
    char name[16];
    // The number is taken before the entry is appended, so names run from EXT00. The name is
    // stored in the symbol's record by SymbolFile.
    std::snprintf(name, sizeof name, "EXT%02d", static_cast<int>(entries.size()));
    // A symbol at least 53 pixels wide or high, so that it previews: a smaller
    // one is laid out again in larger type.
    g_scale = 1.0f;
    // A symbol is accepted from 56 pixels on but aimed at 58, since sizes are cut to whole pixels
    // and gaps do not grow, so a new layout can fall short of its aim. A side of 29 doubles the
    // scale and sets 24 pixel type at 48. The last of the four layouts is kept even if it is still
    // smaller.
    for (int tries = 0; tries < 4; ++tries) {
      e.bytes = SymbolFile(d.build(), name);
      // The size is read back from the bytes just made, so the test looks at the same content box
      // that a reader of the file gets.
      velmora::FontWindowRecord rec{};
      velmora::ReadRecordBytes(e.bytes.data(), e.bytes.size(), rec);
      const int side = std::max<int>(rec.States[0].ContentW, rec.States[0].ContentH);
      if (side >= 56) break;
      // The factors multiply up, because each round measures a layout already made at the current
      // scale. The lower bound of 1 keeps a side of zero out of the division.
      g_scale *= 58.0f / static_cast<float>(std::max(side, 1));
    }
    g_scale = 1.0f;
    entries.push_back(std::move(e));
  }
  velmora::FreeGlyphSurface();
  return entries;
}

// The symbols follow each other with no separator, so they can only be found through IndexBytes,
// which must be given the same entries in the same order.
std::vector<std::uint8_t> LibraryBytes(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out;
  for (const Entry& e : entries) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  return out;
}

// Each slot of 8 bytes holds an offset into LibraryBytes and a length. Symbols of 300 and 500
// bytes give the slots (0, 300) and (300, 500), the second stored as 2C 01 00 00 F4 01 00 00.
// Slots without an entry stay zero, and entries after the 64th get no slot.
std::vector<std::uint8_t> IndexBytes(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out(64 * 8, 0);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < entries.size() && i < 64; ++i) {
    const std::uint32_t len = static_cast<std::uint32_t>(entries[i].bytes.size());
    for (int b = 0; b < 4; ++b) {
      // Writing byte by byte, lowest first, makes the file little-endian on any machine.
      out[i * 8 + b] = static_cast<std::uint8_t>(offset >> (8 * b));
      out[i * 8 + 4 + b] = static_cast<std::uint8_t>(len >> (8 * b));
    }
    offset += len;
  }
  return out;
}

}  // namespace symbolgen
