/*
 * Checks the sentences a report shows for a figure it cannot give and for how complete its
 * readings are. The fixture loads the word files before each test, and the text functions take
 * those words as their first argument. Tables pair a reason or a set of counts with the exact text
 * expected, and further tests repeat this under another locale and with no words loaded.
 * FillPlaces, which puts values into a pattern, is tested without the fixture.
 */
#include "core/report/report_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/base/file_cause.h"
#include "core/config/word_file.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

class ReportTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    words_.SetProgramDirectory("");
    words_.LoadWordFiles(kTallorexWordSets);
  }
  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
};

TEST_F(ReportTextsTest, MissingFigureTellsItsReasonAndTheCauseOfAFailedRead) {
  struct Case {
    MissingFigure why;
    const char* text;
  };
  // Path and message are the same for every cause, so the texts can differ only by the cause, and
  // neither may turn up in them.
  auto unreadable = [](int cause) {
    return MissingFigure{NoValueReason::kFileUnreadable,
                         Failure{cause, "DATA/SITES/A.003", "the message is not shown"}};
  };
  // An empty second member means that no failure was kept, and the text then ends at the reason.
  // The cause is told only for an unreadable file: the set that failed its checks carries a
  // failure too, yet its text stays plain.
  const std::vector<Case> cases = {
      {{NoValueReason::kNoFlowChannel, {}}, "no flow channel"},
      {{NoValueReason::kNoDataSetInPeriod, {}}, "no data set in the period"},
      {{NoValueReason::kSetFailedChecks, Failure{0, "A.HDR", "the header file is damaged"}},
       "set failed its checks"},
      {{NoValueReason::kFileUnreadable, {}}, "file could not be read"},
      {unreadable(platform::kCauseAccessDenied), "file could not be read: permission denied"},
      {unreadable(platform::kCauseFileNotFound), "file could not be read: file not found"},
      {unreadable(platform::kCauseBadPath), "file could not be read: file not found"},
      {unreadable(platform::kCauseIsDirectory), "file could not be read: is a folder"},
      {unreadable(platform::kCauseSharingViolation),
       "file could not be read: in use by another program"},
      {unreadable(platform::kCauseLockViolation),
       "file could not be read: in use by another program"},
      {unreadable(platform::kCauseEndOfFile), "file could not be read: cut short"},
      {unreadable(platform::kCauseInvalidFile), "file could not be read: not a valid file"},
      {unreadable(platform::kCauseHardIO), "file could not be read: read error"},
      {unreadable(platform::kCauseDiskFull), "file could not be read: read error"},
      // A failure that is no file operation's, such as a database that is not open.
      {unreadable(0), "file could not be read: read error"},
      {{NoValueReason::kNoLastReadingChannel, {}}, "no last-reading channel"},
      {{NoValueReason::kNoReadingOnEndDate, {}}, "no reading on the end date"},
      {{NoValueReason::kZeroDivisor, {}}, "divides by zero"},
      {{NoValueReason::kTooFewReadings, {}}, "too few readings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MissingFigureText(words_, c.why), c.text);
  }
}

TEST_F(ReportTextsTest, CompletenessCountsTheShareWithOneDecimal) {
  struct Case {
    Completeness completeness;
    const char* text;
  };
  // The members are readings, positions expected, complete nights and nights in all. 2757 / 2880
  // is 95.73 % and shows as 95.7; 1 / 2000 is 0.05 % and goes up to 0.1, so one reading does not
  // look like none.
  const std::vector<Case> cases = {
      {{2880, 2880, 30, 30}, "2880 of 2880 readings (100.0 %), 30 of 30 nights"},
      {{2, 3, 0, 1}, "2 of 3 readings (66.7 %), 0 of 1 nights"},
      {{2757, 2880, 28, 29}, "2757 of 2880 readings (95.7 %), 28 of 29 nights"},
      {{1, 2000, 0, 7}, "1 of 2000 readings (0.1 %), 0 of 7 nights"},
      {{0, 96, 0, 1}, "0 of 96 readings (0.0 %), 0 of 1 nights"},
      // No position expected: no share to give.
      {{0, 0, 0, 7}, "0 of 0 readings (*** %), 0 of 7 nights"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletenessText(words_, c.completeness), c.text);
}

TEST_F(ReportTextsTest, TextsReadTheSameUnderADecimalCommaLocale) {
  const Completeness completeness{2757, 2880, 28, 29};
  // Declared outside the block so that the comparison runs after the locale object is gone.
  std::string text;
  {
    test::ScopedDecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << comma.why();
    // Without a comma really in force the test would pass and prove nothing.
    ASSERT_TRUE(comma.decimalComma());
    text = CompletenessText(words_, completeness);
  }
  EXPECT_EQ(text, "2757 of 2880 readings (95.7 %), 28 of 29 nights");
}

TEST_F(ReportTextsTest, WithoutOwnWordsTheTextsShowTheMissingItem) {
  // The suite's own installations ship no word set of this program.
  const WordFile none;
  // The missing item stands alone, with no reason or figure added to it.
  EXPECT_EQ(MissingFigureText(none, {NoValueReason::kNoFlowChannel, {}}), WordFile::kMissingItem);
  EXPECT_EQ(CompletenessText(none, {1, 2, 0, 1}), WordFile::kMissingItem);
}

TEST(FillPlaces, FillsPlacesInOrderAndNeverFormats) {
  // Values go in from left to right, and an inserted value is not searched again, so a value of %s
  // stays as it is. Surplus values are dropped, a place without a value keeps its mark, and a
  // percent sign that begins no place is ordinary text.
  EXPECT_EQ(FillPlaces("%s of %d", {"1", "2"}), "1 of 2");
  EXPECT_EQ(FillPlaces("(%s %), done", {"9.5"}), "(9.5 %), done");
  EXPECT_EQ(FillPlaces("%s and %s", {"%s", "b"}), "%s and b");
  EXPECT_EQ(FillPlaces("only %s", {"a", "b"}), "only a");
  EXPECT_EQ(FillPlaces("%s, %s", {"a"}), "a, %s");
  EXPECT_EQ(FillPlaces("100%", {"a"}), "100%");
  EXPECT_EQ(FillPlaces("%x %s", {"a"}), "%x a");
  EXPECT_EQ(FillPlaces("", {"a"}), "");
}

}  // namespace
}  // namespace tallorex
