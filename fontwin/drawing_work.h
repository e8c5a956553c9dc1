// How much drawing an element list asks for, and the most a list from
// outside (a symbol file, an extended-library entry) may ask for.
//
// Drawing a list costs what its elements paint, clear and copy, not what its
// file weighs: a 93-byte character element of size 4000 makes the renderer
// raster, clear and copy millions of pixels, a square root or a bar paints
// its ink pixel by pixel, an image visits every pair of its source and target
// pixels, and the picture of the whole list is made, captured and shown
// several times over. DrawingWork adds these up before anything is drawn, in
// "pixel steps" weighted by what each step costs the renderer.
//
// It measures a list as the renderer draws it: a character by the ink box
// its glyph has at its size, in its face, bold and italic (the glyph's
// metrics, read without rendering a pixel), so a glyph of 4000 pixels in a
// box of 1 x 1 is priced, and spans the picture, as the 4000 pixels it is;
// the picture by the drawn extents of the elements (a character's ink box,
// a root's or a bar's box and line width, an image's box), from the content
// origin as the renderer captures it; the fonts by the font layer's own
// keys, the faces it falls back to for characters a face lacks included, as
// the layer keeps them (the last vplat::kFaceMatchesKept face matches and
// vplat::kFontInstancesKept sized instances), over the measuring and then the
// drawing. A list within kMaxDrawingWork opens in well under two seconds, and
// its picture within kMaxPicturePixels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ground/font_records.h"

namespace velmora {

// The largest picture, in pixels, a rendering makes of a list: a list whose
// drawn extent reaches further is work beyond any bound.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{3} << 22;

// The most drawing work a list read from outside may ask for.
constexpr std::int64_t kMaxDrawingWork = std::int64_t{1} << 31;

// The steps drawing a list takes, as the bound counts them: the most the
// renderer and the font layer do for it, from reading the list to its
// picture.
struct DrawingSteps {
  std::int64_t elements = 0;       // elements drawn
  std::int64_t faceMatches = 0;    // face names resolved afresh, measuring and drawing
  std::int64_t fontsMade = 0;      // sized font instances made afresh, measuring and drawing
  std::int64_t pixelsRastered = 0; // glyph pixels rendered
  std::int64_t pixelsCleared = 0;  // glyph surface pixels cleared to the background
  std::int64_t pixelsRead = 0;     // glyph surface pixels read back
  std::int64_t pixelsScanned = 0;  // glyph surface pixels scanned for ink
  std::int64_t pixelsCopied = 0;   // glyph pixels copied into the picture
  std::int64_t pixelsPainted = 0;  // pixels painted one at a time (roots, bars, images)
  std::int64_t picturePixels = 0;  // pixels of the picture of the whole list
};

// The drawing work of the steps: each weighted by what it costs.
std::int64_t WorkOf(const DrawingSteps& s);

// What drawing a list asks for: the work of its steps (the largest value
// when it is beyond kMaxDrawingWork, its picture beyond kMaxPicturePixels or a
// character size no number the renderer takes; the steps are then those
// counted before the walk stopped) and the draw surface the renderer makes of
// it, the drawn extent from the content origin and 20 pixels beyond.
struct ListDrawing {
  std::int64_t work = 0;
  DrawingSteps steps;
  std::int64_t pictureW = 0, pictureH = 0;
};

// The drawing of count elements of list (size bytes, already checked to hold
// them, see CheckElementList), drawn unscaled. Elements past the end of the
// list count nothing. The walk stops as soon as the work is beyond
// kMaxDrawingWork.
ListDrawing MeasureDrawing(const std::uint8_t* list, std::size_t size, int count);
std::int64_t DrawingWork(const std::uint8_t* list, std::size_t size, int count);

// Whether a list's drawing work is within kMaxDrawingWork.
bool DrawingWorkFits(const std::uint8_t* list, std::size_t size, int count);

// The most source pixels the images of a list within kMaxDrawingWork hold
// together: each of them is painted on its own.
std::int64_t MaxDrawnImagePixels();

// The largest element list that `count` elements of the layout `version`
// (1 current, 0 and -1 older) can make up where their drawing is within
// kMaxDrawingWork: characters of 93 bytes; images of 24 + 3 (current) or 4
// (older) bytes a pixel, their pixels together no more than
// MaxDrawnImagePixels; in the older layout also line-shaped images (1 pixel
// wide or high, or 47 x 18), which become roots and bars: at most 24 + 4 x
// 846 bytes for a root, and for a bar no more than 4 bytes a pixel of the
// line it is painted as, those pixels counted with the images'. 0 for no
// elements or an unknown version. Below 2^31 at every count.
std::uint64_t LargestListBytes(int count, int version);

}  // namespace velmora
