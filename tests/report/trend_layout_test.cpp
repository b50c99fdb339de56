/*
 * Checks the night flow trend report from the source's samples to the finished grid. Most tests
 * make up a flow for each night, spread it over 15-minute samples, hand it to a source that logs
 * its reads, and compare the grid's texts, values and row notes with figures worked out by hand.
 * Others cover the refusal of a period, an early stop and the sorting of rows. The last test
 * writes a real download set to disk first, so that the stored data path is used as well. Sites
 * must outlive the grid, whose rows point into the site list.
 */
#include "core/report/trend_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/calendar.h"
#include "core/config/date_text.h"
#include "core/config/word_file.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/channel_reader.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/report/report_run.h"
#include "core/report/report_selection.h"
#include "core/report/report_texts.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kFirstDay = 19723 * kDay;  // 1 January 2024
// Gives 96 positions a day, the figure behind the completeness counts below.
constexpr std::int64_t kInterval = 15 * 60;

// Flow per site from the day before the report's first day, as the trend reads it; every read
// is logged with the day it starts on.
class TrendSource : public ChannelSource {
 public:
  // Both days belong to the range, hence nights - 1.
  explicit TrendSource(int nights) : days_{kFirstDay, kFirstDay + (nights - 1) * kDay} {}
  void Set(const std::string& site, ChannelSeries series) { series_[site] = std::move(series); }

  ChannelSeries Period(const ReportSite& site, int) override {
    reads.emplace_back(site.name, days_.first);
    return Find(site);
  }
  // The day asked for is only logged. The series comes back whole with its own start, so the
  // layout has to place the nights by the times of the samples.
  ChannelSeries PeriodFrom(const ReportSite& site, int, std::int64_t firstDay) override {
    reads.emplace_back(site.name, firstDay);
    return Find(site);
  }
  std::optional<float> LastValue(const ReportSite&, int) override { return std::nullopt; }
  // The layout takes its nights from this range; a source that gives none is refused, as a later
  // test shows.
  std::optional<DayRange> ReportDays() const override { return days_; }

  std::vector<std::pair<std::string, std::int64_t>> reads;

 private:
  // A site without a series gets an empty one, not a failure.
  ChannelSeries Find(const ReportSite& site) const {
    auto it = series_.find(site.name);
    return it == series_.end() ? ChannelSeries{} : it->second;
  }
  DayRange days_;
  std::map<std::string, ChannelSeries> series_;
};

// A site whose night window runs over midnight, 23:00 to 05:00, flow on channel 0.
ReportSite Site(std::string name, bool flow = true) {
  ReportSite site;
  site.name = std::move(name);
  site.loggerType = 1;
  site.nightWindowStart = static_cast<std::int32_t>(23 * kHour);
  site.nightWindowEnd = static_cast<std::int32_t>(5 * kHour);
  site.propertyCount1 = 100;
  // Without this the site has no flow channel, which is a missing figure of its own kind and not
  // an empty series.
  if (flow) site.channelKinds[0] = kFlowChannelKind;
  site.selected = true;
  return site;
}

