// Directory listings and path status from the disk, with the POSIX calls.
#include <dirent.h>
#include <sys/stat.h>

#include "core/platform/directory_listing.h"
#include "core/platform/file_access.h"

namespace tallorex::platform::listing {
namespace {

EntryType TypeOf(unsigned char type) {
  switch (type) {
    case DT_REG: return kEntryFile;
    case DT_DIR: return kEntryDirectory;
    case DT_LNK: return kEntryLink;
    case DT_UNKNOWN: return kEntryUnknown;
    default: return kEntryOther;
  }
}

}  // namespace

std::optional<PathStatus> StatOnDisk(const std::string& path) {
  struct stat st;
  {
    FileOperationScope operation(FileOperation::kStatus);
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  }
  PathStatus status;
  status.isDirectory = S_ISDIR(st.st_mode);
  status.size = static_cast<std::int64_t>(st.st_size);
  status.modified = static_cast<std::int64_t>(st.st_mtime);
  status.readOnly = (st.st_mode & S_IWUSR) == 0;
  return status;
}

Listing ListOnDisk(const std::string& dir) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return listing;
  listing.opened = true;
  while (dirent* e = ::readdir(d)) {
    listing.Add(e->d_name, TypeOf(e->d_type));
  }
  ::closedir(d);
  return listing;
}

}  // namespace tallorex::platform::listing
