/*
 * Builds formulas out of boxes and turns a finished one into the bytes of a symbol file. Each
 * builder works out its size and middle row at once from its children, and keeps a closure that
 * places the children when it is given a position. No element exists until SymbolFile calls the
 * root's emit at (0, 0), which runs down the tree and appends one byte record for each glyph, bar
 * or root sign. Text sizes come from drawing the glyph, so the glyph surface must exist while a
 * tree is built; emitting only writes out what was measured.
 */
#include "tools/symbolgen/layout.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "fontwin/draw_list.h"
#include "fontwin/lines.h"
#include "fontwin/render.h"
#include "fontwin/render_state.h"
#include "fontwin/scaling.h"
#include "fontwin/textplan.h"
#include "platform/core/cp932.h"

namespace symbolgen {

using namespace velmora;

namespace {

// The default thickness of everything that is not a character. Sqrt also counts it in its spacing,
// so a change here moves the body under the root sign too.
constexpr std::uint8_t kLineThickness = 2;

// The buffer starts zeroed and has the full element length; the header goes first and the text
// part directly behind it at kElementHeaderBytes.
std::vector<std::uint8_t> Element(const ElementHeader& h, const TextElement& t) {
  std::vector<std::uint8_t> e(kTextElementLength);
  WriteHeaderBytes(h, e.data());
  WriteTextBytes(t, e.data() + kElementHeaderBytes);
  return e;
}

// Mincho is the fall-through case of the face choice. The two Times faces take character set 0 and
// the two Japanese ones 128 (Shift-JIS), so face and character set must be changed together.
TextElement TextOf(const std::string& cp932, float size, Face face) {
  TextElement t{};
  SetTextField(t.Text, cp932);
  t.FontSize = size;
  const bool times = face == Face::Times || face == Face::TimesItalic;
  t.Italic = face == Face::TimesItalic ? 1 : 0;
  const std::string name = times ? "Times New Roman" : face == Face::Gothic ? "MS UI Gothic" : std::string(cp932::kMincho);
  SetTextField(t.Face, name);
  t.CharSet = times ? 0 : 128;
  return t;
}

// Positions and sizes are narrowed to the 16 bits of the file format, so a layout has to stay
// within that range. HBar and VBar replace the default thickness set here with their own.
ElementHeader Header(int x, int y, int w, int h, std::uint8_t kind) {
  ElementHeader hd{};
  hd.Type = kTypeText;
  hd.Length = kTextElementLength;
  hd.X = static_cast<std::int16_t>(x);
  hd.Y = static_cast<std::int16_t>(y);
  hd.W = static_cast<std::int16_t>(w);
  hd.H = static_cast<std::int16_t>(h);
  hd.Kind = kind;
  hd.Thickness = kind == kKindCharacter ? 0 : kLineThickness;
  return hd;
}

// The text part of a bar or root sign. Its font size stays 0, because the size of a line graphic
// is given by the header's box.
TextElement LineText(const char* symbolUtf8, const char* face) {
  TextElement t{};
  SetTextField(t.Text, vplat::Utf8ToCp932(symbolUtf8));
  SetTextField(t.Face, face);
  t.LineGraphic = 1;
  t.CharSet = 128;
  return t;
}

// The builders pass generic lambdas; converting them to the type of Node::emit fixes the type of
// out. They capture their children by value, so the shared pointers keep a whole tree alive as
// long as its root.
N Make(int w, int h, int mid, decltype(Node::emit) emit) {
  auto n = std::make_shared<Node>();
  n->w = w;
  n->h = h;
  n->mid = mid;
  n->emit = std::move(emit);
  return n;
}

}  // namespace

// The weight is settled before drawing because it depends on the text as well as on the font
// record. The size loses its fraction here: 16.5 is measured as 16, while the element keeps 16.5.
GlyphBox Measure(const TextElement& t) {
  FontAttributes font = LoadFontAttributes(t);
  const std::string text = GetTextField(t.Text);
  font.weight = GlyphWeight(text, font.weight);
  return RenderElementGlyph(text, font, static_cast<std::int16_t>(t.FontSize));
}

// A glyph without ink still gets a box of 1 x 1. The middle is half the ink height, so characters
// in a row line up on their centres and not on a baseline.
N Text(const std::string& utf8, float size, Face face) {
  const TextElement t = TextOf(vplat::Utf8ToCp932(utf8), size, face);
  const GlyphBox g = Measure(t);
  const int w = std::max<int>(g.boxW, 1), h = std::max<int>(g.boxH, 1);
  return Make(w, h, h / 2, [t, w, h](int x, int y, auto& out) { out.push_back(Element(Header(x, y, w, h, kKindCharacter), t)); });
}

// Takes up width in a row but emits nothing, so at the outer edge of a symbol it does not count in
// the extent that SymbolFile takes.
N Space(int w) {
  return Make(w, 1, 0, [](int, int, auto&) {});
}

// The box is exactly as high as the line, and the same thickness is put in the header in place of
// the default.
N HBar(int w, int thickness) {
  return Make(w, thickness, thickness / 2, [w, thickness](int x, int y, auto& out) {
    ElementHeader hd = Header(x, y, w, thickness, kKindHorizontalBar);
    hd.Thickness = static_cast<std::uint8_t>(thickness);
    out.push_back(Element(hd, LineText("－", "Horizontal Line")));
  });
}

N VBar(int h, int thickness) {
  return Make(thickness, h, h / 2, [h, thickness](int x, int y, auto& out) {
    ElementHeader hd = Header(x, y, thickness, h, kKindVerticalBar);
    hd.Thickness = static_cast<std::uint8_t>(thickness);
    out.push_back(Element(hd, LineText("｜", "Vertical Line")));
  });
}

// Height is the largest part above the middle plus the largest part below it. Parts 20 high with
// middle 10 and 30 high with middle 20 give above = 20, below = 10 and a height of 30; the first
// part is then placed 10 pixels down. The gap stands only between parts, and a negative one makes
// them overlap.
N Row(std::vector<N> parts, int gap) {
  int w = 0, above = 0, below = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    w += parts[i]->w + (i ? gap : 0);
    above = std::max(above, parts[i]->mid);
    below = std::max(below, parts[i]->h - parts[i]->mid);
  }
  return Make(w, above + below, above, [parts, gap, above](int x, int y, auto& out) {
    int cx = x;
    for (const N& p : parts) {
      p->emit(cx, y + above - p->mid, out);
      cx += p->w + gap;
    }
  });
}

