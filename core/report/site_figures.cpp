// Channel choice, qualifying samples, averages and the night window of a site.
#include "core/report/site_figures.h"

#include <algorithm>
#include <array>

#include "core/base/calendar.h"
#include "core/engine/site_list.h"
#include "core/report/report_layouts.h"

namespace tallorex {

namespace {

// Adds the qualifying samples of positions [first, end) in position order. The sum is taken
// by value and kept in locals, so that the loop does not store it on every sample.
QualifyingSum AddQualifying(const ChannelSeries& series, std::size_t first, std::size_t end,
                            QualifyingSum total) {
  end = std::min(end, FlaggedCount(series));
  double sum = total.sum;
  long long count = total.count;
  for (std::size_t i = first; i < end; ++i) {
    if (!ReadingCounts(series.flags[i])) continue;
    sum += series.values[i];
    ++count;
  }
  return {sum, count};
}

// A stretch of times of day, in seconds from 00:00, both ends included.
struct DayStretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// The times of day whose samples InNightWindow takes on a grid of `interval` seconds: at most
// two stretches within the day, in time order and apart, or the whole day.
struct NightTimesOfDay {
  std::array<DayStretch, 2> parts{};
  int count = 0;
  bool wholeDay = false;
};

NightTimesOfDay NightTimes(const ReportSite& site, std::int64_t interval) {
  NightTimesOfDay times;
  if (site.nightWindowStart == site.nightWindowEnd) {
    times.wholeDay = true;
    return times;
  }
  const std::int64_t lastSecond = kSecondsPerDay - 1;
  auto add = [&](std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, lastSecond);
    if (from > to) return;
    if (times.count > 0 && from <= times.parts[0].to + 1) {
      times.parts[0].to = std::max(times.parts[0].to, to);
      return;
    }
    times.parts[static_cast<std::size_t>(times.count++)] = {from, to};
  };
  // The same bounds as InNightWindow: it starts one interval after its start time.
  const std::int64_t start = static_cast<std::int64_t>(site.nightWindowStart) + interval;
  const std::int64_t end = site.nightWindowEnd;
  if (start < end) {
    add(start, end);
  } else {
    add(0, end);
    add(start, lastSecond);
  }
  times.wholeDay = times.count == 1 && times.parts[0].from == 0 && times.parts[0].to == lastSecond;
  return times;
}

// Whether the positions of a series can be found day by day from its start and interval: an
// interval of at most a day (so that there are no more days than samples) and times far from
// the ends of the 64-bit range, where SampleTime would wrap.
bool WalksByDay(const ChannelSeries& series) {
  constexpr std::int64_t kStartLimit = std::int64_t{1} << 61;
  constexpr std::int64_t kEndLimit = std::int64_t{1} << 62;
  const std::int64_t interval = series.interval;
  if (interval <= 0 || interval > kSecondsPerDay || series.empty()) return false;
  if (series.start < -kStartLimit || series.start > kStartLimit) return false;
  const auto steps = static_cast<std::int64_t>(series.count() - 1);
  return steps <= (kEndLimit - series.start) / interval;
}

// Calls visit(first, end) for the runs of positions [first, end) whose samples lie in the
// night window, in position order: the night average visits only those, not every sample of
// the period with its time of day.
template <typename Visit>
void ForEachNightRun(const ChannelSeries& series, const ReportSite& site, Visit visit) {
  if (series.empty()) return;
  if (!WalksByDay(series)) {
    for (std::size_t i = 0; i < series.count(); ++i)
      if (InNightWindow(site, series.interval, SampleTime(series, i))) visit(i, i + 1);
    return;
  }
  const NightTimesOfDay times = NightTimes(site, series.interval);
  if (times.wholeDay) {
    visit(0, series.count());
    return;
  }
  const std::int64_t interval = series.interval;
  const auto lastIndex = static_cast<std::int64_t>(series.count() - 1);
  const std::int64_t lastTime = SampleTime(series, series.count() - 1);
  for (std::int64_t day = StartOfDay(series.start); day <= lastTime; day += kSecondsPerDay) {
    for (int part = 0; part < times.count; ++part) {
      const DayStretch& stretch = times.parts[static_cast<std::size_t>(part)];
      const std::int64_t first =
          std::max<std::int64_t>(0, CeilDiv(day + stretch.from - series.start, interval));
      const std::int64_t last =
          std::min(lastIndex, FloorDiv(day + stretch.to - series.start, interval));
      if (first <= last)
        visit(static_cast<std::size_t>(first), static_cast<std::size_t>(last) + 1);
    }
  }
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

QualifyingSum SumQualifying(const ChannelSeries& series) {
  return AddQualifying(series, 0, series.count(), {});
}

double PeriodAverage(const ChannelSeries& series) {
  return SumQualifying(series).Average();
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
  QualifyingSum night;
  ForEachNightRun(series, site, [&](std::size_t first, std::size_t end) {
    night = AddQualifying(series, first, end, night);
  });
  return night.Average();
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
