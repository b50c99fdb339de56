// The operating-system layer's part common to every system: the test seam, the causes of errno
// values and the course of an open. The opening calls themselves and the program's own path are
// each system's (file_system_posix.cpp, file_system_windows.cpp); names and wildcards are resolved in name_resolution.cpp, directory
// listings taken and cached in directory_cache.cpp.
#include "core/platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/platform/directory_listing.h"
#include "core/platform/open_backend.h"

namespace tallorex::platform {
namespace {

std::mutex hooksMutex;
FileSystemHooks currentHooks;
// Whether any hook is installed: most opens happen without, and then need neither the lock nor
// copies of the hooks.
std::atomic<bool> hooksInstalled{false};
FileIoHook currentFileIoHook;
TemporaryNameHook currentTemporaryNameHook;
std::atomic<bool> fileIoHookInstalled{false};

FileSystemHooks Hooks() {
  if (!hooksInstalled.load(std::memory_order_acquire)) return {};
  std::lock_guard lock(hooksMutex);
  return currentHooks;
}

}  // namespace

int CauseFromErrno(int err) {
  switch (err) {
    case 0: return kCauseNone;
    case ENOENT: return kCauseFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kCauseBadPath;
    case EMFILE:
    case ENFILE: return kCauseTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kCauseAccessDenied;
    case EIO: return kCauseHardIO;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return kCauseSharingViolation;
    case ENOLCK: return kCauseLockViolation;
    case ENOSPC: return kCauseDiskFull;
    case EISDIR: return kCauseIsDirectory;
    case ELOOP: return kCauseLinkLoop;
    default: return kCauseGeneric;
  }
}

std::string ExecutableDirectory() {
  std::string exe = ExecutablePath();
  return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

int OpenDescriptor(const std::string& path, unsigned flags, int& cause, std::string& openedPath,
                   std::int64_t& size, SizeQuery query) {
  cause = kCauseNone;
  size = 0;
  // A file opened for reading as it is spelled needs no status call first to find that it
  // exists: the open says so. Only a name the disk spells otherwise is looked for ignoring case.
  // (With the test seam installed the seam sees the resolved name before anything is opened.)
  constexpr unsigned kAnyWriting = kModeCreate | kModeAppend | kModeWrite | kModeReadWrite;
  const bool openAsSpelled = !path.empty() && !(flags & kAnyWriting) &&
                             !listing::CacheServing() && !hooksInstalled.load(std::memory_order_acquire);
  int early = -1;
  int earlyCause = kCauseNone;
  if (openAsSpelled) {
    FileOperationScope operation(FileOperation::kOpen, &path);
    early = open_backend::Open(path, flags, earlyCause);
  }
  // With a directory cache, the parent's listing usually settles both the name on disk and
  // whether the file is missing at all.
  // The path is assigned, not built anew, where it is the one asked: a caller's string with
  // room for it then takes it without the heap.
  std::optional<listing::ParentResolution> fromListing;
  if (early >= 0) {
    openedPath = path;
  } else if ((fromListing = listing::ResolveInParentListing(path))) {
    if (fromListing->respelled.empty())
      openedPath = path;
    else
      openedPath = std::move(fromListing->respelled);
  } else {
    openedPath = ResolvePath(path);
  }
  // Nothing else answers to the name: the first open's failure is the answer.
  const bool answered = openAsSpelled && early < 0 && openedPath == path;
  if (answered) {
    cause = earlyCause;
    return -1;
  }
  if (auto hooks = Hooks(); hooks.beforeOpen) {
    int injected = hooks.beforeOpen(openedPath, flags);
    if (injected != kCauseNone) {
      cause = injected;
      return -1;
    }
  }
  if (path.empty()) {
    cause = kCauseBadPath;
    return -1;
  }
  if (!(flags & (kModeCreate | kModeAppend)) &&
      (fromListing ? fromListing->missing : listing::KnownMissing(openedPath))) {
    cause = kCauseFileNotFound;
    return -1;
  }
  int fd = early;
  if (fd < 0) {
    FileOperationScope operation(FileOperation::kOpen, &openedPath);
    // A file read from a directory this thread keeps open from its listing is opened from
    // there, without walking the whole path again (the name resolved from that listing is its
    // last component).
    const bool inKeptDirectory = fromListing && fromListing->directory && !(flags & kAnyWriting);
    fd = inKeptDirectory ? open_backend::OpenIn(listing::DescriptorOf(*fromListing->directory),
                                                std::string(listing::SplitLast(openedPath)->name),
                                                flags, cause)
                         : open_backend::Open(openedPath, flags, cause);
  }
  if (fd < 0) return -1;
  const bool sizeWanted =
      query == SizeQuery::kAlways || !fromListing || !fromListing->listedAsFile;
  if (!open_backend::Finish(fd, flags, sizeWanted, cause, size)) {
    open_backend::Close(fd);
    return -1;
  }
  return fd;
}

std::FILE* OpenStream(const std::string& path, unsigned flags, int& cause,
                      std::string& openedPath) {
  std::int64_t size = 0;
  int fd = OpenDescriptor(path, flags, cause, openedPath, size);
  if (fd < 0) return nullptr;
  const char* mode = "rb";
  if (flags & kModeReadWrite) {
    mode = "r+b";
  } else if (flags & kModeWrite) {
    mode = "wb";
  }
  if (flags & kModeAppend) mode = (flags & kModeReadWrite) ? "a+b" : "ab";
  std::FILE* f = open_backend::StreamOf(fd, mode, cause);
  if (!f) open_backend::Close(fd);
  return f;
}

int CheckWriteStep(std::string_view step, const std::string& path) {
  if (auto hooks = Hooks(); hooks.beforeWriteStep) return hooks.beforeWriteStep(step, path);
  return kCauseNone;
}

int CheckFileIo(std::string_view operation, const std::string& path) {
  // Reads and writes of every report pass here; without a hook they take no lock.
  if (!fileIoHookInstalled.load(std::memory_order_acquire)) return kCauseNone;
  FileIoHook hook;
  {
    std::lock_guard lock(hooksMutex);
    hook = currentFileIoHook;
  }
  return hook ? hook(operation, path) : kCauseNone;
}

void Pause(int milliseconds) {
  if (auto hooks = Hooks(); hooks.pause) {
    hooks.pause(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

bool AnyHook(const FileSystemHooks& hooks) {
  return hooks.beforeOpen || hooks.pause || hooks.beforeWriteStep;
}

}  // namespace

ScopedFileSystemHooks::ScopedFileSystemHooks(FileSystemHooks hooks) {
  std::lock_guard lock(hooksMutex);
  previous_ = std::move(currentHooks);
  currentHooks = std::move(hooks);
  hooksInstalled.store(AnyHook(currentHooks), std::memory_order_release);
}

ScopedFileSystemHooks::~ScopedFileSystemHooks() {
  std::lock_guard lock(hooksMutex);
  currentHooks = std::move(previous_);
  hooksInstalled.store(AnyHook(currentHooks), std::memory_order_release);
}

ScopedFileIoHook::ScopedFileIoHook(FileIoHook hook) {
  std::lock_guard lock(hooksMutex);
  previous_ = std::move(currentFileIoHook);
  currentFileIoHook = std::move(hook);
  fileIoHookInstalled.store(static_cast<bool>(currentFileIoHook), std::memory_order_release);
}

ScopedFileIoHook::~ScopedFileIoHook() {
  std::lock_guard lock(hooksMutex);
  currentFileIoHook = std::move(previous_);
  fileIoHookInstalled.store(static_cast<bool>(currentFileIoHook), std::memory_order_release);
}

ScopedTemporaryNameHook::ScopedTemporaryNameHook(TemporaryNameHook hook) {
  std::lock_guard lock(hooksMutex);
  previous_ = std::move(currentTemporaryNameHook);
  currentTemporaryNameHook = std::move(hook);
}

ScopedTemporaryNameHook::~ScopedTemporaryNameHook() {
  std::lock_guard lock(hooksMutex);
  currentTemporaryNameHook = std::move(previous_);
}

std::string HookedTemporaryName(const std::string& target, int attempt) {
  TemporaryNameHook hook;
  {
    std::lock_guard lock(hooksMutex);
    hook = currentTemporaryNameHook;
  }
  return hook ? hook(target, attempt) : std::string();
}

}  // namespace tallorex::platform
