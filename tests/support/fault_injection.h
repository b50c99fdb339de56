// A fault-injecting file layer for tests, over the platform seam: counts every file operation of
// the code under test and fails the N-th one once or from then on with a chosen cause, or ends
// the process there as a crash would (in a child process, so the test survives it).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_system.h"

namespace tallorex::test {

// The operations counted, each seam call being one: opens (for reading too), reads, writes,
// flushes and syncs of open files, and the steps of a crash-safe replacement.
enum class FaultOperation { Open, Read, Write, Sync, Rename, Other };
FaultOperation OperationOf(std::string_view seamName);
std::string_view OperationName(FaultOperation operation);

struct Fault {
  int at = 0;  // 1-based operation number; 0 injects nothing and only counts
  int cause = platform::kCauseHardIO;
  // From the N-th operation on, every later operation of the same kind fails too.
  bool persistent = false;
};

struct OperationRecord {
  FaultOperation operation;
  std::string seamName;  // "open", "read", "create", "write", "sync", "rename", "syncdir", ...
  std::string path;
  bool failed = false;
};

// Installs the hooks for its lifetime (pauses are skipped). Not thread-safe: one write at a time.
class FaultInjector {
 public:
  explicit FaultInjector(Fault fault);
  const std::vector<OperationRecord>& operations() const { return operations_; }
  // Whether any operation was failed, and whether one of these kinds was.
  bool Injected() const;
  bool InjectedInto(std::initializer_list<FaultOperation> kinds) const;

 private:
  int Next(std::string_view seamName, const std::string& path);

  Fault fault_;
  FaultOperation faultedKind_ = FaultOperation::Other;
  std::vector<OperationRecord> operations_;
  platform::ScopedFileSystemHooks hooks_;
  platform::ScopedFileIoHook ioHook_;
};

// Runs `write` in a child process that ends (as by a crash: no clean-up, no destructors) just
// before its operation number `at`. True when the child reached that operation and ended there;
// false when the write finished before it.
bool CrashBefore(int at, const std::function<void()>& write);

// The four causes every fault loop tries: a hard I/O error, a full disk, denied access and a
// sharing violation.
inline constexpr int kFaultCauses[] = {platform::kCauseHardIO, platform::kCauseDiskFull,
                                       platform::kCauseAccessDenied,
                                       platform::kCauseSharingViolation};

}  // namespace tallorex::test
