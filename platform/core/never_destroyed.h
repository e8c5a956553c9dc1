// A T made in place on first use and never destroyed: for the platform's
// tables that other tables' contents point into (the heap blocks into the
// file buffers they hold), so that nothing run at the program's end (exit
// handlers, the destructors of statics, in whatever order they were made)
// meets one of them already gone. The memory such a table holds at the end
// stays reachable from it and is taken back with the process.
#pragma once
#include <new>
#include <utility>

namespace vplat {

template <class T>
class NeverDestroyed {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;
  // Trivially destructible on purpose: no destructor of T is registered.
  ~NeverDestroyed() = default;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace vplat
