// Night minimums, data completeness, the rise and the watch of a site's night flow.
#include "core/report/night_trend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "core/base/calendar.h"
#include "core/engine/site_list.h"
#include "core/report/site_figures.h"

namespace tallorex {

namespace {

// The stretches of time a night's window covers, in seconds from 00:00 of the night's date,
// both ends included, in time order: the times whose samples InNightWindow takes and that
// belong to that night. A window that does not run past midnight lies on one date; one that
// does (or that takes the whole day) belongs, after its end time, to the next date. A window
// shorter than an interval is taken by InNightWindow as one over midnight, its samples on its
// date before the end time and after the start: two stretches. Times outside a day clamp to it.
struct NightStretches {
  struct Stretch {
    std::int64_t from = 0;
    std::int64_t to = -1;
  };
  std::array<Stretch, 2> parts;
  int count = 0;
};

NightStretches StretchesOf(const ReportSite& site, std::int64_t interval) {
  const std::int64_t start = site.nightWindowStart;
  const std::int64_t end = site.nightWindowEnd;
  const std::int64_t lastSecond = kSecondsPerDay - 1;
  if (start == end) {
    // Every sample is a night sample: those after the end time go to the next date.
    const std::int64_t after = std::clamp<std::int64_t>(end + 1, 0, kSecondsPerDay);
    return {{{{after - kSecondsPerDay, after - 1}}}, 1};
  }
  // The window starts one interval after its start time (see InNightWindow).
  const std::int64_t first = start + interval;
  if (start > end)
    return {{{{std::clamp<std::int64_t>(first, 0, kSecondsPerDay) - kSecondsPerDay,
               std::clamp<std::int64_t>(end, -1, lastSecond)}}},
            1};
  if (first < end) return {{{{std::max<std::int64_t>(first, 0), std::min(end, lastSecond)}}}, 1};
  return {
      {{{0, std::min(end, lastSecond)}, {std::max<std::int64_t>({first, end + 1, 0}), lastSecond}}},
      2};
}

// The qualifying samples among positions [first, end) of a series' flag words. Counted in
// blocks of a fixed length: the compiler turns the loop over a block into vector instructions,
// where it leaves a loop of unknown length one flag word at a time.
long long CountQualifying(const ChannelSeries& series, std::int64_t first, std::int64_t end) {
  constexpr std::int64_t kBlock = 64;
  const std::uint16_t* const flags = series.flags.data();
  long long count = 0;
  std::int64_t i = first;
  for (; i + kBlock <= end; i += kBlock) {
    unsigned block = 0;
    for (std::int64_t j = 0; j < kBlock; ++j) block += ReadingCounts(flags[i + j]) ? 1u : 0u;
    count += block;
  }
  for (; i < end; ++i) count += ReadingCounts(flags[i]) ? 1 : 0;
  return count;
}

// One position of a night's window.
struct Position {
  bool counts = false;
  double value = 0;
};

// The lowest span mean of a night's positions; none when no span holds a counting reading.
std::optional<double> LowestSpanMean(const std::vector<Position>& positions, std::size_t span) {
  span = std::min(span, positions.size());
  if (span == 0) return std::nullopt;
  double sum = 0;
  int count = 0;
  // Kept in locals rather than an optional, which the loop would store on every new lowest.
  bool found = false;
  double lowest = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i].counts) {
      sum += positions[i].value;
      ++count;
    }
    if (i >= span) {
      const Position& leaving = positions[i - span];
      if (leaving.counts) {
        sum -= leaving.value;
        --count;
      }
    }
    if (i + 1 < span || count == 0) continue;
    const double mean = sum / count;
    if (!found || mean < lowest) {
      lowest = mean;
      found = true;
    }
  }
  if (!found) return std::nullopt;
  return lowest;
}

}  // namespace

bool NightBeginsDayBefore(const ReportSite& site) {
  return site.nightWindowStart >= site.nightWindowEnd;
}

