// Inside the file system layer: the listings and path status that name resolution, wildcard
// search and the opens ask for, from the directory cache serving the calling thread or, without
// one, from the disk. Not for use outside core/platform.
#pragma once

#include <cstddef>
#include <cstdint>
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
#else
inline constexpr const char* kSeparators = "/";
#endif
inline bool IsSeparator(char c) { return std::string_view(kSeparators).find(c) != std::string_view::npos; }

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

// One directory as the system's listing delivered it.
struct Listing {
  struct Item {
    std::string name;
    EntryType type = kEntryUnknown;
  };
  bool opened = false;
  std::vector<Item> items;          // in the listing's order
  std::vector<std::size_t> hashes;  // of each item's name, for lookups without a sorted copy

  void Add(std::string name, EntryType type) {
    hashes.push_back(std::hash<std::string>{}(name));
    items.push_back({std::move(name), type});
  }

  const Item* Find(const std::string& name) const {
    const std::size_t hash = std::hash<std::string>{}(name);
    for (std::size_t i = 0; i < hashes.size(); ++i)
      if (hashes[i] == hash && items[i].name == name) return &items[i];
    return nullptr;
  }
};

// As a status call would answer whether `path` exists.
bool Exists(const std::string& path);
std::shared_ptr<const Listing> ListDirectory(const std::string& dir);
std::optional<PathStatus> StatPathStatus(const std::string& path);
// A type the listing reports for sure; links and unknown types need a status call.
bool KnownType(EntryType type);
// The disk's answers, without any cache: the backend of each system (directory_disk_posix.cpp,
// directory_disk_windows.cpp).
std::optional<PathStatus> StatOnDisk(const std::string& path);
Listing ListOnDisk(const std::string& dir);
// Whether a directory cache serves the calling thread.
bool CacheServing();
// The serving cache has listed the directory and it lacks the name: opening it can only fail
// for a missing file. False without a cache.
bool KnownMissing(const std::string& path);

}  // namespace tallorex::platform::listing