// 15-minute flow from 00:00 of the day before the first day over `nights` + 1 days: `night` l/s
// from 23:00 to 05:00 on each night (nightly[k] for the night ending on day k), 5 l/s more by
// day. A night of nullopt has no readings in its window.
ChannelSeries NightSeries(const std::vector<std::optional<double>>& nightly) {
  ChannelSeries series;
  series.start = kFirstDay - kDay;
  series.interval = kInterval;
  const std::int64_t end = kFirstDay + static_cast<std::int64_t>(nightly.size()) * kDay;
  for (std::int64_t t = series.start; t < end; t += kInterval) {
    // The series starts at midnight, so the remainder is the time of day. 23:15 on the day before
    // the report is day -1 and, being after 23:00, belongs to night 0.
    const std::int64_t timeOfDay = (t - series.start) % kDay;
    // The night a sample belongs to: after 23:00 the next date's.
    const std::int64_t night =
        (t - series.start) / kDay - 1 + (timeOfDay >= 23 * kHour ? 1 : 0);
    // Both ends count here, which makes 25 positions a night: four from 23:00 to 23:45 and 21 from
    // 00:00 to 05:00.
    const bool inNight = timeOfDay >= 23 * kHour || timeOfDay <= 5 * kHour;
    // Before the first night and after the last, the nearest night's flow.
    const std::optional<double> value = nightly[static_cast<std::size_t>(
        std::clamp<std::int64_t>(night, 0, static_cast<std::int64_t>(nightly.size()) - 1))];
    if (inNight) {
      series.values.push_back(static_cast<float>(value.value_or(0)));
      // The value stored for a missing night is 0, so the flag alone keeps it from passing as a
      // night without flow.
      series.flags.push_back(value ? 0 : kSampleMissing);
    } else {
      // By day there are readings even next to a missing night: 1 + 5 gives 6 l/s. Only the window
      // itself is empty.
      series.values.push_back(static_cast<float>(value.value_or(1) + 5));
      series.flags.push_back(0);
    }
  }
  return series;
}

std::vector<std::optional<double>> Flat(int nights, double value) {
  return std::vector<std::optional<double>>(static_cast<std::size_t>(nights), value);
}

// `nights` nights at `base`, `extra` more from night `from` on.
std::vector<std::optional<double>> Step(int nights, double base, int from, double extra) {
  std::vector<std::optional<double>> values = Flat(nights, base);
  // A start at or past `nights` leaves the values flat.
  for (int k = from; k < nights; ++k) values[static_cast<std::size_t>(k)] = base + extra;
  return values;
}

std::vector<std::string> RowTexts(const ReportGrid& grid, int row) {
  std::vector<std::string> texts;
  for (int column = 0; column < grid.columnCount(); ++column)
    texts.push_back(grid.Text(row, column));
  return texts;
}

// Starts below the header and ends at the first row without a site, which is the labels row, so
// the totals never turn up as a name.
std::vector<std::string> SiteOrder(const ReportGrid& grid) {
  std::vector<std::string> names;
  for (int row = 1; row < grid.rowCount() && grid.RowSite(row); ++row)
    names.push_back(grid.RowSite(row)->name);
  return names;
}

struct TrendFixture : ::testing::Test {
  const WordFile& words = test::EnglishWords();
  SiteList sites;

  // For tests that expect a report: a refusal fails here. Tests of a refusal or a stop call the
  // layout themselves to see its result.
  ReportGrid Build(TrendSource& source, ReportOptions options = {}) {
    ReportGrid grid;
    const ReportBuildResult result = BuildNightTrend(grid, sites, source, words, options);
    EXPECT_FALSE(result.refused.has_value());
    return grid;
  }
};

