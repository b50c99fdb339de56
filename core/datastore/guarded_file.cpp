// Guarded opens with the suite's retry budget, the error log and the file helpers.
#include "core/datastore/guarded_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>

#include "core/base/local_time.h"
#include "core/datastore/file_backend.h"
#include "core/platform/heap.h"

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

std::optional<std::uint64_t> FileKindOf(std::string_view name) {
  std::string_view extension;
  for (std::size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') {
      extension = name.substr(i);
      break;
    }
    if (name[i] == '/' || name[i] == '\\') break;
  }
  if (extension.size() > 7) return std::nullopt;
  std::uint64_t key = static_cast<std::uint64_t>(extension.size()) << 56;
  for (std::size_t i = 0; i < extension.size(); ++i)
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(extension[i])) << (8 * i);
  return key;
}

namespace {

// The sizes of the whole files this thread read, by the extension of their names. A report reads
// many files of each kind (a site's headers, its data, its status words), those of one kind of
// about one size, so what the last ones of a kind held gives the next read of that kind a
// capacity without asking the file's size.
class ReadSizeMemo {
 public:
  // The slot remembering the kind, kNone for a kind not read yet (or none at all). A read looks
  // its kind up once and notes its size in the slot found, without a second search.
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t SlotOf(std::optional<std::uint64_t> key) const {
    if (!key) return kNone;
    // Only the slots filled so far, the latest filled first: a report first reads a few dozen
    // files once each (its configuration, word files, the logger database's parts), then goes
    // round the few kinds of its sites' files, remembered after those.
    for (std::size_t n = 0, i = next_; n < used_; ++n) {
      i = (i == 0 ? used_ : i) - 1;
      if (kinds_[i].key == *key) return i;
    }
    return kNone;
  }

  // A capacity for reading a file of the slot's kind whole, somewhat more than the files of the
  // kind held lately; nothing for kNone.
  std::optional<std::size_t> CapacityAt(std::size_t slot) const {
    if (slot == kNone) return std::nullopt;
    const std::size_t wanted = kinds_[slot].size + kinds_[slot].size / 8 + kSlack;
    return (wanted + kSlack - 1) / kSlack * kSlack;
  }

  // Notes a file of the kind read whole; `slot` is what SlotOf gave for the kind before the read.
  void Note(std::optional<std::uint64_t> key, std::size_t slot, std::size_t size) {
    if (!key) return;
    // Another read of this thread between the lookup and now (one made from a test's open hook)
    // may have given the slot to another kind.
    if (slot != kNone && kinds_[slot].key != *key) slot = SlotOf(key);
    if (slot == kNone) {
      slot = next_;
      next_ = (next_ + 1) % kinds_.size();
      used_ = std::max(used_, slot + 1);
      kinds_[slot] = {*key, size};
      return;
    }
    // The largest of the kind lately: a smaller file lowers it by an eighth at most, so that
    // files a little larger after it still fit the room.
    Kind& kind = kinds_[slot];
    kind.size = std::max(size, kind.size - kind.size / 8);
  }

 private:
  static constexpr std::size_t kSlack = 64;
  static constexpr std::uint64_t kUnused = ~std::uint64_t{0};
  struct Kind {
    std::uint64_t key = kUnused;
    std::size_t size = 0;
  };

  // Room for the kinds a report goes round: a header, data and status file per channel of a site
  // (nine for three channels, three more for each further one), beside the few it reads once.
  std::array<Kind, 48> kinds_;
  std::size_t next_ = 0;  // the slot a kind not yet remembered takes
  std::size_t used_ = 0;  // the slots filled, from the first
};

thread_local ReadSizeMemo readSizes;

// A failed read that left errno at 0.
constexpr int kReadFailedWithoutErrno = -1;

// Reads `fd` into `out`, the size unknown, starting with `capacity` bytes of room, until a read
// delivers less than it was asked for (the end of a plain file) or nothing; `have` is what it
// read. One read as counted, however many calls a file longer than the capacity takes. 0, or the
// errno of the failed read.
template <typename Buffer>
int ReadUnsized(int fd, Buffer& out, std::size_t capacity, std::size_t& have) {
  platform::FileOperationScope operation(platform::FileOperation::kRead);
  out.resize(capacity);
  have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    const std::size_t asked = out.size() - have;
    const auto n = ReadDescriptor(fd, out.data() + have, asked);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : kReadFailedWithoutErrno;
    }
    operation.Delivered(static_cast<std::uint64_t>(n));
    have += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < asked) return 0;
  }
}

