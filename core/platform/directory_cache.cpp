// The directory cache, and the listings and path status the name lookups take from it or,
// without one, from the disk.
#include "core/platform/directory_listing.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/base/once.h"
#include "core/platform/file_access.h"

namespace tallorex::platform {

using listing::Listing;
using listing::PathStatus;
using listing::ListOnDisk;
using listing::StatOnDisk;

namespace {

thread_local DirectoryCache* currentCache = nullptr;

// The recent listings of the calling thread's innermost scope (nullptr: none). Only pointers
// are thread-local; what they point to belongs to the scope's cache.
thread_local ScopedDirectoryCache::RecentListings* currentRecent = nullptr;

// The recent listings the calling thread took last, and the cache they belong to by its number
// (numbers are never used twice, so a cache made at the address of one dropped is not taken for
// it): a thread opens one scope after another on the same cache, and finds its own again here
// without the cache's lock.
struct LastRecent {
  std::uint64_t cache = 0;
  ScopedDirectoryCache::RecentListings* recent = nullptr;
};
thread_local LastRecent lastRecent;

std::uint64_t NextCacheNumber() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The listings a thread asked a cache for last, over all its scopes on it. A report opens and
// resolves the files of one site's directory one after the other (a missing name also asks
// whether the site's directory is in its parent), so most lookups ask for a directory of the
// few before; the memo answers them without hashing the path or taking a shard's lock.
struct ScopedDirectoryCache::RecentListings {
  struct Slot {
    std::string_view dir;  // as the cache keeps the path, for the cache's life
    std::shared_ptr<const Listing> listing;
    // The directory itself, when this thread listed it: the opens of its entries start there.
    std::shared_ptr<const listing::OpenDirectory> open;
    // Whether the directory exists as spelled (Exists), once asked: -1 until then. Every
    // answer Exists rests on is kept by the cache, so asking again would answer the same.
    signed char exists = -1;
  };
  std::array<Slot, 2> slots;
  std::size_t older = 0;  // the slot to replace next
};

struct DirectoryCache::Impl {
  // One answer of the file system, asked once however many threads want it at the same moment:
  // the first asks, the others wait for its answer (on a file server a listing takes long
  // enough for many threads to miss it together).
  template <typename T>
  struct Slot {
    Once asked;
    T value{};
  };
  // The paths of a report's directories share their beginnings and differ in their last
  // names: the length and the last bytes tell them apart without hashing a whole path on each
  // ask (equal hashes are told apart by comparing the paths).
  struct PathHash {
    static constexpr std::size_t kTail = 24;
    std::size_t operator()(std::string_view path) const {
      const std::string_view tail = path.size() > kTail ? path.substr(path.size() - kTail) : path;
      return std::hash<std::string_view>{}(tail) ^ path.size();
    }
  };
  // The answers of one shard by path: an open-addressed table of a power of two of entries, at
  // most three quarters of them taken, each the path's hash and its slot, which lives on its
  // own with its path, made once and never moved or dropped before the cache, so that a
  // reference to it serves after the shard's lock. A lookup compares the hashes in the table
  // and one path, without the division and the walk of a node list that a standard table
  // takes. The hash's low bits chose the shard, so the table starts from the bits above them.
  template <typename T>
  class Answers {
   public:
    // A path's slot, and the path as the table keeps it.
    struct Kept {
      std::string path;
      Slot<T> slot;
    };

    Kept& SlotOf(std::string_view path, std::size_t hash) {
      if (!entries_.empty()) {
        const std::size_t mask = entries_.size() - 1;
        for (std::size_t i = Start(hash, mask); entries_[i].kept; i = (i + 1) & mask)
          if (entries_[i].hash == hash && entries_[i].kept->path == path) return *entries_[i].kept;
      }
      if (4 * (taken_ + 1) > 3 * entries_.size()) Grow();
      auto kept = std::make_unique<Kept>();
      kept->path = path;
      Kept& made = *kept;
      Enter({hash, std::move(kept)});
      ++taken_;
      return made;
    }

    std::size_t size() const { return taken_; }

   private:
    struct Entry {
      std::size_t hash = 0;
      std::unique_ptr<Kept> kept;  // nullptr: free
    };

    static std::size_t Start(std::size_t hash, std::size_t mask) {
      return (hash >> kShardBits) & mask;
    }

