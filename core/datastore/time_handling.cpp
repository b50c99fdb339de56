// Suite time values, packed dates, date styles, the Persian calendar table and the daylight-saving
// table built from the process's local-time rules.
#include "core/datastore/time_handling.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1 January 1970 to a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
};

CivilDate CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  CivilDate c;
  c.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  c.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  c.year = yearOfEra + era * 400 + (c.month <= 2 ? 1 : 0);
  return c;
}

int WeekdayFromDays(std::int64_t days) {
  return static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
}

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

struct BrokenDownTime {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;
};

BrokenDownTime BreakDown(SuiteTime t) {
  const std::int64_t days = FloorDiv(t, kSecondsPerDay);
  const std::int64_t secondOfDay = t - days * kSecondsPerDay;
  const CivilDate c = CivilFromDays(days);
  BrokenDownTime b;
  b.year = c.year;
  b.month = c.month;
  b.day = c.day;
  b.hour = static_cast<int>(secondOfDay / 3600);
  b.minute = static_cast<int>(secondOfDay / 60 % 60);
  b.second = static_cast<int>(secondOfDay % 60);
  b.weekday = WeekdayFromDays(days);
  return b;
}

// The platform's UTC break-down keeps years since 1900 in an int; a time beyond that cannot be
// formatted (and no year of it fits the date formats).
bool BreakDownForText(SuiteTime t, BrokenDownTime& out) {
  out = BreakDown(t < 0 ? 0 : t);
  return out.year - 1900 <= INT_MAX;
}

std::string FormatFields(const char* format, int a, int b, int c) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// ---- Persian calendar: process-wide, so every access takes the mutex.

struct PersianCalendar {
  std::mutex mutex;
  std::int64_t useCount = 0;
  bool enabled = false;
  bool loaded = false;
  // First row of each date only: a lookup in file order stops at the first equal key.
  std::unordered_map<std::string, std::string> table;
  PersianCalendarStatus lastLoad;
};

PersianCalendar& Persian() {
  static PersianCalendar calendar;
  return calendar;
}

// The form "%02d/%02d/%04d" gives for a day, month and year of at least four digits; a row with
// any other key can never match and is not kept.
bool IsDateKey(const std::string& key) {
  auto digit = [&](std::size_t i) { return key[i] >= '0' && key[i] <= '9'; };
  if (key.size() < 10 || key[2] != '/' || key[5] != '/') return false;
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
  for (std::size_t i = 6; i < key.size(); ++i)
    if (!digit(i)) return false;
  return true;
}

void AddPersianLine(const std::string& line, PersianCalendar& calendar) {
  std::string packed;
  packed.reserve(line.size());
  for (char c : line)
    if (c != ' ' && c != '\r' && c != '\n') packed.push_back(c);
  if (packed.empty()) return;
  const std::size_t comma = packed.find(',');
  std::string key = packed.substr(0, comma);
  if (comma == std::string::npos || !IsDateKey(key)) {
    ++calendar.lastLoad.skippedLines;
    return;
  }
  if (calendar.table.size() >= kMaxPersianCalendarEntries && !calendar.table.contains(key)) {
    calendar.lastLoad.tooManyRows = true;
    return;
  }
  calendar.table.emplace(std::move(key), packed.substr(comma + 1));
}

// Reads in blocks so that a damaged file without line ends cannot grow a line without bound:
// each line keeps its first kPersianLineLimit characters, the rest of it is dropped (it is not
// a line of its own), and a NUL ends the line's text as it would a C string.
void ReadPersianFile(GuardedFile& file, PersianCalendar& calendar) {
  std::string line;
  bool lineEnded = false;  // a NUL or the length limit ended the text of the current line
  bool anyInLine = false;
  char block[4096];
  while (std::size_t n = file.Read(block, sizeof block)) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == '\n') {
        AddPersianLine(line, calendar);
        line.clear();
        lineEnded = false;
        anyInLine = false;
        continue;
      }
      anyInLine = true;
      if (c == '\r' || lineEnded) continue;
      if (c == '\0' || line.size() == kPersianLineLimit) {
        lineEnded = true;
        continue;
      }
      line.push_back(c);
    }
  }
  if (anyInLine) AddPersianLine(line, calendar);
}

void LoadPersianTableLocked(PersianCalendar& calendar) {
  calendar.table.clear();
  calendar.lastLoad = PersianCalendarStatus{};
  calendar.loaded = true;
  GuardedFile file;
  if (!file.OpenWithRetry(kPersianCalendarFile, GuardedFile::kReadText)) return;
  calendar.lastLoad.fileOpened = true;
  try {
    ReadPersianFile(file, calendar);
  } catch (const FileError&) {
    // Half a table would show some dates in one calendar and their neighbours as placeholders.
    calendar.table.clear();
    calendar.lastLoad.readFailed = true;
  }
}

void LoadPersianLocked(PersianCalendar& calendar) {
  if (++calendar.useCount == 1) LoadPersianTableLocked(calendar);
}

// ---- Daylight table.

