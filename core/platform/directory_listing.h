// Inside the file system layer: the listings and path status that name resolution, wildcard
// search and the opens ask for, from the directory cache serving the calling thread or, without
// one, from the disk. Not for use outside core/platform.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_system.h"

namespace tallorex::platform::listing {

// The characters that separate path components: Windows takes the backslash as well.
#ifdef _WIN32
inline constexpr const char* kSeparators = "/\\";
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }
#else
inline constexpr const char* kSeparators = "/";
inline bool IsSeparator(char c) { return c == '/'; }
#endif

// ASCII letters in lower case; other bytes as they are.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Eight bytes with the ASCII capitals among them in lower case, the others as they are: a byte
// from 'A' to 'Z' has its top bit clear, reaches the top bit when 0x3F is added to its low seven
// bits, and does not when 0x25 is (the sums stay within their bytes).
inline std::uint64_t LowerAsciiWord(std::uint64_t word) {
  constexpr std::uint64_t kBytes = 0x0101010101010101ull;
  const std::uint64_t low7 = word & (0x7F * kBytes);
  const std::uint64_t fromA = low7 + (0x80 - 'A') * kBytes;
  const std::uint64_t pastZ = low7 + (0x7F - 'Z') * kBytes;
  const std::uint64_t capitals = fromA & ~pastZ & ~word & (0x80 * kBytes);
  return word | (capitals >> 2);  // each capital's 0x80 becomes its 0x20
}

// A hash of a name with its ASCII letters in lower case, taken eight bytes at a time: names equal
// ignoring case share it, so that one table of a listing finds a name both as spelled and
// ignoring case, without a lowered copy of any name. Its values are the program's own (compared
// only with each other in one run).
inline std::uint32_t HashIgnoringCase(std::string_view name) {
  auto mix = [](std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ LowerAsciiWord(word)) * 0xBF58476D1CE4E5B9ull;
    return hash ^ (hash >> 31);
  };
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  // Whole words read as such; the last one, shorter, padded with zeros (as the bytes fall in a
  // word on a little-endian machine).
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    hash = mix(hash, word);
  }
  if (const std::size_t rest = name.size() - at; rest > 0) {
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      // The name's last eight bytes read whole and those hashed already shifted out, rather than
      // the rest copied into a word: a load of a word just stored a few bytes at a time waits
      // for the stores, a step that took a fifth of a site directory's listing.
      std::memcpy(&word, name.data() + name.size() - 8, 8);
      word >>= 8 * (8 - rest);
    } else {
      for (std::size_t i = 0; i < rest; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    hash = mix(hash, word);
  }
  // Every bit of the words into the low bits that pick a slot: a product carries a word's
  // bits only upwards, so that without this step names differing in their last bytes alone
  // (a region's folders, "RCNTR042" and "RCNTR597") shared their first slots and a lookup in
  // their parent walked a third of them.
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBull;
  hash ^= hash >> 31;
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// Whether two '/' follow each other somewhere in `path`, looked for eight bytes at a time: a
// search for "//" stops at every '/' of the path, a dozen calls for each of a report's long
// paths. (Word by word on a little-endian machine, where a word's bytes follow in its bits;
// byte by byte elsewhere.)
inline bool HasDoubledSlash(std::string_view path) {
  constexpr std::uint64_t kBytes = 0x0101010101010101ull;
  bool previousSlash = false;  // the byte before `at` is a '/'
  std::size_t at = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= path.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, path.data() + at, 8);
      // 0x80 in each byte that is a '/' (zero after the XOR), 0 in the others: the low seven
      // bits plus 0x7F reach the top bit unless they are all zero, without a carry between
      // bytes.
      const std::uint64_t others = word ^ ('/' * kBytes);
      const std::uint64_t slashes =
          ~(((others & (0x7F * kBytes)) + 0x7F * kBytes) | others | (0x7F * kBytes));
      if ((slashes & (slashes << 8)) != 0 || (previousSlash && (slashes & 0x80) != 0)) return true;
      previousSlash = (slashes >> 63) != 0;
    }
  }
  for (; at < path.size(); ++at) {
    const bool slash = path[at] == '/';
    if (slash && previousSlash) return true;
    previousSlash = slash;
  }
  return false;
}

