#include "core/report/report_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/config/word_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/report/site_icons.h"

namespace tallorex {
namespace {

using Table = std::vector<std::vector<std::string>>;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirstOfJanuary2024 = 19723 * kDay;

// Channel data looked up by site name and channel; every request is logged.
class TableSource : public ChannelSource {
 public:
  void SetPeriod(const std::string& site, int channel, ChannelSeries series) {
    periods_[{site, channel}] = std::move(series);
  }
  void SetLastValue(const std::string& site, int channel, float value) {
    lastValues_[{site, channel}] = value;
  }

  ChannelSeries Period(const ReportSite& site, int channel) override {
    calls.push_back("period " + site.name + " " + std::to_string(channel));
    auto it = periods_.find({site.name, channel});
    return it == periods_.end() ? ChannelSeries{} : it->second;
  }
  std::optional<float> LastValue(const ReportSite& site, int channel) override {
    calls.push_back("last " + site.name + " " + std::to_string(channel));
    auto it = lastValues_.find({site.name, channel});
    if (it == lastValues_.end()) return std::nullopt;
    return it->second;
  }

  std::optional<DayRange> ReportDays() const override { return days; }

  std::vector<std::string> calls;
  std::optional<DayRange> days;  // none: the layouts take the days a series spans

 private:
  std::map<std::pair<std::string, int>, ChannelSeries> periods_;
  std::map<std::pair<std::string, int>, float> lastValues_;
};

ReportSite Site(std::string name, std::vector<std::pair<int, std::int16_t>> kinds,
                bool selected = true) {
  ReportSite site;
  site.name = std::move(name);
  site.loggerType = 1;
  for (auto [channel, kind] : kinds) site.channelKinds[channel] = kind;
  site.selected = selected;
  return site;
}

// One day at `interval` seconds from midnight, sample i holding the value i.
ChannelSeries IndexSeries(std::int64_t interval, std::int64_t start = kFirstOfJanuary2024) {
  ChannelSeries series;
  series.start = start;
  series.interval = interval;
  for (std::int64_t t = 0; t < kDay; t += interval) {
    series.values.push_back(static_cast<float>(series.values.size()));
    series.flags.push_back(0);
  }
  return series;
}

ChannelSeries Series(std::vector<float> values, std::vector<std::uint16_t> flags,
                     std::int64_t interval = 3600) {
  return {kFirstOfJanuary2024, interval, std::move(values), std::move(flags), {}, {}};
}

Table Texts(const ReportGrid& grid) {
  Table table(grid.rowCount());
  for (int row = 0; row < grid.rowCount(); ++row) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      table[row].push_back(grid.Text(row, column));
    }
  }
  return table;
}

const std::vector<std::string> kFlowHeader = {"Site",
                                              "Reference flow (l/s)",
                                              "Period average flow (l/s)",
                                              "Difference, reference - average (l/s)",
                                              "Night flow per property (l/prop/h)",
                                              "Night average flow (l/s)",
                                              "Difference (% of reference flow)",
                                              "Last reading 1",
                                              "Last reading 2"};
const std::vector<std::string> kFlowLabels = {
    "Number of sites",
    "Total reference flow (l/s)",
    "Total period average (l/s)",
    "Total difference (l/s)",
    "",
    "",
    "Overall ratio: total difference / total reference flow",
    "",
    ""};
const std::vector<std::string> kBalanceHeader = {"Site",
                                                 "Daily volume from annual volumes (m3/day)",
                                                 "Estimated daily demand (m3/day)",
                                                 "Measured daily flow (m3/day)",
                                                 "Estimated demand / measured flow (ratio)",
                                                 "Annual volumes / measured flow (ratio)",
                                                 "Annual volumes / estimated demand (ratio)"};

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    words_.SetProgramDirectory("");
    words_.LoadWordFiles(kTallorexWordSets);
  }
  ReportSite& Add(ReportSite site) { return sites_.InsertSite(std::move(site)); }
  // Sites ZON1001, ZON1002, ... with a flow channel, each with a reference flow of 1.
  void AddNumberedSites(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "ZON1%03d", i);
      Add(Site(name, {{0, 2}})).referenceFlow = 1.0f;
    }
  }

  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
  SiteList sites_;
  TableSource source_;
  ReportGrid grid_;
};

