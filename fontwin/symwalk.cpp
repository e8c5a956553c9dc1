#include "fontwin/symwalk.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "fontwin/drawing_work.h"
#include "fontwin/import_budget.h"
#include "fontwin/textplan.h"
#include "platform/core/cp932.h"
#include "platform/core/fileio.h"

namespace velmora {

// ---------------------------------------------------------------------------
// Byte sources

bool HeldSymbolBytes::Read(std::uint8_t* out, std::size_t n) {
  if (n > size_ - pos_) return false;
  if (out != nullptr && n > 0) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

bool BufferedFileBytes::Read(std::uint8_t* out, std::size_t n) {
  if (n > size_ - pos_) return false;
  if (out == nullptr) {
    pos_ += n;
    return true;
  }
  while (n > 0) {
    if (pos_ >= bufferAt_ && pos_ - bufferAt_ < buffer_.size()) {
      const auto from = static_cast<std::size_t>(pos_ - bufferAt_);
      const std::size_t k = std::min(n, buffer_.size() - from);
      std::memcpy(out, buffer_.data() + from, k);
      used_ += k;
      out += k;
      pos_ += k;
      n -= k;
      continue;
    }
    if (n >= kBufferBytes) {
      if (!vplat::ReadFullyAt(fd_, out, n, static_cast<long long>(start_ + pos_))) return false;
      pos_ += n;
      return true;
    }
    if (!buffer_.empty())
      readSize_ = 2 * used_ < buffer_.size() ? std::max(kLeastRead, readSize_ / 4) : std::min(kBufferBytes, readSize_ * 4);
    used_ = 0;
    const auto fill = static_cast<std::size_t>(std::min<std::uint64_t>(readSize_, size_ - pos_));
    buffer_.resize(fill);
    bufferAt_ = pos_;
    if (!vplat::ReadFullyAt(fd_, buffer_.data(), fill, static_cast<long long>(start_ + pos_))) {
      buffer_.clear();
      return false;
    }
  }
  return true;
}

const std::uint8_t* BufferedFileBytes::Held(std::uint64_t at, std::size_t n) const {
  if (at < bufferAt_ || at - bufferAt_ > buffer_.size() || n > buffer_.size() - (at - bufferAt_)) return nullptr;
  return buffer_.data() + (at - bufferAt_);
}

// ---------------------------------------------------------------------------
// Texts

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

namespace {

constexpr std::size_t kRecordBytes = kFontWindowRecordBytes;
constexpr std::int64_t kLargestList = std::numeric_limits<std::int32_t>::max();

// Code page 932 texts of the conversion.
constexpr std::string_view kSmallA = "\x82\x81";   // ａ
constexpr std::string_view kSmallZ = "\x82\x9A";   // ｚ
constexpr std::string_view kSmallL = "\x82\x8C";   // ｌ
constexpr std::string_view kOverline = "\x81\x50";     // ￣
constexpr std::string_view kLowLine = "\x81\x51";      // ＿
constexpr std::string_view kProlonged = "\x81\x5B";    // ー
constexpr std::string_view kHorizontalBar = "\x81\x5C";  // ―
constexpr std::string_view kHyphen = "\x81\x5D";       // ‐

// Boxes and character sizes a window can be drawn from: every box inside
// -16000 .. 16000 on both axes, so the drawn extent and the window round it
// fit their 16-bit sizes, and character heights finite, 0 to 4000 pixels.
constexpr int kMaxCoordinate = 16000;
constexpr float kMaxFontSize = 4000.0f;

// The bytes a pixel of an image kept from a symbol file is priced at in an
// open: the older layout's 4 read beside the 3 converted, or the current
// layout's 3 read beside the 3 of the window's first list.
constexpr std::int64_t kOlderBytesHeld = 7, kCurrentBytesHeld = 6;

// ---------------------------------------------------------------------------
// The element rules of the older layout

// An older image element that the conversion turns into a root or a bar.
bool LineShaped(int w, int h) { return (w == 47 && h == 18) || h == 1 || w == 1; }

// What is wrong with an older element, from its header alone (its length
// already at least the header's and inside the list), "" when nothing: a
// character element is 93 bytes; an image element has a size of at least
// 1 x 1, holds 4 bytes a pixel after its 8-byte head and no more (a
// line-shaped one, whose pixels are not used, may hold fewer); elements of
// other types are not of that layout.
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

// ---------------------------------------------------------------------------
// The conversion of older elements, one at a time, into a current list

class OlderConversion {
 public:
  OlderConversion(FontWindowRecord& rec, std::vector<std::uint8_t>& out) : rec_(rec), out_(out) {
    rec.TypeBits = 0;
    rec.Origin = kOriginOldSymbolFile;
    rec.RootCount = 0;
    rec.HBarCount = 0;
    rec.VBarCount = 0;
    rec.Bold = -1;
  }

  // A character element and its payload: bold, Latin letters italic "Times
  // New Roman", other text "MS UI Gothic"; "√" and bars become roots and bars.
  void Character(ElementHeader hdr, const std::uint8_t* payload) {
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
      MakeLineElement(symbol, hdr, text, rec_);
      text.LineGraphic = 0;
    }
    AppendText(hdr, text);
  }

  // A line-shaped image, a root or a bar by its header alone (the later
  // test wins: 1 x 1 is a vertical bar).
  void Line(ElementHeader hdr) {
    const int w = hdr.W, h = hdr.H;
    std::string symbol;
    if (w == 47) symbol = std::string(cp932::kRoot);
    if (h == 1) symbol = std::string(cp932::kHBar);
    if (w == 1) symbol = std::string(cp932::kVBar);
    TextElement text{};
    MakeLineElement(symbol, hdr, text, rec_);
    text.LineGraphic = 0;
    AppendText(hdr, text);
  }

  // A picture of hdr.W x hdr.H pixels: its element of 24 + 3 w h bytes (the
  // header, the picture's size, four zero bytes) with room for its pixels,
  // which Pixels fills. False when the list would no longer fit 32 bits.
  bool BeginPicture(const ElementHeader& hdr) {
    const int w = hdr.W, h = hdr.H;
    const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    const std::uint64_t length = kBitmapPixelOffset + 3 * pixels;
    if (length + out_.size() > static_cast<std::uint64_t>(kLargestList)) return false;
    rec_.TypeBits = static_cast<std::uint8_t>(rec_.TypeBits | hdr.Type);
    ElementHeader nh = hdr;
    nh.Length = static_cast<std::int32_t>(length);
    const std::size_t start = out_.size();
    out_.resize(start + static_cast<std::size_t>(length));
    WriteHeaderBytes(nh, out_.data() + start);
    BitmapElement head{};
    head.Width = static_cast<std::int16_t>(w);
    head.Height = static_cast<std::int16_t>(h);
    WriteBitmapHeadBytes(head, out_.data() + start + kElementHeaderBytes);
    pixelsAt_ = start + kBitmapPixelOffset;
    return true;
  }

  // The next `count` 4-byte pixels (0x00BBGGRR, red first) of the picture
  // begun, as blue, green, red.
  void Pixels(const std::uint8_t* pixels, std::size_t count) {
    std::uint8_t* dst = out_.data() + pixelsAt_;
    for (std::size_t p = 0; p < count; ++p, pixels += 4, dst += 3) {
      dst[0] = pixels[2];
      dst[1] = pixels[1];
      dst[2] = pixels[0];
    }
    pixelsAt_ += 3 * count;
  }

  bool Fits() const { return out_.size() <= static_cast<std::size_t>(kLargestList); }
  void Finish() { rec_.ListBytes = static_cast<std::int32_t>(out_.size()); }

 private:
  // A character element of the converted list: the header with the length
  // of a character element, then its payload; its type joins the record's
  // type bits.
  void AppendText(ElementHeader hdr, const TextElement& text) {
    rec_.TypeBits = static_cast<std::uint8_t>(rec_.TypeBits | hdr.Type);
    hdr.Length = kTextElementLength;
    std::uint8_t bytes[kTextElementLength];
    WriteHeaderBytes(hdr, bytes);
    WriteTextBytes(text, bytes + kElementHeaderBytes);
    out_.insert(out_.end(), bytes, bytes + sizeof bytes);
  }

  FontWindowRecord& rec_;
  std::vector<std::uint8_t>& out_;
  std::size_t pixelsAt_ = 0;  // where the next pixel of the picture begun goes
};

// ---------------------------------------------------------------------------
// Judgements of a whole list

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

std::string BoxFault(const ElementHeader& h) {
  const long x = h.X, y = h.Y, w = h.W, ht = h.H;
  if (w < 0 || ht < 0 || x < -kMaxCoordinate || y < -kMaxCoordinate || x + w > kMaxCoordinate ||
      y + ht > kMaxCoordinate)
    return "box (" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(w) + " x " +
           std::to_string(ht) + " out of range";
  return {};
}

bool CheckGeometry(const std::uint8_t* list, std::size_t size, int count, std::string& error) {
  std::size_t pos = 0;
  for (int i = 0; i < count && pos + kElementHeaderBytes <= size; ++i) {
    const ElementHeader h = ReadHeaderBytes(list + pos);
    if (const std::string box = BoxFault(h); !box.empty()) {
      error = "element " + std::to_string(i) + ": " + box;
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

SymbolFileRead& Refused(SymbolFileRead& r, SymbolRefusal why, std::string text) {
  r.refusal = why;
  r.error = std::move(text);
  std::vector<std::uint8_t>().swap(r.list);
  return r;
}

// The checks of the record before any of the list is read, with `after`
// bytes of the file behind the record: false (and r refused) for a negative
// list size, a list past the end of the file, an unknown layout version, no
// elements, or a list larger than its elements can make up.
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

// The last judgement of a list in the current layout, converted or not:
// boxes and character sizes in range, and no more drawing than an open may
// ask for. False (and r refused) otherwise.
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
  why = SymbolRefusal::Geometry;
  if (std::string box = BoxFault(hdr); !box.empty()) return box;
  why = SymbolRefusal::TooMuchDrawing;
  const long w = hdr.W, h = hdr.H;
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

// ---------------------------------------------------------------------------
// The walk

class Walk {
 public:
  Walk(SymbolBytes& src, bool workCopy) : src_(src), workCopy_(workCopy) {}

  SymbolFileRead Run() {
    const std::uint64_t size = src_.Size();
    std::uint8_t head[kRecordBytes];
    const auto headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(size, kRecordBytes));
    if (headBytes > 0 && !src_.Read(head, headBytes)) return Refused(r_, SymbolRefusal::Unreadable, "cannot be read");
    if (headBytes < kRecordBytes) return Refused(r_, SymbolRefusal::Short, "shorter than the 243-byte record");
    ReadRecordBytes(head, kRecordBytes, rec_);
    if (!JudgeRecord(rec_, size - kRecordBytes, r_)) return r_;
    n_ = static_cast<std::size_t>(rec_.ListBytes);
    current_ = rec_.Version == 1;
    damaged_ = current_ ? SymbolRefusal::Elements : SymbolRefusal::Legacy;
    // What is kept of the list: the elements as they are, but for the
    // pixels nothing uses (of an older list: the elements converted). It is
    // held in one allocation of the record's and the list's size where it is
    // no larger than any list of characters can be (the size this reader has
    // always asked for: opens of such lists in a row find the memory the last
    // one gave back), and grows as it is read only beyond that.
    constexpr std::size_t kHeldAtOnce = std::size_t{4} << 20;
    if (current_) list_.reserve(kRecordBytes + std::min(n_, kHeldAtOnce));
    if (!current_) older_.emplace(rec_, list_);
    for (int i = 0; i < rec_.ElementCount; ++i) {
      at_ = "element " + std::to_string(i) + ": ";
      if (n_ - pos_ < static_cast<std::size_t>(kElementHeaderBytes))
        return Refused(r_, damaged_, at_ + "header past the end of the list");
      if (!Take(header_, kElementHeaderBytes)) return Unread();
      const ElementHeader hdr = ReadHeaderBytes(header_);
      if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > n_ - pos_)
        return Refused(r_, damaged_, at_ + "bad length " + std::to_string(hdr.Length));
      rest_ = static_cast<std::size_t>(hdr.Length) - kElementHeaderBytes;
      const bool taken = !current_                ? OlderElement(hdr)
                         : hdr.Type == kTypeText   ? TextElement(hdr)
                         : hdr.Type == kTypeBitmap ? ImageElement(hdr)
                                                   : OtherElement(hdr);
      if (!taken) return r_;
      pos_ += static_cast<std::size_t>(hdr.Length);
    }
    if (current_ && pos_ != n_)
      return Refused(r_, damaged_,
                     "element lengths sum to " + std::to_string(pos_) + ", list holds " + std::to_string(n_));
    if (!unknown_.empty()) return Refused(r_, damaged_, unknown_);
    if (images_) {
      r_.imageRefused = true;
      return Refused(r_, SymbolRefusal::Images, "holds image elements");
    }
    return Finish();
  }

 private:
  // Element rules. Each is given an element whose header is read and whose
  // length lies inside the list, with rest_ bytes of it still to come; it
  // reads or passes over those bytes, keeping in list_ what is kept, and
  // returns false with r_ refused when the element may not stand.

  // A character of the current layout: 93 bytes, kept whole.
  bool TextElement(const ElementHeader& hdr) {
    if (hdr.Length != kTextElementLength)
      return Fail(damaged_, "text element of length " + std::to_string(hdr.Length));
    Keep(header_, kElementHeaderBytes);
    return TakeKept(rest_);
  }

  // An image of the current layout: its header, its 8-byte head of a size
  // of at least 1 x 1 whose 3-byte pixels fill the element exactly, then the
  // pixels. Only the work copy may hold images: elsewhere the file is refused
  // for them once the list is walked, its pixels passed over unread. Pixels
  // kept are judged from the head before any is read.
  bool ImageElement(const ElementHeader& hdr) {
    if (hdr.Length < kBitmapPixelOffset) return Fail(damaged_, "image element too short");
    std::uint8_t headBytes[kBitmapHeadBytes];
    if (!Take(headBytes, kBitmapHeadBytes)) return Unreadable();
    rest_ -= kBitmapHeadBytes;
    const BitmapElement b = ReadBitmapHeadBytes(headBytes);
    if (b.Width < 1 || b.Height < 1 || BitmapElementLength(b.Width, b.Height) != hdr.Length)
      return Fail(damaged_, "image " + std::to_string(b.Width) + " x " + std::to_string(b.Height) +
                                " does not match length " + std::to_string(hdr.Length));
    if (!workCopy_) {
      // Such a file is not used whatever its pixels hold.
      images_ = true;
      return Take(nullptr, rest_) || Unreadable();
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(b.Width) * static_cast<std::uint64_t>(b.Height);
    if (!KeptImageFits(hdr, pixels, kCurrentBytesHeld)) return false;
    Keep(header_, kElementHeaderBytes);
    Keep(headBytes, kBitmapHeadBytes);
    // The pixels go where they are kept without the list being copied as it
    // grows a piece at a time: room for all of them at once (and half as
    // much again as the list held, within what it announces).
    if (list_.capacity() - list_.size() < rest_) {
      const std::size_t most = list_.size() + (n_ - pos_);
      list_.reserve(std::max(list_.size() + rest_, std::min(most, list_.capacity() + list_.capacity() / 2)));
    }
    return TakeKept(rest_);
  }

  // An element of a type this system has none of: refused once the lengths
  // of the whole list are walked, as the check of a list held whole refuses
  // it; its payload is passed over unread.
  bool OtherElement(const ElementHeader& hdr) {
    if (unknown_.empty()) unknown_ = at_ + "unknown type " + std::to_string(hdr.Type);
    return Take(nullptr, rest_) || Unreadable();
  }

  // An element of the older layout (OlderElementFault), converted as it is
  // read: a character from its payload; a line-shaped image by its header
  // alone, its pixels passed over unread; a picture from its pixels, judged
  // from its header before any is read and read a piece at a time.
  bool OlderElement(const ElementHeader& hdr) {
    if (const std::string fault = OlderElementFault(hdr); !fault.empty()) return Fail(damaged_, fault);
    if (hdr.Type == kTypeText) {
      std::uint8_t payload[kTextElementBytes];
      if (!Take(payload, kTextElementBytes)) return Unreadable();
      older_->Character(hdr, payload);
    } else if (LineShaped(hdr.W, hdr.H)) {
      if (!Take(nullptr, rest_)) return Unreadable();
      older_->Line(hdr);
    } else {
      const std::uint64_t pixels = static_cast<std::uint64_t>(hdr.W) * static_cast<std::uint64_t>(hdr.H);
      if (!KeptImageFits(hdr, pixels, kOlderBytesHeld)) return false;
      if (!older_->BeginPicture(hdr)) return Fail(SymbolRefusal::Legacy, "converted list too large");
      if (!Take(nullptr, kBitmapHeadBytes)) return Unreadable();
      std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(4 * pixels, kPiece)));
      for (std::uint64_t left = pixels; left > 0;) {
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size() / 4));
        if (!Take(piece.data(), 4 * k)) return Unreadable();
        older_->Pixels(piece.data(), k);
        left -= k;
      }
    }
    if (!older_->Fits()) return Fail(SymbolRefusal::Legacy, "converted list too large");
    return true;
  }

