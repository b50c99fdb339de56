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

// hardware_concurrency() may return 0 where the number of processors cannot be told; the lower
// bound of 1 still gives a report one computing row.
int DefaultReportThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The limit of 0.2 ms lies between the two cases: 0.001 s counts as a file server, 0.00002 s as a
// local disk, and exactly 0.0002 s as a server.
bool AnswersAsFileServer(double operationSeconds) {
  constexpr double kRemoteOperationSeconds = 0.0002;
  return operationSeconds >= kRemoteOperationSeconds;
}

int DefaultIoThreads(int threads, double operationSeconds) {
  // On a file server rows waiting for it are cheap while the processors would idle.
  constexpr int kRemoteIoThreads = 64;
  // The larger of the two, so that this default is not below the number of computing rows: on a
  // server 8 threads give 64, while 96 stay 96.
  return AnswersAsFileServer(operationSeconds) ? std::max(threads, kRemoteIoThreads) : threads;
}

ReportThreads ChooseReportThreads(int threads, int ioThreads, double operationSeconds) {
  ReportThreads chosen;
  chosen.threads = threads > 0 ? threads : DefaultReportThreads();
  // Uses `chosen.threads`, as the argument may be 0, so the line above has to come first.
  // Arguments 4, 0 and 0.001 s give 4 computing and 64 under way.
  chosen.ioThreads = ioThreads > 0 ? ioThreads : DefaultIoThreads(chosen.threads, operationSeconds);
  chosen.fileServer = AnswersAsFileServer(operationSeconds);
  return chosen;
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
  // New caches for each call keep one report's unreadable records and fill settings from the next.
  // The image may be null: LoggerRecordReadable then takes one from the database it is given.
  context.caches = std::make_shared<ReportCaches>(std::move(databaseImage));
  context.threads = DefaultReportThreads();
  return context;
}

}  // namespace tallorex
