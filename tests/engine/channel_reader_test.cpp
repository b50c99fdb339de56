#include "core/engine/channel_reader.h"

#include <gtest/gtest.h>

#include <bit>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/logger_data_files.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/report_caches.h"
#include "core/engine/site_list.h"
#include "core/report/report_layouts.h"
#include "core/report/report_texts.h"
#include "core/platform/file_system.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::uint8_t kFloatData = 33;
constexpr std::uint8_t kInt16Data = 4;

// An installation with one site whose data sets the tests write.
class ChannelReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<ReportContext> context = test::OneSiteReportContext(dir_.path(), kSite);
    ASSERT_TRUE(context);
    context_ = std::move(*context);
    site_.name = kSite;
    SetDays(MakeDate(2024, 3, 5), MakeDate(2024, 3, 5));
  }

  void SetDays(SuiteTime first, SuiteTime last) {
    context_.startDate = first;
    context_.endDate = last;
  }

  // A float set of channel 0 whose sample i holds base + i.
  DownloadSetPlan FloatSet(int set, SuiteTime first, std::size_t n, double base,
                           std::int64_t interval = 900) {
    DownloadSetPlan download;
    download.directory = SiteDataPath(context_, kSite);
    download.family = 'M';
    download.setNumber = set;
    download.channel = 1;
    download.firstTime = first;
    download.interval = interval;
    download.dataTypeCode = kFloatData;
    for (std::size_t i = 0; i < n; ++i) download.samples.push_back(base + static_cast<double>(i));
    return download;
  }

  // Set 1 of a channel (1 for the first) in another installation's site: 96 samples of a data
  // type, sample(i) for sample i, the first at `firstTime`.
  static DownloadSetPlan SetOfChannel(const ReportContext& context, int channel,
                                      SuiteTime firstTime, std::uint8_t dataTypeCode,
                                      const std::function<double(int)>& sample) {
    DownloadSetPlan set;
    set.directory = SiteDataPath(context, kSite);
    set.family = 'M';
    set.setNumber = 1;
    set.channel = channel;
    set.firstTime = firstTime;
    set.dataTypeCode = dataTypeCode;
    for (int i = 0; i < 96; ++i) set.samples.push_back(sample(i));
    return set;
  }

  void Write(const DownloadSetPlan& download) { ASSERT_TRUE(WriteDownloadSet(download).has_value()); }

  ChannelSeries Period() { return GetChannelPeriod(context_, site_, 0); }

  static constexpr const char* kSite = "NRTH001";
  test::TempDir dir_;
  ReportContext context_;
  ReportSite site_;
};

TEST(ChannelReaderRules, SpansOverlapByTheSuiteRule) {
  struct Case {
    SuiteTime a0, a1, b0, b1;
    bool overlap;
  } cases[] = {
      {0, 100, 10, 90, true},    // file holds the grid
      {10, 90, 0, 100, true},    // grid holds the file
      {0, 50, 10, 90, true},     // file overlaps the grid's start
      {50, 200, 10, 90, true},   // file overlaps the grid's end
      {0, 10, 10, 90, false},    // touches the grid's first point only
      {90, 200, 10, 90, false},  // touches the grid's last point only
      {10, 10, 10, 90, true},    // a single position at the grid's start
      {200, 300, 10, 90, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SpansOverlap(c.a0, c.a1, c.b0, c.b1), c.overlap) << c.a0 << " " << c.a1;
}

TEST(ChannelReaderRules, AlignToGridRoundsToTheNearestPosition) {
  struct Case {
    SuiteTime t, b;
    std::int64_t e;
    SuiteTime expected;
  } cases[] = {
      {1000 + 449, 1000, 900, 1000}, {1000 + 451, 1000, 900, 1900}, {1000 + 450, 1000, 900, 1000},
      {1000 - 451, 1000, 900, 100},  {1000 - 449, 1000, 900, 1000}, {5, 0, 900, 5},
      {5, 1000, 0, 5},               {1000, 1000, 900, 1000},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignToGrid(c.t, c.b, c.e), c.expected) << c.t;
}

TEST(ChannelReaderRules, PositionsWithinAreThoseWhoseTimeLiesInTheSpan) {
  struct Case {
    SuiteTime start, end, gridStart;
    std::int64_t interval;
  } cases[] = {
      {1000, 3700, 1000, 900},   // both ends on positions: the end one is outside
      {1001, 3699, 1000, 900},   // both ends between positions
      {100, 1900, 1000, 900},    // starts before the grid
      {-5000, -100, 1000, 900},  // wholly before the grid
      {-2600, 2000, -1700, 900}, // negative times on both sides of zero
      {2000, 2000, 1000, 900},   // equal start and end
      {2800, 2900, 1000, 900},   // between two positions
      {3000, 1000, 1000, 900},   // end before start
      {50, 1235, 7, 300},        // an interval that does not divide the grid's start
  };
  for (const auto& c : cases) {
    const PositionSpan span = PositionsWithin(c.start, c.end, c.gridStart, c.interval);
    // Every position near the span is inside exactly when the range holds it.
    for (std::int64_t i = -30; i < 30; ++i) {
      const SuiteTime t = c.gridStart + i * c.interval;
      const bool inSpan = t >= c.start && t < c.end;
      EXPECT_EQ(inSpan, i >= span.first && i < span.end)
          << "span " << c.start << ".." << c.end << " position " << i;
    }
  }
}

TEST(ChannelReaderRules, TimeOffsetShiftTruncatesTowardZero) {
  EXPECT_EQ(TimeOffsetShift(2, 900), 3600);
  EXPECT_EQ(TimeOffsetShift(1, 900), -900);
  EXPECT_EQ(TimeOffsetShift(3, 900), 2700);
  EXPECT_EQ(TimeOffsetShift(-3, 900), -2700);
  EXPECT_EQ(TimeOffsetShift(-1, 900), 900);
  EXPECT_EQ(TimeOffsetShift(4, 900), 7200);
}

TEST(ChannelReaderRules, SiteDataPathPlacesTheZonePartInItsField) {
  ReportContext c;
  c.dataDirectory = "data";
  c.firstPartLength = 4;
  EXPECT_EQ(SiteDataPath(c, "NRTH001"), "data/RNRTH___/RNRTH001");
  c.firstPartLength = 7;
  EXPECT_EQ(SiteDataPath(c, "AB"), "data/R_____AB/RAB");
}

// The latest set of a channel and family is the highest set number among the header files of
// its first parts, matched ignoring case; folders and other channels' or families' headers do
// not count.
TEST(ChannelReaderRules, FindLatestSetTakesTheHighestHeaderOfTheChannel) {
  test::TempDir dir;
  ReportContext c;
  c.dataDirectory = dir.path();
  c.firstPartLength = 4;
  const std::string site = SiteDataPath(c, "NRTH001");
  std::filesystem::create_directories(site);
  for (const char* name : {"A0001001.01H", "A0003001.01H", "a0005001.01h", "A0007001.01D",
                           "A0008001.02H", "A0002001.100H", "M0004001.01H", "A0006002.01H",
                           "A0004001.00H", "A0011001.99H"})
    test::WriteFile(site + "/" + name, std::vector<std::uint8_t>{1});
  std::filesystem::create_directories(site + "/A0009001.01H");  // a folder, not a set
  const struct {
    int channel;
    char family;
    int latest;
    const char* header;  // the name given back with the set number, "" when none
  } cases[] = {
      {0, 'A', 5, "A0005001.01H"},   // lower-case spelling counts; the folder does not
      {1, 'A', 8, "A0008001.02H"},
      {0, 'M', 4, "M0004001.01H"},
      {2, 'A', -1, ""},
      {99, 'A', 4, "A0004001.00H"},  // channel 99 has the extension 00
      {98, 'A', 11, "A0011001.99H"},
      {0x80 | 3, 'A', 11, "A0011001.??H"},  // any channel's header; the name keeps the pattern
      {-1, 'A', 11, "A0011001.??H"},        // the high bit set as well
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.channel);
    std::string header;
    EXPECT_EQ(FindLatestSet(c, "NRTH001", k.channel, k.family, header), k.latest);
    if (k.latest >= 0) {
      EXPECT_EQ(header, site + "/" + k.header);
    }
  }
}