// Either script may be null, the base may not. With a base 20 high and both scripts 15 high,
// supTop is 9 - 15 = -6, so everything moves down by 6; subTop is 12 and the height is 12 + 6 + 15
// = 33. The middle stays that of the base, so scripts do not move it off the line of its row.
N SubSup(N base, N sub, N sup) {
  // A superscript's bottom at 45% of the base's height, a subscript's top at 60%.
  const int supTop = sup ? base->h * 45 / 100 - sup->h : 0;
  const int subTop = sub ? base->h * 60 / 100 : 0;
  const int shift = std::max(0, -supTop);
  const int h = std::max({base->h + shift, sub ? subTop + shift + sub->h : 0, 0});
  const int sw = std::max(sub ? sub->w : 0, sup ? sup->w : 0);
  return Make(base->w + 2 + sw, h, shift + base->mid, [=](int x, int y, auto& out) {
    base->emit(x, y + shift, out);
    if (sup) sup->emit(x + base->w + 2, y + shift + supTop, out);
    if (sub) sub->emit(x + base->w + 2, y + shift + subTop, out);
  });
}

N Sup(N base, N script) { return SubSup(std::move(base), nullptr, std::move(script)); }
N Sub(N base, N script) { return SubSup(std::move(base), std::move(script), nullptr); }

// The bar is 4 pixels longer than the wider part at each end and 3 pixels away from both parts.
// The middle is the bar itself, so in a row it lines up with the middles of its neighbours: a
// numerator 15 high puts the bar at 18 and the middle at 19.
N Frac(N num, N den) {
  const int w = std::max(num->w, den->w) + 8;
  const int barY = num->h + 3;
  return Make(w, barY + 2 + 3 + den->h, barY + 1, [=](int x, int y, auto& out) {
    num->emit(x + (w - num->w) / 2, y, out);
    HBar(w, 2)->emit(x, y + barY, out);
    den->emit(x + (w - den->w) / 2, y + barY + 5, out);
  });
}

