// What a walk over a logger database could not read.
#include "core/base/database_damage.h"

#include "core/base/write_failure.h"

namespace tallorex {

// Adds up the six counters. The two flags stay out, as they say that reading stopped and not how
// many entries were lost.
int DatabaseDamage::unreadableEntries() const {
  return cutEntries + missingDataFiles + cutRecords + oversizedRecords + checksumFailures +
         unlistedRecords;
}

bool DatabaseDamage::any() const {
  // Either flag is damage by itself, even with every counter at zero.
  return indexUnreadable || readFailed || unreadableEntries() > 0;
}

std::vector<DatabaseDamage::Count> DatabaseDamage::Counts() const {
  std::vector<Count> counts;
  // The order here is the order in the warning text. A new counter has to be added here, to the
  // sum above and to the switch in Reasons.
  for (Count c : {Count{Reason::kCutEntry, cutEntries},
                  Count{Reason::kMissingDataFile, missingDataFiles},
                  Count{Reason::kCutRecord, cutRecords},
                  Count{Reason::kOversizedRecord, oversizedRecords},
                  Count{Reason::kChecksum, checksumFailures},
                  Count{Reason::kUnlisted, unlistedRecords}})
    if (c.entries > 0) counts.push_back(c);
  return counts;
}

// Joins the counts that are not zero, for example "2 cut short, 1 failing their checksum"; empty
// when there are none.
std::string DatabaseDamage::Reasons() const {
  std::string text;
  for (const Count& c : Counts()) {
    if (!text.empty()) text += ", ";
    text += std::to_string(c.entries) + " ";
    switch (c.reason) {
      case Reason::kCutEntry: text += "cut off the end of the index"; break;
      case Reason::kMissingDataFile: text += "in a missing or unreadable data file"; break;
      case Reason::kCutRecord: text += "cut short"; break;
      case Reason::kOversizedRecord: text += "longer than a record"; break;
      case Reason::kChecksum: text += "failing their checksum"; break;
      case Reason::kUnlisted: text += "live in a data file but not in the index"; break;
    }
  }
  return text;
}

std::string DatabaseDamage::Warning() const {
  // The flags are tested first, the index before the read failure, and either one hides the
  // counts.
  if (indexUnreadable)
    return "logger database '" + EchoText(database) +
           "': the index is missing or cut short, no site could be read";
  if (readFailed)
    return "logger database '" + EchoText(database) +
           "': reading failed, the sites after the failure are missing";
  // This sentence presumes at least one counted entry; without one the brackets would be empty.
  return "logger database '" + EchoText(database) + "': " + std::to_string(unreadableEntries()) +
         (unreadableEntries() == 1 ? " entry" : " entries") + " could not be read (" + Reasons() +
         "), their sites are missing";
}

}  // namespace tallorex
