// Civil dates and day numbers (the era arithmetic of the proleptic Gregorian calendar), the
// suite's date rule and the date texts.
#include "core/base/calendar.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "core/base/local_time.h"

namespace tallorex {
namespace {

// Days from 1 January 1970 to a date with the month 1..12 (the day may run past its month).
std::int64_t DaysFromNormalDate(std::int64_t year, int month, std::int64_t day) {
  // Years are counted from March, so January and February belong to the year before. The leap day
  // then comes last and moves no month's start.
  year -= month <= 2 ? 1 : 0;
  // Rounding down keeps yearOfEra in 0..399 for negative years too: year -1 is year 399 of era -1.
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  // The fraction gives the days before a month counted from March: 0 for March, 31 for April, 61
  // for May.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 is the day number of 1 January 1970 counted
  // from 1 March of year 0. That date has era 4 and dayOfEra 135080, which gives 0.
  return era * 146097 + dayOfEra - 719468;
}

// Unlike CalendarDate it holds the year in 64 bits, so BreakDown loses no digits for distant
// times.
struct CivilDay {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
};

// The inverse of DaysFromNormalDate, by the same eras and years starting in March.
CivilDay CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the final day of
  // an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Inverts the month formula above: day 30 is still month 0 (March), day 31 is month 1 (April).
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  CivilDay c;
  c.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  c.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February were counted with the year before, so they get their own year back here.
  c.year = yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0);
  return c;
}

// The format must take exactly three ints. Three of the longest ints with two separators make 35
// characters, which fit the buffer.
std::string FormatFields(const char* format, int a, int b, int c) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The month is tested first because DaysInMonth uses it as a table index.
bool IsValidDate(const CalendarDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= DaysInMonth(date.year, date.month);
}

// Moves the month into 1..12 and carries whole years: month 14 of 2023 becomes February 2024, and
// month 0 becomes December of the year before. The day needs no such step, as it is simply added.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t monthIndex = month - 1;
  const std::int64_t yearCarry = FloorDiv(monthIndex, 12);
  return DaysFromNormalDate(year + yearCarry, static_cast<int>(monthIndex - yearCarry * 12) + 1,
                            day);
}

CalendarDate DateFromDays(std::int64_t days) {
  const CivilDay c = CivilFromDays(days);
  return CalendarDate{static_cast<int>(c.year), c.month, c.day};
}

int WeekdayFromDays(std::int64_t days) {
  // The remainder lies in -6..6, so adding 11 keeps it positive. Day 0 gives 4, and day -1 gives
  // 3, a Wednesday.
  return static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
}

DateTimeFields BreakDown(SuiteTime t) {
  // Rounds down so that the second of the day is never negative: -1 is 23:59:59 on 31 December
  // 1969.
  const std::int64_t days = FloorDiv(t, kSecondsPerDay);
  const std::int64_t secondOfDay = t - days * kSecondsPerDay;
  const CivilDay c = CivilFromDays(days);
  DateTimeFields b;
  b.year = c.year;
  b.month = c.month;
  b.day = c.day;
  b.hour = static_cast<int>(secondOfDay / 3600);
  b.minute = static_cast<int>(secondOfDay / 60 % 60);
  b.second = static_cast<int>(secondOfDay % 60);
  b.weekday = WeekdayFromDays(days);
  return b;
}

// `out` is filled in even when the result is false.
bool BreakDownForText(SuiteTime t, DateTimeFields& out) {
  out = BreakDown(t < 0 ? 0 : t);
  return out.year - 1900 <= INT_MAX;
}

// The suite converted local midnight with daylight saving off and then cancelled the zone
// offset, so its dates never depended on the zone. Doing the same through mktime here would
// break that wherever the zone's offset then differed from today's (London in 1970, Apia before
// 2011 give the neighbouring day), hence plain calendar arithmetic with the suite's rules.
SuiteTime MakeDate(int year, int month, int day) {
  // Brings both ways of writing a year to years since 1900: 2024 and 24 both become 124, and 75
  // stays 75.
  std::int64_t yearsSince1900 = year;
  if (yearsSince1900 >= 1900) yearsSince1900 -= 1900;
  if (yearsSince1900 < 50) yearsSince1900 += 100;
  std::int64_t dayOfMonth = day;
  // Looks at the year and day as given, before any month carry. 1 January 1970 therefore gives
  // 86400, not 0.
  if (yearsSince1900 == 70 && dayOfMonth == 1) dayOfMonth = 2;
  const std::int64_t days = DaysFromCivil(yearsSince1900 + 1900, month, dayOfMonth);
  // The platform could not convert times before 1970.
  return days < 0 ? 0 : days * kSecondsPerDay;
}

std::int64_t TimeOfDaySeconds(int hours, int minutes, int seconds) {
  // Widened before multiplying, so a large hour count cannot overflow an int.
  return static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60 +
         seconds;
}

std::string FormatTimeOfDay(SuiteTime t) {
  DateTimeFields b;
  if (!BreakDownForText(t, b)) return {};
  return FormatFields("%02d:%02d:%02d", b.hour, b.minute, b.second);
}

std::string StyledDateText(int year, int month, int day, DateStyle style) {
  // Keeps the two digits in 0..99 for a negative year as well, where % alone would give a negative
  // number.
  const int shortYear = ((year % 100) + 100) % 100;
  switch (style) {
    case DateStyle::kDayMonthShortYear:
      return FormatFields("%02d/%02d/%02d", day, month, shortYear);
    case DateStyle::kMonthDayShortYear:
      return FormatFields("%02d/%02d/%02d", month, day, shortYear);
    case DateStyle::kShortYearMonthDay:
      return FormatFields("%02d/%02d/%02d", shortYear, month, day);
    case DateStyle::kMonthDayYear:
      return FormatFields("%02d/%02d/%04d", month, day, year);
    case DateStyle::kYearMonthDay:
      return FormatFields("%04d/%02d/%02d", year, month, day);
    case DateStyle::kDayMonthYear:
    default:
      return FormatFields("%02d/%02d/%04d", day, month, year);
  }
}

CalendarDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTimeOf(now, local);
  // std::tm counts years from 1900 and months from 0.
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string IsoDateText(const CalendarDate& date) {
  return FormatFields("%04d-%02d-%02d", date.year, date.month, date.day);
}

std::optional<CalendarDate> ParseIsoDate(std::string_view text) {
  // With the length and both dashes fixed, each field has a known number of digits, too few to
  // overflow an int.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  int field = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      // A dash moves on to the next field: positions 0 to 3 fill the year, 5 and 6 the month, 8
      // and 9 the day.
      ++field;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    fields[field] = fields[field] * 10 + (text[i] - '0');
  }
  const CalendarDate date{fields[0], fields[1], fields[2]};
  // Refuses well-formed text for a day that does not exist, such as 2023-02-29.
  if (!IsValidDate(date)) return std::nullopt;
  return date;
}

}  // namespace tallorex
