/*
 * Checks the texts of dates: the styles of FormatDate and the Persian dates looked up in a table
 * read from a file. That table belongs to the whole process and is counted by use. Loading it or
 * formatting a date through it takes a use, ReleasePersianCalendar gives one back, and the file is
 * read anew only after the last use has gone. The fixture therefore clears flag and count around
 * each test, and works in a temporary current directory where the tests write their own tables.
 */
#include "core/config/date_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Builds the DD/MM/YYYY key of a table row with the standard library's calendar. The division
// drops the time of day, so 86400 and 90000 both give 02/01/1970. It truncates towards zero, so
// the times passed in should not lie before 1970.
std::string GregorianKey(SuiteTime t) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{t / kSecondsPerDay}}};
  char key[32];
  std::snprintf(key, sizeof key, "%02u/%02u/%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return key;
}

// No calendar year reaches that far, so the text is empty and the weekday is -1, which no real day
// has.
TEST(FormatTest, TimeBeyondTheCalendarGivesNoText) {
  const FormattedDate date = FormatDate(INT64_MAX, DateStyle::kDayMonthYear);
  EXPECT_EQ(date.text, "");
  EXPECT_EQ(date.weekday, -1);
}

struct StyleCase {
  int style;
  const char* text;
};

TEST(FormatTest, DateStylesOfFifthMarch2007) {
  const StyleCase cases[] = {{0, "05/03/07"},   {1, "03/05/07"},    {2, "07/03/05"},
                             {3, "05/03/2007"}, {4, "03/05/2007"},  {5, "2007/03/05"},
                             {9, "05/03/2007"}, {-1, "05/03/2007"}, {6, "05/03/2007"}};
  // The last second of the day: a conversion that rounded up would show the 6th and a Tuesday.
  const SuiteTime t = MakeDate(2007, 3, 5) + TimeOfDaySeconds(23, 59, 59);
  for (const StyleCase& c : cases) {
    const FormattedDate date = FormatDate(t, static_cast<DateStyle>(c.style));
    EXPECT_EQ(date.text, c.text) << c.style;
    EXPECT_EQ(date.weekday, 1) << c.style;  // a Monday
  }
}

TEST(FormatTest, ShortYearsKeepTwoDigits) {
  EXPECT_EQ(FormatDate(MakeDate(2000, 1, 9), DateStyle::kDayMonthShortYear).text, "09/01/00");
  EXPECT_EQ(FormatDate(MakeDate(1999, 12, 31), DateStyle::kShortYearMonthDay).text, "99/12/31");
}

// The Persian table and its flag are process-wide: each test starts and ends with them unused.
class PersianCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Tests leave different numbers of uses behind, so the loop releases until the count is 0
  // instead of a fixed number of times. It also copes with a table that was never loaded.
  static void Reset() {
    DisablePersianCalendar();
    while (GetPersianCalendarStatus().useCount > 0) ReleasePersianCalendar();
  }
  // Only writes the file. A table already in memory stays as it is until its last use is released.
  void WriteTable(const std::string& text) {
    test::WriteTextFile(dir_ / kPersianCalendarFile, text);
  }

  TempDir dir_;
  // Must stay below dir_: members are initialised in the order of declaration, and this one reads
  // dir_'s path.
  test::ScopedCurrentDirectory cwd_{dir_.path()};
};

