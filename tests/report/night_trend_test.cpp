#include "core/report/night_trend.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "core/engine/site_list.h"
#include "core/report/report_grid.h"
#include "core/report/site_figures.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kFirstDate = 19723 * kDay;

ReportSite Window(std::int64_t start, std::int64_t end) {
  ReportSite site;
  site.name = "ZONE01";
  site.nightWindowStart = static_cast<std::int32_t>(start);
  site.nightWindowEnd = static_cast<std::int32_t>(end);
  site.channelKinds[0] = kFlowChannelKind;
  return site;
}

// A reading of the series at suite time t: its value, or none for a missing position.
using Reading = std::function<std::optional<float>(std::int64_t t)>;

ChannelSeries Series(std::int64_t start, std::int64_t interval, std::int64_t end,
                     const Reading& reading) {
  ChannelSeries series{start, interval, {}, {}};
  for (std::int64_t t = start; t < end; t += interval) {
    const std::optional<float> value = reading(t);
    series.values.push_back(value.value_or(0.0f));
    series.flags.push_back(value ? 0 : kSampleMissing);
  }
  return series;
}

// Seconds after 00:00 of night k's date (negative: on the day before).
std::int64_t At(int night, std::int64_t secondsOfDay) {
  return kFirstDate + night * kDay + secondsOfDay;
}

// Time of day and the period's day of suite time t.
std::int64_t TimeOfDay(std::int64_t t) {
  return (t - kFirstDate) % kDay;
}
int DayOf(std::int64_t t) {
  return static_cast<int>((t - kFirstDate) / kDay);
}

struct NightExpectation {
  int expected;
  int counting;
  std::optional<double> mnf;
};

