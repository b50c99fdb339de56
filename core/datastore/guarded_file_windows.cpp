// The Windows side of the guarded files: descriptor calls, the crash-safe replacement (a new file
// beside the target, flushed with FlushFileBuffers, moved over it with MoveFileExW write-through),
// and the file and directory helpers in the drive and network (UNC) forms.
#include <io.h>
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "core/datastore/file_backend.h"
#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"
#include "core/platform/windows_text.h"

namespace tallorex {
namespace {

using platform::windows::CauseFromError;
using platform::windows::Wide;

int LastCause() {
  const int cause = CauseFromError(::GetLastError());
  return cause == platform::kCauseNone ? platform::kCauseGeneric : cause;
}

// Creates a new temporary file beside `target`, never opening an entry that is already there.
HANDLE CreateTemporaryFile(const std::string& target, DWORD attributes, std::string& temp,
                           int& cause) {
  cause = platform::kCauseGeneric;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temp = TemporaryFileName(target, attempt);
    HANDLE file = ::CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      cause = CauseFromError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Moves the file over the target. While another program moves its own copy over the same
// target the system refuses with access denied or a sharing violation for a moment: the move is
// tried again a few times before it fails.
bool MoveOver(const std::wstring& from, const std::wstring& to) {
  constexpr int kMoveAttempts = 50;
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        attempt + 1 == kMoveAttempts)
      return false;
    ::Sleep(10);
    ::SetLastError(error);
  }
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int ReplaceFileContents(const std::string& name, ByteSpan bytes) {
  std::string target = platform::ResolvePath(name);
  auto step = [&](std::string_view what) { return platform::CheckWriteStep(what, target); };

  if (int cause = step("create")) return cause;
  const std::wstring wideTarget = Wide(target);
  const DWORD existing = ::GetFileAttributesW(wideTarget.c_str());
  const bool replacing = existing != INVALID_FILE_ATTRIBUTES;
  if (replacing && (existing & FILE_ATTRIBUTE_DIRECTORY)) return platform::kCauseIsDirectory;
  // The copy keeps the target's attributes, but a read-only target refuses the replacement as
  // the system refuses writing it.
  if (replacing && (existing & FILE_ATTRIBUTE_READONLY)) return platform::kCauseAccessDenied;
  const DWORD attributes =
      replacing ? (existing & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED))
                : FILE_ATTRIBUTE_NORMAL;
  std::string temp;
  int cause = 0;
  HANDLE file = CreateTemporaryFile(target, attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes,
                                    temp, cause);
  if (file == INVALID_HANDLE_VALUE) return cause;
  const std::wstring wideTemp = Wide(temp);
  auto abandon = [&](int failure) {
    ::CloseHandle(file);
    ::DeleteFileW(wideTemp.c_str());
    return failure;
  };

  if (int failure = step("write")) return abandon(failure);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      return abandon(LastCause());
    done += written;
  }
  if (int failure = step("sync")) return abandon(failure);
  if (!::FlushFileBuffers(file)) return abandon(LastCause());
  if (!::CloseHandle(file)) {
    const int failure = LastCause();
    ::DeleteFileW(wideTemp.c_str());
    return failure;
  }
  if (int failure = step("rename")) {
    ::DeleteFileW(wideTemp.c_str());
    return failure;
  }
  // Write-through: the move returns once it is on the disk, so there is no directory to sync
  // afterwards (the seam still sees that step, as on other systems).
  if (!MoveOver(wideTemp, wideTarget)) {
    const int failure = LastCause();
    ::DeleteFileW(wideTemp.c_str());
    return failure;
  }
  return step("syncdir");
}

bool SyncDescriptor(int fd) { return ::_commit(fd) == 0; }

std::int64_t ReadDescriptor(int fd, void* data, std::size_t size) {
  const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
  return static_cast<std::int64_t>(::_read(fd, data, chunk));
}

void CloseDescriptor(int fd) { ::_close(fd); }

std::uint64_t ProcessId() { return static_cast<std::uint64_t>(::GetCurrentProcessId()); }

bool RemoveIfExists(const std::string& path, bool checkFirst) {
  if (checkFirst && !FileExists(path)) return true;
  return ::DeleteFileW(Wide(platform::ResolvePath(path)).c_str()) != 0;
}

void ClearReadOnly(const std::string& path) {
  const std::wstring wide = Wide(platform::ResolvePath(path));
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
  ::SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

int CopyFileOver(const std::string& source, const std::string& destination) {
  const std::string from = platform::ResolvePath(source);
  const std::wstring wideFrom = Wide(from);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wideFrom.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return -1;
  Bytes bytes;
  if (!ReadWholeFile(from, bytes)) return -1;
  const std::string to = platform::ResolvePath(destination);
  ClearReadOnly(to);
  if (ReplaceFileContents(to, bytes) != 0) return -1;
  HANDLE file = ::CreateFileW(Wide(to).c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const bool timed =
      ::SetFileTime(file, nullptr, &data.ftLastAccessTime, &data.ftLastWriteTime) != 0;
  ::CloseHandle(file);
  return timed ? 0 : -1;
}

// The drive form ("C:/data/logger" or with backslashes) and the network form
// ("//server/share/data"): every component below the drive's root, or below the share, is
// created. The last component is created in both forms.
int MakeDirectoryTree(std::string& path) {
  if (int settled = SettledDirectoryTree(path); settled >= 0) return settled;
  std::filesystem::path p(path);
  const bool unc = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                   !IsSeparator(path[2]);
  if (!unc && !p.is_absolute()) return 255;

  // The root: "C:/", or "//server/" whose share is the first component below it.
  std::string built = p.root_path().string();
  int result = 0;
  bool share = unc;
  for (const auto& part : p.relative_path()) {
    std::string name = part.string();
    if (name.empty()) continue;
    built = (built.empty() || IsSeparator(built.back())) ? built + name : built + "/" + name;
    if (share) {  // the share is not a directory to create
      share = false;
      continue;
    }
    std::string resolved = platform::ResolvePath(built);
    const std::wstring wide = Wide(resolved);
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
        result = 253;
        if (!unc) return 253;
        continue;
      }
    }
    if (unc) result = 0;  // a later successful creation clears an earlier failure
    if (!unc && !IsDirectory(wide)) return 253;
    built = resolved;
  }
  if (result != 0) return result;
  if (!unc) {
    const std::wstring wide = Wide(built);
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return 253;
    std::wstring full(length, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) return 253;
    full.resize(written);
    path = platform::windows::Narrow(full);
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
  }
  return 0;
}

}  // namespace tallorex
