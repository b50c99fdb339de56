// The file-access object, the compute slots and the scope of one file operation.
#include "core/platform/file_access.h"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace tallorex::platform {

// Counts, times and artificially delays file operations, and shares out a limited number of
// compute slots among threads. Thread-local pointers name the access object and slots serving the
// calling thread; scope objects set them and restore the previous values, so scopes must end in
// reverse order on the thread that opened them. A file operation looks up its access object when
// its scope begins, is noted there and waits out any latency, then adds its duration when the
// scope ends. Wait scopes hand the thread's slot back while it is blocked and take one again
// before it computes further.
struct FileAccess::Impl {
  std::atomic<bool> counting{false};
  // Indexed by the integer value of FileOperation, so a new kind of operation needs room here.
  std::atomic<std::uint64_t> counts[5];
  std::atomic<std::uint64_t> repeatedOpens{0};
  std::atomic<std::uint64_t> bytesRead{0};
  std::mutex openedPathsMutex;
  std::set<std::string> openedPaths;
  std::atomic<int> latencyMicroseconds{0};
  std::atomic<bool> timing{false};
  std::atomic<std::int64_t> operationNanoseconds{0};

  std::uint64_t Count(FileOperation operation) const {
    return counts[static_cast<int>(operation)].load();
  }

  void Note(FileOperation operation, const std::string* path) {
    if (counting.load(std::memory_order_acquire)) {
      counts[static_cast<int>(operation)].fetch_add(1, std::memory_order_relaxed);
      if (operation == FileOperation::kOpen && path) {
        std::lock_guard lock(openedPathsMutex);
        // The insert fails for a path already in the set: opening a, a, b gives three opens and
        // one repeated.
        if (!openedPaths.insert(*path).second)
          repeatedOpens.fetch_add(1, std::memory_order_relaxed);
      }
    }
    // The latency applies whether or not counting is on.
    const int latency = latencyMicroseconds.load(std::memory_order_acquire);
    if (latency > 0) WaitLatency(latency);
  }

  // The simulated server's wait, as long as asked. Linux lets a sleeping thread's timer run
  // late by its timer slack, 50 us by default: 1 ms waits then took 1.085 ms on average, so
  // a simulated server was 8 % slower than the latency it was given. The slack of a thread
  // that waits for the simulation is cut to 1 us, once per thread.
  static void WaitLatency(int microseconds) {
#ifdef __linux__
    thread_local bool slackCut = false;
    if (!slackCut) {
      ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
      slackCut = true;
    }
#endif
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  }
};

namespace {

thread_local FileAccess* currentAccess = nullptr;
thread_local ComputeSlots* currentSlots = nullptr;
// False while a wait scope has given the slot back, though currentSlots still points to its pool.
thread_local bool slotHeld = false;  // of currentSlots

}  // namespace

FileAccess::Impl* AccessImpl(FileAccess* access) {
  return access ? access->impl_.get() : nullptr;
}

FileAccess::FileAccess() : impl_(std::make_unique<Impl>()) {
  for (auto& count : impl_->counts) count.store(0);
}

FileAccess::~FileAccess() = default;

void FileAccess::SetLatency(int microseconds) {
  // A negative latency becomes 0, which Note treats as no wait.
  impl_->latencyMicroseconds.store(std::max(0, microseconds), std::memory_order_release);
}

int FileAccess::latency() const {
  return impl_->latencyMicroseconds.load(std::memory_order_acquire);
}

void FileAccess::StartCounting() {
  for (auto& count : impl_->counts) count.store(0);
  impl_->repeatedOpens.store(0);
  impl_->bytesRead.store(0);
  {
    std::lock_guard lock(impl_->openedPathsMutex);
    impl_->openedPaths.clear();
  }
  // Set last, with release order: a thread whose acquire load in Note first sees counting on also
  // sees the cleared totals.
  impl_->counting.store(true, std::memory_order_release);
}

FileOperationCounts FileAccess::Counts() const {
  FileOperationCounts counts;
  counts.opens = impl_->Count(FileOperation::kOpen);
  counts.repeatedOpens = impl_->repeatedOpens.load();
  counts.listings = impl_->Count(FileOperation::kList);
  counts.statuses = impl_->Count(FileOperation::kStatus);
  counts.reads = impl_->Count(FileOperation::kRead);
  counts.bytes = impl_->bytesRead.load();
  counts.closes = impl_->Count(FileOperation::kClose);
  return counts;
}

void FileAccess::StartTiming() {
  impl_->timing.store(true, std::memory_order_release);
}

