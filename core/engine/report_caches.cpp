// The per-report caches of the channel engine.
#include "engine/report_caches.h"

#include "datastore/guarded_file.h"
#include "datastore/indexed_database.h"
#include "engine/record_versions.h"

namespace tallorex {

ReportCaches::ReportCaches(std::shared_ptr<const DatabaseImage> database)
    : database_(std::move(database)) {}

ReportCaches::~ReportCaches() = default;

bool ReportCaches::LoggerRecordReadable(const IndexedDatabase& database,
                                        const std::string& siteName,
                                        const LoggerRecordDefaults& defaults) {
  {
    std::lock_guard lock(mutex_);
    auto it = loggerRecords_.find(siteName);
    if (it != loggerRecords_.end()) return it->second;
  }
  std::call_once(databaseTaken_, [&] {
    if (!database_) database_ = std::make_shared<const DatabaseImage>(database);
  });
  bool readable = false;
  try {
    Bytes record;
    readable = ReadLoggerRecord(*database_, siteName, record, defaults) == 0;
  } catch (const FileError&) {
    readable = false;
  }
  std::lock_guard lock(mutex_);
  return loggerRecords_.emplace(siteName, readable).first->second;
}

FillSettings ReportCaches::FillSettingsOf(std::uint16_t settingsNumber,
                                          const std::function<FillSettings()>& read) {
  {
    std::lock_guard lock(mutex_);
    auto it = fillSettings_.find(settingsNumber);
    if (it != fillSettings_.end()) return it->second;
  }
  const FillSettings fill = read();
  std::lock_guard lock(mutex_);
  return fillSettings_.emplace(settingsNumber, fill).first->second;
}

}  // namespace tallorex
