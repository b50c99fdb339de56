// What the trend chart of a night-flow trend row draws, and the axes both site charts share.
#include "core/report/site_chart_data.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/base/calendar.h"
#include "core/engine/site_list.h"

namespace tallorex {
namespace {

constexpr std::int64_t kFirstNight = 19723 * kSecondsPerDay;  // 1 January 2024

TEST(AxisTicks, RoundStepsOverTheRange) {
  struct Case {
    double low, high;
    double tickLow, tickHigh, step;
    int decimals;
    const char* highText;
  };
  // Steps are 1, 2, 2.5 or 5 times a power of ten, and both ends are whole multiples of the step.
  // For 0 to 0.37 the step is 0.1, so the top goes up to 0.4; a step of 0.25 needs two decimals,
  // hence 1.25. An end that is NaN or infinite gives 0 to 1 in steps of 0.2.
  const Case cases[] = {
      {0, 3.7, 0, 4, 1, 0, "4"},
      {0, 0.37, 0, 0.4, 0.1, 1, "0.4"},
      {0, 1.2, 0, 1.25, 0.25, 2, "1.25"},
      {0, 9.1, 0, 10, 2, 0, "10"},
      {0, 12, 0, 12.5, 2.5, 1, "12.5"},
      {-1.2, 3.1, -2, 4, 1, 0, "4"},
      {0.0004, 0.0019, 0, 0.002, 0.0005, 4, "0.0020"},
      {1250, 4800, 1000, 5000, 1000, 0, "5000"},
      {2, 2, 1.4, 2.6, 0.2, 1, "2.6"},  // one value: widened around it
      {3.7, 0, 0, 4, 1, 0, "4"},        // given the wrong way round
      {std::numeric_limits<double>::quiet_NaN(), 1, 0, 1, 0.2, 1, "1.0"},
      {0, std::numeric_limits<double>::infinity(), 0, 1, 0.2, 1, "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " to " << c.high);
    const AxisTicks ticks = RoundTicks(c.low, c.high);
    EXPECT_NEAR(ticks.low, c.tickLow, 1e-12);
    EXPECT_NEAR(ticks.high, c.tickHigh, 1e-12);
    EXPECT_NEAR(ticks.step, c.step, 1e-12);
    EXPECT_EQ(ticks.decimals, c.decimals);
    const std::vector<double> values = ticks.Values();
    // Must hold before front() and back() are used, which are undefined on an empty vector.
    ASSERT_GE(values.size(), 2u);
    EXPECT_LE(values.size(), 12u);
    EXPECT_NEAR(values.front(), ticks.low, 1e-12);
    EXPECT_NEAR(values.back(), ticks.high, 1e-9);
    EXPECT_EQ(ticks.Text(values.back()), c.highText);
    // min and max allow for the row whose ends are reversed. A NaN or infinite end cannot be
    // covered, so those rows are left out.
    if (std::isfinite(c.low) && std::isfinite(c.high)) {
      EXPECT_LE(ticks.low, std::min(c.low, c.high));
      EXPECT_GE(ticks.high, std::max(c.low, c.high));
    }
  }
}

TEST(AxisTicks, TextsAreLocaleFreeAndNeverNegativeZero) {
  const AxisTicks ticks = RoundTicks(-1, 1.2);
  EXPECT_EQ(ticks.decimals, 1);
  // Rounded to one decimal this would print as -0.0; the sign goes when only zeros are left, while
  // -0.4 keeps it.
  EXPECT_EQ(ticks.Text(-1e-17), "0.0");
  EXPECT_EQ(ticks.Text(-0.4), "-0.4");
  EXPECT_EQ(ticks.Text(0.6000000000000001), "0.6");
  // A step of 0 would never reach the high end, so no values are given.
  EXPECT_TRUE((AxisTicks{0, 1, 0, 0}.Values().empty()));
}

TEST(LabelStride, EveryLabelThatFits) {
  struct Case {
    double slot, label;
    int stride;
  };
  // The stride is the smallest whole number of slots that holds a label: 70 / 13 is 5.4, so it
  // takes 6. A slot without width or a ratio too large for an int gives INT_MAX; 1e300 / 1e-300
  // overflows to infinity, which must not be converted to int.
  const Case cases[] = {
      {80, 70, 1},      {70, 70, 1},       {69, 70, 2},
      {13, 70, 6},      {10, 70, 7},       {10, 0, 1},
      {0, 70, INT_MAX}, {-5, 70, INT_MAX}, {1e-300, 1e300, INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelStride(c.slot, c.label), c.stride) << c.slot << " " << c.label;
}

TEST(ShortNumber, TrailingZerosDropped) {
  // At most three decimals are kept, so 0.1234 becomes 0.123. Only zeros behind the point are
  // dropped: 100 stays 100. -0.0001 rounds to zero and loses its sign.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},      {20, "20"},     {0, "0"},     {-0.0001, "0"},      {1.25, "1.25"},
      {0.1234, "0.123"}, {-2.5, "-2.5"}, {100, "100"}, {12.0005, "12.001"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ShortNumber(value), text) << value;
}

// Nightly values as a trend row's notes carry them, with the trend the layout computes.
RowNotes Notes(std::vector<std::optional<double>> nightly, const RiseThresholds& thresholds = {}) {
  RowNotes notes;
  // The trend has to be taken first, because the next line moves the nights away.
  notes.trend = AnalyseTrend(nightly, thresholds);
  notes.nightly = std::move(nightly);
  notes.firstNightColumn = 1;
  return notes;
}

std::vector<std::optional<double>> Flat(std::size_t nights, double value) {
  return std::vector<std::optional<double>>(nights, value);
}

TEST(TrendChart, PointsRunsAndGaps) {
  std::vector<std::optional<double>> nightly = Flat(10, 1.0);
  nightly[0].reset();
  nightly[4].reset();
  nightly[5].reset();
  nightly[7] = std::numeric_limits<double>::quiet_NaN();
  ReportSite site;
  const TrendChartData chart = TrendChart(Notes(nightly), &site, kFirstNight);
  // The chart keeps the caller's pointer, so the site must outlive it.
  EXPECT_EQ(chart.site, &site);
  EXPECT_EQ(chart.nights(), 10u);
  // Runs are half-open: {1, 4} covers nights 1 to 3. Together with the gaps they account for each
  // of the ten nights once.
  EXPECT_EQ(chart.runs, (std::vector<NightRun>{{1, 4}, {6, 7}, {8, 10}}));
  EXPECT_EQ(chart.gaps, (std::vector<std::size_t>{0, 4, 5, 7}));
  // A value no axis can place is a gap like a night without one.
  EXPECT_FALSE(chart.nightly[7].has_value());
  EXPECT_EQ(chart.NightDate(0), kFirstNight);
  EXPECT_EQ(chart.NightDate(9), kFirstNight + 9 * kSecondsPerDay);
  EXPECT_EQ(chart.NightLabel(9, DateStyle{}),
            FormatDate(kFirstNight + 9 * kSecondsPerDay, {}).text);
  // The axis starts at 0, so that a rise reads in proportion to the flow.
  EXPECT_EQ(chart.flow.low, 0);
  EXPECT_GE(chart.flow.high, 1.0);
}

TEST(TrendChart, BaselineBandOnsetAndWatch) {
  struct Case {
    const char* what;
    std::vector<std::optional<double>> nightly;
    RiseThresholds thresholds;
    bool band;
    std::optional<std::size_t> risingSince;
    std::optional<std::size_t> watchSince;
  };
  std::vector<std::optional<double>> leak = Flat(20, 2.0);
  for (std::size_t k = 12; k < 20; ++k) leak[k] = 3.5;
  leak[15].reset();  // a missing night inside the rise
  // Only the last night is high and no later night bears it out, which makes it a watch and not a
  // rise.
  std::vector<std::optional<double>> burst = Flat(20, 2.0);
  burst[19] = 4.0;
  // Night 11 is back at 2.0, so this is neither a rise nor a watch.
  std::vector<std::optional<double>> spike = Flat(20, 2.0);
  spike[10] = 6.0;
  // Grows by 0.01 a night to 2.19 on the last, too little in all to count as a rise.
  std::vector<std::optional<double>> drift;
  for (std::size_t k = 0; k < 20; ++k) drift.push_back(2.0 + 0.01 * static_cast<double>(k));
  // The last three columns are band, risingSince and watchSince. Under an absolute threshold of
  // 2.0 the leak's 1.5 is no rise, though the baseline band is still there. Five nights are too
  // few for a baseline, so that chart has no band.
  const Case cases[] = {
      {"leak", leak, {}, true, 12, {}},
      {"burst on the last night", burst, {}, true, {}, 19},
      {"one-night spike", spike, {}, true, {}, {}},
      {"slow drift", drift, {}, true, {}, {}},
      {"leak under high thresholds", leak, {2.0, 20}, true, {}, {}},
      {"too few nights for a split", Flat(5, 1.0), {}, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RowNotes notes = Notes(c.nightly, c.thresholds);
    const TrendChartData chart = TrendChart(notes, nullptr, kFirstNight);
    const NightTrend& trend = *notes.trend;
    EXPECT_EQ(chart.thresholds.absolute, c.thresholds.absolute);
    EXPECT_EQ(chart.thresholds.percent, c.thresholds.percent);
    EXPECT_EQ(chart.risingSince, c.risingSince);
    EXPECT_EQ(chart.watchSince, c.watchSince);
    ASSERT_EQ(chart.bandTop.has_value(), c.band);
    ASSERT_EQ(chart.baseline.has_value(), c.band);
    if (c.band) {
      // The band is the baseline of the row and reaches the first value that would rise.
      EXPECT_EQ(*chart.baseline, *trend.baseline);
      EXPECT_TRUE(ExceedsBy(*chart.bandTop, *chart.baseline, c.thresholds));
      // With the line above, this places the edge of the band within 0.0001 of the threshold.
      EXPECT_FALSE(ExceedsBy(*chart.bandTop - 1e-4, *chart.baseline, c.thresholds));
      EXPECT_GE(chart.flow.high, *chart.bandTop);
    }
    EXPECT_EQ(chart.watchLevel.has_value(), c.watchSince.has_value());
    if (chart.watchLevel) {
      EXPECT_EQ(*chart.watchBaseline, *trend.watchBaseline);
      // The night under watch must itself exceed the watch baseline, and the level drawn may not
      // lie above its value.
      EXPECT_TRUE(ExceedsBy(*chart.nightly[*chart.watchSince], *chart.watchBaseline, c.thresholds));
      EXPECT_LE(*chart.watchLevel, *chart.nightly[*chart.watchSince] + 1e-9);
    }
    for (const std::optional<double>& value : chart.nightly)
      if (value) {
        EXPECT_LE(*value, chart.flow.high);
      }
    // Risen goes by position and not by value: in the leak, night 15 has no value and still counts
    // as risen.
    for (std::size_t k = 0; k < chart.nights(); ++k)
      EXPECT_EQ(chart.Risen(k), c.risingSince && k >= *c.risingSince) << k;
  }
}

TEST(TrendChart, RowsWithoutValuesOrTrend) {
  // A site without a flow channel: no nights, nothing to draw.
  const TrendChartData none = TrendChart(RowNotes{}, nullptr, kFirstNight);
  EXPECT_FALSE(none.hasValues());
  EXPECT_EQ(none.nights(), 0u);
  EXPECT_FALSE(none.baseline);
  // Over the report's period it spans every night, each a gap.
  const TrendChartData period = TrendChart(RowNotes{}, nullptr, kFirstNight, 7);
  EXPECT_EQ(period.nights(), 7u);
  EXPECT_EQ(period.gaps.size(), 7u);
  EXPECT_FALSE(period.hasValues());
  // When the notes hold more nights than the period passed, the notes win: eight, not seven.
  EXPECT_EQ(TrendChart(Notes(Flat(8, 1.5)), nullptr, kFirstNight, 7).nights(), 8u);
  // Every night incomplete: all gaps.
  const TrendChartData empty =
      TrendChart(Notes(std::vector<std::optional<double>>(9)), nullptr, kFirstNight);
  EXPECT_FALSE(empty.hasValues());
  EXPECT_EQ(empty.gaps.size(), 9u);
  EXPECT_FALSE(empty.bandTop);
  // Values without a trend: points only.
  RowNotes plain;
  plain.nightly = Flat(8, 1.5);
  const TrendChartData points = TrendChart(plain, nullptr, kFirstNight);
  EXPECT_TRUE(points.hasValues());
  EXPECT_FALSE(points.baseline);
  EXPECT_FALSE(points.risingSince);
  // Night references that point past the row's nights, or at a night without a value, are not
  // drawn.
  RowNotes stray = Notes(Flat(8, 1.5));
  // Set by hand: eight nights end at index 7, so 8 is one past the last, and night 3 loses its
  // value after the trend was computed.
  stray.trend->rising = true;
  stray.trend->risingSince = 8;
  stray.trend->watchSince = 3;
  stray.trend->watchBaseline = 1.0;
  stray.nightly[3].reset();
  const TrendChartData strayChart = TrendChart(stray, nullptr, kFirstNight);
  EXPECT_FALSE(strayChart.risingSince);
  EXPECT_FALSE(strayChart.watchSince);
  EXPECT_FALSE(strayChart.watchLevel);
}

}  // namespace
}  // namespace tallorex
