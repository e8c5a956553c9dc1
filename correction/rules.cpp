/*
 * Computes the dialog's geometry, finds the element under a press, checks typed values and moves
 * an element list to the origin. ListBoxes turns the raw list bytes into boxes, on which HitTest
 * and NormalizePositions work; NormalizePositions alone writes to the list. The mode number from
 * EditModeFor has the same meaning in PanelPlacesFor, RangesFor and CheckValues. A typed text
 * passes through ReadFieldNumber, FieldValue and InRange before CheckValues accepts it or builds
 * the message.
 */
#include "correction/rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "fontwin/textplan.h"
#include "ground/text.h"
#include "platform/core/numbers.h"

namespace velmora::correction {

// ---------------------------------------------------------------------------
// Layout

int LayoutGap(int tallestElemH) {
  // A height of 200 gives 1809 / 20 = 90. Up to a height of 134 the minimum of 60 decides, and a
  // negative height counts as gap 0.
  const int gap = tallestElemH >= 0 ? (9 * tallestElemH + 9) / 20 : 0;
  return std::max(gap, 60);
}

int CentredOffset(int outer, int inner) {
  // Differences of 1 and 3 give 0 and 2, because halves go to the even neighbour. The result is
  // negative when inner is the larger.
  return static_cast<int>(std::nearbyint((static_cast<double>(outer) - inner) / 2.0));
}

int DialogClientWidth(int panelW, int copyW) { return std::max(panelW + 40, copyW + 40); }

PanelPlaces PanelPlacesFor(int editMode, bool windowHasRoot) {
  PanelPlaces p;
  if (editMode == 1) {
    // In mode 1 EDIT3 takes the very place EDIT4 has in mode 2, so the two must not be visible
    // together in mode 1.
    p.edit3 = {360, 95};
  } else {
    p.edit3 = {268, 95};
  }
  p.edit4 = {360, 95};
  p.label1400 = {286, 100};
  p.label1401 = {250, 100};
  p.label1402 = {332, 100};
  p.button3 = windowHasRoot ? POINT{40, 132} : POINT{160, 132};
  p.button6 = windowHasRoot ? POINT{108, 132} : POINT{230, 132};
  return p;
}

// ---------------------------------------------------------------------------
// Elements and the hit test

int RootZone(int w, int h) {
  // A root of 40 by 30 gives 15 by height and 10 by width, so the zone is 10.
  const double byH = std::nearbyint(h / 2.0);
  const double byW = std::nearbyint(w / 4.0);
  return static_cast<int>(std::min(byH, byW));
}

// A damaged list gives fewer boxes than count rather than an error; callers that need the whole
// list must compare the two.
std::vector<ElementBox> ListBoxes(const std::uint8_t* list, std::size_t size, int count) {
  std::vector<ElementBox> out;
  if (list == nullptr) return out;
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    // The size is tested first because the unsigned subtraction would wrap round for a list
    // shorter than one header.
    if (size < kElementHeaderBytes || at > size - kElementHeaderBytes) break;
    ElementBox b;
    b.offset = at;
    b.header = ReadHeaderBytes(list + at);
    const std::int32_t len = b.header.Length;
    // A length below the header size could keep the walk from advancing, and one beyond the
    // remaining bytes would lead it out of the list.
    if (len < kElementHeaderBytes || static_cast<std::size_t>(len) > size - at) break;
    if (b.header.Type == kTypeText && len >= kTextElementLength) {
      const TextElement t = ReadTextBytes(list + at + kElementHeaderBytes);
      b.text = GetTextField(t.Text);
      b.root = b.text == cp932::kRoot;
    }
    b.left = b.header.X;
    b.top = b.header.Y;
    // The right edge is inclusive: X 5 and W 20 end at 24, and W 0 counts as one pixel, ending at
    // 5.
    b.right = b.left + std::max<int>(b.header.W, 1) - 1;
    b.bottom = b.top + std::max<int>(b.header.H, 1) - 1;
    out.push_back(std::move(b));
    at += static_cast<std::size_t>(len);
  }
  return out;
}

int HitTest(const std::vector<ElementBox>& boxes, int px, int py, bool first) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const ElementBox& b = boxes[i];
    if (first) return static_cast<int>(i);
    if (px < b.left || px > b.right || py < b.top || py > b.bottom) continue;
    if (b.root && boxes.size() > 1) {
      const int z = RootZone(b.right - b.left + 1, b.bottom - b.top + 1);
      // A press is passed over only when it lies beyond both the left strip and the top rows. For
      // a 40 by 30 root at 0, 0 the zone is 10: (5, 20) and (25, 2) hit it, while (25, 10) goes on
      // to the elements after it.
      if (px > b.left + z && py > b.top + 2) continue;
    }
    return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Values

int EditModeFor(bool image, const std::string& selChr) {
  if (image || selChr == cp932::kRoot || selChr == cp932::kHBar || selChr == cp932::kVBar) return 2;
  return 1;
}