TEST_F(TrendFixture, ColumnsHeadersLabelsAndTotals) {
  const int nights = 10;
  TrendSource source(nights);
  sites.InsertSite(Site("A1"));
  // Nights 0 to 5 at 2.0 and nights 6 to 9 at 3.5, a rise of 1.5 l/s or 75 %.
  source.Set("A1", NightSeries(Step(nights, 2.0, 6, 1.5)));
  ReportOptions options;
  options.dateStyle = DateStyle::kYearMonthDay;
  const ReportGrid grid = Build(source, options);

  // The places of the figure columns depend on the number of nights, so they are asked for and not
  // written as numbers.
  const night_trend::Columns columns{nights};
  ASSERT_EQ(grid.columnCount(), 1 + nights + 8);
  // Header, one site, labels and totals.
  ASSERT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.fixedRowCount(), 1);
  std::vector<std::string> header = {"Site"};
  // to_string does not pad, so days below 10 get their zero here.
  for (int d = 1; d <= nights; ++d) header.push_back(d < 10 ? "2024/01/0" + std::to_string(d)
                                                            : "2024/01/" + std::to_string(d));
  for (const char* text : {"Baseline MNF (l/s)", "Latest MNF (l/s)", "Rise (l/s)", "Rise (%)",
                           "Net night flow per property (l/prop/h)", "Readings (%)",
                           "Watch since", "Rising since"})
    header.push_back(text);
  EXPECT_EQ(RowTexts(grid, 0), header);

  std::vector<std::string> row = {"A1"};
  for (int k = 0; k < nights; ++k) row.push_back(k < 6 ? "2.000" : "3.500");
  // (3.5 l/s * 3600 - 5 l/h * 100 properties) / 100 properties.
  for (const char* text : {"2.000", "3.500", "1.500", "75.000", "121.000", "100.000", "",
                           "2024/01/07"})
    row.push_back(text);
  EXPECT_EQ(RowTexts(grid, 1), row);
  // The row points at the entry in the list and not at a copy.
  EXPECT_EQ(grid.RowSite(1), &sites.entries().front());

  EXPECT_EQ(grid.Text(2, 0), "Number of sites");
  EXPECT_EQ(grid.Text(2, columns.rise()), "Total rise of the rising sites (l/s)");
  // In the labels and totals rows the percent column carries the total rise in another unit, since
  // percentages of different sites do not add up.
  EXPECT_EQ(grid.Text(2, columns.risePercent()), "Total rise of the rising sites (m3/day)");
  EXPECT_EQ(grid.Text(2, columns.watchSince()), "Number on watch");
  EXPECT_EQ(grid.Text(2, columns.risingSince()), "Number rising");
  EXPECT_EQ(grid.Cell(2, columns.firstNight()).background, CellColour::ButtonFace);
  EXPECT_EQ(grid.Text(3, 0), "1");
  EXPECT_EQ(grid.Text(3, columns.rise()), "1.500");
  // 1.5 l/s * 86400 s / 1000 l is 129.6 m3 a day.
  EXPECT_EQ(grid.Text(3, columns.risePercent()), "129.600");
  EXPECT_EQ(grid.Text(3, columns.watchSince()), "0");
  EXPECT_EQ(grid.Text(3, columns.risingSince()), "1");

  const RowNotes& notes = grid.Notes(1);
  EXPECT_EQ(notes.firstNightColumn, 1);
  ASSERT_EQ(notes.nightly.size(), static_cast<std::size_t>(nights));
  EXPECT_DOUBLE_EQ(*notes.nightly[9], 3.5);
  ASSERT_TRUE(notes.trend && notes.completeness);
  EXPECT_TRUE(notes.trend->rising);
  // An index from 0: night 6 ends on 7 January, the date shown in the row.
  EXPECT_EQ(notes.trend->risingSince, 6u);
  EXPECT_EQ(notes.completeness->completeNights, nights);
  // Only the ten days of the report count, though the series also holds the day before.
  EXPECT_EQ(notes.completeness->expected, nights * 96);
}

TEST_F(TrendFixture, OneReadPerSiteFromTheDayBefore) {
  TrendSource source(7);
  for (const char* name : {"A1", "B2", "C3"}) {
    sites.InsertSite(Site(name));
    source.Set(name, NightSeries(Flat(7, 1.0)));
  }
  // A window within one day needs nothing of the day before.
  ReportSite early = Site("D4");
  early.nightWindowStart = static_cast<std::int32_t>(1 * kHour);
  early.nightWindowEnd = static_cast<std::int32_t>(4 * kHour);
  // D4 has no series; only the day its read starts on matters here.
  sites.InsertSite(early);
  const ReportGrid grid = Build(source);
  std::vector<std::pair<std::string, std::int64_t>> expected = {{"A1", kFirstDay - kDay},
                                                                {"B2", kFirstDay - kDay},
                                                                {"C3", kFirstDay - kDay},
                                                                {"D4", kFirstDay}};
  // Compared as a whole, so a second read of a site or a change in their order would fail too.
  EXPECT_EQ(source.reads, expected);
  // The first night's window begins the evening before: read whole, it is complete.
  EXPECT_EQ(grid.Text(1, 1), "1.000");
}