TEST_F(PersianCalendarTest, LooksUpDatesAndIgnoresStyleWhileEnabled) {
  // Covers both kinds of line end, blanks around key and value, a line without a comma and a
  // second row for the same date, where the first one wins.
  WriteTable(
      "05/03/2007,1385/12/14\r\n"
      " 06/03/2007 , 1385/12/15 \r\n"
      "no comma on this line\n"
      "05/03/2007,first row wins\n"
      "07/03/2007,1385/12/16");  // last line without a line end
  // One hour past midnight, as the lookup has to go by the day and not by the exact second.
  const SuiteTime march5 = MakeDate(2007, 3, 5) + 3600;

  EXPECT_EQ(FormatDate(march5, DateStyle::kYearMonthDay).text, "2007/03/05");
  EnablePersianCalendar();
  EXPECT_TRUE(IsPersianCalendarEnabled());
  for (int style : {0, 5, 9}) {
    const FormattedDate date = FormatDate(march5, static_cast<DateStyle>(style));
    EXPECT_EQ(date.text, "1385/12/14") << style;
    EXPECT_EQ(date.weekday, 1);
  }
  EXPECT_EQ(FormatDate(MakeDate(2007, 3, 6), DateStyle::kDayMonthYear).text, "1385/12/15");
  EXPECT_EQ(FormatDate(MakeDate(2007, 3, 7), DateStyle::kDayMonthYear).text, "1385/12/16");
  // A date the table lacks shows the placeholder, but its weekday still comes from the date
  // itself: Thursday, 4.
  const FormattedDate missing = FormatDate(MakeDate(2007, 3, 8), DateStyle::kDayMonthYear);
  EXPECT_EQ(missing.text, kPersianPlaceholder);
  EXPECT_EQ(missing.weekday, 4);

  const PersianCalendarStatus status = GetPersianCalendarStatus();
  EXPECT_TRUE(status.loaded);
  EXPECT_TRUE(status.fileOpened);
  // Three different dates were kept and the line without a comma was skipped. The repeated
  // 05/03/2007 counts as neither.
  EXPECT_EQ(status.entries, 3u);
  EXPECT_EQ(status.skippedLines, 1u);
  EXPECT_FALSE(status.tooManyRows);

  DisablePersianCalendar();
  EXPECT_EQ(FormatDate(march5, DateStyle::kDayMonthShortYear).text, "05/03/07");
}

TEST_F(PersianCalendarTest, MissingFileGivesPlaceholderWithoutLogLine) {
  // FormatDatePersian uses the table without the flag being enabled. Afterwards loaded is true
  // although no file was opened, so it tells that loading was done, not that a table was found.
  const FormattedDate date = FormatDatePersian(MakeDate(2024, 3, 20));
  EXPECT_EQ(date.text, kPersianPlaceholder);
  EXPECT_EQ(date.weekday, 3);
  EXPECT_FALSE(GetPersianCalendarStatus().fileOpened);
  EXPECT_TRUE(GetPersianCalendarStatus().loaded);
  EXPECT_FALSE(FileExists("FileErrors.txt"));
}

TEST_F(PersianCalendarTest, DamagedRowsNeverMatchAndNeverCrash) {
  // "05/01/2020," takes 11 characters, so the value brings the line exactly to the limit. The text
  // from "CUT" on goes beyond it and must neither lengthen the value nor be read as a row for
  // 07/01/2020.
  const std::string longValue(kPersianLineLimit - 11, 'v');  // fills the line to the limit
  WriteTable(
      "01/01/2020,ok\n"
      "1/1/2020,short key\n"
      "ab/cd/efgh,letters\n"
      "02/01/20,two-digit year\n"
      "03/01/2020\n"
      "04/01/2020,\n"
      "05/01/2020," +
      longValue + "CUT07/01/2020,fragment\n" + "06/01/2020,before" + std::string(1, '\0') +
      "after\n" + "08/01/20");  // truncated mid-row
  LoadPersianCalendar();
  struct {
    SuiteTime t;
    std::string text;
  } const cases[] = {
      {MakeDate(2020, 1, 1), "ok"},
      {MakeDate(2020, 1, 2), kPersianPlaceholder},
      {MakeDate(2020, 1, 3), kPersianPlaceholder},
      {MakeDate(2020, 1, 4), ""},  // an empty value is copied as it is
      {MakeDate(2020, 1, 5), longValue},
      {MakeDate(2020, 1, 6), "before"},
      {MakeDate(2020, 1, 7), kPersianPlaceholder},  // the rest of an over-long line is no row
      {MakeDate(2020, 1, 8), kPersianPlaceholder},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDatePersian(c.t).text, c.text) << GregorianKey(c.t);
  const PersianCalendarStatus status = GetPersianCalendarStatus();
  // Kept are the rows of 1, 4, 5 and 6 January. Skipped are the short key, the letters, the
  // two-digit year, the line without a comma and the row cut off at the end; the rest of the
  // over-long line is not counted.
  EXPECT_EQ(status.entries, 4u);
  EXPECT_EQ(status.skippedLines, 5u);
}

