// The parallel steps of the table builder: every index of a range handed to
// a pool of threads, each taking the next one. The steps write per index, so
// their results do not depend on the number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace inkset {

// Threads of the parallel steps: all cores (at most 16) unless set.
unsigned WorkerThreads();
void SetWorkerThreads(unsigned n);  // 0: all cores again

// f(i) for every i in [0, n) on up to `threads` threads (the calling thread
// alone for one thread or a short range).
template <typename F>
void ParallelFor(size_t n, F f, unsigned threads = WorkerThreads()) {
  if (threads <= 1 || n < 2) {
    for (size_t i = 0; i < n; ++i) f(i);
    return;
  }
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads && t < n; ++t)
    pool.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < n;) f(i);
    });
  for (auto& t : pool) t.join();
}

}  // namespace inkset