TEST_F(TrendFixture, RisingFirstByRiseThenTheRestMissingLast) {
  const int nights = 12;
  TrendSource source(nights);
  struct Case {
    const char* name;
    std::vector<std::optional<double>> nightly;  // empty: no flow channel
  };
  // The names run in list order while the rises do not, so a layout that left the rows unsorted
  // would fail.
  const std::vector<Case> cases = {
      {"A1", Flat(nights, 2.0)},
      {"B2", Step(nights, 2.0, 6, 1.0)},
      {"C3", {}},
      {"D4", Step(nights, 2.0, 8, 3.0)},
      {"E5", Step(nights, 2.0, 6, 0.3)},              // below 0.5 l/s: not rising
      {"F6", Step(nights, 2.0, nights - 1, 3.0)},     // a burst on the last night: watch
      {"G7", Step(nights, 4.0, 6, -1.0)},             // fallen
  };
  for (const Case& c : cases) {
    sites.InsertSite(Site(c.name, !c.nightly.empty()));
    if (!c.nightly.empty()) source.Set(c.name, NightSeries(c.nightly));
  }
  const ReportGrid grid = Build(source);
  // F6: the latest is the median of its last three nights, no rise; G7 falls.
  EXPECT_EQ(SiteOrder(grid), (std::vector<std::string>{"D4", "B2", "E5", "A1", "F6", "G7", "C3"}));
  const night_trend::Columns columns{nights};
  const int totals = grid.rowCount() - 1;
  // The count takes in every site, also the one without a flow channel.
  EXPECT_EQ(grid.Text(totals, 0), "7");
  EXPECT_EQ(grid.Text(totals, columns.risingSince()), "2");
  EXPECT_EQ(grid.Text(totals, columns.watchSince()), "1");
  // 3.0 + 1.0: the 0.3 of E5 stays out because that site is not rising. In a day 4.0 l/s make
  // 345.6 m3.
  EXPECT_EQ(grid.Text(totals, columns.rise()), "4.000");
  EXPECT_EQ(grid.Text(totals, columns.risePercent()), "345.600");
  // Row 5 is F6, and night 11 is the last of the twelve.
  EXPECT_EQ(grid.Text(5, columns.watchSince()), FormatDate(kFirstDay + 11 * kDay,
                                                            DateStyle::kDayMonthYear).text);
  EXPECT_EQ(grid.Text(5, columns.risingSince()), "");

  // The site without a flow channel: every figure missing with its reason, no completeness.
  const int noFlow = 7;
  for (int column = 1; column <= columns.readings(); ++column) {
    ASSERT_EQ(grid.Value(noFlow, column).kind(), CellKind::Missing) << column;
    EXPECT_EQ(grid.Value(noFlow, column).missing()->reason, NoValueReason::kNoFlowChannel);
  }
  EXPECT_FALSE(grid.Notes(noFlow).completeness.has_value());

  ReportOptions keep;
  // The same data without the sort, so only the order of the rows may change.
  keep.keepSiteOrder = true;
  EXPECT_EQ(SiteOrder(Build(source, keep)),
            (std::vector<std::string>{"A1", "B2", "C3", "D4", "E5", "F6", "G7"}));
}

TEST_F(TrendFixture, ThresholdsComeFromTheOptions) {
  const int nights = 10;
  TrendSource source(nights);
  sites.InsertSite(Site("A1"));
  // 0.4 on 2.0 is 20 %. The default thresholds do not take it as a rise, and with 0.4 and 25 it
  // meets the absolute limit but not the percentage, so one limit alone is not enough.
  source.Set("A1", NightSeries(Step(nights, 2.0, 5, 0.4)));
  const night_trend::Columns columns{nights};
  EXPECT_EQ(Build(source).Text(1, columns.risingSince()), "");
  ReportOptions options;
  options.rise = {0.4, 20};
  EXPECT_EQ(Build(source, options).Text(1, columns.risingSince()),
            FormatDate(kFirstDay + 5 * kDay, options.dateStyle).text);
  options.rise = {0.4, 25};
  EXPECT_EQ(Build(source, options).Text(1, columns.risingSince()), "");
}

