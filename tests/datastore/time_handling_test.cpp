/*
 * Checks the conversions between times in seconds since 1970, their six-byte packed form and their
 * text, and then the daylight table built from the process's time zone. Expected dates come from
 * std::chrono through Civil and WeekdayOf, so a calendar mistake in the tested code does not
 * repeat itself in the expectation. The zone is an input passed through the TZ variable:
 * conversions must give the same answer whatever it says, while BuildDaylightTable must follow it,
 * so TZ has to be set before the call. Tests that need a named zone's history first probe for zone
 * data and skip without it.
 */
#include "core/datastore/time_handling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/local_time.h"
#include "core/config/date_text.h"
#include "core/datastore/guarded_file.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Independent of the code under test: the standard library's calendar.
SuiteTime Civil(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const sys_days d = std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day};
  // Counts whole days from 1 January 1970, so the result is midnight with no zone offset:
  // Civil(1970, 1, 2) is 86400.
  return static_cast<SuiteTime>(d.time_since_epoch().count()) * kSecondsPerDay;
}

int WeekdayOf(SuiteTime t) {
  using namespace std::chrono;
  // The encoding runs from 0 for Sunday to 6 for Saturday. The division truncates toward zero, so
  // t must not be negative: -1 would land on day 0 instead of the day before.
  return static_cast<int>(weekday{sys_days{days{t / kSecondsPerDay}}}.c_encoding());
}

// True when the process's zone data knows daylight saving for `tz` at `instant`, so a test that
// relies on a named zone can tell missing zone data from a fault.
bool ZoneHasDaylightSavingAt(const char* tz, std::time_t instant) {
  ScopedEnv zone("TZ", tz);
  std::tm local{};
  // tm_isdst is positive only while daylight saving is in force; zero means standard time and a
  // negative value means unknown. A failed conversion also counts as no daylight saving, which
  // makes the caller skip.
  return LocalTimeOf(instant, local) && local.tm_isdst > 0;
}

// Zones with offsets on both sides of UTC, a half-hour offset, a zone whose offset in 1970
// differs from today's (London kept summer time all year until late 1971) and one that moved
// across the date line (Apia, 2011).
const char* const kZones[] = {"UTC",          "Europe/London", "America/New_York",
                              "Asia/Kolkata", "Pacific/Apia",  "Pacific/Kiritimati",
                              "EST5EDT",      "<+14>-14"};

TEST(PackedDateTimeTest, DecodeEncodeKeepsEveryByte) {
  // The bytes run seconds, minutes, hours, day, month, year. Bit seven of the seconds is set here
  // (0x80 | 15 is 143) and has to survive both directions, although PackedToTime leaves it out of
  // the time.
  const Bytes stored = {0x80 | 15, 30, 12, 15, 6, 6};
  const PackedDateTime packed = DecodePackedDateTime(stored.data());
  EXPECT_EQ(packed, (PackedDateTime{0x80 | 15, 30, 12, 15, 6, 6}));
  Bytes written;
  PutPackedDateTime(written, packed);
  EXPECT_EQ(written, stored);
}

