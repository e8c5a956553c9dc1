// The processor time of a thread, and one deadline of it for a piece of work
// that may run long on input from outside (opening a file): whatever does
// that work asks PastCpuDeadline as it goes and gives up once it is past.
//
// The deadline is the calling thread's own and is read by the program and by
// the libraries it loads alike (this library is shared between them). A
// thread without one is never past it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vplat {

// Processor time the calling thread has used, in nanoseconds.
std::int64_t ThreadCpuNanos();

// Gives the calling thread a deadline `nanos` of its processor time from now,
// for the life of the object, which owns it. Where the thread has one already
// (an open inside an open), that one stays and this object does nothing:
// neither its end nor its own End ends the deadline, whose owner alone does.
// An owner may pass its deadline on (PassOn) to the work it hands over: the
// next CpuDeadline the thread makes then takes it over as it stands, with what
// is left of it (not `nanos` afresh), and owns it from then on.
class CpuDeadline {
 public:
  explicit CpuDeadline(std::int64_t nanos);
  ~CpuDeadline();
  CpuDeadline(const CpuDeadline&) = delete;
  CpuDeadline& operator=(const CpuDeadline&) = delete;

  // Ends the deadline before the object goes, once the work it bounds is
  // over, when this object owns it: what the thread does next (telling the
  // user, drawing a window) is not bounded by it.
  void End();
  // Hands the deadline, when this object owns it, to the next CpuDeadline
  // the thread makes; until then this object still owns it.
  void PassOn();
  // Whether this object owns the thread's deadline.
  bool Owns() const;
};

// True once the calling thread has a deadline and has used its processor
// past it; from the first true on, true without reading the clock again.
bool PastCpuDeadline();

// PastCpuDeadline for a caller that passes by very often with little work
// each time, a decoder's reads of a few bytes: reading the thread's clock
// costs about a microsecond, which a picture read a byte at a time would pay
// for every byte, so the clock is read only once kSpacedCheckBytes bytes or
// kSpacedCheckCalls calls have gone by since it was last read here. Once the
// deadline is known to be past, true at once.
inline constexpr std::size_t kSpacedCheckBytes = 4096;
inline constexpr unsigned kSpacedCheckCalls = 1024;
bool PastCpuDeadlineAfter(std::size_t bytes);

}  // namespace vplat