TEST_F(LayoutTest, FlowSummaryOfMixedSites) {
  // Flow on channel 3, three last-reading channels of which the first two count, the night
  // window 23:00-05:00 over a day at 15 minutes with one flagged sample inside the window and
  // one outside.
  ReportSite a = Site("ZON1001", {{0, 1}, {3, 2}, {5, 1}, {7, 1}, {9, 2}});
  a.referenceFlow = 10;
  a.annualVolume2 = 876;
  a.annualVolume3 = 1752;
  a.propertyCount1 = 10;
  a.propertyCount2 = 5;
  a.propertyCount3 = 5;
  a.exceptionalNightUse = 12;
  a.nightWindowStart = 23 * 3600;
  a.nightWindowEnd = 5 * 3600;
  ChannelSeries day = IndexSeries(900);
  day.flags[10] = kSampleSecondStatus;
  day.flags[50] = kSampleMissing;
  source_.SetPeriod("ZON1001", 3, day);
  source_.SetPeriod("ZON1001", 9, IndexSeries(900));
  source_.SetLastValue("ZON1001", 0, 1.25f);
  source_.SetLastValue("ZON1001", 5, 2.5f);
  source_.SetLastValue("ZON1001", 7, 99);
  Add(a);

  // Only last-reading channels; the second has no data.
  ReportSite b = Site("ZON1002", {{1, 1}, {2, 1}});
  b.referenceFlow = 4.5f;
  b.loggerType = 255;
  source_.SetLastValue("ZON1002", 1, -0.5f);
  Add(b);

  ReportSite unselected = Site("ZON1003", {{0, 2}}, false);
  unselected.referenceFlow = 1000;
  source_.SetPeriod("ZON1003", 0, IndexSeries(900));
  Add(unselected);

  // Every sample flagged, no properties.
  ReportSite d = Site("ZON1004", {{0, 2}});
  d.referenceFlow = 2;
  source_.SetPeriod("ZON1004", 0,
                    Series({5, 6, 7}, {kSampleMissing, kSampleSecondStatus, kSampleUsableMask}));
  Add(d);

  // A flow channel without samples and no reference flow.
  Add(Site("ZON1005", {{4, 2}}));

  // No reference flow, equal window ends: every qualifying sample is a night sample.
  ReportSite f = Site("ZON1006", {{2, 2}});
  f.propertyCount1 = 2;
  f.propertyCount2 = 1;
  f.nightWindowStart = 7200;
  f.nightWindowEnd = 7200;
  source_.SetPeriod("ZON1006", 2, Series({1, 2, 4}, {0, 0, 0}));
  Add(f);

  BuildFlowSummary(grid_, sites_, source_, words_);

  const Table expected = {
      kFlowHeader,
      {"ZON1001", "10.000", "47.872", "-37.872", "3760.574", "20.957", "-378.723", "1.250",
       "2.500"},
      {"ZON1002", "4.500", "***", "***", "***", "***", "***", "-0.500", "***"},
      {"ZON1004", "2.000", "0.000", "2.000", "***", "0.000", "100.000", "***", "***"},
      {"ZON1005", "0.000", "***", "***", "***", "***", "***", "***", "***"},
      {"ZON1006", "0.000", "2.333", "-2.333", "2796.667", "2.333", "***", "***", "***"},
      kFlowLabels,
      {"5", "16.500", "50.206", "-38.206", "", "", "-2.315", "", ""},
  };
  EXPECT_EQ(Texts(grid_), expected);
  const std::vector<std::string> calls = {"period ZON1001 3", "last ZON1001 0",  "last ZON1001 5",
                                          "last ZON1002 1",   "last ZON1002 2",  "period ZON1004 0",
                                          "period ZON1005 4", "period ZON1006 2"};
  EXPECT_EQ(source_.calls, calls);
}

TEST_F(LayoutTest, FlowSummaryCellsCarrySiteIconsAndLabelColours) {
  ReportSite& first = Add(Site("ZON1001", {{0, 2}}));
  first.loggerType = 83;
  ReportSite& second = Add(Site("ZON1002", {}));
  second.loggerType = 200;
  BuildFlowSummary(grid_, sites_, source_, words_);

  ASSERT_EQ(grid_.rowCount(), 5);
  ASSERT_EQ(grid_.columnCount(), 9);
  EXPECT_EQ(grid_.fixedRowCount(), 1);
  EXPECT_EQ(grid_.RowSite(1), &first);
  EXPECT_EQ(grid_.RowSite(2), &second);
  EXPECT_EQ(grid_.Image(1, 0), 107);
  EXPECT_EQ(grid_.Image(2, 0), kUnknownLoggerImage);
  for (int row = 0; row < grid_.rowCount(); ++row) {
    for (int column = 0; column < grid_.columnCount(); ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      const bool siteCell = (row == 1 || row == 2) && column == 0;
      if (!siteCell) {
        EXPECT_EQ(grid_.ItemData(row, column), nullptr);
        EXPECT_EQ(grid_.Image(row, column), kNoImage);
      }
      const bool labelled = row == 3 && column < 7;
      const ReportCell& cell = grid_.Cell(row, column);
      EXPECT_EQ(cell.background, labelled ? CellColour::ButtonFace : CellColour::Default);
      EXPECT_EQ(cell.foreground, labelled ? CellColour::WindowText : CellColour::Default);
    }
  }
}

struct NightCase {
  const char* name;
  std::int32_t windowStart;
  std::int32_t windowEnd;
  std::int64_t interval;
  std::int64_t seriesStart;  // seconds after midnight
  const char* nightAverage;
};

void PrintTo(const NightCase& c, std::ostream* os) {
  *os << c.name;
}

class NightWindowTest : public LayoutTest, public ::testing::WithParamInterface<NightCase> {};

TEST_P(NightWindowTest, AveragesTheSamplesInsideTheWindow) {
  const NightCase& c = GetParam();
  ReportSite site = Site("ZON1001", {{0, 2}});
  site.nightWindowStart = c.windowStart;
  site.nightWindowEnd = c.windowEnd;
  source_.SetPeriod("ZON1001", 0, IndexSeries(c.interval, kFirstOfJanuary2024 + c.seriesStart));
  Add(site);
  BuildFlowSummary(grid_, sites_, source_, words_);
  EXPECT_EQ(grid_.Text(1, 5), c.nightAverage);
}

