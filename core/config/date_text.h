// Dates as the reports and windows show them: in the configured date style, or in the Persian
// calendar of the table "farsi.csv" while the configuration asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/calendar.h"

namespace tallorex {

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

}  // namespace tallorex
