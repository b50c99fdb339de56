// Channel choice, qualifying samples, averages and the night window of a site.
#include "core/report/site_figures.h"

#include <algorithm>

#include "core/base/calendar.h"
#include "core/engine/site_list.h"
#include "core/report/report_layouts.h"

namespace tallorex {

namespace {

double AverageOf(double sum, long long count) {
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

}  // namespace

MissingFigure WhyNoFlow(const SiteChannels& channels, const ChannelSeries& flow) {
  if (channels.flow < 0) return {NoValueReason::kNoFlowChannel, {}};
  MissingFigure why{NoValueReason::kNoDataSetInPeriod, flow.missing};
  switch (flow.missingReason) {
    case MissingReason::kNoFlowChannel:
      why.reason = NoValueReason::kNoFlowChannel;
      break;
    case MissingReason::kSetFailedChecks:
      why.reason = NoValueReason::kSetFailedChecks;
      break;
    case MissingReason::kFileUnreadable:
      why.reason = NoValueReason::kFileUnreadable;
      break;
    case MissingReason::kNone:
    case MissingReason::kNoDataSetInPeriod:
      break;
  }
  return why;
}

SiteChannels ChooseChannels(const ReportSite& site) {
  SiteChannels chosen;
  int lastReadings = 0;
  for (int channel = 0; channel < kChannelCount; ++channel) {
    std::int16_t kind = site.channelKinds[channel];
    if (kind == kFlowChannelKind && chosen.flow < 0) {
      chosen.flow = channel;
    } else if (kind == kLastReadingChannelKind && lastReadings < kLastReadingChannels) {
      chosen.lastReading[lastReadings++] = channel;
    }
  }
  return chosen;
}

bool SampleQualifies(const ChannelSeries& series, std::size_t i) {
  if (i >= series.flags.size()) return false;
  return ReadingCounts(series.flags[i]);
}

std::int64_t SampleTime(const ChannelSeries& series, std::size_t i) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(series.start) +
                                   static_cast<std::uint64_t>(i) *
                                       static_cast<std::uint64_t>(series.interval));
}

bool InNightWindow(const ReportSite& site, std::int64_t interval, std::int64_t sampleTime) {
  if (site.nightWindowStart == site.nightWindowEnd) return true;
  const std::int64_t start = static_cast<std::int64_t>(site.nightWindowStart) + interval;
  const std::int64_t end = site.nightWindowEnd;
  const std::int64_t timeOfDay = SecondsIntoDay(sampleTime);
  return start < end ? (timeOfDay >= start && timeOfDay <= end)
                     : (timeOfDay >= start || timeOfDay <= end);
}

double PeriodAverage(const ChannelSeries& series) {
  double sum = 0;
  long long count = 0;
  for (std::size_t i = 0; i < series.count(); ++i) {
    if (!SampleQualifies(series, i)) continue;
    sum += series.values[i];
    ++count;
  }
  return AverageOf(sum, count);
}

std::optional<double> NightFlowPerProperty(const ReportSite& site, double nightFlow) {
  using namespace flow_summary;
  const std::int32_t properties = Wrap32(static_cast<std::int64_t>(site.propertyCount1) +
                                         site.propertyCount2 + site.propertyCount3);
  if (properties == 0) return std::nullopt;
  const std::int32_t property1Use =
      Wrap32(static_cast<std::int64_t>(kLitresPerHourPerProperty1) * site.propertyCount1);
  const double legitimateUse =
      site.exceptionalNightUse +
      kShareOfVolume3 * site.annualVolume3 * kCubicMetresPerYearToLitresPerHour +
      kShareOfVolume2 * site.annualVolume2 * kCubicMetresPerYearToLitresPerHour + property1Use;
  return (nightFlow * kSecondsPerHour - legitimateUse) / properties;
}

double NightAverage(const ChannelSeries& series, const ReportSite& site) {
  double sum = 0;
  long long count = 0;
  for (std::size_t i = 0; i < series.count(); ++i) {
    if (!SampleQualifies(series, i)) continue;
    if (!InNightWindow(site, series.interval, SampleTime(series, i))) continue;
    sum += series.values[i];
    ++count;
  }
  return AverageOf(sum, count);
}

std::vector<TimeSpan> NightWindowSpans(const ReportSite& site, std::int64_t from, std::int64_t to) {
  std::vector<TimeSpan> spans;
  if (to <= from) return spans;
  if (site.nightWindowStart == site.nightWindowEnd) {
    spans.push_back({from, to});
    return spans;
  }
  // Times of day outside the day can never match a sample's time of day; they are cut to it.
  const std::int64_t start = std::clamp<std::int64_t>(site.nightWindowStart, 0, kSecondsPerDay);
  const std::int64_t end = std::clamp<std::int64_t>(site.nightWindowEnd, 0, kSecondsPerDay);
  auto add = [&](std::int64_t a, std::int64_t b) {
    a = std::max(a, from);
    b = std::min(b, to);
    if (a < b) spans.push_back({a, b});
  };
  // From the day before `from`, whose window may run past midnight into it.
  for (std::int64_t day = StartOfDay(from) - kSecondsPerDay; day < to; day += kSecondsPerDay) {
    if (start < end) {
      add(day + start, day + end);
    } else {
      add(day + start, day + kSecondsPerDay + end);
    }
  }
  return spans;
}

}  // namespace tallorex
