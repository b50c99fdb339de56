// POSIX implementation of the operating-system layer.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace tallorex::platform {
namespace {

std::mutex hooksMutex;
FileSystemHooks currentHooks;
FileIoHook currentFileIoHook;

FileSystemHooks Hooks() {
  std::lock_guard lock(hooksMutex);
  return currentHooks;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring case, or an empty string.
std::string FindNameIgnoringCase(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (EqualsIgnoringCase(e->d_name, name)) {
      found = e->d_name;
      if (found == name) break;
    }
  }
  ::closedir(d);
  return found;
}

bool FillEntry(const std::string& path, const std::string& name, DirEntry& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  out.name = name;
  out.path = path;
  out.isDirectory = S_ISDIR(st.st_mode);
  out.size = static_cast<std::int64_t>(st.st_size);
  out.modified = static_cast<std::int64_t>(st.st_mtime);
  out.readOnly = (st.st_mode & S_IWUSR) == 0;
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
  std::string resolved = p.is_absolute() ? "/" : "";
  bool lost = false;  // once a component is missing, the rest is kept as given
  for (const auto& part : p.relative_path()) {
    std::string name = part.string();
    if (name.empty()) continue;
    if (!lost && name != "." && name != "..") {
      std::string candidate = JoinPath(resolved, name);
      if (!Exists(candidate)) {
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

std::vector<DirEntry> FindEntries(const std::string& pattern) {
  std::vector<DirEntry> result;
  std::filesystem::path p(pattern);
  std::string dirPart = p.has_parent_path() ? p.parent_path().string() : std::string();
  std::string namePart = p.filename().string();
  std::string dir = ResolvePath(dirPart);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return result;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!WildcardMatch(namePart, name)) continue;
    DirEntry entry;
    if (FillEntry(JoinPath(dir, name), name, entry)) result.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(result.begin(), result.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return result;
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

std::FILE* OpenStream(const std::string& path, unsigned flags, int& cause, std::string& openedPath) {
  cause = kCauseNone;
  openedPath = ResolvePath(path);
  if (auto hooks = Hooks(); hooks.beforeOpen) {
    int injected = hooks.beforeOpen(openedPath, flags);
    if (injected != kCauseNone) {
      cause = injected;
      return nullptr;
    }
  }
  if (path.empty()) {
    cause = kCauseBadPath;
    return nullptr;
  }
  int oflags = O_CLOEXEC;
  const char* mode = "rb";
  if (flags & kModeReadWrite) {
    oflags |= O_RDWR;
    mode = "r+b";
  } else if (flags & kModeWrite) {
    oflags |= O_WRONLY;
    mode = "wb";
  } else {
    oflags |= O_RDONLY;
  }
  if (flags & kModeCreate) {
    oflags |= O_CREAT;
    if (!(flags & kModeNoTruncate)) oflags |= O_TRUNC;
  }
  if (flags & kModeAppend) {
    oflags |= O_APPEND | O_CREAT;
    mode = (flags & kModeReadWrite) ? "a+b" : "ab";
  }
  int fd = ::open(openedPath.c_str(), oflags, 0666);
  if (fd < 0) {
    cause = CauseFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    cause = kCauseAccessDenied;
    return nullptr;
  }
  int lock = (flags & kShareDenyNone) ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    cause = (err == EWOULDBLOCK) ? kCauseSharingViolation : CauseFromErrno(err);
    return nullptr;
  }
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

ScopedFileSystemHooks::ScopedFileSystemHooks(FileSystemHooks hooks) {
  std::lock_guard lock(hooksMutex);
  previous_ = std::move(currentHooks);
  currentHooks = std::move(hooks);
}

ScopedFileSystemHooks::~ScopedFileSystemHooks() {
  std::lock_guard lock(hooksMutex);
  currentHooks = std::move(previous_);
}

ScopedFileIoHook::ScopedFileIoHook(FileIoHook hook) {
  std::lock_guard lock(hooksMutex);
  previous_ = std::move(currentFileIoHook);
  currentFileIoHook = std::move(hook);
}

ScopedFileIoHook::~ScopedFileIoHook() {
  std::lock_guard lock(hooksMutex);
  currentFileIoHook = std::move(previous_);
}

}  // namespace tallorex::platform