TEST(ResampleTest, WindowCases) {
  const std::vector<double> x = {0, 90, 180, 270, 360, 450, 540, 630};
  // 900 s to 3600 s: means of four elements.
  auto hourly = Resample(x, 900, 3600);
  ASSERT_EQ(hourly.size(), 2u);  // 900 * 7 / 3600 + 1
  EXPECT_FLOAT_EQ(hourly[0], (0 + 90 + 180 + 270) / 4.0f);
  EXPECT_FLOAT_EQ(hourly[1], (360 + 450 + 540 + 630) / 4.0f);
  // 900 s to 300 s: interpolation, extrapolating before element 0.
  auto fine = Resample({10, 40, 70}, 900, 300);
  ASSERT_EQ(fine.size(), 7u);
  EXPECT_FLOAT_EQ(fine[0], 10 - 2.0f / 3 * 30);
  EXPECT_FLOAT_EQ(fine[1], 10 - 1.0f / 3 * 30);
  EXPECT_FLOAT_EQ(fine[2], 10);
  EXPECT_FLOAT_EQ(fine[3], 20);
  // 900 s to 1200 s: the mean of the 1200 one-second values ending at each window end.
  auto odd = Resample(x, 900, 1200);
  ASSERT_EQ(odd.size(), 6u);  // 900 * 7 / 1200 + 1
  for (std::size_t i = 0; i < odd.size(); ++i) {
    double sum = 0;
    const double U = static_cast<double>((i + 1) * 1200 - 900);
    for (int s = 0; s < 1200; ++s) {
      double u = U - s;  // x is linear in time at 0.1 per second, extrapolated before 0
      sum += (u >= 0 && u <= 900 * 7) ? u * 0.1 : (u < 0 && u > -900 ? u * 0.1 : 0);
    }
    EXPECT_NEAR(odd[i], sum / 1200, 1e-3) << i;
  }
  // Same interval: the elements themselves.
  EXPECT_EQ(Resample(x, 900, 900), std::vector<float>(x.begin(), x.end()));
  EXPECT_TRUE(Resample({}, 900, 3600).empty());
}

// Resample against the signal it stands for, value by value: element q at time q x K, linear
// between elements and extrapolated from the first two within one interval before the first, 0
// past the last; each output the mean of the signal at the e / K element times (or the e
// seconds) its window ends on, or the signal at its own time when e divides K.
TEST(ResampleTest, MatchesTheSignalItStandsFor) {
  auto signal = [](const std::vector<double>& x, std::int64_t K, std::int64_t u) {
    const auto n = static_cast<std::int64_t>(x.size());
    const std::int64_t q = u / K, r = u % K;  // toward zero, as the reader takes it
    if (q < 0 || q >= n) return 0.0;
    const double xq = x[static_cast<std::size_t>(q)];
    if (r == 0) return xq;
    if (q == n - 1) return 0.0;
    return xq + (static_cast<double>(r) / static_cast<double>(K)) *
                    (x[static_cast<std::size_t>(q + 1)] - xq);
  };
  struct Case {
    std::int64_t from, to;
    std::size_t elements;
  };
  const Case cases[] = {
      {900, 300, 1},  {900, 300, 2},   {900, 300, 7},    {900, 180, 11},  {900, 900, 5},
      {300, 900, 1},  {300, 900, 2},   {300, 900, 10},   {300, 3600, 25}, {60, 900, 31},
      {900, 1200, 8}, {900, 600, 9},   {120, 900, 4},    {1, 3, 5},       {3, 1, 4},
  };
  for (const Case& c : cases) {
    std::vector<double> x(c.elements);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 7919) % 101) - 40.5;
    const std::vector<float> out = Resample(x, c.from, c.to);
    const auto n = static_cast<std::int64_t>(x.size());
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), c.from * (n - 1) / c.to + 1)
        << c.from << " to " << c.to;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::int64_t U = static_cast<std::int64_t>(i + 1) * c.to - c.from;
      double expected;
      if (c.to > c.from && c.to % c.from == 0) {
        double sum = 0;
        for (std::int64_t s = 0; s < c.to / c.from; ++s) sum += signal(x, c.from, U - s * c.from);
        expected = sum / static_cast<double>(c.to / c.from);
      } else if (c.from % c.to == 0) {
        expected = signal(x, c.from, U);
      } else {
        double sum = 0;
        for (std::int64_t s = 0; s < c.to; ++s) sum += signal(x, c.from, U - s);
        expected = sum / static_cast<double>(c.to);
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                std::bit_cast<std::uint32_t>(static_cast<float>(expected)))
          << c.from << " to " << c.to << " of " << c.elements << ", output " << i;
    }
  }
}

