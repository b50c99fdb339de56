// Reading each file of a call once through GuardedFile.
#include "core/datastore/file_image_cache.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

// The buffers of the images of the calling thread's caches that are gone, for its next cache:
// a report reads site after site files of like sizes, and a buffer read into again costs
// neither an allocation nor the page faults of fresh memory. Bounded, so that the buffers of
// a few odd large files are not kept.
constexpr std::size_t kMostSpareBuffers = 512;
constexpr std::size_t kMostSpareBytes = std::size_t{64} << 20;

struct SpareBuffers {
  std::vector<FileImageBytes> buffers;
  std::size_t bytes = 0;  // their capacities, summed
};
thread_local SpareBuffers spareBuffers;

FileImageBytes TakeSpareBuffer() {
  SpareBuffers& spare = spareBuffers;
  if (spare.buffers.empty()) return {};
  FileImageBytes buffer = std::move(spare.buffers.back());
  spare.buffers.pop_back();
  spare.bytes -= buffer.capacity();
  return buffer;
}

void KeepSpareBuffer(FileImageBytes&& buffer) {
  SpareBuffers& spare = spareBuffers;
  if (buffer.capacity() == 0 || spare.buffers.size() >= kMostSpareBuffers ||
      spare.bytes + buffer.capacity() > kMostSpareBytes)
    return;
  buffer.clear();
  spare.bytes += buffer.capacity();
  spare.buffers.push_back(std::move(buffer));
}

}  // namespace

FileImageCache::~FileImageCache() {
  for (auto& [path, entry] : entries_) KeepSpareBuffer(std::move(entry.image));
}

FileImageCache::Entry& FileImageCache::Get(const std::string& path) {
  auto [it, added] = entries_.try_emplace(path);
  Entry& entry = it->second;
  if (!added) return entry;
  entry.image = TakeSpareBuffer();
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