DaylightEntry EntryFromDays(std::int64_t days, std::int32_t shiftMinutes) {
  const CivilDate c = CivilFromDays(days);
  return DaylightEntry{c.day, c.month, static_cast<std::int32_t>(c.year), shiftMinutes};
}

std::int64_t MondayAfterLastSunday(int year, int month) {
  const std::int64_t lastDay = DaysFromCivil(year, month, DaysInMonth(year, month));
  return lastDay - WeekdayFromDays(lastDay) + 1;
}

std::int64_t WallClockSeconds(const std::tm& tm) {
  return DaysFromCivil(static_cast<std::int64_t>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday) *
             kSecondsPerDay +
         tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

PackedDateTime DecodePackedDateTime(const std::uint8_t* p) {
  PackedDateTime packed;
  packed.second = ReadU8(p + kPackedSecondOffset);
  packed.minute = ReadU8(p + kPackedMinuteOffset);
  packed.hour = ReadU8(p + kPackedHourOffset);
  packed.day = ReadU8(p + kPackedDayOffset);
  packed.month = ReadU8(p + kPackedMonthOffset);
  packed.year = ReadU8(p + kPackedYearOffset);
  return packed;
}

void EncodePackedDateTime(const PackedDateTime& packed, std::uint8_t* p) {
  WriteU8(p + kPackedSecondOffset, packed.second);
  WriteU8(p + kPackedMinuteOffset, packed.minute);
  WriteU8(p + kPackedHourOffset, packed.hour);
  WriteU8(p + kPackedDayOffset, packed.day);
  WriteU8(p + kPackedMonthOffset, packed.month);
  WriteU8(p + kPackedYearOffset, packed.year);
}

void PutPackedDateTime(Bytes& out, const PackedDateTime& packed) {
  const std::size_t at = out.size();
  out.resize(at + kPackedDateTimeSize);
  EncodePackedDateTime(packed, out.data() + at);
}

bool ReadPackedDateTime(ByteReader& reader, PackedDateTime& packed) {
  ByteSpan bytes;
  if (!reader.Span(kPackedDateTimeSize, bytes)) return false;
  packed = DecodePackedDateTime(bytes.data());
  return true;
}

// The suite converted local midnight with daylight saving off and then cancelled the zone
// offset, so its dates never depended on the zone. Doing the same through mktime here would
// break that wherever the zone's offset then differed from today's (London in 1970, Apia before
// 2011 give the neighbouring day), hence plain calendar arithmetic with the suite's rules.
SuiteTime MakeDate(int year, int month, int day) {
  std::int64_t yearsSince1900 = year;
  if (yearsSince1900 >= 1900) yearsSince1900 -= 1900;
  if (yearsSince1900 < 50) yearsSince1900 += 100;
  std::int64_t dayOfMonth = day;
  if (yearsSince1900 == 70 && dayOfMonth == 1) dayOfMonth = 2;
  const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
  const std::int64_t fullYear = yearsSince1900 + 1900 + FloorDiv(monthIndex, 12);
  const int normalisedMonth = static_cast<int>(monthIndex - FloorDiv(monthIndex, 12) * 12) + 1;
  const std::int64_t days = DaysFromCivil(fullYear, normalisedMonth, 1) + dayOfMonth - 1;
  // The platform could not convert times before 1970.
  return days < 0 ? 0 : days * kSecondsPerDay;
}

std::int64_t TimeOfDaySeconds(int hours, int minutes, int seconds) {
  return static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60 +
         seconds;
}

PackedParts PackedToParts(const PackedDateTime& packed) {
  PackedParts parts;
  parts.date = MakeDate(packed.year, packed.month, packed.day);
  parts.timeOfDay = TimeOfDaySeconds(packed.hour, packed.minute, packed.second & kPackedSecondMask);
  return parts;
}

SuiteTime PackedToTime(const PackedDateTime& packed) {
  const PackedParts parts = PackedToParts(packed);
  return parts.date + parts.timeOfDay;
}

PackedDateTime TimeToPacked(SuiteTime t) {
  const BrokenDownTime b = BreakDown(t < 0 ? 0 : t);
  PackedDateTime packed;
  packed.second = static_cast<std::uint8_t>(b.second);
  packed.minute = static_cast<std::uint8_t>(b.minute);
  packed.hour = static_cast<std::uint8_t>(b.hour);
  packed.day = static_cast<std::uint8_t>(b.day);
  packed.month = static_cast<std::uint8_t>(b.month);
  packed.year = static_cast<std::uint8_t>(b.year % 100);
  return packed;
}

std::string FormatTimeOfDay(SuiteTime t) {
  BrokenDownTime b;
  if (!BreakDownForText(t, b)) return {};
  return FormatFields("%02d:%02d:%02d", b.hour, b.minute, b.second);
}

FormattedDate FormatDate(SuiteTime t, DateStyle style) {
  if (IsPersianCalendarEnabled()) return FormatDatePersian(t);
  BrokenDownTime b;
  if (!BreakDownForText(t, b)) return {};
  const int year = static_cast<int>(b.year);
  const int shortYear = year % 100;
  FormattedDate result;
  result.weekday = b.weekday;
  switch (style) {
    case DateStyle::kDayMonthShortYear:
      result.text = FormatFields("%02d/%02d/%02d", b.day, b.month, shortYear);
      break;
    case DateStyle::kMonthDayShortYear:
      result.text = FormatFields("%02d/%02d/%02d", b.month, b.day, shortYear);
      break;
    case DateStyle::kShortYearMonthDay:
      result.text = FormatFields("%02d/%02d/%02d", shortYear, b.month, b.day);
      break;
    case DateStyle::kMonthDayYear:
      result.text = FormatFields("%02d/%02d/%04d", b.month, b.day, year);
      break;
    case DateStyle::kYearMonthDay:
      result.text = FormatFields("%04d/%02d/%02d", year, b.month, b.day);
      break;
    case DateStyle::kDayMonthYear:
    default:
      result.text = FormatFields("%02d/%02d/%04d", b.day, b.month, year);
      break;
  }
  return result;
}

FormattedDate FormatDatePersian(SuiteTime t) {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  LoadPersianLocked(calendar);
  BrokenDownTime b;
  if (!BreakDownForText(t, b)) return {};
  FormattedDate result;
  result.weekday = b.weekday;
  const auto found =
      calendar.table.find(FormatFields("%02d/%02d/%04d", b.day, b.month, static_cast<int>(b.year)));
  result.text = found == calendar.table.end() ? kPersianPlaceholder : found->second;
  return result;
}

void LoadPersianCalendar() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  LoadPersianLocked(calendar);
}

