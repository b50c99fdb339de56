// The per-report caches of the channel engine.
#include "core/engine/report_caches.h"

#include "core/datastore/indexed_database.h"
#include "core/engine/record_versions.h"

namespace tallorex {

ReportCaches::ReportCaches(std::shared_ptr<const DatabaseImage> database)
    : database_(std::move(database)) {}

ReportCaches::~ReportCaches() = default;

Status ReportCaches::LoggerRecordReadable(const IndexedDatabase& database,
                                          const std::string& siteName) {
  // Only the records that do not read are kept: the image notes each record it found sound, so
  // asking again for a readable one is as quick as looking it up here would be, and a report
  // mostly asks once per site. A record that does not read (an I/O error among the reasons) is
  // not read again and tells the same each time.
  {
    std::lock_guard lock(mutex_);
    auto it = unreadableRecords_.find(siteName);
    if (it != unreadableRecords_.end()) return it->second;
  }
  if (!databaseTaken_.done()) {
    platform::ScopedWait wait;
    databaseTaken_.Do([&] {
      if (!database_) database_ = std::make_shared<const DatabaseImage>(database);
    });
  }
  Status readable = CheckLoggerRecord(*database_, siteName);
  if (readable) return readable;
  std::lock_guard lock(mutex_);
  return unreadableRecords_.emplace(siteName, std::move(readable)).first->second;
}

FillSettings ReportCaches::FillSettingsOf(std::uint16_t settingsNumber,
                                          const std::function<FillSettings()>& read) {
  // Read once: rows of many sites ask for the same settings at the same moment, and the others
  // wait for the first one's read rather than reading the file again. A read that throws leaves
  // the settings to the next call.
  std::shared_ptr<FillSettingsSlot> slot;
  {
    std::lock_guard lock(mutex_);
    auto& entry = fillSettings_[settingsNumber];
    if (!entry) entry = std::make_shared<FillSettingsSlot>();
    slot = entry;
  }
  if (!slot->read.done()) {
    platform::ScopedWait wait;
    slot->read.Do([&] { slot->settings = read(); });
  }
  return slot->settings;
}

}  // namespace tallorex
