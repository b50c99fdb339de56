/*
 * Checks the calendar functions against day numbers from std::chrono and against tables of
 * written-out dates. ChronoDays supplies the expected day numbers and Midnight turns them into
 * seconds since 1970, so a mistake in the tested arithmetic cannot hide in the expected value. One
 * table drives parsing, text, day number and weekday for the same date. Further tests cover fields
 * out of range, styled texts, the splitting of a time into its fields, and MakeDate under several
 * time zones.
 */
#include "core/base/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::ScopedEnv;

// Day numbers from the standard library's calendar, independent of the code under test.
std::int64_t ChronoDays(int year, unsigned month, unsigned day) {
  namespace chr = std::chrono;
  // sys_days counts from 1970-01-01 as day 0, so 1970-01-02 gives 1 and 1969-12-31 gives -1.
  return chr::sys_days{chr::year{year} / chr::month{month} / chr::day{day}}
      .time_since_epoch()
      .count();
}

// Midnight(1970, 1, 2) is 1 * 86400 = 86400. No time zone enters into it.
SuiteTime Midnight(int year, unsigned month, unsigned day) {
  return ChronoDays(year, month, day) * kSecondsPerDay;
}

// The dates the calendar must get right: leap days (every fourth year, not a century, but every
// fourth century), month ends, the first and last dates the command lines take, and texts that
// are no date. `valid` says whether the text names a date that exists.
struct DateCase {
  const char* text;
  bool valid;
  // Zero in the rows that are no date; the test leaves such a row before reading them.
  int year, month, day;
};

// Several refused texts have the full ten characters, such as "+024-01-01", "2024--1-01" and
// "20240-1-01". A parser that checked only the length, or let a number reader accept signs, would
// take them.
const DateCase kDateCases[] = {
    {"1970-01-01", true, 1970, 1, 1},   {"1969-12-31", true, 1969, 12, 31},
    {"1971-01-01", true, 1971, 1, 1},   {"2024-02-29", true, 2024, 2, 29},
    {"2000-02-29", true, 2000, 2, 29},  {"1972-02-29", true, 1972, 2, 29},
    {"2040-02-29", true, 2040, 2, 29},  {"2024-04-30", true, 2024, 4, 30},
    {"2024-12-31", true, 2024, 12, 31}, {"2023-02-28", true, 2023, 2, 28},
    {"2038-01-19", true, 2038, 1, 19},  {"2049-12-31", true, 2049, 12, 31},
    {"2050-01-01", true, 2050, 1, 1},   {"3000-12-31", true, 3000, 12, 31},
    {"0001-01-01", true, 1, 1, 1},      {"2023-02-29", false, 0, 0, 0},
    {"1900-02-29", false, 0, 0, 0},     {"2100-02-29", false, 0, 0, 0},
    {"2024-02-30", false, 0, 0, 0},     {"2024-04-31", false, 0, 0, 0},
    {"2024-06-31", false, 0, 0, 0},     {"2024-09-31", false, 0, 0, 0},
    {"2024-11-31", false, 0, 0, 0},     {"2024-01-32", false, 0, 0, 0},
    {"2024-00-10", false, 0, 0, 0},     {"2024-13-01", false, 0, 0, 0},
    {"2024-01-00", false, 0, 0, 0},     {"2024-1-01", false, 0, 0, 0},
    {"2024-01-1", false, 0, 0, 0},      {"24-01-01", false, 0, 0, 0},
    {"2024/01/01", false, 0, 0, 0},     {"2024-01-01 ", false, 0, 0, 0},
    {" 2024-01-01", false, 0, 0, 0},    {"2024-0a-01", false, 0, 0, 0},
    {"+024-01-01", false, 0, 0, 0},     {"2024--1-01", false, 0, 0, 0},
    {"20240-1-01", false, 0, 0, 0},     {"", false, 0, 0, 0},
};

