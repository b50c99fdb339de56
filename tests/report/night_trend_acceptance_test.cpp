// The night-flow trend on whole installations: on a demo written by tallorex-make-demo and on a
// small installation written here, exactly the leaking sites rise, each from the night its leak
// began, a burst on the last night puts its site on watch, and none of the traps (more daytime
// demand, a one-night event, missing nights, a slow drift) raises an alarm or a watch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/channel_reader.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/site_list.h"
#include "core/installation/installation.h"
#include "core/report/night_trend.h"
#include "core/report/report_run.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = kSecondsPerDay;
constexpr std::int64_t kHour = 3600;

// What the trend of a site must show: nothing, rising since a night or on watch since one.
struct Expected {
  enum Kind { kQuiet, kRising, kWatch } kind = kQuiet;
  int night = 0;
  std::string what;  // why, for the failure message
};

// The trend of every site row of the night-flow trend report, by the row's site name.
std::map<std::string, NightTrend> Trends(const SiteList& sites, ChannelSource& source,
                                         const WordFile& words) {
  const ReportGrid table = ReportRun(ReportKind::NightTrend, sites, source, words).Table();
  std::map<std::string, NightTrend> trends;
  for (int row = table.fixedRowCount(); row < table.rowCount(); ++row)
    if (const std::optional<NightTrend>& trend = table.Notes(row).trend)
      trends[table.Text(row, 0)] = *trend;
  return trends;
}

void ExpectTrends(const std::map<std::string, NightTrend>& trends,
                  const std::map<std::string, Expected>& expected) {
  ASSERT_EQ(trends.size(), expected.size());
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name + ": " + want.what);
    ASSERT_TRUE(trends.count(name));
    const NightTrend& trend = trends.at(name);
    switch (want.kind) {
      case Expected::kRising:
        EXPECT_TRUE(trend.rising);
        ASSERT_TRUE(trend.risingSince.has_value());
        EXPECT_LE(std::abs(static_cast<int>(*trend.risingSince) - want.night), 1)
            << "rising since night " << *trend.risingSince;
        EXPECT_FALSE(trend.onWatch());
        break;
      case Expected::kWatch:
        EXPECT_FALSE(trend.rising);
        ASSERT_TRUE(trend.watchSince.has_value());
        EXPECT_EQ(static_cast<int>(*trend.watchSince), want.night);
        break;
      case Expected::kQuiet:
        EXPECT_FALSE(trend.rising) << "rising since night " << trend.risingSince.value_or(0);
        EXPECT_FALSE(trend.onWatch()) << "on watch since night " << trend.watchSince.value_or(0);
        break;
    }
  }
}

// ---- On a demo installation ----

// The night index of a date of the manifest within a period starting at firstDate.
int NightOf(const std::string& isoDate, SuiteTime firstDate) {
  int y = 0, m = 0, d = 0;
  EXPECT_EQ(std::sscanf(isoDate.c_str(), "%d-%d-%d", &y, &m, &d), 3) << isoDate;
  return static_cast<int>((MakeDate(y, m, d) - firstDate) / kDay);
}

// What the manifest says each site's trend must show, and how many sites hold each trait.
std::map<std::string, Expected> ExpectedOfManifest(const std::string& dir, SuiteTime firstDate,
                                                   std::map<std::string, int>& traitCounts) {
  std::istringstream in(test::ReadTextFile(dir + "/tallorex-demo.txt"));
  std::map<std::string, Expected> expected;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || std::count(line.begin(), line.end(), '\t') != 3)
      continue;
    std::istringstream fields(line);
    std::string name, zone, sets, traits;
    std::getline(fields, name, '\t');
    std::getline(fields, zone, '\t');
    std::getline(fields, sets, '\t');
    std::getline(fields, traits, '\t');
    Expected want;
    std::istringstream list(traits);
    for (std::string trait; std::getline(list, trait, ',');) {
      const std::string kind = trait.substr(0, trait.find(' '));
      ++traitCounts[kind];
      if (kind == "leak") want = {Expected::kRising, NightOf(trait.substr(10), firstDate), trait};
      if (kind == "burst") want = {Expected::kWatch, NightOf(trait.substr(9), firstDate), trait};
      if (want.kind == Expected::kQuiet && want.what.empty() &&
          (kind == "daytime-rise" || kind == "night-spike" || kind == "missing-nights" ||
           kind == "drift"))
        want.what = trait;
    }
    expected[name] = want;
  }
  return expected;
}

