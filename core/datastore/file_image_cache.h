// Whole-file images read once per piece of work and handed out again, so that the readers of one
// channel call (header records, status words, sample data, their verification) share a single
// read of each file.
#pragma once

#include <array>
#include <cstddef>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/coding.h"
#include "core/datastore/guarded_file.h"

namespace tallorex {

// Not shared between threads: one belongs to one call and is dropped with it. Images stay valid,
// at the same address, for the cache's life.
class FileImageCache {
 public:
  // The file's bytes as ReadWholeFile delivers them; nothing when the file cannot be opened or
  // a read of it fails.
  std::optional<ByteSpan> Find(const std::string& path);
  // The file's bytes as the tagged-record readers load them: nothing when it cannot be opened
  // or is too long to be a container; a failed read raises FileError, on every call.
  std::optional<ByteSpan> Load(const std::string& path);

 private:
  struct Entry {
    bool opened = false;
    int readCause = 0;  // cause of a failed read, 0 when the read succeeded
    std::string readError;
    FileImageBytes image;
  };
  Entry& Get(const std::string& path);

  // A call reads a handful of files: their entries and paths are kept in room of the cache
  // itself (blocks taken from the heap only past it) and given back all at once with it,
  // instead of two allocations and two releases a file. A lookup makes its key there too, so
  // that a path is hashed once whether it is found or added.
  struct PathHash {
    std::size_t operator()(const std::pmr::string& path) const {
      return std::hash<std::string_view>{}(path);
    }
  };
  std::array<std::byte, 4096> room_;
  std::pmr::monotonic_buffer_resource arena_{room_.data(), room_.size()};
  std::pmr::unordered_map<std::pmr::string, Entry, PathHash> entries_{&arena_};
};

}  // namespace tallorex