TEST_F(ChannelReaderTest, OneSetCoveringThePeriod) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day, 96, 100));
  ChannelReader reader(context_);
  auto period = reader.ResolvePeriod(kSite, 0, day, day);
  ASSERT_TRUE(period);
  EXPECT_EQ(period->start, day);
  EXPECT_EQ(period->last, day + kDay - 900);
  EXPECT_EQ(period->interval, 900);

  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  EXPECT_EQ(s.missingReason, MissingReason::kNone);
  EXPECT_FALSE(s.missing);
  EXPECT_EQ(s.start, day);
  EXPECT_EQ(s.interval, 900);
  for (std::size_t i = 0; i < s.count(); ++i) {
    EXPECT_FLOAT_EQ(s.values[i], 100.0f + static_cast<float>(i));
    EXPECT_EQ(s.flags[i], 0);
  }
}

TEST_F(ChannelReaderTest, NewerSetIsNotOverwrittenByAnOlderOne) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day, 96, 1000));            // older: the whole day
  Write(FloatSet(2, day + 48 * 900, 48, 5000));  // newer: the second half
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  EXPECT_FLOAT_EQ(s.values[0], 1000);
  EXPECT_FLOAT_EQ(s.values[47], 1047);
  EXPECT_FLOAT_EQ(s.values[48], 5000);
  EXPECT_FLOAT_EQ(s.values[95], 5047);
  for (auto f : s.flags) EXPECT_EQ(f, 0);
}

TEST_F(ChannelReaderTest, StatusRunOfTheNewestSetIsFilledFromAnOlderSet) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day, 96, 1000));
  auto newest = FloatSet(2, day, 96, 5000);
  newest.statusRuns.push_back({10, 10, 1});
  Write(newest);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  EXPECT_FLOAT_EQ(s.values[9], 5009);
  for (int i = 10; i < 20; ++i) {
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 1000.0f + static_cast<float>(i));
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 0);
  }
  EXPECT_FLOAT_EQ(s.values[20], 5020);
}

TEST_F(ChannelReaderTest, StatusRunWithoutOlderDataIsFlaggedAndFilled) {
  const SuiteTime day = context_.startDate;
  auto set = FloatSet(1, day, 96, 100);
  set.statusRuns.push_back({10, 5, 1});   // bit 0: missing
  set.statusRuns.push_back({30, 2, 2});   // bit 1: second status kind
  Write(set);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  // No settings number: fill mode 0, the next later reading.
  for (int i = 10; i < 15; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 1);
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 115);
  }
  EXPECT_EQ(s.flags[30], 2);
  EXPECT_EQ(s.flags[31], 2);
  EXPECT_FLOAT_EQ(s.values[30], 132);
  EXPECT_EQ(s.flags[32], 0);
}

// Over several days, runs of either kind wherever they lie take the next later reading (fill
// mode 0), however long the stretch of readings after them.
TEST_F(ChannelReaderTest, StatusRunsTakeTheNextLaterReadingAcrossLongStretches) {
  struct Run {
    std::uint32_t first, count;
    std::uint16_t kind;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
  };
  const std::vector<Case> cases = {
      {"one run near the start", {{3, 2, 1}}},
      {"runs at block-sized distances", {{1, 1, 1}, {159, 1, 2}, {223, 1, 1}}},
      {"a run before the last 64 readings", {{150, 10, 1}, {222, 2, 2}}},
      {"long run and a single one", {{20, 130, 2}, {286, 1, 1}}},
  };
  const SuiteTime day = context_.startDate;
  SetDays(day, day + 2 * kDay);
  constexpr std::size_t kPositions = 3 * 96;
  for (const Case& c : cases) {
    std::filesystem::remove_all(SiteDataPath(context_, kSite));
    std::filesystem::create_directories(SiteDataPath(context_, kSite));
    auto set = FloatSet(1, day, kPositions, 100);
    std::vector<std::uint16_t> kinds(kPositions, 0);
    for (const Run& run : c.runs) {
      set.statusRuns.push_back({run.first, run.count, run.kind});
      for (std::uint32_t i = run.first; i < run.first + run.count; ++i) kinds[i] = run.kind;
    }
    Write(set);
    ChannelSeries s = Period();
    ASSERT_EQ(s.count(), kPositions) << c.what;
    for (std::size_t i = 0; i < kPositions; ++i) {
      std::size_t reading = i;
      while (reading < kPositions && kinds[reading] != 0) ++reading;
      ASSERT_LT(reading, kPositions) << c.what;
      EXPECT_EQ(s.flags[i], kinds[i]) << c.what << " " << i;
      EXPECT_FLOAT_EQ(s.values[i], 100.0f + static_cast<float>(reading)) << c.what << " " << i;
    }
  }
}

TEST_F(ChannelReaderTest, OverlappingStatusRunsOfBothKindsAddTheirBits) {
  const SuiteTime day = context_.startDate;
  auto older = FloatSet(1, day, 96, 1000);
  older.statusRuns.push_back({16, 4, 1});
  Write(older);
  auto newest = FloatSet(2, day, 96, 5000);
  newest.statusRuns.push_back({10, 5, 1});
  newest.statusRuns.push_back({12, 6, 2});
  Write(newest);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  // The older set fills what the newest one's runs left, except where its own run lies; there
  // both sets' bits add up, and fill mode 0 takes the next later reading.
  for (int i = 10; i < 16; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 1000.0f + static_cast<float>(i));
  }
  for (int i = 16; i < 18; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 3) << i;
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 5018);
  }
  for (int i = 18; i < 20; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 5000.0f + static_cast<float>(i));
  }
}

