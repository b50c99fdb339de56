// Building the per-report context of the engine from the suite configuration.
#pragma once

#include <memory>

#include "engine/channel_reader.h"

namespace tallorex {

class SystemConfig;
class WordFile;

// What a logger record built with defaults takes from the configuration and the word files.
LoggerRecordDefaults LoggerDefaultsOf(const SystemConfig& config, const WordFile& words);

// The context of one report over the days from `startDate` to `endDate` (00:00 of each), on
// the open logger database of the configuration's data directory.
ReportContext MakeReportContext(const SystemConfig& config, const WordFile& words,
                                SuiteTime startDate, SuiteTime endDate,
                                std::shared_ptr<IndexedDatabase> loggerDatabase);

}  // namespace tallorex