// A path split at its last separator, when the last component names an entry of the parent
// ("/" for a name in the root, empty for a name without a directory). Views into the path.
struct LastComponent {
  std::string_view parent;
  std::string_view name;
};

// The position of the last separator in `path`, npos without one. (With one separator, a search
// for the last of a set of them would ask for each character of the name whether it is in the
// set, a library call a character.)
inline std::size_t LastSeparator(std::string_view path) {
#ifdef _WIN32
  return path.find_last_of(kSeparators);
#else
  return path.rfind('/');
#endif
}

inline std::optional<LastComponent> SplitLast(std::string_view path) {
  const std::size_t separator = LastSeparator(path);
  std::size_t slash = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string_view name = path.substr(slash);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (slash == 0) return LastComponent{std::string_view(), name};
  --slash;  // at the separator
  return LastComponent{slash == 0 ? std::string_view("/") : path.substr(0, slash), name};
}

// What a status call says of a path, kept by the directory cache.
struct PathStatus {
  bool isDirectory = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool readOnly = false;
};

// What a listing says of an entry's type without a status call.
enum EntryType : unsigned char {
  kEntryUnknown,    // the listing does not say
  kEntryFile,
  kEntryDirectory,
  kEntryLink,       // a link (or reparse point): its target's type needs a status call
  kEntryOther,      // a device, pipe or socket
};

// One directory as the system's listing delivered it. The names lie in room the listing keeps
// for its life, a block or two for a whole directory rather than a string each, and do not move
// when the listing does.
struct Listing {
  struct Item {
    std::string_view name;
    // Of the name ignoring case (HashIgnoringCase). 32 bits, as a report keeps thousands of
    // listings and the names compared after a hash matches settle it.
    std::uint32_t hash = 0;
    EntryType type = kEntryUnknown;
  };
  bool opened = false;
  std::vector<Item> items;  // in the listing's order
  // The items by name ignoring case, for Find and FindIgnoringCase: an open-addressed table of
  // a power of two of slots, at most three quarters of them taken, each 0 when free or an
  // item's position plus one. Every open of a report asks its directory's listing for a name;
  // the table answers after a slot or two instead of a pass over the listing. The names equal
  // ignoring case share a hash, so they lie on one probe sequence, in the listing's order (items
  // are entered in that order and never removed).
  std::vector<std::uint32_t> slots;

  // Room for `count` items at once, in an empty listing, for a caller that knows how many it
  // adds: no growing, and no more room than they take.
  void Reserve(std::size_t count) {
    items.reserve(count);
    if (slots.empty()) slots.assign(TableSizeFor(count), 0);
  }

  // Adds an entry, its name copied into the listing's room.
  void Add(std::string_view name, EntryType type) {
    if (name.size() > roomLeft_) {
      roomLeft_ = std::max(name.size(), kRoomBlock);
      room_ = KeepRoom(roomLeft_);
    }
    if (!name.empty()) std::memcpy(room_, name.data(), name.size());
    const std::string_view kept(room_, name.size());
    room_ += name.size();
    roomLeft_ -= name.size();
    AddKept(kept, type);
  }

  // `bytes` bytes of room that the listing keeps, where they are, for its life: a reader that
  // has its entries' names in a block of its own copies the block there whole and adds the
  // names in it with AddKept.
  char* KeepRoom(std::size_t bytes) {
    auto room = std::make_unique_for_overwrite<char[]>(bytes);
    char* kept = room.get();
    if (!firstRoom_)
      firstRoom_ = std::move(room);  // a site's directory: one block, no list of them
    else
      moreRooms_.push_back(std::move(room));
    return kept;
  }

  // Adds an entry whose name lies in room from KeepRoom (or Add).
  void AddKept(std::string_view name, EntryType type) {
    if (items.capacity() == 0) items.reserve(kFirstRoom);  // a site's directory at once
    items.push_back({name, HashIgnoringCase(name), type});
    if (4 * items.size() > 3 * slots.size())
      IndexAll();
    else
      Index(items.size() - 1);
  }

