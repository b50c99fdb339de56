// Reading each file of a call once through GuardedFile.
#include "core/datastore/file_image_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

// The image buffers of this thread's caches once they are dropped, emptied with their room
// kept, by the kind of file they held: a report's calls one after the other read files of the
// same kinds and about the same sizes (a site's headers, data and status words), so the next
// image of a kind is read into room the thread already has instead of a block taken from the
// heap's bins and given back after the call. A few only, of moderate size: a thread keeps at
// most kMostBytes so.
class SpareImages {
 public:
  FileImageBytes Take(std::optional<std::uint64_t> kind) {
    if (!kind) return {};
    for (std::size_t i = spares_.size(); i-- > 0;) {
      if (spares_[i].kind != *kind) continue;
      FileImageBytes bytes = std::move(spares_[i].bytes);
      held_ -= bytes.capacity();
      spares_[i] = std::move(spares_.back());
      spares_.pop_back();
      return bytes;
    }
    return {};
  }

  void Give(std::optional<std::uint64_t> kind, FileImageBytes&& bytes) {
    const std::size_t room = bytes.capacity();
    if (!kind || room == 0 || room > kLargest || held_ + room > kMostBytes ||
        spares_.size() == kMostSpares)
      return;
    if (spares_.capacity() == 0) spares_.reserve(kMostSpares);
    bytes.clear();
    held_ += room;
    spares_.push_back({*kind, std::move(bytes)});
  }

 private:
  static constexpr std::size_t kMostSpares = 32;
  static constexpr std::size_t kLargest = 256 << 10;
  static constexpr std::size_t kMostBytes = 1 << 20;
  struct Spare {
    std::uint64_t kind;
    FileImageBytes bytes;
  };
  std::vector<Spare> spares_;
  std::size_t held_ = 0;  // the room of the spares, in bytes
};

// The calling thread's spare images; none with MinGW, whose runtime runs the destructors of a
// worker thread's thread_local objects after their storage is gone.
SpareImages* ThreadSpares() {
#if defined(__MINGW32__)
  return nullptr;
#else
  thread_local SpareImages spares;
  return &spares;
#endif
}

}  // namespace

FileImageCache::~FileImageCache() {
  SpareImages* spares = ThreadSpares();
  if (!spares) return;
  for (Entry& entry : entries_) spares->Give(entry.kind, std::move(entry.image));
}

std::uint64_t FileImageCache::LastBytesOf(std::string_view path) {
  std::uint64_t word = 0;
  if (path.size() >= 8)
    std::memcpy(&word, path.data() + path.size() - 8, 8);  // one load, no call
  else
    std::memcpy(&word, path.data(), path.size());
  return word;
}

FileImageCache::Entry& FileImageCache::Get(const std::string& path) {
  const std::uint64_t lastBytes = LastBytesOf(path);
  for (Entry& entry : entries_)
    if (entry.lastBytes == lastBytes && entry.path == path) return entry;
  if (entries_.capacity() == 0) entries_.reserve(kFirstEntries);
  char* kept = static_cast<char*>(arena_.allocate(path.size(), 1));
  std::memcpy(kept, path.data(), path.size());
  Entry& entry = entries_.emplace_back();
  entry.path = std::string_view(kept, path.size());
  entry.lastBytes = lastBytes;
  entry.kind = FileKindOf(path);
  if (SpareImages* spares = ThreadSpares()) entry.image = spares->Take(entry.kind);
  WholeFileRead read = ReadWholeFileImage(path, entry.image, entry.kind);
  entry.opened = read.opened;
  entry.readCause = read.readCause;
  entry.readError = std::move(read.readError);
  return entry;
}

std::optional<ByteSpan> FileImageCache::Find(const std::string& path) {
  const Entry& entry = Get(path);
  if (!entry.opened || entry.readCause != 0) return std::nullopt;
  return ByteSpan(entry.image);
}

std::optional<ByteSpan> FileImageCache::Load(const std::string& path) {
  const Entry& entry = Get(path);
  if (!entry.opened) return std::nullopt;
  if (entry.readCause != 0) throw FileError(entry.readCause, path, entry.readError);
  // The stored length is 32 bits, so nothing longer can be a valid container.
  if (entry.image.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return ByteSpan(entry.image);
}

}  // namespace tallorex
