/*
 * Checks how dates and site ranges chosen for a report turn into report bounds, caption text and
 * marked sites. The date tests cover the two ways in, stored bytes and typed text, and the ways
 * out as seconds, day-month-year triples and text. The bar and range tests then drive the two
 * models through start-up, user choices and restored settings, including indexes and names that
 * are not listed. The last tests put both models through Generate, which joins their summaries and
 * marks sites in the same SiteList the range was filled from. Marks therefore live in the list and
 * outlast one call, so several tests look at what an earlier choice or report leaves behind.
 */
#include "core/report/report_selection.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/config/word_file.h"
#include "core/engine/site_list.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

// Logger types count up from 50 in the order of the names, so each site has its own: for A, B, C
// they are 50, 51 and 52. That lets a test tell which site an entry came from even when names
// repeat.
SiteList MakeSites(const std::vector<std::string>& names) {
  SiteList sites;
  std::uint8_t type = 50;
  for (const std::string& name : names) {
    ReportSite site;
    site.name = name;
    site.loggerType = type++;
    sites.InsertSite(site);
  }
  return sites;
}

std::vector<std::string> EntryNames(const std::vector<SiteEntry>& entries) {
  std::vector<std::string> names;
  for (const SiteEntry& e : entries) names.push_back(e.name);
  return names;
}

// The names of the marked sites, in list order.
std::string Marked(const SiteList& sites) {
  std::string marked;
  // The comma goes in front of every marked name but the first, so a list with no marks gives an
  // empty string and not a stray separator.
  for (const ReportSite& s : sites.entries())
    if (s.selected) marked += (marked.empty() ? "" : ",") + s.name;
  return marked;
}

// A word table holding only the two kind texts; no word file is looked for anywhere real.
class KindWords {
 public:
  // Members are built in the order they are declared, so dir_ has to stay above the two that take
  // its path. They are destroyed in reverse, which keeps the directory object alive until both of
  // its users are gone.
  KindWords() : cwd_(dir_.path()), words_(dir_.path()) {
    words_.SetProgramDirectory(dir_.path());
    words_.LoadWordFiles(std::array<WordSet, 1>{{{"nowords", 788, 45}}});
    // Items 806 and 807 are the ones the bar's first two kind entries refer to. The third entry's
    // item, 950, is not stored here, so tests that check a summary use kind 0, kind 1 or no kind.
    words_.StoreItem("Flow summary", 806);
    words_.StoreItem("Daily balance", 807);
  }
  const WordFile& words() const { return words_; }

 private:
  test::TempDir dir_;
  test::ScopedCurrentDirectory cwd_;
  WordFile words_;
};

// The two dates run in opposite orders: stored ends with day, month, year byte, while shown starts
// with the year. {0, 0, 0, 5, 3, 24} is therefore 5 March and is shown as {2024, 3, 5}.
struct StoredDateCase {
  const char* name;
  PackedDateTime stored;  // second, minute, hour, day, month, year byte
  CalendarDate shown;
};

