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

// Only the object that owns the thread's deadline ends it: a deadline made
// inside another does nothing, neither its End nor its end, and the outer
// one runs on to its own end.
TEST(CpuDeadline, OnlyItsOwnerEndsTheDeadline) {
  vplat::CpuDeadline outer(1'000'000);
  {
    vplat::CpuDeadline inner(60'000'000'000);
    EXPECT_TRUE(outer.Owns());
    EXPECT_FALSE(inner.Owns());
    inner.End();
    SpendPastTheDeadline(2'000'000);
    EXPECT_TRUE(vplat::PastCpuDeadline());
  }
  EXPECT_TRUE(vplat::PastCpuDeadline());
  outer.End();
  EXPECT_FALSE(vplat::PastCpuDeadline());
  EXPECT_FALSE(outer.Owns());
}

// A deadline passed on is taken over by the next one made, as it stands:
// that one gets what is left, not its own length afresh, owns it and ends
// it; the one that passed it on can no longer end it.
TEST(CpuDeadline, ADeadlinePassedOnIsTakenOverWithWhatIsLeftOfIt) {
  struct Case {
    const char* name;
    bool endedByTheTaker;
  } cases[] = {{"ended by End", true}, {"ended with the taker", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vplat::CpuDeadline first(20'000'000);
    SpendPastTheDeadline(15'000'000);
    first.PassOn();
    EXPECT_TRUE(first.Owns());  // until it is taken
    {
      vplat::CpuDeadline taker(60'000'000'000);
      EXPECT_TRUE(taker.Owns());
      EXPECT_FALSE(first.Owns());
      first.End();  // no longer the owner's: nothing
      const std::int64_t start = vplat::ThreadCpuNanos();
      while (!vplat::PastCpuDeadline() && vplat::ThreadCpuNanos() - start < 100'000'000) {
      }
      // What the first left (5 ms), far short of the taker's own length.
      EXPECT_LT(vplat::ThreadCpuNanos() - start, 10'000'000);
      if (c.endedByTheTaker) {
        taker.End();
        EXPECT_FALSE(vplat::PastCpuDeadline());
      }
    }
    EXPECT_FALSE(vplat::PastCpuDeadline());
    // The next deadline made is a fresh one of its own.
    vplat::CpuDeadline fresh(60'000'000'000);
    EXPECT_TRUE(fresh.Owns());
    EXPECT_FALSE(vplat::PastCpuDeadline());
  }
}
