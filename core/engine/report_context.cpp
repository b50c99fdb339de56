// The engine's view of the suite configuration.
#include "core/engine/report_context.h"

#include <algorithm>
#include <thread>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/report_caches.h"

namespace tallorex {

LoggerRecordDefaults LoggerDefaultsOf(const SystemConfig& config, const WordFile& words) {
  const ConfigurationRecord& record = config.Record();
  LoggerRecordDefaults defaults;
  defaults.defaultLoggerType = record.defaultLoggerType();
  defaults.modeDefault = record.siteByte60Default();
  defaults.defaultSiteText = record.defaultSiteText();
  auto letters = record.defaultLetters();
  defaults.letters = {static_cast<char>(letters[0]), static_cast<char>(letters[1])};
  defaults.volumeUnit = record.volumeUnit();
  defaults.startDirectory = config.StartDirectory();
  SetChannelNames(defaults, words);
  return defaults;
}

int DefaultReportThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int DefaultIoThreads(int threads, double operationSeconds) {
  // A local disk answers in microseconds; a file server in about a millisecond, and then rows
  // waiting for it are cheap while the processors would idle.
  constexpr double kRemoteOperationSeconds = 0.0002;
  constexpr int kRemoteIoThreads = 64;
  return operationSeconds >= kRemoteOperationSeconds ? std::max(threads, kRemoteIoThreads) : threads;
}

ReportContext MakeReportContext(const SystemConfig& config, const WordFile& words,
                                SuiteTime startDate, SuiteTime endDate,
                                std::shared_ptr<IndexedDatabase> loggerDatabase,
                                std::shared_ptr<const DatabaseImage> databaseImage) {
  const ConfigurationRecord& record = config.Record();
  ReportContext context;
  context.dataDirectory = config.DataDirectory();
  context.systemFilesDirectory = config.SystemFilesDirectory();
  context.familyMask = record.dataFileFamilies();
  context.timeOffsetCode = record.timeOffsetCode();
  context.firstPartLength = config.FirstPartLength();
  context.volumeUnit = record.volumeUnit();
  context.startDate = startDate;
  context.endDate = endDate;
  context.loggerDatabase = std::move(loggerDatabase);
  context.loggerDefaults = LoggerDefaultsOf(config, words);
  context.caches = std::make_shared<ReportCaches>(std::move(databaseImage));
  context.threads = DefaultReportThreads();
  return context;
}

}  // namespace tallorex