TEST(PickerDates, StoredDatesAreCorrectedAsThePickersDo) {
  // Year bytes below 50 count from 2000 and the others from 1900, so 24 and 124 both give 2024 and
  // 255 gives 2155. A year before 1970 replaces the whole date with 1 January 2000, whereas a bad
  // day or month becomes 1 by itself and leaves the year alone. A day from 1 to 31 that its month
  // lacks rolls forward: 31 February 2024 is two days past the 29th, hence 2 March.
  const StoredDateCase cases[] = {
      {"all zero", {0, 0, 0, 0, 0, 0}, {2000, 1, 1}},
      {"year byte 60 is 1960, before the pickers' range", {0, 0, 0, 5, 3, 60}, {2000, 1, 1}},
      {"two-digit year", {0, 0, 0, 5, 3, 24}, {2024, 3, 5}},
      {"years since 1900", {0, 0, 0, 5, 3, 124}, {2024, 3, 5}},
      {"1969 is before the range", {0, 0, 0, 9, 9, 69}, {2000, 1, 1}},
      {"1970 keeps day and month", {0, 0, 0, 7, 8, 70}, {1970, 8, 7}},
      {"last two-digit year of this century", {0, 0, 0, 15, 6, 49}, {2049, 6, 15}},
      {"first of the last century", {0, 0, 0, 15, 6, 99}, {1999, 6, 15}},
      {"largest year byte", {0, 0, 0, 1, 1, 255}, {2155, 1, 1}},
      {"day and month out of range", {0, 0, 0, 32, 13, 24}, {2024, 1, 1}},
      {"day 31 of a short month carries over", {0, 0, 0, 31, 4, 23}, {2023, 5, 1}},
      {"31 February of a leap year", {0, 0, 0, 31, 2, 24}, {2024, 3, 2}},
      {"a day's worth of hours carries over", {0, 0, 24, 31, 12, 23}, {2024, 1, 1}},
      {"a time within the day does not", {59, 59, 23, 31, 12, 23}, {2023, 12, 31}},
  };
  for (const StoredDateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 9 September 1999, so a call that left the picker unwritten would fail every
    // row.
    CalendarDate picker{1999, 9, 9};
    WritePickerDate(c.stored, picker);
    EXPECT_EQ(picker, c.shown);
  }
}

TEST(PickerDates, ReadGivesDayMonthAndYearsSince1900) {
  const CalendarDate picker{2024, 3, 5};
  // The year goes out as an offset from 1900, 2024 - 1900 = 124, and not as two digits. A null
  // picker reads as 1 January 2000, whose offset is 100.
  EXPECT_EQ(ReadPickerDate(&picker), (PickerDate{5, 3, 124}));
  const CalendarDate old{1970, 12, 31};
  EXPECT_EQ(ReadPickerDate(&old), (PickerDate{31, 12, 70}));
  EXPECT_EQ(ReadPickerDate(nullptr), (PickerDate{1, 1, 100}));
}

TEST(PickerDates, SecondsAreTheDateValueAtMidnight) {
  const CalendarDate picker{2024, 3, 5};
  EXPECT_EQ(PickerSeconds(&picker), MakeDate(2024, 3, 5));
  EXPECT_EQ(PickerSeconds(&picker) % kSecondsPerDay, 0);
  EXPECT_EQ(PickerSeconds(nullptr), MakeDate(2000, 1, 1));
  // The year byte would wrap to 2004; the date must stay in 2160.
  const CalendarDate late{2160, 7, 1};
  // 2160 - 1900 is 260, and a byte keeps only 260 - 256 = 4. The seconds must therefore come from
  // the full year and not by way of the triple ReadPickerDate gives.
  EXPECT_EQ(PickerSeconds(&late), MakeDate(2160, 7, 1));
  // The equality above would also hold if both sides wrapped alike, so the order against an
  // earlier date is checked as well.
  EXPECT_GT(PickerSeconds(&late), MakeDate(2155, 12, 31));
  // Dates before 1970 have no date value; MakeDate would read 1930 as 2030.
  for (const CalendarDate early :
       {CalendarDate{1850, 7, 1}, CalendarDate{1930, 7, 1}, CalendarDate{1969, 12, 31}})
    EXPECT_EQ(PickerSeconds(&early), 0);
}

TEST(PickerDates, TextFollowsTheDateStyle) {
  const CalendarDate picker{2024, 3, 5};
  EXPECT_EQ(PickerText(picker, DateStyle::kDayMonthYear), "05/03/2024");
  EXPECT_EQ(PickerText(picker, DateStyle::kYearMonthDay), "2024/03/05");
  // 1 January 1970 is shown as what the picker holds, whatever MakeDate makes of it.
  EXPECT_EQ(PickerText(CalendarDate{1970, 1, 1}, DateStyle::kDayMonthYear), "01/01/1970");
}

