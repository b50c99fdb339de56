// POSIX implementation of the operating-system layer.
#include "core/platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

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

thread_local DirectoryCache* currentCache = nullptr;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// What a status call says of a path, kept by the directory cache.
struct PathStatus {
  bool isDirectory = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool readOnly = false;
};

std::optional<PathStatus> StatOnDisk(const std::string& path) {
  struct stat st;
  {
    FileOperationScope operation(FileOperation::kStatus);
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  }
  PathStatus status;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.size = static_cast<std::int64_t>(st.st_size);
  status.modified = static_cast<std::int64_t>(st.st_mtime);
  status.readOnly = (st.st_mode & S_IWUSR) == 0;
  return status;
}

// One directory as readdir delivered it.
struct Listing {
  struct Item {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // d_type
  };
  bool opened = false;
  std::vector<Item> items;          // in readdir order
  std::vector<std::size_t> hashes;  // of each item's name, for lookups without a sorted copy

  const Item* Find(const std::string& name) const {
    const std::size_t hash = std::hash<std::string>{}(name);
    for (std::size_t i = 0; i < hashes.size(); ++i)
      if (hashes[i] == hash && items[i].name == name) return &items[i];
    return nullptr;
  }
};

Listing ListOnDisk(const std::string& dir) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return listing;
  listing.opened = true;
  while (dirent* e = ::readdir(d)) {
    listing.items.push_back({e->d_name, e->d_type});
    listing.hashes.push_back(std::hash<std::string>{}(listing.items.back().name));
  }
  ::closedir(d);
  return listing;
}

// A path split at its last separator, when the last component names an entry of the parent.
struct LastComponent {
  std::string parent;
  std::string name;
};

std::optional<LastComponent> SplitLast(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (slash == std::string::npos) return LastComponent{std::string(), name};
  return LastComponent{slash == 0 ? std::string("/") : path.substr(0, slash), name};
}

// A type readdir reports for sure; links and unknown types need a status call.
bool KnownType(unsigned char type) {
  return type != DT_UNKNOWN && type != DT_LNK;
}

}  // namespace

struct DirectoryCache::Impl {
  // One answer of the file system, asked once however many threads want it at the same moment:
  // the first asks, the others wait for its answer (on a file server a listing takes long
  // enough for many threads to miss it together).
  template <typename T>
  struct Slot {
    std::once_flag asked;
    T value{};
  };
  // Threads of a report look up different directories; shards keep them off one lock.
  static constexpr std::size_t kShards = 64;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Slot<std::shared_ptr<const Listing>>>> listings;
    std::unordered_map<std::string, std::shared_ptr<Slot<std::optional<PathStatus>>>> statuses;
  };
  std::array<Shard, kShards> shards;

  Shard& ShardOf(const std::string& key) { return shards[std::hash<std::string>{}(key) % kShards]; }

  template <typename T, typename Ask>
  static T Answer(std::mutex& mutex,
                  std::unordered_map<std::string, std::shared_ptr<Slot<T>>>& answers,
                  const std::string& key, Ask ask) {
    std::shared_ptr<Slot<T>> slot;
    {
      std::lock_guard lock(mutex);
      auto& entry = answers[key];
      if (!entry) entry = std::make_shared<Slot<T>>();
      slot = entry;
    }
    {
      ScopedWait wait;
      std::call_once(slot->asked, [&] { slot->value = ask(); });
    }
    return slot->value;
  }

  std::shared_ptr<const Listing> List(const std::string& dir) {
    Shard& shard = ShardOf(dir);
    return Answer(shard.mutex, shard.listings, dir,
                  [&] { return std::make_shared<const Listing>(ListOnDisk(dir)); });
  }

  std::optional<PathStatus> Stat(const std::string& path) {
    Shard& shard = ShardOf(path);
    return Answer(shard.mutex, shard.statuses, path, [&] { return StatOnDisk(path); });
  }

  std::size_t Listings() {
    std::size_t n = 0;
    for (Shard& shard : shards) {
      std::lock_guard lock(shard.mutex);
      n += shard.listings.size();
    }
    return n;
  }

  // As a status call would answer, from the parent's listing where that settles it.
  bool Exists(const std::string& path) {
    if (auto split = SplitLast(path)) {
      auto listing = List(split->parent);
      if (listing->opened) {
        const Listing::Item* item = listing->Find(split->name);
        if (!item) return false;
        if (KnownType(item->type)) return true;
      }
    }
    return Stat(path).has_value();
  }

  // The directory is listed and lacks the name: opening it can only fail for a missing file.
  bool KnownMissing(const std::string& path) {
    auto split = SplitLast(path);
    if (!split) return false;
    auto listing = List(split->parent);
    return listing->opened && !listing->Find(split->name);
  }
};

