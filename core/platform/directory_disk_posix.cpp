// Directory listings and path status from the disk, with the POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

// Reads the directory's entries into `listing`, leaving the directory open: its descriptor, or
// -1 when it cannot be opened. The entries come straight from the system in blocks, as a
// directory stream would read them, without the status call with which a stream sizes its
// buffer: one call fewer for each of a report's thousands of site folders.
int ReadListing(const std::string& dir, Listing& listing) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  listing.opened = true;
  // Room for as many entries as the thread's last listing held: a report lists its sites'
  // directories one after another, of about one size each, so that a listing mostly takes its
  // room once and no more than its entries need, instead of growing through the powers of two.
  thread_local std::size_t lastCount = 0;
  listing.Reserve(lastCount);
  // As a directory stream ends at the first failed read, so does the listing.
  alignas(dirent64) char block[32 << 10];
  // Each block of entries is kept whole, as the system wrote it, and the names are views of
  // it: one copy a block instead of one a name.
  for (;;) {
    const ssize_t got = ::getdents64(fd, block, sizeof block);
    if (got <= 0) break;
    char* kept = listing.KeepRoom(static_cast<std::size_t>(got));
    std::memcpy(kept, block, static_cast<std::size_t>(got));
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(kept + at);
      listing.AddKept(entry->d_name, TypeOf(entry->d_type));
      at += entry->d_reclen;
    }
  }
  lastCount = listing.items.size();
  return fd;
}

}  // namespace

class OpenDirectory {
 public:
  explicit OpenDirectory(int fd) : fd_(fd) {}
  ~OpenDirectory() { ::close(fd_); }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  int descriptor() const { return fd_; }

 private:
  int fd_;
};

int DescriptorOf(const OpenDirectory& directory) { return directory.descriptor(); }

Listing ListOnDisk(const std::string& dir) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  if (const int fd = ReadListing(dir, listing); fd >= 0) ::close(fd);
  return listing;
}

Listing ListOnDiskKeepingOpen(const std::string& dir, std::shared_ptr<const OpenDirectory>& kept) {
  Listing listing;
  FileOperationScope operation(FileOperation::kList);
  if (const int fd = ReadListing(dir, listing); fd >= 0)
    kept = std::make_shared<const OpenDirectory>(fd);
  return listing;
}

}  // namespace tallorex::platform::listing
