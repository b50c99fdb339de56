// The fault-injecting file layer of the tests.
#include "tests/support/fault_injection.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace tallorex::test {
namespace {

// Numbers each file operation reported through the platform hooks, starting at 1, and makes a
// chosen one fail or end the process. CountingHooks adapts a single callback to the hook set.
// FaultInjector passes it Next, which logs every call and answers with a cause or 0; CrashBefore
// passes it a counter that exits a forked child. The child's exit code tells the parent which way
// it ended.
constexpr int kCrashedExit = 77;
constexpr int kFinishedExit = 78;

}  // namespace

FaultOperation OperationOf(std::string_view seamName) {
  if (seamName == "open" || seamName == "create") return FaultOperation::Open;
  if (seamName == "read") return FaultOperation::Read;
  if (seamName == "write" || seamName == "flush") return FaultOperation::Write;
  if (seamName == "sync" || seamName == "syncdir") return FaultOperation::Sync;
  if (seamName == "rename") return FaultOperation::Rename;
  return FaultOperation::Other;
}

std::string_view OperationName(FaultOperation operation) {
  switch (operation) {
    case FaultOperation::Open:
      return "open";
    case FaultOperation::Read:
      return "read";
    case FaultOperation::Write:
      return "write";
    case FaultOperation::Sync:
      return "sync";
    case FaultOperation::Rename:
      return "rename";
    case FaultOperation::Other:
      break;
  }
  return "other";
}

namespace {

platform::FileSystemHooks CountingHooks(
    const std::function<int(std::string_view, const std::string&)>& next) {
  platform::FileSystemHooks hooks;
  hooks.beforeOpen = [next](const std::string& path, unsigned) { return next("open", path); };
  hooks.pause = [](int) {};
  hooks.beforeWriteStep = next;
  return hooks;
}

}  // namespace

FaultInjector::FaultInjector(Fault fault)
    : fault_(fault),
      hooks_(CountingHooks(
          [this](std::string_view name, const std::string& path) { return Next(name, path); })),
      ioHook_([this](std::string_view name, const std::string& path) { return Next(name, path); }) {
}

// The number comes from the log's length, so every call must be recorded, failed or not. With at =
// 3 and persistent set, the calls open, write, write, sync, write fail at the third and fifth: the
// sync is of another kind.
int FaultInjector::Next(std::string_view seamName, const std::string& path) {
  OperationRecord record{OperationOf(seamName), std::string(seamName), path, false};
  const int number = static_cast<int>(operations_.size()) + 1;
  if (fault_.at > 0 && number == fault_.at) {
    record.failed = true;
    faultedKind_ = record.operation;
  } else if (fault_.at > 0 && fault_.persistent && number > fault_.at &&
             record.operation == faultedKind_) {
    record.failed = true;
  }
  operations_.push_back(record);
  return record.failed ? fault_.cause : 0;
}

// False after a run means that it made fewer than `at` operations, or that `at` was 0.
bool FaultInjector::Injected() const {
  return std::any_of(operations_.begin(), operations_.end(),
                     [](const OperationRecord& r) { return r.failed; });
}

bool FaultInjector::InjectedInto(std::initializer_list<FaultOperation> kinds) const {
  return std::any_of(operations_.begin(), operations_.end(), [&](const OperationRecord& r) {
    return r.failed && std::find(kinds.begin(), kinds.end(), r.operation) != kinds.end();
  });
}

bool CrashBefore(int at, const std::function<void()>& write) {
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    int count = 0;
    // The hooks hold several copies of this lambda; capturing the counter by reference keeps them
    // on one numbering.
    auto next = [&count, at](std::string_view, const std::string&) {
      if (++count == at) ::_exit(kCrashedExit);
      return 0;
    };
    platform::ScopedFileSystemHooks scoped(CountingHooks(next));
    platform::ScopedFileIoHook scopedIo(next);
    write();
    ::_exit(kFinishedExit);
  }
  int status = 0;
  // A signal can interrupt waitpid, so the wait is repeated.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed by a signal has no exit code to judge, so the test process stops.
  if (!WIFEXITED(status)) std::abort();
  return WEXITSTATUS(status) == kCrashedExit;
}

}  // namespace tallorex::test
