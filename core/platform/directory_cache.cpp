// The directory cache, and the listings and path status the name lookups take from it or,
// without one, from the disk.
#include "core/platform/directory_listing.h"

#include <array>
#include <mutex>
#include <unordered_map>

#include "core/platform/file_access.h"

namespace tallorex::platform {

using listing::Listing;
using listing::PathStatus;
using listing::ListOnDisk;
using listing::StatOnDisk;

namespace {

thread_local DirectoryCache* currentCache = nullptr;

// A path split at its last separator, when the last component names an entry of the parent.
struct LastComponent {
  std::string parent;
  std::string name;
};

std::optional<LastComponent> SplitLast(const std::string& path) {
  const std::size_t slash = path.find_last_of(listing::kSeparators);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (slash == std::string::npos) return LastComponent{std::string(), name};
  return LastComponent{slash == 0 ? std::string("/") : path.substr(0, slash), name};
}

}  // namespace

struct DirectoryCache::Impl {
  // One answer of the file system, asked once however many threads want it at the same moment:
  // the first asks, the others wait for its answer (on a file server a listing takes long
  // enough for many threads to miss it together).
  template <typename T>
  struct Slot {
    std::once_flag asked;
    T value{};
  };
  // Threads of a report look up different directories; shards keep them off one lock.
  static constexpr std::size_t kShards = 64;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<Slot<std::shared_ptr<const Listing>>>> listings;
    std::unordered_map<std::string, std::shared_ptr<Slot<std::optional<PathStatus>>>> statuses;
  };
  std::array<Shard, kShards> shards;

  Shard& ShardOf(const std::string& key) { return shards[std::hash<std::string>{}(key) % kShards]; }

  template <typename T, typename Ask>
  static T Answer(std::mutex& mutex,
                  std::unordered_map<std::string, std::shared_ptr<Slot<T>>>& answers,
                  const std::string& key, Ask ask) {
    std::shared_ptr<Slot<T>> slot;
    {
      std::lock_guard lock(mutex);
      auto& entry = answers[key];
      if (!entry) entry = std::make_shared<Slot<T>>();
      slot = entry;
    }
    {
      ScopedWait wait;
      std::call_once(slot->asked, [&] { slot->value = ask(); });
    }
    return slot->value;
  }

  std::shared_ptr<const Listing> List(const std::string& dir) {
    Shard& shard = ShardOf(dir);
    return Answer(shard.mutex, shard.listings, dir,
                  [&] { return std::make_shared<const Listing>(ListOnDisk(dir)); });
  }

  std::optional<PathStatus> Stat(const std::string& path) {
    Shard& shard = ShardOf(path);
    return Answer(shard.mutex, shard.statuses, path, [&] { return StatOnDisk(path); });
  }

  std::size_t Listings() {
    std::size_t n = 0;
    for (Shard& shard : shards) {
      std::lock_guard lock(shard.mutex);
      n += shard.listings.size();
    }
    return n;
  }

  // As a status call would answer, from the parent's listing where that settles it.
  bool Exists(const std::string& path) {
    if (auto split = SplitLast(path)) {
      auto listing = List(split->parent);
      if (listing->opened) {
        const Listing::Item* item = listing->Find(split->name);
        if (!item) return false;
        if (listing::KnownType(item->type)) return true;
      }
    }
    return Stat(path).has_value();
  }

  // The directory is listed and lacks the name: opening it can only fail for a missing file.
  bool KnownMissing(const std::string& path) {
    auto split = SplitLast(path);
    if (!split) return false;
    auto listing = List(split->parent);
    return listing->opened && !listing->Find(split->name);
  }
};

DirectoryCache::Impl& CacheImpl(DirectoryCache& cache) {
  return *cache.impl_;
}

namespace {

DirectoryCache::Impl* CurrentCache() {
  return currentCache ? &CacheImpl(*currentCache) : nullptr;
}

}  // namespace

namespace listing {

bool Exists(const std::string& path) {
  if (auto* cache = CurrentCache()) return cache->Exists(path);
  return StatOnDisk(path).has_value();
}

std::shared_ptr<const Listing> ListDirectory(const std::string& dir) {
  if (auto* cache = CurrentCache()) return cache->List(dir);
  return std::make_shared<const Listing>(ListOnDisk(dir));
}

std::optional<PathStatus> StatPathStatus(const std::string& path) {
  if (auto* cache = CurrentCache()) return cache->Stat(path);
  return StatOnDisk(path);
}

bool KnownType(EntryType type) {
  return type != kEntryUnknown && type != kEntryLink;
}

bool CacheServing() {
  return currentCache != nullptr;
}

bool KnownMissing(const std::string& path) {
  auto* cache = CurrentCache();
  return cache && cache->KnownMissing(path);
}

}  // namespace listing

DirectoryCache::DirectoryCache() : impl_(std::make_unique<Impl>()) {}
DirectoryCache::~DirectoryCache() = default;

std::size_t DirectoryCache::listings() const {
  return impl_->Listings();
}

ScopedDirectoryCache::ScopedDirectoryCache(DirectoryCache* cache) : previous_(currentCache) {
  currentCache = cache;
}

ScopedDirectoryCache::~ScopedDirectoryCache() {
  currentCache = previous_;
}

}  // namespace tallorex::platform