// A typed date is that date in the configured order, or refused; never another date.
TEST(PickerDates, TypedTextGivesThatDateOrNone) {
  // An empty date means the text is refused.
  struct Case {
    const char* text;
    DateStyle style;
    std::optional<CalendarDate> date;
  };
  // The style settles the order of the parts, not the separator or the number of year digits:
  // "1-2-24" is accepted under a style that shows four. Day and month may have one or two digits
  // and the year two or four, so "011/20/26" and "11/20/202" are refused. A short year is widened
  // before the range check, which is why "01/01/60" fails as 1960.
  const Case cases[] = {
      {"11/20/26", DateStyle::kMonthDayShortYear, CalendarDate{2026, 11, 20}},
      {"20/11/26", DateStyle::kDayMonthShortYear, CalendarDate{2026, 11, 20}},
      {"26/11/20", DateStyle::kShortYearMonthDay, CalendarDate{2026, 11, 20}},
      {"20/11/2026", DateStyle::kDayMonthYear, CalendarDate{2026, 11, 20}},
      {"11/20/2026", DateStyle::kMonthDayYear, CalendarDate{2026, 11, 20}},
      {"2026/11/20", DateStyle::kYearMonthDay, CalendarDate{2026, 11, 20}},
      {" 1/2/24 ", DateStyle::kDayMonthShortYear, CalendarDate{2024, 2, 1}},
      {"1.2.2024", DateStyle::kDayMonthYear, CalendarDate{2024, 2, 1}},
      {"1-2-24", DateStyle::kDayMonthYear, CalendarDate{2024, 2, 1}},
      {"29/02/24", DateStyle::kDayMonthShortYear, CalendarDate{2024, 2, 29}},
      // Two-digit years as the stored year bytes read: 50 and later are 19xx.
      {"01/01/70", DateStyle::kDayMonthShortYear, CalendarDate{1970, 1, 1}},
      {"31/12/49", DateStyle::kDayMonthShortYear, CalendarDate{2049, 12, 31}},
      // A month or day that does not exist is refused, not wrapped or clamped.
      {"20/11/26", DateStyle::kMonthDayShortYear, std::nullopt},
      {"13/01/26", DateStyle::kMonthDayShortYear, std::nullopt},
      {"29/02/25", DateStyle::kDayMonthShortYear, std::nullopt},
      {"31/04/24", DateStyle::kDayMonthShortYear, std::nullopt},
      {"00/01/24", DateStyle::kDayMonthShortYear, std::nullopt},
      // Outside the pickers' range.
      {"31/12/1969", DateStyle::kDayMonthYear, std::nullopt},
      {"01/01/3001", DateStyle::kDayMonthYear, std::nullopt},
      {"01/01/60", DateStyle::kDayMonthShortYear, std::nullopt},
      // Texts that are not a whole date.
      {"", DateStyle::kDayMonthShortYear, std::nullopt},
      {"11/20", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11/20/", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11//20/26", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11/20/26/1", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11/20/2026x", DateStyle::kMonthDayShortYear, std::nullopt},
      {"011/20/26", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11/20/202", DateStyle::kMonthDayShortYear, std::nullopt},
      {"11/20/20266", DateStyle::kMonthDayShortYear, std::nullopt},
      {"a/b/c", DateStyle::kMonthDayShortYear, std::nullopt},
  };
  for (const Case& c : cases) {
    // The style belongs in the trace because the same text can occur under two styles: "20/11/26"
    // is a date with the day first and refused with the month first.
    SCOPED_TRACE(std::string(c.text) + " style " + std::to_string(static_cast<int>(c.style)));
    EXPECT_EQ(ParsePickerText(c.text, c.style), c.date);
  }
}

// What a date field shows reads back as the same date in every style, and is the text of the
// reports' dates while they use the Gregorian calendar.
TEST(PickerDates, ShownTextReadsBackAsTheSameDate) {
  // Styles are walked by number, so a style added beyond 5 is not covered until this bound is
  // raised.
  for (int style = 0; style <= 5; ++style) {
    // All four years lie between 1970 and 2049, where two digits are enough to get the century
    // back. A date in 2050 would be shortened to 50, which reads as 1950, and could not make the
    // round trip.
    for (CalendarDate date : {CalendarDate{1970, 1, 1}, CalendarDate{2024, 2, 29},
                              CalendarDate{2049, 12, 31}, CalendarDate{1999, 7, 4}}) {
      const auto s = static_cast<DateStyle>(style);
      EXPECT_EQ(ParsePickerText(TypedDateText(date, s), s), date) << TypedDateText(date, s);
      EXPECT_EQ(TypedDateText(date, s), PickerText(date, s));
    }
  }
  EXPECT_EQ(TypedDateText(CalendarDate{2026, 11, 20}, DateStyle::kMonthDayShortYear), "11/20/26");
}

TEST(ReportBar, StartsWithTheFirstKindAndToday) {
  const ReportBarModel bar(CalendarDate{2024, 6, 10});
  EXPECT_EQ(bar.selectedKindIndex(), 0);
  ASSERT_EQ(bar.kindEntries().size(), 3u);
  // An entry's item number finds its text in the word table, while its data holds the ReportKind.
  // The two must stay paired when kinds are added or reordered.
  EXPECT_EQ(bar.kindEntries()[0].item, 806);
  EXPECT_EQ(bar.kindEntries()[0].data, static_cast<int>(ReportKind::FlowSummary));
  EXPECT_EQ(bar.kindEntries()[1].item, 807);
  EXPECT_EQ(bar.kindEntries()[1].data, static_cast<int>(ReportKind::DailyBalance));
  EXPECT_EQ(bar.kindEntries()[2].item, 950);
  EXPECT_EQ(bar.kindEntries()[2].data, static_cast<int>(ReportKind::NightTrend));
  const ReportSelection s = bar.GetReportSelection();
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.start, MakeDate(2024, 6, 10));
  EXPECT_EQ(s.end, s.start);
}