// Later cases overwrite earlier ones, so their order matters and an image has the last word. In
// mode 1 the width range serves as the font size range, 8 to 150.
ValueRanges RangesFor(int editMode, const std::string& selChr, bool image) {
  ValueRanges r;
  if (editMode == 1) r.maxW = 150;
  if (selChr == cp932::kHBar) {
    r.minH = 1;
    r.maxH = 3;
  }
  if (selChr == cp932::kVBar) {
    r.minW = 1;
    r.maxW = 3;
  }
  if (selChr == cp932::kRoot) {
    r.maxW = 200;
    r.maxH = 200;
  }
  if (image) {
    r.maxW = 500;
    r.maxH = 500;
  }
  return r;
}

double ReadFieldNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Only accepted characters are copied, so strtod sees no exponent or hexadecimal form: "1e5"
  // gives 1 and "12.5pt" gives 12.5. A lone sign or point has no digit and gives 0.
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    num += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      num += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0.0;
  return std::strtod(num.c_str(), nullptr);
}

std::optional<std::int16_t> FieldValue(std::string_view text) {
  const double v = std::nearbyint(ReadFieldNumber(text));
  // The range is tested before the cast, which would be undefined for a larger value; an infinity
  // from a very long number fails here too.
  if (!(v >= -32768.0 && v <= 32767.0)) return std::nullopt;
  return static_cast<std::int16_t>(v);
}

std::string RangeText(const std::string& label, int min, int max) {
  return label + J("の範囲は ") + vplat::NumText(min) + J(" ～ ") + vplat::NumText(max) + J(" です。");
}

namespace {

// The value of one field when it lies in min .. max.
bool InRange(std::string_view text, int min, int max, std::int16_t& out) {
  // A value out of min .. max is still handed back in out; only an unrepresentable one becomes 0.
  // Empty text reads as 0, which is below every minimum RangesFor gives.
  const std::optional<std::int16_t> v = FieldValue(text);
  out = v.value_or(0);
  return v && *v >= min && *v <= max;
}

}  // namespace

// The result starts as failed and is cleared only at the successful exits. hRead and thickRead are
// set before their tests, so they also mark a value that was read and refused: a root with "120"
// and "300" ends with w 120, h 300, hRead true and thickRead false.
ValueCheck CheckValues(int editMode, const std::string& selChr, const ValueRanges& r, std::string_view edit3,
                       std::string_view edit4, std::string_view edit5) {
  ValueCheck c;
  const std::string label = editMode == 1 ? J("フォントサイズ") : J("幅");
  if (!InRange(edit3, r.minW, r.maxW, c.w)) {
    c.message = RangeText(label, r.minW, r.maxW);
    return c;
  }
  if (editMode == 1) {
    c.failed = false;
    return c;
  }
  c.hRead = true;
  if (!InRange(edit4, r.minH, r.maxH, c.h)) {
    c.message = RangeText(J("高さ"), r.minH, r.maxH);
    return c;
  }
  if (selChr != cp932::kRoot) {
    c.failed = false;
    return c;
  }
  c.thickRead = true;
  if (!InRange(edit5, r.minThick, r.maxThick, c.thick)) {
    c.message = RangeText(J("線の太さ"), r.minThick, r.maxThick);
    return c;
  }
  c.failed = false;
  return c;
}

// ---------------------------------------------------------------------------
// Shift to the origin

ListExtent NormalizePositions(std::uint8_t* list, std::size_t size, int count) {
  // All boxes are measured before the first header is written, so a refused list stays untouched.
  // Boxes at X 5, W 10 and X -3, W 4 move to 8 and 0, and the union is 14 + 3 + 1 = 18 wide.
  ListExtent e;
  const std::vector<ElementBox> boxes = ListBoxes(list, size, count);
  if (static_cast<int>(boxes.size()) != count || count <= 0) return e;
  int minX = 32767, minY = 32767, maxX = -32767, maxY = -32767;
  for (const ElementBox& b : boxes) {
    minX = std::min(minX, b.left);
    minY = std::min(minY, b.top);
    maxX = std::max(maxX, b.right);
    maxY = std::max(maxY, b.bottom);
  }
  // Positions and sizes are 16-bit: elements spread wider than that stay put.
  if (maxX - minX > 32766 || maxY - minY > 32766) return e;
  for (const ElementBox& b : boxes) {
    ElementHeader h = b.header;
    h.X = static_cast<std::int16_t>(b.left - minX);
    h.Y = static_cast<std::int16_t>(b.top - minY);
    WriteHeaderBytes(h, list + b.offset);
    // After the loop this holds the header of the last element in list order, with its shifted
    // position.
    e.last = h;
  }
  e.ok = true;
  e.w = maxX - minX + 1;
  e.h = maxY - minY + 1;
  return e;
}

}  // namespace velmora::correction
