// The night-flow trend report: per site the minimum night flow of each night of the period, the
// rise of the nightly minimum over its baseline, the watch of a jump on the latest night, and how
// complete the data are; rising sites first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"

namespace tallorex {

class ChannelSource;
class SiteList;
class WordFile;

namespace night_trend {
// Nights a trend is computed over: enough for a baseline and a rise, few enough for a grid.
inline constexpr int kMinNights = 7;
inline constexpr int kMaxNights = 62;
// l/s to m3/day.
inline constexpr double kLitresPerSecondToCubicMetresPerDay = 86.4;

inline constexpr int kKindNameItem = 950;
inline constexpr int kSiteHeaderItem = 951;
inline constexpr int kFirstFigureHeaderItem = 952;  // 952..959 over the columns after the nights
inline constexpr int kFigureColumns = 8;
inline constexpr int kSitesLabelItem = 960;
inline constexpr int kRisingLabelItem = 961;
inline constexpr int kWatchLabelItem = 962;
inline constexpr int kRiseLabelItem = 963;        // total rise of the rising sites, l/s
inline constexpr int kRiseVolumeLabelItem = 964;  // the same in m3/day
inline constexpr int kPeriodRefusedItem = 965;    // %d %d: the limits, %d: the nights asked for
inline constexpr int kNoDatesRefusedItem = 966;
inline constexpr int kTooFewReadingsItem = 967;

// The columns of a trend over `nights` nights: the site, one per night, then the figures.
struct Columns {
  int nights = 0;
  int firstNight() const { return 1; }
  int baseline() const { return 1 + nights; }
  int latest() const { return baseline() + 1; }
  int rise() const { return baseline() + 2; }
  int risePercent() const { return baseline() + 3; }
  int perProperty() const { return baseline() + 4; }
  int readings() const { return baseline() + 5; }
  int watchSince() const { return baseline() + 6; }
  int risingSince() const { return baseline() + 7; }
  int count() const { return risingSince() + 1; }
};
}  // namespace night_trend

// The nights from `firstDay` to `lastDay` (00:00 of each, either order), or why a trend over
// them is refused: fewer than 7 or more than 62 nights, in the words of the word set.
Result<int> TrendNights(std::int64_t firstDay, std::int64_t lastDay, const WordFile& words);

// Replaces the grid's contents with the night-flow trend of the selected sites over the source's
// report days: the header row, one row per site (rising first, unless options.keepSiteOrder),
// the labels row and the totals row. Each site's flow channel is read once; for a night window
// over midnight from the day before the first day, so that the first night is whole. A period the
// trend does not take leaves the refusal alone in the grid and in the result.
ReportBuildResult BuildNightTrend(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                  const WordFile& words, const ReportOptions& options,
                                  const LayoutProgress& progress = {});

// Sorts the site rows (between the fixed rows and the first row without a site: the labels and
// totals rows stay where they are) by the values of `column`: numbers and counts by value, texts
// by text, missing figures last in either direction; equal rows keep their order. Each row keeps
// its cells and notes. Sorting by a column the grid lacks does nothing.
void SortReportRows(ReportGrid& grid, int column, bool descending);

}  // namespace tallorex
