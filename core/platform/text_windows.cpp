// Text and error conversions at the boundary of the Windows backend.
#include "core/platform/windows_text.h"

#include <windows.h>

#include "core/base/file_cause.h"

namespace tallorex::platform::windows {

// Asks for the length first, then converts into a string of exactly that size. The byte count is
// passed explicitly, so no terminating null is counted or written into the result.
std::wstring Wide(const std::string& text) {
  // A zero size makes MultiByteToWideChar fail, so empty text is answered here.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  // A failed conversion also comes back empty, so the result alone does not tell it from empty
  // text.
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string();
  const int size = static_cast<int>(length);
  // A character can take several bytes in a multibyte code page, so the size is asked for, not
  // taken from `length`.
  const int bytes = ::WideCharToMultiByte(CP_ACP, 0, text, size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

int CauseFromError(unsigned long error) {
  switch (error) {
    // Finish relies on this: where GetLastError holds no error, it puts kCauseInvalidFile in place
    // of kCauseNone.
    case ERROR_SUCCESS: return kCauseNone;
    case ERROR_FILE_NOT_FOUND: return kCauseFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return kCauseBadPath;
    case ERROR_TOO_MANY_OPEN_FILES: return kCauseTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return kCauseAccessDenied;
    case ERROR_INVALID_HANDLE: return kCauseInvalidFile;
    case ERROR_CURRENT_DIRECTORY: return kCauseRemoveCurrentDir;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE: return kCauseBadSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE: return kCauseHardIO;
    case ERROR_SHARING_VIOLATION: return kCauseSharingViolation;
    case ERROR_LOCK_VIOLATION: return kCauseLockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return kCauseDiskFull;
    case ERROR_HANDLE_EOF: return kCauseEndOfFile;
    case ERROR_DIRECTORY: return kCauseIsDirectory;
    case ERROR_CANT_RESOLVE_FILENAME: return kCauseLinkLoop;
    default: return kCauseGeneric;
  }
}

std::int64_t SecondsFromFileTime(std::uint64_t ticks) {
  constexpr std::uint64_t kTicksPerSecond = 10000000ULL;
  constexpr std::int64_t kSeconds1601To1970 = 11644473600LL;
  // Dividing first drops the fraction of a second and brings the value into signed range, so times
  // before 1970 come out negative. For example, 116444736015000000 ticks make 11644473601 seconds,
  // which gives 1.
  return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSeconds1601To1970;
}

}  // namespace tallorex::platform::windows

