#include "files/symfile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "fontwin/drawing_work.h"
#include "fontwin/import_budget.h"
#include "fontwin/textplan.h"
#include "platform/core/cp932.h"
#include "platform/core/paths.h"

namespace velmora::files {

namespace {

constexpr std::size_t kRecordBytes = kFontWindowRecordBytes;

// Code page 932 texts of the conversion.
constexpr std::string_view kSmallA = "\x82\x81";   // ａ
constexpr std::string_view kSmallZ = "\x82\x9A";   // ｚ
constexpr std::string_view kSmallL = "\x82\x8C";   // ｌ
constexpr std::string_view kOverline = "\x81\x50";     // ￣
constexpr std::string_view kLowLine = "\x81\x51";      // ＿
constexpr std::string_view kProlonged = "\x81\x5B";    // ー
constexpr std::string_view kHorizontalBar = "\x81\x5C";  // ―
constexpr std::string_view kHyphen = "\x81\x5D";       // ‐

void Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// An older image element that the conversion turns into a root or a bar.
bool LineShaped(int w, int h) { return (w == 47 && h == 18) || h == 1 || w == 1; }

// What is wrong with an older element for the conversion, from its header
// alone (its length already at least the header's and inside the list), ""
// when nothing: a character element is 93 bytes; an image element has a
// size of at least 1 x 1, holds 4 bytes a pixel after its 8-byte head and no
// more (a line-shaped one, whose pixels are not used, may hold fewer);
// elements of other types are not of that layout.
std::string OlderElementFault(const ElementHeader& hdr) {
  if (hdr.Type == kTypeText) {
    if (hdr.Length < kTextElementLength) return "character element too short";
    if (hdr.Length > kTextElementLength) return "character element of " + std::to_string(hdr.Length) + " bytes";
    return {};
  }
  if (hdr.Type == kTypeBitmap) {
    const int w = hdr.W, h = hdr.H;
    if (w < 1 || h < 1) return "image of " + std::to_string(w) + " x " + std::to_string(h);
    const std::uint64_t full = kBitmapPixelOffset + 4 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (static_cast<std::uint64_t>(hdr.Length) > full) return "image element longer than its pixels";
    if (!LineShaped(w, h) && static_cast<std::uint64_t>(hdr.Length) < full) return "image pixels past the element";
    return {};
  }
  return "unknown type " + std::to_string(hdr.Type);
}

// Checks a current-layout list: the shared check, and only characters and
// images (a graph element is nothing this system makes or can draw). `types`
// gets the OR of the types of the elements walked.
bool CheckCurrentList(const std::uint8_t* list, std::size_t size, int count, std::uint8_t& types,
                      std::string& error) {
  types = 0;
  const ListCheck c = CheckElementList(list, size, count);
  if (!c.ok) {
    error = c.error;
    return false;
  }
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    const ElementHeader h = ReadHeaderBytes(list + pos);
    if (h.Type != kTypeText && h.Type != kTypeBitmap) {
      error = "element " + std::to_string(i) + ": unknown type " + std::to_string(h.Type);
      return false;
    }
    types = static_cast<std::uint8_t>(types | h.Type);
    pos += static_cast<std::size_t>(h.Length);
  }
  return true;
}

// Boxes and character sizes a window can be drawn from: every box inside
// -16000 .. 16000 on both axes, so the drawn extent and the window round it
// fit their 16-bit sizes, and character heights finite, 0 to 4000 pixels.
constexpr int kMaxCoordinate = 16000;
constexpr float kMaxFontSize = 4000.0f;

bool CheckGeometry(const std::uint8_t* list, std::size_t size, int count, std::string& error) {
  std::size_t pos = 0;
  for (int i = 0; i < count && pos + kElementHeaderBytes <= size; ++i) {
    const ElementHeader h = ReadHeaderBytes(list + pos);
    const long x = h.X, y = h.Y, w = h.W, ht = h.H;
    if (w < 0 || ht < 0 || x < -kMaxCoordinate || y < -kMaxCoordinate || x + w > kMaxCoordinate ||
        y + ht > kMaxCoordinate) {
      error = "element " + std::to_string(i) + ": box (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
              std::to_string(w) + " x " + std::to_string(ht) + " out of range";
      return false;
    }
    if (h.Type == kTypeText) {
      const float f = ReadTextBytes(list + pos + kElementHeaderBytes).FontSize;
      if (!(f >= 0.0f && f <= kMaxFontSize)) {
        error = "element " + std::to_string(i) + ": character size out of range";
        return false;
      }
    }
    pos += static_cast<std::size_t>(h.Length);
  }
  return true;
}

void Append(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

// Appends a character element of the converted list: the header with the
// length of a character element, then its payload; the header's type joins
// the record's type bits. The caller's header keeps its length.
void AppendTextElement(FontWindowRecord& rec, const ElementHeader& hdr, const TextElement& text,
                       std::vector<std::uint8_t>& out) {
  rec.TypeBits = static_cast<std::uint8_t>(rec.TypeBits | hdr.Type);
  ElementHeader h = hdr;
  h.Length = kTextElementLength;
  std::uint8_t bytes[kTextElementLength];
  WriteHeaderBytes(h, bytes);
  WriteTextBytes(text, bytes + kElementHeaderBytes);
  Append(out, bytes, sizeof bytes);
}

// Appends an image element of w x h pixels to the converted list: the header
// with the length 24 + 3 w h, the picture's size, four zero bytes, then the
// older element's 4-byte pixels (0x00BBGGRR, red first) as blue, green, red.
// The header's type joins the record's type bits.
void AppendBitmapElement(FontWindowRecord& rec, const ElementHeader& hdr, int w, int h, const std::uint8_t* pixels,
                         std::vector<std::uint8_t>& out) {
  rec.TypeBits = static_cast<std::uint8_t>(rec.TypeBits | hdr.Type);
  const std::uint64_t count = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  ElementHeader nh = hdr;
  nh.Length = static_cast<std::int32_t>(kBitmapPixelOffset + 3 * count);
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(nh.Length));
  WriteHeaderBytes(nh, out.data() + start);
  BitmapElement head{};
  head.Width = static_cast<std::int16_t>(w);
  head.Height = static_cast<std::int16_t>(h);
  WriteBitmapHeadBytes(head, out.data() + start + kElementHeaderBytes);
  std::uint8_t* dst = out.data() + start + kBitmapPixelOffset;
  for (std::uint64_t p = 0; p < count; ++p, pixels += 4, dst += 3) {
    dst[0] = pixels[2];
    dst[1] = pixels[1];
    dst[2] = pixels[0];
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Paths and texts

SplitPath Split(std::string_view path) {
  SplitPath s;
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (vplat::IsLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/' || (path[i] == ':' && i == 1 && vplat::StartsWithDrive(path))) nameStart = i + 1;
  }
  s.dir = std::string(path.substr(0, nameStart));
  const std::string_view name = path.substr(nameStart);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (vplat::IsLeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (name[i] == '.') dot = i;
  }
  if (dot == std::string_view::npos) {
    s.base = std::string(name);
  } else {
    s.base = std::string(name.substr(0, dot));
    s.ext = std::string(name.substr(dot));
  }
  return s;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (vplat::IsLeadByte(out[i]) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

ImportRoute ClassifyImageExtension(std::string_view ext) {
  std::string e = LowerAscii(ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e == "bmp" || e == "dib" || e == "rle") return ImportRoute::Bmp;
  if (e == "jpg" || e == "jpeg" || e == "jpe" || e == "j61") return ImportRoute::Jpeg;
  if (e == "png") return ImportRoute::Png;
  if (e == "gif") return ImportRoute::Gif;
  return ImportRoute::Refused;
}

SaveFormat ClassifySave(std::string_view ext) {
  const std::string e = LowerAscii(ext);
  if (e == ".bmp" || e == ".dib") return SaveFormat::Bmp;
  if (e == ".jpg" || e == ".jpeg") return SaveFormat::Jpeg;
  if (e == ".png") return SaveFormat::Png;
  if (e == ".gif") return SaveFormat::Gif;
  return SaveFormat::Refused;
}

std::string ClipboardPathText(std::string_view path) {
  std::string out(path);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (vplat::IsLeadByte(out[i])) {
      ++i;  // the trail byte stays as it is
      continue;
    }
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

std::string HalfWidthLatin(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size());
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    if (!vplat::IsLeadByte(cp932[i]) || i + 1 >= cp932.size()) {
      out += cp932[i];
      continue;
    }
    const std::string ch(cp932.substr(i, 2));
    ++i;
    const std::string u = vplat::Cp932ToUtf8(ch);
    // U+FF01 .. U+FF5E are EF BC 81 .. EF BD 9E; U+3000 is E3 80 80.
    if (u.size() == 3 && static_cast<unsigned char>(u[0]) == 0xEF) {
      const unsigned b1 = static_cast<unsigned char>(u[1]), b2 = static_cast<unsigned char>(u[2]);
      const unsigned cp = 0xF000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        out += static_cast<char>(cp - 0xFF01 + 0x21);
        continue;
      }
    }
    if (u == "\xE3\x80\x80") {
      out += ' ';
      continue;
    }
    out += ch;
  }
  return out;
}

void SetFileNameField(FontWindowRecord& rec, std::string_view name) {
  constexpr std::size_t kWidth = sizeof rec.FileName;
  if (name.size() < kWidth) {
    SetTextField(rec.FileName, name);
    return;
  }
  const std::size_t n = Cp932CutLength(name, kWidth);
  std::memcpy(rec.FileName, name.data(), n);
  std::fill(rec.FileName + n, rec.FileName + kWidth, ' ');
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// The record a symbol file holds for a window's record: version 1, slot 0
// replaced by slot 1, source slot 0 and no heap handles.
FontWindowRecord SavedRecord(const FontWindowRecord& rec) {
  FontWindowRecord copy = rec;
  copy.Version = 1;
  copy.States[0] = copy.States[1];
  copy.SourceSlot = 0;
  for (WindowState& st : copy.States) {
    st.ListHeap = 0;
    st.ListData = 0;
  }
  return copy;
}

}  // namespace

std::vector<std::uint8_t> SymbolFileBytes(const FontWindowRecord& rec, const std::uint8_t* list,
                                          std::size_t listBytes) {
  const FontWindowRecord copy = SavedRecord(rec);
  std::vector<std::uint8_t> out(kRecordBytes + listBytes);
  WriteRecordBytes(copy, out.data());
  if (listBytes > 0) std::memcpy(out.data() + kRecordBytes, list, listBytes);
  return out;
}

// ---------------------------------------------------------------------------
// The older layout

bool ConvertLegacySymbol(FontWindowRecord& rec, const std::uint8_t* list, std::size_t size,
                       std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  const int count = rec.ElementCount;
  if (count < 1) {
    Fail(error, "no elements");
    return false;
  }
  if (list == nullptr) {
    Fail(error, "missing element list");
    return false;
  }
  rec.TypeBits = 0;
  rec.Origin = kOriginOldSymbolFile;
  rec.RootCount = 0;
  rec.HBarCount = 0;
  rec.VBarCount = 0;
  rec.Bold = -1;
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    const std::string at = "element " + std::to_string(i) + ": ";
    if (size - pos < static_cast<std::size_t>(kElementHeaderBytes)) {
      Fail(error, at + "header past the end of the list");
      return false;
    }
    ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos) {
      Fail(error, at + "bad length " + std::to_string(hdr.Length));
      return false;
    }
    if (const std::string fault = OlderElementFault(hdr); !fault.empty()) {
      Fail(error, at + fault);
      return false;
    }
    const std::uint8_t* payload = list + pos + kElementHeaderBytes;
    if (hdr.Type == kTypeText) {
      const TextElement old = ReadTextBytes(payload);
      TextElement text{};
      text.FontSize = old.FontSize;
      text.Underline = old.Underline;
      text.StrikeOut = old.StrikeOut;
      text.OldCharSet = old.OldCharSet;
      text.Weight = 700;
      text.LineGraphic = 0;
      // The text up to its NUL; a field without one gives at most 29 bytes.
      std::string symbol = GetTextField(old.Text);
      symbol.resize(Cp932CutLength(symbol, sizeof text.Text - 1));
      std::string_view face = kFaceGothic;
      text.Italic = 0;
      text.CharSet = 128;
      if ((symbol >= "a" && symbol <= "z") || (symbol >= kSmallA && symbol <= kSmallZ) || symbol == "'") {
        face = kFaceTimes;
        text.Italic = 1;
        text.CharSet = 0;
        symbol = HalfWidthLatin(symbol);
      }
      hdr.Kind = kKindCharacter;
      hdr.Type = kTypeText;
      SetTextField(text.Face, face);
      SetTextField(text.Text, symbol);
      if (symbol == kOverline || symbol == kLowLine || symbol == kProlonged || symbol == kHorizontalBar ||
          symbol == kHyphen || symbol == cp932::kHBar)
        symbol = std::string(cp932::kHBar);
      if (symbol == "l" || symbol == kSmallL || symbol == cp932::kVBar) symbol = std::string(cp932::kVBar);
      if (symbol == cp932::kRoot || symbol == cp932::kHBar || symbol == cp932::kVBar) {
        MakeLineElement(symbol, hdr, text, rec);
        text.LineGraphic = 0;
      }
      AppendTextElement(rec, hdr, text, out);
    } else if (hdr.Type == kTypeBitmap) {
      const int w = hdr.W, h = hdr.H;
      if (LineShaped(w, h)) {
        // A line-shaped image: the later test wins (1 x 1 is a vertical bar).
        std::string symbol;
        if (w == 47) symbol = std::string(cp932::kRoot);
        if (h == 1) symbol = std::string(cp932::kHBar);
        if (w == 1) symbol = std::string(cp932::kVBar);
        TextElement text{};
        MakeLineElement(symbol, hdr, text, rec);
        text.LineGraphic = 0;
        AppendTextElement(rec, hdr, text, out);
        pos += static_cast<std::size_t>(hdr.Length);
        continue;
      }
      const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
      const std::uint64_t length = kBitmapPixelOffset + 3 * pixels;
      if (length + out.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        Fail(error, at + "converted list too large");
        return false;
      }
      AppendBitmapElement(rec, hdr, w, h, payload + kBitmapHeadBytes, out);
    }
    if (out.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      Fail(error, "converted list too large");
      return false;
    }
    pos += static_cast<std::size_t>(hdr.Length);
  }
  rec.ListBytes = static_cast<std::int32_t>(out.size());
  return true;
}

// ---------------------------------------------------------------------------
// Reading

std::uint64_t LargestAcceptableList(int count, int version) { return LargestListBytes(count, version); }

namespace {

SymbolFileRead Refused(SymbolFileRead& r, SymbolRefusal why, std::string text) {
  r.refusal = why;
  r.error = std::move(text);
  std::vector<std::uint8_t>().swap(r.list);
  return r;
}

// The checks of the record every reader makes before it reads any of the
// list, with `after` bytes of the file behind the record: false (and r
// refused) for a negative list size, a list past the end of the file, an
// unknown layout version, no elements, or a list larger than its elements
// can make up.
bool JudgeRecord(const FontWindowRecord& rec, std::uint64_t after, SymbolFileRead& r) {
  auto no = [&r](SymbolRefusal why, std::string text) {
    Refused(r, why, std::move(text));
    return false;
  };
  const std::int32_t n = rec.ListBytes;
  const std::string list = "list of " + std::to_string(n) + " bytes";
  if (n < 0) return no(SymbolRefusal::Record, "negative list size " + std::to_string(n));
  if (after < static_cast<std::uint64_t>(n)) return no(SymbolRefusal::Short, list + " past the end of the file");
  const std::int16_t version = rec.Version;
  if (version != 1 && version != 0 && version != -1)
    return no(SymbolRefusal::Record, "unknown layout version " + std::to_string(version));
  if (rec.ElementCount < 1) return no(SymbolRefusal::Record, "no elements");
  if (static_cast<std::uint64_t>(n) > LargestAcceptableList(rec.ElementCount, version))
    return no(SymbolRefusal::Record, list + ", more than " + std::to_string(rec.ElementCount) + " elements can make up");
  return true;
}

// The reader's judgement of the elements of a current-layout list of `n`
// bytes: characters and images that match the list, and image elements only
// in the work copy; the record's type bits become those of the elements
// walked. False (and r refused) otherwise.
bool JudgeCurrentElements(FontWindowRecord& rec, const std::uint8_t* list, std::size_t n, bool workCopy,
                          SymbolFileRead& r) {
  std::uint8_t types = 0;
  std::string error;
  if (!CheckCurrentList(list, n, rec.ElementCount, types, error)) {
    Refused(r, SymbolRefusal::Elements, error);
    return false;
  }
  // What the list holds decides, whatever the record's bits claim.
  rec.TypeBits = types;
  if ((types & kTypeBitmap) != 0 && !workCopy) {
    r.imageRefused = true;
    Refused(r, SymbolRefusal::Images, "holds image elements");
    return false;
  }
  return true;
}

// The reader's last judgement of a list in the current layout, converted or
// not: boxes and character sizes in range, and no more drawing than an open
// may ask for. False (and r refused) otherwise.
bool JudgeDrawable(const std::uint8_t* list, std::size_t n, int count, SymbolFileRead& r) {
  std::string error;
  if (!CheckGeometry(list, n, count, error)) {
    Refused(r, SymbolRefusal::Geometry, error);
    return false;
  }
  if (!DrawingWorkFits(list, n, count)) {
    Refused(r, SymbolRefusal::TooMuchDrawing, "asks for more drawing than a window can be made of");
    return false;
  }
  return true;
}

}  // namespace

SymbolFileRead JudgeSavedSymbolFile(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes) {
  SymbolFileRead r;
  FontWindowRecord saved = SavedRecord(rec);
  if (list == nullptr && listBytes > 0) return Refused(r, SymbolRefusal::Short, "no element list");
  if (!JudgeRecord(saved, listBytes, r)) return r;
  const auto n = static_cast<std::size_t>(saved.ListBytes);
  if (!JudgeCurrentElements(saved, list, n, false, r)) return r;
  if (!JudgeDrawable(list, n, saved.ElementCount, r)) return r;
  r.ok = true;
  return r;
}

SymbolRefusal ReopenRefusal(const FontWindowRecord& rec, const std::uint8_t* list, std::size_t listBytes,
                            std::string* error) {
  const SymbolFileRead r = JudgeSavedSymbolFile(rec, list, listBytes);
  // A window holding a picture opens again from its picture, which the open
  // imports in place of a symbol file with image elements.
  if (r.ok || r.refusal == SymbolRefusal::Images) return SymbolRefusal::None;
  if (error) *error = r.error;
  return r.refusal;
}

namespace {

// The rest of a read once the list is held (`list`, as many bytes as the
// record now says): the list checked, converted when older, its boxes and
// its drawing judged, the record made the one to use.
SymbolFileRead FinishRead(FontWindowRecord rec, std::vector<std::uint8_t>&& list, bool workCopy) {
  SymbolFileRead r;
  auto refuse = [&r](SymbolRefusal why, std::string text) { return Refused(r, why, std::move(text)); };
  const std::int16_t version = rec.Version;
  std::uint8_t types = 0;
  std::string error;
  if (version == 1) {
    if (!JudgeCurrentElements(rec, list.data(), list.size(), workCopy, r)) return r;
    r.list = std::move(list);
    rec.Origin = workCopy ? kOriginExtSymbol : kOriginSymbolFile;
  } else {
    const bool converted = ConvertLegacySymbol(rec, list.data(), list.size(), r.list, &error);
    std::vector<std::uint8_t>().swap(list);
    if (!converted) return refuse(SymbolRefusal::Legacy, error);
    // The converted list is checked like any other before it is used.
    if (!CheckCurrentList(r.list.data(), r.list.size(), rec.ElementCount, types, error))
      return refuse(SymbolRefusal::Legacy, error);
    rec.TypeBits = types;
  }
  if (!JudgeDrawable(r.list.data(), r.list.size(), rec.ElementCount, r)) return r;
  rec.Version = 1;
  rec.SourceSlot = 0;
  rec.ListBytes = static_cast<std::int32_t>(r.list.size());
  for (WindowState& st : rec.States) {
    st.ListHeap = 0;
    st.ListData = 0;
  }
  r.rec = rec;
  r.ok = true;
  return r;
}

// Bytes held in memory as a file on disk gives them.
class HeldBytes : public SymbolByteSource {
 public:
  HeldBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (n > size_ - pos_) return false;
    if (out != nullptr && n > 0) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool GoOn(std::size_t) override { return true; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

// The bytes a pixel of an image kept from a symbol file takes at the peak
// of its open: the older layout's 4 read beside the 3 converted, or the
// current layout's 3 read beside the 3 of the window's first list.
constexpr std::int64_t kOlderBytesHeld = 7, kCurrentBytesHeld = 6;

// What an image element whose pixels are to be kept asks of the drawing and
// of the memory of an open, judged from its box and its pixel count before
// any pixel is read: a box outside what a window is drawn in, a box larger
// than the largest picture a rendering makes, or pixels that with those of
// the images before it are more than a drawing within the bound paints, can
// only be refused once the list is drawn; pixels that with those before
// them take more memory than a picture's import may (kImportBudgetBytes, the
// same budget as a picture of 5792 x 5792 pixels) are refused as needing
// more memory than an open has. "" when none of these.
std::string ImageBeyondDrawing(const ElementHeader& hdr, std::uint64_t pixels, std::int64_t bytesHeld,
                               std::uint64_t& pixelsBefore, SymbolRefusal& why) {
  const long x = hdr.X, y = hdr.Y, w = hdr.W, h = hdr.H;
  if (w < 0 || h < 0 || x < -kMaxCoordinate || y < -kMaxCoordinate || x + w > kMaxCoordinate ||
      y + h > kMaxCoordinate) {
    why = SymbolRefusal::Geometry;
    return "box (" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(w) + " x " +
           std::to_string(h) + " out of range";
  }
  why = SymbolRefusal::TooMuchDrawing;
  if (static_cast<std::int64_t>(std::max(1L, w)) * std::max(1L, h) > kMaxPicturePixels)
    return "image box larger than a picture a window is made of";
  pixelsBefore += pixels;
  if (pixelsBefore >= static_cast<std::uint64_t>(MaxDrawnImagePixels()))
    return "images of more pixels than a drawing paints";
  if (pixelsBefore > static_cast<std::uint64_t>(kImportBudgetBytes / bytesHeld)) {
    why = SymbolRefusal::NoStorage;
    return "images of more pixels than an open may hold";
  }
  return {};
}

}  // namespace

SymbolFileRead ReadSymbolFile(const std::uint8_t* data, std::size_t size, bool workCopy) {
  HeldBytes src(data, size);
  return ReadSymbolFile(src, workCopy);
}

SymbolFileRead ReadSymbolFile(SymbolByteSource& src, bool workCopy) {
  SymbolFileRead r;
  const std::uint64_t size = src.Size();
  std::uint8_t head[kRecordBytes];
  const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, kRecordBytes));
  if (headBytes > 0 && !src.Read(head, headBytes)) return Refused(r, SymbolRefusal::Unreadable, "cannot be read");
  if (headBytes < kRecordBytes) return Refused(r, SymbolRefusal::Short, "shorter than the 243-byte record");
  FontWindowRecord rec{};
  ReadRecordBytes(head, kRecordBytes, rec);
  if (!JudgeRecord(rec, size - kRecordBytes, r)) return r;
  const auto n = static_cast<std::size_t>(rec.ListBytes);
  const int count = rec.ElementCount;
  const bool current = rec.Version == 1;
  const SymbolRefusal damaged = current ? SymbolRefusal::Elements : SymbolRefusal::Legacy;
  // What is kept of the list: the elements as they are, but for the pixels
  // nothing uses. It is held in one allocation of the record's and the
  // list's size where it is no larger than any list of characters can be
  // (the size this reader has always asked for: opens of such lists in a row
  // find the memory the last one gave back), and grows as it is read only
  // beyond that.
  std::vector<std::uint8_t> list;
  constexpr std::size_t kHeldAtOnce = std::size_t{4} << 20;
  list.reserve(kRecordBytes + std::min(n, kHeldAtOnce));
  // Reads (keep) or passes over the next `length` bytes a piece at a time,
  // asking src whether to go on after each.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  bool stopped = false;
  auto take = [&](std::size_t length, bool keep) {
    while (length > 0) {
      const std::size_t piece = std::min(length, kPiece);
      std::uint8_t* to = nullptr;
      if (keep) {
        list.resize(list.size() + piece);
        to = list.data() + list.size() - piece;
      }
      if (!src.Read(to, piece)) return false;
      length -= piece;
      if (!src.GoOn(piece)) return !(stopped = true);
    }
    return true;
  };
  auto unread = [&] {
    return Refused(r, SymbolRefusal::Unreadable, stopped ? "reading stopped: past the open's deadline" : "cannot be read");
  };
  std::size_t pos = 0;
  bool images = false;  // image elements in a file that may not hold them
  std::string unknown;  // the first element of no type this system has
  std::uint64_t keptPixels = 0;
  for (int i = 0; i < count; ++i) {
    const std::string at = "element " + std::to_string(i) + ": ";
    if (n - pos < static_cast<std::size_t>(kElementHeaderBytes)) return Refused(r, damaged, at + "header past the end of the list");
    if (!take(kElementHeaderBytes, true)) return unread();
    const std::size_t start = list.size() - kElementHeaderBytes;
    const ElementHeader hdr = ReadHeaderBytes(list.data() + start);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > n - pos)
      return Refused(r, damaged, at + "bad length " + std::to_string(hdr.Length));
    std::size_t rest = static_cast<std::size_t>(hdr.Length) - kElementHeaderBytes;
    bool keep = true;
    if (!current) {
      if (const std::string fault = OlderElementFault(hdr); !fault.empty()) return Refused(r, damaged, at + fault);
      if (hdr.Type == kTypeBitmap && LineShaped(hdr.W, hdr.H)) {
        // Such an image becomes a root or a bar by its header alone: its
        // pixels are passed over, and the header kept as that of an element
        // of no more than itself.
        keep = false;
        const std::int32_t headerOnly = kElementHeaderBytes;
        std::memcpy(list.data() + start + offsetof(ElementHeader, Length), &headerOnly, sizeof headerOnly);
      } else if (hdr.Type == kTypeBitmap) {
        SymbolRefusal why = SymbolRefusal::None;
        const std::uint64_t pixels = static_cast<std::uint64_t>(hdr.W) * static_cast<std::uint64_t>(hdr.H);
        if (const std::string beyond = ImageBeyondDrawing(hdr, pixels, kOlderBytesHeld, keptPixels, why);
            !beyond.empty())
          return Refused(r, why, at + beyond);
      }
    } else if (hdr.Type == kTypeText) {
      if (hdr.Length != kTextElementLength) return Refused(r, damaged, at + "text element of length " + std::to_string(hdr.Length));
    } else if (hdr.Type == kTypeBitmap) {
      if (hdr.Length < kBitmapPixelOffset) return Refused(r, damaged, at + "image element too short");
      if (!take(kBitmapHeadBytes, true)) return unread();
      rest -= kBitmapHeadBytes;
      const BitmapElement b = ReadBitmapHeadBytes(list.data() + list.size() - kBitmapHeadBytes);
      if (b.Width < 1 || b.Height < 1 || BitmapElementLength(b.Width, b.Height) != hdr.Length)
        return Refused(r, damaged, at + "image " + std::to_string(b.Width) + " x " + std::to_string(b.Height) +
                                       " does not match length " + std::to_string(hdr.Length));
      // Such a file is not used whatever its pixels hold.
      if (!workCopy) images = true;
      keep = workCopy;
      if (keep) {
        SymbolRefusal why = SymbolRefusal::None;
        const std::uint64_t pixels = static_cast<std::uint64_t>(b.Width) * static_cast<std::uint64_t>(b.Height);
        if (const std::string beyond = ImageBeyondDrawing(hdr, pixels, kCurrentBytesHeld, keptPixels, why);
            !beyond.empty())
          return Refused(r, why, at + beyond);
      }
    } else {
      // Refused once the lengths of the whole list are walked, as the check
      // of a list held whole refuses it; its payload is passed over.
      if (unknown.empty()) unknown = at + "unknown type " + std::to_string(hdr.Type);
      keep = false;
    }
    // An image's pixels go where they are kept without the list being
    // copied as it grows a piece at a time: room for all of them at once
    // (and half as much again as the list held, within what it announces).
    if (keep && hdr.Type == kTypeBitmap && list.capacity() - list.size() < rest) {
      const std::size_t most = list.size() + (n - pos);
      list.reserve(std::max(list.size() + rest, std::min(most, list.capacity() + list.capacity() / 2)));
    }
    if (!take(rest, keep)) return unread();
    pos += static_cast<std::size_t>(hdr.Length);
  }
  if (current && pos != n)
    return Refused(r, damaged, "element lengths sum to " + std::to_string(pos) + ", list holds " + std::to_string(n));
  if (!unknown.empty()) return Refused(r, damaged, unknown);
  if (images) {
    r.imageRefused = true;
    return Refused(r, SymbolRefusal::Images, "holds image elements");
  }
  // An older list ends with its last element; what its size counts behind
  // that is not read, and the list is what was kept of its elements.
  if (!current) rec.ListBytes = static_cast<std::int32_t>(list.size());
  return FinishRead(rec, std::move(list), workCopy);
}

}  // namespace velmora::files
