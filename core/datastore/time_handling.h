// Suite time values (seconds on the loggers' wall clock, broken down as if UTC), the six-byte
// packed date and time of the data files, date display styles and the daylight-saving table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/coding.h"

namespace tallorex {

// Seconds from 1 January 1970 00:00 to a wall-clock date and time, with no zone or daylight
// shift. 64 bits, so dates after January 2038 work; no file stores this value.
using SuiteTime = std::int64_t;

inline constexpr SuiteTime kSecondsPerDay = 86400;

// Layout of the packed date and time: one unsigned byte per field.
inline constexpr std::size_t kPackedSecondOffset = 0;  // 0..59; bit 7 is ignored when decoding
inline constexpr std::size_t kPackedMinuteOffset = 1;  // 0..59
inline constexpr std::size_t kPackedHourOffset = 2;    // 0..23
inline constexpr std::size_t kPackedDayOffset = 3;     // day of month 1..31
inline constexpr std::size_t kPackedMonthOffset = 4;   // 1..12
inline constexpr std::size_t kPackedYearOffset = 5;    // year mod 100: 0..49 = 20xx, 50..99 = 19xx
inline constexpr std::size_t kPackedDateTimeSize = 6;
inline constexpr std::uint8_t kPackedSecondMask = 0x7F;

// The bytes as stored; `second` keeps bit 7 so that a decoded date encodes back unchanged.
struct PackedDateTime {
  std::uint8_t second = 0;
  std::uint8_t minute = 0;
  std::uint8_t hour = 0;
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint8_t year = 0;
  bool operator==(const PackedDateTime&) const = default;
};

// `p` must hold kPackedDateTimeSize bytes.
PackedDateTime DecodePackedDateTime(const std::uint8_t* p);
void EncodePackedDateTime(const PackedDateTime& packed, std::uint8_t* p);
void PutPackedDateTime(Bytes& out, const PackedDateTime& packed);
// False (and `packed` untouched) when fewer than six bytes remain.
bool ReadPackedDateTime(ByteReader& reader, PackedDateTime& packed);

// 00:00 of a date. The year may have two digits (0..49 = 2000..2049, 50..99 = 1950..1999) or
// four; a month or day out of range carries over as in mktime. Day 1 of any month of 1970 is
// read as day 2, as the suite's other programs do, so their date values agree. Dates before 1970
// give 0. The result does not depend on the process's time zone.
SuiteTime MakeDate(int year, int month, int day);

std::int64_t TimeOfDaySeconds(int hours, int minutes, int seconds);

struct PackedParts {
  SuiteTime date = 0;          // MakeDate of the packed day, month and year
  std::int64_t timeOfDay = 0;  // seconds since 00:00
};
PackedParts PackedToParts(const PackedDateTime& packed);
SuiteTime PackedToTime(const PackedDateTime& packed);
// A negative time counts as 0. Years beyond 2049 wrap, as the format holds only year mod 100.
PackedDateTime TimeToPacked(SuiteTime t);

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

struct FormattedDate {
  std::string text;
  int weekday = -1;  // 0 = Sunday .. 6; -1 (with empty text) when the time cannot be broken down
};

// Renders in `style`, or in the Persian calendar while that is enabled (the style is then not
// used). A negative time counts as 0.
FormattedDate FormatDate(SuiteTime t, DateStyle style);

// Persian calendar: texts looked up in "farsi.csv" of the current directory by the Gregorian key
// "%02d/%02d/%04d" (day, month, year). The table and the flag are process-wide and safe to use
// from several threads.
inline constexpr const char* kPersianCalendarFile = "farsi.csv";
inline constexpr const char* kPersianPlaceholder = "../../....";
inline constexpr std::size_t kPersianLineLimit = 253;  // characters kept of each line
// Distinct dates kept; far beyond any real table (one row a day), it bounds a damaged file.
inline constexpr std::size_t kMaxPersianCalendarEntries = 100000;

// Takes a reference to the table (loading it on the first one) and never gives it back, so once
// used the table stays loaded. The text is kPersianPlaceholder for a date without an entry.
FormattedDate FormatDatePersian(SuiteTime t);
// Counted: the file is read when the count becomes 1 and the table freed when it drops to 0.
// Releasing an unused table does nothing (the count never goes below 0).
void LoadPersianCalendar();
void ReleasePersianCalendar();
void EnablePersianCalendar();
void DisablePersianCalendar();
bool IsPersianCalendarEnabled();

struct PersianCalendarStatus {
  std::int64_t useCount = 0;
  bool loaded = false;           // a table is held (possibly empty)
  bool fileOpened = false;       // the last load found and opened the file
  bool readFailed = false;       // a read error stopped the last load; the table was left empty
  bool tooManyRows = false;      // rows with dates beyond kMaxPersianCalendarEntries were dropped
  std::size_t entries = 0;       // distinct dates in the table
  std::size_t skippedLines = 0;  // non-empty lines without ',' or whose key is no date key
};
PersianCalendarStatus GetPersianCalendarStatus();

// Daylight-saving transitions from 1971 to 2037, two a year in date order.
struct DaylightEntry {
  std::int32_t day = 0;
  std::int32_t month = 0;
  std::int32_t year = 0;          // four digits
  std::int32_t shiftMinutes = 0;  // in force from that day: 60 when daylight saving begins
  bool operator==(const DaylightEntry&) const = default;
};

inline constexpr std::size_t kDaylightTableCapacity = 144;
inline constexpr std::size_t kDaylightTableUsed = 134;
inline constexpr int kDaylightFirstYear = 1971;
inline constexpr int kDaylightLastYear = 2037;

struct DaylightTable {
  std::array<DaylightEntry, kDaylightTableCapacity> entries{};
  bool operator==(const DaylightTable&) const = default;
};

// The Monday after the last Sunday of March (60) and of October (0) of each year.
DaylightTable DefaultDaylightTable();
// Each entry is the first day whose 01:00 (read as standard time) falls in another daylight
// state than the day before, under the process's local-time rules (TZ). A zone without daylight
// saving keeps the default table.
DaylightTable BuildDaylightTable();

}  // namespace tallorex
