/*
 * Walks a packed list of variable-length elements and paints each through an ElementPainter,
 * choosing lines, a glyph or a picture from the header's type and kind. The list is both input and
 * output: a drawn element's header gets the box it really covered, and its Length leads to the
 * next element. A bad length or a passed deadline ends the walk with an error, while the elements
 * before it stay painted and updated.
 */
#include "fontwin/draw_list.h"

#include "fontwin/bitmap_scale.h"
#include "fontwin/lines.h"
#include "fontwin/numeric.h"
#include "fontwin/textplan.h"
#include "platform/core/cputime.h"

namespace velmora {

std::int16_t GlyphWeight(std::string_view text, std::int16_t weight) {
  // The whole text is compared, so a longer text that merely contains t keeps the weight given.
  if (text == "t" || text == cp932::kSigma) return 0;
  if (text == "z") return 500;
  return weight;
}

DrawListResult DrawElementList(std::uint8_t* list, std::size_t size, int count, ElementPainter& painter,
                               COLORREF ink, std::int16_t drawOffset) {
  DrawListResult res;
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    // A list from outside may ask for more drawing than the thread's
    // deadline of processor time allows: the drawing gives up there.
    if (vplat::PastCpuDeadline()) {
      res.error = "drawing gave up at element " + std::to_string(i) + ", past the deadline";
      return res;
    }
    // Passing this test also means that size - pos below cannot wrap around.
    if (size < pos + kElementHeaderBytes) {
      res.error = "element " + std::to_string(i) + " lies past the end of the list";
      return res;
    }
    ElementHeader hdr = ReadHeaderBytes(list + pos);
    // A Length of at least the header size moves the walk forward, and the minimum for text keeps
    // the payload read inside the element.
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos ||
        (hdr.Type == kTypeText && hdr.Length < kTextElementLength)) {
      res.error = "element " + std::to_string(i) + " has a bad length " + std::to_string(hdr.Length);
      return res;
    }
    const std::int16_t l = hdr.X, t = hdr.Y;
    // Sizes below 1 are raised for the drawing only; an element that is not drawn keeps its stored
    // W and H, even 0.
    const std::int16_t tw = hdr.W < 1 ? std::int16_t{1} : hdr.W;
    const std::int16_t th = hdr.H < 1 ? std::int16_t{1} : hdr.H;
    bool drawn = false;
    std::int16_t boxW = 0, boxH = 0;
    if (hdr.Type == kTypeText) {
      const TextElement text = ReadTextBytes(list + pos + kElementHeaderBytes);
      const std::string symbol = GetTextField(text.Text);
      if (hdr.Kind == kKindSquareRoot || hdr.Kind == kKindHorizontalBar || hdr.Kind == kKindVerticalBar) {
        LineResult r;
        if (hdr.Kind == kKindSquareRoot) {
          r = DrawRootSign(painter.Target(), l, t, tw, th, hdr, ink);
        } else if (hdr.Kind == kKindHorizontalBar) {
          r = DrawHorizontalBar(painter.Target(), l, t, tw, th, hdr, ink);
        } else {
          r = DrawVerticalBar(painter.Target(), l, t, tw, th, hdr, ink);
        }
        res.lastPenW = r.penW;
        boxW = r.boxW;
        boxH = r.boxH;
        drawn = true;  // a zero width paints nothing, the box is still the element's
      } else if (!(symbol == "." && th > 50)) {
        FontAttributes font = LoadFontAttributes(text);
        font.weight = GlyphWeight(symbol, font.weight);
        const std::int16_t fontH = CInt16(text.FontSize);
        const GlyphBox g = painter.RenderGlyph(symbol, font, fontH);
        // Recorded even when the glyph turns out to have no ink.
        res.lastFont = font;
        if (g.boxW >= 1 && g.boxH >= 1) {
          // The offset shifts only the painted glyph; the bounds and the header written back use l
          // and t without it.
          painter.CopyGlyph(l + drawOffset, t + drawOffset, g);
          boxW = g.boxW;
          boxH = g.boxH;
          drawn = true;
        }
      }
    } else if (hdr.Type == kTypeBitmap) {
      const BitmapDraw d = DrawBitmapElement(painter.Target(), list + pos, size - pos, l, t, tw, th);
      if (d.drawn) {
        boxW = d.boxW;
        boxH = d.boxH;
        drawn = true;
      }
    }
    if (drawn) {
      if (boxH > res.tallest) res.tallest = boxH;
      hdr.X = l;
      hdr.Y = t;
      hdr.W = boxW;
      hdr.H = boxH;
      res.bounds.Extend(l, t, boxW, boxH);
      ++res.drawn;
    }
    WriteHeaderBytes(hdr, list + pos);
    res.lastHeader = hdr;
    pos += static_cast<std::size_t>(hdr.Length);
  }
  // The last element may have stopped part way at the deadline.
  if (vplat::PastCpuDeadline()) {
    res.error = "drawing gave up at element " + std::to_string(count - 1) + ", past the deadline";
    return res;
  }
  // A count of 0 can get here too, with tallest still -32767 and the bounds never extended.
  res.ok = true;
  return res;
}

}  // namespace velmora