// Sample i holds the value i, so the average names the samples counted.
INSTANTIATE_TEST_SUITE_P(
    Windows, NightWindowTest,
    ::testing::Values(
        // 23:15..24:00 and 00:00..05:00: samples 93..95 and 0..20.
        NightCase{"PastMidnightFrom2315To0500", 23 * 3600, 5 * 3600, 900, 0, "20.500"},
        // 01:15..04:00: samples 5..16.
        NightCase{"InsideOneDay", 3600, 4 * 3600, 900, 0, "10.500"},
        NightCase{"EqualEndsTakeEverySample", 3 * 3600, 3 * 3600, 900, 0, "47.500"},
        // Hourly samples at half past; 02:00..02:20 holds none of them.
        NightCase{"NoSampleInsideGivesZero", 3600, 2 * 3600 + 1200, 3600, 1800, "0.000"},
        // A series starting before 1970 still has its samples at their time of day.
        NightCase{"BeforeNineteenSeventy", 3600, 4 * 3600, 900, -kFirstOfJanuary2024 - 10 * kDay,
                  "10.500"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(LayoutTest, FlowSummaryWithoutSelectedSites) {
  Add(Site("ZON1001", {{0, 2}}, false));
  BuildFlowSummary(grid_, sites_, source_, words_);
  const Table expected = {
      kFlowHeader,
      kFlowLabels,
      {"0", "0.000", "0.000", "0.000", "", "", "***", "", ""},
  };
  EXPECT_EQ(Texts(grid_), expected);
  EXPECT_TRUE(source_.calls.empty());
}

TEST_F(LayoutTest, DailyBalanceOfMixedSites) {
  ReportSite a = Site("ZON1001", {{1, 1}, {2, 2}});
  a.annualVolume1 = 365;
  a.annualVolume2 = 730;
  a.annualVolume3 = 1095;
  a.propertyCount1 = 10;
  source_.SetPeriod("ZON1001", 2, Series({1, 2, 3, 50}, {0, 0, 0, kSampleMissing}));
  Add(a);

  // No flow channel: the volumes are not even shown.
  ReportSite b = Site("ZON1002", {{0, 1}});
  b.annualVolume1 = 365;
  Add(b);

  // No samples: the two expected volumes only.
  ReportSite c = Site("ZON1003", {{0, 2}});
  c.annualVolume1 = 365;
  c.propertyCount1 = 5;
  Add(c);

  // Every sample flagged: no measured flow to divide by.
  ReportSite d = Site("ZON1004", {{0, 2}});
  d.annualVolume2 = 365;
  source_.SetPeriod("ZON1004", 0, Series({5, 6}, {kSampleMissing, kSampleSecondStatus}));
  Add(d);

  // No estimated demand.
  ReportSite e = Site("ZON1005", {{0, 2}});
  e.annualVolume1 = 730;
  source_.SetPeriod("ZON1005", 0, Series({1, 1}, {0, 0}));
  Add(e);

  Add(Site("ZON1006", {{0, 2}}, false));

  BuildDailyBalance(grid_, sites_, source_, words_);

  const Table expected = {
      kBalanceHeader,
      {"ZON1001", "6.000", "9.000", "172.800", "0.052", "0.035", "0.667"},
      {"ZON1002", "***", "***", "***", "***", "***", "***"},
      {"ZON1003", "1.000", "2.000", "***", "***", "***", "***"},
      {"ZON1004", "1.000", "1.000", "0.000", "***", "***", "1.000"},
      {"ZON1005", "2.000", "0.000", "86.400", "0.000", "0.023", "***"},
  };
  EXPECT_EQ(Texts(grid_), expected);
  const std::vector<std::string> calls = {"period ZON1001 2", "period ZON1003 0",
                                          "period ZON1004 0", "period ZON1005 0"};
  EXPECT_EQ(source_.calls, calls);
  EXPECT_EQ(grid_.RowSite(1), &sites_.entries().front());
  EXPECT_EQ(grid_.Image(1, 0), SiteIconIndex(1));
  EXPECT_EQ(grid_.RowSite(0), nullptr);
}

TEST_F(LayoutTest, DailyBalanceWithoutSelectedSitesIsTheHeaderOnly) {
  Add(Site("ZON1001", {{0, 2}}, false));
  BuildDailyBalance(grid_, sites_, source_, words_);
  EXPECT_EQ(Texts(grid_), Table{kBalanceHeader});
}

// The stored figures are single-precision volumes and 32-bit counts; the sums and products
// the reports have always shown come from that arithmetic.
TEST_F(LayoutTest, DailyBalanceKeepsTheStoredArithmetic) {
  ReportSite site = Site("ZON1001", {{0, 2}});
  site.annualVolume1 = 16777216;  // 2^24: adding 1 twice in single precision changes nothing
  site.annualVolume2 = 1;
  site.annualVolume3 = 1;
  site.propertyCount1 = 6000000;  // times 400 wraps in 32 bits
  Add(site);
  BuildDailyBalance(grid_, sites_, source_, words_);
  EXPECT_EQ(grid_.Text(1, 1), "45964.975");
  EXPECT_EQ(grid_.Text(1, 2), "-1894967.291");
}

TEST_F(LayoutTest, RebuildingReplacesTheWholeGrid) {
  ReportSite& first = Add(Site("ZON1001", {{0, 2}}));
  first.referenceFlow = 1;
  Add(Site("ZON1002", {{0, 2}}));
  Add(Site("ZON1003", {{0, 2}}));
  source_.SetPeriod("ZON1001", 0, Series({1, 2}, {0, 0}));

  BuildFlowSummary(grid_, sites_, source_, words_);
  ASSERT_EQ(grid_.rowCount(), 6);
  for (ReportSite& site : sites_.entries()) site.selected = &site == &first;

  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    SCOPED_TRACE(static_cast<int>(kind));
    BuildReport(kind, grid_, sites_, source_, words_);
    ReportGrid fresh;
    BuildReport(kind, fresh, sites_, source_, words_);
    ASSERT_EQ(grid_.rowCount(), fresh.rowCount());
    ASSERT_EQ(grid_.columnCount(), fresh.columnCount());
    for (int row = 0; row < fresh.rowCount(); ++row) {
      for (int column = 0; column < fresh.columnCount(); ++column) {
        const ReportCell& got = grid_.Cell(row, column);
        const ReportCell& want = fresh.Cell(row, column);
        EXPECT_EQ(got.text(), want.text());
        EXPECT_EQ(got.value.kind(), want.value.kind());
        EXPECT_EQ(got.image, want.image);
        EXPECT_EQ(got.site, want.site);
        EXPECT_EQ(got.background, want.background);
        EXPECT_EQ(got.foreground, want.foreground);
      }
    }
  }
  EXPECT_EQ(grid_.rowCount(), 2);
}

// A source computed from the site name alone, callable from several threads at once, which
// fails for the site named in `failing`.
class ConcurrentSource : public ChannelSource {
 public:
  explicit ConcurrentSource(int threads, std::string failing = "")
      : threads_(threads), failing_(std::move(failing)) {}
  ChannelSeries Period(const ReportSite& site, int channel) override {
    if (site.name == failing_) throw std::runtime_error("unreadable " + site.name);
    const int n = std::stoi(site.name.substr(4));
    if (n % 5 == 0) return {};
    ChannelSeries series = IndexSeries(900 * (1 + n % 3));
    for (std::size_t i = 0; i < series.count(); ++i) {
      series.values[i] =
          static_cast<float>((i * 7 + static_cast<std::size_t>(n * channel)) % 97) / 3;
      series.flags[i] = static_cast<std::uint16_t>((i + static_cast<std::size_t>(n)) % 11 == 0);
    }
    return series;
  }
  std::optional<float> LastValue(const ReportSite& site, int channel) override {
    const int n = std::stoi(site.name.substr(4));
    if (n % 4 == 0) return std::nullopt;
    return static_cast<float>(n * 10 + channel) / 8;
  }
  int ConcurrentCalls() const override { return threads_; }

 private:
  int threads_;
  std::string failing_;
};

TEST_F(LayoutTest, RowsOnSeveralThreadsGiveTheGridOfOneThread) {
  for (int i = 1; i <= 60; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "ZON1%03d", i);
    ReportSite& site = Add(Site(name, {{0, 2}, {1, 1}, {2, 1}}, i % 7 != 0));
    site.referenceFlow = static_cast<float>(i) / 3;
    site.propertyCount1 = i;
    site.annualVolume1 = static_cast<float>(i * 100);
    site.nightWindowStart = 3600;
    site.nightWindowEnd = 4 * 3600;
  }
  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    ConcurrentSource one(1);
    ReportGrid expected;
    BuildReport(kind, expected, sites_, one, words_);
    for (int threads : {2, 8, 100}) {
      ConcurrentSource many(threads);
      ReportGrid grid;
      BuildReport(kind, grid, sites_, many, words_);
      EXPECT_EQ(Texts(grid), Texts(expected)) << threads;
      for (int row = 1; row < expected.rowCount(); ++row)
        EXPECT_EQ(grid.RowSite(row), expected.RowSite(row)) << row;
    }
  }
}

