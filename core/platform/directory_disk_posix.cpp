// Directory listings and path status from the disk, with the POSIX calls.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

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

namespace {

// Reads the directory's entries into `listing`, leaving the directory open: nullptr when it
// cannot be opened.
DIR* ReadListing(const std::string& dir, Listing& listing) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  listing.opened = true;
  // Room for as many entries as the thread's last listing held: a report lists its sites'
  // directories one after another, of about one size each, so that a listing mostly takes its
  // room once and no more than its entries need, instead of growing through the powers of two.
  thread_local std::size_t lastCount = 0;
  listing.Reserve(lastCount);
  while (dirent* e = ::readdir(d)) listing.Add(e->d_name, TypeOf(e->d_type));
  lastCount = listing.items.size();
  return d;
}

}  // namespace

class OpenDirectory {
 public:
  explicit OpenDirectory(DIR* d) : d_(d) {}
  ~OpenDirectory() { ::closedir(d_); }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int descriptor() const { return ::dirfd(d_); }

 private:
  DIR* d_;
};

int DescriptorOf(const OpenDirectory& directory) { return directory.descriptor(); }

Listing ListOnDisk(const std::string& dir) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  if (DIR* d = ReadListing(dir, listing)) ::closedir(d);
  return listing;
}

Listing ListOnDiskKeepingOpen(const std::string& dir, std::shared_ptr<const OpenDirectory>& kept) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  if (DIR* d = ReadListing(dir, listing)) kept = std::make_shared<const OpenDirectory>(d);
  return listing;
}

}  // namespace tallorex::platform::listing