TEST(ReportBar, ReversedDatesAreExchangedButSummaryKeepsPickerOrder) {
  KindWords words;
  ReportBarModel bar(CalendarDate{2024, 1, 1});
  bar.SelectKind(1);
  bar.SetStartPicker(CalendarDate{2024, 4, 2});
  bar.SetEndPicker(CalendarDate{2024, 3, 5});
  const ReportSelection s = bar.GetReportSelection();
  EXPECT_EQ(s.kind, 1);
  // The exchange happens only in the selection that is returned. The pickers keep 2 April as start
  // and 5 March as end, and the summary below is written from them.
  EXPECT_EQ(s.start, MakeDate(2024, 3, 5));
  EXPECT_EQ(s.end, MakeDate(2024, 4, 2));
  EXPECT_EQ(bar.GetReportSummary(words.words(), DateStyle::kDayMonthYear),
            "Daily balance : 02/04/2024 - 05/03/2024");
}

TEST(ReportBar, KindIndexOutsideTheListLeavesNoKind) {
  KindWords words;
  ReportBarModel bar(CalendarDate{2024, 1, 1});
  // 3 is one past the last entry, and 65535 is what -1 becomes in 16 unsigned bits. Both dates are
  // still written when the index is refused, so the summary loses only its kind text.
  for (int index : {3, -1, 65535}) {
    SCOPED_TRACE(index);
    bar.SetReportSelection(index, PickerDate{5, 3, 24}, PickerDate{2, 4, 24});
    EXPECT_EQ(bar.selectedKindIndex(), -1);
    EXPECT_EQ(bar.GetReportSelection().kind, -1);
    EXPECT_EQ(bar.GetReportSummary(words.words(), DateStyle::kDayMonthYear),
              " : 05/03/2024 - 02/04/2024");
  }
  // The same bar is used again to show that a valid index recovers from the refused ones. The zero
  // date becomes 1 January 2000 and year byte 49 becomes 2049, as for stored dates.
  bar.SetReportSelection(0, PickerDate{0, 0, 0}, PickerDate{31, 12, 49});
  EXPECT_EQ(bar.selectedKindIndex(), 0);
  EXPECT_EQ(bar.startPicker(), (CalendarDate{2000, 1, 1}));
  EXPECT_EQ(bar.endPicker(), (CalendarDate{2049, 12, 31}));
}

