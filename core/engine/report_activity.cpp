// The judgement of where a report's time goes.
#include "core/engine/report_activity.h"

#include <algorithm>

#include "core/platform/file_access.h"

namespace tallorex {

ReportActivityMeter::ReportActivityMeter(platform::FileAccess* files, const ReportThreads& threads)
    : files_(files), threads_(threads), started_(Clock::now()), judged_(started_) {
  if (files_ == nullptr) return;
  files_->StartTiming();
  judgedSeconds_ = files_->OperationSeconds();
}

double ReportActivityMeter::elapsed() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

std::optional<ReportActivity> ReportActivityMeter::Look(std::size_t done, std::size_t total) {
  return LookAt(Clock::now(), done, total);
}

std::optional<ReportActivity> ReportActivityMeter::LookAt(Clock::time_point now, std::size_t done,
                                                          std::size_t total) {
  if (files_ == nullptr) return std::nullopt;
  // A shorter span says little: at the start the rows' threads are still being set up.
  if (now - judged_ < kSpan) return activity_;
  const double span = std::chrono::duration<double>(now - judged_).count();
  if (span <= 0) return activity_;
  const double seconds = files_->OperationSeconds();
  // Every row under way is either computing, waiting for a compute slot, or in a file
  // operation; near the end fewer rows than threads are left.
  const std::size_t left = total > done ? total - done : 1;
  const std::size_t rowsAtOnce = std::min<std::size_t>(
      static_cast<std::size_t>(std::max({1, threads_.threads, threads_.ioThreads})), left);
  const double share = (seconds - judgedSeconds_) / (span * static_cast<double>(rowsAtOnce));
  if (share > kReadingShare)
    activity_ =
        threads_.fileServer ? ReportActivity::kReadingFileServer : ReportActivity::kReadingDisk;
  else
    activity_ = ReportActivity::kComputing;
  judged_ = now;
  judgedSeconds_ = seconds;
  return activity_;
}

}  // namespace tallorex
