// The file-access object: what the file system is asked through this layer, counted, and the
// simulated file server's latency, kept per object instead of per process. A front end creates
// one, hands it to the installation it opens, and the engine reaches it through the report
// context; the threads working for it make it theirs for their scope (ScopedFileAccess). A
// thread without one reads the disk plainly: nothing counted, no latency.
//
// Also here: one file operation as this layer carries it out (FileOperationScope), and the
// compute slots that threads waiting for a file server give back meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tallorex::platform {

// What the file system is asked, counted: every open, directory listing, status query (a path's
// status, a file's size), read and close. Counting is off until started; it then also notes the
// paths opened, so that a file opened again is told apart.
enum class FileOperation { kOpen, kList, kStatus, kRead, kClose };

struct FileOperationCounts {
  std::uint64_t opens = 0;
  std::uint64_t repeatedOpens = 0;  // opens of a path opened before
  std::uint64_t listings = 0;
  std::uint64_t statuses = 0;
  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;  // read
  std::uint64_t closes = 0;
  std::uint64_t total() const { return opens + listings + statuses + reads + closes; }
};

// Safe to share between threads.
class FileAccess {
 public:
  FileAccess();
  ~FileAccess();
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;

  // A simulated file server: every file operation waits this long before it is carried out, as
  // a network round trip would (0: none, the default).
  void SetLatency(int microseconds);
  int latency() const;

  // Counts from zero on; the counts of the operations made through this object since.
  void StartCounting();
  FileOperationCounts Counts() const;

  // The time the threads spent in file operations through this object, summed over them, in
  // seconds; timed from StartTiming on (a front end that tells where a report's time goes),
  // which leaves the sum as it is when timing runs already.
  void StartTiming();
  double OperationSeconds() const;

  // How long a status query of `path` takes through this object, in seconds: the least of a
  // few, each asked of the file system itself, past any directory cache.
  double TimeOfOperation(const std::string& path);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend Impl* AccessImpl(FileAccess* access);
};

// The file-access object serving the calling thread; nullptr when none.
FileAccess* CurrentFileAccess();

// Makes `access` serve the calling thread's file operations until the scope ends (nullptr:
// none); scopes nest.
class ScopedFileAccess {
 public:
  explicit ScopedFileAccess(FileAccess* access);
  ~ScopedFileAccess();
  ScopedFileAccess(const ScopedFileAccess&) = delete;
  ScopedFileAccess& operator=(const ScopedFileAccess&) = delete;

 private:
  FileAccess* previous_;
};

// The operations of one thread may overlap the computing of others: a thread holding a slot of
// a ComputeSlots gives it back while it waits for the file system, and takes one again before
// it goes on computing. So more threads than processors can wait for a file server while no
// more than `slots` of them compute at once.
class ComputeSlots {
 public:
  explicit ComputeSlots(int slots);
  ~ComputeSlots();
  ComputeSlots(const ComputeSlots&) = delete;
  ComputeSlots& operator=(const ComputeSlots&) = delete;

  void Acquire();
  // Acquire, giving up after `wait`; true when a slot was taken.
  bool TryAcquireFor(std::chrono::milliseconds wait);
  void Release();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Holds a slot of `slots` (none when nullptr) for the calling thread until the scope ends.
class ScopedComputeSlot {
 public:
  explicit ScopedComputeSlot(ComputeSlots* slots);
  ~ScopedComputeSlot();
  ScopedComputeSlot(const ScopedComputeSlot&) = delete;
  ScopedComputeSlot& operator=(const ScopedComputeSlot&) = delete;

 private:
  ComputeSlots* previous_;
};

// The compute slots of the calling thread's scope; nullptr when none.
ComputeSlots* CurrentComputeSlots();

// The calling thread waits (for the file system, or for another thread's read of a file both
// want) and gives its compute slot back until the scope ends, so that the slots never all sit
// with threads waiting for one that needs a slot to finish. Scopes nest.
class ScopedWait {
 public:
  ScopedWait();
  ~ScopedWait();
  ScopedWait(const ScopedWait&) = delete;
  ScopedWait& operator=(const ScopedWait&) = delete;

 private:
  bool released_ = false;
};

// A ScopedWait for a thread that must go on answering (a window's): its slot is given back for
// the scope and taken again at the end in tries of `step`, with `idle` called between tries, so
// that the thread never blocks for long while the other threads hold every slot.
class ScopedAnsweringWait {
 public:
  ScopedAnsweringWait(std::function<void()> idle, std::chrono::milliseconds step);
  ~ScopedAnsweringWait();
  ScopedAnsweringWait(const ScopedAnsweringWait&) = delete;
  ScopedAnsweringWait& operator=(const ScopedAnsweringWait&) = delete;

 private:
  std::function<void()> idle_;
  std::chrono::milliseconds step_;
  bool released_ = false;
};

// One file operation as this layer carries it out: counted by the thread's file-access object,
// delayed by its latency, and with the thread's compute slot given back for its length. `path`
// is given for opens.
class FileOperationScope {
 public:
  explicit FileOperationScope(FileOperation operation, const std::string* path = nullptr);
  ~FileOperationScope();
  FileOperationScope(const FileOperationScope&) = delete;
  FileOperationScope& operator=(const FileOperationScope&) = delete;
  // The bytes a read delivered.
  void Delivered(std::uint64_t bytes);

 private:
  ScopedWait wait_;
  FileAccess::Impl* access_;
  std::chrono::steady_clock::time_point started_;  // when timed
};

}  // namespace tallorex::platform