TEST_F(ChannelReaderTest, ElementsOfEveryTypeReadTheSameWithAndWithoutAStatusRun) {
  // The same samples on two channels, the second with a status run at its end: every position
  // before the run must read alike, whether its element went through a replacement or not.
  struct Case {
    std::uint8_t dataTypeCode;
    std::vector<double> samples;
  } cases[] = {
      {kInt16Data, {-32768, 32767, 12345, -1, 0}},
      {5, {16777217, 2147483647, -2147483648.0, 123456789, -16777219}},
      {kFloatData, {1.4e-45, 3.4e38, -0.0, 0.1, -7.25}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    std::optional<ReportContext> context = test::OneSiteReportContext(dir.path(), kSite);
    ASSERT_TRUE(context);
    context->startDate = context->endDate = context_.startDate;
    std::vector<ChannelSeries> read;
    for (int channel : {1, 2}) {
      DownloadSetPlan set =
          SetOfChannel(*context, channel, context->startDate, c.dataTypeCode,
                       [&](int i) { return c.samples[static_cast<std::size_t>(i) % c.samples.size()]; });
      if (channel == 2) set.statusRuns.push_back({90, 6, 1});
      ASSERT_TRUE(WriteDownloadSet(set).has_value());
      read.push_back(GetChannelPeriod(*context, site_, channel - 1));
    }
    ASSERT_EQ(read[0].count(), 96u);
    ASSERT_EQ(read[1].count(), 96u);
    for (std::size_t i = 0; i < 90; ++i) {
      EXPECT_EQ(read[0].flags[i], 0);
      EXPECT_EQ(read[1].flags[i], 0);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(read[0].values[i]),
                std::bit_cast<std::uint32_t>(read[1].values[i]))
          << "data type " << int{c.dataTypeCode} << " position " << i;
    }
    EXPECT_EQ(read[1].flags[90], 1);
  }
}

// A set starting off the period's grid puts the first element of each status run on the
// position before the run's marked ones, so that element's stand-in shows: with fill mode 0 the
// run's last element (as the set without the run reads it), with mode 1 the fill value.
TEST_F(ChannelReaderTest, StandInOfARunsFirstElementShowsOnASetOffTheGrid) {
  struct Case {
    std::uint8_t dataTypeCode;
    std::uint16_t fillMode;
  } cases[] = {{kInt16Data, 0}, {5, 0}, {kFloatData, 0}, {kFloatData, 1}};
  constexpr float kFillValue = 2.5f;
  for (const Case& c : cases) {
    test::TempDir dir;
    std::optional<ReportContext> context = test::OneSiteReportContext(dir.path(), kSite);
    ASSERT_TRUE(context);
    context->startDate = context->endDate = context_.startDate;
    ASSERT_TRUE(WriteChannelSettings(context->systemFilesDirectory, 9, c.fillMode, kFillValue));
    std::vector<ChannelSeries> read;
    for (int channel : {1, 2}) {
      DownloadSetPlan set = SetOfChannel(*context, channel, context->startDate + 100,
                                         c.dataTypeCode, [](int i) { return 3 * i - 50; });
      set.settingsNumber = 9;
      if (channel == 2) {
        set.statusRuns.push_back({20, 5, 1});
        set.statusRuns.push_back({40, 6, 2});
      }
      ASSERT_TRUE(WriteDownloadSet(set).has_value());
      read.push_back(GetChannelPeriod(*context, site_, channel - 1));
    }
    const ChannelSeries& plain = read[0];
    const ChannelSeries& withRuns = read[1];
    ASSERT_EQ(plain.count(), 96u);
    ASSERT_EQ(withRuns.count(), 96u);
    const std::string what = "data type " + std::to_string(c.dataTypeCode) + ", fill mode " +
                             std::to_string(c.fillMode);
    for (auto [first, last, kind] : {std::array<std::size_t, 3>{20, 24, 1}, {40, 45, 2}}) {
      EXPECT_EQ(withRuns.flags[first], 0) << what;
      EXPECT_EQ(withRuns.flags[first + 1], kind) << what;
      const float standIn = c.fillMode == 0 ? plain.values[last] : kFillValue;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(withRuns.values[first]),
                std::bit_cast<std::uint32_t>(standIn))
          << what << ", run from " << first;
    }
  }
}

TEST_F(ChannelReaderTest, FillModeOneCarriesTheFillValue) {
  const SuiteTime day = context_.startDate;
  auto set = FloatSet(1, day, 60, 100);
  set.settingsNumber = 7;
  set.statusRuns.push_back({10, 5, 1});
  Write(set);
  ASSERT_TRUE(WriteChannelSettings(context_.systemFilesDirectory, 7, 1, 2.5f));
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  for (int i = 10; i < 15; ++i) EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 2.5f);
  for (int i = 60; i < 96; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 1);
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 2.5f);
  }
  EXPECT_FLOAT_EQ(s.values[59], 159);
}

TEST_F(ChannelReaderTest, FillModeZeroTakesTheNextReadingAndLeavesTrailingZeros) {
  const SuiteTime day = context_.startDate;
  auto set = FloatSet(1, day, 60, 100);
  set.settingsNumber = 8;
  Write(set);
  ASSERT_TRUE(WriteChannelSettings(context_.systemFilesDirectory, 8, 0, 2.5f));
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  for (int i = 60; i < 96; ++i) {
    EXPECT_EQ(s.flags[static_cast<std::size_t>(i)], 1);
    EXPECT_FLOAT_EQ(s.values[static_cast<std::size_t>(i)], 0);
  }
}

TEST_F(ChannelReaderTest, NoSetOverTheFirstPositionsMovesTheStart) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day + 10 * 900, 86, 100));
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 86u);
  EXPECT_EQ(s.start, day + 10 * 900);
  EXPECT_FLOAT_EQ(s.values[0], 100);
}

TEST_F(ChannelReaderTest, CountRecordIsReplacedByWhatTheDataFileHolds) {
  const SuiteTime day = context_.startDate;
  SetDays(day, day + kDay);
  auto set = FloatSet(1, day, 98, 100);
  set.count = 100;
  Write(set);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 192u);
  EXPECT_EQ(s.flags[97], 0);
  EXPECT_EQ(s.flags[98], 1);
}

