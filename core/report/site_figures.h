// The figures of one site that both the report layouts and the site chart take from its channel
// data: which channels count, which samples qualify, the period and night averages and where the
// night window lies. One definition, so that a chart shows exactly what a report row computed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/report/report_grid.h"

namespace tallorex {

inline constexpr int kLastReadingChannels = 2;

// The channels of a site a report reads: the first flow channel and the first two last-reading
// channels; -1 where the site has none.
struct SiteChannels {
  int flow = -1;
  int lastReading[kLastReadingChannels] = {-1, -1};
};
SiteChannels ChooseChannels(const ReportSite& site);

// Why a site's flow figures are missing when its flow series is empty: no flow channel, or the
// reason the engine gave with its failure (no data set in the period when it gave none).
MissingFigure WhyNoFlow(const SiteChannels& channels, const ChannelSeries& flow);

// Sample i counts towards an average: its flag word has neither of the usable-mask bits. A
// sample without its flag word is taken as one without a usable reading. Inline, as every
// loop over a period's samples asks it of each.
inline bool SampleQualifies(const ChannelSeries& series, std::size_t i) {
  return i < series.flags.size() && ReadingCounts(series.flags[i]);
}
// The positions that hold both a value and a flag word: no sample beyond them qualifies, so a
// loop over them asks ReadingCounts of the flag word alone.
inline std::size_t FlaggedCount(const ChannelSeries& series) {
  return std::min(series.values.size(), series.flags.size());
}

// Suite time of sample i. Unsigned arithmetic, so that absurd intervals wrap instead of
// overflowing.
std::int64_t SampleTime(const ChannelSeries& series, std::size_t i);

// A sample at `sampleTime` on a grid of `interval` seconds falls in the site's night window.
// The window starts one interval after its start time, since a sample stands for the interval
// that ends at it; equal start and end times make every sample a night sample.
bool InNightWindow(const ReportSite& site, std::int64_t interval, std::int64_t sampleTime);

// The stored figures are 32-bit integers and the figures built from them were computed in
// 32-bit arithmetic; wrapping keeps those results for out-of-range records without
// overflowing.
inline std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The net night flow per property (l/prop/h) of a night flow (l/s): the flow less the site's
// legitimate night use, shared among its properties. None when its property counts add up
// to 0.
std::optional<double> NightFlowPerProperty(const ReportSite& site, double nightFlow);

// The sum of a series' qualifying samples, added in position order, and how many there are.
struct QualifyingSum {
  double sum = 0;
  long long count = 0;

  // sum / count; 0 when none qualifies.
  double Average() const { return count == 0 ? 0.0 : sum / static_cast<double>(count); }
};
QualifyingSum SumQualifying(const ChannelSeries& series);

// Average of the qualifying samples; 0 when none qualifies.
double PeriodAverage(const ChannelSeries& series);
// Average of the qualifying samples inside the night window; 0 when none qualifies.
double NightAverage(const ChannelSeries& series, const ReportSite& site);

// A stretch of suite time [start, end).
struct TimeSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const TimeSpan&) const = default;
};

// The stretches of [from, to) that the night window covers on every day, in time order: the
// flow its night samples stand for. A window running past midnight gives two stretches a day
// where it is cut by `from` or `to`; equal start and end times cover all of [from, to).
std::vector<TimeSpan> NightWindowSpans(const ReportSite& site, std::int64_t from, std::int64_t to);

}  // namespace tallorex
