/*
 * One thread-local record holds the deadline, and CpuDeadline objects carry no state of their own:
 * an object learns whether it is the owner by comparing its address with the one in the record.
 * The constructor fills the record or takes it over, End clears it, and the query functions latch
 * the first crossing in it. An object must end on the thread that made it, since another thread
 * sees its own record.
 */
#include "platform/core/cputime.h"

#include <ctime>

namespace vplat {
namespace {

struct Deadline {
  bool set = false;
  bool crossed = false;
  std::int64_t end = 0;
  // What went by PastCpuDeadlineAfter since it last read the clock.
  std::size_t spacedBytes = 0;
  unsigned spacedCalls = 0;
  // The object that owns the deadline, and whether it passes it on to the
  // next one made.
  const CpuDeadline* owner = nullptr;
  bool passing = false;
};

thread_local Deadline deadline;

}  // namespace

std::int64_t ThreadCpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

CpuDeadline::CpuDeadline(std::int64_t nanos) {
  if (!deadline.set) {
    deadline = Deadline{};
    deadline.set = true;
    deadline.end = ThreadCpuNanos() + nanos;
    deadline.owner = this;
  } else if (deadline.passing) {
    // end and crossed stay as they are, so a deadline already past is past for the new owner too.
    deadline.owner = this;
    deadline.passing = false;
  }
}

CpuDeadline::~CpuDeadline() { End(); }

void CpuDeadline::End() {
  if (Owns()) deadline = Deadline{};
}

void CpuDeadline::PassOn() {
  if (Owns()) deadline.passing = true;
}

bool CpuDeadline::Owns() const { return deadline.set && deadline.owner == this; }

bool PastCpuDeadline() {
  if (!deadline.set) return false;
  if (deadline.crossed) return true;
  if (ThreadCpuNanos() < deadline.end) return false;
  deadline.crossed = true;
  return true;
}

bool PastCpuDeadlineAfter(std::size_t bytes) {
  if (!deadline.set) return false;
  if (deadline.crossed) return true;
  deadline.spacedBytes += bytes;
  // Reads of 16 bytes reach the byte limit at the 256th call; reads of one byte reach the call
  // limit first, at the 1024th.
  if (++deadline.spacedCalls < kSpacedCheckCalls && deadline.spacedBytes < kSpacedCheckBytes) return false;
  deadline.spacedBytes = 0;
  deadline.spacedCalls = 0;
  return PastCpuDeadline();
}

}  // namespace vplat
