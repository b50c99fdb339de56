// What the report layouts share in building their rows: the site cell, the selected sites, and
// the site rows computed on several threads and written in list order.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "core/report/site_icons.h"

namespace tallorex::layout {

inline void WriteSiteCell(ReportGrid& grid, const ReportSite& site, int row) {
  grid.SetText(row, 0, site.name);
  grid.SetImage(row, 0, SiteIconIndex(site.loggerType));
  grid.SetItemData(row, 0, &site);
}

inline void PrepareGrid(ReportGrid& grid, int rows, int columns) {
  grid.Clear();
  grid.SetFixedRowCount(1);
  grid.Resize(rows, columns);
}

inline void Notify(const std::function<void()>& hook) {
  if (hook) hook();
}

// The quotient's cell, or a missing figure where the divisor is zero.
inline ReportValue NumberOrZeroDivisor(bool divisorIsZero, double quotient) {
  return divisorIsZero ? ReportValue::Missing(NoValueReason::kZeroDivisor)
                       : ReportValue::Number(quotient);
}

inline std::vector<const ReportSite*> SelectedSites(const SiteList& sites) {
  std::vector<const ReportSite*> selected;
  for (const ReportSite& site : sites.entries()) {
    if (site.selected) selected.push_back(&site);
  }
  return selected;
}

// The figures of every selected site, in list order, computed on up to as many threads as the
// source allows (the calling thread among them). An exception of a row is raised again here, that
// of the first such row in list order.
template <typename Compute,
          typename Figures = std::invoke_result_t<Compute&, const ReportSite&, ChannelSource&>>
std::vector<Figures> ComputeRows(const std::vector<const ReportSite*>& sites, ChannelSource& source,
                                 Compute compute, const LayoutProgress& progress) {
  std::vector<Figures> rows = platform::PreparedVector<Figures>(sites.size());
  std::vector<std::exception_ptr> errors(sites.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stopped{false};
  // Whether rows may still be begun: not once the report was stopped, by the building thread's
  // report or by the stop asked from outside.
  auto mayBegin = [&] {
    return !stopped.load() && !(progress.stopAsked != nullptr && progress.stopAsked->load());
  };
  if (progress.rowsDone != nullptr) progress.rowsDone->store(0);
  auto computeRow = [&](std::size_t i) {
    try {
      rows[i] = compute(*sites[i], source);
      rows[i].computed = true;
    } catch (...) {
      errors[i] = std::current_exception();
    }
    ++done;
    if (progress.rowsDone != nullptr) progress.rowsDone->fetch_add(1);
  };
  const std::size_t threads =
      std::min(sites.size(), static_cast<std::size_t>(std::max(1, source.ConcurrentCalls())));
  // With more threads than may compute, each computes only while it holds a slot and gives it
  // back whenever it waits for a file.
  const int computing = std::max(1, source.ComputingCalls());
  std::optional<platform::ComputeSlots> slots;
  if (static_cast<std::size_t>(computing) < threads) slots.emplace(computing);
  platform::ComputeSlots* const shared = slots ? &*slots : nullptr;
  // Helper threads still taking rows; each says when it has none left.
  std::mutex helpersMutex;
  std::condition_variable helperEnded;
  std::size_t helpersRunning = threads > 0 ? threads - 1 : 0;
  auto work = [&] {
    {
      platform::ScopedComputeSlot slot(shared);
      for (std::size_t i = next++; i < sites.size() && mayBegin(); i = next++) computeRow(i);
    }
    std::lock_guard lock(helpersMutex);
    --helpersRunning;
    helperEnded.notify_all();
  };
  // The building thread takes rows too and reports after each of its own.
  auto workAndReport = [&] {
    platform::ScopedComputeSlot slot(shared);
    for (std::size_t i = next++; i < sites.size() && mayBegin(); i = next++) {
      computeRow(i);
      if (progress.rowsComputed && !progress.rowsComputed(done.load(), sites.size()))
        stopped = true;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    workAndReport();
    // The last rows under way on the other threads: the building thread goes on reporting while
    // it waits for them, so that a window stays responsive to the end (on a slow file server one
    // row can take seconds), and a stop asked meanwhile still stops the rows not yet begun.
    if (progress.rowsComputed) {
      std::unique_lock lock(helpersMutex);
      while (helpersRunning > 0) {
        if (helperEnded.wait_for(lock, std::chrono::milliseconds(15),
                                 [&] { return helpersRunning == 0; }))
          break;
        lock.unlock();
        // Also once stopped: the rows begun before the stop are still being finished.
        if (!progress.rowsComputed(done.load(), sites.size())) stopped = true;
        lock.lock();
      }
    }
  }
  if (progress.rowsComputed && !stopped) progress.rowsComputed(done.load(), sites.size());
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return rows;
}

// The rows a build computed, in list order with their sites: all of them unless it was stopped,
// and then not always a prefix of the list, as rows are computed on several threads.
template <typename Figures>
std::vector<std::pair<const ReportSite*, Figures*>> ComputedRows(
    const std::vector<const ReportSite*>& sites, std::vector<Figures>& figures) {
  std::vector<std::pair<const ReportSite*, Figures*>> rows;
  for (std::size_t i = 0; i < sites.size(); ++i)
    if (figures[i].computed) rows.emplace_back(sites[i], &figures[i]);
  return rows;
}

}  // namespace tallorex::layout
