// The process's limit on the size of the files it writes, for tests of
// writes that fail part way (as on a full disk).
#pragma once
#include <sys/resource.h>

#include <csignal>

namespace testsupport {

// The process's limit on the size of the files it writes, at `bytes` while
// this lives: a write past it fails (the signal it would raise is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  bool Set() const { return set_; }

 private:
  void (*handler_)(int);
  rlimit old_{};
  bool set_ = false;
};

}  // namespace testsupport
