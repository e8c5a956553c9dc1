/*
 * Serves the tick count, sleeping and local time from one shared state, either from the system's
 * clocks or from a counter that moves only when told to. The first call of any function here fixes
 * the starting mode from the environment. In virtual mode the local time is a base time plus the
 * ticks passed since that base, so advancing the counter moves both together and then tells the
 * listener. Calendar conversion goes through a count of days since 1970-01-01.
 */
#include "platform/core/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

namespace vplat {
namespace {

// Virtual clock start: tick 100000, Thursday 2026-01-01 12:00:00.000 local.
constexpr std::int64_t kVirtualStartTick = 100000;

// Counts years from March, so the leap day comes last, in 400-year eras of 146097 days. For
// 2026-01-01: y 2025, era 5, yoe 25, doy 306, doe 9437, giving 730485 + 9437 - 719468 = 20454.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil; January and February get their year back at the end.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// Local civil time as milliseconds since 1970-01-01 00:00 (no time zone).
SYSTEMTIME FromCivilMs(std::int64_t ms) {
  // Rounds down for times before 1970 too, so the rest stays within the day: -1 ms gives day -1
  // and rest 86399999, that is 23:59:59.999.
  std::int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  std::int64_t rest = ms - days * 86400000;
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // Adding 11 keeps the sum positive for negative days; day 0 gives 4, Thursday.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
  return st;
}

std::int64_t ToCivilMs(const SYSTEMTIME& in) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  int y = clamp(in.wYear, 1601, 30827);
  unsigned m = static_cast<unsigned>(clamp(in.wMonth, 1, 12));
  static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int dim = kDays[m - 1];
  if (m == 2 && !((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 28;
  // Clamped after month and year, which decide the length: 30 February 2026 becomes the 28th.
  unsigned d = static_cast<unsigned>(clamp(in.wDay, 1, dim));
  std::int64_t days = DaysFromCivil(y, m, d);
  return days * 86400000 + clamp(in.wHour, 0, 23) * 3600000LL + clamp(in.wMinute, 0, 59) * 60000LL +
         clamp(in.wSecond, 0, 59) * 1000LL + clamp(in.wMilliseconds, 0, 999);
}

struct ClockState {
  bool decided = false;
  bool isVirtual = false;
  // Kept in 64 bits, so local time goes on past the point where the DWORD tick wraps.
  std::int64_t tick = kVirtualStartTick;           // virtual tick
  std::int64_t baseCivilMs = 0;                    // virtual local time at baseTick
  std::int64_t baseTick = kVirtualStartTick;
  std::function<void(DWORD)> listener;
  bool notifying = false;
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
};

ClockState& State() {
  static ClockState s;
  if (!s.decided) {
    s.decided = true;
    const char* d = std::getenv("VELMORA_DISPLAY");
    s.isVirtual = d != nullptr && std::strcmp(d, "headless") == 0;
    s.baseCivilMs = DaysFromCivil(2026, 1, 1) * 86400000 + 12 * 3600000LL;
  }
  return s;
}

void Notify(ClockState& s) {
  // A listener that itself sleeps still advances the tick, but is not called again from within.
  if (!s.listener || s.notifying) return;
  s.notifying = true;
  // A listener may throw (the script watchdog does): the clock must still
  // notify afterwards.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{s.notifying};
  // Runs a copy, so a listener may replace or remove itself while running.
  auto l = s.listener;
  l(static_cast<DWORD>(s.tick));
}

}  // namespace

DWORD GetTickCount() {
  ClockState& s = State();
  if (s.isVirtual) return static_cast<DWORD>(s.tick);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  s.realStart)
                .count();
  return static_cast<DWORD>(ms + kVirtualStartTick);
}

void Sleep(DWORD ms) {
  ClockState& s = State();
  if (s.isVirtual) {
    AdvanceVirtualClock(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void GetLocalTime(SYSTEMTIME* st) {
  if (!st) return;
  ClockState& s = State();
  if (s.isVirtual) {
    *st = FromCivilMs(s.baseCivilMs + (s.tick - s.baseTick));
    return;
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec);
  st->wMilliseconds = static_cast<WORD>(ms < 0 ? 0 : ms);
}

bool IsVirtualClock() { return State().isVirtual; }

void UseVirtualClock(bool on) {
  ClockState& s = State();
  if (on == s.isVirtual) return;
  if (on) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Tick and time are read while the flag still says real; the flag is switched last.
    s.tick = GetTickCount();
    s.baseTick = s.tick;
    s.baseCivilMs = ToCivilMs(now);
  }
  s.isVirtual = on;
}

void AdvanceVirtualClock(DWORD ms) {
  ClockState& s = State();
  if (!s.isVirtual) return;
  s.tick += ms;
  Notify(s);
}

void SetVirtualLocalTime(const SYSTEMTIME& st) {
  ClockState& s = State();
  // Restarts the elapsed time at zero: set 09:00 at tick 100300, and at tick 100800 it is
  // 09:00:00.500.
  s.baseTick = s.tick;
  s.baseCivilMs = ToCivilMs(st);
}

void SetClockListener(std::function<void(DWORD tick)> listener) { State().listener = std::move(listener); }

}  // namespace vplat