TEST_F(LayoutTest, FailureOfARowOnAThreadReachesTheCaller) {
  for (int i = 1; i <= 20; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "ZON1%03d", i);
    Add(Site(name, {{0, 2}}));
  }
  ConcurrentSource failing(4, "ZON1013");
  EXPECT_THROW(BuildFlowSummary(grid_, sites_, failing, words_), std::runtime_error);
}

TEST_F(LayoutTest, HeadersAreInPlaceBeforeAnySiteIsComputed) {
  Add(Site("ZON1001", {{0, 2}}));
  std::vector<std::string> events;
  LayoutProgress progress;
  progress.headersWritten = [&] {
    EXPECT_TRUE(source_.calls.empty());
    EXPECT_EQ(grid_.Text(0, 0), "Site");
    EXPECT_EQ(grid_.Text(2, 0), "Number of sites");
    events.push_back("headers");
  };
  progress.rowsWritten = [&] {
    EXPECT_EQ(grid_.Text(3, 0), "1");
    events.push_back("rows");
  };
  BuildFlowSummary(grid_, sites_, source_, words_, progress);
  EXPECT_EQ(events, (std::vector<std::string>{"headers", "rows"}));
}

TEST_F(LayoutTest, StoppedReportHoldsOnlyTheRowsDoneAndTotalsThem) {
  for (const char* name : {"ZON1001", "ZON1002", "ZON1003", "ZON1004"}) {
    ReportSite& site = Add(Site(name, {{0, 2}}));
    site.referenceFlow = 2.0f;
  }
  std::vector<std::pair<std::size_t, std::size_t>> reports;
  LayoutProgress progress;
  progress.rowsComputed = [&](std::size_t done, std::size_t total) {
    reports.emplace_back(done, total);
    return done < 2;  // the user stops the report after the second row
  };
  const ReportBuildResult flow = BuildFlowSummary(grid_, sites_, source_, words_, progress);
  EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 4}, {2, 4}}));
  EXPECT_EQ(flow.sitesComputed, 2u);
  EXPECT_EQ(flow.sitesSelected, 4u);
  EXPECT_TRUE(flow.stopped());
  // Header, the two rows done, labels, totals: no row of a site not computed.
  ASSERT_EQ(grid_.rowCount(), 2 + 3);
  EXPECT_EQ(grid_.Text(1, 0), "ZON1001");
  EXPECT_EQ(grid_.Text(2, 0), "ZON1002");
  EXPECT_EQ(grid_.Text(2, 1), "2.000");
  EXPECT_EQ(grid_.Text(3, 0), "Number of sites");
  EXPECT_EQ(grid_.Text(4, 0), "2");      // the count of the rows shown
  EXPECT_EQ(grid_.Text(4, 1), "4.000");  // and the sum of theirs
  EXPECT_EQ(grid_.RowSite(3), nullptr);
  EXPECT_EQ(source_.calls, (std::vector<std::string>{"period ZON1001 0", "period ZON1002 0"}));

  reports.clear();
  progress.rowsComputed = [&](std::size_t done, std::size_t) { return done < 3; };
  const ReportBuildResult balance = BuildDailyBalance(grid_, sites_, source_, words_, progress);
  EXPECT_EQ(balance.sitesComputed, 3u);
  ASSERT_EQ(grid_.rowCount(), 1 + 3);
  EXPECT_EQ(grid_.Text(3, 0), "ZON1003");
  EXPECT_EQ(grid_.Text(0, 0), "Site");

  // Left alone, the report runs to the end and last reports every row done.
  reports.clear();
  progress.rowsComputed = [&](std::size_t done, std::size_t total) {
    reports.emplace_back(done, total);
    return true;
  };
  const ReportBuildResult whole = BuildDailyBalance(grid_, sites_, source_, words_, progress);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::size_t, std::size_t>{4, 4}));
  EXPECT_FALSE(whole.stopped());
  EXPECT_EQ(grid_.rowCount(), 4 + 1);
}

