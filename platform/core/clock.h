// Time: GetTickCount, Sleep and GetLocalTime, real or virtual.
//
// The clock is virtual when the environment has VELMORA_DISPLAY=headless (the
// test back end) or after UseVirtualClock(true). A virtual clock never waits:
// Sleep(300) advances it by 300 ms at once, and the local time moves with it.
// Tests set the local date and time with SetVirtualLocalTime. A clock that is
// virtual from the start begins at tick 100000 on Thursday 2026-01-01 12:00:00.
#pragma once
#include <functional>

#include "platform/core/wintypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

namespace vplat {

// Milliseconds since the clock started, wrapping at 2^32.
DWORD GetTickCount();
// Waits `ms` milliseconds (real clock) or advances the virtual clock by `ms`.
void Sleep(DWORD ms);
// The local date and time.
void GetLocalTime(SYSTEMTIME* st);

// --- Virtual clock (tests and the headless back end) ---
bool IsVirtualClock();
// Switches between the virtual and the real clock. Switching to virtual keeps
// the current tick count and local time as the virtual starting point.
void UseVirtualClock(bool on);
// Advances the virtual clock (no effect on the real one).
void AdvanceVirtualClock(DWORD ms);
// Sets the virtual local time; it then advances with the virtual tick count.
// Fields out of range are clamped; wDayOfWeek is recomputed.
void SetVirtualLocalTime(const SYSTEMTIME& st);
// Called after every advance of the virtual clock with the new tick count (the
// back end uses it to run script steps that fell due). Pass {} to remove.
void SetClockListener(std::function<void(DWORD tick)> listener);

}  // namespace vplat
