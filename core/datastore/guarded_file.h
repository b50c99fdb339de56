// Files of the suite opened with retries (other programs may hold them), the error log of
// given-up opens, and the small file-system helpers of the data store.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/coding.h"
#include "core/base/result.h"
#include "core/base/write_failure.h"
#include "core/platform/file_system.h"

namespace tallorex {

// A read, write or seek error on an open file, with its cause number and the file's path.
class FileError : public std::runtime_error {
 public:
  FileError(int cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  FileError(int cause, std::string path, const std::string& what)
      : std::runtime_error(what), cause_(cause), path_(std::move(path)) {}
  int cause() const { return cause_; }
  // The file concerned; empty when the error was not about one file.
  const std::string& path() const { return path_; }
  // The same error as a module hands it back: cause, path and message kept.
  Failure ToFailure() const { return Failure{cause_, path_, what()}; }

 private:
  int cause_;
  std::string path_;
};

// Appends one line for a given-up open to "FileErrors.txt" in the current directory. Safe from
// several threads; a log that cannot be opened is skipped.
void LogFileError(const std::string& fileName, int tries, int cause);

class GuardedFile {
 public:
  // Flags are platform::OpenFlags.
  static constexpr unsigned kRead = platform::kModeRead | platform::kShareDenyNone | platform::kTypeBinary;
  static constexpr unsigned kUpdate =
      platform::kModeReadWrite | platform::kShareDenyNone | platform::kTypeBinary;
  static constexpr unsigned kCreate = platform::kModeCreate | platform::kModeReadWrite |
                                      platform::kShareDenyNone | platform::kTypeBinary;
  static constexpr unsigned kReadText = platform::kModeRead | platform::kShareDenyNone | platform::kTypeText;

  enum class Origin { Begin, Current, End };

  GuardedFile() = default;
  ~GuardedFile();
  GuardedFile(const GuardedFile&) = delete;
  GuardedFile& operator=(const GuardedFile&) = delete;

  // Opens with the suite's retry budget: a sharing violation is retried 60 times 500 ms apart, a
  // bad path 6 times, a missing file not at all. A given-up open other than for a missing file
  // is logged. Never throws.
  bool OpenWithRetry(const std::string& name, unsigned flags);
  bool Open(const std::string& name, unsigned flags) { return OpenWithRetry(name, flags); }
  // Closes if open; closing a file that is not open does nothing.
  void Close();

  // Number of attempts of the last OpenWithRetry and the cause of its last failure.
  int attempts() const { return attempts_; }
  int lastCause() const { return lastCause_; }
  // The path actually opened (after matching names ignoring case).
  const std::string& path() const { return path_; }

  // Reads up to n bytes; fewer at the end of the file. Throws FileError on an I/O error.
  std::size_t Read(void* buffer, std::size_t n);
  // Reads from the current position to the end.
  Bytes ReadRest();
  void Write(const void* buffer, std::size_t n);
  void Write(ByteSpan bytes) { Write(bytes.data(), bytes.size()); }
  std::int64_t Seek(std::int64_t offset, Origin origin);
  std::int64_t Position();
  std::int64_t Length();
  // Reads one text line without its line end ("\n" or "\r\n"); false at the end of the file.
  bool ReadLine(std::string& line);
  void WriteText(std::string_view text);
  void Flush();
  // Flushes and forces the data to the disk.
  void Sync();

 private:
  [[noreturn]] void Fail(int err, const char* what);
  // Raises the failure the test seam injects for this operation, if any.
  void CheckIo(std::string_view operation);

  std::FILE* file_ = nullptr;
  std::string path_;
  int attempts_ = 0;
  int lastCause_ = 0;
};

// Reads a whole file, opened with OpenWithRetry's retries; false when it cannot be opened or
// read.
bool ReadWholeFile(const std::string& name, Bytes& out);

struct WholeFileRead {
  bool opened = false;
  int readCause = 0;      // cause of a failed read of the opened file; 0 when it was read
  std::string readError;  // what FileError would say of that failure
};
// The same, telling a file that cannot be opened from one whose read failed (`out` is then
// empty).
WholeFileRead ReadWholeFileImage(const std::string& name, Bytes& out);

// An allocator whose containers leave the elements they grow by uninitialised: a buffer that a
// read overwrites at once need not be filled with zeros first.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The bytes of a whole-file image as a report's reads keep them.
using FileImageBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;
WholeFileRead ReadWholeFileImage(const std::string& name, FileImageBytes& out);
// The same for a caller that already has FileKindOf(name) at hand.
WholeFileRead ReadWholeFileImage(const std::string& name, FileImageBytes& out,
                                 std::optional<std::uint64_t> kind);

// The kind of the file `name`, as one number: the extension of its last component with its dot
// (none: empty), its length in the top byte and up to seven characters below; nothing for a
// longer one. A report reads many files of each kind, those of one kind of about one size.
std::optional<std::uint64_t> FileKindOf(std::string_view name);

// Replaces (or creates) a file with the given bytes crash-safely: the bytes are written to a
// new temporary file of a name of its own beside it (never an entry that is already there, so
// saves of one path at the same moment never share one, and a planted link is not followed),
// synced, renamed over the original and the directory synced, so a
// crash or a full disk leaves either the old file or the new one whole, and no temporary file
// after a failure. The file's permissions are kept. Returns 0, or the cause of the failing
// step: the original is then untouched, except after a failed directory sync, which leaves the
// new file in place but not yet safe from a power cut.
int ReplaceFileContents(const std::string& name, ByteSpan bytes);

// A directory search whose matches ignore case. Find() then Next() for each match.
class FileFinder {
 public:
  // Starts a search for a path whose last component may hold '*' and '?'. True if anything
  // matches; the first match becomes current after the first Next().
  bool Find(const std::string& pattern);
  // Moves to the next match; false when there is none.
  bool Next();

  const platform::DirEntry& Current() const { return entries_[index_ - 1]; }
  bool IsDirectory() const { return Current().isDirectory; }

 private:
  std::vector<platform::DirEntry> entries_;
  std::size_t index_ = 0;
};

bool FileExists(const std::string& path);
// With `checkFirst`, a path that is not there gives true. Otherwise the file is deleted: true on
// success, false when the deletion fails.
bool RemoveIfExists(const std::string& path, bool checkFirst);
// Gives the owner write permission back if the file lacks it, leaving its times alone.
void ClearReadOnly(const std::string& path);
// Copies over an existing destination keeping the source's modification time; 0 or -1.
int CopyFileOver(const std::string& source, const std::string& destination);

// Creates a directory and all its parents. 0 on success (the path then holds the created
// directory's full path without a trailing separator), 255 for a path with an extension or one
// that is neither absolute nor a network path, 253 when a directory cannot be created.
int MakeDirectoryTree(std::string& path);

}  // namespace tallorex