TEST_F(LayoutTest, StoppedOnSeveralThreadsEveryRowShownWasComputed) {
  AddNumberedSites(200);
  // The other threads wait until the user has stopped the report after the building thread's
  // first row, so that it is stopped whatever the machine's speed.
  class GatedSource : public ConcurrentSource {
   public:
    using ConcurrentSource::ConcurrentSource;
    ChannelSeries Period(const ReportSite& site, int channel) override {
      while (std::this_thread::get_id() != building_ && !open) std::this_thread::yield();
      return ConcurrentSource::Period(site, channel);
    }
    std::atomic<bool> open{false};

   private:
    std::thread::id building_ = std::this_thread::get_id();
  };
  for (int threads : {2, 8}) {
    GatedSource many(threads);
    LayoutProgress progress;
    progress.rowsComputed = [&many](std::size_t, std::size_t) {
      many.open = true;
      return false;
    };
    const ReportBuildResult result = BuildFlowSummary(grid_, sites_, many, words_, progress);
    SCOPED_TRACE(threads);
    ASSERT_TRUE(result.stopped());
    const int rows = static_cast<int>(result.sitesComputed);
    ASSERT_EQ(grid_.rowCount(), rows + 3);
    for (int row = 1; row <= rows; ++row) {
      ASSERT_NE(grid_.RowSite(row), nullptr) << row;
      EXPECT_EQ(grid_.Text(row, 1), "1.000") << row;
    }
    EXPECT_EQ(grid_.Text(rows + 2, 0), std::to_string(rows));
    EXPECT_EQ(grid_.Text(rows + 2, 1), FormatReportNumber(rows));
  }
}

