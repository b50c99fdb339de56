/*
 * Checks the command that starts a viewer program for one site and date range. BuildViewerCommand
 * gets the program path, a site name with two part lengths, the first and last midnight and a date
 * formatter, and the tests compare its argument list in order. Midnight and DayMonthYear are the
 * suite's own calendar arithmetic, each the inverse of the other, so the expected dates do not
 * come from the code under test. The splitting of names and the counting of days are also checked
 * on their own.
 */
#include "core/exchange/viewer_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;

// Suite seconds of midnight of a date (days counted as in the proleptic Gregorian calendar).
std::int64_t Midnight(int year, int month, int day) {
  // January and February count as the end of the previous year, which puts the leap day last.
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Moves day zero from 1 March of year 0 to 1 January 1970: 1 January 2024 gives era 5 and doe
  // 8706, so day 19723.
  return (static_cast<std::int64_t>(era) * 146097 + doe - 719468) * kDay;
}

// Day/month/year with four-digit years, as the configured date style 3 writes it.
std::string DayMonthYear(std::int64_t time) {
  std::int64_t days = time / kDay + 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t doe = days - era * 146097;
  // The leap days come out first, so that 365 gives whole years: doe 8773 (8 March 2024) becomes
  // 8767 / 365 = 24.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", static_cast<int>(day), static_cast<int>(month),
                static_cast<int>(year));
  return text;
}

TEST(ViewerCommand, SiteOverAWeekOfMarch) {
  std::vector<std::int64_t> formatted;
  auto format = [&](std::int64_t time) {
    formatted.push_back(time);
    return DayMonthYear(time);
  };
  ViewerCommand command = BuildViewerCommand(DataViewerPath("suite"), "ABCD123", 4, 3,
                                             Midnight(2024, 3, 1), Midnight(2024, 3, 7), format);
  EXPECT_EQ(command.program, "suite/dalvion.exe");
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"7", "ABCD", "123", "-1", "6", "7", "08/03/2024"}));
  // The formatter is asked once, for the midnight after the last day.
  EXPECT_EQ(formatted, (std::vector<std::int64_t>{Midnight(2024, 3, 8)}));
}

TEST(ViewerCommand, ShortNameKeepsAnEmptySecondArgument) {
  ViewerCommand command = BuildViewerCommand("dalvion.exe", "AB", 4, 3, Midnight(2024, 2, 28),
                                             Midnight(2024, 2, 28), DayMonthYear);
  EXPECT_EQ(command.arguments,
            (std::vector<std::string>{"7", "AB", "", "-1", "6", "1", "29/02/2024"}));
}

struct SplitCase {
  const char* name;
  int first;
  int second;
  const char* firstPart;
  const char* secondPart;
};

// Google Test finds this by argument-dependent lookup, so it stays in the namespace of SplitCase.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" " << c.first << '/' << c.second;
}

class SplitSiteNameTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSiteNameTest, TakesThePartsThatExist) {
  const SplitCase& c = GetParam();
  SiteNameParts parts = SplitSiteName(c.name, c.first, c.second);
  EXPECT_EQ(parts.first, c.firstPart);
  EXPECT_EQ(parts.second, c.secondPart);
}

// Characters past both lengths are dropped, like the 4 of ABCD1234; with a first length of 0 the
// second part starts at the first character.
INSTANTIATE_TEST_SUITE_P(Names, SplitSiteNameTest,
                         ::testing::Values(SplitCase{"ABCD123", 4, 3, "ABCD", "123"},
                                           SplitCase{"ABCD1234", 4, 3, "ABCD", "123"},
                                           SplitCase{"ABCDE", 4, 3, "ABCD", "E"},
                                           SplitCase{"ABCD", 4, 3, "ABCD", ""},
                                           SplitCase{"AB", 4, 3, "AB", ""},
                                           SplitCase{"", 4, 3, "", ""},
                                           SplitCase{"ABCD123", 0, 3, "", "ABC"},
                                           SplitCase{"ABCD123", 3, 0, "ABC", ""}));

TEST(ViewerCommand, DayCountRunsToTheEndOfTheEndDate) {
  EXPECT_EQ(ViewerDayCount(Midnight(2024, 1, 1), Midnight(2024, 1, 1)), 1);
  // The two midnights are 366 days apart, 2024 being a leap year, and the end date itself adds
  // one.
  EXPECT_EQ(ViewerDayCount(Midnight(2023, 12, 31), Midnight(2024, 12, 31)), 367);
  EXPECT_EQ(ViewerPeriodEnd(Midnight(2039, 12, 31)), Midnight(2040, 1, 1));
}

}  // namespace
}  // namespace tallorex
