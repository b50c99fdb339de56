// The Windows opens, with the suite's sharing modes as real share modes of CreateFileW (a second
// open against an exclusive one fails with a sharing violation, as the suite's other programs
// expect), and the program's own path from GetModuleFileNameW.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "core/platform/file_system.h"
#include "core/platform/open_backend.h"
#include "core/platform/windows_text.h"

namespace tallorex::platform {

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return windows::Narrow(buffer.data(), length);
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

namespace open_backend {

int Open(const std::string& path, unsigned flags, int& cause) {
  DWORD access = GENERIC_READ;
  int crtFlags = _O_BINARY;
  if (flags & kModeReadWrite) {
    access = GENERIC_READ | GENERIC_WRITE;
    crtFlags |= _O_RDWR;
  } else if (flags & kModeWrite) {
    access = GENERIC_WRITE;
    crtFlags |= _O_WRONLY;
  } else {
    crtFlags |= _O_RDONLY;
  }
  DWORD disposition = OPEN_EXISTING;
  if (flags & kModeCreate) disposition = (flags & kModeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  if (flags & kModeAppend) {
    disposition = OPEN_ALWAYS;
    if (!(flags & kModeReadWrite)) crtFlags = (crtFlags & ~_O_RDONLY) | _O_WRONLY;
    if (!(flags & (kModeReadWrite | kModeWrite))) access = GENERIC_WRITE;
    crtFlags |= _O_APPEND;
  }
  // A shared open lets others read, write and replace the file; an exclusive one nothing.
  const DWORD share = (flags & kShareDenyNone)
                          ? (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                          : 0;
  const std::wstring wide = windows::Wide(path);
  HANDLE handle = ::CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    cause = windows::CauseFromError(error);
    // A directory cannot be opened as a file: the system says access denied.
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = ::GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        cause = kCauseIsDirectory;
    }
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), crtFlags);
  if (fd < 0) {
    ::CloseHandle(handle);
    cause = kCauseTooManyOpenFiles;
  }
  return fd;
}

// Directories are never kept open here (directory_disk_windows.cpp), so nothing opens relative
// to one.
int OpenIn(int, const std::string&, unsigned, int& cause) {
  cause = kCauseGeneric;
  return -1;
}

// The size is always given: the readers keep here the course that knows it before reading.
bool Finish(int fd, unsigned, bool, int& cause, std::int64_t& size) {
  LARGE_INTEGER length;
  HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || !::GetFileSizeEx(handle, &length)) {
    cause = windows::CauseFromError(::GetLastError());
    if (cause == kCauseNone) cause = kCauseInvalidFile;
    return false;
  }
  size = static_cast<std::int64_t>(length.QuadPart);
  return true;
}

void Close(int fd) { ::_close(fd); }

std::FILE* StreamOf(int fd, const char* mode, int& cause) {
  std::FILE* f = ::_fdopen(fd, mode);
  if (!f) cause = CauseFromErrno(errno);
  return f;
}

}  // namespace open_backend
}  // namespace tallorex::platform