TEST(CalendarTest, DatesTheirDayNumbersAndTexts) {
  for (const DateCase& c : kDateCases) {
    SCOPED_TRACE(c.text);
    const std::optional<CalendarDate> parsed = ParseIsoDate(c.text);
    // Has to be an ASSERT, since *parsed is read below and an empty optional must not be
    // dereferenced. It also ends the test at the first row that fails here.
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) continue;
    const CalendarDate date{c.year, c.month, c.day};
    EXPECT_EQ(*parsed, date);
    EXPECT_TRUE(IsValidDate(date));
    EXPECT_EQ(IsoDateText(date), c.text);
    const std::int64_t days = DaysFromCivil(c.year, c.month, c.day);
    const std::int64_t expected =
        ChronoDays(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day));
    EXPECT_EQ(days, expected);
    EXPECT_EQ(DateFromDays(days), date);
    // c_encoding counts from Sunday as 0 to Saturday as 6, so WeekdayFromDays has to use the same
    // numbering.
    const auto weekday = std::chrono::weekday{std::chrono::sys_days{std::chrono::days{expected}}};
    EXPECT_EQ(WeekdayFromDays(days), static_cast<int>(weekday.c_encoding()));
    // The last day of the month is followed by the first of the next.
    const bool lastOfMonth = c.day == DaysInMonth(c.year, c.month);
    // Checks both directions: 2024-02-29 must be followed by a day 1, and 2050-01-01 must not.
    EXPECT_EQ(DateFromDays(days + 1).day == 1, lastOfMonth);
  }
}

TEST(CalendarTest, LeapYearsAndMonthLengths) {
  const struct {
    int year;
    bool leap;
  } years[] = {{1900, false}, {1970, false}, {1972, true},  {2000, true},
               {2023, false}, {2024, true},  {2100, false}, {2400, true}};
  for (const auto& y : years) {
    EXPECT_EQ(IsLeapYear(y.year), y.leap) << y.year;
    EXPECT_EQ(DaysInMonth(y.year, 2), y.leap ? 29 : 28) << y.year;
    // The year's sum catches a wrong length in the months that the February check leaves out.
    int total = 0;
    for (int month = 1; month <= 12; ++month) total += DaysInMonth(y.year, month);
    EXPECT_EQ(total, y.leap ? 366 : 365) << y.year;
  }
}