TEST_F(TrendFixture, MissingFiguresKeepTheirReason) {
  const int nights = 8;
  TrendSource source(nights);
  sites.InsertSite(Site("A1"));
  sites.InsertSite(Site("B2"));
  // No samples, only the reason and the failure. The layout has to carry both into each figure
  // that depends on the flow.
  ChannelSeries unreadable;
  unreadable.missingReason = MissingReason::kFileUnreadable;
  unreadable.missing = Failure{5, "A1.HDR", "permission denied"};
  source.Set("A1", unreadable);
  // Nights 0..3 without readings: no baseline from the four with values.
  std::vector<std::optional<double>> gaps = Flat(nights, 1.0);
  for (int k = 0; k < 4; ++k) gaps[static_cast<std::size_t>(k)] = std::nullopt;
  source.Set("B2", NightSeries(gaps));
  // Keeps A1 in row 1 and B2 in row 2, whatever their figures are.
  ReportOptions keep;
  keep.keepSiteOrder = true;
  const ReportGrid grid = Build(source, keep);
  const night_trend::Columns columns{nights};

  const ReportValue& value = grid.Value(1, columns.baseline());
  ASSERT_EQ(value.kind(), CellKind::Missing);
  EXPECT_EQ(value.missing()->reason, NoValueReason::kFileUnreadable);
  ASSERT_TRUE(value.missing()->failure);
  EXPECT_EQ(value.missing()->failure->path, "A1.HDR");
  // The cell shows the common placeholder; the reason is kept in the value and not in the text.
  EXPECT_EQ(grid.Text(1, columns.baseline()), kNoValue);
  EXPECT_EQ(grid.Value(1, columns.readings()).missing()->reason, NoValueReason::kFileUnreadable);

  EXPECT_EQ(grid.Value(2, 1).missing()->reason, NoValueReason::kTooFewReadings);
  EXPECT_EQ(MissingFigureText(words, *grid.Value(2, 1).missing()), "too few readings");
  // Column 5 is night 4, the first with readings, because column 0 holds the site.
  EXPECT_EQ(grid.Text(2, 5), "1.000");
  EXPECT_EQ(grid.Value(2, columns.baseline()).missing()->reason, NoValueReason::kTooFewReadings);
  // The latest figure needs fewer nights than the baseline, so it is there although the baseline
  // is not.
  EXPECT_EQ(grid.Text(2, columns.latest()), "1.000");
  // Nights 0..3 lack the 25 positions of their windows, night 0 only the 21 after midnight.
  EXPECT_EQ(grid.Text(2, columns.readings()), "87.500");
}

TEST_F(TrendFixture, PeriodOfSevenToSixtyTwoNights) {
  // The two limits and the first number outside each.
  for (const int nights : {6, 7, 62, 63}) {
    SCOPED_TRACE(nights);
    const bool taken = nights >= 7 && nights <= 62;
    // The later day is passed first here. Both days count, so days six apart give seven nights.
    const Result<int> counted = TrendNights(kFirstDay + (nights - 1) * kDay, kFirstDay, words);
    EXPECT_EQ(counted.ok(), taken);
    TrendSource source(nights);
    // A list of its own for each pass, so that the site is not added again to the fixture's list.
    SiteList one;
    one.InsertSite(Site("A1"));
    ReportGrid grid;
    const ReportBuildResult result = BuildNightTrend(grid, one, source, words, {});
    EXPECT_EQ(result.refused.has_value(), !taken);
    if (taken) {
      EXPECT_EQ(*counted, nights);
      EXPECT_EQ(grid.columnCount(), nights + 9);
      continue;
    }
    const std::string message = "A night flow trend takes from 7 to 62 nights; the period chosen has " +
                                std::to_string(nights) + ".";
    EXPECT_EQ(counted.failure().message, message);
    EXPECT_EQ(result.refused->message, message);
    // A refused report still fills the grid: a single row that holds the message.
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.Text(0, 0), message);
    // The period is checked before anything is read.
    EXPECT_TRUE(source.reads.empty());
  }
}

