// The POSIX side of the guarded files: descriptor calls, the crash-safe replacement (a new file
// beside the target, synced, renamed over it, the directory synced), and the file and directory
// helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/datastore/file_backend.h"
#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"

namespace tallorex {
namespace {

std::string ParentDirectory(const std::string& path) {
  std::filesystem::path p(path);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// 0, or the cause of a failed directory sync. A directory this process cannot open for
// reading, or a file system that does not sync directories at all, gives nothing to fail.
int SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (err == EINVAL || err == EROFS || err == ENOTSUP || err == EBADF) return 0;
  return platform::CauseFromErrno(err);
}

// Creates a new temporary file beside `target` with the given permissions. Never opens an entry
// that is already there (a file, or a link planted to redirect the save elsewhere): such a name
// is passed over for another.
int CreateTemporaryFile(const std::string& target, mode_t mode, std::string& temp, int& cause) {
  cause = platform::kCauseGeneric;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temp = TemporaryFileName(target, attempt);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      cause = platform::CauseFromErrno(errno);
      return -1;
    }
  }
  return -1;
}

}  // namespace

int ReplaceFileContents(const std::string& name, ByteSpan bytes) {
  std::string target = platform::ResolvePath(name);
  std::string dir = ParentDirectory(target);
  auto step = [&](std::string_view what) { return platform::CheckWriteStep(what, target); };

  if (int cause = step("create")) return cause;
  struct stat st;
  const bool replacing = ::stat(target.c_str(), &st) == 0;
  if (replacing && S_ISDIR(st.st_mode)) return platform::kCauseIsDirectory;
  const mode_t mode = replacing ? (st.st_mode & 07777) : 0666;
  std::string temp;
  int cause = 0;
  int fd = CreateTemporaryFile(target, mode, temp, cause);
  if (fd < 0) return cause;
  auto abandon = [&](int failure) {
    ::close(fd);
    ::unlink(temp.c_str());
    return failure;
  };
  // The creation mode passed the umask; the copy must have the target's permissions exactly.
  if (replacing) ::fchmod(fd, mode);

  if (int failure = step("write")) return abandon(failure);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(platform::CauseFromErrno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (int failure = step("sync")) return abandon(failure);
  if (::fsync(fd) != 0) return abandon(platform::CauseFromErrno(errno));
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return platform::CauseFromErrno(err);
  }
  if (int failure = step("rename")) {
    ::unlink(temp.c_str());
    return failure;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return platform::CauseFromErrno(err);
  }
  // The rename lasts only once the directory is synced. A failing sync fails the save, so the
  // caller does not take a write for done that a power cut could still undo, although the new
  // file is already in place (the original is not coming back).
  if (int failure = step("syncdir")) return failure;
  return SyncDirectory(dir);
}



bool SyncDescriptor(int fd) { return ::fsync(fd) == 0; }

std::int64_t ReadDescriptor(int fd, void* data, std::size_t size) {
  return static_cast<std::int64_t>(::read(fd, data, size));
}

void CloseDescriptor(int fd) { ::close(fd); }

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool RemoveIfExists(const std::string& path, bool checkFirst) {
  if (checkFirst && !FileExists(path)) return true;
  return ::unlink(platform::ResolvePath(path).c_str()) == 0;
}

void ClearReadOnly(const std::string& path) {
  std::string resolved = platform::ResolvePath(path);
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0) return;
  if (st.st_mode & S_IWUSR) return;
  ::chmod(resolved.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

int CopyFileOver(const std::string& source, const std::string& destination) {
  std::string from = platform::ResolvePath(source);
  Bytes bytes;
  struct stat st;
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (!ReadWholeFile(from, bytes)) return -1;
  std::string to = platform::ResolvePath(destination);
  if (ReplaceFileContents(to, bytes) != 0) return -1;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) return -1;
  ClearReadOnly(to);
  return 0;
}

// An absolute path stands for the drive form of the original (a drive letter and a rooted
// path); a path that starts with two separators ("//server/share/...") stands for the network
// (UNC) form. The last component is created in both forms.
int MakeDirectoryTree(std::string& path) {
  if (int settled = SettledDirectoryTree(path); settled >= 0) return settled;
  std::filesystem::path p(path);
  bool unc = path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/';
  if (!unc && !p.is_absolute()) return 255;

  std::string built = unc ? "//" : "/";
  int result = 0;
  bool first = true;
  for (const auto& part : p.relative_path()) {
    std::string name = part.string();
    if (name.empty()) continue;
    built = (built.empty() || built.back() == '/') ? built + name : built + "/" + name;
    if (unc && first) {  // the server name is not a directory to create
      first = false;
      continue;
    }
    std::string resolved = platform::ResolvePath(built);
    if (::mkdir(resolved.c_str(), 0777) != 0 && errno != EEXIST && errno != EACCES) {
      result = 253;
      if (!unc) return 253;
      continue;
    }
    if (unc) result = 0;  // a later successful creation clears an earlier failure
    struct stat st;
    if (!unc && (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return 253;
    built = resolved;
  }
  if (result != 0) return result;
  if (!unc) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(built, ec);
    if (ec) return 253;
    path = canonical.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  }
  return 0;
}

}  // namespace tallorex