    void Enter(Entry entry) {
      const std::size_t mask = entries_.size() - 1;
      std::size_t i = Start(entry.hash, mask);
      while (entries_[i].kept) i = (i + 1) & mask;
      entries_[i] = std::move(entry);
    }

    void Grow() {
      std::vector<Entry> old(entries_.empty() ? 64 : 2 * entries_.size());
      old.swap(entries_);
      for (Entry& entry : old)
        if (entry.kept) Enter(std::move(entry));
    }

    std::vector<Entry> entries_;
    std::size_t taken_ = 0;
  };
  // Threads of a report look up different directories; shards keep them off one lock.
  static constexpr std::size_t kShardBits = 6;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
  struct Shard {
    std::mutex mutex;
    Answers<std::shared_ptr<const Listing>> listings;
    Answers<std::optional<PathStatus>> statuses;
  };
  std::array<Shard, kShards> shards;

  // The recent listings of each thread that opened a scope on this cache, kept for the cache's
  // life rather than one scope's: a report opens a scope per channel, and the channels of one
  // site follow each other on one thread, so the next scope still holds the site's directory
  // open from its listing and opens its files from there. At most two directories a thread,
  // however many scopes; all closed when the cache is dropped. (A thread made later with the
  // id of one that ended takes its memo over: never two threads at once.)
  const std::uint64_t number = NextCacheNumber();
  std::mutex threadsMutex;
  std::unordered_map<std::thread::id, std::unique_ptr<ScopedDirectoryCache::RecentListings>>
      threads;

  ScopedDirectoryCache::RecentListings* RecentOfThisThread() {
    if (lastRecent.cache == number) return lastRecent.recent;
    std::lock_guard lock(threadsMutex);
    auto& recent = threads[std::this_thread::get_id()];
    if (!recent) recent = std::make_unique<ScopedDirectoryCache::RecentListings>();
    lastRecent = {number, recent.get()};
    return recent.get();
  }

  // The answer for `key`, asked with the path as the cache keeps it (which `keptPath`, when
  // given, then views: it stays for the cache's life).
  template <typename T, typename Ask>
  T Answer(Answers<T> Shard::*answers, std::string_view key, Ask ask,
           std::string_view* keptPath = nullptr) {
    const std::size_t hash = PathHash{}(key);
    Shard& shard = shards[hash % kShards];
    typename Answers<T>::Kept* kept;
    {
      std::lock_guard lock(shard.mutex);
      kept = &(shard.*answers).SlotOf(key, hash);
    }
    if (keptPath) *keptPath = kept->path;
    Slot<T>* slot = &kept->slot;
    if (!slot->asked.done()) {
      ScopedWait wait;
      // An answer that could not be had (the asking threw) is asked again by the next caller.
      slot->asked.Do([&] { slot->value = ask(kept->path); });
    }
    return slot->value;
  }

  // The directory's listing; in `held`, when given, the recent slot that holds it now (nullptr
  // without one), with the directory itself if the calling thread keeps it open.
  std::shared_ptr<const Listing> List(std::string_view dir,
                                      ScopedDirectoryCache::RecentListings::Slot** held = nullptr) {
    ScopedDirectoryCache::RecentListings* recent = currentRecent;
    if (held) *held = nullptr;
    if (recent) {
      for (std::size_t i = 0; i < recent->slots.size(); ++i) {
        if (recent->slots[i].listing && recent->slots[i].dir == dir) {
          recent->older = 1 - i;
          if (held) *held = &recent->slots[i];
          return recent->slots[i].listing;
        }
      }
    }
    // Only the thread that lists a directory holds it open, and only in its recent slots: at
    // most two descriptors a thread, however many directories a report lists.
    std::shared_ptr<const listing::OpenDirectory> listed;
    std::string_view kept;
    std::shared_ptr<const Listing> listing = Answer(
        &Shard::listings, dir,
        [&](const std::string& path) {
          return std::make_shared<const Listing>(
              recent ? listing::ListOnDiskKeepingOpen(path, listed) : ListOnDisk(path));
        },
        &kept);
    if (recent) {
      auto& slot = recent->slots[recent->older];
      slot.dir = kept;
      slot.listing = listing;
      slot.open = std::move(listed);
      slot.exists = -1;
      recent->older = 1 - recent->older;
      if (held) *held = &slot;
    }
    return listing;
  }

