// The data directory of the suite's configuration: whether a directory can serve as one, and
// storing the choice into the configuration file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace tallorex {

class ConfigurationRecord;

enum class DataDirectoryVerdict {
  kAccepted,            // a readable logger database of a supported version lies there
  kNotADirectory,       // no such directory
  kTooLong,             // the path does not fit the configuration's data directory field
  kNoDatabase,          // no logger database index, or one whose header cannot be read
  kUnsupportedVersion,  // the database is newer than this program reads (or negative)
};

struct DataDirectoryCheck {
  DataDirectoryVerdict verdict = DataDirectoryVerdict::kNoDatabase;
  // Version code of the database found (version x 100); negative when none could be read.
  int versionCode = -1;
  // The file cause when the database could not be opened or read; 0 otherwise.
  int cause = 0;
};

// The data directory field holds at most this many characters before its NUL.
std::size_t DataDirectoryLimit();

// Whether `directory` can serve as the data directory: the logger database "loggerdb" there
// must be readable and of a version code from 0 to `supportedVersion`.
DataDirectoryCheck CheckDataDirectory(const std::string& directory, int supportedVersion);

// Stores `directory` into the data directory field of the configuration file at
// `configurationPath`, rewriting only the general record (at the size the file holds it) and,
// when the file redirects the data directory, the redirect switch, which would otherwise
// override the choice at the next load. `current` supplies the general record when the file
// has none of its own (or one too short for the field). A missing file is created.
// Refused with nothing written: a directory the field cannot hold (kCauseBadPath), a file that
// is there but cannot be read or is damaged (its read cause, else kCauseInvalidFile); a write
// that fails leaves the file unchanged and keeps its cause. Each failure names the configuration
// file, and its message is the one the user is shown.
Status StoreDataDirectory(const std::string& configurationPath, std::string_view directory,
                          const ConfigurationRecord& current);

}  // namespace tallorex
