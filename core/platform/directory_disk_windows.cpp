// Directory listings and path status from the disk, with FindFirstFileW and
// GetFileAttributesExW (names already ignore case there; the listing still serves the same
// case-insensitive lookups as on other systems).
#include <windows.h>

#include "core/platform/directory_listing.h"
#include "core/platform/file_access.h"
#include "core/platform/windows_text.h"

namespace tallorex::platform::listing {
namespace {

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

EntryType TypeOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return kEntryLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kEntryDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return kEntryOther;
  return kEntryFile;
}

}  // namespace

std::optional<PathStatus> StatOnDisk(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  {
    FileOperationScope operation(FileOperation::kStatus);
    if (path.empty() ||
        !::GetFileAttributesExW(windows::Wide(path).c_str(), GetFileExInfoStandard, &data))
      return std::nullopt;
  }
  PathStatus status;
  status.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status.size = static_cast<std::int64_t>(Join(data.nFileSizeHigh, data.nFileSizeLow));
  status.modified = windows::SecondsFromFileTime(
      Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime));
  status.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return status;
}

Listing ListOnDisk(const std::string& dir) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  std::wstring pattern = windows::Wide(dir.empty() ? std::string(".") : dir);
  if (pattern.empty()) return listing;
  if (pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory still lists "." and ".."; nothing found at all means no directory,
    // except on a drive's root, which lists neither.
    listing.opened = ::GetLastError() == ERROR_FILE_NOT_FOUND;
    return listing;
  }
  listing.opened = true;
  do {
    listing.Add(windows::Narrow(found.cFileName, wcslen(found.cFileName)),
                TypeOf(found.dwFileAttributes));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return listing;
}

// A search handle lists a directory here: none is left open for the opens of its entries, which
// take the whole path (ListOnDiskKeepingOpen keeps nothing, so no OpenDirectory is ever made).
class OpenDirectory {};

int DescriptorOf(const OpenDirectory&) { return -1; }

Listing ListOnDiskKeepingOpen(const std::string& dir, std::shared_ptr<const OpenDirectory>&) {
  return ListOnDisk(dir);
}

}  // namespace tallorex::platform::listing