TEST(NightMinimums, OfWindowsAndIntervals) {
  const float base = 2.0f;
  struct Grid {
    std::int64_t windowStart, windowEnd, interval;
    std::int64_t seriesStart;  // from the first date
  };
  struct Case {
    const char* name;
    Grid grid;
    Reading reading;
    std::vector<NightExpectation> nights;
  };
  // The positions of a 01:00-05:00 window at 15 minutes are 01:15 .. 05:00.
  const Case cases[] = {
      {"15 minutes, low hour inside the window",
       {1 * kHour, 5 * kHour, 15 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         return t >= At(1, 2 * kHour) && t < At(1, 3 * kHour) ? 1.0f : base;
       },
       {{16, 16, 2.0}, {16, 16, 1.0}, {16, 16, 2.0}}},
      {"low readings outside the window do not count",
       {1 * kHour, 5 * kHour, 15 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         return TimeOfDay(t) == 1 * kHour || TimeOfDay(t) == 5 * kHour + 15 * kMinute ? 0.0f : base;
       },
       {{16, 16, 2.0}, {16, 16, 2.0}, {16, 16, 2.0}}},
      // Night 1 ends on its date: its window runs from 23:00 on night 0's date. The low hour
      // straddles midnight.
      {"window over midnight",
       {23 * kHour, 5 * kHour, 15 * kMinute, -kDay},
       [&](std::int64_t t) -> std::optional<float> {
         return t > At(1, -30 * kMinute) && t <= At(1, 30 * kMinute) ? 0.5f : base;
       },
       {{24, 24, 2.0}, {24, 24, 0.5}, {24, 24, 2.0}}},
      // Read from the first date only, night 0 misses its hour before midnight.
      {"window over midnight, period read from its first date",
       {23 * kHour, 5 * kHour, 15 * kMinute, 0},
       [&](std::int64_t) -> std::optional<float> { return base; },
       {{24, 21, 2.0}, {24, 24, 2.0}, {24, 24, 2.0}}},
      // At 5 minutes a span is 12 positions: a 30-minute dip to 0 gives an hour's mean of 1.
      {"5 minutes, half-hour dip",
       {0, 4 * kHour, 5 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         return t > At(2, 1 * kHour) && t <= At(2, 1 * kHour + 30 * kMinute) ? 0.0f : base;
       },
       {{48, 48, 2.0}, {48, 48, 2.0}, {48, 48, 1.0}}},
      // At 60 minutes a span is one position: the lowest reading.
      {"60 minutes",
       {0, 6 * kHour, kHour, 0},
       [&](std::int64_t t) -> std::optional<float> {
         return t == At(0, 3 * kHour) ? 0.75f : t == At(0, 7 * kHour) ? 0.0f : base;
       },
       {{6, 6, 0.75}, {6, 6, 2.0}, {6, 6, 2.0}}},
      // Two-hour data: one position is already longer than the span.
      {"120 minutes",
       {22 * kHour, 6 * kHour, 2 * kHour, -kDay},
       [&](std::int64_t t) -> std::optional<float> { return t == At(1, 0) ? 1.25f : base; },
       {{4, 4, 2.0}, {4, 4, 1.25}, {4, 4, 2.0}}},
      // 7 minutes does not divide the hour: a span is 8 positions (56 minutes). Night 0 has 8
      // low positions, night 1 only 7 of them.
      {"7 minutes",
       {0, 6 * kHour, 7 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         const std::int64_t low = At(0, 2 * kHour) - (At(0, 2 * kHour) - kFirstDate) % 420;
         if (t > low && t <= low + 8 * 420) return 0.0f;
         const std::int64_t low1 = low + kDay - kDay % 420;
         if (t > low1 && t <= low1 + 7 * 420) return 0.0f;
         return base;
       },
       {{51, 51, 0.0}, {51, 51, 0.25}, {50, 50, 2.0}}},
      // Twelve of sixteen positions counting is 75 %: a value; eleven is below.
      {"night below 75 %",
       {1 * kHour, 5 * kHour, 15 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         const std::int64_t tod = TimeOfDay(t);
         const int night = DayOf(t);
         const bool early = tod > 1 * kHour && tod <= 2 * kHour;  // four positions
         if (night == 1 && early) return std::nullopt;
         if (night == 2 && (early || tod == 3 * kHour)) return std::nullopt;
         return base;
       },
       {{16, 16, 2.0}, {16, 12, 2.0}, {16, 11, std::nullopt}}},
      // A span is the mean of its counting readings: the missing positions of the low hour
      // are left out, not taken as zero.
      {"span with missing positions",
       {1 * kHour, 5 * kHour, 15 * kMinute, 0},
       [&](std::int64_t t) -> std::optional<float> {
         if (t == At(0, 2 * kHour) || t == At(0, 2 * kHour + 15 * kMinute)) return std::nullopt;
         return t > At(0, 1 * kHour + 30 * kMinute) && t <= At(0, 2 * kHour + 30 * kMinute) ? 1.0f
                                                                                            : base;
       },
       {{16, 14, 1.0}, {16, 16, 2.0}, {16, 16, 2.0}}},
      // Equal start and end times: the whole day ending at that time.
      {"whole day",
       {6 * kHour, 6 * kHour, kHour, -kDay},
       [&](std::int64_t t) -> std::optional<float> {
         return t == At(1, 6 * kHour) ? 0.5f : t == At(1, 7 * kHour) ? 0.25f : base;
       },
       {{24, 24, 2.0}, {24, 24, 0.5}, {24, 24, 0.25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportSite site = Window(c.grid.windowStart, c.grid.windowEnd);
    const ChannelSeries series =
        Series(kFirstDate + c.grid.seriesStart, c.grid.interval, kFirstDate + 3 * kDay, c.reading);
    const std::vector<NightFigures> nights = NightMinimums(series, site, kFirstDate, 3);
    ASSERT_EQ(nights.size(), c.nights.size());
    for (std::size_t k = 0; k < nights.size(); ++k) {
      SCOPED_TRACE("night " + std::to_string(k));
      EXPECT_EQ(nights[k].date, kFirstDate + static_cast<std::int64_t>(k) * kDay);
      EXPECT_EQ(nights[k].expected, c.nights[k].expected);
      EXPECT_EQ(nights[k].counting, c.nights[k].counting);
      ASSERT_EQ(nights[k].mnf.has_value(), c.nights[k].mnf.has_value());
      if (nights[k].mnf) {
        EXPECT_NEAR(*nights[k].mnf, *c.nights[k].mnf, 1e-6);
      }
    }
  }
}

TEST(NightMinimums, WithoutDataEveryNightIsEmpty) {
  const ReportSite site = Window(1 * kHour, 5 * kHour);
  for (const ChannelSeries& series : {ChannelSeries{}, ChannelSeries{kFirstDate, 0, {1.0f}, {0}}}) {
    const std::vector<NightFigures> nights = NightMinimums(series, site, kFirstDate, 2);
    ASSERT_EQ(nights.size(), 2u);
    for (const NightFigures& night : nights) {
      EXPECT_EQ(night.expected, 0);
      EXPECT_FALSE(night.complete());
      EXPECT_FALSE(night.mnf);
    }
  }
  EXPECT_TRUE(NightMinimums(ChannelSeries{}, site, kFirstDate, 0).empty());
}

// Each night takes exactly the positions the flow summary's night average takes inside the
// night window (InNightWindow), each given to the night of the date its window ends on, for
// windows of every shape, odd stored times and intervals that do not divide the day.
TEST(NightMinimums, EveryNightWindowPositionOnItsNight) {
  const std::pair<std::int64_t, std::int64_t> windows[] = {
      {1 * kHour, 5 * kHour}, {23 * kHour, 5 * kHour}, {0, 0},          {6 * kHour, 6 * kHour},
      {kDay - 1, 0},          {0, kDay - 1},           {-100, 5000},   {5000, -100},
      {90000, 3600},          {3600, 90000},           {-7200, -3600}, {kDay + 5, kDay + 5},
      {23 * kHour, 23 * kHour + 600}};
  const std::int64_t intervals[] = {5 * kMinute, 7 * kMinute, kHour, 2 * kHour, 25 * kHour};
  constexpr int kNights = 3;
  for (const auto& [start, end] : windows) {
    for (std::int64_t interval : intervals) {
      SCOPED_TRACE(testing::Message() << start << "-" << end << " every " << interval);
      const ReportSite site = Window(start, end);
      // From noon of the day before, every fifth position missing.
      const std::int64_t seriesStart = kFirstDate - 12 * kHour;
      const ChannelSeries series =
          Series(seriesStart, interval, kFirstDate + kNights * kDay, [&](std::int64_t t) {
            return (t - seriesStart) / interval % 5 == 4 ? std::nullopt
                                                         : std::optional<float>(1.0f);
          });
      std::vector<NightExpectation> expected(kNights, {0, 0, std::nullopt});
      // Every grid position of the day before the first night to the end of the last.
      for (std::int64_t i = -2 * kDay / interval - 2; i <= (kNights + 1) * kDay / interval + 2;
           ++i) {
        const std::int64_t t = seriesStart + i * interval;
        if (!InNightWindow(site, interval, t)) continue;
        const std::int64_t day = (t - kFirstDate + 10 * kDay) / kDay - 10;
        const std::int64_t timeOfDay = t - kFirstDate - day * kDay;
        const bool onItsDate = start < end || timeOfDay <= end;
        const std::int64_t night = onItsDate ? day : day + 1;
        if (night < 0 || night >= kNights) continue;
        NightExpectation& e = expected[static_cast<std::size_t>(night)];
        ++e.expected;
        if (i >= 0 && i < static_cast<std::int64_t>(series.count()) &&
            series.flags[static_cast<std::size_t>(i)] == 0)
          ++e.counting;
      }
      const std::vector<NightFigures> nights = NightMinimums(series, site, kFirstDate, kNights);
      const std::vector<NightFigures> counts = NightCounts(series, site, kFirstDate, kNights);
      ASSERT_EQ(counts.size(), nights.size());
      for (int k = 0; k < kNights; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(nights[k].expected, expected[k].expected);
        EXPECT_EQ(nights[k].counting, expected[k].counting);
        EXPECT_EQ(nights[k].mnf.has_value(), nights[k].complete() && nights[k].counting > 0);
        EXPECT_EQ(counts[k].date, nights[k].date);
        EXPECT_EQ(counts[k].expected, expected[k].expected);
        EXPECT_EQ(counts[k].counting, expected[k].counting);
        EXPECT_FALSE(counts[k].mnf);
      }
    }
  }
}

// A series whose flag words stop short of its values: the positions without one do not count,
// as for the flow summary's averages.
TEST(NightMinimums, PositionsWithoutFlagWordsDoNotCount) {
  const ReportSite site = Window(1 * kHour, 5 * kHour);
  ChannelSeries series =
      Series(kFirstDate, kHour, kFirstDate + kDay, [](std::int64_t) { return 1.0f; });
  series.flags.resize(3);  // 00:00, 01:00, 02:00
  for (const std::vector<NightFigures>& nights :
       {NightMinimums(series, site, kFirstDate, 1), NightCounts(series, site, kFirstDate, 1)}) {
    EXPECT_EQ(nights[0].expected, 4);  // 02:00 .. 05:00
    EXPECT_EQ(nights[0].counting, 1);
  }
}

TEST(PeriodCompleteness, ReadingsAndNights) {
  const ReportSite site = Window(1 * kHour, 5 * kHour);
  // Three days at 15 minutes; the data set begins at 06:00 of the first day (the engine drops
  // the positions before it) and a reading is missing at 12:00 every day.
  const ChannelSeries series = Series(kFirstDate + 6 * kHour, 15 * kMinute, kFirstDate + 3 * kDay,
                                      [](std::int64_t t) -> std::optional<float> {
                                        if (TimeOfDay(t) == 12 * kHour) return std::nullopt;
                                        return 1.0f;
                                      });
  const std::vector<NightFigures> nights = NightMinimums(series, site, kFirstDate, 3);
  const Completeness c = PeriodCompleteness(series, kFirstDate, 3, nights);
  EXPECT_EQ(c.expected, 3 * 96);
  EXPECT_EQ(c.counting, 3 * 96 - 24 - 3);
  EXPECT_EQ(c.nights, 3);
  EXPECT_EQ(c.completeNights, 2);  // the first night has no data at all
  ASSERT_TRUE(c.ReadingsPercent());
  EXPECT_NEAR(*c.ReadingsPercent(), 100.0 * (3 * 96 - 27) / (3 * 96), 1e-9);

  // A series read from the day before for the nights over midnight: only the period counts.
  const ChannelSeries wider =
      Series(kFirstDate - kDay, kHour, kFirstDate + 2 * kDay, [](std::int64_t) { return 1.0f; });
  const Completeness w = PeriodCompleteness(wider, kFirstDate, 2, {});
  EXPECT_EQ(w.expected, 48);
  EXPECT_EQ(w.counting, 48);
  EXPECT_EQ(w.completeNights, 0);

  const Completeness none = PeriodCompleteness(ChannelSeries{}, kFirstDate, 3, nights);
  EXPECT_EQ(none.expected, 0);
  EXPECT_FALSE(none.ReadingsPercent());
  EXPECT_EQ(none.completeNights, 2);
}

// Given the series' qualifying count from the period average's walk, the completeness counts
// the same readings as when it walks the period itself, wherever the series lies around it.
TEST(PeriodCompleteness, FromTheSeriesCountAsFromItsOwnWalk) {
  struct Case {
    const char* name;
    std::int64_t start, interval, end;
    std::size_t flagWords;  // kept of the series' flag words; 0 keeps them all
  };
  const Case cases[] = {{"the period exactly", kFirstDate, 15 * kMinute, kFirstDate + 3 * kDay, 0},
                        {"from the day before", kFirstDate - kDay, kHour, kFirstDate + 3 * kDay, 0},
                        {"past the period", kFirstDate + 5 * kHour, 7 * kMinute,
                         kFirstDate + 4 * kDay, 0},
                        {"flag words stop in the period", kFirstDate - kDay, 30 * kMinute,
                         kFirstDate + 3 * kDay, 100},
                        {"flag words stop before it", kFirstDate - kDay, 30 * kMinute,
                         kFirstDate + 3 * kDay, 20},
                        {"before the period", kFirstDate - 2 * kDay, kHour, kFirstDate, 0},
                        {"after the period", kFirstDate + 3 * kDay, kHour, kFirstDate + 4 * kDay, 0},
                        {"off the grid of the days", kFirstDate - 1234, 1000, kFirstDate + 3 * kDay,
                         0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelSeries series = Series(c.start, c.interval, c.end, [](std::int64_t t) {
      return (t / 60) % 7 == 2 ? std::nullopt : std::optional<float>(1.0f);
    });
    if (c.flagWords > 0) series.flags.resize(c.flagWords);
    const Completeness walked = PeriodCompleteness(series, kFirstDate, 3, {});
    const Completeness given =
        PeriodCompleteness(series, kFirstDate, 3, {}, SumQualifying(series).count);
    EXPECT_EQ(given.counting, walked.counting);
    EXPECT_EQ(given.expected, walked.expected);
  }
  EXPECT_EQ(PeriodCompleteness(ChannelSeries{}, kFirstDate, 3, {}, 0).counting, 0);
}

TEST(RiseThresholds, BothMustBeReached) {
  struct Case {
    double value, baseline;
    bool exceeds;
  };
  const Case cases[] = {
      {1.5, 1.0, true},    // 0.5 l/s and 50 %
      {1.49, 1.0, false},  // below 0.5 l/s
      {3.5, 3.0, false},   // 0.5 l/s but 16.7 %
      {3.6, 3.0, true},    // 0.6 l/s and 20 %
      {3.59, 3.0, false},  // 19.7 %
      {0.5, 0.0, true},    // no percent of nothing to reach
      {0.4, 0.0, false},
      {-0.4, -1.0, true},                                            // reverse flow falling back
      {static_cast<double>(1.6f), static_cast<double>(1.1f), true},  // float readings
      {1.0, 1.5, false},
      {1.5 - 1e-7, 1.0, true},  // within the allowance
      {1.5 - 3e-6, 1.0, false},
      {6.0 - 1e-7, 5.0, true},
      {6.0 - 3e-6, 5.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceedsBy(c.value, c.baseline, RiseThresholds{}), c.exceeds)
        << c.value << " over " << c.baseline;
  }
  EXPECT_TRUE(ExceedsBy(1.2, 1.0, RiseThresholds{0.2, 10}));
  EXPECT_FALSE(ExceedsBy(1.2, 1.0, RiseThresholds{0.2, 30}));
}

TEST(RiseThresholds, LevelIsTheLowestValueThatExceeds) {
  struct Case {
    double baseline;
    RiseThresholds thresholds;
    double level;
  };
  const Case cases[] = {
      {1.0, {}, 1.5},          // the absolute threshold is the larger
      {5.0, {}, 6.0},          // the percent is
      {2.5, {}, 3.0},          // both alike
      {0.0, {}, 0.5},          // no percent of nothing
      {-1.0, {}, -0.5},        // reverse flow
      {4.0, {0.2, 10}, 4.4},
      {4.0, {1.0, 0}, 5.0},
  };
  for (const Case& c : cases) {
    const double level = ThresholdLevel(c.baseline, c.thresholds);
    EXPECT_NEAR(level, c.level, 1e-12) << c.baseline;
    EXPECT_TRUE(ExceedsBy(level, c.baseline, c.thresholds)) << c.baseline;
    EXPECT_FALSE(ExceedsBy(level - 1e-4, c.baseline, c.thresholds)) << c.baseline;
  }
}

TEST(Median, OddEvenAndNone) {
  EXPECT_FALSE(Median({}));
  EXPECT_EQ(Median({3.0}), 3.0);
  EXPECT_EQ(Median({5.0, 1.0, 3.0}), 3.0);
  EXPECT_EQ(Median({4.0, 1.0, 3.0, 2.0}), 2.5);
}

using Nightly = std::vector<std::optional<double>>;
constexpr std::optional<double> kNone = std::nullopt;
// A figure that must exist, whatever its value.
constexpr double kAny = std::numeric_limits<double>::quiet_NaN();

Nightly Repeat(double value, int nights) {
  return Nightly(static_cast<std::size_t>(nights), value);
}
Nightly Join(std::initializer_list<Nightly> parts) {
  Nightly all;
  for (const Nightly& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(NightTrend, RiseWatchAndTheirNights) {
  struct Case {
    const char* name;
    Nightly nightly;
    bool rising;
    std::optional<std::size_t> risingSince, watchSince;
    std::optional<double> baseline, latest;
  };
  Nightly drift;
  for (int k = 0; k < 30; ++k) drift.push_back(1.0 + 0.01 * k);
  const Case cases[] = {
      {"flat", Repeat(1.0, 14), false, {}, {}, 1.0, 1.0},
      {"step", Join({Repeat(1.0, 8), Repeat(2.0, 6)}), true, 8, {}, 1.0, 2.0},
      {"step with missing nights",
       Join({Repeat(1.0, 5),
             {kNone},
             Repeat(1.0, 2),
             {kNone, kNone},
             Repeat(2.0, 2),
             {kNone},
             Repeat(2.0, 3)}),
       true,
       10,
       {},
       1.0,
       2.0},
      {"step below the l/s threshold",
       Join({Repeat(1.0, 8), Repeat(1.4, 6)}),
       false,
       {},
       {},
       1.0,
       1.4},
      {"step below the percent threshold",
       Join({Repeat(5.0, 8), Repeat(5.9, 6)}),
       false,
       {},
       {},
       5.0,
       5.9},
      {"step reaching the percent threshold",
       Join({Repeat(5.0, 8), Repeat(6.0, 6)}),
       true,
       8,
       {},
       5.0,
       6.0},
      // The latest is still up, but the last night fell back: no night from which all are.
      {"rise whose last night fell back",
       Join({Repeat(1.0, 8), Repeat(2.0, 5), {1.0}}),
       true,
       {},
       {},
       1.0,
       2.0},
      // A dip below the thresholds after the step: rising since the night after it.
      {"rise with a dip",
       Join({Repeat(1.0, 8), {2.0, 2.0, 1.2}, Repeat(2.0, 4)}),
       true,
       11,
       {},
       1.0,
       2.0},
      {"too few nights for a split",
       Join({Repeat(1.0, 3), Repeat(3.0, 2), Nightly(9, kNone)}),
       false,
       {},
       {},
       {},
       3.0},
      {"burst on the last night", Join({Repeat(1.0, 13), {3.0}}), false, {}, 13, 1.0, 1.0},
      // The latest is the median of the last three nights: two of them up are enough.
      {"burst two nights on", Join({Repeat(1.0, 12), {3.0, 3.0}}), true, 12, {}, 1.0, 3.0},
      {"burst three nights on", Join({Repeat(1.0, 11), Repeat(3.0, 3)}), true, 11, {}, 1.0, 3.0},
      {"one-night spike", Join({Repeat(1.0, 10), {3.0}, Repeat(1.0, 3)}), false, {}, {}, 1.0, 1.0},
      {"slow drift below the thresholds", drift, false, {}, {}, kAny, kAny},
      // Six nights with values before the burst are too few for a watch baseline.
      {"burst after six nights",
       Join({Repeat(1.0, 6), {kNone, kNone}, {3.0}}),
       false,
       {},
       {},
       1.0,
       1.0},
      {"burst after seven nights", Join({Repeat(1.0, 7), {kNone}, {3.0}}), false, {}, 8, 1.0, 1.0},
      // A burst on a site that already rose: it is rising, not on watch.
      {"burst on a rising site",
       Join({Repeat(1.0, 8), Repeat(2.0, 5), {4.0}}),
       true,
       8,
       {},
       1.0,
       2.0},
      // The best split (after the three low nights) rises 0.4 l/s: the latest alone, 0.8 l/s
      // over that baseline, does not make the site rising.
      {"latest up but the split's rise below",
       Join({Repeat(0.5, 3), Repeat(0.9, 8), Repeat(1.3, 3)}),
       false,
       {},
       {},
       0.5,
       1.3},
      // The watch baseline leaves the latest night out: with it the median would be 1.2.
      {"watch baseline before the latest",
       Join({Repeat(1.0, 4), Repeat(1.4, 3), {1.6}}),
       false,
       {},
       7,
       1.0,
       1.4},
      {"nothing", Nightly(14, kNone), false, {}, {}, {}, {}},
  };
  auto expectFigure = [](const std::optional<double>& actual,
                         const std::optional<double>& expected) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected && !std::isnan(*expected)) {
      EXPECT_NEAR(*actual, *expected, 1e-9);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NightTrend trend = AnalyseTrend(c.nightly, RiseThresholds{});
    EXPECT_EQ(trend.rising, c.rising);
    EXPECT_EQ(trend.risingSince, c.risingSince);
    EXPECT_EQ(trend.watchSince, c.watchSince);
    EXPECT_EQ(trend.onWatch(), c.watchSince.has_value());
    EXPECT_EQ(trend.watchBaseline.has_value(), c.watchSince.has_value());
    expectFigure(trend.baseline, c.baseline);
    expectFigure(trend.latest, c.latest);
    EXPECT_EQ(trend.rise.has_value(), c.baseline && c.latest);
  }
}

TEST(NightTrend, SplitRiseAndPercent) {
  // Before the step the nights vary; the split with the largest rise is the step itself.
  const Nightly nightly = {1.0, 1.2, 0.8, 1.1, 0.9, 1.0, 2.4, 2.6, 2.5};
  const NightTrend trend = AnalyseTrend(nightly, RiseThresholds{});
  ASSERT_TRUE(trend.split);
  EXPECT_EQ(*trend.split, 6u);
  EXPECT_NEAR(*trend.baseline, 1.0, 1e-9);
  EXPECT_NEAR(*trend.after, 2.5, 1e-9);
  EXPECT_NEAR(*trend.latest, 2.5, 1e-9);
  EXPECT_NEAR(*trend.rise, 1.5, 1e-9);
  EXPECT_NEAR(*trend.risePercent, 150.0, 1e-9);
  EXPECT_TRUE(trend.rising);
  EXPECT_EQ(trend.risingSince, 6u);

  // Equal rises: the earliest split is taken.
  const NightTrend stairs =
      AnalyseTrend(Join({Repeat(1.0, 3), Repeat(2.0, 3), Repeat(3.0, 3)}), RiseThresholds{});
  EXPECT_EQ(stairs.split, 4u);
  EXPECT_NEAR(*stairs.baseline, 1.0, 1e-9);
  EXPECT_NEAR(*stairs.after, 3.0, 1e-9);

  // No percent of a baseline of zero; the l/s threshold alone decides.
  const NightTrend fromZero =
      AnalyseTrend(Join({Repeat(0.0, 6), Repeat(0.6, 4)}), RiseThresholds{});
  EXPECT_TRUE(fromZero.rising);
  EXPECT_NEAR(*fromZero.rise, 0.6, 1e-9);
  EXPECT_FALSE(fromZero.risePercent);

  // Thresholds of the caller's choice.
  const Nightly small = Join({Repeat(1.0, 8), Repeat(1.3, 6)});
  EXPECT_FALSE(AnalyseTrend(small, RiseThresholds{}).rising);
  EXPECT_TRUE(AnalyseTrend(small, RiseThresholds{0.25, 25}).rising);
  EXPECT_FALSE(AnalyseTrend(small, RiseThresholds{0.25, 35}).rising);
}

// The split and the medians around it are, to the last bit, those that Median gives for every
// split in turn, the earliest of equal rises taken; also where values repeat or have no single
// order (NaN, negative zero), and with nights without a value between them.
TEST(NightTrend, SplitMediansAreThoseOfMedian) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto nights = [](int n, const std::function<std::optional<double>(int)>& value) {
    Nightly nightly;
    for (int k = 0; k < n; ++k) nightly.push_back(value(k));
    return nightly;
  };
  struct Case {
    const char* name;
    Nightly nightly;
  };
  const Case cases[] = {
      {"a step up", nights(40, [](int k) { return 1.0 + (k % 3) * 0.1 + (k >= 25 ? 1.5 : 0.0); })},
      {"repeated values", nights(31, [](int k) { return ((k * 7) % 5) * 0.5; })},
      {"a slow fall", nights(61, [](int k) { return 3.0 - k * 0.013 + (k % 4) * 0.07; })},
      {"gaps", nights(45, [](int k) -> std::optional<double> {
         if (k % 4 == 1) return std::nullopt;
         return 0.8 + ((k * 11) % 9) * 0.05 + (k > 30 ? 0.9 : 0.0);
       })},
      {"six nights", Nightly{1.1, 0.9, 1.0, 2.0, 2.2, 2.1}},
      {"seven nights", Nightly{1.1, 0.9, 1.0, 2.0, 2.2, 2.1, 1.9}},
      {"negative zero", nights(20, [](int k) { return k % 3 == 0 ? -0.0 : k % 3 == 1 ? 0.0 : 0.5; })},
      {"NaN", nights(20, [nan](int k) { return k == 7 ? nan : 1.0 + (k % 5) * 0.2; })},
      {"a jump on the latest night", nights(12, [](int k) { return k == 11 ? 3.0 : 1.0 + k % 3 * 0.1; })}};
  auto bits = [](std::optional<double> v) {
    return v ? std::optional(std::bit_cast<std::uint64_t>(*v)) : std::nullopt;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> at;
    std::vector<double> values;
    for (std::size_t k = 0; k < c.nightly.size(); ++k) {
      if (!c.nightly[k]) continue;
      at.push_back(k);
      values.push_back(*c.nightly[k]);
    }
    std::optional<std::size_t> split;
    std::optional<double> baseline, after;
    for (std::size_t s = 3; s + 3 <= values.size(); ++s) {
      const double b = *Median(std::vector<double>(values.begin(), values.begin() + s));
      const double a = *Median(std::vector<double>(values.begin() + s, values.end()));
      if (!split || a - b > *after - *baseline) {
        split = at[s];
        baseline = b;
        after = a;
      }
    }
    const NightTrend trend = AnalyseTrend(c.nightly, RiseThresholds{});
    EXPECT_EQ(trend.split, split);
    EXPECT_EQ(bits(trend.baseline), bits(baseline));
    EXPECT_EQ(bits(trend.after), bits(after));
    const std::size_t n = values.size();
    EXPECT_EQ(bits(trend.latest), bits(Median(std::vector<double>(values.end() - 3, values.end()))));
    if (trend.watchBaseline) {
      EXPECT_EQ(bits(trend.watchBaseline),
                bits(Median(std::vector<double>(values.begin(), values.end() - 1))));
    }
    if (std::string(c.name) == "a jump on the latest night") {
      EXPECT_EQ(trend.watchSince, n - 1);
    }
  }
}

// From the readings to the trend: a zone with a daytime demand, a night minimum near 1.5 l/s,
// a missing night and a leak of 1 l/s from the tenth night on.
TEST(NightTrend, LeakFoundFromItsReadings) {
  const ReportSite site = Window(1 * kHour, 5 * kHour);
  const int nights = 16;
  const std::int64_t leakFrom = At(9, 0);
  const ChannelSeries series =
      Series(kFirstDate, 15 * kMinute, kFirstDate + nights * kDay,
             [&](std::int64_t t) -> std::optional<float> {
               const std::int64_t tod = TimeOfDay(t);
               const int night = DayOf(t);
               if (night == 4) return std::nullopt;
               const double hours = static_cast<double>(tod) / kHour;
               double flow = 1.5 + 4.0 * (1.0 - std::cos(hours / 24.0 * 2 * std::numbers::pi)) +
                             0.05 * (night % 3);
               if (t >= leakFrom) flow += 1.0;
               return static_cast<float>(flow);
             });
  const std::vector<NightFigures> figures = NightMinimums(series, site, kFirstDate, nights);
  ASSERT_FALSE(figures[4].mnf);
  for (int k = 0; k < nights; ++k) {
    if (k == 4) continue;
    ASSERT_TRUE(figures[k].mnf) << k;
    EXPECT_GT(*figures[k].mnf, k >= 9 ? 2.5 : 1.5);
    EXPECT_LT(*figures[k].mnf, k >= 9 ? 3.0 : 2.0);
  }
  const NightTrend trend = AnalyseTrend(NightlyValues(figures), RiseThresholds{});
  EXPECT_TRUE(trend.rising);
  EXPECT_EQ(trend.risingSince, 9u);
  EXPECT_FALSE(trend.onWatch());
  const Completeness c = PeriodCompleteness(series, kFirstDate, nights, figures);
  EXPECT_EQ(c.completeNights, nights - 1);
  EXPECT_EQ(c.counting, (nights - 1) * 96);
  EXPECT_EQ(c.expected, nights * 96);
}

TEST(PeriodCompleteness, ReadingsPercentFigure) {
  const ReportValue none = ReadingsPercentValue(std::nullopt);
  ASSERT_EQ(none.kind(), CellKind::Missing);
  EXPECT_EQ(none.missing()->reason, NoValueReason::kNoFlowChannel);

  const ReportValue empty = ReadingsPercentValue(Completeness{});
  ASSERT_EQ(empty.kind(), CellKind::Missing);
  EXPECT_EQ(empty.missing()->reason, NoValueReason::kNoDataSetInPeriod);

  const ReportValue part = ReadingsPercentValue(Completeness{2, 3, 0, 1});
  ASSERT_EQ(part.kind(), CellKind::Number);
  EXPECT_EQ(part.text(), "66.667");
}

}  // namespace
}  // namespace tallorex