  // The rest of the walk once every element stands: the kept list checked
  // as a whole, its boxes and its drawing judged, the record made the one
  // to use.
  SymbolFileRead Finish() {
    std::uint8_t types = 0;
    std::string error;
    if (current_) {
      if (!CheckCurrentList(list_.data(), list_.size(), rec_.ElementCount, types, error))
        return Refused(r_, SymbolRefusal::Elements, error);
      rec_.Origin = workCopy_ ? kOriginExtSymbol : kOriginSymbolFile;
    } else {
      older_->Finish();
      // The converted list is checked like any other before it is used.
      if (!CheckCurrentList(list_.data(), list_.size(), rec_.ElementCount, types, error))
        return Refused(r_, SymbolRefusal::Legacy, error);
    }
    // What the list holds decides, whatever the record's bits claim.
    rec_.TypeBits = types;
    if (!JudgeDrawable(list_.data(), list_.size(), rec_.ElementCount, r_)) return r_;
    rec_.Version = 1;
    rec_.SourceSlot = 0;
    rec_.ListBytes = static_cast<std::int32_t>(list_.size());
    for (WindowState& st : rec_.States) {
      st.ListHeap = 0;
      st.ListData = 0;
    }
    r_.rec = rec_;
    r_.list = std::move(list_);
    r_.announcedBytes = n_;
    r_.elementBytes = pos_;
    r_.ok = true;
    return r_;
  }

