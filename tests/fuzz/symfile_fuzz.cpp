// Fuzz target: the symbol-file reader. Whatever the bytes, the reader either
// refuses them or gives a record whose list holds exactly its elements; a
// file it accepts, written again, reads back the same (or, holding images,
// is refused for them outside the work copy). The reader from disk, given
// the same bytes piece by piece, answers the same and reads none past them;
// an older file it accepts (whose line images' pixels it passes over) gives
// the list the conversion makes of the whole older list. The judgement a
// save makes of a window's list answers as the reader does. The extended
// library's preview judges the bytes by the same walk: it takes them exactly
// when the open of the work copy does and its own rules (an older list no
// longer than its elements, what the popup can draw) hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/symfile.h"
#include "palettes/palettes.h"

namespace {

// The bytes as a file on disk gives them.
class Source : public velmora::files::SymbolByteSource {
 public:
  Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint8_t* out, std::size_t n) override {
    if (n > size_ - pos_) std::abort();  // the reader asks for no byte past the file
    if (out != nullptr && n > 0) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  bool GoOn(std::size_t) override { return true; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool workCopy : {false, true}) {
    const velmora::files::SymbolFileRead r = velmora::files::ReadSymbolFile(data, size, workCopy);
    Source src(data, size);
    const velmora::files::SymbolFileRead s = velmora::files::ReadSymbolFile(src, workCopy);
    if (s.ok != r.ok || s.refusal != r.refusal || s.imageRefused != r.imageRefused || s.list != r.list ||
        (r.ok && std::memcmp(&s.rec, &r.rec, sizeof r.rec) != 0))
      std::abort();
    if (!r.ok) continue;
    velmora::FontWindowRecord old{};
    velmora::ReadRecordBytes(data, size, old);
    if (old.Version != 1) {
      std::vector<std::uint8_t> whole;
      if (!velmora::files::ConvertLegacySymbol(old, data + velmora::kFontWindowRecordBytes,
                                              static_cast<std::size_t>(old.ListBytes), whole) ||
          whole != r.list)
        std::abort();
    }
    const velmora::ListCheck c = velmora::CheckElementList(r.list.data(), r.list.size(), r.rec.ElementCount);
    if (!c.ok || static_cast<std::size_t>(r.rec.ListBytes) != r.list.size() || r.rec.Version != 1) std::abort();
    const auto again = velmora::files::SymbolFileBytes(r.rec, r.list.data(), r.list.size());
    const velmora::files::SymbolFileRead back = velmora::files::ReadSymbolFile(again.data(), again.size(), workCopy);
    // A converted older file may hold images, which only the work copy takes.
    const bool images = (r.rec.TypeBits & velmora::kTypeBitmap) != 0;
    if (back.ok ? back.list != r.list : !(images && !workCopy && back.imageRefused)) std::abort();
  }
  {
    const velmora::files::SymbolFileRead w = velmora::files::ReadSymbolFile(data, size, true);
    const bool previewed = velmora::CheckSymbolBytes(data, size);
    const int cw = w.rec.States[0].ContentW, ch = w.rec.States[0].ContentH;
    const bool drawable = w.ok && w.elementBytes == w.announcedBytes && cw >= 0 && ch >= 0 &&
                          cw <= velmora::kMaxPreviewW && ch <= velmora::kMaxPreviewH &&
                          velmora::CheckElementValues(w.list.data(), w.list.size(), w.rec.ElementCount);
    if (previewed != drawable) std::abort();
  }
  // Taken as a window's record and current list, the bytes get from the
  // judgement a save makes in place the reader's answer to the file that
  // save would write.
  if (size >= velmora::kFontWindowRecordBytes) {
    velmora::FontWindowRecord rec{};
    velmora::ReadRecordBytes(data, size, rec);
    const std::uint8_t* list = data + velmora::kFontWindowRecordBytes;
    const std::size_t n = size - velmora::kFontWindowRecordBytes;
    const velmora::files::SymbolFileRead judged = velmora::files::JudgeSavedSymbolFile(rec, list, n);
    const auto file = velmora::files::SymbolFileBytes(rec, list, n);
    const velmora::files::SymbolFileRead read = velmora::files::ReadSymbolFile(file.data(), file.size(), false);
    if (judged.ok != read.ok || judged.refusal != read.refusal || judged.error != read.error ||
        judged.imageRefused != read.imageRefused || !judged.list.empty())
      std::abort();
  }
  return 0;
}
