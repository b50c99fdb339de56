// Packed dates of the data files and the daylight-saving table built from the process's
// local-time rules.
#include "core/datastore/time_handling.h"

#include <ctime>

#include "core/base/local_time.h"

namespace tallorex {
namespace {

DaylightEntry EntryFromDays(std::int64_t days, std::int32_t shiftMinutes) {
  const CalendarDate c = DateFromDays(days);
  return DaylightEntry{c.day, c.month, c.year, shiftMinutes};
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
  const DateTimeFields b = BreakDown(t < 0 ? 0 : t);
  PackedDateTime packed;
  packed.second = static_cast<std::uint8_t>(b.second);
  packed.minute = static_cast<std::uint8_t>(b.minute);
  packed.hour = static_cast<std::uint8_t>(b.hour);
  packed.day = static_cast<std::uint8_t>(b.day);
  packed.month = static_cast<std::uint8_t>(b.month);
  packed.year = static_cast<std::uint8_t>(b.year % 100);
  return packed;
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
        if (instant == static_cast<std::time_t>(-1) || !LocalTimeOf(instant, local)) continue;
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
