// The fuzz entries' scratch directory and the splitting of an input into files.
#include "fuzz/entries/fuzz_workspace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "core/platform/file_system.h"

namespace tallorex::fuzz {
namespace {

namespace fs = std::filesystem;

// Cuts one input into byte ranges at the separator and lays them out as real files in a directory
// that lasts as long as the process. An entry calls Reset first, then Write or WriteKept. Write
// records what it made in written_ and directories_, WriteKept moves its file over to kept_, and
// the next Reset goes by these records.
std::string ScratchParent() {
  if (const char* chosen = std::getenv("TALLOREX_FUZZ_DIR"); chosen && *chosen) return chosen;
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return fs::temp_directory_path().string();
}

// RemoveWorkspace takes no argument and runs after the Workspace object is destroyed, so it needs
// this copy of the path. The constructor touches it before std::atexit, which makes it outlive the
// handler.
std::string& WorkspacePath() {
  static std::string path;
  return path;
}

void RemoveWorkspace() {
  // An exception leaving an exit handler would terminate the process, hence the error code.
  std::error_code ec;
  if (!WorkspacePath().empty()) fs::remove_all(WorkspacePath(), ec);
}

}  // namespace

std::vector<ByteSpan> SplitParts(ByteSpan input) {
  std::vector<ByteSpan> parts;
  const auto* separator = reinterpret_cast<const std::uint8_t*>(kPartSeparator.data());
  auto begin = input.begin();
  for (;;) {
    auto at = std::search(begin, input.end(), separator, separator + kPartSeparator.size());
    parts.emplace_back(begin, at);
    // A separator at the very end still goes round once more: "a#=PART=#" gives "a" and an empty
    // part, while an empty input gives one empty part.
    if (at == input.end()) break;
    begin = at + static_cast<std::ptrdiff_t>(kPartSeparator.size());
  }
  return parts;
}

Bytes JoinParts(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      PutBytes(joined, ByteSpan(reinterpret_cast<const std::uint8_t*>(kPartSeparator.data()),
                                kPartSeparator.size()));
    PutBytes(joined, parts[i]);
  }
  return joined;
}

Workspace& Workspace::Get() {
  static Workspace workspace;
  return workspace;
}

Workspace::Workspace() {
  std::string pattern = (fs::path(ScratchParent()) / "tallorex-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create the fuzz workspace");
  path_ = pattern;
  WorkspacePath() = path_;
  std::atexit(RemoveWorkspace);
  // Installed for the life of the process; nothing else installs hooks here.
  platform::FileSystemHooks hooks;
  hooks.pause = [](int) {};
  static platform::ScopedFileSystemHooks noPauses(std::move(hooks));
}

// The files of the last input are removed one by one (the entries write only plain files);
// anything else that appeared, such as the error log or a directory, goes with the tree walk.
void Workspace::Reset() {
  for (const std::string& file : written_) ::unlink(file.c_str());
  written_.clear();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path_, ec)) {
    // A recorded directory stays and loses only those entries that are not in kept_.
    if (directories_.count(entry.path().string())) {
      for (const auto& inner : fs::directory_iterator(entry.path(), ec))
        if (!kept_.count(inner.path().string())) fs::remove_all(inner, ec);
      continue;
    }
    fs::remove_all(entry.path(), ec);
    directories_.erase(entry.path().string());
  }
  if (::chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter the fuzz workspace");
}

void Workspace::Write(std::string_view relativePath, ByteSpan bytes) {
  const std::string target = path_ + "/" + std::string(relativePath);
  const std::size_t slash = target.rfind('/');
  const std::string parent = target.substr(0, slash);
  // For "DATA/A/f" the parent is DATA/A but only DATA is recorded, so DATA/A is created again
  // after Reset has removed it.
  if (parent != path_ && !directories_.count(parent)) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Only the top directory below the workspace is kept between inputs.
    directories_.insert(path_ + "/" + std::string(relativePath.substr(0, relativePath.find('/'))));
  }
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  written_.push_back(target);
}

// The file must lie directly in a top directory, as "DATA/f" does: elsewhere Reset would delete
// it, while kept_ would still stop it from being written again.
void Workspace::WriteKept(std::string_view relativePath, ByteSpan bytes) {
  const std::string target = path_ + "/" + std::string(relativePath);
  if (kept_.count(target)) return;
  Write(relativePath, bytes);
  // Write added the target last; taking it off spares the file the unlink in Reset.
  written_.pop_back();
  kept_.insert(target);
}

}  // namespace tallorex::fuzz