// The range model remembers the list it was filled from and its entries point into it, so sites_
// is declared first and outlives range_. Each test starts with both lists full and A chosen in
// both.
class SiteRangeTest : public ::testing::Test {
 protected:
  SiteRangeTest() : sites_(MakeSites({"A", "B", "C", "D", "E"})) {
    range_.FillFirstSites(&sites_, std::nullopt);
    range_.FillLastSites(&sites_, std::nullopt, std::nullopt);
  }
  SiteList sites_;
  SiteRangeModel range_;
};

TEST_F(SiteRangeTest, StartUpFillListsEverySiteInBothAndChoosesTheFirst) {
  EXPECT_EQ(EntryNames(range_.firstEntries()), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(EntryNames(range_.lastEntries()), EntryNames(range_.firstEntries()));
  EXPECT_EQ(range_.firstSelected(), 0);
  EXPECT_EQ(range_.lastSelected(), 0);
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"A", "A"}));
  // Entries point at the list's own sites and carry their logger types for the icons.
  EXPECT_EQ(range_.firstEntries()[2].site, &*std::next(sites_.entries().begin(), 2));
  // MakeSites counts from 50, so the site at index 2 has type 52.
  EXPECT_EQ(range_.firstEntries()[2].loggerType, 52);
}

TEST_F(SiteRangeTest, FirstSiteAfterTheLastRefillsAndBecomesTheLast) {
  ASSERT_TRUE(range_.SelectLastSite(1));      // B
  ASSERT_TRUE(range_.OnFirstSiteChanged(3));  // D
  // The last list never offers a site before the first one. Refilling from D drops B, the earlier
  // choice, and the selection falls back to the top entry, D itself.
  EXPECT_EQ(EntryNames(range_.lastEntries()), (std::vector<std::string>{"D", "E"}));
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"D", "D"}));
}

TEST_F(SiteRangeTest, FirstSiteBeforeTheLastKeepsTheLast) {
  ASSERT_TRUE(range_.SelectLastSite(3));      // D
  ASSERT_TRUE(range_.OnFirstSiteChanged(1));  // B
  EXPECT_EQ(EntryNames(range_.lastEntries()), (std::vector<std::string>{"B", "C", "D", "E"}));
  // The choice is kept by site and not by index: D was entry 3 of the full list and is entry 2 of
  // the one that starts at B.
  EXPECT_EQ(range_.lastSelected(), 2);
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"B", "D"}));
}

TEST_F(SiteRangeTest, ChoicesOutsideTheListsChangeNothing) {
  ASSERT_TRUE(range_.SelectLastSite(4));
  EXPECT_FALSE(range_.OnFirstSiteChanged(5));
  EXPECT_FALSE(range_.OnFirstSiteChanged(-1));
  EXPECT_FALSE(range_.SelectLastSite(5));
  // A refused index leaves both the selections and the lists as they were, so A and the E chosen
  // above remain.
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"A", "E"}));
}

TEST_F(SiteRangeTest, RestoredRangeChoosesBothNames) {
  range_.SetSiteRange("B", "D");
  EXPECT_EQ(EntryNames(range_.firstEntries()).size(), 5u);
  EXPECT_EQ(EntryNames(range_.lastEntries()), (std::vector<std::string>{"B", "C", "D", "E"}));
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"B", "D"}));
  // A last name before the first is not listed: the first site becomes the last.
  range_.SetSiteRange("C", "A");
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"C", "C"}));
  // Names compare with their case.
  range_.SetSiteRange("b", "d");
  // "b" matches no site, so the first list falls back to A and the last list is left empty, which
  // gives an empty last name even though D exists.
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"A", ""}));
}

TEST_F(SiteRangeTest, MissingFirstNameLeavesLastListEmptyAndWalkRunsToTheEnd) {
  range_.SetSiteRange("ZZ", "C");
  EXPECT_EQ(range_.firstSelected(), 0);
  EXPECT_TRUE(range_.lastEntries().empty());
  EXPECT_EQ(range_.lastSelected(), -1);
  const SiteRange chosen = range_.GetSiteRange();
  EXPECT_EQ(chosen, (SiteRange{"A", ""}));
  // No site is named "", so the walk that starts at A never meets its end and marks all five.
  EXPECT_EQ(MarkSiteRange(sites_, chosen.first, chosen.last), 5u);
  EXPECT_EQ(Marked(sites_), "A,B,C,D,E");
  // Picking a first site refills the last list from it.
  ASSERT_TRUE(range_.OnFirstSiteChanged(2));
  EXPECT_EQ(EntryNames(range_.lastEntries()), (std::vector<std::string>{"C", "D", "E"}));
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"C", "C"}));
}

