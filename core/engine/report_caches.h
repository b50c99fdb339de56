// What the channel calls of one report share, so that each directory and shared file is read
// once per report however many rows and threads ask for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/base/once.h"
#include "core/base/result.h"
#include "core/engine/channel_reader.h"
#include "core/platform/file_system.h"

namespace tallorex {

class DatabaseImage;
class IndexedDatabase;

// Built with the report's context and dropped with it; nothing here outlives the report. Safe to
// share between the threads computing the rows.
class ReportCaches {
 public:
  // `database`: the image of the logger database already taken for this report (the one its
  // site list was read from); without one, it is taken when first needed.
  explicit ReportCaches(std::shared_ptr<const DatabaseImage> database = nullptr);
  ~ReportCaches();
  ReportCaches(const ReportCaches&) = delete;
  ReportCaches& operator=(const ReportCaches&) = delete;

  // The listings of the site directories and the status of the paths looked at.
  platform::DirectoryCache& directories() { return directories_; }

  // Whether the site's logger record reads (CheckLoggerRecord), in the image of `database`
  // taken once per report; a record that does not read is found so once per report.
  Status LoggerRecordReadable(const IndexedDatabase& database, const std::string& siteName);

  // The fill settings of a channel settings file, read by `read` for the first call with that
  // settings number.
  FillSettings FillSettingsOf(std::uint16_t settingsNumber,
                              const std::function<FillSettings()>& read);

 private:
  platform::DirectoryCache directories_;
  Once databaseTaken_;  // done once database_ is there
  std::shared_ptr<const DatabaseImage> database_;
  std::mutex mutex_;
  // The sites whose record does not read, and why.
  std::unordered_map<std::string, Status> unreadableRecords_;
  struct FillSettingsSlot {
    Once read;
    FillSettings settings;
  };
  std::map<std::uint16_t, std::shared_ptr<FillSettingsSlot>> fillSettings_;
};

}  // namespace tallorex