TEST_F(ChannelReaderTest, SetReachingThePeriodOnlyByItsDataFileIsNotCollected) {
  // The header's count ends the set the day before; the data file holds two days. The period is
  // found on the set's data, but the set is collected by what its header records say.
  const SuiteTime day = context_.startDate;
  auto set = FloatSet(1, day - kDay, 192, 100);
  set.count = 10;
  Write(set);
  // With the report's caches each file is read once for the call; without, every step reads
  // for itself: the same either way.
  for (std::shared_ptr<ReportCaches> caches : {std::make_shared<ReportCaches>(),
                                               std::shared_ptr<ReportCaches>()}) {
    context_.caches = caches;
    ChannelSeries s = Period();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.missingReason, MissingReason::kNoDataSetInPeriod);
  }
}

TEST_F(ChannelReaderTest, HeaderWithoutCountSpansOnePosition) {
  const SuiteTime day = context_.startDate;
  auto set = FloatSet(1, day + 20 * 900, 50, 100);
  set.writeCount = false;
  Write(set);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 76u);  // from position 20 to the end of the day
  EXPECT_EQ(s.flags[0], 0);
  EXPECT_FLOAT_EQ(s.values[0], 100);
  EXPECT_EQ(s.flags[1], 1);
  EXPECT_FLOAT_EQ(s.values[1], 0);
}

TEST_F(ChannelReaderTest, SetTouchingThePeriodOnlyAtItsLastPositionIsNotRead) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day - 96 * 900, 96, 100));  // ends exactly at the period's start
  EXPECT_TRUE(Period().empty());
  EXPECT_FALSE(GetChannelLastValue(context_, site_, 0));
}

TEST_F(ChannelReaderTest, TimeOffsetCodesMoveThePeriod) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day - 8 * 900, 200, 0));
  context_.timeOffsetCode = 2;  // one hour later
  ChannelSeries later = Period();
  ASSERT_EQ(later.count(), 96u);
  EXPECT_FLOAT_EQ(later.values[0], 8 + 4);
  EXPECT_EQ(later.start, day);
  context_.timeOffsetCode = 1;  // one file interval earlier
  ChannelSeries earlier = Period();
  ASSERT_EQ(earlier.count(), 96u);
  EXPECT_FLOAT_EQ(earlier.values[0], 8 - 1);
}

TEST_F(ChannelReaderTest, IntegerSetsAreConvertedAndResampledBeforeConversion) {
  const SuiteTime day = context_.startDate;
  // Older set every 900 s over the whole day, raw 10 * i (default conversion: raw / 10).
  DownloadSetPlan older = FloatSet(1, day, 96, 0);
  older.dataTypeCode = kInt16Data;
  for (std::size_t i = 0; i < older.samples.size(); ++i) older.samples[i] = 10.0 * static_cast<double>(i);
  Write(older);
  // Newest set every hour over the second half fixes the grid interval.
  DownloadSetPlan newest = FloatSet(2, day + 12 * 3600, 12, 500, 3600);
  Write(newest);
  ChannelSeries s = Period();
  ASSERT_EQ(s.interval, 3600);
  ASSERT_EQ(s.count(), 24u);
  for (std::size_t i = 0; i < 12; ++i) {
    const double meanRaw = 10.0 * (4.0 * static_cast<double>(i) + 1.5);
    EXPECT_NEAR(s.values[i], meanRaw / 10.0, 1e-4) << i;
    EXPECT_EQ(s.flags[i], 0);
  }
  EXPECT_FLOAT_EQ(s.values[12], 500);
}

TEST_F(ChannelReaderTest, DefaultConversionOfAnIntegerSet) {
  const SuiteTime day = context_.startDate;
  DownloadSetPlan set = FloatSet(1, day, 96, 1234);
  set.dataTypeCode = kInt16Data;
  for (auto& v : set.samples) v = 1234;
  Write(set);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  EXPECT_NEAR(s.values[0], 123.4, 1e-4);
}

// The last reading is the latest position of the end day that counts for the averages; a day
// without one gives none, never the 0 or the fill value the final pass leaves on missing
// positions. Sample i of the end day holds 100 + i.
TEST_F(ChannelReaderTest, LastValueIsTheLatestReadingThatCounts) {
  const struct {
    const char* what;
    std::size_t samples;  // of the end day, from its first position
    std::vector<StatusRunPlan> runs;
    std::optional<float> last;
  } cases[] = {
      {"whole day", 96, {}, 195.0f},
      {"last position missing", 96, {{95, 1, 1}}, 194.0f},
      {"last hours in a status run", 96, {{80, 16, 1}}, 179.0f},
      {"last position of the second status kind", 96, {{94, 2, 2}}, 193.0f},
      {"set ends before the day does", 60, {}, 159.0f},
      {"set ends early, its last reading missing", 60, {{57, 3, 1}}, 156.0f},
      {"every position missing", 96, {{0, 96, 1}}, std::nullopt},
      {"every position of the second kind", 96, {{0, 96, 2}}, std::nullopt},
  };
  const SuiteTime day = context_.startDate;
  SetDays(day - kDay, day);
  for (const std::uint16_t fillMode : {std::uint16_t{0}, std::uint16_t{1}}) {
    ASSERT_TRUE(WriteChannelSettings(context_.systemFilesDirectory, 9, fillMode, 2.5f));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", fill mode " + std::to_string(fillMode));
      auto set = FloatSet(1, day, c.samples, 100);
      set.settingsNumber = 9;
      set.statusRuns = c.runs;
      Write(set);
      EXPECT_EQ(GetChannelLastValue(context_, site_, 0), c.last);
    }
  }
}

TEST_F(ChannelReaderTest, LastValueOfAnEndDayWithoutDataIsNone) {
  const SuiteTime day = context_.startDate;
  // Data up to the day before the end day only, as in a report ending today before a download.
  SetDays(day - kDay, day);
  Write(FloatSet(1, day - kDay, 96, 100));
  EXPECT_FALSE(Period().empty());
  EXPECT_FALSE(GetChannelLastValue(context_, site_, 0));
}