N Sqrt(N body) {
  const int h = body->h + 10;
  // The root sign's vertical stroke starts where the renderer's template puts
  // it for the final width; find the width that leaves room for the body.
  int w = body->w + 20, bodyX = 14;
  // Width and body position depend on each other: a wider sign moves the stroke, which moves the
  // body, which changes the width. Each round uses the last width, and six rounds bound the
  // search.
  for (int i = 0; i < 6; ++i) {
    const RootShape s = ScaleRootTemplate(static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    bodyX = static_cast<int>(s.points[5].x) + 2 + kLineThickness + 3;
    w = bodyX + body->w + 2;
  }
  // The node is 2 pixels wider and higher than the sign it emits. Root takes these 2 off again to
  // get the same template, so both places must change together.
  return Make(w + 2, h + 2, 2 + kLineThickness + 4 + body->mid, [=](int x, int y, auto& out) {
    out.push_back(Element(Header(x, y, w, h, kKindSquareRoot), LineText("√", "Square Root")));
    body->emit(x + bodyX, y + 2 + kLineThickness + 4, out);
  });
}

N Root(N index, N body) {
  N r = Sqrt(body);
  // The index stands in the crook of the root sign, as it is set in print:
  // its right edge over the foot of the long stroke, its bottom two pixels
  // above the tip of the hook. A wider index moves the sign to the right, a
  // taller one moves it down.
  const RootShape s = ScaleRootTemplate(static_cast<std::int16_t>(r->w - 2), static_cast<std::int16_t>(r->h - 2));
  const int right = static_cast<int>(s.points[3].x);
  const int bottom = static_cast<int>(s.points[1].y) - 2;
  // With right = 10, an index 6 wide starts at ix = 4 and the sign stays put; one 14 wide starts
  // at 0 and moves the sign by rx = 4. In the same way, bottom = 8 and an index 12 high give dy =
  // 4, so the index starts exactly at the top of the box.
  const int ix = std::max(0, right - index->w), rx = std::max(0, index->w - right);
  const int dy = std::max(0, index->h - bottom);
  return Make(std::max(rx + r->w, ix + index->w), r->h + dy, r->mid + dy, [=](int x, int y, auto& out) {
    index->emit(x + ix, y + dy + bottom - index->h, out);
    r->emit(x + rx, y + dy, out);
  });
}

// The middle stays on the body, so an accent does not pull its letter down in a row.
N Over(N body, N accent) {
  const int w = std::max(body->w, accent->w);
  const int top = accent->h + 2;
  return Make(w, top + body->h, top + body->mid, [=](int x, int y, auto& out) {
    accent->emit(x + (w - accent->w) / 2, y, out);
    body->emit(x + (w - body->w) / 2, y + top, out);
  });
}

N Under(N body, N below) {
  const int w = std::max(body->w, below->w);
  return Make(w, body->h + 2 + below->h, body->mid, [=](int x, int y, auto& out) {
    body->emit(x + (w - body->w) / 2, y, out);
    below->emit(x + (w - below->w) / 2, y + body->h + 2, out);
  });
}

// Over and Under both keep the middle of their body, so the operator stays on the row's line
// whatever the height of its limits.
N Limits(N op, N lower, N upper) { return Under(Over(std::move(op), std::move(upper)), std::move(lower)); }

// The upper limit ends a quarter of the operator's height below its top, and the lower one starts
// a quarter above its bottom, 3 pixels further left. An operator 40 high with limits 15 high gives
// top = 5 and a height of 50.
N IntLimits(N op, N lower, N upper) {
  const int sw = std::max(lower->w, upper->w);
  const int top = std::max(0, upper->h - op->h / 4);
  const int h = std::max(top + op->h, top + op->h - op->h / 4 + lower->h);
  return Make(op->w + 1 + sw, h, top + op->mid, [=](int x, int y, auto& out) {
    op->emit(x, y + top, out);
    upper->emit(x + op->w + 1, y + top - upper->h + op->h / 4, out);
    lower->emit(x + op->w - 2, y + top + op->h - op->h / 4, out);
  });
}

// Row lines the bars up with the body's middle, so the 6 extra pixels fall 3 above and 3 below
// when that middle is half the body's height.
N Bars(N body) {
  const int h = body->h + 6;
  return Row({VBar(h, 2), body, VBar(h, 2)}, 4);
}

N Brackets(N body) {
  const int h = body->h + 8;
  N left = Make(6, h, h / 2, [h](int x, int y, auto& out) {
    VBar(h, 2)->emit(x, y, out);
    HBar(6, 2)->emit(x, y, out);
    HBar(6, 2)->emit(x, y + h - 2, out);
  });
  N right = Make(6, h, h / 2, [h](int x, int y, auto& out) {
    VBar(h, 2)->emit(x + 4, y, out);
    HBar(6, 2)->emit(x, y, out);
    HBar(6, 2)->emit(x, y + h - 2, out);
  });
  return Row({left, body, right}, 3);
}

// Rows may differ in length: a missing cell emits nothing, and its column keeps the width of its
// widest cell. Cells are centred both ways in their column and row.
N Grid(std::vector<std::vector<N>> rows, int gapX, int gapY) {
  std::size_t cols = 0;
  for (auto& r : rows) cols = std::max(cols, r.size());
  std::vector<int> colW(cols, 0);
  std::vector<int> rowH(rows.size(), 0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      colW[j] = std::max(colW[j], rows[i][j]->w);
      rowH[i] = std::max(rowH[i], rows[i][j]->h);
    }
  int w = 0, h = 0;
  for (int c : colW) w += c;
  for (int r : rowH) h += r;
  // The counts are unsigned, so the test for zero must come before the subtraction.
  w += gapX * static_cast<int>(cols > 0 ? cols - 1 : 0);
  h += gapY * static_cast<int>(rows.empty() ? 0 : rows.size() - 1);
  return Make(w, h, h / 2, [=](int x, int y, auto& out) {
    int cy = y;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int cx = x;
      for (std::size_t j = 0; j < rows[i].size(); ++j) {
        const N& p = rows[i][j];
        p->emit(cx + (colW[j] - p->w) / 2, cy + (rowH[i] - p->h) / 2, out);
        cx += colW[j] + gapX;
      }
      cy += rowH[i] + gapY;
    }
  });
}