// A window sets its stop flag while its own thread is inside a row (it handles Escape during
// its channel calls): from then on no thread begins a row, without waiting for the building
// thread to finish its row and report.
TEST_F(LayoutTest, StopAskedDuringTheBuildingThreadsRowBeginsNoOtherRow) {
  AddNumberedSites(200);
  // The building thread's first call asks the stop, then lasts until the other threads have
  // begun 20 rows more (a fault) or 300 ms have passed. The other threads' first rows wait for
  // the stop (at most two seconds), so that they cannot finish the report before the building
  // thread has begun a row, however the threads are scheduled.
  class StoppingSource : public ConcurrentSource {
   public:
    using ConcurrentSource::ConcurrentSource;
    ChannelSeries Period(const ReportSite& site, int channel) override {
      {
        std::lock_guard lock(mutex_);
        if (begun_.insert(site.name).second && stop.load()) ++begunAfterStop;
      }
      const bool building = std::this_thread::get_id() == building_;
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!building && !stop.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
      if (building && !stop.exchange(true)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (begunAfterStop.load() < 20 && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return ConcurrentSource::Period(site, channel);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> begunAfterStop{0};

   private:
    std::thread::id building_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::set<std::string> begun_;
  };
  for (int threads : {2, 8}) {
    SCOPED_TRACE(threads);
    StoppingSource source(threads);
    LayoutProgress progress;
    progress.rowsComputed = [](std::size_t, std::size_t) { return true; };
    progress.stopAsked = &source.stop;
    std::atomic<std::size_t> rowsDone{99};  // what a report before left
    progress.rowsDone = &rowsDone;
    const ReportBuildResult result = BuildFlowSummary(grid_, sites_, source, words_, progress);
    ASSERT_TRUE(result.stopped());
    EXPECT_EQ(rowsDone.load(), result.sitesComputed);
    // A thread that had just decided to begin its next row when the stop came may still do so.
    EXPECT_LE(source.begunAfterStop.load(), threads - 1);
    const int rows = static_cast<int>(result.sitesComputed);
    ASSERT_EQ(grid_.rowCount(), rows + 3);
    EXPECT_EQ(grid_.Text(rows + 2, 0), std::to_string(rows));
  }
}

// While the other threads finish their rows, the building thread goes on reporting (a window
// handles its events there), and goes on after a stop until the rows begun are done.
TEST_F(LayoutTest, BuildingThreadReportsWhileTheLastRowsAreFinished) {
  for (const char* name : {"ZON1001", "ZON1002"}) Add(Site(name, {{0, 2}})).referenceFlow = 1.0f;
  // A row on another thread than the building one lasts until the building thread has
  // reported three times (or two seconds, so that a fault fails the test instead of hanging it).
  class SlowHelperSource : public ConcurrentSource {
   public:
    using ConcurrentSource::ConcurrentSource;
    ChannelSeries Period(const ReportSite& site, int channel) override {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      const bool helper = std::this_thread::get_id() != building_;
      if (helper) helperBegun = true;
      // The building thread's row waits for the helper's to begin, so that one is under way.
      std::atomic<bool>& awaited = helper ? released : helperBegun;
      while (!awaited && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return ConcurrentSource::Period(site, channel);
    }
    std::atomic<bool> released{false};
    std::atomic<bool> helperBegun{false};

   private:
    std::thread::id building_ = std::this_thread::get_id();
  };
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    SlowHelperSource source(2);
    int reports = 0;
    bool releasedByReports = false;
    LayoutProgress progress;
    progress.rowsComputed = [&](std::size_t, std::size_t) {
      if (++reports == 3 && !source.released) {
        releasedByReports = true;
        source.released = true;
      }
      return !stop;
    };
    const ReportBuildResult result = BuildFlowSummary(grid_, sites_, source, words_, progress);
    EXPECT_TRUE(releasedByReports);
    EXPECT_EQ(result.sitesComputed, 2u);
  }
}

// What a row's figure cells hold: a number, a count, or the reason of the missing figure.
using CellKinds = std::vector<std::string>;

// In the order of CellKind, then of NoValueReason.
std::string KindOf(const ReportValue& value) {
  static const char* const kKinds[] = {"text", "number", "count"};
  static const char* const kReasons[] = {"no flow channel", "no set",     "failed checks",
                                         "unreadable",      "no last-reading channel",
                                         "no reading",      "zero divisor"};
  if (!value.missing()) return kKinds[static_cast<int>(value.kind())];
  return kReasons[static_cast<int>(value.missing()->reason)];
}

CellKinds RowKinds(const ReportGrid& grid, int row) {
  CellKinds kinds;
  for (int column = 1; column < grid.columnCount(); ++column)
    kinds.push_back(KindOf(grid.Value(row, column)));
  return kinds;
}

ChannelSeries MissingSeries(MissingReason reason, std::optional<Failure> failure = {}) {
  ChannelSeries series;
  series.missingReason = reason;
  series.missing = std::move(failure);
  return series;
}

TEST_F(LayoutTest, MissingFiguresKeepTheirReasonAndTheFailureBehindIt) {
  // Named so that the list holds them in this order.
  const Failure unreadable{5, "DATA/SITES/UNREAD.003", "access denied"};
  Add(Site("ANOFLOW", {{0, 1}}));
  source_.SetLastValue("ANOFLOW", 0, 1);
  Add(Site("BUNREAD", {{0, 2}, {1, 1}}));
  source_.SetPeriod("BUNREAD", 0, MissingSeries(MissingReason::kFileUnreadable, unreadable));
  Add(Site("CCHECKS", {{0, 2}}));
  source_.SetPeriod("CCHECKS", 0, MissingSeries(MissingReason::kSetFailedChecks));
  // An empty series without a reason: no data set in the period.
  Add(Site("DNOSET", {{0, 2}}));
  // Samples, but no properties, no reference flow and nothing estimated.
  Add(Site("EZERO", {{0, 2}}));
  source_.SetPeriod("EZERO", 0, Series({1, 2}, {0, 0}));

  const std::string noFlow = "no flow channel", none = "no last-reading channel";
  BuildFlowSummary(grid_, sites_, source_, words_);
  const std::vector<CellKinds> flow = {
      {"number", noFlow, noFlow, noFlow, noFlow, noFlow, "number", none},
      {"number", "unreadable", "unreadable", "unreadable", "unreadable", "unreadable",
       "no reading", none},
      {"number", "failed checks", "failed checks", "failed checks", "failed checks",
       "failed checks", none, none},
      {"number", "no set", "no set", "no set", "no set", "no set", none, none},
      {"number", "number", "number", "zero divisor", "number", "zero divisor", none, none},
  };
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(grid_.Text(row, 0));
    EXPECT_EQ(RowKinds(grid_, row), flow[static_cast<std::size_t>(row - 1)]);
  }
  const ReportValue& cell = grid_.Value(2, 2);
  ASSERT_TRUE(cell.missing() && cell.missing()->failure);
  EXPECT_EQ(cell.missing()->failure->cause, unreadable.cause);
  EXPECT_EQ(cell.missing()->failure->path, unreadable.path);
  EXPECT_EQ(cell.missing()->failure->message, unreadable.message);
  EXPECT_EQ(cell.text(), kNoValue);
  EXPECT_FALSE(grid_.Value(4, 2).missing()->failure);
  // The totals row: a count, three sums, and no ratio of a zero total reference flow.
  EXPECT_EQ(KindOf(grid_.Value(7, 0)), "count");
  EXPECT_EQ(RowKinds(grid_, 7),
            (CellKinds{"number", "number", "number", "text", "text", "zero divisor", "text",
                       "text"}));

  BuildDailyBalance(grid_, sites_, source_, words_);
  const std::vector<CellKinds> balance = {
      {noFlow, noFlow, noFlow, noFlow, noFlow, noFlow},
      {"number", "number", "unreadable", "unreadable", "unreadable", "unreadable"},
      {"number", "number", "failed checks", "failed checks", "failed checks", "failed checks"},
      {"number", "number", "no set", "no set", "no set", "no set"},
      {"number", "number", "number", "number", "number", "zero divisor"},
  };
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(grid_.Text(row, 0));
    EXPECT_EQ(RowKinds(grid_, row), balance[static_cast<std::size_t>(row - 1)]);
  }
  EXPECT_EQ(grid_.Value(2, 3).missing()->failure->path, unreadable.path);

  // The readings column of either report gives the same reasons.
  ReportOptions options;
  options.completenessColumn = true;
  const CellKinds readings = {noFlow, "unreadable", "failed checks", "no set", "number"};
  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    BuildReport(kind, grid_, sites_, source_, words_, options);
    const int last = grid_.columnCount() - 1;
    for (int row = 1; row <= 5; ++row) {
      SCOPED_TRACE(grid_.Text(row, 0));
      EXPECT_EQ(KindOf(grid_.Value(row, last)), readings[static_cast<std::size_t>(row - 1)]);
    }
    ASSERT_TRUE(grid_.Value(2, last).missing()->failure);
    EXPECT_EQ(grid_.Value(2, last).missing()->failure->path, unreadable.path);
  }
}

