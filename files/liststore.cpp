/*
 * Gives a window state its element list as one block in a private heap, filled from bytes or
 * copied from another state; handle and address are stored only once both exist.
 */
#include "files/liststore.h"

#include "platform/core/kernel32.h"

namespace velmora::files {

bool AllocElementHeap(FontWindowRecord& rec, int slot, const std::uint8_t* bytes, std::size_t n) {
  WindowState& st = rec.States[slot];
  // Clears the slot without destroying a heap it held, so the caller frees that first.
  st.ListHeap = 0;
  st.ListData = 0;
  // Tested before the cast to DWORD, which would turn 2^32 + 1 into 1.
  if (n == 0 || n > 0x7FFFFFFFu) return false;
  const DWORD size = static_cast<DWORD>(n);
  const HANDLE heap = vplat::HeapCreate(0, size, 0);
  if (heap == 0) return false;
  const DWORD block = vplat::HeapAlloc(heap, HEAP_ZERO_MEMORY, size);
  if (block == 0) {
    vplat::HeapDestroy(heap);
    return false;
  }
  if (bytes != nullptr) vplat::RtlMoveMemory(block, bytes, size);
  st.ListHeap = static_cast<std::int32_t>(heap);
  st.ListData = static_cast<std::int32_t>(block);
  return true;
}

bool CopyElementHeap(FontWindowRecord& rec, int slot, int from, std::size_t n) {
  WindowState& st = rec.States[slot];
  // If `from` equals `slot`, this clears the source too and the call returns false.
  st.ListHeap = 0;
  st.ListData = 0;
  const WindowState& src = rec.States[from];
  if (src.ListData == 0 || n == 0 || n > 0x7FFFFFFFu ||
      !vplat::IsValidRange(static_cast<DWORD>(src.ListData), static_cast<DWORD>(n)))
    return false;
  const HANDLE heap = vplat::HeapCreate(0, static_cast<DWORD>(n), 0);
  if (heap == 0) return false;
  // No length is passed here: `n` only sizes the heap and bounds the range check.
  const DWORD block = vplat::HeapAllocCopy(heap, static_cast<DWORD>(src.ListData));
  if (block == 0) {
    vplat::HeapDestroy(heap);
    return false;
  }
  st.ListHeap = static_cast<std::int32_t>(heap);
  st.ListData = static_cast<std::int32_t>(block);
  return true;
}

}  // namespace velmora::files