// The two lists treat a repeated name differently. The first list chooses the later B, index 2,
// while the last list is filled from the earlier B, index 1, and so shows both. The later B is
// then entry 1 there.
TEST(SiteRange, EqualNamesRestoreTheLaterSite) {
  SiteList sites = MakeSites({"A", "B", "B", "C"});
  SiteRangeModel range;
  range.FillFirstSites(&sites, std::nullopt);
  range.FillLastSites(&sites, std::nullopt, std::nullopt);
  range.SetSiteRange("B", "B");
  // Equal names cannot tell the two sites apart, so the checks compare addresses within the list.
  const ReportSite* laterB = &*std::next(sites.entries().begin(), 2);
  ASSERT_EQ(range.firstSelected(), 2);
  EXPECT_EQ(range.firstEntries()[2].site, laterB);
  // The last list starts at the first site of that name and chooses the later one too.
  EXPECT_EQ(EntryNames(range.lastEntries()), (std::vector<std::string>{"B", "B", "C"}));
  ASSERT_EQ(range.lastSelected(), 1);
  EXPECT_EQ(range.lastEntries()[1].site, laterB);
}

TEST(SiteRange, EmptyOrMissingListGivesEmptyNames) {
  SiteList empty;
  SiteRangeModel range;
  // Restoring before any fill must be harmless, since SetSiteRange is given names only and depends
  // on a list from an earlier fill.
  range.SetSiteRange("A", "B");  // never filled: no list remembered
  EXPECT_EQ(range.GetSiteRange(), (SiteRange{"", ""}));
  range.FillFirstSites(&empty, std::nullopt);
  range.FillLastSites(&empty, std::nullopt, std::nullopt);
  EXPECT_EQ(range.firstSelected(), -1);
  EXPECT_EQ(range.lastSelected(), -1);
  EXPECT_EQ(range.GetSiteRange(), (SiteRange{"", ""}));
  // The site summary brings its own leading " : " so that it can follow the report summary
  // directly. With two empty names only the separators are left.
  EXPECT_EQ(range.GetSiteSummary(), " :  - ");
  EXPECT_EQ(MarkSiteRange(empty, "", ""), 0u);
}

struct WalkCase {
  const char* first;
  const char* last;
  const char* marked;
};

TEST(SiteRangeWalk, MarksFromTheFirstNameToTheLast) {
  // The walk goes through the list once, starts marking at the first name and ends at the last
  // name, even if nothing has been marked yet. For D to B it ends at B before D is reached and
  // marks nothing, whereas B to Z finds no end and runs on through E.
  const WalkCase cases[] = {
      {"A", "C", "A,B,C"},   {"C", "C", "C"},
      {"B", "E", "B,C,D,E"}, {"D", "B", ""},  // last met before the first
      {"Z", "C", ""},                         // first never met
      {"B", "Z", "B,C,D,E"},                  // last never met: to the end
      {"b", "d", ""},                         // case matters
      {"", "", ""},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " - " + c.last);
    SiteList sites = MakeSites({"A", "B", "C", "D", "E"});
    // With every site marked beforehand, the rows that expect an empty result also prove that old
    // marks are cleared when the first name is never reached.
    for (ReportSite& s : sites.entries()) s.selected = true;  // left over from an earlier report
    MarkSiteRange(sites, c.first, c.last);
    EXPECT_EQ(Marked(sites), c.marked);
  }
}