// A header record shorter than its buffer fills the buffer's start over zeros and counts as
// present. The day lies in 2000, whose packed year byte is 0, so a first-sample record without
// its year byte still names the day. Raw sample i holds 100 + i; the default conversion of the
// set (no input type) takes tenths.
TEST_F(ChannelReaderTest, ShortHeaderRecordsFillTheirBuffersStart) {
  namespace ld = logger_data;
  ConversionRecord linearTimesTwo;
  linearTimesTwo.setKind(conversion_kind::kLinear);
  linearTimesTwo.setScale(2.0f);
  const struct {
    const char* what;
    std::vector<HeaderRecordCut> cuts;
    std::optional<ConversionRecord> conversion;
    std::size_t fillRecordSize;  // 0: no settings file
    std::size_t readPositions;   // positions from the first that hold readings of the set
    double scale;                // engineering value = raw x scale
  } cases[] = {
      {"conversion record of 60 bytes", {{ld::kConversionTag, ld::kConversionNumber, 60}},
       linearTimesTwo, 0, 96, 2.0},
      {"conversion record of 11 bytes: its kind, no scale",
       {{ld::kConversionTag, ld::kConversionNumber, 11}}, linearTimesTwo, 0, 96, 1.0},
      {"count record of 2 bytes", {{ld::kCountTag, ld::kCountNumber, 2}}, std::nullopt, 0, 96, 0.1},
      {"interval record of 2 bytes", {{ld::kIntervalTag, ld::kIntervalNumber, 2}}, std::nullopt, 0,
       96, 0.1},
      {"first-sample record without its year byte",
       {{ld::kFirstSampleTag, ld::kFirstSampleNumber, 5}}, std::nullopt, 0, 96, 0.1},
      {"interval record of 1 byte: 0 seconds, the set is unusable",
       {{ld::kIntervalTag, ld::kIntervalNumber, 1}}, std::nullopt, 0, 0, 0.1},
      {"fill settings of 2 bytes: fill mode 1, value 0", {}, std::nullopt, 2, 96, 0.1},
      {"whole records", {}, linearTimesTwo, ld::kFillSettingsSize, 96, 2.0},
  };
  const SuiteTime day = MakeDate(2000, 3, 5);
  SetDays(day, day);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadSetPlan set = FloatSet(1, day, 96, 100);
    set.dataTypeCode = kInt16Data;
    set.conversion = c.conversion;
    set.shortRecords = c.cuts;
    set.statusRuns = {{10, 5, 1}};
    set.settingsNumber = 12;
    std::filesystem::remove(ChannelSettingsFileName(context_.systemFilesDirectory, 12));
    if (c.fillRecordSize > 0) {
      ASSERT_TRUE(
          WriteChannelSettings(context_.systemFilesDirectory, 12, 1, 2.5f, c.fillRecordSize));
    }
    Write(set);
    ChannelSeries s = Period();
    if (c.readPositions == 0) {
      EXPECT_TRUE(s.empty());
      continue;
    }
    ASSERT_EQ(s.count(), 96u);
    for (std::size_t i = 0; i < 96; ++i) {
      if (i >= 10 && i < 15) continue;
      const bool read = i < c.readPositions;
      EXPECT_EQ(s.flags[i], read ? 0 : 1) << i;
      if (read) {
        EXPECT_NEAR(s.values[i], (100.0 + static_cast<double>(i)) * c.scale, 1e-3) << i;
      }
    }
    // The status run: fill mode 1 with the record's value; without a settings file mode 0 and
    // the next later reading.
    const double fill = c.fillRecordSize == 0                     ? 115 * c.scale
                        : c.fillRecordSize < ld::kFillValueOffset + 4 ? 0.0
                                                                      : 2.5;
    EXPECT_EQ(s.flags[10], 1);
    EXPECT_NEAR(s.values[10], fill, 1e-3);
  }
}

TEST_F(ChannelReaderTest, NewestSetCoveringThePeriodOpensNoFileOfAnOlderSet) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day, 96, 1000));
  Write(FloatSet(2, day, 96, 5000));
  std::vector<std::string> opened;
  platform::FileSystemHooks hooks;
  hooks.beforeOpen = [&](const std::string& path, unsigned) {
    opened.push_back(path);
    return 0;
  };
  platform::ScopedFileSystemHooks scoped(hooks);
  ChannelReader reader(context_);
  auto period = reader.ResolvePeriod(kSite, 0, day, day);
  ASSERT_TRUE(period);
  const CollectedSamples samples = reader.CollectSamples(kSite, 0, *period);
  EXPECT_EQ(samples.reached(), 96);
  EXPECT_EQ(reader.setsRead(), 1);
  EXPECT_FLOAT_EQ(samples.values[0], 5000);
  for (const auto& path : opened)
    EXPECT_EQ(path.find("M0001"), std::string::npos) << path;
}

TEST_F(ChannelReaderTest, DamagedNewerSetsArePassedOver) {
  const SuiteTime day = context_.startDate;
  Write(FloatSet(1, day, 96, 1000));
  // Set 2: no interval record; set 3: header damaged; set 4: data file cut short.
  auto noInterval = FloatSet(2, day, 96, 2000);
  noInterval.writeInterval = false;
  Write(noInterval);
  Write(FloatSet(3, day, 96, 3000));
  const std::string dir = SiteDataPath(context_, kSite);
  test::FlipByte(LoggerDataFileName(dir, 'M', 3, 1, 1, 'H'), 40);
  Write(FloatSet(4, day, 96, 4000));
  const std::string data4 = LoggerDataFileName(dir, 'M', 4, 1, 1, 'D');
  test::Truncate(data4, std::filesystem::file_size(data4) / 2);
  ChannelSeries s = Period();
  ASSERT_EQ(s.count(), 96u);
  EXPECT_FLOAT_EQ(s.values[0], 1000);
  EXPECT_FLOAT_EQ(s.values[95], 1095);
}