// The completeness tests: three days, the source telling them.
class CompletenessTest : public LayoutTest {
 protected:
  static constexpr int kDays = 3;
  static constexpr int kHours = kDays * 24;

  void SetUp() override {
    LayoutTest::SetUp();
    source_.days = DayRange{kFirstOfJanuary2024, kFirstOfJanuary2024 + (kDays - 1) * kDay};
  }
  // Hourly flow from `firstHour` of the period on, the hours in `gaps` without a reading.
  ReportSite& AddHourly(const std::string& name, std::int32_t nightStart, std::int32_t nightEnd,
                        int firstHour = 0, std::vector<int> gaps = {}) {
    ReportSite& site = Add(Site(name, {{0, 2}}));
    site.nightWindowStart = nightStart;
    site.nightWindowEnd = nightEnd;
    ChannelSeries series;
    series.start = kFirstOfJanuary2024 + firstHour * 3600;
    series.interval = 3600;
    for (int hour = firstHour; hour < kHours; ++hour) {
      series.values.push_back(1.5f);
      const bool gap = std::find(gaps.begin(), gaps.end(), hour) != gaps.end();
      series.flags.push_back(gap ? kSampleMissing : 0);
    }
    source_.SetPeriod(name, 0, std::move(series));
    return site;
  }
  void AddSites() {
    // A night window of 02:00-05:00 holds the readings of 03:00, 04:00 and 05:00.
    AddHourly("AFULL", 2 * 3600, 5 * 3600);
    // A gap in the first night (2 of its 3 readings: below 75 %) and one in the day.
    AddHourly("BGAPS", 2 * 3600, 5 * 3600, 0, {4, 36});
    // Readings from the second day on only: the first day's positions are expected all the same.
    AddHourly("CLATE", 2 * 3600, 5 * 3600, 24);
    Add(Site("DNOFLOW", {{0, 1}}));
    ReportSite& noSet = Add(Site("ENOSET", {{0, 2}}));
    noSet.nightWindowStart = 2 * 3600;
    noSet.nightWindowEnd = 5 * 3600;
    // 22:00-02:00: the first day's night began the evening before the period.
    AddHourly("FMIDNIGHT", 22 * 3600, 2 * 3600);
  }
};

TEST_F(CompletenessTest, EverySiteRowNotesItsFlowChannelsCompleteness) {
  AddSites();
  struct Expected {
    std::optional<Completeness> completeness;
    std::optional<NoValueReason> flowMissing;
  };
  const std::vector<Expected> expected = {
      {Completeness{72, 72, 3, 3}, {}},
      {Completeness{70, 72, 2, 3}, {}},
      {Completeness{48, 72, 2, 3}, {}},
      {{}, NoValueReason::kNoFlowChannel},
      {Completeness{0, 0, 0, 3}, NoValueReason::kNoDataSetInPeriod},
      {Completeness{72, 72, 2, 2}, {}},
  };
  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    BuildReport(kind, grid_, sites_, source_, words_);
    for (int row = 1; row <= static_cast<int>(expected.size()); ++row) {
      SCOPED_TRACE(grid_.Text(row, 0));
      const RowNotes& notes = grid_.Notes(row);
      const Expected& e = expected[static_cast<std::size_t>(row - 1)];
      ASSERT_EQ(notes.completeness.has_value(), e.completeness.has_value());
      if (e.completeness) {
        EXPECT_EQ(notes.completeness->counting, e.completeness->counting);
        EXPECT_EQ(notes.completeness->expected, e.completeness->expected);
        EXPECT_EQ(notes.completeness->completeNights, e.completeness->completeNights);
        EXPECT_EQ(notes.completeness->nights, e.completeness->nights);
      }
      ASSERT_EQ(notes.flowMissing.has_value(), e.flowMissing.has_value());
      if (e.flowMissing) {
        EXPECT_EQ(notes.flowMissing->reason, *e.flowMissing);
      }
    }
  }
}

TEST_F(CompletenessTest, WithoutTheSourcesDaysTheSeriesSpanCounts) {
  AddHourly("CLATE", 2 * 3600, 5 * 3600, 24);
  source_.days.reset();
  BuildFlowSummary(grid_, sites_, source_, words_);
  const std::optional<Completeness>& completeness = grid_.Notes(1).completeness;
  ASSERT_TRUE(completeness);
  EXPECT_EQ(completeness->counting, 48);
  EXPECT_EQ(completeness->expected, 48);
  EXPECT_EQ(completeness->nights, 2);
}

