// Bytes of an extended-symbol library entry: CheckSymbolBytes must refuse
// whatever it cannot walk safely, an accepted version-1 entry's element list
// (judged a header at a time, its pixels unread) must pass the checks of the
// whole list, CheckElementValues, and be walked by ComputeAutoPenWidth
// without reading outside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fontwin/creation.h"
#include "fontwin/render_state.h"
#include "ground/state.h"
#include "palettes/palettes.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!CheckSymbolBytes(data, size)) return 0;
  FontWindowRecord& rec = WinRec[20];
  rec = FontWindowRecord{};
  ReadRecordBytes(data, size, rec);
  if (rec.Version != 1 || rec.ListBytes <= 0) return 0;
  if (!CheckElementValues(data + kFontWindowRecordBytes, static_cast<std::size_t>(rec.ListBytes), rec.ElementCount))
    __builtin_trap();
  if (!GiveElementLists(rec, data + kFontWindowRecordBytes, static_cast<std::size_t>(rec.ListBytes))) return 0;
  CurWin = 20;
  ScaleX = ScaleY = 1.0f;
  ComputeAutoPenWidth();
  FreeFontWindowHeaps(rec);
  return 0;
}