  bool KeptImageFits(const ElementHeader& hdr, std::uint64_t pixels, std::int64_t bytesHeld) {
    SymbolRefusal why = SymbolRefusal::None;
    const std::string beyond = ImageBeyondDrawing(hdr, pixels, bytesHeld, keptPixels_, why);
    return beyond.empty() || Fail(why, beyond);
  }

  // Reads (to) or passes over (to null) the next `length` bytes a piece at a
  // time, asking src whether to go on after each.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  bool Take(std::uint8_t* to, std::size_t length) {
    while (length > 0) {
      const std::size_t piece = std::min(length, kPiece);
      if (!src_.Read(to, piece)) return false;
      if (to != nullptr) to += piece;
      length -= piece;
      if (!src_.GoOn(piece)) return !(stopped_ = true);
    }
    return true;
  }
  // Reads the next `length` bytes onto the end of the kept list.
  bool TakeKept(std::size_t length) {
    const std::size_t start = list_.size();
    list_.resize(start + length);
    return Take(list_.data() + start, length) || Unreadable();
  }
  void Keep(const std::uint8_t* bytes, std::size_t length) { list_.insert(list_.end(), bytes, bytes + length); }

  bool Fail(SymbolRefusal why, std::string text) {
    Refused(r_, why, at_ + text);
    return false;
  }
  bool Unreadable() {
    Unread();
    return false;
  }
  SymbolFileRead& Unread() {
    return Refused(r_, SymbolRefusal::Unreadable,
                   stopped_ ? "reading stopped: past the open's deadline" : "cannot be read");
  }

  SymbolBytes& src_;
  const bool workCopy_;
  SymbolFileRead r_;
  FontWindowRecord rec_{};
  std::size_t n_ = 0;        // the list's size the record announces
  bool current_ = true;      // the layout is the current one
  SymbolRefusal damaged_ = SymbolRefusal::Elements;
  std::vector<std::uint8_t> list_;  // what is kept of the list
  std::optional<OlderConversion> older_;
  std::uint8_t header_[kElementHeaderBytes] = {};  // the header of the element walked
  std::string at_;           // "element i: "
  std::size_t pos_ = 0;      // where the element walked starts in the list
  std::size_t rest_ = 0;     // its bytes still to come
  bool stopped_ = false;     // src stopped the walk
  bool images_ = false;      // image elements in a file that may not hold them
  std::string unknown_;      // the first element of no type this system has
  std::uint64_t keptPixels_ = 0;
};

}  // namespace

