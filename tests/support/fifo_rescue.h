// For tests of code that must never wait on a FIFO: should the code under
// test hang in an open or a read of one of the watched FIFOs, this opens the
// FIFOs' other end once `patience` has passed (and closes it at once), which
// ends the wait, so that the test goes on and fails instead of hanging. A
// writer waiting for a reader is ended the same way: from then on a read end
// of each FIFO is held open until the watch ends, and what is written into it
// is read away (and marks the wait as ended).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FifoRescue {
 public:
  explicit FifoRescue(std::vector<std::string> fifos,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(5000))
      : fifos_(std::move(fifos)), start_(std::chrono::steady_clock::now()) {
    watcher_ = std::thread([this, patience] {
      std::vector<int> readEnds(fifos_.size(), -1);
      while (!stop_) {
        if (std::chrono::steady_clock::now() - start_ >= patience) {
          for (std::size_t i = 0; i < fifos_.size(); ++i) {
            const std::string& f = fifos_[i];
            if (readEnds[i] < 0) {
              // Opens only while a reader holds the FIFO open: one that waits.
              const int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0) {
                ::close(fd);
                rescued_ = true;
              }
              // Then a read end, which lets a writer that waits for one
              // open; it is kept, so that the writer's writes find it.
              readEnds[i] = ::open(f.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            }
            char sink[65536];
            while (readEnds[i] >= 0 && ::read(readEnds[i], sink, sizeof sink) > 0) rescued_ = true;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // What a writer let in wrote since the last look tells of its wait too.
      for (const int fd : readEnds) {
        if (fd < 0) continue;
        char sink[65536];
        while (::read(fd, sink, sizeof sink) > 0) rescued_ = true;
        ::close(fd);
      }
    });
  }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;
  ~FifoRescue() { Stop(); }

  // Ends the watch; true when a wait had to be ended.
  bool Stop() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    return rescued_;
  }
  // Wall time since the watch began.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::vector<std::string> fifos_;
  std::chrono::steady_clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> rescued_{false};
  std::thread watcher_;
};

}  // namespace testsupport
