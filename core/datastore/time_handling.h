// The six-byte packed date and time of the data files and the daylight-saving table of the
// configuration, built from the process's local-time rules. The calendar itself is
// core/base/calendar.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/calendar.h"
#include "core/base/coding.h"

namespace tallorex {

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

struct PackedParts {
  SuiteTime date = 0;          // MakeDate of the packed day, month and year
  std::int64_t timeOfDay = 0;  // seconds since 00:00
};
PackedParts PackedToParts(const PackedDateTime& packed);
SuiteTime PackedToTime(const PackedDateTime& packed);
// A negative time counts as 0. Years beyond 2049 wrap, as the format holds only year mod 100.
PackedDateTime TimeToPacked(SuiteTime t);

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
