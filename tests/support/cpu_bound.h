// The processor time the calling thread spends in a piece of work, for tests
// of work bounded by a deadline of processor time: the deadline is honoured
// when the work ends within a small multiple of it (the spacing of the checks
// and the giving up, freeing what was made, come on top of the deadline).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/core/cputime.h"

namespace progstart {

// A build slower than the one the deadline is set for: unoptimised, or with
// the address sanitizer.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_TEST_SLOW_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
#define VELMORA_TEST_SLOW_BUILD 1
#endif

// How many times its deadline work that honours it may take at the most.
// An unoptimised or sanitized build runs each step between two checks (one
// element drawn a pixel at a time, the giving up) several times slower, but
// not the deadline: it is given more. (The refusal of 2000 kanji too many to
// draw takes 31-55 ms against 30 in the optimised build and 280-370 ms in the
// sanitized one, whose steps run about six times slower.)
#ifdef VELMORA_TEST_SLOW_BUILD
inline constexpr std::int64_t kDeadlineMultiple = 15;
#else
inline constexpr std::int64_t kDeadlineMultiple = 3;
#endif

// A stopwatch of the calling thread's processor time, started when made.
class ThreadCpuWatch {
 public:
  ThreadCpuWatch() : start_(vplat::ThreadCpuNanos()) {}
  // Stops the watch at its first call; later calls keep that time.
  void Stop() {
    if (stop_ < 0) stop_ = vplat::ThreadCpuNanos();
  }
  bool Stopped() const { return stop_ >= 0; }
  // Nanoseconds from the start to the stop, or to now while it runs.
  std::int64_t Nanos() const { return (stop_ >= 0 ? stop_ : vplat::ThreadCpuNanos()) - start_; }

 private:
  std::int64_t start_;
  std::int64_t stop_ = -1;
};

// Success when `used` nanoseconds of processor time are within
// kDeadlineMultiple times `deadline`.
inline ::testing::AssertionResult WithinDeadline(std::int64_t used, std::int64_t deadline) {
  if (used <= kDeadlineMultiple * deadline) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "took " << used / 1'000'000 << " ms of processor time against a deadline of "
                                       << deadline / 1'000'000 << " ms (at most " << kDeadlineMultiple
                                       << " times that)";
}

// Runs `work` and returns the processor time the calling thread spent in it.
template <typename Work>
std::int64_t ThreadCpuNanosOf(Work&& work) {
  ThreadCpuWatch watch;
  work();
  return watch.Nanos();
}

}  // namespace progstart
