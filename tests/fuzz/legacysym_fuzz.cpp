// Fuzz target: the conversion of the older symbol-file layout. The first two
// bytes are the element count, the rest the older element list. A converted
// list always holds exactly its elements in the current layout.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/symfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  velmora::FontWindowRecord rec{};
  std::int16_t count;
  std::memcpy(&count, data, 2);
  rec.ElementCount = count;
  rec.Version = 0;
  std::vector<std::uint8_t> out;
  if (!velmora::files::ConvertLegacySymbol(rec, data + 2, size - 2, out)) return 0;
  if (static_cast<std::size_t>(rec.ListBytes) != out.size()) std::abort();
  const velmora::ListCheck c = velmora::CheckElementList(out.data(), out.size(), rec.ElementCount);
  if (!c.ok) std::abort();
  return 0;
}
