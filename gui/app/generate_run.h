// One Generate of the desktop program: the report's threads chosen for the data folder as the
// report command chooses them (more rows under way than processors on a file server), its
// channel calls made off the window's thread so that the window answers meanwhile, and the
// status bar's progress text, which says where the time goes once a report takes long.
#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/engine/answering_source.h"
#include "core/engine/channel_reader.h"
#include "core/engine/report_activity.h"
#include "core/engine/report_context.h"
#include "core/engine/site_list.h"

namespace tallorex {
class Installation;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

class GenerateRun {
 public:
  // `context`: the report's, from the installation; `sites`: the list whose selected sites the
  // report is made of; `threads`: rows computed at once (0: one
  // per processor); `show` puts a text into the status bar, which says where the time goes once
  // the report has taken `slowSeconds`. The events of the window are
  // handled whenever the report's progress is told and while the window's thread waits.
  GenerateRun(const Installation& installation, const WordFile& words, ReportContext context,
              const SiteList& sites, int threads, std::function<void(const QString&)> show,
              double slowSeconds);

  ChannelSource& source() { return answering_; }
  const ReportThreads& threads() const { return threads_; }

  // After `done` of `total` rows: the status text shown and the window's events handled.
  void Progress(std::size_t done, std::size_t total);
  // What the status bar says after `done` of `total` rows.
  QString ProgressText(std::size_t done, std::size_t total);
  // The user has stopped the report: from now on the status bar says that the rows under way
  // are being finished, the first time at once.
  void Stopping();
  // Counted up by the threads computing rows, so that the text shown between the progress told
  // counts the rows done on every thread.
  std::atomic<std::size_t>& rowsDone() { return rowsDone_; }

 private:
  void Idle();
  void ShowProgress();

  const WordFile& words_;
  ReportThreads threads_;
  ReportContext context_;
  StoredChannelSource stored_;
  AnsweringChannelSource answering_;
  ReportActivityMeter meter_;
  std::function<void(const QString&)> show_;
  double slowSeconds_;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::atomic<std::size_t> rowsDone_{0};
  bool stopping_ = false;
  QString shown_;
};

}  // namespace tallorex::gui
