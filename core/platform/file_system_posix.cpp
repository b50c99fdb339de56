// The POSIX opens, with the sharing modes as advisory locks: an exclusive open takes an
// exclusive lock, a shared one a shared lock, both without waiting. And the program's own path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/platform/file_system.h"
#include "core/platform/open_backend.h"

namespace tallorex::platform {

// Carries out an open in steps: Open or OpenIn yields a descriptor, Finish then checks and locks
// it, and StreamOf can wrap it in a stream. Each step writes its cause only on failure. Finish and
// StreamOf leave the descriptor open when they fail, so the caller must Close it.
std::string ExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

namespace open_backend {

namespace {

int OpenFlagsOf(unsigned flags) {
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
    // Truncation comes only with kModeCreate: kModeWrite alone keeps the existing contents, while
    // kModeWrite | kModeCreate empties the file.
    if (!(flags & kModeNoTruncate)) oflags |= O_TRUNC;
  }
  if (flags & kModeAppend) oflags |= O_APPEND | O_CREAT;
  return oflags;
}

}  // namespace

int Open(const std::string& path, unsigned flags, int& cause) {
  const int fd = ::open(path.c_str(), OpenFlagsOf(flags), 0666);
  if (fd < 0) cause = CauseFromErrno(errno);
  return fd;
}

int OpenIn(int directory, const std::string& name, unsigned flags, int& cause) {
  const int fd = ::openat(directory, name.c_str(), OpenFlagsOf(flags), 0666);
  if (fd < 0) cause = CauseFromErrno(errno);
  return fd;
}

bool Finish(int fd, unsigned flags, bool sizeWanted, int& cause, std::int64_t& size) {
  struct stat st;
  if (!sizeWanted) {
    size = -1;
  } else if (::fstat(fd, &st) == 0) {
    // POSIX lets a directory be opened for reading, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
      cause = kCauseIsDirectory;
      return false;
    }
    size = static_cast<std::int64_t>(st.st_size);
  }
  // Exclusive is the default: flags of 0, a plain read, take LOCK_EX too.
  int lock = (flags & kShareDenyNone) ? LOCK_SH : LOCK_EX;
  if (::flock(fd, lock | LOCK_NB) != 0) {
    int err = errno;
    cause = (err == EWOULDBLOCK) ? kCauseSharingViolation : CauseFromErrno(err);
    return false;
  }
  return true;
}

void Close(int fd) { ::close(fd); }

std::FILE* StreamOf(int fd, const char* mode, int& cause) {
  // On success the stream owns the descriptor, and fclose closes it, which also ends the lock.
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) cause = CauseFromErrno(errno);
  return f;
}

}  // namespace open_backend
}  // namespace tallorex::platform
