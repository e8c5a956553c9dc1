// A font window turned into a window of one image element, as an imported
// picture would be, for the tests that need an image without the file
// library.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "fontwin/creation.h"
#include "ground/font_records.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"

namespace progstart {

// Window n's lists become one w x h image element of grey pixels, in heaps
// of their own; the window itself keeps its size and picture.
inline void MakeImageOnly(int n, int w, int h) {
  using namespace velmora;
  FontWindowRecord& rec = WinRec[n];
  FreeFontWindowHeaps(rec);
  const DWORD bytes = static_cast<DWORD>(BitmapElementLength(w, h));
  std::vector<std::uint8_t> list(bytes, 0x80);
  ElementHeader hdr{};
  hdr.Type = kTypeBitmap;
  hdr.Length = static_cast<std::int32_t>(bytes);
  hdr.W = static_cast<std::int16_t>(w);
  hdr.H = static_cast<std::int16_t>(h);
  hdr.Kind = kKindImageFile;
  WriteHeaderBytes(hdr, list.data());
  BitmapElement b{};
  b.Width = static_cast<std::int16_t>(w);
  b.Height = static_cast<std::int16_t>(h);
  WriteBitmapHeadBytes(b, list.data() + kElementHeaderBytes);
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = vplat::HeapCreate(0, bytes, 0);
    const DWORD block = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes);
    std::memcpy(vplat::MemoryAt(block, bytes), list.data(), bytes);
    rec.States[s].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[s].ListData = static_cast<std::int32_t>(block);
  }
  rec.TypeBits = kTypeBitmap;
  rec.ElementCount = 1;
  rec.ListBytes = static_cast<std::int32_t>(bytes);
}

}  // namespace progstart