TEST_F(ChannelReaderTest, NoSetsOrUnknownSiteGiveNoValues) {
  EXPECT_TRUE(Period().empty());
  Write(FloatSet(1, context_.startDate, 96, 1));
  ReportSite other;
  other.name = "SOUTH01";
  const ChannelSeries unknown = GetChannelPeriod(context_, other, 0);
  EXPECT_TRUE(unknown.empty());
  EXPECT_EQ(unknown.missingReason, MissingReason::kNoDataSetInPeriod);
  // A site with data files but no logger record delivers nothing either, and says so.
  context_.loggerDatabase = std::make_shared<IndexedDatabase>(
      IndexedDatabase::Logger(dir_ / "empty", false));
  for (const bool cached : {false, true}) {
    ReportContext context = context_;
    if (cached) context.caches = std::make_shared<ReportCaches>();
    const ChannelSeries unlisted = GetChannelPeriod(context, site_, 0);
    EXPECT_TRUE(unlisted.empty()) << cached;
    EXPECT_EQ(unlisted.missingReason, MissingReason::kFileUnreadable) << cached;
    ASSERT_TRUE(unlisted.missing) << cached;
    EXPECT_NE(unlisted.missing->message.find(kSite), std::string::npos) << cached;
  }
}

// An empty series tells why, with the cause and the file kept, read directly and through a
// report's caches.
TEST_F(ChannelReaderTest, EmptySeriesTellsWhy) {
  const SuiteTime day = context_.startDate;
  const std::string dir = SiteDataPath(context_, kSite);
  const std::string header1 = LoggerDataFileName(dir, 'M', 1, 1, 1, 'H');
  const std::string header2 = LoggerDataFileName(dir, 'M', 2, 1, 1, 'H');
  const std::string data1 = LoggerDataFileName(dir, 'M', 1, 1, 1, 'D');
  auto withoutInterval = [&](int set) {
    auto download = FloatSet(set, day, 96, 1);
    download.writeInterval = false;
    Write(download);
  };
  // Every read of the header fails with a hard I/O error. Whole-file images (a report's caches)
  // are read past the seam's I/O hook, so these cases read directly only.
  const platform::FileIoHook headerUnreadable = [&](std::string_view operation,
                                                    const std::string& path) {
    return operation == "read" && std::filesystem::path(path) == std::filesystem::path(header1)
               ? platform::kCauseHardIO
               : 0;
  };
  struct Case {
    const char* name;
    std::function<void()> write;  // the sets of the site
    MissingReason reason;
    std::string failurePath;  // of `missing`; empty when there is none
    platform::FileIoHook failReads = {};  // with a hook: read directly only
  };
  const Case cases[] = {
      {"no set at all", [] {}, MissingReason::kNoDataSetInPeriod, ""},
      {"a set ending before the period", [&] { Write(FloatSet(1, day - 10 * kDay, 96, 1)); },
       MissingReason::kNoDataSetInPeriod, ""},
      {"a set without an interval record", [&] { withoutInterval(1); },
       MissingReason::kSetFailedChecks, header1},
      {"a damaged header",
       [&] {
         Write(FloatSet(1, day, 96, 1));
         test::FlipByte(header1, 40);
       },
       MissingReason::kSetFailedChecks, header1},
      {"a data file cut to nothing",
       [&] {
         Write(FloatSet(1, day, 96, 1));
         test::Truncate(data1, 0);
       },
       MissingReason::kSetFailedChecks, data1},
      {"a damaged set beside one before the period",
       [&] {
         Write(FloatSet(1, day - 10 * kDay, 96, 1));
         withoutInterval(2);
       },
       MissingReason::kSetFailedChecks, header2},
      {"an unreadable header", [&] { Write(FloatSet(1, day, 96, 1)); },
       MissingReason::kFileUnreadable, header1, headerUnreadable},
      {"an unreadable set outweighs a damaged one",
       [&] {
         Write(FloatSet(1, day, 96, 1));
         withoutInterval(2);
       },
       MissingReason::kFileUnreadable, header1, headerUnreadable},
  };
  const std::map<MissingReason, std::string> kReasonTexts = {
      {MissingReason::kNoDataSetInPeriod, "no data set in the period"},
      {MissingReason::kSetFailedChecks, "set failed its checks"},
      {MissingReason::kFileUnreadable, "file could not be read: read error"}};
  WordFile words{std::string(TALLOREX_WORDS_DIR)};
  words.SetProgramDirectory("");
  words.LoadWordFiles(kTallorexWordSets);
  SiteList sites;
  ReportSite& reported = sites.InsertSite(site_);
  reported.channelKinds[0] = kFlowChannelKind;
  reported.selected = true;
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir);
    c.write();
    for (const bool cached : {false, true}) {
      if (cached && c.failReads) continue;
      ReportContext context = context_;
      if (cached) context.caches = std::make_shared<ReportCaches>();
      std::optional<platform::ScopedFileIoHook> hook;
      if (c.failReads) hook.emplace(c.failReads);
      const ChannelSeries s = GetChannelPeriod(context, site_, 0);
      const std::string name = std::string(c.name) + (cached ? ", cached" : "");
      EXPECT_TRUE(s.empty()) << name;
      EXPECT_EQ(s.missingReason, c.reason) << name;
      EXPECT_EQ(s.missing.has_value(), !c.failurePath.empty()) << name;
      if (!s.missing || c.failurePath.empty()) continue;
      EXPECT_EQ(std::filesystem::path(s.missing->path), std::filesystem::path(c.failurePath))
          << name;
      EXPECT_EQ(s.missing->cause, c.failReads ? platform::kCauseHardIO : 0) << name;
      EXPECT_FALSE(s.missing->message.empty()) << name;
    }
    // The suite reports' figures of the flow channel, their readings column among them, are
    // missing for that reason, which their tooltip tells.
    std::optional<platform::ScopedFileIoHook> hook;
    if (c.failReads) hook.emplace(c.failReads);
    StoredChannelSource source(context_);
    for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
      ReportOptions options;
      options.completenessColumn = true;
      ReportGrid grid;
      BuildReport(kind, grid, sites, source, words, options);
      const std::string name =
          std::string(c.name) + (kind == ReportKind::FlowSummary ? ", flow" : ", balance");
      for (int column : {3, grid.columnCount() - 1}) {
        const std::optional<MissingFigure>& why = grid.Value(1, column).missing();
        ASSERT_TRUE(why) << name << ", column " << column;
        EXPECT_EQ(MissingFigureText(words, *why), kReasonTexts.at(c.reason)) << name;
      }
    }
  }
}