TEST(NightTrendAcceptance, DemoLeaksRiseFromTheirFirstNightAndTrapsStayQuiet) {
  // The report over the whole demo, and over the last 62 nights (the most a trend takes) of a
  // longer one.
  struct Case {
    const char* sites;
    const char* seed;
    const char* days;
    int nights;
  } cases[] = {{"40", "1", "60", 60}, {"120", "5", "90", 62}};
  const SuiteTime lastDate = MakeDate(2026, 12, 18);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sites ") + c.sites + ", seed " + c.seed + ", days " + c.days);
    const SuiteTime firstDate = lastDate - (c.nights - 1) * kDay;
    test::TempDir dir;
    const test::ProgramRun run = test::RunProgram(
        test::ToolPath("demo/tallorex-make-demo"),
        {dir.path(), "--sites", c.sites, "--days", c.days, "--end", "2026-12-18", "--seed", c.seed});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, int> traits;
    const std::map<std::string, Expected> expected =
        ExpectedOfManifest(dir.path(), firstDate, traits);
    // The demo holds leaks, a burst and every trap, so that the report has each to tell apart.
    EXPECT_GE(traits["leak"], 3);
    for (const char* kind : {"burst", "daytime-rise", "night-spike", "missing-nights", "drift"})
      EXPECT_GE(traits[kind], 1) << kind;

    test::ScopedCurrentDirectory cd(dir.path());
    WordFile words(dir.path());
    words.LoadWordFiles(kTallorexWordSets);
    SystemConfig config;
    config.Load(words);
    Installation installation(words, config);
    SiteList sites = BuildSiteList(*installation.LoggerDatabase());
    for (ReportSite& s : sites.entries()) s.selected = true;
    const ReportContext context = installation.ContextFor(firstDate, lastDate);
    StoredChannelSource source(context);
    ExpectTrends(Trends(sites, source, words), expected);
  }
}

// ---- On a small installation of its own ----

constexpr std::uint8_t kFloatData = 33;
constexpr int kNights = 30;

// A site of the fixture: a flow of `base` l/s at 03:00 rising to base + day by 15:00, with a
// little noise, and what changes it.
struct FixtureSite {
  std::string name;
  Expected expected;
  std::int64_t interval = 900;
  std::int32_t windowStart = 1 * kHour;
  std::int32_t windowEnd = 5 * kHour;
  double base = 2.0;
  double day = 5.0;
  // Extra flow from a time on (a leak, a burst); the time in seconds from the first date.
  std::optional<std::int64_t> stepFrom{};
  double step = 0;
  // Daytime demand times `daytimeFactor` between 07:00 and 21:00 from a night on.
  std::optional<int> daytimeFrom{};
  double daytimeFactor = 1;
  // Extra flow over one night, 22:00 to 05:00.
  std::optional<int> spikeNight{};
  double spike = 0;
  // No readings from 20:00 before the first of these nights to 06:00 of the last.
  std::optional<std::pair<int, int>> missing{};
  // Extra flow growing evenly over the period to this.
  double drift = 0;
};