namespace {

// The nights of NightMinimums, with their minimums or (for NightCounts) without them.
std::vector<NightFigures> Nights(const ChannelSeries& series, const ReportSite& site,
                                 std::int64_t firstDate, int nights, bool minimums) {
  std::vector<NightFigures> result;
  if (nights <= 0) return result;
  result.resize(static_cast<std::size_t>(nights));
  for (int k = 0; k < nights; ++k) result[k].date = firstDate + k * kSecondsPerDay;
  const std::int64_t interval = series.interval;
  if (series.empty() || interval <= 0) return result;

  const std::size_t span =
      static_cast<std::size_t>(std::max<std::int64_t>(1, kNightMinimumSpanSeconds / interval));
  // Positions past the flag words do not qualify (SampleQualifies).
  const auto flagged = static_cast<std::int64_t>(FlaggedCount(series));
  const NightStretches stretches = StretchesOf(site, interval);
  // The grid positions [first, last] of a part of the window of the night of `date`.
  auto positionsOf = [&](std::int64_t date, int part) {
    const NightStretches::Stretch& stretch = stretches.parts[static_cast<std::size_t>(part)];
    return std::pair{CeilDiv(date + stretch.from - series.start, interval),
                     FloorDiv(date + stretch.to - series.start, interval)};
  };

  if (!minimums) {
    // The counts alone: the window's positions by arithmetic, its counting readings from the
    // flag words, without a copy of the positions.
    for (NightFigures& night : result) {
      for (int part = 0; part < stretches.count; ++part) {
        const auto [first, last] = positionsOf(night.date, part);
        if (last < first) continue;
        night.expected += static_cast<int>(last - first + 1);
        night.counting += static_cast<int>(
            CountQualifying(series, std::max<std::int64_t>(first, 0), std::min(last + 1, flagged)));
      }
    }
    return result;
  }

  // Only the positions of each night's window are visited, not every position of the period.
  std::vector<Position> positions;
  positions.reserve(static_cast<std::size_t>(kSecondsPerDay / interval + 1));
  for (int k = 0; k < nights; ++k) {
    NightFigures& night = result[static_cast<std::size_t>(k)];
    positions.clear();
    // Counted in a local, as the night's own field would be stored on every position.
    int counting = 0;
    for (int part = 0; part < stretches.count; ++part) {
      const auto [first, last] = positionsOf(night.date, part);
      for (std::int64_t i = first; i <= last; ++i) {
        Position position;
        if (i >= 0 && i < flagged && ReadingCounts(series.flags[static_cast<std::size_t>(i)])) {
          position.counts = true;
          position.value = series.values[static_cast<std::size_t>(i)];
          ++counting;
        }
        positions.push_back(position);
      }
    }
    night.expected = static_cast<int>(positions.size());
    night.counting = counting;
    if (night.complete()) night.mnf = LowestSpanMean(positions, span);
  }
  return result;
}

}  // namespace

std::vector<NightFigures> NightMinimums(const ChannelSeries& series, const ReportSite& site,
                                        std::int64_t firstDate, int nights) {
  return Nights(series, site, firstDate, nights, true);
}

std::vector<NightFigures> NightCounts(const ChannelSeries& series, const ReportSite& site,
                                      std::int64_t firstDate, int nights) {
  return Nights(series, site, firstDate, nights, false);
}

std::optional<double> Completeness::ReadingsPercent() const {
  if (expected <= 0) return std::nullopt;
  return 100.0 * static_cast<double>(counting) / static_cast<double>(expected);
}

namespace {

// The flagged positions [begin, stop) of a period: those whose readings it counts (positions
// without a flag word do not qualify).
struct PeriodPositions {
  std::int64_t begin = 0;
  std::int64_t stop = 0;
};

// The nights' counts, and the period's positions in `positions` where the series has a grid.
Completeness NightsAndPositions(const ChannelSeries& series, std::int64_t firstDate, int days,
                                std::span<const NightFigures> nights,
                                std::optional<PeriodPositions>& positions) {
  Completeness result;
  result.nights = static_cast<int>(nights.size());
  for (const NightFigures& night : nights) result.completeNights += night.complete() ? 1 : 0;
  const std::int64_t interval = series.interval;
  if (series.empty() || interval <= 0 || days <= 0) return result;
  const std::int64_t end = firstDate + static_cast<std::int64_t>(days) * kSecondsPerDay;
  const std::int64_t first = CeilDiv(firstDate - series.start, interval);
  const std::int64_t last = CeilDiv(end - series.start, interval) - 1;
  result.expected = std::max<std::int64_t>(0, last - first + 1);
  const auto flagged = static_cast<std::int64_t>(FlaggedCount(series));
  positions = PeriodPositions{std::max<std::int64_t>(first, 0), std::min(last + 1, flagged)};
  return result;
}

}  // namespace

Completeness PeriodCompleteness(const ChannelSeries& series, std::int64_t firstDate, int days,
                                std::span<const NightFigures> nights) {
  std::optional<PeriodPositions> positions;
  Completeness result = NightsAndPositions(series, firstDate, days, nights, positions);
  if (positions) result.counting = CountQualifying(series, positions->begin, positions->stop);
  return result;
}

Completeness PeriodCompleteness(const ChannelSeries& series, std::int64_t firstDate, int days,
                                std::span<const NightFigures> nights,
                                long long qualifyingInSeries) {
  std::optional<PeriodPositions> positions;
  Completeness result = NightsAndPositions(series, firstDate, days, nights, positions);
  if (positions && positions->begin < positions->stop) {
    const auto flagged = static_cast<std::int64_t>(FlaggedCount(series));
    result.counting = qualifyingInSeries - CountQualifying(series, 0, positions->begin) -
                      CountQualifying(series, positions->stop, flagged);
  }
  return result;
}