// Sets placed every way they can fall on a two-day period: every position of the series, its
// value and its flag word, is what the merge rules give when worked out position by position.
// Values are exact in float, so they are compared bit for bit.
TEST_F(ChannelReaderTest, SetsFallingAnywhereGiveEveryPositionItsValueAndFlag) {
  struct Set {
    std::int64_t offset;  // position of the first sample; before the period when negative
    std::size_t count;
    double base;
    std::vector<StatusRunPlan> runs = {};  // over the set's own elements, never the first
    // 450 (never the newest set's: the period takes its interval): each position the average
    // of two samples.
    std::int64_t interval = 900;
  };
  struct Case {
    const char* what;
    std::vector<Set> sets;  // the newest first
    std::optional<float> fillValue = std::nullopt;  // fill mode 1 with it; else fill mode 0
  };
  constexpr std::int64_t kPositions = 192;
  const std::vector<Case> cases = {
      {"one set over the period", {{0, 192, 100}}},
      {"newest after a gap to the older one", {{120, 40, 1000}, {10, 50, 5000}}},
      {"newest before a gap to the older one", {{10, 50, 1000}, {120, 40, 5000}}},
      {"a set between two reached spans", {{150, 42, 1000}, {0, 30, 3000}, {60, 40, 5000}}},
      {"a set before the period", {{-20, 60, 1000}, {100, 20, 5000}}},
      {"a set past the period's end", {{170, 50, 1000}, {0, 10, 5000}}},
      {"overlapping sets", {{80, 60, 1000}, {40, 60, 3000}, {130, 40, 5000}}},
      {"a newer set inside an older one", {{50, 20, 1000}, {0, 192, 5000}}},
      {"status runs filled by an older set",
       {{0, 192, 1000, {{10, 5, 1}, {150, 3, 2}}}, {0, 192, 5000, {{12, 10, 1}}}}},
      {"status runs in a set after a gap",
       {{100, 50, 1000, {{5, 4, 2}}}, {10, 40, 3000, {{30, 10, 1}}}, {40, 8, 5000}}},
      {"overlapping runs of both kinds over positions no set reached",
       {{60, 60, 1000, {{10, 6, 1}, {13, 6, 2}}}, {0, 192, 5000, {{70, 4, 1}, {72, 30, 2}}}}},
      {"status runs with the fill value", {{20, 100, 1000, {{40, 6, 1}, {70, 2, 2}}}}, 2.5f},
      {"a gap with the fill value", {{120, 40, 1000}, {10, 50, 5000}}, -7.0f},
      {"a resampled set under a newer one", {{60, 60, 1000}, {0, 200, 5000, {}, 450}}},
      {"a resampled older set in a gap", {{150, 30, 1000}, {20, 40, 5000, {}, 450}}},
  };
  const SuiteTime day = context_.startDate;
  SetDays(day, day + kDay);
  for (const Case& c : cases) {
    std::filesystem::remove_all(SiteDataPath(context_, kSite));
    std::filesystem::create_directories(SiteDataPath(context_, kSite));
    constexpr std::uint16_t kSettings = 9;
    if (c.fillValue) {
      ASSERT_TRUE(WriteChannelSettings(context_.systemFilesDirectory, kSettings, 1, *c.fillValue));
    }

    // Position by position: the newest set with a reading there gives it; the runs of the sets
    // before add their kinds; no set at all leaves it missing.
    constexpr std::uint16_t kNone = 0xFFFF;
    std::vector<float> expected(kPositions, 0.0f);
    std::vector<std::uint16_t> flags(kPositions, kNone);
    std::int64_t firstReached = kPositions;
    int number = static_cast<int>(c.sets.size());
    for (const Set& set : c.sets) {
      auto plan = FloatSet(number--, day + set.offset * 900, set.count, set.base, set.interval);
      plan.statusRuns = set.runs;
      plan.conversion = DefaultConversion(conversion_kind::kLinear);  // resampled values kept
      if (c.fillValue) plan.settingsNumber = kSettings;
      Write(plan);
      const std::int64_t perPosition = 900 / set.interval;
      const auto positions = static_cast<std::int64_t>(set.count) / perPosition;
      for (std::int64_t i = 0; i < positions; ++i) {
        const std::int64_t p = set.offset + i;
        if (p < 0 || p >= kPositions) continue;
        firstReached = std::min(firstReached, p);
        std::uint16_t& flag = flags[static_cast<std::size_t>(p)];
        if (flag == 0) continue;
        std::uint16_t kind = 0;
        for (const StatusRunPlan& run : set.runs)
          if (i >= run.first && i < run.first + run.length) kind |= run.bits;
        if (kind != 0) {
          flag = flag == kNone ? kind : static_cast<std::uint16_t>(flag | kind);
          continue;
        }
        flag = 0;
        expected[static_cast<std::size_t>(p)] =
            perPosition == 1 ? static_cast<float>(set.base + static_cast<double>(i))
                             : static_cast<float>(set.base + 2.0 * static_cast<double>(i) + 0.5);
      }
    }
    float later = 0.0f;
    for (std::int64_t p = kPositions; p-- > 0;) {
      std::uint16_t& flag = flags[static_cast<std::size_t>(p)];
      if (flag == kNone) flag = kSampleMissing;
      if (flag == 0)
        later = expected[static_cast<std::size_t>(p)];
      else if (flag & (kSampleMissing | kSampleSecondStatus))
        expected[static_cast<std::size_t>(p)] = c.fillValue.value_or(later);
    }

    const ChannelSeries s = Period();
    ASSERT_EQ(s.count(), static_cast<std::size_t>(kPositions - firstReached)) << c.what;
    ASSERT_EQ(s.flags.size(), s.count()) << c.what;
    EXPECT_EQ(s.start, day + firstReached * 900) << c.what;
    for (std::size_t i = 0; i < s.count(); ++i) {
      const auto p = static_cast<std::size_t>(firstReached) + i;
      EXPECT_EQ(s.flags[i], flags[p]) << c.what << ", position " << p;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(s.values[i]), std::bit_cast<std::uint32_t>(expected[p]))
          << c.what << ", position " << p << ": " << s.values[i] << " for " << expected[p];
    }
  }
}

}  // namespace
}  // namespace tallorex
