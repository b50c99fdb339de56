// What a walk over a logger database could not read, told rather than lost.
#pragma once

#include <string>
#include <vector>

namespace tallorex {

// What a walk over a database's records could not read, so that sites lost to damage are told
// rather than silently missing. Deleted entries are no damage.
struct DatabaseDamage {
  std::string database;          // the database's folder and name
  bool indexUnreadable = false;  // missing, unreadable or shorter than its header
  bool readFailed = false;       // an I/O error stopped the walk
  int cutEntries = 0;            // an entry cut off by the end of the index
  int missingDataFiles = 0;      // entries naming a data file that is missing or unreadable
  int cutRecords = 0;            // entries whose record lies outside or runs past its data file
  int oversizedRecords = 0;      // entries whose record is longer than a record can be
  int checksumFailures = 0;      // entries whose record fails its checksum
  // Sound, live records of the data files that no live entry points to: entries lost from an
  // index cut at an entry's end, or marked deleted in the index alone.
  int unlistedRecords = 0;

  enum class Reason {
    kCutEntry,
    kMissingDataFile,
    kCutRecord,
    kOversizedRecord,
    kChecksum,
    kUnlisted,
  };
  struct Count {
    Reason reason;
    int entries;
  };
  // The reasons that occurred, each with its number of entries, in a fixed order.
  std::vector<Count> Counts() const;
  int unreadableEntries() const;
  bool any() const;
  // "2 failing their checksum, 1 cut short", the causes that occurred.
  std::string Reasons() const;
  // One line naming the database, the number of entries lost and why.
  std::string Warning() const;
};

}  // namespace tallorex