TEST_F(TrendFixture, ASourceWithoutDatesIsRefused) {
  // Does not override ReportDays, so the layout gets no range to count nights from.
  struct Undated : ChannelSource {
    ChannelSeries Period(const ReportSite&, int) override { return {}; }
    std::optional<float> LastValue(const ReportSite&, int) override { return std::nullopt; }
  } source;
  sites.InsertSite(Site("A1"));
  ReportGrid grid;
  const ReportBuildResult result =
      BuildReport(ReportKind::NightTrend, grid, sites, source, words, ReportOptions{});
  ASSERT_TRUE(result.refused);
  EXPECT_EQ(result.refused->message, "A night flow trend needs the report's first and last day.");
  // A refusal and a stop are told apart: nothing was begun here that could be stopped.
  EXPECT_FALSE(result.stopped());
}

TEST_F(TrendFixture, AStoppedReportHoldsTheRowsComputed) {
  TrendSource source(7);
  for (const char* name : {"A1", "B2", "C3"}) {
    sites.InsertSite(Site(name));
    source.Set(name, NightSeries(Flat(7, 1.0)));
  }
  LayoutProgress progress;
  // Returning false stops the layout. The first call with done = 1 does so, which leaves one row
  // of three.
  progress.rowsComputed = [](std::size_t done, std::size_t) { return done < 1; };
  ReportGrid grid;
  const ReportBuildResult result = BuildNightTrend(grid, sites, source, words, {}, progress);
  EXPECT_TRUE(result.stopped());
  EXPECT_EQ(result.sitesComputed, 1u);
  // The rows for B2 and C3 are gone, not left blank: header, A1, labels and totals.
  EXPECT_EQ(grid.rowCount(), 4);
  EXPECT_EQ(grid.Text(2, 0), "Number of sites");
  // Counts the sites computed, not those in the list.
  EXPECT_EQ(grid.Text(3, 0), "1");
}

TEST(ReportKinds, TheTrendIsKindTwo) {
  EXPECT_EQ(ToReportKind(2), ReportKind::NightTrend);
  EXPECT_FALSE(ToReportKind(3).has_value());
  // The position of an entry in the table and the number it carries are both 2.
  EXPECT_EQ(kReportKindEntries[2].data, 2);
  EXPECT_EQ(test::EnglishWords().GetItem(kReportKindEntries[2].item), "Night flow trend");
}

// A grid of three site rows A, B, C with one figure column, then the labels and totals rows.
ReportGrid SortableGrid(const SiteList& sites, std::vector<ReportValue> values) {
  ReportGrid grid;
  grid.SetFixedRowCount(1);
  // One row for each value, plus header, labels and totals.
  grid.Resize(static_cast<int>(values.size()) + 3, 3);
  grid.SetText(0, 0, "Site");
  int row = 1;
  for (const ReportSite& site : sites.entries()) {
    grid.SetText(row, 0, site.name);
    // This pointer ties the row to its site, so the list must outlive the grid.
    grid.SetItemData(row, 0, &site);
    // The image index and the number in the notes below are both the row's first place. After a
    // sort they must still agree, or a row was moved only in part.
    grid.SetImage(row, 0, row);
    // Needs a value for each site, in list order; a shorter vector would be read past its end.
    grid.SetValue(row, 1, values[static_cast<std::size_t>(row - 1)]);
    grid.SetText(row, 2, site.name + " text");
    RowNotes notes;
    notes.firstNightColumn = row;  // marks whose notes these are
    grid.SetNotes(row, notes);
    ++row;
  }
  grid.SetText(row, 0, "Number of sites");
  grid.SetValue(row + 1, 0, ReportValue::Count(static_cast<long long>(values.size())));
  return grid;
}