// The root must emit at least one element, since the extent is taken from the elements.
std::vector<std::uint8_t> SymbolFile(const N& root, const std::string& name) {
  std::vector<std::vector<std::uint8_t>> elements;
  root->emit(0, 0, elements);
  // Move the content to the origin and take its extent.
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  // The extent comes from the element boxes and not from the root's w and h, so padding such as
  // the 2 pixels round a root sign drops out.
  for (const auto& e : elements) {
    const ElementHeader h = ReadHeaderBytes(e.data());
    minX = std::min<int>(minX, h.X);
    minY = std::min<int>(minY, h.Y);
    maxX = std::max<int>(maxX, h.X + h.W);
    maxY = std::max<int>(maxY, h.Y + h.H);
  }
  std::vector<std::uint8_t> list;
  FontWindowRecord rec{};
  for (auto& e : elements) {
    // Only the header is read, moved and written back; the text part stays as emitted. The counts
    // of bars and roots are taken in the same pass, so they agree with the list.
    ElementHeader h = ReadHeaderBytes(e.data());
    h.X = static_cast<std::int16_t>(h.X - minX);
    h.Y = static_cast<std::int16_t>(h.Y - minY);
    WriteHeaderBytes(h, e.data());
    if (h.Kind == kKindSquareRoot) ++rec.RootCount;
    if (h.Kind == kKindHorizontalBar) ++rec.HBarCount;
    if (h.Kind == kKindVerticalBar) ++rec.VBarCount;
    list.insert(list.end(), e.begin(), e.end());
  }
  rec.TypeBits = kTypeText;
  rec.ElementCount = static_cast<std::int16_t>(elements.size());
  SetTextField(rec.FileName, name);
  rec.Origin = kOriginExtSymbol;
  SetTextField(rec.ContentText, ContentTextFor(kTypeText));
  const int w = maxX - minX, h = maxY - minY;
  for (int s = 0; s < 2; ++s) {
    WindowState& st = rec.States[s];
    st.InkColorRef = 0x000000;
    st.BackColorRef = 0xFFFFFF;
    st.InsetX = st.InsetCopyX = 2;
    st.InsetY = st.InsetCopyY = 2;
    st.ContentW = static_cast<std::int16_t>(w);
    st.ContentH = static_cast<std::int16_t>(h);
  }
  // The content plus the inset of 2 pixels on both sides.
  rec.WinWidth = static_cast<std::int16_t>(w + 4);
  rec.WinHeight = static_cast<std::int16_t>(h + 4);
  // A reader finds the end of the list by this count, so it must equal the bytes appended behind
  // the record.
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.Version = 1;
  std::vector<std::uint8_t> bytes(kFontWindowRecordBytes);
  WriteRecordBytes(rec, bytes.data());
  bytes.insert(bytes.end(), list.begin(), list.end());
  return bytes;
}

}  // namespace symbolgen