SymbolFileRead WalkSymbolFile(SymbolBytes& src, bool workCopy) { return Walk(src, workCopy).Run(); }

std::uint64_t LargestAcceptableList(int count, int version) { return LargestListBytes(count, version); }

bool ConvertLegacySymbol(FontWindowRecord& rec, const std::uint8_t* list, std::size_t size,
                         std::vector<std::uint8_t>& out, std::string* error) {
  auto fail = [error](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  out.clear();
  const int count = rec.ElementCount;
  if (count < 1) return fail("no elements");
  if (list == nullptr) return fail("missing element list");
  OlderConversion conversion(rec, out);
  std::size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    const std::string at = "element " + std::to_string(i) + ": ";
    if (size - pos < static_cast<std::size_t>(kElementHeaderBytes)) return fail(at + "header past the end of the list");
    const ElementHeader hdr = ReadHeaderBytes(list + pos);
    if (hdr.Length < kElementHeaderBytes || static_cast<std::size_t>(hdr.Length) > size - pos)
      return fail(at + "bad length " + std::to_string(hdr.Length));
    if (const std::string fault = OlderElementFault(hdr); !fault.empty()) return fail(at + fault);
    const std::uint8_t* payload = list + pos + kElementHeaderBytes;
    if (hdr.Type == kTypeText) {
      conversion.Character(hdr, payload);
    } else if (LineShaped(hdr.W, hdr.H)) {
      conversion.Line(hdr);
    } else {
      if (!conversion.BeginPicture(hdr)) return fail(at + "converted list too large");
      conversion.Pixels(payload + kBitmapHeadBytes, static_cast<std::size_t>(hdr.W) * static_cast<std::size_t>(hdr.H));
    }
    if (!conversion.Fits()) return fail("converted list too large");
    pos += static_cast<std::size_t>(hdr.Length);
  }
  conversion.Finish();
  return true;
}

}  // namespace velmora
