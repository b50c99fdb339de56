// Guarded opens with the suite's retry budget, the error log and the file helpers.
#include "core/datastore/guarded_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include "core/base/local_time.h"
#include "core/datastore/file_backend.h"

namespace tallorex {
namespace {

std::mutex logMutex;

constexpr int kRetryBudget = 60;
constexpr int kRetryPauseMs = 500;

}  // namespace

void LogFileError(const std::string& fileName, int tries, int cause) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTimeOf(now, local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line = std::string(stamp) + " " + platform::ExecutablePath() + ": " + fileName +
                     " (tries:" + std::to_string(tries) + " cause:" + std::to_string(cause) + ")\n";
  std::lock_guard lock(logMutex);
  std::FILE* log = std::fopen("FileErrors.txt", "ab");
  if (!log) return;
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
}

GuardedFile::~GuardedFile() { Close(); }

namespace {

// The suite's retry budget around one way of opening: `open` tries once and reports whether it
// succeeded and, if not, the cause. A given-up open other than for a missing file is logged.
template <typename Open>
bool RetryOpen(const std::string& name, int& attempts, int& lastCause, Open open) {
  int budget = kRetryBudget;
  attempts = 0;
  lastCause = platform::kCauseNone;
  while (budget > 0) {
    int cause = 0;
    const bool opened = open(cause);
    ++attempts;
    if (opened) {
      lastCause = platform::kCauseNone;
      return true;
    }
    lastCause = cause;
    switch (cause) {
      case platform::kCauseNone:
      case platform::kCauseBadPath:
        platform::Pause(kRetryPauseMs);
        budget = budget > 10 ? 5 : budget - 1;
        break;
      case platform::kCauseGeneric:
      case platform::kCauseTooManyOpenFiles:
      case platform::kCauseAccessDenied:
      case platform::kCauseHardIO:
      case platform::kCauseSharingViolation:
      case platform::kCauseLockViolation:
        platform::Pause(kRetryPauseMs);
        budget -= 1;
        break;
      default:
        budget = 0;
        break;
    }
  }
  if (lastCause != platform::kCauseFileNotFound) LogFileError(name, attempts, lastCause);
  return false;
}

}  // namespace

bool GuardedFile::OpenWithRetry(const std::string& name, unsigned flags) {
  Close();
  return RetryOpen(name, attempts_, lastCause_, [&](int& cause) {
    file_ = platform::OpenStream(name, flags, cause, path_);
    return file_ != nullptr;
  });
}

void GuardedFile::Close() {
  if (!file_) return;
  platform::FileOperationScope operation(platform::FileOperation::kClose);
  std::fclose(file_);
  file_ = nullptr;
}

void GuardedFile::CheckIo(std::string_view operation) {
  if (int cause = platform::CheckFileIo(operation, path_))
    throw FileError(cause, path_, std::string(operation) + " failed: " + path_);
}

void GuardedFile::Fail(int err, const char* what) {
  int cause = err ? platform::CauseFromErrno(err) : platform::kCauseGeneric;
  throw FileError(cause, path_, std::string(what) + ": " + path_);
}

std::size_t GuardedFile::Read(void* buffer, std::size_t n) {
  if (!file_) throw FileError(platform::kCauseGeneric, "read of a closed file");
  CheckIo("read");
  platform::FileOperationScope operation(platform::FileOperation::kRead);
  std::size_t got = std::fread(buffer, 1, n, file_);
  if (got < n && std::ferror(file_)) Fail(errno, "read failed");
  operation.Delivered(got);
  return got;
}

Bytes GuardedFile::ReadRest() {
  Bytes out;
  std::int64_t here = Position();
  std::int64_t end = Length();
  if (end > here) out.resize(static_cast<std::size_t>(end - here));
  std::size_t got = out.empty() ? 0 : Read(out.data(), out.size());
  out.resize(got);
  // A file still growing under another program: take what is there now.
  std::uint8_t chunk[4096];
  while (std::size_t more = Read(chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + more);
  return out;
}

void GuardedFile::Write(const void* buffer, std::size_t n) {
  if (!file_) throw FileError(platform::kCauseGeneric, "write to a closed file");
  CheckIo("write");
  if (n && std::fwrite(buffer, 1, n, file_) != n) Fail(errno, "write failed");
}

std::int64_t GuardedFile::Seek(std::int64_t offset, Origin origin) {
  if (!file_) throw FileError(platform::kCauseGeneric, "seek in a closed file");
  int whence = origin == Origin::Begin ? SEEK_SET : origin == Origin::Current ? SEEK_CUR : SEEK_END;
  if (::fseeko(file_, static_cast<off_t>(offset), whence) != 0) {
    int err = errno;
    throw FileError(err == EINVAL ? platform::kCauseBadSeek : platform::CauseFromErrno(err), path_,
                    "seek failed: " + path_);
  }
  return Position();
}

std::int64_t GuardedFile::Position() {
  if (!file_) throw FileError(platform::kCauseGeneric, "position of a closed file");
  off_t at = ::ftello(file_);
  if (at < 0) Fail(errno, "position failed");
  return static_cast<std::int64_t>(at);
}

std::int64_t GuardedFile::Length() {
  if (!file_) throw FileError(platform::kCauseGeneric, "length of a closed file");
  std::fflush(file_);
  struct stat st;
  platform::FileOperationScope operation(platform::FileOperation::kStatus);
  if (::fstat(::fileno(file_), &st) != 0) Fail(errno, "length failed");
  return static_cast<std::int64_t>(st.st_size);
}

bool GuardedFile::ReadLine(std::string& line) {
  if (!file_) throw FileError(platform::kCauseGeneric, "read of a closed file");
  CheckIo("read");
  platform::FileOperationScope operation(platform::FileOperation::kRead);
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (c == EOF && std::ferror(file_)) Fail(errno, "read failed");
  operation.Delivered(line.size() + (c == '\n' ? 1 : 0));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

void GuardedFile::WriteText(std::string_view text) { Write(text.data(), text.size()); }

void GuardedFile::Flush() {
  if (file_) CheckIo("flush");
  if (file_ && std::fflush(file_) != 0) Fail(errno, "flush failed");
}

void GuardedFile::Sync() {
  Flush();
  if (file_) CheckIo("sync");
  if (file_ && !SyncDescriptor(::fileno(file_))) Fail(errno, "sync failed");
}

namespace {

template <typename Buffer>
WholeFileRead ReadWholeFileInto(const std::string& name, Buffer& out) {
  WholeFileRead result;
  int fd = -1;
  std::int64_t size = 0;
  int attempts = 0, lastCause = 0;
  std::string opened;
  result.opened = RetryOpen(name, attempts, lastCause, [&](int& cause) {
    fd = platform::OpenDescriptor(name, GuardedFile::kRead, cause, opened, size);
    return fd >= 0;
  });
  if (!result.opened) return result;
  // One byte more than the file's size: a read that stops at the size is the end of the file and
  // needs no further call; otherwise (the file grew or shrank meanwhile, another program still
  // writing) reading goes on to the end as it is now.
  out.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 4096);
    platform::FileOperationScope operation(platform::FileOperation::kRead);
    const auto n = ReadDescriptor(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.readCause = platform::CauseFromErrno(errno);
      if (result.readCause == platform::kCauseNone) result.readCause = platform::kCauseGeneric;
      result.readError = "read failed: " + opened;
      break;
    }
    if (n == 0) break;
    operation.Delivered(static_cast<std::uint64_t>(n));
    have += static_cast<std::size_t>(n);
    if (static_cast<std::int64_t>(have) == size && have < out.size()) break;
  }
  out.resize(have);
  {
    platform::FileOperationScope operation(platform::FileOperation::kClose);
    CloseDescriptor(fd);
  }
  if (result.readCause != 0) out.clear();
  return result;
}

}  // namespace

WholeFileRead ReadWholeFileImage(const std::string& name, Bytes& out) {
  return ReadWholeFileInto(name, out);
}

WholeFileRead ReadWholeFileImage(const std::string& name, FileImageBytes& out) {
  return ReadWholeFileInto(name, out);
}

bool ReadWholeFile(const std::string& name, Bytes& out) {
  WholeFileRead read = ReadWholeFileImage(name, out);
  return read.opened && read.readCause == 0;
}

namespace {

// A name beside `target` that no other save picks at the same moment: random, with the process
// and a counter mixed in, so two programs or two threads never share a temporary file.
std::string TemporaryName(const std::string& target, int attempt) {
  std::string hooked = platform::HookedTemporaryName(target, attempt);
  if (!hooked.empty()) return hooked;
  static std::atomic<std::uint64_t> counter{0};
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      (static_cast<std::uint64_t>(ProcessId()) << 32)};
  const std::uint64_t token = random() ^ counter.fetch_add(1, std::memory_order_relaxed);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp~", static_cast<unsigned long long>(token));
  return target + suffix;
}

}  // namespace

std::string TemporaryFileName(const std::string& target, int attempt) {
  return TemporaryName(target, attempt);
}

bool FileFinder::Find(const std::string& pattern) {
  entries_ = platform::FindEntries(pattern);
  index_ = 0;
  return !entries_.empty();
}

bool FileFinder::Next() {
  if (index_ >= entries_.size()) return false;
  ++index_;
  return true;
}

bool FileExists(const std::string& path) {
  platform::DirEntry entry;
  return platform::StatPath(path, entry);
}

int SettledDirectoryTree(const std::string& path) {
  platform::DirEntry entry;
  if (platform::StatPath(path, entry) && entry.isDirectory) return 0;
  std::filesystem::path p(path);
  std::filesystem::path last = p.filename().empty() ? p.parent_path().filename() : p.filename();
  std::string lastName = last.string();
  if (lastName != "." && lastName != ".." && !last.extension().empty()) return 255;
  return -1;
}

}  // namespace tallorex
