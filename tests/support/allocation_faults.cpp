/*
 * Replaces the global operator new and delete so that one chosen allocation can be made to fail.
 * Requests reach Allowed from operator new through Take or TakeOrNull, and from the platform
 * through Probe, so both kinds share one count.
 */
#include "tests/support/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/core/filebuffers.h"

namespace progstart {

namespace {

std::atomic<bool> armed{false};
std::thread::id armingThread;
// Plain variables, since Allowed turns other threads away before it touches them.
long counted = 0;
long failAtCount = 0;
bool failed = false;

// One allocation of the arming thread: false when it is the one to fail.
bool Allowed() {
  if (!armed.load(std::memory_order_relaxed) || std::this_thread::get_id() != armingThread) return true;
  ++counted;
  // With failAtCount 3 the third request fails and the fourth succeeds again. A failAtCount of 0
  // never matches, because the count is at least 1 here.
  if (counted != failAtCount) return true;
  failed = true;
  return false;
}

bool Probe(std::size_t) { return Allowed(); }

void* Take(std::size_t n) {
  if (!Allowed()) throw std::bad_alloc();
  // malloc(0) may return null, which would look like exhausted memory, so one byte is asked for.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* TakeOrNull(std::size_t n) noexcept {
  if (!Allowed()) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void AllocationFaults::Arm(long failAt) {
  armingThread = std::this_thread::get_id();
  counted = 0;
  failAtCount = failAt;
  failed = false;
  vplat::SetAllocationProbe(&Probe);
  // Armed last, once the counters are set.
  armed.store(true, std::memory_order_relaxed);
}

long AllocationFaults::Disarm() {
  armed.store(false, std::memory_order_relaxed);
  vplat::SetAllocationProbe(nullptr);
  return counted;
}

bool AllocationFaults::Failed() { return failed; }

}  // namespace progstart

void* operator new(std::size_t n) { return progstart::Take(n); }
void* operator new[](std::size_t n) { return progstart::Take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return progstart::TakeOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return progstart::TakeOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