DirectoryCache::Impl& CacheImpl(DirectoryCache& cache) {
  return *cache.impl_;
}

namespace {

DirectoryCache::Impl* CurrentCache() {
  return currentCache ? &CacheImpl(*currentCache) : nullptr;
}

bool Exists(const std::string& path) {
  if (auto* cache = CurrentCache()) return cache->Exists(path);
  return StatOnDisk(path).has_value();
}

std::shared_ptr<const Listing> ListDirectory(const std::string& dir) {
  if (auto* cache = CurrentCache()) return cache->List(dir);
  return std::make_shared<const Listing>(ListOnDisk(dir));
}

std::optional<PathStatus> StatPathStatus(const std::string& path) {
  if (auto* cache = CurrentCache()) return cache->Stat(path);
  return StatOnDisk(path);
}

// The entry of `dir` whose name equals `name`, else the last one equal to it ignoring case, or
// an empty string.
std::string FindNameIgnoringCase(const std::string& dir, const std::string& name) {
  auto listing = ListDirectory(dir);
  std::string found;
  for (const Listing::Item& item : listing->items) {
    if (EqualsIgnoringCase(item.name, name)) {
      found = item.name;
      if (found == name) break;
    }
  }
  return found;
}

bool FillEntry(const std::string& path, const std::string& name, DirEntry& out) {
  std::optional<PathStatus> status = StatPathStatus(path);
  if (!status) return false;
  out.name = name;
  out.path = path;
  out.isDirectory = status->isDirectory;
  out.size = status->size;
  out.modified = status->modified;
  out.readOnly = status->readOnly;
  return true;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative match with one back-track point for the last '*'.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string ResolvePath(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::filesystem::path p(path);
  std::vector<std::string> names;
  for (const auto& part : p.relative_path())
    if (std::string name = part.string(); !name.empty()) names.push_back(std::move(name));
  const std::string root = p.is_absolute() ? "/" : "";
  // The components up to the deepest directory that exists as spelled need no search: a
  // missing file in an existing folder, the usual case, costs one more status call and one
  // listing instead of a status call per component.
  std::vector<std::string> prefixes{root};
  for (const std::string& name : names) prefixes.push_back(JoinPath(prefixes.back(), name));
  std::size_t known = names.size() - (names.empty() ? 0 : 1);
  while (known > 0 && !Exists(prefixes[known])) --known;
  std::string resolved = prefixes[known];
  bool lost = false;  // once a component is missing, the rest is kept as given
  for (std::size_t i = known; i < names.size(); ++i) {
    std::string name = names[i];
    if (!lost && name != "." && name != "..") {
      std::string candidate = JoinPath(resolved, name);
      if (candidate == path || !Exists(candidate)) {  // the whole path is known to be missing
        std::string match = FindNameIgnoringCase(resolved, name);
        if (match.empty())
          lost = true;
        else
          name = match;
      }
    }
    resolved = JoinPath(resolved, name);
  }
  return resolved;
}

namespace {

struct PatternParts {
  std::string dir;   // resolved ignoring case
  std::string name;  // the wildcard
};

PatternParts SplitPattern(const std::string& pattern) {
  // A plain "directory/name" splits at its last separator as the path class would split it.
  const std::size_t slash = pattern.rfind('/');
  if (slash != std::string::npos && slash > 0 && slash + 1 < pattern.size() &&
      pattern[slash - 1] != '/' && pattern.find("//") == std::string::npos) {
    const std::string name = pattern.substr(slash + 1);
    if (name != "." && name != "..") return {ResolvePath(pattern.substr(0, slash)), name};
  }
  std::filesystem::path p(pattern);
  std::string dirPart = p.has_parent_path() ? p.parent_path().string() : std::string();
  return {ResolvePath(dirPart), p.filename().string()};
}

}  // namespace

std::vector<DirEntry> FindEntries(const std::string& pattern) {
  std::vector<DirEntry> result;
  const PatternParts parts = SplitPattern(pattern);
  auto listing = ListDirectory(parts.dir);
  for (const Listing::Item& item : listing->items) {
    if (!WildcardMatch(parts.name, item.name)) continue;
    DirEntry entry;
    if (FillEntry(JoinPath(parts.dir, item.name), item.name, entry))
      result.push_back(std::move(entry));
  }
  std::sort(result.begin(), result.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return result;
}

std::vector<std::string> FindFileNames(const std::string& pattern) {
  std::vector<std::string> names;
  const PatternParts parts = SplitPattern(pattern);
  auto listing = ListDirectory(parts.dir);
  for (const Listing::Item& item : listing->items) {
    if (!WildcardMatch(parts.name, item.name)) continue;
    bool file = item.type == DT_REG;
    if (!KnownType(item.type)) {
      std::optional<PathStatus> status = StatPathStatus(JoinPath(parts.dir, item.name));
      file = status && !status->isDirectory;
    }
    if (file) names.push_back(item.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool StatPath(const std::string& path, DirEntry& out) {
  std::string resolved = ResolvePath(path);
  return FillEntry(resolved, std::filesystem::path(resolved).filename().string(), out);
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableDirectory() {
  std::string exe = ExecutablePath();
  return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

int OpenDescriptor(const std::string& path, unsigned flags, int& cause, std::string& openedPath,
                   std::int64_t& size) {
  cause = kCauseNone;
  size = 0;
  // A file opened for reading as it is spelled needs no status call first to find that it
  // exists: the open says so. Only a name the disk spells otherwise is looked for ignoring case.
  // (With the test seam installed the seam sees the resolved name before anything is opened.)
  const bool openAsSpelled = !path.empty() && !(flags & (kModeCreate | kModeAppend | kModeWrite |
                                                         kModeReadWrite)) &&
                             !CurrentCache() && !hooksInstalled.load(std::memory_order_acquire);
  int early = -1;
  int earlyError = 0;
  if (openAsSpelled) {
    FileOperationScope operation(FileOperation::kOpen, &path);
    early = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    earlyError = early < 0 ? errno : 0;
  }
  if (early >= 0)
    openedPath = path;
  else
    openedPath = ResolvePath(path);
  // Nothing else answers to the name: the first open's failure is the answer.
  const bool answered = openAsSpelled && early < 0 && openedPath == path;
  if (answered) {
    cause = CauseFromErrno(earlyError);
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
  if (auto* cache = CurrentCache();
      cache && !(flags & (kModeCreate | kModeAppend)) && cache->KnownMissing(openedPath)) {
    cause = kCauseFileNotFound;
    return -1;
  }
  int oflags = O_CLOEXEC;
  if (flags & kModeReadWrite) {
    oflags |= O_RDWR;
  } else if (flags & kModeWrite) {
    oflags |= O_WRONLY;
  } else {
    oflags |= O_RDONLY;
  }
  if (flags & kModeCreate) {
    oflags |= O_CREAT;
    if (!(flags & kModeNoTruncate)) oflags |= O_TRUNC;
  }
  if (flags & kModeAppend) oflags |= O_APPEND | O_CREAT;
  int fd = early;
  if (fd < 0) {
    FileOperationScope operation(FileOperation::kOpen, &openedPath);
    fd = ::open(openedPath.c_str(), oflags, 0666);
  }
  if (fd < 0) {
    cause = CauseFromErrno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      cause = kCauseIsDirectory;
      return -1;
    }
    size = static_cast<std::int64_t>(st.st_size);
  }
  int lock = (flags & kShareDenyNone) ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    cause = (err == EWOULDBLOCK) ? kCauseSharingViolation : CauseFromErrno(err);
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
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) {
    cause = CauseFromErrno(errno);
    ::close(fd);
  }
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

DirectoryCache::DirectoryCache() : impl_(std::make_unique<Impl>()) {}
DirectoryCache::~DirectoryCache() = default;

std::size_t DirectoryCache::listings() const {
  return impl_->Listings();
}

ScopedDirectoryCache::ScopedDirectoryCache(DirectoryCache* cache) : previous_(currentCache) {
  currentCache = cache;
}

ScopedDirectoryCache::~ScopedDirectoryCache() {
  currentCache = previous_;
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
