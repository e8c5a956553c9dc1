// Text for the start-up pictures, drawn in the program's own faces through
// our graphics layer (CreateFontA and ExtTextOutA on a memory DC), so the
// pictures show the same letters the program itself prints.
//
//   bitmapgen::Face f{"ＭＳ ゴシック", -12};
//   bitmapgen::TextMask m = bitmapgen::RenderText(cp932, f);
//   bitmapgen::Blend(px, w, h, x, y, m, 0x000000, false);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bitmapgen {

// A face as the program names it (UTF-8 here, turned into CP932 for the
// layer) and a LOGFONT height: negative = em height in pixels.
struct Face {
  std::string name;
  int height = -12;
  int weight = 400;
  bool italic = false;
};

// How much each pixel of a text's cell is covered by ink (0 none, 255 full),
// the cell being the text's extent from its top-left drawing point. The ink
// box is the smallest rectangle holding every covered pixel (inclusive; empty
// when inkRight < inkLeft).
struct TextMask {
  int w = 0, h = 0;
  std::vector<std::uint8_t> cover;
  int inkLeft = 0, inkTop = 0, inkRight = -1, inkBottom = -1;
  bool Empty() const { return inkRight < inkLeft; }
};

// Renders UTF-8 text (converted to CP932) in the face.
TextMask RenderText(const std::string& utf8, const Face& face);
// The advance width of the text in the face (what the next text starts after).
int TextWidth(const std::string& utf8, const Face& face);

// Draws the mask into 0x00RRGGBB pixels (top row first, `width` x `height`)
// with its cell's top-left corner at (x, y): each pixel is mixed between its
// own colour and `rgb` by the coverage, or, when `crisp`, takes `rgb` where
// the coverage is at least half and stays as it is elsewhere.
void Blend(std::vector<std::uint32_t>& px, int width, int height, int x, int y, const TextMask& m,
           std::uint32_t rgb, bool crisp);

// RenderText and Blend in one: returns the advance width.
int DrawText(std::vector<std::uint32_t>& px, int width, int height, int x, int y, const std::string& utf8,
             const Face& face, std::uint32_t rgb, bool crisp = false);

}  // namespace bitmapgen
