// The night-flow analysis of one site: the minimum night flow (MNF) of each night of a period,
// how complete the flow channel's data is, and whether the nightly minimum has risen and stayed
// up (a leak) or has just jumped on the latest night (a burst to watch).
//
// Nights. The night of a date is the night window that ends on that date: a window over
// midnight (start later than end) begins on the day before; a window with equal start and end
// times is the whole day ending at that time. Its positions are the grid positions of the
// series (start + i * interval, extended past both ends of what was delivered) that the flow
// summary's night average takes (InNightWindow), so both reports see the same samples. A
// position outside the delivered samples, or one whose reading does not count
// (SampleQualifies), is an expected position without a counting reading. The first night of a
// period with a window over midnight begins before the period's first day: a caller that wants
// that night complete reads the series from the day before.
//
// MNF of a night. The lowest mean over any span of consecutive positions of the night's window;
// a span is the longest run of whole intervals that fits in 60 minutes, 3600 / interval
// positions rounded down (12 at 5 minutes, 4 at 15, 1 at 60; 8 at 7 minutes, 56 minutes), and
// one position when the interval is 60 minutes or longer, so that the MNF of hourly or coarser
// data is the lowest counting reading of the window. A window holding fewer positions than a
// span is one span. The mean of a span is the mean of its counting readings; a span without one
// has no mean. A night whose counting readings are fewer than 75 % of its positions, or whose
// window holds no position, has no MNF. Linear in the number of positions.
//
// Thresholds. A value "exceeds a baseline by the thresholds" when both hold:
//   value - baseline >= absolute (l/s)   and   value - baseline >= percent / 100 * baseline,
// each compared with an allowance of kThresholdAllowance l/s, so that float readings that show
// equal to the threshold reach it. The percent test holds for any rise >= 0 when the baseline
// is 0 or below (the rise in percent is then not defined and not given).
//
// Rise. Over the nights with values, in night order: every split leaving at least 3 on each
// side is tried, and the one with the largest rise of the median after over the median before
// is taken (the earliest of equal ones). Baseline = the median before it; latest = the median
// of the last 3 nights with values. The site is rising when the median after the split and the
// latest both exceed the baseline by the thresholds. Rising
// since = the first night from which every later night with a value (that night included)
// exceeds the baseline by the thresholds; a rising site whose latest night with a value has
// fallen back has none. Medians of an even count are the mean of the two middle values.
//
// Watch. A site that is not rising is on watch since its latest night with a value when that
// night exceeds by the thresholds the median of the nights with values before it, of which
// there must be at least 7. A later night back below ends the watch, and so does the rise
// holding long enough to make the site rising. Since the latest is the median of the last 3
// nights, a jump held on two nights mostly makes a site rising (since the first of them): the
// watch is what a jump on the latest night alone gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/engine/channel_series.h"

namespace tallorex {

struct ReportSite;

// Share of a night window's positions that must hold counting readings, as a fraction n / d.
inline constexpr int kCompleteNightNumerator = 3;
inline constexpr int kCompleteNightDenominator = 4;
// Length of the span a night minimum is the mean over.
inline constexpr std::int64_t kNightMinimumSpanSeconds = 3600;
// Nights with values each side of a split, and the nights the latest is the median of.
inline constexpr std::size_t kRiseSideNights = 3;
inline constexpr std::size_t kLatestNights = 3;
// Nights with values before a night that a watch baseline needs.
inline constexpr std::size_t kWatchBaselineNights = 7;
// How far below a threshold a rise may fall and still reach it (l/s).
inline constexpr double kThresholdAllowance = 1e-6;

// One night of a period.
struct NightFigures {
  std::int64_t date = 0;      // suite time of 00:00 of the date the night's window ends on
  int expected = 0;           // positions in the night's window
  int counting = 0;           // counting readings among them
  std::optional<double> mnf;  // l/s; none when the night is incomplete

  bool complete() const {
    return expected > 0 && static_cast<long long>(counting) * kCompleteNightDenominator >=
                               static_cast<long long>(expected) * kCompleteNightNumerator;
  }
};

// Whether the site's night window begins on the day before the date of its night: a window
// over midnight, or one taking the whole day (equal start and end times).
bool NightBeginsDayBefore(const ReportSite& site);

// The nights of `nights` consecutive dates from `firstDate` (suite time of its 00:00), in date
// order. An empty series or one without a positive interval has no grid: every night then has
// no positions and no value.
std::vector<NightFigures> NightMinimums(const ChannelSeries& series, const ReportSite& site,
                                        std::int64_t firstDate, int nights);
// The same nights with their positions and counting readings but no MNF: all that the nights
// of a period's completeness need, counted without the minimums' walk over every position.
std::vector<NightFigures> NightCounts(const ChannelSeries& series, const ReportSite& site,
                                      std::int64_t firstDate, int nights);

// How complete a flow channel's data is over a period.
struct Completeness {
  long long counting = 0;  // counting readings at the period's positions
  long long expected = 0;  // positions of the period
  int completeNights = 0;  // nights with at least 75 % counting readings in their window
  int nights = 0;

  // counting / expected in percent; none when no position is expected.
  std::optional<double> ReadingsPercent() const;
};

// The period's positions are the grid positions from 00:00 of `firstDate` up to, not
// including, 00:00 of the day after its last day, as the engine delivers a period; the night
// counts come from that period's nights.
Completeness PeriodCompleteness(const ChannelSeries& series, std::int64_t firstDate, int days,
                                std::span<const NightFigures> nights);
// The same for a caller that has counted the qualifying samples of the whole series already
// (SumQualifying, as the period average does): only the positions outside the period are
// walked then.
Completeness PeriodCompleteness(const ChannelSeries& series, std::int64_t firstDate, int days,
                                std::span<const NightFigures> nights,
                                long long qualifyingInSeries);

struct RiseThresholds {
  double absolute = 0.5;  // l/s
  double percent = 20;    // of the baseline
};

// Whether `value` exceeds `baseline` by the thresholds, as spelt out above.
bool ExceedsBy(double value, double baseline, const RiseThresholds& thresholds);
// The lowest value that exceeds `baseline` by the thresholds (within the allowance): baseline +
// the larger of the absolute threshold and the percent of the baseline.
double ThresholdLevel(double baseline, const RiseThresholds& thresholds);

// Median of the values; none for none.
std::optional<double> Median(std::vector<double> values);

// The trend of the nightly minimums. Night references are indexes into the nightly values.
struct NightTrend {
  std::optional<std::size_t> split;   // first night after the chosen split
  std::optional<double> baseline;     // median of the nights with values before the split
  std::optional<double> after;        // median of the nights with values from the split on
  std::optional<double> latest;       // median of the last 3 nights with values
  std::optional<double> rise;         // latest - baseline (l/s)
  std::optional<double> risePercent;  // rise / baseline in percent; none when baseline <= 0
  bool rising = false;
  std::optional<std::size_t> risingSince;
  std::optional<std::size_t> watchSince;  // the latest night with a value, when on watch
  std::optional<double> watchBaseline;    // the median of the nights with values before it
  RiseThresholds thresholds;              // those the nights were judged by

  bool onWatch() const { return watchSince.has_value(); }
};

// `nightly` holds one entry per night of the period, none where a night has no value.
NightTrend AnalyseTrend(std::span<const std::optional<double>> nightly,
                        const RiseThresholds& thresholds);

// The nightly minimums of a night list, ready for AnalyseTrend.
std::vector<std::optional<double>> NightlyValues(std::span<const NightFigures> nights);

}  // namespace tallorex
