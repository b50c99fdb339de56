// The thin operating-system layer under the data store: opening files with the suite's failure
// causes, names matched ignoring ASCII case (installations are copied from Windows), wildcard
// search, the executable's path, and the seam through which tests inject open failures and
// pauses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/file_cause.h"

#include "core/platform/file_access.h"

namespace tallorex::platform {

int CauseFromErrno(int err);

// Open flags, combined by OR.
enum OpenFlags : unsigned {
  kModeRead = 0x0000,
  kModeWrite = 0x0001,
  kModeReadWrite = 0x0002,
  kShareExclusive = 0x0010,
  kShareDenyNone = 0x0040,
  kModeCreate = 0x1000,
  kModeNoTruncate = 0x2000,
  kTypeText = 0x4000,
  kTypeBinary = 0x8000,
  kModeAppend = 0x10000,
};

// ASCII case-insensitive equality and wildcard match ('*' any run, '?' one character).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The path as it exists on disk: the exact name when present, otherwise each component matched
// ignoring case in its parent directory. A component that cannot be found is kept as given (so
// a file about to be created keeps the caller's spelling in a resolved directory).
std::string ResolvePath(const std::string& path);

struct DirEntry {
  std::string name;      // name and extension, no directory
  std::string path;      // directory joined with the name
  bool isDirectory = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970, UTC
  bool readOnly = false;
};

// Entries of a directory whose names match the wildcard of the last component of `pattern`,
// ignoring case, sorted by name. The directory part itself is resolved ignoring case. A
// pattern without wildcards finds the one entry of that name (again ignoring case).
std::vector<DirEntry> FindEntries(const std::string& pattern);

// Status of a path (resolved ignoring case); false when it does not exist.
bool StatPath(const std::string& path, DirEntry& out);

// The names of the entries matching the pattern as FindEntries finds them, without the
// directories, sorted. Cheaper than FindEntries: an entry the listing already knows as a plain
// file is not examined further.
std::vector<std::string> FindFileNames(const std::string& pattern);
// The same names handed to `visit` one by one, in the listing's order, for a caller that needs
// no list of them (the highest number among them, say).
void ForEachFileName(const std::string& pattern,
                     const std::function<void(std::string_view name)>& visit);

// Directory listings and path status taken once and then reused, for a run of work that resolves
// names and searches wildcards in the same directories again and again (one report): each
// directory is listed at most once and each path examined at most once, and a file its
// directory's listing lacks is known missing without asking the disk. It holds the state of each
// directory when first listed, so it belongs to one such run and is dropped afterwards; the two
// directories each of its threads listed last stay open until then, for the opens of their
// files. Safe to share between threads.
class DirectoryCache {
 public:
  DirectoryCache();
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  // Number of directories listed so far.
  std::size_t listings() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend Impl& CacheImpl(DirectoryCache& cache);
};

// Makes `cache` serve ResolvePath, FindEntries, FindFileNames, StatPath and the opens of the
// calling thread until the scope ends (nullptr: none); scopes nest.
class ScopedDirectoryCache {
 public:
  explicit ScopedDirectoryCache(DirectoryCache* cache);
  ~ScopedDirectoryCache();
  ScopedDirectoryCache(const ScopedDirectoryCache&) = delete;
  ScopedDirectoryCache& operator=(const ScopedDirectoryCache&) = delete;

  // The listings the calling thread asked the scope's cache for last, kept by the cache for
  // the thread's next scopes on it (directory_cache.cpp).
  struct RecentListings;

 private:
  DirectoryCache* previous_;
  RecentListings* previousRecent_;
};

// Full path of the running program.
std::string ExecutablePath();
// Directory of the running program.
std::string ExecutableDirectory();

// Opens a stream. On failure returns nullptr and sets `cause`. Sharing modes are advisory locks:
// an exclusive open takes an exclusive lock, a shared one a shared lock, both without waiting,
// so two programs of the suite that open through this layer see sharing violations as on the
// original platform.
std::FILE* OpenStream(const std::string& path, unsigned flags, int& cause, std::string& openedPath);
// Whether an open asks the file's size. kUnlessListedFile is for a caller that reads the file
// to its end in any case: when the serving directory cache listed the file as a plain file, the
// size (and with it the refusal of a directory) is left unasked, the size given as -1, and a
// directory put there since shows as a read failing with EISDIR.
enum class SizeQuery { kAlways, kUnlessListedFile };

// The same as a file descriptor (-1 on failure), with the file's size at the time of opening.
int OpenDescriptor(const std::string& path, unsigned flags, int& cause, std::string& openedPath,
                   std::int64_t& size, SizeQuery query = SizeQuery::kAlways);

// Pauses the calling thread (replaced in tests).
void Pause(int milliseconds);

// The test seam. `beforeOpen` sees every open attempt and may fail it by returning a cause other
// than 0; `pause` replaces the real sleep. Install with ScopedFileSystemHooks.
struct FileSystemHooks {
  std::function<int(const std::string& path, unsigned flags)> beforeOpen;
  std::function<void(int milliseconds)> pause;
  // Sees each step of a crash-safe file replacement ("create", "write", "sync", "rename",
  // "syncdir") and may fail it by returning a cause other than 0.
  std::function<int(std::string_view step, const std::string& path)> beforeWriteStep;
};

// Asks the seam whether a write step may go ahead; 0 when it may.
int CheckWriteStep(std::string_view step, const std::string& path);
// Asks the seam whether an operation on an open file may go ahead; 0 when it may.
int CheckFileIo(std::string_view operation, const std::string& path);

class ScopedFileSystemHooks {
 public:
  explicit ScopedFileSystemHooks(FileSystemHooks hooks);
  ~ScopedFileSystemHooks();
  ScopedFileSystemHooks(const ScopedFileSystemHooks&) = delete;
  ScopedFileSystemHooks& operator=(const ScopedFileSystemHooks&) = delete;

 private:
  FileSystemHooks previous_;
};

// The seam's part for files already open: sees each read, write, flush and sync ("read",
// "write", "flush", "sync") of a file opened through the data store and may fail it by returning
// a cause other than 0, which the file then raises as its I/O error. Installed on its own, so
// FileSystemHooks keeps its three members.
using FileIoHook = std::function<int(std::string_view operation, const std::string& path)>;

// The seam's part for the names of temporary files: gives the name a crash-safe replacement of
// `target` tries at its attempt number `attempt` (0, 1, ...) instead of a random one, so tests
// can plant files and links at exactly those names. Installed on its own, as FileIoHook.
using TemporaryNameHook = std::function<std::string(const std::string& target, int attempt)>;

class ScopedTemporaryNameHook {
 public:
  explicit ScopedTemporaryNameHook(TemporaryNameHook hook);
  ~ScopedTemporaryNameHook();
  ScopedTemporaryNameHook(const ScopedTemporaryNameHook&) = delete;
  ScopedTemporaryNameHook& operator=(const ScopedTemporaryNameHook&) = delete;

 private:
  TemporaryNameHook previous_;
};

// The seam's name for attempt `attempt` at a temporary file beside `target`; empty when no hook
// is installed.
std::string HookedTemporaryName(const std::string& target, int attempt);

class ScopedFileIoHook {
 public:
  explicit ScopedFileIoHook(FileIoHook hook);
  ~ScopedFileIoHook();
  ScopedFileIoHook(const ScopedFileIoHook&) = delete;
  ScopedFileIoHook& operator=(const ScopedFileIoHook&) = delete;

 private:
  FileIoHook previous_;
};

}  // namespace tallorex::platform
