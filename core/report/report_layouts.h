// The two report layouts, flow summary and daily balance, computed from the selected sites of
// the site list and their channel data into a ReportGrid.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/base/calendar.h"
#include "core/base/result.h"
#include "core/report/report_grid.h"
#include "core/report/report_kind.h"
#include "core/report/night_trend.h"

namespace tallorex {

class ChannelSource;
class SiteList;
class WordFile;

namespace flow_summary {
inline constexpr int kColumns = 9;
inline constexpr int kHeaderItem = 808;       // column c shows item 808 + c
inline constexpr int kLabelsFirstItem = 817;  // 817..820 over columns 0..3
inline constexpr int kLabelsRatioItem = 821;  // over column 6
inline constexpr int kLabelsRatioColumn = 6;
inline constexpr int kColouredLabelColumns = 7;  // columns 0..6 of the labels row
// Litres per hour for one cubic metre per year (1000 / 8760).
inline constexpr double kCubicMetresPerYearToLitresPerHour = 0.11415525114155252;
inline constexpr double kSecondsPerHour = 3600;
inline constexpr int kLitresPerHourPerProperty1 = 5;
inline constexpr double kShareOfVolume3 = 0.7;
inline constexpr double kShareOfVolume2 = 0.3;
}  // namespace flow_summary

namespace daily_balance {
inline constexpr int kColumns = 7;
inline constexpr int kSiteHeaderItem = 808;                    // column 0
inline constexpr int kFirstHeaderItem = 822;                   // columns 1..6 show items 822..827
inline constexpr double kDaysPerYearReciprocal = 0.002739726;  // one 365th
inline constexpr int kLitresPerDayPerProperty1 = 400;
inline constexpr double kCubicMetresPerLitre = 0.001;
inline constexpr double kLitresPerSecondToCubicMetresPerDay = 86.4;
}  // namespace daily_balance

// Optional observers of a build: the window shows the headers before the rows are computed and
// a wait cursor while they are.
struct LayoutProgress {
  std::function<void()> headersWritten;  // header (and labels) rows are in place
  std::function<void()> rowsWritten;     // every row, totals included, is in place
  // Called on the building thread as site rows are computed, with the rows done and the rows
  // selected. Returning false stops the report: the grid then holds only the rows computed, and
  // the totals row counts and sums only those.
  std::function<bool(std::size_t done, std::size_t total)> rowsComputed;
  // Set from any thread to stop the report at once: no thread begins a row once it is set (the
  // rows under way are finished), and the report then ends as when rowsComputed returns false.
  // A window sets it as soon as the user stops, even while its own thread is inside a row.
  const std::atomic<bool>* stopAsked = nullptr;
  // Set to 0 when the rows are begun and counted up by every thread as each of its rows is
  // done, for a window to show between the reports of the building thread.
  std::atomic<std::size_t>* rowsDone = nullptr;
};

// What a build put into the grid: the site rows computed out of the sites selected. Fewer rows
// than sites only when the build was stopped.
struct ReportBuildResult {
  ReportBuildResult() = default;
  ReportBuildResult(std::size_t computed, std::size_t selected,
                    std::optional<Failure> refusal = std::nullopt)
      : sitesComputed(computed), sitesSelected(selected), refused(std::move(refusal)) {}

  std::size_t sitesComputed = 0;
  std::size_t sitesSelected = 0;
  // Why a report could not be built at all (a period the layout does not take), in the words
  // of the word set; the grid then holds that text alone.
  std::optional<Failure> refused;
  bool stopped() const { return sitesComputed < sitesSelected; }
};

// The three sums of the flow summary's totals row.
struct ReportTotals {
  double referenceFlow = 0;
  double periodAverage = 0;
  double difference = 0;
};

// Replaces the grid's contents with the flow summary of the sites whose `selected` flag is set:
// the header row, one row per site in list order, the labels row and the totals row. Site rows
// keep the address of their list entry in column 0.
ReportBuildResult BuildFlowSummary(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                      const WordFile& words, const LayoutProgress& progress = {});

// Replaces the grid's contents with the daily balance of the selected sites: the header row and
// one row per site.
ReportBuildResult BuildDailyBalance(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                       const WordFile& words, const LayoutProgress& progress = {});

// What a report may be told beyond its kind and sites.
struct ReportOptions {
  RiseThresholds rise;         // the night-flow trend's rise thresholds
  bool keepSiteOrder = false;  // the night-flow trend's rows in site-list order, not by rise
  bool completenessColumn = false;  // the suite reports get a last column "Readings (%)"
  DateStyle dateStyle = DateStyle::kDayMonthYear;  // of the dates a report shows
};

// The header of the suite reports' "Readings (%)" column, in this program's own word set.
inline constexpr int kReadingsColumnItem = 937;

// Adds "Readings (%)" as the grid's last column: its header, the ReadingsPercentValue of each
// site row's notes and, on `totalsRow`, the share of all site rows' positions together (missing
// when no row has a flow channel); the other rows empty.
void AppendReadingsColumn(ReportGrid& grid, const WordFile& words, std::optional<int> totalsRow);

// The grid as a workbook takes it: a suite report (flow summary, daily balance) always with
// "Readings (%)" as its last column, added where the grid was built without it; other kinds as
// they are.
ReportGrid WorkbookGrid(ReportKind kind, const ReportGrid& grid, const WordFile& words);

// Builds the layout of the given kind.
ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                 const WordFile& words, const LayoutProgress& progress = {});
ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites,
                              ChannelSource& source, const WordFile& words,
                              const ReportOptions& options, const LayoutProgress& progress = {});

}  // namespace tallorex