  std::optional<PathStatus> Stat(const std::string& path) {
    return Answer(&Shard::statuses, path, [](const std::string& kept) { return StatOnDisk(kept); });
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
    if (auto split = listing::SplitLast(path)) {
      auto listing = List(split->parent);
      if (listing->opened) {
        const Listing::Item* item = listing->Find(split->name);
        if (!item) return false;
        if (listing::KnownType(item->type)) return true;
      }
    }
    return Stat(path).has_value();
  }

  // Exists for a directory just listed, asked once for as long as a recent slot holds its
  // listing: a report asks one site's directory for many names it lacks (the parts and kinds
  // a set does not have). (Asking may list the parent and replace the other slot, never the
  // one in hand.)
  bool ListedDirectoryExists(std::string_view dir, const std::shared_ptr<const Listing>& listing,
                             ScopedDirectoryCache::RecentListings::Slot* held) {
    if (held && held->exists >= 0) return held->exists != 0;
    const bool exists = Exists(std::string(dir));
    if (held && held->listing == listing) held->exists = exists ? 1 : 0;
    return exists;
  }

  // The directory is listed and lacks the name: opening it can only fail for a missing file.
  bool KnownMissing(const std::string& path) {
    auto split = listing::SplitLast(path);
    if (!split) return false;
    auto listing = List(split->parent);
    return listing->opened && !listing->Find(split->name);
  }

  // The steps of ResolvePath that the parent's listing settles, taken from it directly: the
  // exact name listed with a known type exists; otherwise, in a parent that exists as spelled,
  // the name is the listing's entry equal to it ignoring case, or, without one, kept as given.
  std::optional<listing::ParentResolution> ResolveInParent(const std::string& path) {
    auto split = listing::SplitLast(path);
    if (!split) return std::nullopt;
    ScopedDirectoryCache::RecentListings::Slot* held = nullptr;
    auto listing = List(split->parent, &held);
    std::shared_ptr<const listing::OpenDirectory> open = held ? held->open : nullptr;
    if (!listing->opened) return std::nullopt;
    if (const Listing::Item* item = listing->Find(split->name)) {
      if (!listing::KnownType(item->type)) return std::nullopt;  // a status call decides
      return listing::ParentResolution{{}, false, item->type == listing::kEntryFile,
                                       std::move(open)};
    }
    if (!listing::RejoinsAsSpelled(path)) return std::nullopt;
    // ResolvePath asks whether the parent exists as spelled unless it is the root (or the
    // current directory).
    if (split->parent != "/" && !split->parent.empty() &&
        !ListedDirectoryExists(split->parent, listing, held))
      return std::nullopt;
    const Listing::Item* match = listing->FindIgnoringCase(split->name);
    if (!match) return listing::ParentResolution{{}, true, false, nullptr};
    std::string resolved(split->parent);
    if (!resolved.empty() && !listing::IsSeparator(resolved.back())) resolved += '/';
    resolved += match->name;
    return listing::ParentResolution{std::move(resolved), false,
                                     match->type == listing::kEntryFile, std::move(open)};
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

std::shared_ptr<const Listing> ListDirectory(std::string_view dir) {
  if (auto* cache = CurrentCache()) return cache->List(dir);
  return std::make_shared<const Listing>(ListOnDisk(std::string(dir)));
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

std::optional<ParentResolution> ResolveInParentListing(const std::string& path) {
  auto* cache = CurrentCache();
  if (!cache) return std::nullopt;
  return cache->ResolveInParent(path);
}

}  // namespace listing

DirectoryCache::DirectoryCache() : impl_(std::make_unique<Impl>()) {}
DirectoryCache::~DirectoryCache() = default;

std::size_t DirectoryCache::listings() const {
  return impl_->Listings();
}

ScopedDirectoryCache::ScopedDirectoryCache(DirectoryCache* cache)
    : previous_(currentCache), previousRecent_(currentRecent) {
  currentCache = cache;
  currentRecent = cache ? CacheImpl(*cache).RecentOfThisThread() : nullptr;
}

ScopedDirectoryCache::~ScopedDirectoryCache() {
  currentCache = previous_;
  currentRecent = previousRecent_;
}

}  // namespace tallorex::platform