TEST_F(PersianCalendarTest, RowsBeyondTheLimitAreDroppedAndReported) {
  // Three rows too many, one for each day from 1971-01-01 on, and then a second row for the first
  // day, which must not replace "p0".
  const std::size_t rows = kMaxPersianCalendarEntries + 3;
  std::string text;
  const SuiteTime first = MakeDate(1971, 1, 1);
  for (std::size_t i = 0; i < rows; ++i)
    text += GregorianKey(first + static_cast<SuiteTime>(i) * kSecondsPerDay) + ",p" +
            std::to_string(i) + "\n";
  text += GregorianKey(first) + ",duplicate of a kept date\n";
  WriteTable(text);

  EXPECT_EQ(FormatDatePersian(first).text, "p0");
  // Rows count from 0, so the last one kept has the index kMaxPersianCalendarEntries - 1, and the
  // day after it is the first one dropped.
  const SuiteTime lastKept = first + static_cast<SuiteTime>(kMaxPersianCalendarEntries - 1) * 86400;
  EXPECT_EQ(FormatDatePersian(lastKept).text, "p" + std::to_string(kMaxPersianCalendarEntries - 1));
  EXPECT_EQ(FormatDatePersian(lastKept + 86400).text, kPersianPlaceholder);
  const PersianCalendarStatus status = GetPersianCalendarStatus();
  EXPECT_TRUE(status.tooManyRows);
  EXPECT_EQ(status.entries, kMaxPersianCalendarEntries);
}

TEST_F(PersianCalendarTest, TableIsReadOnceWhileInUse) {
  WriteTable("20/03/2024,1403/01/01\n");
  const SuiteTime nowruz = MakeDate(2024, 3, 20);
  EXPECT_EQ(FormatDatePersian(nowruz).text, "1403/01/01");
  EXPECT_EQ(FormatDatePersian(nowruz).text, "1403/01/01");
  // Each of the two calls above took a use of its own, though the file was read just once.
  EXPECT_EQ(GetPersianCalendarStatus().useCount, 2);

  WriteTable("20/03/2024,changed\n");
  ReleasePersianCalendar();
  EXPECT_EQ(FormatDatePersian(nowruz).text, "1403/01/01");  // still held: not read again

  // The release above left one use and the formatting after it took another, so two releases are
  // needed to reach 0. Only then does the changed file show.
  ReleasePersianCalendar();
  ReleasePersianCalendar();
  EXPECT_FALSE(GetPersianCalendarStatus().loaded);
  EXPECT_EQ(FormatDatePersian(nowruz).text, "changed");
}

// The configuration releases once when the Persian option is off, also when nothing was loaded;
// switching the option on later must still show the table from the first date on.
TEST_F(PersianCalendarTest, ReleaseWithoutLoadDoesNotBlockTheNextLoad) {
  WriteTable("20/03/2024,1403/01/01\n");
  // With no use to give back, the count must stay at 0; below zero, it would no longer match the
  // uses taken later.
  ReleasePersianCalendar();
  ReleasePersianCalendar();
  EXPECT_EQ(GetPersianCalendarStatus().useCount, 0);
  EnablePersianCalendar();
  EXPECT_EQ(FormatDate(MakeDate(2024, 3, 20), DateStyle::kDayMonthYear).text, "1403/01/01");
}

TEST_F(PersianCalendarTest, SafeFromSeveralThreads) {
  WriteTable("20/03/2024,1403/01/01\n21/03/2024,1403/01/02\n");
  EnablePersianCalendar();
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  // One slot for each thread, so no lock is needed, and the slots are compared only after all
  // threads have joined.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([n, &wrong] {
      for (int i = 0; i < kRounds; ++i) {
        LoadPersianCalendar();
        // Odd and even rounds ask for different days, so a mix-up between threads would give a
        // wrong text.
        if (FormatDate(MakeDate(2024, 3, 20 + i % 2), DateStyle::kDayMonthYear).text !=
            (i % 2 ? "1403/01/02" : "1403/01/01"))
          ++wrong[n];
        ReleasePersianCalendar();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // A round takes two uses, one by loading and one by formatting, and releases one. One use is
  // left from each round, 8 * 300 = 2400 in all, and a lost update would change that sum.
  EXPECT_EQ(GetPersianCalendarStatus().useCount, kThreads * kRounds);
  EXPECT_EQ(GetPersianCalendarStatus().entries, 2u);
}

}  // namespace
}  // namespace tallorex
