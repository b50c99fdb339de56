// Where the time of a report under way goes, as a front end tells the user: into computing, or
// into waiting for the files of a local disk or of a file server. Judged from the time the
// report's rows spent in file operations against the time they were under way.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "core/engine/report_context.h"

namespace tallorex {

namespace platform {
class FileAccess;
}

enum class ReportActivity { kComputing, kReadingDisk, kReadingFileServer };

class ReportActivityMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // `files`: the report's file access, whose timing this starts (nullptr: nothing can be told);
  // `threads`: the report's threads, whose I/O threads are the rows under way at once.
  ReportActivityMeter(platform::FileAccess* files, const ReportThreads& threads);

  // Seconds since the meter was made.
  double elapsed() const;

  // Where the time went, with `done` of `total` rows computed: judged once `kSpan` has passed
  // since the start or the last judgement, over that span; nothing before the first judgement
  // and without a file access.
  std::optional<ReportActivity> Look(std::size_t done, std::size_t total);
  // The same at a given moment, for a caller that keeps the clock itself.
  std::optional<ReportActivity> LookAt(Clock::time_point now, std::size_t done, std::size_t total);

  // When more than this share of the rows' time goes into file operations, the report is held
  // up by its files rather than by the processors.
  static constexpr double kReadingShare = 0.5;
  static constexpr std::chrono::milliseconds kSpan{500};

 private:
  platform::FileAccess* files_;
  ReportThreads threads_;
  Clock::time_point started_;
  Clock::time_point judged_;  // the start of the span being measured
  double judgedSeconds_ = 0;  // the operation seconds at that moment
  std::optional<ReportActivity> activity_;
};

}  // namespace tallorex
