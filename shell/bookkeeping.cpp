// Window bookkeeping (see bookkeeping.h).
#include "shell/bookkeeping.h"

#include <algorithm>
#include <vector>

#include "platform/core/kernel32.h"
#include "platform/core/numbers.h"
#include "platform/desktop/input.h"
#include "platform/desktop/user32.h"
#include "platform/forms/events.h"
#include "platform/forms/form.h"
#include "platform/gdi/gdi32.h"
#include "shell/state.h"

namespace velmora {

namespace {

constexpr int kVkEnd = 35;
constexpr int kVkF8 = 119;

// Gives 0 for a number outside the table, so callers treat it like an entry with no window.
HWND TableHandle(const std::array<HWND, kTableSize>& table, int n) {
  if (n < 0 || n >= kTableSize) return 0;
  return table[static_cast<std::size_t>(n)];
}

// Activates from the end of the list to its start, so that entry 0 comes last and ends in front:
// {5, 3, 8} is activated as 8, 3, 5. The count must not exceed kListSize, as it is not checked
// here.
void Restack(const std::array<std::int16_t, kListSize>& list, std::int16_t count,
             const std::array<HWND, kTableSize>& handles) {
  for (int i = count - 1; i >= 0; --i) {
    HWND h = TableHandle(handles, list[static_cast<std::size_t>(i)]);
    if (h != 0 && vplat::IsWindow(h)) vplat::SetActiveWindow(h);
  }
}

// Tests windows first to end - 1 against the band, which is measured from the host window's outer
// top left corner, with BandL <= BandR and BandT <= BandB. Hits are appended: SelCount is not
// reset here, so the caller decides whether an earlier selection stays.
void SelectInRect(const std::array<HWND, kTableSize>& handles, int first, int end, HWND host) {
  RECT hostRect{};
  vplat::GetWindowRect(host, &hostRect);
  for (int n = first; n < end; ++n) {
    HWND h = TableHandle(handles, n);
    if (h == 0 || !vplat::IsWindow(h)) continue;
    RECT r{};
    vplat::GetWindowRect(h, &r);
    const std::int16_t left = vplat::ToInt16(static_cast<long long>(r.left) - hostRect.left);
    const std::int16_t top = vplat::ToInt16(static_cast<long long>(r.top) - hostRect.top);
    // The last column is inclusive, hence the - 1: a window 50 wide at left 10 covers 10 to 59.
    const std::int16_t right = vplat::ToInt16(static_cast<long long>(left) + (r.right - r.left) - 1);
    const std::int16_t bottom = vplat::ToInt16(static_cast<long long>(top) + (r.bottom - r.top) - 1);
    // Only a window wholly outside the band is passed over; an overlap of one pixel selects it.
    if (left > BandR || right < BandL || top > BandB || bottom < BandT) continue;
    if (SelCount >= kListSize) return;  // the selection is full
    SelList[static_cast<std::size_t>(SelCount)] = static_cast<std::int16_t>(n);
    ++SelCount;
  }
}

// Puts the selection in the reverse of the recent list, so the window Restack brings to the front
// comes last among those listed. With recent {5, 3, 8}, a selection of {3, 5, 9, 8} becomes {8, 3,
// 5, 9}.
void SortByRecency(const std::array<std::int16_t, kListSize>& recent, std::int16_t recentCount,
                   std::array<std::int16_t, kListSize>& scratch) {
  const int sel = std::clamp<int>(SelCount, 0, kListSize);
  std::vector<bool> placed(static_cast<std::size_t>(sel), false);
  int k = 0;
  for (int i = recentCount - 1; i >= 0 && k < sel; --i) {
    const std::int16_t w = recent[static_cast<std::size_t>(i)];
    // Each match uses up one slot, so a number listed twice in recent is not written twice for a
    // single selected entry, and k cannot pass sel.
    for (int j = 0; j < sel; ++j) {
      if (!placed[static_cast<std::size_t>(j)] && SelList[static_cast<std::size_t>(j)] == w) {
        placed[static_cast<std::size_t>(j)] = true;
        scratch[static_cast<std::size_t>(k++)] = w;
        break;
      }
    }
  }
  // Windows the recent list no longer holds keep their place after the
  // others, in ascending number.
  std::vector<std::int16_t> rest;
  for (int j = 0; j < sel; ++j)
    if (!placed[static_cast<std::size_t>(j)]) rest.push_back(SelList[static_cast<std::size_t>(j)]);
  std::sort(rest.begin(), rest.end());
  for (std::int16_t w : rest) scratch[static_cast<std::size_t>(k++)] = w;
  for (int j = 0; j < sel; ++j) SelList[static_cast<std::size_t>(j)] = scratch[static_cast<std::size_t>(j)];
}

// The block must be freed while its heap still exists, so HeapDestroy comes second. The record
// keeps its old handle values afterwards.
void FreeStates(FontWindowRecord& rec) {
  for (int s = 0; s < 2; ++s) {
    const HANDLE heap = static_cast<HANDLE>(rec.States[s].ListHeap);
    const DWORD data = static_cast<DWORD>(rec.States[s].ListData);
    vplat::HeapFree(heap, 0, data);
    vplat::HeapDestroy(heap);
  }
}

}  // namespace

// Later tests override earlier ones: a pressed button replaces a give-up, and left wins over
// right. When no test applies, MouseAction keeps its former value, so a caller must set it
// beforehand.
void PollMouseAction() {
  vplat::GetCursorPos(&CursorPos);
  const HWND under = vplat::WindowFromPoint(CursorPos);
  // A queued event, a key or typed text on its way to the forms layer and the
  // end request each count as an event pending: the main loop has them.
  if (vforms::EventQueued() || vplat::KeyInputPending() || vforms::ProgramEnded()) MouseAction = kMouseGiveUp;
  // Zero is tested by itself because TableHandle also returns 0, which would otherwise pass as a
  // match.
  if (under == 0 || (under != TableHandle(FormHwnd, CurWin) && under != TableHandle(InkFormHwnd, CurInkWin)))
    MouseAction = kMouseGiveUp;
  // A negative result means the key is down at this moment.
  if (vplat::GetAsyncKeyState(kVkEnd) < 0) MouseAction = kMouseGiveUp;
  if (vplat::GetAsyncKeyState(kVkF8) < 0) MouseAction = kMouseGiveUp;
  // TrackPointer sets HoverWin only around HandleWindowMouse; while it is 0, no button counts as
  // pressed.
  const int buttons = HoverWin != 0 ? vplat::WindowMouse(HoverWin).buttons : 0;
  if (buttons & vplat::MK_LBUTTON) {
    MouseAction = kMouseLeft;
    return;
  }
  if (buttons & vplat::MK_RBUTTON) MouseAction = kMouseRight;
}

void RestackFontWindows() { Restack(FontRecent, FontRecentCount, FormHwnd); }
void RestackInkWindows() { Restack(InkRecent, InkRecentCount, InkFormHwnd); }

void SelectFontWindowsInRect() { SelectInRect(FormHwnd, kFirstFontWin, NextWinIdx, FormHwnd[kMainForm]); }
void SelectInkWindowsInRect() { SelectInRect(InkFormHwnd, 0, NextInkWinIdx, FormHwnd[kDrawWin]); }

void SortSelectionByRecency() { SortByRecency(FontRecent, FontRecentCount, SelOrderBuf); }
void SortInkSelectionByRecency() { SortByRecency(InkRecent, InkRecentCount, InkSelOrderBuf); }

// Must run while the window still exists, since a dead handle returns before the heaps are
// released. A number outside the table throws from at().
void FreeFontWindowData(int n) {
  const HWND h = FormHwnd.at(static_cast<std::size_t>(n));
  if (h == 0 || !vplat::IsWindow(h)) return;
  FreeStates(WinRec.at(static_cast<std::size_t>(n)));
  // A window of many glyphs leaves the font layer's caches full; the windows
  // still open make again what they draw.
  vplat::ReleaseFontCaches();
}

void FreeWorkRecordHeaps() { FreeStates(WinRec[kWorkRecord]); }

}  // namespace velmora