TEST(SortReportRows, SortsSiteRowsOnlyMissingLastRowsWhole) {
  SiteList sites;
  for (const char* name : {"A", "B", "C", "D"}) sites.InsertSite(Site(name));
  const std::vector<ReportValue> values = {ReportValue::Number(2),
                                           ReportValue::Missing(NoValueReason::kZeroDivisor),
                                           ReportValue::Number(3), ReportValue::Number(2)};
  struct Case {
    bool descending;
    std::vector<std::string> order;
  };
  // A and D tie at 2 and keep their order both ways, so descending is not the ascending order
  // reversed. B has no value and stays last in both.
  for (const Case& c : {Case{false, {"A", "D", "C", "B"}}, Case{true, {"C", "A", "D", "B"}}}) {
    SCOPED_TRACE(c.descending);
    ReportGrid grid = SortableGrid(sites, values);
    SortReportRows(grid, 1, c.descending);
    EXPECT_EQ(SiteOrder(grid), c.order);
    for (int row = 1; row <= 4; ++row) {
      const std::string& name = grid.RowSite(row)->name;
      EXPECT_EQ(grid.Text(row, 0), name);
      EXPECT_EQ(grid.Text(row, 2), name + " text");
      EXPECT_EQ(grid.Notes(row).firstNightColumn, grid.Image(row, 0));
    }
    // Header, labels and totals hold their places.
    EXPECT_EQ(grid.Text(0, 0), "Site");
    EXPECT_EQ(grid.Text(5, 0), "Number of sites");
    EXPECT_EQ(grid.Text(6, 0), "4");
  }
  // By the site names, and a column the grid lacks.
  ReportGrid grid = SortableGrid(sites, values);
  SortReportRows(grid, 0, true);
  EXPECT_EQ(SiteOrder(grid), (std::vector<std::string>{"D", "C", "B", "A"}));
  // The grid has three columns, so column 9 changes nothing and the order of the sort before
  // remains.
  SortReportRows(grid, 9, false);
  EXPECT_EQ(SiteOrder(grid), (std::vector<std::string>{"D", "C", "B", "A"}));
}

TEST_F(TrendFixture, SortingATrendByItsDatesFollowsTheNights) {
  const int nights = 40;
  TrendSource source(nights);
  // Rising since night 35, 9 and 20: their dates cross a month, so their texts in day-first
  // style do not sort as the nights do.
  const std::vector<std::pair<const char*, int>> onsets = {{"A1", 35}, {"B2", 9}, {"C3", 20}};
  // Night 35 ends on 5 February, night 9 on 10 January and night 20 on 21 January. As texts 05/02
  // would come first; by night B2 comes first and A1 last.
  for (const auto& [name, from] : onsets) {
    sites.InsertSite(Site(name));
    source.Set(name, NightSeries(Step(nights, 1.0, from, 2.0)));
  }
  sites.InsertSite(Site("D4"));
  source.Set("D4", NightSeries(Flat(nights, 1.0)));
  ReportGrid grid = Build(source);
  const night_trend::Columns columns{nights};
  SortReportRows(grid, columns.risingSince(), false);
  EXPECT_EQ(SiteOrder(grid), (std::vector<std::string>{"B2", "C3", "A1", "D4"}));
  // D4 has no date and stays behind the others in this direction too.
  SortReportRows(grid, columns.risingSince(), true);
  EXPECT_EQ(SiteOrder(grid), (std::vector<std::string>{"A1", "C3", "B2", "D4"}));
  EXPECT_EQ(grid.Text(grid.rowCount() - 1, columns.risingSince()), "3");
}

TEST_F(TrendFixture, ReportRunBuildsTheTrend) {
  TrendSource source(7);
  sites.InsertSite(Site("A1"));
  source.Set("A1", NightSeries(Flat(7, 1.0)));
  const ReportGrid grid = ReportRun(ReportKind::NightTrend, sites, source, words).Table();
  // The site, seven nights and eight figures. Column 7 is the last night.
  EXPECT_EQ(grid.columnCount(), 16);
  EXPECT_EQ(grid.Text(1, 7), "1.000");
}