// A sum over all threads: two operations of one second running side by side give two seconds.
double FileAccess::OperationSeconds() const {
  return static_cast<double>(impl_->operationNanoseconds.load(std::memory_order_relaxed)) * 1e-9;
}

double FileAccess::TimeOfOperation(const std::string& path) {
  ScopedFileAccess serving(this);
  const std::string asked = path.empty() ? std::string(".") : path;
  double least = 1e30;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto started = std::chrono::steady_clock::now();
    {
      FileOperationScope operation(FileOperation::kStatus);
      struct stat st;
      (void)::stat(asked.c_str(), &st);
    }
    least = std::min(
        least, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return least;
}

FileAccess* CurrentFileAccess() {
  return currentAccess;
}

// A null access turns accounting and latency off for the thread until the scope ends.
ScopedFileAccess::ScopedFileAccess(FileAccess* access) : previous_(currentAccess) {
  currentAccess = access;
}

ScopedFileAccess::~ScopedFileAccess() {
  currentAccess = previous_;
}

struct ComputeSlots::Impl {
  std::mutex mutex;
  std::condition_variable freed;
  int free = 0;
};

ComputeSlots::ComputeSlots(int slots) : impl_(std::make_unique<Impl>()) {
  // At least one slot, since with none Acquire would wait forever.
  impl_->free = std::max(1, slots);
}

ComputeSlots::~ComputeSlots() = default;

void ComputeSlots::Acquire() {
  std::unique_lock lock(impl_->mutex);
  impl_->freed.wait(lock, [&] { return impl_->free > 0; });
  --impl_->free;
}

bool ComputeSlots::TryAcquireFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(impl_->mutex);
  if (!impl_->freed.wait_for(lock, wait, [&] { return impl_->free > 0; })) return false;
  --impl_->free;
  return true;
}

// Only for a caller that holds a slot, as nothing caps the number free. Notifying after the lock
// is dropped spares the woken thread a wait for the mutex.
void ComputeSlots::Release() {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->free;
  }
  impl_->freed.notify_one();
}

ScopedComputeSlot::ScopedComputeSlot(ComputeSlots* slots) : previous_(currentSlots) {
  if (slots) slots->Acquire();
  currentSlots = slots;
  slotHeld = slots != nullptr;
}

ScopedComputeSlot::~ScopedComputeSlot() {
  if (currentSlots && slotHeld) currentSlots->Release();
  currentSlots = previous_;
  slotHeld = previous_ != nullptr;
}

ComputeSlots* CurrentComputeSlots() {
  return currentSlots;
}

ScopedWait::ScopedWait() {
  // In a nested wait slotHeld is already false, so the inner scope does nothing and the outer one
  // takes the slot back.
  if (currentSlots && slotHeld) {
    currentSlots->Release();
    slotHeld = false;
    released_ = true;
  }
}

ScopedWait::~ScopedWait() {
  if (released_) {
    currentSlots->Acquire();
    slotHeld = true;
  }
}

ScopedAnsweringWait::ScopedAnsweringWait(std::function<void()> idle,
                                         std::chrono::milliseconds step)
    : idle_(std::move(idle)), step_(step) {
  if (currentSlots && slotHeld) {
    currentSlots->Release();
    slotHeld = false;
    released_ = true;
  }
}

ScopedAnsweringWait::~ScopedAnsweringWait() {
  if (!released_) return;
  // Calls idle_ after each step_ that passes without a free slot: with a step of 10 ms and a slot
  // freed after 25 ms, it runs twice. The thread holds no slot during those calls.
  while (!currentSlots->TryAcquireFor(step_))
    if (idle_) idle_();
  slotHeld = true;
}

FileOperationScope::FileOperationScope(FileOperation operation, const std::string* path)
    : access_(AccessImpl(currentAccess)) {
  if (!access_) return;
  // Read before Note so that the latency's wait is included. Without timing, started_ keeps its
  // zero value, by which the destructor knows to add nothing.
  if (access_->timing.load(std::memory_order_relaxed)) started_ = std::chrono::steady_clock::now();
  access_->Note(operation, path);
}

// The time the operation took, the latency's wait included, and not the wait for a compute
// slot after it (wait_ ends after this).
FileOperationScope::~FileOperationScope() {
  if (!access_ || started_ == std::chrono::steady_clock::time_point{}) return;
  const auto took = std::chrono::steady_clock::now() - started_;
  access_->operationNanoseconds.fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(took).count(),
      std::memory_order_relaxed);
}

void FileOperationScope::Delivered(std::uint64_t bytes) {
  if (bytes && access_ && access_->counting.load(std::memory_order_relaxed))
    access_->bytesRead.fetch_add(bytes, std::memory_order_relaxed);
}

}  // namespace tallorex::platform
