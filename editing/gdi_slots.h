// Releasing the GDI handles kept in the program's slot tables: each helper
// frees what the slot holds, once, and leaves the slot 0; a slot that is
// already 0 is left alone, so no handle is ever freed twice.
#pragma once
#include "platform/core/wintypes.h"
#include "platform/gdi/gdi32.h"

namespace velmora::editing {

inline void ReleaseSlotDC(HWND owner, HDC& slot) {
  if (slot != 0) vplat::ReleaseDC(owner, slot);
  slot = 0;
}

inline void DeleteSlotDC(HDC& slot) {
  if (slot != 0) vplat::DeleteDC(slot);
  slot = 0;
}

template <class H>
void DeleteSlotObject(H& slot) {
  if (slot != 0) vplat::DeleteObject(slot);
  slot = 0;
}

}  // namespace velmora::editing