// The trend over stored logger data, written with the suite's own writers: a flow set that
// begins on the day before the report, whose evening of that day is the lowest of the first
// night.
TEST(TrendOverStoredData, TheFirstNightTakesTheEveningBeforeTheReport) {
  constexpr const char* kName = "NRTH001";
  // Declared first so that the directory is still there while the context and the source use it.
  test::TempDir dir;
  std::optional<ReportContext> made = test::OneSiteReportContext(dir.path(), kName);
  ASSERT_TRUE(made);
  ReportContext& context = *made;
  const SuiteTime first = MakeDate(2024, 3, 5);
  const int nights = 8;
  context.startDate = first;
  context.endDate = first + (nights - 1) * kDay;

  DownloadSetPlan set;
  set.directory = SiteDataPath(context, kName);
  set.family = 'M';
  set.setNumber = 1;
  set.channel = 1;
  // One day ahead of the report's start date, so the set holds the evening that the first night
  // needs.
  set.firstTime = first - kDay;
  set.interval = kInterval;
  set.dataTypeCode = 33;  // floats
  for (SuiteTime t = first - kDay; t < first + nights * kDay; t += kInterval) {
    const SuiteTime day = (t - (first - kDay)) / kDay - 1;  // -1: the day before the report
    const SuiteTime timeOfDay = t - StartOfDay(t);
    const bool evening = timeOfDay >= 23 * kHour;
    // From 23:00 on a sample belongs to the night that ends on the next day, so the evening before
    // the report is night 0.
    const SuiteTime night = day + (evening ? 1 : 0);
    double value = 7.0;  // by day
    // Only that one evening is at 1.0. Nights 0 to 4 are otherwise at 2.0 and those from 5 on at
    // 3.5, while the 7.0 by day would show at once if a day sample got into a night.
    if (day < 0 && evening) value = 1.0;
    else if (evening || timeOfDay <= 5 * kHour) value = night >= 5 ? 3.5 : 2.0;
    set.samples.push_back(value);
  }
  // The set has to be on disk before the report is filled, because the source reads it from there.
  ASSERT_TRUE(WriteDownloadSet(set).has_value());

  SiteList sites;
  sites.InsertSite(Site(kName));
  StoredChannelSource source(context);
  ReportGrid grid;
  ReportOptions options;
  options.dateStyle = DateStyle::kDayMonthYear;
  const ReportBuildResult result =
      ReportRun(ReportKind::NightTrend, sites, source, test::EnglishWords(), options).Fill(grid);
  ASSERT_FALSE(result.refused) << result.refused->message;
  ASSERT_EQ(grid.rowCount(), 4);
  const night_trend::Columns columns{nights};
  EXPECT_EQ(grid.Text(0, 1), "05/03/2024");
  // 23:15 to 23:45 at 1 l/s and 00:00 at 2 l/s: the lowest hour of the first night.
  std::vector<std::string> nightly;
  for (int k = 0; k < nights; ++k) nightly.push_back(grid.Text(1, columns.firstNight() + k));
  // (3 * 1 + 2) / 4 is 1.25. Had the read begun at 00:00 of the first day, the first night would
  // show 2.000 at best.
  EXPECT_EQ(nightly, (std::vector<std::string>{"1.250", "2.000", "2.000", "2.000", "2.000",
                                                "3.500", "3.500", "3.500"}));
  // The low first night does not pull the baseline down, so the rise is 3.5 - 2.0.
  EXPECT_EQ(grid.Text(1, columns.baseline()), "2.000");
  EXPECT_EQ(grid.Text(1, columns.rise()), "1.500");
  // Night 5 counted from 5 March.
  EXPECT_EQ(grid.Text(1, columns.risingSince()), "10/03/2024");
  // The period's own positions, all of them readings; the day before is not counted.
  ASSERT_TRUE(grid.Notes(1).completeness);
  EXPECT_EQ(grid.Notes(1).completeness->expected, nights * 96);
  EXPECT_EQ(grid.Notes(1).completeness->counting, nights * 96);
  EXPECT_EQ(grid.Text(1, columns.readings()), "100.000");
  EXPECT_EQ(grid.Text(3, columns.risingSince()), "1");
}

}  // namespace
}  // namespace tallorex