double FixtureFlow(const FixtureSite& s, std::int64_t sinceFirstDate) {
  const std::int64_t t = sinceFirstDate;
  const std::int64_t timeOfDay = ((t % kDay) + kDay) % kDay;
  const int night = static_cast<int>(std::floor(static_cast<double>(t) / kDay));
  double demand = s.day * (1 - std::cos(2 * std::numbers::pi *
                                        static_cast<double>(timeOfDay - 3 * kHour) / kDay)) /
                  2;
  if (s.daytimeFrom && night >= *s.daytimeFrom && timeOfDay >= 7 * kHour &&
      timeOfDay < 21 * kHour)
    demand *= s.daytimeFactor;
  // Noise of a few hundredths that repeats every 7 positions of 15 minutes.
  const double noise = 0.02 * std::sin(static_cast<double>(t / 900) * 2.4);
  double flow = s.base + demand + noise;
  if (s.stepFrom && t >= *s.stepFrom) flow += s.step;
  if (s.spikeNight && t >= *s.spikeNight * kDay - 2 * kHour && t < *s.spikeNight * kDay + 5 * kHour)
    flow += s.spike;
  flow += s.drift * std::clamp(static_cast<double>(t) / (kNights * kDay), 0.0, 1.0);
  return flow;
}

std::vector<FixtureSite> FixtureSites() {
  const auto rising = [](int night, const char* what) {
    return Expected{Expected::kRising, night, what};
  };
  const auto quiet = [](const char* what) { return Expected{Expected::kQuiet, 0, what}; };
  std::vector<FixtureSite> sites;
  {
    FixtureSite s{"LEAK001", rising(10, "0.6 l/s from midnight before night 10, 15 minutes")};
    s.base = 1.5;
    s.stepFrom = 10 * kDay;
    s.step = 0.6;
    sites.push_back(s);
  }
  {
    FixtureSite s{"LEAK002", rising(20, "2.5 l/s from 23:00 before night 20, 5 minutes")};
    s.interval = 300;
    s.base = 4;
    s.day = 8;
    s.stepFrom = 20 * kDay - kHour;
    s.step = 2.5;
    sites.push_back(s);
  }
  {
    FixtureSite s{"LEAK003", rising(25, "1 l/s from night 25 of 30, hourly")};
    s.interval = 3600;
    s.stepFrom = 25 * kDay - 3 * kHour;
    s.step = 1.0;
    sites.push_back(s);
  }
  {
    FixtureSite s{"LEAK004", rising(15, "1.2 l/s from 21:00, window 23:00-04:00 over midnight")};
    s.windowStart = 23 * kHour;
    s.windowEnd = 4 * kHour;
    s.stepFrom = 15 * kDay - 3 * kHour;
    s.step = 1.2;
    sites.push_back(s);
  }
  {
    FixtureSite s{"BRST001", Expected{Expected::kWatch, kNights - 1, "1.5 l/s burst on the last night"}};
    s.stepFrom = (kNights - 1) * kDay - 2 * kHour;
    s.step = 1.5;
    sites.push_back(s);
  }
  {
    FixtureSite s{"DAYT001", quiet("daytime demand up by half from night 12")};
    s.daytimeFrom = 12;
    s.daytimeFactor = 1.5;
    sites.push_back(s);
  }
  {
    FixtureSite s{"SPIK001", quiet("3 l/s on night 26 only")};
    s.spikeNight = 26;
    s.spike = 3;
    sites.push_back(s);
  }
  {
    FixtureSite s{"MISS001", quiet("no readings over nights 14 to 17")};
    s.missing = std::pair{14, 17};
    sites.push_back(s);
  }
  {
    FixtureSite s{"DRFT001", quiet("0.4 l/s more by the end, on 3 l/s")};
    s.base = 3;
    s.drift = 0.4;
    sites.push_back(s);
  }
  sites.push_back(FixtureSite{"SOUN001", quiet("sound")});
  return sites;
}

