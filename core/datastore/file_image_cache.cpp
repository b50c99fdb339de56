// Reading each file of a call once through GuardedFile.
#include "core/datastore/file_image_cache.h"

#include <cstdint>
#include <limits>

#include "core/datastore/guarded_file.h"

namespace tallorex {

FileImageCache::Entry& FileImageCache::Get(const std::string& path) {
  auto [it, added] = entries_.try_emplace(std::pmr::string(path, &arena_));
  Entry& entry = it->second;
  if (!added) return entry;
  WholeFileRead read = ReadWholeFileImage(path, entry.image);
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