TEST(SiteRangeWalk, NamesDifferingInCaseAreDifferentSites) {
  SiteList sites = MakeSites({"ab", "AB", "Ab"});
  // A comparison that ignored case would match all three names, so both the count and the marked
  // name are checked.
  EXPECT_EQ(MarkSiteRange(sites, "AB", "AB"), 1u);
  EXPECT_EQ(Marked(sites), "AB");
}

TEST(GenerateCommand, CaptionJoinsBothSummariesAndTheRangeIsMarked) {
  KindWords words;
  SiteList sites = MakeSites({"A", "B", "C", "D"});
  SiteRangeModel range;
  range.FillFirstSites(&sites, std::nullopt);
  range.FillLastSites(&sites, std::nullopt, std::nullopt);
  range.SetSiteRange("A", "C");
  ReportBarModel bar(CalendarDate{2024, 1, 1});
  bar.SetReportSelection(0, PickerDate{1, 3, 124}, PickerDate{7, 3, 124});

  const GenerateRequest request =
      Generate(bar, range, sites, words.words(), DateStyle::kDayMonthYear);
  // The caption is the bar's summary followed directly by the range's, whose leading " : " joins
  // them. Year byte 124 appears as 2024.
  EXPECT_EQ(request.caption, "Flow summary : 01/03/2024 - 07/03/2024 : A - C");
  EXPECT_EQ(request.kind, ReportKind::FlowSummary);
  EXPECT_EQ(request.selection.start, MakeDate(2024, 3, 1));
  EXPECT_EQ(request.selection.end, MakeDate(2024, 3, 7));
  EXPECT_EQ(request.selectedSites, 3u);
  EXPECT_EQ(Marked(sites), "A,B,C");
}

TEST(GenerateCommand, RangeNamedOutsideTheListsIsWalkedAsGiven) {
  KindWords words;
  SiteList sites = MakeSites({"A", "B", "C", "D"});
  ReportBarModel bar(CalendarDate{2024, 1, 1});
  bar.SetReportSelection(0, PickerDate{1, 3, 124}, PickerDate{7, 3, 124});
  // This overload takes the names directly, so it can be given a pair that SiteRangeModel would
  // have corrected. The caption repeats C - A as given, but the walk meets A first and ends with
  // no marks.
  const GenerateRequest reversed =
      Generate(bar, SiteRange{"C", "A"}, sites, words.words(), DateStyle::kDayMonthYear);
  EXPECT_EQ(reversed.caption, "Flow summary : 01/03/2024 - 07/03/2024 : C - A");
  EXPECT_EQ(reversed.selectedSites, 0u);
  EXPECT_EQ(Marked(sites), "");
  const GenerateRequest ordered =
      Generate(bar, SiteRange{"B", "C"}, sites, words.words(), DateStyle::kDayMonthYear);
  // The same list is used for a second report, so the marks must be those of B to C alone.
  EXPECT_EQ(ordered.selectedSites, 2u);
  EXPECT_EQ(Marked(sites), "B,C");
}

TEST(GenerateCommand, NoKindChosenBuildsNoReport) {
  KindWords words;
  SiteList sites = MakeSites({"A"});
  SiteRangeModel range;
  range.FillFirstSites(&sites, std::nullopt);
  range.FillLastSites(&sites, std::nullopt, std::nullopt);
  ReportBarModel bar(CalendarDate{2024, 1, 1});
  // 5 matches none of the kinds 0 to 2, so the bar is left with no kind chosen. The request then
  // has no kind, its selection holds -1 and the caption starts with an empty kind text, while
  // dates and sites are still filled in.
  bar.FillReportKinds(5);
  const GenerateRequest request =
      Generate(bar, range, sites, words.words(), DateStyle::kDayMonthYear);
  EXPECT_FALSE(request.kind.has_value());
  EXPECT_EQ(request.selection.kind, -1);
  EXPECT_EQ(request.caption, " : 01/01/2024 - 01/01/2024 : A - A");
  EXPECT_EQ(ToReportKind(1), ReportKind::DailyBalance);
  EXPECT_EQ(ToReportKind(2), ReportKind::NightTrend);
  EXPECT_FALSE(ToReportKind(3).has_value());
}

}  // namespace
}  // namespace tallorex
