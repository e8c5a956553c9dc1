// The rules of the element correction dialog that depend on nothing but their
// inputs: the layout numbers, the element boxes of a list and the hit test,
// the value ranges, reading a number typed into a field and checking it, and
// the shift of an element list to the origin.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/font_records.h"
#include "platform/core/wintypes.h"

namespace velmora::correction {

// ---------------------------------------------------------------------------
// Layout

// Room between the window copy and the panel: 0.45 of the tallest element
// (the single-precision product rounded with an exact half down, which is
// (9 h + 9) / 20 for h >= 0), at least 60.
int LayoutGap(int tallestElemH);
// (outer - inner) / 2 rounded to the nearest integer, ties to even: where an
// item of size `inner` stands centred in `outer`.
int CentredOffset(int outer, int inner);
// The client width of the dialog: the panel with 20 pixels on each side, or
// more when the window copy needs it, so that the copy and its frame 15
// pixels outside it are never clipped.
int DialogClientWidth(int panelW, int copyW);

// Places on the panel, relative to its top-left corner.
struct PanelPlaces {
  POINT edit3, edit4, label1400, label1401, label1402, button3, button6;
};
// EDIT3 and its label by edit mode (1 font size, 2 width and height); the
// buttons to the left when the window holds a square root.
PanelPlaces PanelPlacesFor(int editMode, bool windowHasRoot);
inline constexpr POINT kEdit5Place{360, 125};
inline constexpr POINT kThickCaptionPlace{308, 128};
inline constexpr int kRootHintX = 212;     // hint text at (212, PanelH - 18)
inline constexpr int kRootLineLeft = 204;  // the line under it at PanelH - 5
inline constexpr int kRootLineRight = 410;

// ---------------------------------------------------------------------------
// Elements and the hit test

// The hot zone of a square root: the smaller of h / 2 and w / 4, each rounded
// to the nearest integer with ties to even.
int RootZone(int w, int h);

// One element of a list as the dialog sees it: where it lies in the list, its
// header, its text (empty for an image) and its box in content pixels (width
// and height at least 1, all four edges inside).
struct ElementBox {
  std::size_t offset = 0;
  ElementHeader header{};
  std::string text;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool root = false;  // a square root "√"
};
// The elements of a list of `count` elements; stops at the first element that
// does not lie inside the list.
std::vector<ElementBox> ListBoxes(const std::uint8_t* list, std::size_t size, int count);

// The element hit by a press at (px, py), content pixels: the first in list
// order whose box holds the point; a square root in a window of several
// elements only in its hot zone (columns left .. left + z, rows top .. top + 2).
// With `first` the first element is taken whatever the point. -1: no hit.
int HitTest(const std::vector<ElementBox>& boxes, int px, int py, bool first);

// ---------------------------------------------------------------------------
// Values

// 1: the element is edited by its font size; 2: by width and height (an
// image, a square root, a horizontal or a vertical bar).
int EditModeFor(bool image, const std::string& selChr);

struct ValueRanges {
  std::int16_t minW = 8, maxW = 400, minH = 8, maxH = 250, minThick = 1, maxThick = 3;
};
ValueRanges RangesFor(int editMode, const std::string& selChr, bool image);

// A field's text read as a decimal number: leading blanks skipped, an
// optional sign, digits and a fraction, up to the first character that cannot
// continue it; 0 when the text does not start with a number.
double ReadFieldNumber(std::string_view text);
// The number rounded to the nearest integer (ties to even); none when it lies
// outside -32768 .. 32767.
std::optional<std::int16_t> FieldValue(std::string_view text);

// The test of the typed values, always from EDIT3 on, stopping at the first
// value out of range. Only the fields of the element's kind are read: EDIT3
// alone in mode 1, EDIT4 too in mode 2, EDIT5 too for a square root.
struct ValueCheck {
  bool failed = true;
  std::string message;  // the range message of the failing field (CP932)
  std::int16_t w = 0, h = 0, thick = 0;
  bool hRead = false, thickRead = false;
};
ValueCheck CheckValues(int editMode, const std::string& selChr, const ValueRanges& r, std::string_view edit3,
                       std::string_view edit4, std::string_view edit5);
// "<label>の範囲は <min> ～ <max> です。" (CP932).
std::string RangeText(const std::string& label, int min, int max);

// ---------------------------------------------------------------------------
// Shift to the origin

// Lowers every x by the smallest left and every y by the smallest top over
// the boxes of the list; the size of the union of the boxes. ok is false (and
// nothing is changed) when the list does not hold its elements.
struct ListExtent {
  bool ok = false;
  int w = 0, h = 0;
  ElementHeader last{};
};
ListExtent NormalizePositions(std::uint8_t* list, std::size_t size, int count);

}  // namespace velmora::correction
