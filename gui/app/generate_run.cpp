// The desktop program's Generate on the installation's files.
#include "gui/app/generate_run.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/installation/installation.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// Word-file items of the progress texts (this program's own set).
constexpr int kComputingItem = 856;
constexpr int kReadingFileServerItem = 1010;
constexpr int kReadingDiskItem = 1011;
constexpr int kComputingOnItem = 1012;
constexpr int kStoppingItem = 1013;
constexpr int kEventsMilliseconds = 20;

}  // namespace

GenerateRun::GenerateRun(const Installation& installation, const WordFile& words,
                         ReportContext context, const SiteList& sites, int threads,
                         std::function<void(const QString&)> show, double slowSeconds)
    : words_(words),
      threads_(installation.ThreadsForReports(threads)),
      context_(std::move(context)),
      stored_(context_),
      answering_(stored_, [this] { Idle(); }),
      meter_(context_.files, threads_),
      show_(std::move(show)),
      slowSeconds_(slowSeconds) {
  context_.threads = threads_.threads;
  context_.ioThreads = threads_.ioThreads;
  for (const ReportSite& site : sites.entries())
    if (site.selected) ++total_;
}

QString GenerateRun::ProgressText(std::size_t done, std::size_t total) {
  const QString n = QString::number(done), m = QString::number(total);
  // After a stop only the rows begun are left, which the judgement below cannot tell.
  if (stopping_) return WordTextWith(words_, kStoppingItem, {n, m});
  const std::optional<ReportActivity> activity = meter_.Look(done, total);
  if (!activity || meter_.elapsed() < slowSeconds_)
    return WordTextWith(words_, kComputingItem, {n, m});
  switch (*activity) {
    case ReportActivity::kReadingFileServer:
      return WordTextWith(words_, kReadingFileServerItem, {n, m});
    case ReportActivity::kReadingDisk:
      return WordTextWith(words_, kReadingDiskItem, {n, m});
    case ReportActivity::kComputing:
      break;
  }
  return WordTextWith(words_, kComputingOnItem, {QString::number(threads_.threads), n, m});
}

void GenerateRun::Progress(std::size_t done, std::size_t total) {
  done_ = done;
  total_ = total;
  answering_.Answer();
}

void GenerateRun::Stopping() {
  if (stopping_) return;
  stopping_ = true;
  ShowProgress();
}

void GenerateRun::ShowProgress() {
  const QString text = ProgressText(std::max(done_, rowsDone_.load()), total_);
  if (text != shown_ && show_) show_(text);
  shown_ = text;
}

void GenerateRun::Idle() {
  // Repaints, the clock, and the Escape key and Stop button; the commands that could start
  // another report or change the selection are disabled meanwhile.
  ShowProgress();
  QCoreApplication::processEvents(QEventLoop::AllEvents, kEventsMilliseconds);
}

}  // namespace tallorex::gui
