/*
 * Checks that sleeping on the virtual clock moves ticks and local time forward by exactly the
 * requested amount, and that the real clock moves too. Clock mode and listener outlive a test, so
 * each test selects its mode first, and those that set a listener clear it at the end.
 */
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace vplat;

TEST(Clock, VirtualSleepAdvancesAtOnce) {
  UseVirtualClock(true);
  DWORD t0 = GetTickCount();
  std::vector<DWORD> seen;
  SetClockListener([&](DWORD t) { seen.push_back(t); });
  Sleep(300);
  EXPECT_EQ(GetTickCount(), t0 + 300);
  AdvanceVirtualClock(5);
  EXPECT_EQ(GetTickCount(), t0 + 305);
  EXPECT_EQ(seen, (std::vector<DWORD>{t0 + 300, t0 + 305}));
  // The listener holds a reference to the local `seen`, so it must not outlive this test.
  SetClockListener({});
}

TEST(Clock, LocalTimeSettableAndAdvancing) {
  UseVirtualClock(true);
  SYSTEMTIME set{};
  set.wYear = 2009;
  set.wMonth = 1;
  set.wDay = 5;
  set.wHour = 23;
  set.wMinute = 59;
  set.wSecond = 59;
  set.wMilliseconds = 900;
  SetVirtualLocalTime(set);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2009);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 5);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  // 23:59:59.900 plus 200 ms is 00:00:00.100 on the 6th.
  Sleep(200);                   // over midnight
  GetLocalTime(&st);
  EXPECT_EQ(st.wDay, 6);
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wSecond, 0);
  EXPECT_EQ(st.wMilliseconds, 100);
  // Month and leap-year ends.
  set = {2024, 2, 0, 29, 23, 59, 59, 999};
  SetVirtualLocalTime(set);
  Sleep(1);
  GetLocalTime(&st);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 5);  // Friday 2024-03-01
}

TEST(Clock, RealClockMoves) {
  UseVirtualClock(false);
  EXPECT_FALSE(IsVirtualClock());
  DWORD t0 = GetTickCount();
  Sleep(2);
  // Unsigned subtraction keeps the difference right even if the tick count wraps between the
  // readings.
  EXPECT_GE(GetTickCount() - t0, 2u);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_GE(st.wYear, 2020);
  UseVirtualClock(true);
}

TEST(Clock, AListenerThatThrowsIsStillCalledLater) {
  UseVirtualClock(true);
  int calls = 0;
  SetClockListener([&](DWORD) {
    ++calls;
    if (calls == 1) throw std::runtime_error("watchdog");
  });
  EXPECT_THROW(AdvanceVirtualClock(1), std::runtime_error);
  AdvanceVirtualClock(1);
  // Two calls show that the exception did not unregister the listener.
  EXPECT_EQ(calls, 2);
  SetClockListener({});
}
