// Whole-file images read once per piece of work and handed out again, so that the readers of one
// channel call (header records, status words, sample data, their verification) share a single
// read of each file.
#pragma once

#include <optional>
#include <string>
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

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tallorex
