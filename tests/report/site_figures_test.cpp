/*
 * Checks that the night window means the same wherever it is used: as spans of time to shade, as a
 * test on one sample, and as the choice of samples behind the night average. The first tests
 * compare these forms with each other over many windows and sampling grids. The later ones build a
 * whole site chart from a source that logs its reads, and split a series into runs of readings and
 * of positions that are none.
 */
#include "core/report/site_figures.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine/site_list.h"
#include "core/report/site_chart_data.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
// Midnight of 1 January 2024, 19723 days after the start of 1970. The expected spans count from
// it, so it has to be the start of a day.
constexpr std::int64_t kStart = 19723 * kDay;

ReportSite Window(std::int32_t start, std::int32_t end) {
  ReportSite site;
  site.nightWindowStart = start;
  site.nightWindowEnd = end;
  return site;
}

// The shaded night stretches hold exactly the samples the night average takes: a sample inside
// a stretch (it stands for the interval ending at it) is a night sample, one outside is not.
TEST(NightWindow, SpansHoldExactlyTheNightSamples) {
  struct Case {
    const char* name;
    std::int32_t start, end;
    std::int64_t interval;
  };
  // Start and end are seconds of the day. An end before the start runs over midnight, and equal
  // ones take in the whole day.
  const Case cases[] = {{"within the day", 2 * 3600, 4 * 3600, 900},
                        {"past midnight", 23 * 3600, 5 * 3600, 900},
                        {"hourly past midnight", 22 * 3600, 2 * 3600, 3600},
                        {"every sample", 7200, 7200, 1800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportSite site = Window(c.start, c.end);
    const std::vector<TimeSpan> spans = NightWindowSpans(site, kStart, kStart + 3 * kDay);
    ASSERT_FALSE(spans.empty());
    for (std::size_t k = 1; k < spans.size(); ++k) EXPECT_LE(spans[k - 1].end, spans[k].start);
    // Begins one interval after the start, because a sample at kStart itself would stand for time
    // before the period.
    for (std::int64_t t = kStart + c.interval; t <= kStart + 3 * kDay; t += c.interval) {
      bool covered = false;
      // The whole interval must lie in one span. For 02:00 to 04:00 in steps of 15 minutes, the
      // sample at 02:00 began at 01:45 and is out, while those from 02:15 to 04:00 are in.
      for (const TimeSpan& span : spans) covered |= t - c.interval >= span.start && t <= span.end;
      EXPECT_EQ(InNightWindow(site, c.interval, t), covered) << (t - kStart) / 60 << " min";
    }
  }
}

TEST(NightWindow, SpansAreCutToThePeriod) {
  const ReportSite site = Window(23 * 3600, 5 * 3600);
  // Two days give three spans: the rest of the night begun before the period, the full night
  // between the days, and the last evening up to the period's end.
  EXPECT_EQ(NightWindowSpans(site, kStart, kStart + 2 * kDay),
            (std::vector<TimeSpan>{{kStart, kStart + 5 * kHour},
                                   {kStart + 23 * kHour, kStart + kDay + 5 * kHour},
                                   {kStart + kDay + 23 * kHour, kStart + 2 * kDay}}));
  EXPECT_TRUE(NightWindowSpans(site, kStart, kStart).empty());
  // Times of day past the day's end are cut to it.
  EXPECT_EQ(NightWindowSpans(Window(22 * 3600, 200000), kStart, kStart + kDay),
            (std::vector<TimeSpan>{{kStart + 22 * kHour, kStart + kDay}}));
}

// The night average equals, to the last bit, the average over every sample that InNightWindow
// takes, in position order, whatever the window, the interval and where the series starts.
TEST(NightWindow, AverageTakesExactlyTheNightSamplesInOrder) {
  struct WindowCase {
    const char* name;
    std::int32_t start, end;
  };
  // Each window is run against each grid. The odd ones, with times below 0 or past 86400, have no
  // expected figure of their own; the average only has to agree with InNightWindow.
  const WindowCase windows[] = {{"within the day", 2 * 3600, 4 * 3600},
                             {"past midnight", 23 * 3600, 5 * 3600},
                             {"every sample", 7200, 7200},
                             {"shorter than an interval", 3 * 3600, 3 * 3600 + 60},
                             {"ends one interval after its start", 3 * 3600, 3 * 3600 + 900},
                             {"starts at midnight", 0, 4 * 3600},
                             {"ends at midnight", 20 * 3600, 0},
                             {"ends after the day", 22 * 3600, 200000},
                             {"starts after the day", 90000, 100000},
                             {"starts before the day", -7200, 3600},
                             {"over midnight from before the day", 3600, -7200},
                             {"ends before it starts, both past the day", 100000, 90000}};
  struct Grid {
    const char* name;
    std::int64_t start, interval;
    std::size_t count;
  };
  // 420 seconds do not divide a day, so the samples fall at other times each night. Before 1970
  // the times are negative, where % in C++ gives a negative remainder. Zero and negative intervals
  // check that the two sides still agree when positions do not move forward in time.
  const Grid grids[] = {{"5 minutes from 00:00", kStart, 300, 3 * 288},
                        {"15 minutes from mid-window", kStart + 2 * kHour + 37 * 60 + 11, 900, 300},
                        {"7 minutes, not a divisor of the day", kStart + 1234, 420, 700},
                        {"hourly before 1970", -3 * kDay - 1800, 3600, 100},
                        {"daily", kStart - 5000, 86400, 10},
                        {"longer than a day", kStart, 100000, 20},
                        {"no interval", kStart + 3 * kHour, 0, 5},
                        {"negative interval", kStart + 2 * kDay, -900, 200},
                        {"one sample", kStart + 3 * kHour, 900, 1}};
  for (const WindowCase& w : windows) {
    for (const Grid& g : grids) {
      SCOPED_TRACE(std::string(w.name) + ", " + g.name);
      const ReportSite site = Window(w.start, w.end);
      ChannelSeries series{g.start, g.interval, {}, {}, {}, {}};
      for (std::size_t i = 0; i < g.count; ++i) {
        // The small part that grows with i keeps positions 97 apart from holding the same value,
        // so that taking a wrong one can show in the sum.
        series.values.push_back(0.1f * static_cast<float>(i % 97) + 1e-3f * static_cast<float>(i));
        series.flags.push_back(i % 11 == 3 ? kSampleMissing : i % 13 == 5 ? kSampleSecondStatus : 0);
      }
      // Flags may be shorter than values: of 864 positions the last 86 have none. With fewer than
      // ten positions the integer division drops nothing.
      series.flags.resize(g.count - g.count / 10);  // the last positions without a flag word
      double sum = 0;
      long long taken = 0;
      for (std::size_t i = 0; i < series.count(); ++i) {
        if (!SampleQualifies(series, i) ||
            !InNightWindow(site, series.interval, SampleTime(series, i)))
          continue;
        sum += series.values[i];
        ++taken;
      }
      // With no night sample the average is 0, not the NaN that 0 / 0 would give.
      const double expected = taken == 0 ? 0.0 : sum / static_cast<double>(taken);
      EXPECT_EQ(NightAverage(series, site), expected);
    }
  }
}

// Logs each channel whose period is read and returns 24 hourly values that tell where they came
// from: channel 4 at hour 2 gives 402. Each fifth hour from 0 on carries a status flag, so that
// tests can see such samples left out of an average.
class CountingSource : public ChannelSource {
 public:
  ChannelSeries Period(const ReportSite&, int channel) override {
    calls.push_back(channel);
    ChannelSeries series{kStart, kHour, {}, {}, {}, {}};
    for (int h = 0; h < 24; ++h) {
      series.values.push_back(static_cast<float>(channel * 100 + h));
      series.flags.push_back(h % 5 == 0 ? kSampleSecondStatus : 0);
    }
    return series;
  }
  std::optional<float> LastValue(const ReportSite&, int) override { return std::nullopt; }
  std::vector<int> calls;
};

TEST(SiteChartData, ReadsEachChannelOnceWithTheLayoutsFigures) {
  ReportSite site = Window(1 * 3600, 5 * 3600);
  site.referenceFlow = 3.5f;
  site.channelKinds[2] = kLastReadingChannelKind;
  site.channelKinds[4] = kFlowChannelKind;
  site.channelKinds[6] = kFlowChannelKind;  // a second flow channel is not read
  site.channelKinds[9] = kLastReadingChannelKind;
  site.channelKinds[11] = kLastReadingChannelKind;  // a third last reading neither
  CountingSource source;
  const SiteChartData data = ReadSiteChart(source, site, kStart, kStart + 2 * kDay);
  // The flow channel is read first although a last-reading channel has a lower number; the last
  // readings follow in channel order.
  EXPECT_EQ(source.calls, (std::vector<int>{4, 2, 9}));
  EXPECT_EQ(data.channels.flow, 4);
  // 900 is channel 9 at hour 0, which shows that the second slot holds the second last-reading
  // channel.
  EXPECT_EQ(data.lastReadings[1].values.front(), 900.0f);
  ASSERT_TRUE(data.nightAverage && data.periodAverage);
  EXPECT_EQ(*data.nightAverage, NightAverage(data.flow, site));
  // Hours 2..5 are night samples, hour 5 is flagged: (402 + 403 + 404) / 3.
  EXPECT_DOUBLE_EQ(*data.nightAverage, 403.0);
  EXPECT_EQ(data.referenceFlow, 3.5);
  EXPECT_EQ(data.periodStart, kStart);
  // The last day is passed as its midnight and belongs to the period, so the end is one day later.
  // A window within the day then gives one span for each of the three days.
  EXPECT_EQ(data.periodEnd, kStart + 3 * kDay);
  EXPECT_EQ(data.nightSpans.size(), 3u);
  EXPECT_FALSE(data.noFlow);

  ReportSite noFlow = Window(0, 0);
  CountingSource none;
  const SiteChartData empty = ReadSiteChart(none, noFlow, kStart, kStart);
  // Without a flow or last-reading channel the source is not asked at all.
  EXPECT_TRUE(none.calls.empty());
  EXPECT_FALSE(empty.hasData());
  EXPECT_FALSE(empty.nightAverage);
  // The chart tells why, as the report row's placeholders do.
  ASSERT_TRUE(empty.noFlow);
  EXPECT_EQ(empty.noFlow->reason, NoValueReason::kNoFlowChannel);
}

TEST(SiteChartData, RunsSplitReadingsFromEveryFlaggedPosition) {
  // Six values but five flag words. Positions 2 and 3 differ in their flags and still form one
  // run, since neither is a reading; position 5 has no flag word and is not taken as a reading
  // either. Runs are half-open.
  ChannelSeries series{kStart, kHour, {1, 2, 3, 4, 5, 6}, {0, 0, 4, kSampleMissing, 0}, {}, {}};
  EXPECT_EQ(SampleRuns(series),
            (std::vector<SampleRun>{{0, 2, true}, {2, 4, false}, {4, 5, true}, {5, 6, false}}));
  EXPECT_TRUE(SampleRuns(ChannelSeries{}).empty());
}

}  // namespace
}  // namespace tallorex