// The fixture's logger database and one download set per site, from the day before the first
// date to the day after the last.
void WriteFixture(const std::vector<FixtureSite>& sites, ReportContext& context,
                  SuiteTime firstDate) {
  std::filesystem::create_directories(context.dataDirectory);
  LoggerRecordDefaults defaults;
  SetChannelNames(defaults, test::EnglishWords());
  std::map<std::string, Bytes> records;
  for (const FixtureSite& s : sites) {
    LoggerRecordFields f;
    f.name = s.name;
    f.propertyCounts = {1000, 20, 1};
    f.annualVolumes = {150000, 5000, 8000};
    f.referenceFlow = static_cast<float>(s.base + s.day / 2);
    f.nightWindowStart = s.windowStart;
    f.nightWindowEnd = s.windowEnd;
    for (auto& channel : f.channels) channel = LoggerChannelFields{0, "", std::nullopt};
    f.channels[0] = LoggerChannelFields{kFlowChannelKind, "Flow", std::nullopt};
    Bytes record = BuildLoggerRecord(f, defaults);
    ASSERT_TRUE(NormaliseLoggerRecord(record, 0));
    records[s.name] = record;
  }
  std::vector<NewDatabaseRecord> database;
  for (auto& [key, payload] : records) {
    NewDatabaseRecord record;
    record.key = key;
    record.payload = payload;
    database.push_back(std::move(record));
  }
  DatabaseHeaderFields header;
  header.firstPartLength = 4;
  header.secondPartLength = 3;
  ASSERT_EQ(DatabaseWriter(context.dataDirectory, "loggerdb").Create(header, database), 0);
  context.loggerDatabase =
      std::make_shared<IndexedDatabase>(IndexedDatabase::Logger(context.dataDirectory, false));

  for (const FixtureSite& s : sites) {
    DownloadSetPlan set;
    set.directory = SiteDataPath(context, s.name);
    set.family = 'M';
    set.setNumber = 1;
    set.channel = 1;
    set.firstTime = firstDate - kDay;
    set.interval = s.interval;
    set.dataTypeCode = kFloatData;
    set.durable = false;
    const std::int64_t positions = (kNights + 2) * kDay / s.interval;
    std::int64_t gapFrom = positions, gapTo = positions;
    if (s.missing) {
      gapFrom = (kDay + s.missing->first * kDay - 4 * kHour) / s.interval;
      gapTo = (kDay + s.missing->second * kDay + 6 * kHour) / s.interval;
      set.gaps.push_back({gapFrom, gapTo - gapFrom});
      set.statusRuns.push_back({gapFrom, gapTo - gapFrom, logger_data::kStatusMissing});
    }
    for (std::int64_t i = 0; i < positions; ++i)
      if (i < gapFrom || i >= gapTo)
        set.samples.push_back(FixtureFlow(s, i * s.interval - kDay));
    std::filesystem::create_directories(set.directory);
    ASSERT_TRUE(WriteDownloadSet(set).has_value()) << s.name;
  }
}

TEST(NightTrendAcceptance, FixtureLeaksRiseFromTheirFirstNightAndTrapsStayQuiet) {
  test::TempDir dir;
  const SuiteTime firstDate = MakeDate(2025, 3, 1);
  const std::vector<FixtureSite> fixture = FixtureSites();
  ReportContext context;
  context.dataDirectory = dir / "DATA";
  context.systemFilesDirectory = dir.path();
  context.familyMask = 0x02;
  context.startDate = firstDate;
  context.endDate = firstDate + (kNights - 1) * kDay;
  ASSERT_NO_FATAL_FAILURE(WriteFixture(fixture, context, firstDate));

  SiteList sites = BuildSiteList(*context.loggerDatabase);
  ASSERT_EQ(sites.size(), fixture.size());
  for (ReportSite& s : sites.entries()) s.selected = true;
  std::map<std::string, Expected> expected;
  for (const FixtureSite& s : fixture) expected[s.name] = s.expected;
  StoredChannelSource source(context);
  ExpectTrends(Trends(sites, source, test::EnglishWords()), expected);
}

}  // namespace
}  // namespace tallorex
