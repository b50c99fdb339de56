// Building the per-report context of the engine from the suite configuration.
#pragma once

#include <memory>

#include "core/engine/channel_reader.h"

namespace tallorex {

class DatabaseImage;
class SystemConfig;
class WordFile;

// Rows a report computes at once unless told otherwise: one per processor.
int DefaultReportThreads();
// Whether a data folder whose file operation takes `operationSeconds` answers as a file server
// does (about a millisecond a round trip) rather than as a local disk (microseconds).
bool AnswersAsFileServer(double operationSeconds);
// Rows to keep under way at once when a file operation takes `operationSeconds`: as many as
// compute on a local disk, more on a file server.
int DefaultIoThreads(int threads, double operationSeconds);

// The threads of one report: how many rows compute at once, how many are under way at once
// (most of them waiting for files), and whether the data folder answers as a file server.
struct ReportThreads {
  int threads = 1;
  int ioThreads = 1;
  bool fileServer = false;
};
// `threads` computing (0: DefaultReportThreads()), `ioThreads` under way when given, else
// DefaultIoThreads of the time a file operation takes.
ReportThreads ChooseReportThreads(int threads, int ioThreads, double operationSeconds);

// What a logger record built with defaults takes from the configuration and the word files.
LoggerRecordDefaults LoggerDefaultsOf(const SystemConfig& config, const WordFile& words);

// The context of one report over the days from `startDate` to `endDate` (00:00 of each), on
// the open logger database of the configuration's data directory, with fresh report caches
// and DefaultReportThreads(). `databaseImage`: the image of that database already taken for
// this report (as the one its site list was read from), which the caches then use.
ReportContext MakeReportContext(const SystemConfig& config, const WordFile& words,
                                SuiteTime startDate, SuiteTime endDate,
                                std::shared_ptr<IndexedDatabase> loggerDatabase,
                                std::shared_ptr<const DatabaseImage> databaseImage = nullptr);

}  // namespace tallorex
