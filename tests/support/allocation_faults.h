// Allocation failures on demand, for tests of what the program does when its
// memory runs out part way through a piece of work. Linking
// allocation_faults.cpp into a test binary replaces its operator new (and
// delete) with ones that count; the program's heaps and file buffers are
// counted through the platform's allocation probe (filebuffers.h).
//
//   progstart::AllocationFaults::Arm(0);         // count only
//   Work();
//   const long n = progstart::AllocationFaults::Disarm();
//   for (long k = 1; k <= n; ++k) {
//     progstart::AllocationFaults::Arm(k);       // the k-th fails
//     Work();
//     const bool failed = progstart::AllocationFaults::Failed();
//     progstart::AllocationFaults::Disarm();
//   }
//
// Only allocations of the thread that armed the counter are counted.
#pragma once

namespace progstart {

struct AllocationFaults {
  // Counts from now on; the `failAt`-th allocation (1 for the first) fails:
  // operator new throws std::bad_alloc (the nothrow forms give null), a heap
  // block or file buffer is not had. 0 fails none.
  static void Arm(long failAt);
  // Stops counting; returns how many allocations were counted.
  static long Disarm();
  // Whether the armed allocation has failed since Arm.
  static bool Failed();
};

}  // namespace progstart