TEST(PackedDateTimeTest, ReaderRefusesEveryTruncation) {
  const Bytes stored = {1, 2, 3, 4, 5, 6, 7};
  for (std::size_t length = 0; length < kPackedDateTimeSize; ++length) {
    ByteReader reader(ByteSpan(stored.data(), length));
    // The nines are a marker: a refused read must leave the output untouched and the reader where
    // it stood, even when some of the fields were available.
    PackedDateTime packed{9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(ReadPackedDateTime(reader, packed)) << length;
    EXPECT_EQ(packed, (PackedDateTime{9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(reader.position(), 0u);
  }
  ByteReader reader(stored);
  PackedDateTime packed;
  ASSERT_TRUE(ReadPackedDateTime(reader, packed));
  EXPECT_EQ(packed, (PackedDateTime{1, 2, 3, 4, 5, 6}));
  // Seven bytes went in and six were taken, so the 7 is left for whatever is read next.
  EXPECT_EQ(reader.remaining(), 1u);
}

TEST(PackedConversionTest, EpochReadsBackAsSecondDayOf1970) {
  for (const char* tz : kZones) {
    ScopedEnv zone("TZ", tz);
    SCOPED_TRACE(tz);
    const PackedDateTime packed = TimeToPacked(0);
    EXPECT_EQ(packed, (PackedDateTime{0, 0, 0, 1, 1, 70}));
    // The round trip is not the identity here: time 0 packs as 1 January 1970, but that packed
    // date reads back one day later. The late dates in DatesAfter2038RoundTrip do come back
    // exactly.
    EXPECT_EQ(PackedToTime(packed), 86400);
  }
}

TEST(PackedConversionTest, PackedToTimeIgnoresBitSevenOfSeconds) {
  ScopedEnv zone("TZ", "Europe/London");
  const SuiteTime expected = MakeDate(2006, 6, 15) + 12 * 3600 + 30 * 60 + 15;
  EXPECT_EQ(PackedToTime({15, 30, 12, 15, 6, 6}), expected);
  EXPECT_EQ(PackedToTime({0x80 | 15, 30, 12, 15, 6, 6}), expected);
  const PackedParts parts = PackedToParts({0x80 | 15, 30, 12, 15, 6, 6});
  EXPECT_EQ(parts.date, Civil(2006, 6, 15));
  // 12 * 3600 + 30 * 60 + 15 = 45015: the parts keep the seconds of the day apart from the date's
  // midnight.
  EXPECT_EQ(parts.timeOfDay, 45015);
}

TEST(PackedConversionTest, YearByteSplitsAtFifty) {
  // Year bytes 0 to 49 mean 2000 to 2049 and 50 to 99 mean 1950 to 1999, so the cases sit on both
  // edges of each range. A date before 1970 contributes 0, which leaves only the noon of 1 June
  // 1950, 43200 seconds.
  EXPECT_EQ(PackedToTime({0, 0, 0, 31, 12, 49}), Civil(2049, 12, 31));
  EXPECT_EQ(PackedToTime({0, 0, 0, 31, 12, 99}), Civil(1999, 12, 31));
  EXPECT_EQ(PackedToTime({0, 0, 0, 1, 1, 0}), Civil(2000, 1, 1));
  EXPECT_EQ(PackedToTime({0, 0, 12, 1, 6, 50}), 12 * 3600);  // 1950: date 0
}

TEST(PackedConversionTest, NegativeTimeCountsAsZero) {
  EXPECT_EQ(TimeToPacked(-1), TimeToPacked(0));
  EXPECT_EQ(TimeToPacked(INT64_MIN), TimeToPacked(0));
  // The time is held at zero, not wrapped into the previous day, which would give 23:00:00.
  EXPECT_EQ(FormatTimeOfDay(-3600), "00:00:00");
  const FormattedDate date = FormatDate(-86400 * 400, DateStyle::kDayMonthYear);
  EXPECT_EQ(date.text, "01/01/1970");
  // 1 January 1970 was a Thursday, 4 when Sunday is 0.
  EXPECT_EQ(date.weekday, 4);
}

// One instant with the form each conversion must give for it.
struct LateDateCase {
  SuiteTime time;
  PackedDateTime packed;
  const char* dayMonthYear;
  const char* yearMonthDay;
  const char* timeOfDay;
};

// Beyond January 2038 the 32-bit values of the original wrapped; the packed form holds dates up
// to the end of 2049.
TEST(PackedConversionTest, DatesAfter2038RoundTrip) {
  // The first case is 2147483648 seconds, one past the largest signed 32-bit value; the second is
  // a leap day; the third is the last second that the year byte can name before 50 turns to 1950.
  const LateDateCase cases[] = {
      {Civil(2038, 1, 19) + 3 * 3600 + 14 * 60 + 8,
       {8, 14, 3, 19, 1, 38},
       "19/01/2038",
       "2038/01/19",
       "03:14:08"},
      {Civil(2040, 2, 29) + 13 * 3600 + 14 * 60 + 15,
       {15, 14, 13, 29, 2, 40},
       "29/02/2040",
       "2040/02/29",
       "13:14:15"},
      {Civil(2049, 12, 31) + kSecondsPerDay - 1,
       {59, 59, 23, 31, 12, 49},
       "31/12/2049",
       "2049/12/31",
       "23:59:59"},
  };
  // One zone at UTC, one east and one west of it share the same expectations, so a local offset
  // slipping into a conversion shows up as a shifted hour or day.
  for (const char* tz : {"UTC", "Asia/Kolkata", "America/New_York"}) {
    ScopedEnv zone("TZ", tz);
    for (const LateDateCase& c : cases) {
      SCOPED_TRACE(testing::Message() << tz << " " << c.dayMonthYear);
      ASSERT_GT(c.time, INT32_MAX);
      EXPECT_EQ(TimeToPacked(c.time), c.packed);
      EXPECT_EQ(PackedToTime(c.packed), c.time);
      const FormattedDate date = FormatDate(c.time, DateStyle::kDayMonthYear);
      EXPECT_EQ(date.text, c.dayMonthYear);
      EXPECT_EQ(date.weekday, WeekdayOf(c.time));
      EXPECT_EQ(FormatDate(c.time, DateStyle::kYearMonthDay).text, c.yearMonthDay);
      EXPECT_EQ(FormatTimeOfDay(c.time), c.timeOfDay);
    }
  }
}

TEST(PackedConversionTest, TimeBeyondTheCalendarStillGivesPackedFields) {
  // No particular date is expected for such a time, only fields that stay within a month of 12 and
  // a two-digit year.
  const PackedDateTime packed = TimeToPacked(INT64_MAX);
  EXPECT_LE(packed.month, 12);
  EXPECT_LE(packed.year, 99);
}

TEST(PackedConversionTest, YearsAfter2049WrapInThePackedForm) {
  // 2050 keeps only its last two digits, and PackedToTime takes byte 50 as 1950, so packing cannot
  // be undone from this year on. The text form still carries all four digits.
  EXPECT_EQ(TimeToPacked(Civil(2050, 1, 1)), (PackedDateTime{0, 0, 0, 1, 1, 50}));
  EXPECT_EQ(FormatDate(Civil(2050, 1, 1), DateStyle::kDayMonthYear).text, "01/01/2050");
}

// ---- Daylight table.

std::vector<DaylightEntry> EntriesOfYear(const DaylightTable& table, int year) {
  std::vector<DaylightEntry> found;
  // Only the used part is searched, and matches keep their table order, so a year's earlier change
  // comes first.
  for (std::size_t i = 0; i < kDaylightTableUsed; ++i)
    if (table.entries[i].year == year) found.push_back(table.entries[i]);
  return found;
}

void ExpectDateOrder(const DaylightTable& table) {
  for (std::size_t i = 1; i < kDaylightTableUsed; ++i) {
    const DaylightEntry& a = table.entries[i - 1];
    const DaylightEntry& b = table.entries[i];
    // Equal dates are allowed. The check does not stop at a failure, so a single run lists each
    // pair that is out of order.
    EXPECT_LE(MakeDate(a.year, a.month, a.day), MakeDate(b.year, b.month, b.day)) << "entry " << i;
  }
}

TEST(DaylightTableTest, DefaultIsTheMondayAfterTheLastSundays) {
  const DaylightTable table = DefaultDaylightTable();
  EXPECT_EQ(table.entries[0], (DaylightEntry{29, 3, 1971, 60}));
  EXPECT_EQ(table.entries[1], (DaylightEntry{1, 11, 1971, 0}));  // last Sunday 31 October
  // The last Sunday of March 2024 is the 31st, so the Monday after it falls in April; in October
  // the 27th gives the 28th.
  EXPECT_EQ(EntriesOfYear(table, 2024),
            (std::vector<DaylightEntry>{{1, 4, 2024, 60}, {28, 10, 2024, 0}}));
  EXPECT_EQ(table.entries[kDaylightTableUsed - 1], (DaylightEntry{26, 10, 2037, 0}));
  for (std::size_t i = kDaylightTableUsed; i < kDaylightTableCapacity; ++i)
    EXPECT_EQ(table.entries[i], DaylightEntry{}) << i;
  ExpectDateOrder(table);
}

TEST(DaylightTableTest, ZoneWithoutDaylightSavingKeepsTheDefault) {
  // The last zone is a bare offset that needs no zone data, so the fallback is tested even where
  // named zones are unavailable.
  for (const char* tz : {"UTC", "Asia/Kolkata", "<+0530>-5:30"}) {
    ScopedEnv zone("TZ", tz);
    EXPECT_EQ(BuildDaylightTable(), DefaultDaylightTable()) << tz;
  }
}

// The European rule as a POSIX zone needs no zone data: every year has its two changes.
TEST(DaylightTableTest, EuropeanRuleGivesTheChangeoverSundays) {
  // M3.5.0/1 is the last Sunday of March at 01:00, and M10.5.0 the last Sunday of October at the
  // default 02:00. With no offset given for BST, it is one hour ahead of GMT.
  ScopedEnv zone("TZ", "GMT0BST,M3.5.0/1,M10.5.0");
  const DaylightTable table = BuildDaylightTable();
  for (int year = kDaylightFirstYear; year <= kDaylightLastYear; ++year) {
    // Two entries belong to a year, the start before the end: the first year takes entries 0 and
    // 1, the next 2 and 3.
    const std::size_t k = static_cast<std::size_t>(year - kDaylightFirstYear);
    const DaylightEntry& begins = table.entries[2 * k];
    const DaylightEntry& ends = table.entries[2 * k + 1];
    SCOPED_TRACE(year);
    EXPECT_EQ(begins.year, year);
    EXPECT_EQ(begins.month, 3);
    EXPECT_EQ(begins.shiftMinutes, 60);
    EXPECT_EQ(WeekdayOf(Civil(year, 3, static_cast<unsigned>(begins.day))), 0);
    // Both months have 31 days, so a Sunday with no other Sunday after it falls on the 25th or
    // later: 25 + 7 passes 31, 24 + 7 does not.
    EXPECT_GT(begins.day + 7, 31);
    EXPECT_EQ(ends.year, year);
    EXPECT_EQ(ends.month, 10);
    EXPECT_EQ(ends.shiftMinutes, 0);
    EXPECT_EQ(WeekdayOf(Civil(year, 10, static_cast<unsigned>(ends.day))), 0);
    EXPECT_GT(ends.day + 7, 31);
  }
  for (std::size_t i = kDaylightTableUsed; i < kDaylightTableCapacity; ++i)
    EXPECT_EQ(table.entries[i], DaylightEntry{}) << i;
}

TEST(DaylightTableTest, LondonFromZoneData) {
  // The probed instant is noon UTC on 1 July 2024, when London is on summer time.
  if (!ZoneHasDaylightSavingAt("Europe/London", 1719835200)) GTEST_SKIP() << "no zone data";
  ScopedEnv zone("TZ", "Europe/London");
  const DaylightTable table = BuildDaylightTable();
  // These are the changeover Sundays themselves, a day before the Mondays the default table holds
  // for 2024.
  EXPECT_EQ(EntriesOfYear(table, 2024),
            (std::vector<DaylightEntry>{{31, 3, 2024, 60}, {27, 10, 2024, 0}}));
  EXPECT_EQ(EntriesOfYear(table, 2037).front(), (DaylightEntry{29, 3, 2037, 60}));
  // London kept summer time all year until late 1971, so its changes start in 1972 and the
  // last one closes the table.
  EXPECT_TRUE(EntriesOfYear(table, 1971).empty());
  EXPECT_EQ(table.entries[kDaylightTableUsed - 1], (DaylightEntry{25, 10, 2037, 0}));
  ExpectDateOrder(table);
}

TEST(DaylightTableTest, ZoneThatDroppedDaylightSavingHasNoLaterShift) {
  // The probed instant is noon UTC on 30 June 1990, when Moscow still kept summer time.
  if (!ZoneHasDaylightSavingAt("Europe/Moscow", 646747200)) GTEST_SKIP() << "no zone data";
  ScopedEnv zone("TZ", "Europe/Moscow");
  const DaylightTable table = BuildDaylightTable();
  EXPECT_EQ(table.entries[kDaylightTableUsed - 1], (DaylightEntry{1, 11, 2010, 0}));
  // Moscow's later changes of offset were changes of standard time, so they must not appear as
  // daylight entries.
  for (int year = 2011; year <= kDaylightLastYear; ++year)
    EXPECT_TRUE(EntriesOfYear(table, year).empty()) << year;
  ExpectDateOrder(table);
}

TEST(DaylightTableTest, ShiftIsTheZonesOwn) {
  // POSIX offsets count west of UTC, so -10:30 is ten and a half hours east. Daylight time is +11,
  // a shift of 30 minutes and not the usual 60, from the first Sunday of October to the first
  // Sunday of April.
  ScopedEnv zone("TZ", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0");
  const DaylightTable table = BuildDaylightTable();
  // 1 January falls in the southern summer, so the first change ends daylight saving.
  EXPECT_EQ(table.entries[0].year, 1971);
  EXPECT_EQ(table.entries[0].month, 4);
  // Because the table opens with an end, even entries return to 0 and odd ones start the 30-minute
  // shift, the reverse of the European table.
  for (std::size_t i = 0; i < kDaylightTableUsed; ++i)
    EXPECT_EQ(table.entries[i].shiftMinutes, i % 2 == 0 ? 0 : 30) << i;
  ExpectDateOrder(table);
}

}  // namespace
}  // namespace tallorex