bool ExceedsBy(double value, double baseline, const RiseThresholds& thresholds) {
  const double rise = value - baseline;
  return rise + kThresholdAllowance >= thresholds.absolute &&
         rise + kThresholdAllowance >= thresholds.percent / 100.0 * baseline;
}

double ThresholdLevel(double baseline, const RiseThresholds& thresholds) {
  // Both tests of ExceedsBy hold exactly when the rise reaches the larger of their two sides.
  return baseline + std::max(thresholds.absolute, thresholds.percent / 100.0 * baseline);
}

std::optional<double> Median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  const double lower =
      *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

namespace {

// Whether every correct ordering of the values gives the same medians: no NaN, which has no
// place in an order, and no negative zero, which equals a positive zero without being it.
bool MediansAreUnique(std::span<const double> values) {
  return std::none_of(values.begin(), values.end(),
                      [](double v) { return std::isnan(v) || (v == 0 && std::signbit(v)); });
}

// The median of sorted values as Median gives it: the middle one, or the lower and the upper
// middle ones added in that order and halved.
double MedianOfSorted(std::span<const double> sorted) {
  const std::size_t middle = sorted.size() / 2;
  if (sorted.size() % 2 == 1) return sorted[middle];
  return (sorted[middle - 1] + sorted[middle]) / 2;
}

// The medians of the first k values of [begin, end) for k = 1, 2, ..., at index k - 1: each
// value is inserted into a sorted copy, rather than every median selected from a copy of its
// own, which made the split search quadratic in copies and selections.
template <typename Iterator>
std::vector<double> RunningMedians(Iterator begin, Iterator end) {
  std::vector<double> sorted;
  std::vector<double> medians;
  const auto count = static_cast<std::size_t>(std::distance(begin, end));
  sorted.reserve(count);
  medians.reserve(count);
  for (Iterator it = begin; it != end; ++it) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), *it), *it);
    medians.push_back(MedianOfSorted(sorted));
  }
  return medians;
}

}  // namespace

NightTrend AnalyseTrend(std::span<const std::optional<double>> nightly,
                        const RiseThresholds& thresholds) {
  NightTrend trend;
  trend.thresholds = thresholds;
  // The nights with values, in night order.
  std::vector<std::size_t> nights;
  std::vector<double> values;
  for (std::size_t k = 0; k < nightly.size(); ++k) {
    if (!nightly[k]) continue;
    nights.push_back(k);
    values.push_back(*nightly[k]);
  }
  const std::size_t n = values.size();
  // The medians of the first and of the last nights with values come from one running pass
  // each way where that gives the same values as Median (MediansAreUnique), which otherwise
  // takes a copy of each stretch.
  std::vector<double> medianOfFirst;  // of the first k values, at k - 1
  std::vector<double> medianOfLast;   // of the last k values, at k - 1
  if (n >= kLatestNights && MediansAreUnique(values)) {
    medianOfFirst = RunningMedians(values.begin(), values.end());
    medianOfLast = RunningMedians(values.rbegin(), values.rend());
  }
  const bool running = !medianOfFirst.empty();
  auto median = [&](std::size_t begin, std::size_t end) {
    if (running && begin == 0) return medianOfFirst[end - 1];
    if (running && end == n) return medianOfLast[n - begin - 1];
    return *Median(std::vector<double>(values.begin() + static_cast<std::ptrdiff_t>(begin),
                                       values.begin() + static_cast<std::ptrdiff_t>(end)));
  };
  if (n >= kLatestNights) trend.latest = median(n - kLatestNights, n);

  // The split with the largest rise.
  for (std::size_t s = kRiseSideNights; s + kRiseSideNights <= n; ++s) {
    const double before = median(0, s);
    const double after = median(s, n);
    if (!trend.split || after - before > *trend.after - *trend.baseline) {
      trend.split = nights[s];
      trend.baseline = before;
      trend.after = after;
    }
  }
  if (trend.baseline && trend.latest) {
    const double baseline = *trend.baseline;
    trend.rise = *trend.latest - baseline;
    if (baseline > 0) trend.risePercent = *trend.rise / baseline * 100.0;
    trend.rising = ExceedsBy(*trend.after, baseline, thresholds) &&
                   ExceedsBy(*trend.latest, baseline, thresholds);
    if (trend.rising) {
      for (std::size_t j = n; j-- > 0;) {
        if (!ExceedsBy(values[j], baseline, thresholds)) break;
        trend.risingSince = nights[j];
      }
    }
  }

  if (!trend.rising && n > kWatchBaselineNights) {
    const double baseline = median(0, n - 1);
    if (ExceedsBy(values[n - 1], baseline, thresholds)) {
      trend.watchSince = nights[n - 1];
      trend.watchBaseline = baseline;
    }
  }
  return trend;
}

std::vector<std::optional<double>> NightlyValues(std::span<const NightFigures> nights) {
  std::vector<std::optional<double>> values;
  values.reserve(nights.size());
  for (const NightFigures& night : nights) values.push_back(night.mnf);
  return values;
}

}  // namespace tallorex
