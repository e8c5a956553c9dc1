// The walk of a symbol file: a font window's 243-byte FontWindowRecord
// followed by its element list in the current layout (version 1) or the
// older one (versions 0 and -1, converted as they are read). The one place
// that says what such a file may hold: what its record announces, what each
// element's length and payload may be, what of it is kept, what is passed
// over unread and what the whole may cost to hold and to draw. The open of a
// file and the extended library's preview both ask it.
//
// Bytes from outside are judged before anything walks them: the record before
// any of the list is read, each element's header before its payload, an
// image's box and pixel count before its pixels. A file that does not hold
// what its record announces is refused with a reason, never read out of
// bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/font_records.h"

namespace velmora {

// Why a symbol file was refused, in the terms the user is told.
enum class SymbolRefusal {
  None,
  Unreadable,   // the file cannot be read
  Short,        // fewer bytes than the record and the list it announces
  Record,       // a negative list size, an unknown layout version, no elements
  Elements,     // elements that do not match the list, or of an unknown type
  Geometry,     // boxes or character sizes out of range
  TooMuchDrawing,  // more drawing than a window can be made of in an open
  Legacy,       // an older-layout list that cannot be converted
  Images,       // image elements in a file that may not hold them (not damage)
  NoStorage,    // no memory for the element lists
  NotDrawable,  // nothing could be drawn from the elements
};

struct SymbolFileRead {
  bool ok = false;
  bool imageRefused = false;   // a usable file refused only for its image elements
  SymbolRefusal refusal = SymbolRefusal::None;
  std::string error;           // why the file was refused (for the log)
  FontWindowRecord rec{};      // the record as it is to be used (valid when ok)
  std::vector<std::uint8_t> list;  // the element list in the current layout
  // The list the file's record announces, and the bytes of it its elements
  // make up (valid when ok): all of it, or, of an older list, as far as its
  // last element reaches.
  std::size_t announcedBytes = 0, elementBytes = 0;
};

// The bytes of a symbol file as the walk takes them: its size, and its bytes
// from the start in order, piece by piece.
class SymbolBytes {
 public:
  virtual ~SymbolBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // The next n bytes into out; out null passes them over. False when they
  // cannot be read.
  virtual bool Read(std::uint8_t* out, std::size_t n) = 0;
  // Asked after every piece read or passed over (`bytes` long): false stops
  // the walk (the open's deadline has passed).
  virtual bool GoOn(std::size_t bytes) = 0;
};

// Bytes held in memory.
class HeldSymbolBytes : public SymbolBytes {
 public:
  HeldSymbolBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint8_t* out, std::size_t n) override;
  bool GoOn(std::size_t) override { return true; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

// `size` bytes of an open file (descriptor fd, which the caller owns) from
// `start` on, read through a buffer: the small pieces a walk asks for (the
// record, headers, characters) come from one read of up to kBufferBytes at a
// time, a large piece goes straight where it is kept, and bytes passed over
// are not read at all. Where most of what a read brought in is passed over
// (the headers of large elements whose payloads are not kept), the next reads
// bring in less, down to kLeastRead; where it is used, more again.
class BufferedFileBytes : public SymbolBytes {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{64} << 10;
  static constexpr std::size_t kLeastRead = std::size_t{4} << 10;
  BufferedFileBytes(int fd, std::uint64_t start, std::uint64_t size) : fd_(fd), start_(start), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint8_t* out, std::size_t n) override;
  bool GoOn(std::size_t) override { return true; }
  // Bytes [at, at + n) of the range where the buffer holds them, else null.
  const std::uint8_t* Held(std::uint64_t at, std::size_t n) const;

 private:
  int fd_;
  std::uint64_t start_, size_;
  std::uint64_t pos_ = 0;                // where the next piece starts
  std::vector<std::uint8_t> buffer_;     // bytes [bufferAt_, bufferAt_ + buffer_.size())
  std::uint64_t bufferAt_ = 0;
  std::size_t used_ = 0;                 // of them given out
  std::size_t readSize_ = kBufferBytes;  // what the next read brings in
};

// Walks a symbol file from `src`, holding no more than what is kept of the
// list. Only 243 + n bytes are used, n being the list size at record offset
// 212; anything behind them (and behind an older list's last element) is
// never read. Refused: fewer bytes than that, a negative n, a version other
// than 1, 0 and -1, no elements, a list larger than its elements can make up
// (LargestAcceptableList, judged before any of it is read), elements that do
// not match the list (see the element rules in the implementation), boxes
// outside -16000 .. 16000 or character sizes outside 0 .. 4000 pixels, a list
// that asks for more drawing than DrawingWorkFits allows, images whose kept
// pixels are beyond the drawing or the memory an open has, and a
// current-layout file with image elements unless workCopy (the base name
// "WK"). Which kinds of element a file holds is decided by the elements
// walked, not by the record's type bits, which are set from them. Older
// lists are converted as they are read (ConvertLegacySymbol's conversion). On
// success the record has version 1, origin 2 (4 for the work copy, 1 after a
// conversion), source slot 0, list size = list.size(), type bits of its
// elements and no heap handles. A read that src stops or cannot make is
// refused as Unreadable. Allocation failures are the caller's
// (std::bad_alloc).
SymbolFileRead WalkSymbolFile(SymbolBytes& src, bool workCopy);

// The largest element list that `count` elements of the layout `version`
// (1 current, 0 and -1 older) can make up in an acceptable file: the list
// bound of the drawing (LargestListBytes, fontwin/drawing_work.h), which
// holds at every element count.
std::uint64_t LargestAcceptableList(int count, int version);

// Converts an element list of the older layout held whole into the current
// one and rebuilds the record's type bits, origin (1), counts of roots and
// bars, bold flag (-1) and list size. Character elements become bold, Latin
// letters italic "Times New Roman", other text "MS UI Gothic"; "√", bars and
// line-shaped images become roots and bars; 4-byte pixels become 3-byte
// ones. Returns false (rec and out unspecified) when an older element does
// not lie inside the list or is not one of the older layout (see the element
// rules), or when the converted list would not fit 32 bits.
bool ConvertLegacySymbol(FontWindowRecord& rec, const std::uint8_t* list, std::size_t size,
                         std::vector<std::uint8_t>& out, std::string* error = nullptr);

// Full-width Latin letters, digits and signs (and the ideographic blank) as
// their single-byte characters; everything else unchanged.
std::string HalfWidthLatin(std::string_view cp932);

}  // namespace velmora