TEST_F(CompletenessTest, ReadingsColumnComesLastAndLeavesTheReportAsItWasWithoutIt) {
  AddSites();
  ReportOptions on;
  on.completenessColumn = true;
  // Of every site row with a flow channel together: 262 of 288 positions.
  const std::vector<std::string> readings = {"Readings (%)", "100.000", "97.222", "66.667",
                                             kNoValue,       kNoValue,  "100.000"};
  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ReportGrid without;
    BuildReport(kind, without, sites_, source_, words_);
    BuildReport(kind, grid_, sites_, source_, words_, on);
    ASSERT_EQ(grid_.columnCount(), without.columnCount() + 1);
    ASSERT_EQ(grid_.rowCount(), without.rowCount());
    EXPECT_EQ(without.columnCount(), kind == ReportKind::FlowSummary ? flow_summary::kColumns
                                                                     : daily_balance::kColumns);
    Table withColumn = Texts(grid_);
    std::vector<std::string> last;
    for (auto& row : withColumn) {
      last.push_back(row.back());
      row.pop_back();
    }
    EXPECT_EQ(withColumn, Texts(without));
    std::vector<std::string> expected = readings;
    if (kind == ReportKind::FlowSummary) {
      expected.push_back("");  // the labels row
      expected.push_back(FormatReportNumber(262.0 / 288.0 * 100));
    }
    EXPECT_EQ(last, expected);
    EXPECT_DOUBLE_EQ(grid_.Value(2, grid_.columnCount() - 1).number(), 70.0 / 72.0 * 100);
    // The workbook takes the column from the notes where the grid lacks it, and never twice.
    EXPECT_EQ(Texts(WorkbookGrid(kind, without, words_)), Texts(grid_));
    EXPECT_EQ(Texts(WorkbookGrid(kind, grid_, words_)), Texts(grid_));
  }
  // Another kind's grid goes into a workbook as it is.
  EXPECT_EQ(WorkbookGrid(ReportKind::NightTrend, grid_, words_).columnCount(),
            grid_.columnCount());
}

TEST_F(CompletenessTest, StoppedReportTotalsTheReadingsOfTheRowsShown) {
  AddSites();
  ReportOptions on;
  on.completenessColumn = true;
  LayoutProgress progress;
  progress.rowsComputed = [](std::size_t done, std::size_t) { return done < 2; };
  const ReportBuildResult result =
      BuildReport(ReportKind::FlowSummary, grid_, sites_, source_, words_, on, progress);
  ASSERT_EQ(result.sitesComputed, 2u);
  ASSERT_EQ(grid_.rowCount(), 5);
  const int last = grid_.columnCount() - 1;
  EXPECT_EQ(grid_.Text(0, last), "Readings (%)");
  EXPECT_EQ(grid_.Text(4, last), FormatReportNumber(142.0 / 144.0 * 100));
}

TEST(ReportNumberFormat, ThreeDecimalsWithAPointInAnyLocale) {
  EXPECT_EQ(FormatReportNumber(0), "0.000");
  EXPECT_EQ(FormatReportNumber(-0.0004), "-0.000");
  EXPECT_EQ(FormatReportNumber(1.0006), "1.001");
  EXPECT_EQ(FormatReportNumber(0.0625), "0.062");
  EXPECT_EQ(FormatReportNumber(1e20), "100000000000000000000.000");
  EXPECT_EQ(FormatReportCount(-12), "-12");
}

TEST(ReportGridCells, OutOfRangeReadsEmptyAndIgnoresWrites) {
  ReportGrid grid;
  grid.Resize(2, 2);
  grid.SetText(1, 1, "kept");
  grid.SetText(2, 0, "dropped");
  grid.SetText(0, -1, "dropped");
  EXPECT_EQ(grid.Text(2, 0), "");
  EXPECT_EQ(grid.Image(-1, 0), kNoImage);
  grid.Resize(3, 1);
  EXPECT_EQ(grid.Text(1, 0), "");
  grid.Resize(3, 2);
  EXPECT_EQ(grid.Text(1, 1), "");
}

}  // namespace
// Rows move whole, with their notes; an order that is not a rearrangement of the rows it
// names changes nothing.
TEST(ReportGridCells, ReorderRowsMovesCellsAndNotesTogether) {
  ReportGrid grid;
  grid.Resize(4, 2);
  for (int row = 0; row < 4; ++row) {
    grid.SetText(row, 0, "r" + std::to_string(row));
    grid.SetValue(row, 1, ReportValue::Count(row));
    RowNotes notes;
    notes.firstNightColumn = row;
    grid.SetNotes(row, std::move(notes));
  }
  const std::vector<std::vector<int>> refused = {{1, 1, 2}, {0, 1, 2}, {1, 2, 4}, {1, 2, 3, 4}};
  for (const std::vector<int>& order : refused) {
    grid.ReorderRows(1, order);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(grid.Text(row, 0), "r" + std::to_string(row));
  }
  grid.ReorderRows(1, {3, 1, 2});
  const char* texts[] = {"r0", "r3", "r1", "r2"};
  const int notes[] = {0, 3, 1, 2};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(grid.Text(row, 0), texts[row]);
    EXPECT_EQ(grid.Value(row, 1).number(), notes[row]);
    EXPECT_EQ(grid.Notes(row).firstNightColumn, notes[row]);
  }
}

}  // namespace tallorex
