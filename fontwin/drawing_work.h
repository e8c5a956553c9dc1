// How much drawing an element list asks for, and the most a list from
// outside (a symbol file, an extended-library entry) may ask for.
//
// Drawing a list costs what its elements paint, clear and copy, not what its
// file weighs: a 93-byte character element of size 4000 makes the renderer
// raster, clear and copy some 30 million pixels, a square root or a bar
// paints its ink pixel by pixel, an image visits every pair of its source and
// target pixels, and the picture of the whole list is made, captured and
// shown several times over. DrawingWork adds these up from the element
// headers and character sizes alone, before anything is drawn, in "pixel
// steps" weighted by what each step costs the renderer; a list within
// kMaxDrawingWork opens in well under two seconds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fontwin/records.h"

namespace velmora {

// The weighted pixel steps of drawing one element at its stored box and size
// (a character by its size and number of characters, a root or bar by its ink
// at its line width, an image by its pixel pairs), its fixed cost included.
// The header and, for a character element, its TextElement payload.
std::int64_t ElementDrawingWork(const ElementHeader& hdr, const TextElement* text);

// The drawing work of count elements of list (size bytes, already checked to
// hold them, see CheckElementList): every element's work and the picture
// spanned by the boxes (from the content origin, as the renderer captures).
// Elements past the end of the list count nothing.
std::int64_t DrawingWork(const std::uint8_t* list, std::size_t size, int count);

// The largest picture, in pixels, a rendering makes of a list: the band of
// a list whose boxes reach further is work beyond any bound.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{3} << 22;

// The most drawing work a list read from outside may ask for.
constexpr std::int64_t kMaxDrawingWork = std::int64_t{1} << 31;

// Whether a list's drawing work is within kMaxDrawingWork.
bool DrawingWorkFits(const std::uint8_t* list, std::size_t size, int count);

}  // namespace velmora
