// A font window's two element lists replaced by given bytes, as the program
// keeps them: each state's list in a private heap of its own.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "fontwin/creation.h"
#include "ground/state.h"
#include "platform/core/kernel32.h"

namespace progstart {

// Replaces window n's lists by `list` (count elements) in new heaps.
inline void SetWindowLists(int n, const std::vector<std::uint8_t>& list, int count, std::uint8_t typeBits) {
  velmora::FontWindowRecord& rec = velmora::WinRec.at(static_cast<std::size_t>(n));
  velmora::FreeFontWindowHeaps(rec);
  rec.ElementCount = static_cast<std::int16_t>(count);
  rec.ListBytes = static_cast<std::int32_t>(list.size());
  rec.TypeBits = typeBits;
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(list.size()), 0);
    const DWORD block = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, static_cast<DWORD>(list.size()));
    rec.States[s].ListHeap = static_cast<std::int32_t>(heap);
    rec.States[s].ListData = static_cast<std::int32_t>(block);
    std::memcpy(velmora::ListBytesOf(rec, s), list.data(), list.size());
  }
}

}  // namespace progstart
