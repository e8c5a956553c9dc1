// The thread's deadline of processor time, and its spaced check for callers
// that pass by very often (a decoder's reads of a few bytes).
#include <gtest/gtest.h>

#include "platform/core/cputime.h"

namespace {

// Spends the calling thread's processor time until its deadline is past.
void SpendPastTheDeadline(std::int64_t nanos) {
  const std::int64_t end = vplat::ThreadCpuNanos() + nanos;
  while (vplat::ThreadCpuNanos() <= end) {
  }
}

}  // namespace

TEST(CpuDeadline, TheSpacedCheckReadsTheClockAfterEnoughCallsOrBytes) {
  struct Case {
    const char* name;
    std::size_t bytesEachCall;
    unsigned callsUntilSeen;  // the call that first sees the deadline past
  } cases[] = {
      {"byte reads", 1, vplat::kSpacedCheckCalls},
      {"no bytes (empty skips)", 0, vplat::kSpacedCheckCalls},
      {"reads of 1 KB", 1024, vplat::kSpacedCheckBytes / 1024},
      {"a read of the whole spacing", vplat::kSpacedCheckBytes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vplat::CpuDeadline deadline(1'000'000);
    SpendPastTheDeadline(2'000'000);
    for (unsigned i = 1; i < c.callsUntilSeen; ++i) ASSERT_FALSE(vplat::PastCpuDeadlineAfter(c.bytesEachCall)) << i;
    EXPECT_TRUE(vplat::PastCpuDeadlineAfter(c.bytesEachCall));
    // Known past from then on, at every call.
    EXPECT_TRUE(vplat::PastCpuDeadlineAfter(0));
    EXPECT_TRUE(vplat::PastCpuDeadline());
  }
  // A thread without a deadline is never past it.
  EXPECT_FALSE(vplat::PastCpuDeadlineAfter(vplat::kSpacedCheckBytes));
}

TEST(CpuDeadline, TheSpacedCheckSeesADeadlineThatTheDirectCheckFoundPast) {
  const vplat::CpuDeadline deadline(1'000'000);
  SpendPastTheDeadline(2'000'000);
  ASSERT_TRUE(vplat::PastCpuDeadline());
  EXPECT_TRUE(vplat::PastCpuDeadlineAfter(1));
}