// DaysFromCivil takes the fields as they are and DateFromDays shows where they landed. Month 0 is
// December of the year before, so month -11 of 2024 is eleven months earlier still, January 2023.
// Month 25 is 24 months after January 2024, which is January 2026. Day 0 is the last day of the
// previous month.
TEST(CalendarTest, MonthsAndDaysOutOfRangeCarryOver) {
  const struct {
    int year, month, day;
    CalendarDate expected;
  } cases[] = {
      {2023, 13, 1, {2024, 1, 1}},   {2024, 3, 0, {2024, 2, 29}},  {2023, 3, 0, {2023, 2, 28}},
      {2024, 0, 10, {2023, 12, 10}}, {2024, -11, 1, {2023, 1, 1}}, {2024, -12, 1, {2022, 12, 1}},
      {2024, 2, 30, {2024, 3, 1}},   {2024, 12, 32, {2025, 1, 1}}, {2024, 25, 1, {2026, 1, 1}},
      {1970, 1, 0, {1969, 12, 31}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateFromDays(DaysFromCivil(c.year, c.month, c.day)), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
}

TEST(CalendarTest, StyledTextsOfOneDate) {
  // Day 5, month 3 and year 07 all differ, so swapped fields show up. Styles 9 and -1 are not
  // among 0 to 5 and must give the same text as style 3.
  const struct {
    int style;
    const char* text;
  } cases[] = {{0, "05/03/07"},   {1, "03/05/07"},   {2, "07/03/05"},   {3, "05/03/2007"},
               {4, "03/05/2007"}, {5, "2007/03/05"}, {9, "05/03/2007"}, {-1, "05/03/2007"}};
  for (const auto& c : cases)
    EXPECT_EQ(StyledDateText(2007, 3, 5, static_cast<DateStyle>(c.style)), c.text) << c.style;
  EXPECT_EQ(StyledDateText(2000, 1, 9, DateStyle::kDayMonthShortYear), "09/01/00");
}

TEST(CalendarTest, BreakDownAndTimeOfDay) {
  // 13:14:15 is 47655 seconds into the day; the leap day checks that the date part is split off
  // correctly too.
  const SuiteTime t = Midnight(2040, 2, 29) + 13 * 3600 + 14 * 60 + 15;
  const DateTimeFields b = BreakDown(t);
  EXPECT_EQ(b.year, 2040);
  EXPECT_EQ(b.month, 2);
  EXPECT_EQ(b.day, 29);
  EXPECT_EQ(b.hour, 13);
  EXPECT_EQ(b.minute, 14);
  EXPECT_EQ(b.second, 15);
  EXPECT_EQ(b.weekday, 3);  // a Wednesday
  EXPECT_EQ(FormatTimeOfDay(t), "13:14:15");
  // A negative time is shown as midnight, whereas a time too large for the calendar gives an empty
  // text.
  EXPECT_EQ(FormatTimeOfDay(-5), "00:00:00");
  EXPECT_EQ(FormatTimeOfDay(INT64_MAX), "");
  DateTimeFields beyond;
  EXPECT_FALSE(BreakDownForText(INT64_MAX, beyond));
}

// The suite's date rule: two-digit years, day 1 of 1970, nothing before 1970; the same value
// whatever the process's zone (London and Apia had other offsets then than now).
struct MakeDateCase {
  int year, month, day;
  SuiteTime expected;
};

TEST(CalendarTest, MakeDateGivesTheSameValueInEveryZone) {
  // The day 1 rule is tried for January and June of 1970, while 1971-01-01 must stay as it is.
  // Two-digit years turn at 50: 49 becomes 2049 and 99 becomes 1999, but 50 becomes 1950, which
  // lies before 1970 and so gives 0.
  const MakeDateCase cases[] = {
      {1970, 1, 1, Midnight(1970, 1, 2)},  // day 1 of 1970 is read as day 2
      {70, 1, 1, Midnight(1970, 1, 2)},
      {1970, 6, 1, Midnight(1970, 6, 2)},
      {1970, 1, 2, Midnight(1970, 1, 2)},
      {1970, 6, 15, Midnight(1970, 6, 15)},
      {1971, 1, 1, Midnight(1971, 1, 1)},
      {2006, 6, 15, Midnight(2006, 6, 15)},
      {6, 6, 15, Midnight(2006, 6, 15)},
      {2011, 12, 30, Midnight(2011, 12, 30)},  // the day Apia skipped
      {2024, 3, 31, Midnight(2024, 3, 31)},
      {2024, 10, 27, Midnight(2024, 10, 27)},
      {2038, 1, 20, Midnight(2038, 1, 20)},
      {2040, 2, 29, Midnight(2040, 2, 29)},
      {49, 12, 31, Midnight(2049, 12, 31)},
      {99, 12, 31, Midnight(1999, 12, 31)},
      {2023, 13, 1, Midnight(2024, 1, 1)},  // out-of-range fields carry over
      {2024, 3, 0, Midnight(2024, 2, 29)},
      {2024, 0, 10, Midnight(2023, 12, 10)},
      {1969, 12, 31, 0},  // before 1970: not convertible
      {50, 6, 1, 0},      // two-digit 50 is 1950
      {1950, 6, 1, 0},
  };
  // The last entry is a POSIX zone text, where the sign counts westwards: "<+14>-14" is a zone
  // named +14 that runs 14 hours ahead of UTC.
  for (const char* tz : {"UTC", "Europe/London", "Pacific/Apia", "Asia/Kolkata", "<+14>-14"}) {
    ScopedEnv zone("TZ", tz);
    for (const MakeDateCase& c : cases) {
      SCOPED_TRACE(testing::Message() << tz << " " << c.year << "-" << c.month << "-" << c.day);
      EXPECT_EQ(MakeDate(c.year, c.month, c.day), c.expected);
    }
  }
}

TEST(CalendarTest, TimeOfDaySeconds) {
  // 12 * 3600 + 30 * 60 + 15 = 45015.
  EXPECT_EQ(TimeOfDaySeconds(12, 30, 15), 45015);
  EXPECT_EQ(TimeOfDaySeconds(23, 59, 59), kSecondsPerDay - 1);
  // The product does not fit an int, so the function has to widen the hours before it multiplies,
  // as the cast does here.
  EXPECT_EQ(TimeOfDaySeconds(INT_MAX, 0, 0), static_cast<std::int64_t>(INT_MAX) * 3600);
}

}  // namespace
}  // namespace tallorex
