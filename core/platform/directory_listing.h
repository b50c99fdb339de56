// Inside the file system layer: the listings and path status that name resolution, wildcard
// search and the opens ask for, from the directory cache serving the calling thread or, without
// one, from the disk. Not for use outside core/platform.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/file_system.h"

namespace tallorex::platform::listing {

// What a status call says of a path, kept by the directory cache.
struct PathStatus {
  bool isDirectory = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool readOnly = false;
};

// One directory as readdir delivered it.
struct Listing {
  struct Item {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // d_type
  };
  bool opened = false;
  std::vector<Item> items;          // in readdir order
  std::vector<std::size_t> hashes;  // of each item's name, for lookups without a sorted copy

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
// A type readdir reports for sure; links and unknown types need a status call.
bool KnownType(unsigned char type);
// Whether a directory cache serves the calling thread.
bool CacheServing();
// The serving cache has listed the directory and it lacks the name: opening it can only fail
// for a missing file. False without a cache.
bool KnownMissing(const std::string& path);

}  // namespace tallorex::platform::listing