// Reads `fd` into `out`, the file's size at opening being `size`; `have` is what it read. 0, or
// the errno of the failed read.
template <typename Buffer>
int ReadSized(int fd, Buffer& out, std::int64_t size, std::size_t& have) {
  // One byte more than the file's size: a read that stops at the size is the end of the file and
  // needs no further call; otherwise (the file grew or shrank meanwhile, another program still
  // writing) reading goes on to the end as it is now.
  out.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1);
  platform::PrepareForFilling(out.data(), out.size());
  have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 4096);
    platform::FileOperationScope operation(platform::FileOperation::kRead);
    const auto n = ReadDescriptor(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : kReadFailedWithoutErrno;
    }
    if (n == 0) return 0;
    operation.Delivered(static_cast<std::uint64_t>(n));
    have += static_cast<std::size_t>(n);
    if (static_cast<std::int64_t>(have) == size && have < out.size()) return 0;
  }
}

// A string in room the calling thread keeps from one holder to the next: a report opens tens of
// thousands of files whole, and each open writes the path it opened, longer than a string holds
// without the heap. (A holder made while another holds the room starts without it.)
class ThreadScratchString {
 public:
  ThreadScratchString() : text(TakeKept()) {}
  ~ThreadScratchString() { Keep(std::move(text)); }
  ThreadScratchString(const ThreadScratchString&) = delete;
  ThreadScratchString& operator=(const ThreadScratchString&) = delete;
  std::string text;

 private:
#if defined(__MINGW32__)
  // MinGW's runtime runs the destructors of a worker thread's thread_local objects after their
  // storage is gone: no room is kept there.
  static std::string TakeKept() { return {}; }
  static void Keep(std::string&&) {}
#else
  static std::string TakeKept() { return std::move(kept_); }
  static void Keep(std::string&& room) { kept_ = std::move(room); }
  static thread_local std::string kept_;
#endif
};

#if !defined(__MINGW32__)
thread_local std::string ThreadScratchString::kept_;
#endif

template <typename Buffer>
WholeFileRead ReadWholeFileInto(const std::string& name, Buffer& out,
                                std::optional<std::uint64_t> kind) {
  WholeFileRead result;
  int fd = -1;
  int attempts = 0, lastCause = 0;
  ThreadScratchString openedRoom;
  std::string& opened = openedRoom.text;
  std::size_t have = 0;
  int readErrno = 0;
  // A kind of file this thread has read before needs no size query when the directory listing
  // shows it as a plain file: the read is sized from the last one of its kind and, delivering
  // less than asked, ends the file. A directory put in its place since fails that read with
  // EISDIR, which counts as the open's refusal of a directory, as the size query would have.
  const std::size_t kindSlot = readSizes.SlotOf(kind);
  const std::optional<std::size_t> capacity = readSizes.CapacityAt(kindSlot);
  const platform::SizeQuery query =
      capacity ? platform::SizeQuery::kUnlessListedFile : platform::SizeQuery::kAlways;
  result.opened = RetryOpen(name, attempts, lastCause, [&](int& cause) {
    std::int64_t size = 0;
    fd = platform::OpenDescriptor(name, GuardedFile::kRead, cause, opened, size, query);
    if (fd < 0) return false;
    if (size >= 0) {
      readErrno = ReadSized(fd, out, size, have);
      return true;
    }
    readErrno = ReadUnsized(fd, out, *capacity, have);
    if (readErrno != EISDIR) return true;
    CloseDescriptor(fd);
    fd = -1;
    cause = platform::kCauseIsDirectory;
    return false;
  });
  if (!result.opened) {
    if (readErrno == EISDIR) out.clear();  // the refused read had resized it
    return result;
  }
  out.resize(have);
  {
    platform::FileOperationScope operation(platform::FileOperation::kClose);
    CloseDescriptor(fd);
  }
  if (readErrno != 0) {
    result.readCause = platform::CauseFromErrno(readErrno);
    if (result.readCause == platform::kCauseNone) result.readCause = platform::kCauseGeneric;
    result.readError = "read failed: " + opened;
    out.clear();
  } else {
    readSizes.Note(kind, kindSlot, have);
  }
  return result;
}

}  // namespace

WholeFileRead ReadWholeFileImage(const std::string& name, Bytes& out) {
  return ReadWholeFileInto(name, out, FileKindOf(name));
}

WholeFileRead ReadWholeFileImage(const std::string& name, FileImageBytes& out) {
  return ReadWholeFileInto(name, out, FileKindOf(name));
}

WholeFileRead ReadWholeFileImage(const std::string& name, FileImageBytes& out,
                                 std::optional<std::uint64_t> kind) {
  return ReadWholeFileInto(name, out, kind);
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