  // The first item named exactly so, in the listing's order; nullptr when none is.
  const Item* Find(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const std::uint32_t hash = HashIgnoringCase(name);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
      const Item& item = items[slots[s] - 1];
      if (item.hash == hash && item.name == name) return &item;
    }
    return nullptr;
  }

  // The first item named exactly so, else the last one whose name equals it ignoring case;
  // nullptr when none does.
  const Item* FindIgnoringCase(std::string_view name) const {
    if (slots.empty()) return nullptr;
    const std::uint32_t hash = HashIgnoringCase(name);
    const std::size_t mask = slots.size() - 1;
    std::size_t last = 0;  // position plus one of the last equal ignoring case; 0: none yet
    for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
      const std::size_t i = slots[s] - 1;
      const Item& item = items[i];
      if (item.hash != hash || !EqualsIgnoringCase(item.name, name)) continue;
      if (item.name == name) return &item;  // the first spelled so: met first on the sequence
      last = std::max(last, i + 1);
    }
    return last ? &items[last - 1] : nullptr;
  }

 private:
  static constexpr std::size_t kFirstRoom = 64;
  // The room names added one by one are copied to, taken a block at a time.
  static constexpr std::size_t kRoomBlock = 2048;

  void Index(std::size_t i) {
    const std::size_t mask = slots.size() - 1;
    std::size_t s = items[i].hash & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = static_cast<std::uint32_t>(i + 1);
  }

  // The table's size for `count` items.
  static std::size_t TableSizeFor(std::size_t count) {
    std::size_t size = 2 * kFirstRoom;
    while (4 * count > 3 * size) size *= 2;
    return size;
  }

  void IndexAll() {
    slots.assign(TableSizeFor(items.size()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) Index(i);
  }

  // The blocks the names lie in (never moved: the items view them).
  std::unique_ptr<char[]> firstRoom_;
  std::vector<std::unique_ptr<char[]>> moreRooms_;
  char* room_ = nullptr;  // the free part of the last block Add took
  std::size_t roomLeft_ = 0;
};

// As a status call would answer whether `path` exists.
bool Exists(const std::string& path);
std::shared_ptr<const Listing> ListDirectory(std::string_view dir);
std::optional<PathStatus> StatPathStatus(const std::string& path);
// A type the listing reports for sure; links and unknown types need a status call.
bool KnownType(EntryType type);
// The disk's answers, without any cache: the backend of each system (directory_disk_posix.cpp,
// directory_disk_windows.cpp).
std::optional<PathStatus> StatOnDisk(const std::string& path);
Listing ListOnDisk(const std::string& dir);

// A directory left open after its listing, so that the opens of its entries start from it
// instead of walking the whole path again. A thread's directory-cache scope keeps those of the
// few directories it listed last; each is closed when its last holder lets it go.
class OpenDirectory;
// Its descriptor, for opens relative to it (open_backend::OpenIn).
int DescriptorOf(const OpenDirectory& directory);
// Lists as ListOnDisk does and, where the system allows it, leaves the directory open in `kept`
// (on Windows never: `kept` stays empty).
Listing ListOnDiskKeepingOpen(const std::string& dir, std::shared_ptr<const OpenDirectory>& kept);
// Whether a directory cache serves the calling thread.
bool CacheServing();
// The serving cache has listed the directory and it lacks the name: opening it can only fail
// for a missing file. False without a cache.
bool KnownMissing(const std::string& path);

// Whether ResolvePath, joining the components of `path` again, writes it as it is: no empty
// component (a doubled or trailing separator). On Windows, whose roots and backslashes it
// rewrites, never assumed.
bool RejoinsAsSpelled(std::string_view path);

// A name resolved from its directory's listing alone: the path as ResolvePath gives it where
// that differs from the path asked (its last component spelled otherwise on disk; empty when
// the path asked is it, which spares a copy of the path for nearly every open), whether
// KnownMissing holds for it, whether the listing gave the entry as a plain file (not a
// link, a directory or an entry of unknown type), and the directory itself when the calling
// thread keeps it open from its listing.
struct ParentResolution {
  std::string respelled;
  bool missing = false;
  bool listedAsFile = false;
  std::shared_ptr<const OpenDirectory> directory;
};
// With a directory cache serving, resolves `path` from the listing of its parent when only the
// last component can be spelled otherwise on disk: the parent exists as spelled and the path is
// written as the component-wise resolution would write it again. Nothing otherwise (no cache,
// an unlisted parent, a link, or a spelling the general resolution rewrites), and then
// ResolvePath answers. It asks the disk nothing that ResolvePath would not.
std::optional<ParentResolution> ResolveInParentListing(const std::string& path);

}  // namespace tallorex::platform::listing