// A release without a load must not drive the count below 0: the next load would then not
// read the file and every Persian date would show the placeholder.
void ReleasePersianCalendar() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  if (calendar.useCount == 0) return;
  if (--calendar.useCount == 0) {
    std::unordered_map<std::string, std::string>().swap(calendar.table);
    calendar.loaded = false;
  }
}

void EnablePersianCalendar() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  calendar.enabled = true;
}

void DisablePersianCalendar() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  calendar.enabled = false;
}

bool IsPersianCalendarEnabled() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  return calendar.enabled;
}

PersianCalendarStatus GetPersianCalendarStatus() {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  PersianCalendarStatus status;
  if (calendar.loaded) {
    status = calendar.lastLoad;
    status.loaded = true;
    status.entries = calendar.table.size();
  }
  status.useCount = calendar.useCount;
  return status;
}

DaylightTable DefaultDaylightTable() {
  DaylightTable table;
  for (int year = kDaylightFirstYear; year <= kDaylightLastYear; ++year) {
    const std::size_t k = static_cast<std::size_t>(year - kDaylightFirstYear);
    table.entries[2 * k] = EntryFromDays(MondayAfterLastSunday(year, 3), 60);
    table.entries[2 * k + 1] = EntryFromDays(MondayAfterLastSunday(year, 10), 0);
  }
  return table;
}

// 01:00 is read as standard time (mktime with daylight saving off) and the state taken at that
// instant: a 01:00 that the change skips or repeats then belongs to the new state, so under the
// European rule (changes at 01:00 UTC) the entries are the changeover Sundays themselves.
DaylightTable BuildDaylightTable() {
  DaylightTable table = DefaultDaylightTable();
  ::tzset();
  std::size_t written = 0;
  int previousState = -1;
  for (int year = kDaylightFirstYear; year <= kDaylightLastYear; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int monthLength = month == 2 ? 28 : DaysInMonth(year, month);
      for (int day = 1; day <= monthLength; ++day) {
        std::tm standard{};
        standard.tm_year = year - 1900;
        standard.tm_mon = month - 1;
        standard.tm_mday = day;
        standard.tm_hour = 1;
        standard.tm_isdst = 0;
        const std::time_t instant = std::mktime(&standard);
        std::tm local{};
        if (instant == static_cast<std::time_t>(-1) || !::localtime_r(&instant, &local)) continue;
        const int state = local.tm_isdst > 0 ? 1 : 0;
        if (state == previousState) continue;
        if (previousState != -1 && written < kDaylightTableCapacity) {
          std::int32_t shift = 0;
          if (state == 1) {
            const std::int64_t oneOClock = DaysFromCivil(year, month, day) * kSecondsPerDay + 3600;
            shift = static_cast<std::int32_t>((WallClockSeconds(local) - oneOClock) / 60);
          }
          table.entries[written++] = DaylightEntry{day, month, year, shift};
        }
        previousState = state;
      }
    }
  }
  // A zone whose history has fewer changes (none in some years, or daylight saving abolished)
  // would otherwise be followed by default entries of earlier years out of date order, which
  // bring back a shift for dates after its last change. Repeating the last change closes the
  // table with empty spans.
  if (written > 0 && written < kDaylightTableUsed) {
    for (std::size_t i = written; i < kDaylightTableUsed; ++i)
      table.entries[i] = table.entries[written - 1];
  }
  return table;
}

}  // namespace tallorex
