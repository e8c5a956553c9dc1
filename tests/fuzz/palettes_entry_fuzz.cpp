// Bytes of an extended-symbol library entry: CheckSymbolBytes must refuse
// whatever it cannot walk safely, and an accepted version-1 entry's element
// list must be walked by ComputeAutoPenWidth without reading outside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "palettes/palettes.h"
#include "platform/core/kernel32.h"
#include "shell/state.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!CheckSymbolBytes(data, size)) return 0;
  FontWindowRecord& rec = WinRec[20];
  rec = FontWindowRecord{};
  ReadRecordBytes(data, size, rec);
  if (rec.Version != 1 || rec.ListBytes <= 0) return 0;
  const std::size_t n = static_cast<std::size_t>(rec.ListBytes);
  const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(n), 0);
  const DWORD block = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(n));
  if (block == 0) return 0;
  rec.States[0].ListHeap = static_cast<std::int32_t>(heap);
  rec.States[0].ListData = static_cast<std::int32_t>(block);
  std::memcpy(ListBytesOf(rec, 0), data + kFontWindowRecordBytes, n);
  CurWin = 20;
  ScaleX = ScaleY = 1.0f;
  ComputeAutoPenWidth();
  FreeFontWindowHeaps(rec);
  return 0;
}
