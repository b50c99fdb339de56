// The one calendar of the program: suite time values, civil dates and their day numbers, the
// suite's date rule, the date styles of the configuration and the date texts the front ends
// read and write. Plain arithmetic, no files; only LocalToday reads the clock and the zone.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallorex {

// Seconds from 1 January 1970 00:00 to a wall-clock date and time, with no zone or daylight
// shift. 64 bits, so dates after January 2038 work; no file stores this value.
using SuiteTime = std::int64_t;

inline constexpr SuiteTime kSecondsPerDay = 86400;

// Integer division rounded towards minus and plus infinity, for negative operands as well.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// 00:00 of the day a time falls on, and the seconds since then (0..86399), for times before
// 1970 as well.
constexpr SuiteTime StartOfDay(SuiteTime t) {
  const SuiteTime day = t / kSecondsPerDay;
  return (t % kSecondsPerDay < 0 ? day - 1 : day) * kSecondsPerDay;
}
constexpr SuiteTime SecondsIntoDay(SuiteTime t) { return t - StartOfDay(t); }

// A date of the proleptic Gregorian calendar, year with all its digits.
struct CalendarDate {
  int year = 2000;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const CalendarDate&) const = default;
  auto operator<=>(const CalendarDate&) const = default;
};

bool IsLeapYear(std::int64_t year);
// `month` 1..12.
int DaysInMonth(std::int64_t year, int month);
// A month 1..12 and a day that month has.
bool IsValidDate(const CalendarDate& date);

// Days from 1 January 1970. A month outside 1..12 carries into the year and a day outside its
// month into the months around it, as mktime does.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
// The date of a day number; for day numbers whose year fits an int.
CalendarDate DateFromDays(std::int64_t days);
// 0 = Sunday .. 6 = Saturday.
int WeekdayFromDays(std::int64_t days);

// A time broken down into its fields; the year keeps every digit a time can have.
struct DateTimeFields {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};
DateTimeFields BreakDown(SuiteTime t);
// The platform's UTC break-down kept years since 1900 in an int; a time beyond that has no text
// (false). A negative time counts as 0.
bool BreakDownForText(SuiteTime t, DateTimeFields& out);

// 00:00 of a date by the suite's rule. The year may have two digits (0..49 = 2000..2049,
// 50..99 = 1950..1999) or four; a month or day out of range carries over as in mktime. Day 1 of
// any month of 1970 is read as day 2, as the suite's other programs do, so their date values
// agree. Dates before 1970 give 0. The result does not depend on the process's time zone.
SuiteTime MakeDate(int year, int month, int day);

std::int64_t TimeOfDaySeconds(int hours, int minutes, int seconds);

// "%02d:%02d:%02d"; a negative time counts as 0. Empty when the time cannot be broken down.
std::string FormatTimeOfDay(SuiteTime t);

// The configuration's date style; any value outside 0..5 renders as kDayMonthYear.
enum class DateStyle : std::int32_t {
  kDayMonthShortYear = 0,  // 05/03/07
  kMonthDayShortYear = 1,  // 03/05/07
  kShortYearMonthDay = 2,  // 07/03/05
  kDayMonthYear = 3,       // 05/03/2007
  kMonthDayYear = 4,       // 03/05/2007
  kYearMonthDay = 5,       // 2007/03/05
};

// Day, month and year in the style's order and digits, separated by '/'; a short year is the
// year's last two digits.
std::string StyledDateText(int year, int month, int day, DateStyle style);

// Today's date on the process's local clock (TZ): the one reading of the zone here, for the
// front ends' default dates.
CalendarDate LocalToday();

// "YYYY-MM-DD", as the command lines write dates.
std::string IsoDateText(const CalendarDate& date);
// A date written exactly "YYYY-MM-DD" that exists; none for any other text.
std::optional<CalendarDate> ParseIsoDate(std::string_view text);

}  // namespace tallorex
