// Dates in the configured style and the Persian calendar table.
#include "core/config/date_text.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

// The Persian calendar is process-wide, so every access takes the mutex.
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

}  // namespace

FormattedDate FormatDate(SuiteTime t, DateStyle style) {
  if (IsPersianCalendarEnabled()) return FormatDatePersian(t);
  DateTimeFields b;
  if (!BreakDownForText(t, b)) return {};
  FormattedDate result;
  result.weekday = b.weekday;
  result.text = StyledDateText(static_cast<int>(b.year), b.month, b.day, style);
  return result;
}

FormattedDate FormatDatePersian(SuiteTime t) {
  PersianCalendar& calendar = Persian();
  std::lock_guard lock(calendar.mutex);
  LoadPersianLocked(calendar);
  DateTimeFields b;
  if (!BreakDownForText(t, b)) return {};
  FormattedDate result;
  result.weekday = b.weekday;
  const auto found = calendar.table.find(
      StyledDateText(static_cast<int>(b.year), b.month, b.day, DateStyle::kDayMonthYear));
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

}  // namespace tallorex
