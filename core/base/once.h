// Work done once, however many threads ask for it at the same moment.
#pragma once

#include <atomic>
#include <mutex>

namespace tallorex {

// The first caller of Do does the work while the others wait for it; once it is done, a call
// costs one load. (Not std::call_once: glibc's makes a wake-up system call every time it has
// run, whether anyone waits or not, which a report pays for each of its thousands of
// directories and answers.) Work that throws is left undone, for the next caller to try again.
class Once {
 public:
  bool done() const { return done_.load(std::memory_order_acquire); }

  template <typename Work>
  void Do(Work&& work) {
    if (done()) return;
    std::lock_guard lock(mutex_);
    if (done_.load(std::memory_order_relaxed)) return;
    work();
    done_.store(true, std::memory_order_release);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> done_{false};
};

}  // namespace tallorex
