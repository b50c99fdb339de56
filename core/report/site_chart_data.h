// What the site chart shows of one site over a report's period. The flow chart is read through
// the same channel source as the layouts and its figures come from the layouts' own functions,
// so the chart's night average is the one in the site's report row; the trend chart is drawn
// from the night-flow trend row's own notes, so it shows the figures of the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/date_text.h"
#include "core/engine/channel_series.h"
#include "core/report/night_trend.h"
#include "core/report/report_grid.h"
#include "core/report/site_figures.h"

namespace tallorex {

struct SiteChartData {
  const ReportSite* site = nullptr;
  SiteChannels channels;
  // The samples of the flow channel and of the last-reading channels over the period; empty
  // where the site has no such channel or no data.
  ChannelSeries flow;
  ChannelSeries lastReadings[kLastReadingChannels];
  double referenceFlow = 0;
  // None where the report row shows no value (no flow samples at all).
  std::optional<double> periodAverage;
  std::optional<double> nightAverage;
  // Why the row shows no flow figures, where it shows none: the reason of its placeholders.
  std::optional<MissingFigure> noFlow;
  // The report's days as [start, end): 00:00 of the first day to 24:00 of the last.
  std::int64_t periodStart = 0;
  std::int64_t periodEnd = 0;
  std::vector<TimeSpan> nightSpans;

  bool hasData() const { return !flow.empty(); }
};

// Reads the chart of a site over the days from `startDate` to `endDate` (00:00 of each): one
// Period call per channel the layouts read, nothing kept from earlier calls.
SiteChartData ReadSiteChart(ChannelSource& source, const ReportSite& site, std::int64_t startDate,
                            std::int64_t endDate);

// A run of consecutive sample positions [first, end) that are all readings (flag word 0) or
// all not.
struct SampleRun {
  std::size_t first = 0;
  std::size_t end = 0;
  bool reading = true;
  bool operator==(const SampleRun&) const = default;
};
// The series cut into runs of readings and of flagged positions, in order. A position without
// its flag word counts as flagged.
std::vector<SampleRun> SampleRuns(const ChannelSeries& series);

// The steps of a value axis: round steps of 1, 2, 2.5 and 5 times a power of ten, about five of
// them, from a multiple of the step at or below the lowest value to one at or above the highest.
// A range of one value, or none finite, is widened around it.
struct AxisTicks {
  double low = 0;
  double high = 1;
  double step = 1;
  int decimals = 0;  // as many as the step needs

  // The values of the ticks from low to high.
  std::vector<double> Values() const;
  // A tick's text with the axis's decimals, a '.' whatever the locale; never "-0".
  std::string Text(double value) const;
};
AxisTicks RoundTicks(double low, double high);

// Every how many slots of `slotWidth` a label of `labelWidth` can go without overlapping the
// next: 1 when each slot holds one.
int LabelStride(double slotWidth, double labelWidth);

// A figure as a legend says it: up to three decimals, trailing zeros dropped ("0.5", "20").
std::string ShortNumber(double value);

// Consecutive nights [first, end) that all have a value.
struct NightRun {
  std::size_t first = 0;
  std::size_t end = 0;
  bool operator==(const NightRun&) const = default;
};

// What the chart of a night-flow trend row shows: its nightly minimums as points over the nights
// of the period, a night without a value as a gap; the baseline and the band of the rise
// thresholds above it; the night the site is rising since and the night it is on watch since.
struct TrendChartData {
  const ReportSite* site = nullptr;
  // 00:00 of the date the first night ends on; night k ends on the k-th date after it.
  std::int64_t firstNight = 0;
  std::vector<std::optional<double>> nightly;  // l/s, one per night
  std::vector<NightRun> runs;                  // the nights with values, joined where adjacent
  std::vector<std::size_t> gaps;               // the nights without a value
  std::optional<double> baseline;              // of the rise
  // The band from the baseline to the lowest value exceeding it by the thresholds.
  std::optional<double> bandTop;
  RiseThresholds thresholds;
  std::optional<std::size_t> risingSince;
  std::optional<std::size_t> watchSince;
  std::optional<double> watchBaseline;  // what the watch night was judged against
  std::optional<double> watchLevel;     // the lowest value that put it on watch
  AxisTicks flow;                       // the l/s axis over everything drawn, 0 included

  std::size_t nights() const { return nightly.size(); }
  bool hasValues() const { return !runs.empty(); }
  std::int64_t NightDate(std::size_t night) const;
  // The date of a night in the configured style, as the report's night columns head it.
  std::string NightLabel(std::size_t night, DateStyle style) const;
  // Nights from the one the site is rising since on, which the chart draws as risen.
  bool Risen(std::size_t night) const { return risingSince && night >= *risingSince; }
};

// The chart of a trend row from its notes: `firstNight` is 00:00 of the report's first day, the
// date its first night column stands for, and the chart spans at least `periodNights` nights
// (a row of a site without a flow channel has no nightly values at all). A row without nightly
// values charts no point; a row without a trend has no baseline and no marks.
TrendChartData TrendChart(const RowNotes& notes, const ReportSite* site, std::int64_t firstNight,
                          std::size_t periodNights = 0);

}  // namespace tallorex
