// What the site chart shows of one site over a report's period. It is read through the same
// channel source as the layouts and its figures come from the layouts' own functions, so the
// chart's night average is the one in the site's report row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/engine/channel_series.h"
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

}  // namespace tallorex
