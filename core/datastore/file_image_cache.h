// Whole-file images read once per piece of work and handed out again, so that the readers of one
// channel call (header records, status words, sample data, their verification) share a single
// read of each file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"
#include "core/datastore/guarded_file.h"

namespace tallorex {

// Not shared between threads: one belongs to one call and is dropped with it. Images stay valid,
// at the same address, for the cache's life.
class FileImageCache {
 public:
  FileImageCache() = default;
  // Hands the images' buffers back to the thread for the next caches (file_image_cache.cpp).
  ~FileImageCache();
  FileImageCache(const FileImageCache&) = delete;
  FileImageCache& operator=(const FileImageCache&) = delete;

  // The file's bytes as ReadWholeFile delivers them; nothing when the file cannot be opened or
  // a read of it fails.
  std::optional<ByteSpan> Find(const std::string& path);
  // The file's bytes as the tagged-record readers load them: nothing when it cannot be opened
  // or is too long to be a container; a failed read raises FileError, on every call.
  std::optional<ByteSpan> Load(const std::string& path);

 private:
  struct Entry {
    std::string_view path;  // in the cache's room
    std::uint64_t lastBytes = 0;  // LastBytesOf the path
    std::optional<std::uint64_t> kind;  // FileKindOf the path
    bool opened = false;
    int readCause = 0;  // cause of a failed read, 0 when the read succeeded
    std::string readError;
    FileImageBytes image;
  };
  Entry& Get(const std::string& path);
  // The last eight bytes of a path (of a shorter one its bytes, the rest zero), as one word.
  static std::uint64_t LastBytesOf(std::string_view path);

  // A call reads a handful of files, and asks for each a few times: their entries and paths are
  // kept in room of the cache itself (blocks taken from the heap only past it) and given back
  // all at once with it, instead of two allocations and two releases a file, and a lookup goes
  // over those few entries, without a hash of the path or a table to keep. The files of one
  // call lie in one site's folder and differ in their names, at the end of their paths: the
  // last bytes tell them apart before the whole paths are compared. (An entry
  // may move as more are added; its image's bytes do not.)
  static constexpr std::size_t kFirstEntries = 8;
  std::array<std::byte, 4096> room_;
  std::pmr::monotonic_buffer_resource arena_{room_.data(), room_.size()};
  std::pmr::vector<Entry> entries_{&arena_};
};

}  // namespace tallorex
