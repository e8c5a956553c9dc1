/*
 * Moves font-window records, element headers and payloads between packed structs and raw bytes,
 * and keeps the small rules their fields depend on. The read and write helpers are plain memory
 * copies, because the structs are themselves the file layout. The element helpers trust their
 * caller for the byte count, so CheckElementList establishes that enough bytes remain before it
 * calls them. Text fields are cut by Cp932CutLength, which relies on IsLeadByte to find character
 * boundaries. Nothing here keeps state between calls.
 */
#include "ground/font_records.h"

#include <algorithm>

namespace velmora {

namespace {

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The content descriptions and type codes, indexed by TypeBits 1 to 7.
// "テキスト", "イメージ", "グラフ" and their combinations, in code page 932.
constexpr std::string_view kContentTexts[8] = {
    "",
    "\x83\x65\x83\x4C\x83\x58\x83\x67",                                  // テキスト
    "\x83\x43\x83\x81\x81\x5B\x83\x57",                                  // イメージ
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC6\x83\x43\x83\x81\x81\x5B\x83\x57",  // テキストとイメージ
    "\x83\x4F\x83\x89\x83\x74",                                          // グラフ
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC6\x83\x4F\x83\x89\x83\x74",  // テキストとグラフ
    "\x83\x43\x83\x81\x81\x5B\x83\x57\x82\xC6\x83\x4F\x83\x89\x83\x74",  // イメージとグラフ
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x82\xC6\x83\x43\x83\x81\x81\x5B\x83\x57\x82\xC6"
    "\x83\x4F\x83\x89\x83\x74",                                          // テキストとイメージとグラフ
};
constexpr std::string_view kTypeCodes[8] = {"",      "Symbol", "Image",  "SymIma",
                                            "Graph", "SymGra", "ImaGra", "SyImGr"};

}  // namespace

void WriteRecordBytes(const FontWindowRecord& rec, std::uint8_t out[kFontWindowRecordBytes]) {
  std::memcpy(out, &rec, kFontWindowRecordBytes);
}

bool ReadRecordBytes(const std::uint8_t* bytes, std::size_t size, FontWindowRecord& rec) {
  if (bytes == nullptr || size < static_cast<std::size_t>(kFontWindowRecordBytes)) return false;
  std::memcpy(&rec, bytes, kFontWindowRecordBytes);
  for (int s = 0; s < 2; ++s) {
    rec.States[s].ListHeap = 0;
    rec.States[s].ListData = 0;
  }
  return true;
}

void WriteHeaderBytes(const ElementHeader& h, std::uint8_t* out) { std::memcpy(out, &h, sizeof h); }
// Returns a copy rather than a pointer into the list, since elements follow each other without
// padding: after a 93-byte text element the next header starts at an odd offset.
ElementHeader ReadHeaderBytes(const std::uint8_t* in) {
  ElementHeader h;
  std::memcpy(&h, in, sizeof h);
  return h;
}
void WriteTextBytes(const TextElement& t, std::uint8_t* out) { std::memcpy(out, &t, sizeof t); }
TextElement ReadTextBytes(const std::uint8_t* in) {
  TextElement t;
  std::memcpy(&t, in, sizeof t);
  return t;
}
void WriteBitmapHeadBytes(const BitmapElement& b, std::uint8_t* out) { std::memcpy(out, &b, sizeof b); }
BitmapElement ReadBitmapHeadBytes(const std::uint8_t* in) {
  BitmapElement b;
  std::memcpy(&b, in, sizeof b);
  return b;
}

// Must walk from the start, because a trail byte can have the same value as a lead byte. With two
// double-byte characters and maxBytes 3, i reaches 2, the next step would end at 4, and 2 is
// returned.
std::size_t Cp932CutLength(std::string_view value, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < value.size()) {
    // A lead byte that ends the text has no partner and counts as one byte, so i never passes the
    // end.
    std::size_t step = (IsLeadByte(static_cast<unsigned char>(value[i])) && i + 1 < value.size()) ? 2 : 1;
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}

void SetTextField(char* field, std::size_t width, std::string_view value) {
  if (width == 0) return;
  std::size_t n = Cp932CutLength(value, width - 1);
  // An empty view may carry no storage at all: nothing is copied from it.
  if (n > 0) std::memcpy(field, value.data(), n);
  field[n] = '\0';
  std::fill(field + n + 1, field + width, ' ');
}

std::string GetTextField(const char* field, std::size_t width) {
  // A field without a NUL yields its full width, and nothing beyond it is read.
  const char* end = std::find(field, field + width, '\0');
  return std::string(field, end);
}

// The handles are saved around the copy because two slots naming one heap would have it released
// twice.
void CopyState(const WindowState& from, WindowState& to) {
  const std::int32_t heap = to.ListHeap;
  const std::int32_t data = to.ListData;
  std::memcpy(&to, &from, sizeof to);
  to.ListHeap = heap;
  to.ListData = data;
}

// Bits that name no known content give an empty text (of a real, empty
// string, so that callers may copy from it).
std::string_view ContentTextFor(int typeBits) {
  return (typeBits >= 1 && typeBits <= 7) ? kContentTexts[typeBits] : std::string_view("");
}
std::string_view TypeCodeFor(int typeBits) {
  return (typeBits >= 1 && typeBits <= 7) ? kTypeCodes[typeBits] : std::string_view("");
}

ListCheck CheckElementList(const std::uint8_t* list, std::size_t size, int count) {
  ListCheck r;
  if (count < 0) {
    r.error = "negative element count";
    return r;
  }
  if (count > 0 && list == nullptr) {
    r.error = "missing element list";
    return r;
  }
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    // pos never exceeds size, so this subtraction cannot wrap.
    if (size - pos < static_cast<std::size_t>(kElementHeaderBytes)) {
      r.error = "element " + std::to_string(i) + ": header past the end of the list";
      return r;
    }
    const ElementHeader h = ReadHeaderBytes(list + pos);
    // The lower bound comes first: it rejects negative lengths before the cast to an unsigned
    // type, and it makes every step move forward.
    if (h.Length < kElementHeaderBytes || static_cast<std::size_t>(h.Length) > size - pos) {
      r.error = "element " + std::to_string(i) + ": bad length " + std::to_string(h.Length);
      return r;
    }
    if (h.Type == kTypeText && h.Length != kTextElementLength) {
      r.error = "element " + std::to_string(i) + ": text element of length " + std::to_string(h.Length);
      return r;
    }
    if (h.Type == kTypeBitmap) {
      if (h.Length < kBitmapPixelOffset) {
        r.error = "element " + std::to_string(i) + ": image element too short";
        return r;
      }
      const BitmapElement b = ReadBitmapHeadBytes(list + pos + kElementHeaderBytes);
      // The sides are tested separately because -1 x -1 would also give length 27. The product is
      // formed in 64 bits: 32767 x 32767 pixels need 3221028891 bytes, more than Length can hold.
      if (b.Width < 1 || b.Height < 1 || BitmapElementLength(b.Width, b.Height) != h.Length) {
        r.error = "element " + std::to_string(i) + ": image " + std::to_string(b.Width) + " x " +
                  std::to_string(b.Height) + " does not match length " + std::to_string(h.Length);
        return r;
      }
    }
    pos += static_cast<std::size_t>(h.Length);
  }
  // Catches bytes left behind the last element, including a non-empty list announced with a count
  // of 0.
  if (pos != size) {
    r.error = "element lengths sum to " + std::to_string(pos) + ", list holds " + std::to_string(size);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace velmora
