// Fuzz target: the symbol-file reader. Whatever the bytes, the reader either
// refuses them or gives a record whose list holds exactly its elements; a
// file it accepts, written again, reads back the same (or, holding images,
// is refused for them outside the work copy).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/symfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (bool workCopy : {false, true}) {
    const velmora::files::SymbolFileRead r = velmora::files::ReadSymbolFile(data, size, workCopy);
    if (!r.ok) continue;
    const velmora::ListCheck c = velmora::CheckElementList(r.list.data(), r.list.size(), r.rec.ElementCount);
    if (!c.ok || static_cast<std::size_t>(r.rec.ListBytes) != r.list.size() || r.rec.Version != 1) std::abort();
    const auto again = velmora::files::SymbolFileBytes(r.rec, r.list.data(), r.list.size());
    const velmora::files::SymbolFileRead back = velmora::files::ReadSymbolFile(again.data(), again.size(), workCopy);
    // A converted older file may hold images, which only the work copy takes.
    const bool images = (r.rec.TypeBits & velmora::kTypeBitmap) != 0;
    if (back.ok ? back.list != r.list : !(images && !workCopy && back.imageRefused)) std::abort();
  }
  return 0;
}
