// The demo installation: a complete, realistic set of suite files (configuration, word files,
// users file, logger and zone databases, download sets, channel settings) generated from a seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/calendar.h"

namespace tallorex::demo {

// How long the download sets of the sites run.
enum class SetLength { kMixed, kWeekly, kMonthly };

// Zones of twelve names, each with site numbers 001..999.
inline constexpr int kMaxSites = 12 * 999;
inline constexpr int kMaxDays = 3660;
// Written first into every demo installation; a folder that holds it (and only files a demo
// writes) may be generated over.
inline constexpr const char* kManifestName = "tallorex-demo.txt";
inline constexpr const char* kManifestSignature = "Tallorex demo installation";

struct DemoOptions {
  std::string directory;
  int sites = 40;
  int days = 60;
  SuiteTime endDate = 0;  // 00:00 of the last day with data
  std::uint64_t seed = 1;
  std::string wordsDirectory;  // holds rprtword.eng and gnrlword.eng
  SetLength setLength = SetLength::kMixed;
  int jobs = 0;  // worker threads; 0 = one per processor
  // Users who must log on: one who may run Tallorex and one who may not. Without it the users
  // file asks nobody to log on.
  bool logon = false;
};

// A user of a demo installation with logon, and whether the rights let Tallorex start.
struct DemoLogonUser {
  std::string name;
  std::string password;
  bool mayRunTallorex = false;
};

struct DemoSummary {
  std::size_t sites = 0;
  std::size_t sets = 0;  // download sets (each with a header, data and status file per channel)
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};

enum class DemoStatus {
  kWritten,
  kRefused,  // the folder holds files that are not a demo's, or the options cannot be met
  kFailed,   // a file could not be read or written
};

struct DemoResult {
  DemoStatus status = DemoStatus::kFailed;
  std::string message;  // one line; empty when written
  DemoSummary summary;
  std::vector<DemoLogonUser> logonUsers;  // with options.logon
};

// Writes the installation into options.directory (created when missing), after removing a
// previous demo installation there. The result is the same bytes for the same options, whatever
// the number of worker threads. The manifest lists every site with its traits, one line each:
// name, zone, number of download sets and a comma-separated list such as "leak from DATE",
// "burst on DATE", "daytime-rise from DATE", "night-spike on DATE", "missing-nights DATE to
// DATE", "drift", "overlap", "five-minute", "two-families", "family-a", "gap-records",
// "status-runs" (dates YYYY-MM-DD; a night's date is the date its night window ends on).
DemoResult MakeDemoInstallation(const DemoOptions& options);

// 00:00 of yesterday, local time: the last day of data of a demo made now.
SuiteTime Yesterday();
// Where the word files for a demo are: this build's compiled ones, else those of an installed
// layout beside the running program (a tool's or the desktop program's).
std::string DefaultWordsDirectory();

}  // namespace tallorex::demo
