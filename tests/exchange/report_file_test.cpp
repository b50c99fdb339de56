/*
 * Saves a report selection (its kind, two dates, and a first and last site) as records in a tagged
 * container and opens it again into the two toolbar models. The fixture owns the sites and both
 * models; tests change these, save them, and then compare bytes or read back. ReadReportFile only
 * returns the contents, while OpenReportFile also applies them to the models, so failures are
 * checked through both. The range model has its first and last lists filled before a range is set
 * or restored. Other tests write raw contents or single records to reach states that the toolbars
 * would not produce.
 */
#include "core/exchange/report_file.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

namespace layout = report_file_layout;
using test::TempDir;

SiteList MakeSites(const std::vector<std::string>& names) {
  SiteList sites;
  for (const std::string& name : names) {
    ReportSite site;
    site.name = name;
    sites.InsertSite(site);
  }
  return sites;
}

// One record as the container lays it out: tag, number, 16-bit length with the header, payload.
void AppendRecord(Bytes& image, std::uint8_t tag, std::uint8_t number, const Bytes& payload) {
  PutU8(image, tag);
  PutU8(image, number);
  // The length counts the four bytes in front of the payload: 52 bytes of payload are stored as
  // 56, written 0x38, 0x00.
  PutU16LE(image, static_cast<std::uint16_t>(payload.size() + 4));
  PutBytes(image, payload);
}

// Takes its own copy of the bytes and adds zeros at the end, which is how short values fill their
// fixed fields: two letters and six zeros make one name field of eight bytes.
Bytes WithZeros(Bytes bytes, std::size_t zeros) {
  bytes.insert(bytes.end(), zeros, 0);
  return bytes;
}

// Every open and pause is seen; nothing sleeps, and the error log lands in the test directory.
class ReportFileTest : public ::testing::Test {
 protected:
  ReportFileTest()
      : cwd_(dir_.path()),
        hooks_(platform::FileSystemHooks{nullptr, [this](int) { ++pauses_; }, nullptr}),
        sites_(MakeSites({"A1", "A2", "B1", "B2", "C1"})),
        bar_(CalendarDate{2024, 1, 1}) {
    // Both lists draw on sites_ through a pointer, so the site list has to outlive the range
    // model. The first list is filled before the last one.
    range_.FillFirstSites(&sites_, std::nullopt);
    range_.FillLastSites(&sites_, std::nullopt, std::nullopt);
  }
  // A pause would mean that an open had to be retried, which no test expects under the fixture's
  // own hooks. A test that provokes retries has to install hooks with a counter of its own, or
  // this check fails.
  ~ReportFileTest() override { EXPECT_EQ(pauses_, 0); }

  // The example selection: sites A1 to B2, the daily balance, 5 March to 2 April 2024.
  void ChooseExample() {
    // Needs the lists filled by the constructor. Tests that want another kind or range call this
    // first and then change that part.
    range_.SetSiteRange("A1", "B2");
    bar_.SelectKind(1);
    bar_.SetStartPicker(CalendarDate{2024, 3, 5});
    bar_.SetEndPicker(CalendarDate{2024, 4, 2});
  }

  // The order of these members matters. The directory must exist before cwd_ enters it, and sites_
  // before range_ points to it. Destruction runs the other way, so the working directory and the
  // hooks are released before the directory goes.
  TempDir dir_;
  test::ScopedCurrentDirectory cwd_;
  platform::ScopedFileSystemHooks hooks_;
  int pauses_ = 0;
  SiteList sites_;
  SiteRangeModel range_;
  ReportBarModel bar_;
};

TEST_F(ReportFileTest, ExampleSelectionIsWrittenByteExact) {
  ChooseExample();
  const std::string path = dir_ / "example.rpt";
  ASSERT_TRUE(SaveReportFile(path, bar_, range_));

  // The expected image is put together by hand instead of with EncodeReportFile, so a mistake that
  // encoding and decoding share would still show here.
  Bytes expected = TaggedRecordFile::NewContainer();
  // The kind is a 16-bit number with the low byte first: 1 becomes 0x01, 0x00. The 50 zeros after
  // it fill the record to 52 bytes.
  AppendRecord(expected, 'X', 0, WithZeros({0x01, 0x00}, 50));
  // Each date takes three bytes: day, month and the year within its century. 5 March 2024 is 5, 3,
  // 0x18 (24) and 2 April is 2, 4, 0x18.
  AppendRecord(expected, 'X', 1, WithZeros({0x05, 0x03, 0x18, 0x02, 0x04, 0x18}, 50));
  // "A1" and "B2" each take eight bytes, and eight zero bytes follow them, 24 in all.
  Bytes sites = WithZeros({0x41, 0x31}, 6);
  PutBytes(sites, WithZeros({0x42, 0x32}, 6));
  sites = WithZeros(sites, 8);
  ASSERT_EQ(sites.size(), layout::kSitesRecordSize);
  AppendRecord(expected, 'X', 2, sites);
  TaggedRecordFile::Seal(expected);

  EXPECT_EQ(test::ReadFile(path), expected);

  // Ends reversed in the pickers are stored in ascending order: the same bytes.
  const std::string reversed = dir_ / "reversed.rpt";
  bar_.SetStartPicker(CalendarDate{2024, 4, 2});
  bar_.SetEndPicker(CalendarDate{2024, 3, 5});
  ASSERT_TRUE(SaveReportFile(reversed, bar_, range_));
  EXPECT_EQ(test::ReadFile(reversed), expected);
}

TEST_F(ReportFileTest, SavingTwiceEqualsSavingOnceAndOtherRecordsStay) {
  ChooseExample();
  const std::string once = dir_ / "once.rpt";
  const std::string twice = dir_ / "twice.rpt";
  ASSERT_TRUE(SaveReportFile(once, bar_, range_));
  ASSERT_TRUE(SaveReportFile(twice, bar_, range_));
  // The second save to the same path must replace the three records; if it added them again, the
  // file would be longer than the one saved once.
  ASSERT_TRUE(SaveReportFile(twice, bar_, range_));
  EXPECT_EQ(test::ReadFile(twice), test::ReadFile(once));

  // A file that holds records of its own keeps them; the selection's records are replaced.
  const std::string shared = dir_ / "shared.rpt";
  const Bytes note{'n', 'o', 't', 'e'};
  // A record under another tag and number stands for content the report code does not own. It is
  // read back after two saves to show that they replace only the selection's records.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      shared, std::array{RecordDescriptor::Source('Y', 7, note)}, WriteMode::Append));
  ASSERT_TRUE(SaveReportFile(shared, bar_, range_));
  range_.SetSiteRange("C1", "C1");
  ASSERT_TRUE(SaveReportFile(shared, bar_, range_));
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(shared, 'Y', 7, true), note);
  const ReportFileRead read = ReadReportFile(shared);
  EXPECT_EQ(read.contents.firstSite, "C1");
  EXPECT_EQ(read.contents.lastSite, "C1");
}

TEST_F(ReportFileTest, SaveAndOpenRestoreTheSelection) {
  ChooseExample();
  const std::string path = dir_ / "round.rpt";
  ASSERT_TRUE(SaveReportFile(path, bar_, range_));

  SiteRangeModel restoredRange;
  restoredRange.FillFirstSites(&sites_, std::nullopt);
  restoredRange.FillLastSites(&sites_, std::nullopt, std::nullopt);
  // The new models start from a date in 2030 and no chosen range, so anything the open did not
  // restore would differ from the example.
  ReportBarModel restoredBar(CalendarDate{2030, 6, 6});
  ASSERT_EQ(OpenReportFile(path, restoredBar, restoredRange), ReportFileStatus::kOpened);
  EXPECT_EQ(restoredBar.selectedKindIndex(), 1);
  EXPECT_EQ(restoredBar.startPicker(), (CalendarDate{2024, 3, 5}));
  EXPECT_EQ(restoredBar.endPicker(), (CalendarDate{2024, 4, 2}));
  EXPECT_EQ(restoredRange.GetSiteRange(), (SiteRange{"A1", "B2"}));
  EXPECT_EQ(restoredBar.GetReportSelection().start, bar_.GetReportSelection().start);
  EXPECT_EQ(restoredBar.GetReportSelection().end, bar_.GetReportSelection().end);

  // What was opened saves back to the same bytes.
  const std::string again = dir_ / "again.rpt";
  // Saving the restored models and comparing bytes also covers whatever the single checks above do
  // not look at.
  ASSERT_TRUE(SaveReportFile(again, restoredBar, restoredRange));
  EXPECT_EQ(test::ReadFile(again), test::ReadFile(path));
}

TEST_F(ReportFileTest, NightTrendKindRoundTrips) {
  ChooseExample();
  // Comes after ChooseExample, which selects kind 1.
  bar_.SelectKind(2);
  const std::string path = dir_ / "trend.rpt";
  ASSERT_TRUE(SaveReportFile(path, bar_, range_));
  const ReportFileRead read = ReadReportFile(path);
  ASSERT_EQ(read.status, ReportFileStatus::kOpened);
  EXPECT_EQ(read.contents.kind, 2);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'X', 0, true),
            WithZeros({0x02, 0x00}, 50));

  ReportBarModel restored(CalendarDate{2030, 6, 6});
  SiteRangeModel restoredRange;
  restoredRange.FillFirstSites(&sites_, std::nullopt);
  restoredRange.FillLastSites(&sites_, std::nullopt, std::nullopt);
  ASSERT_EQ(OpenReportFile(path, restored, restoredRange), ReportFileStatus::kOpened);
  EXPECT_EQ(restored.selectedKindIndex(), 2);
  EXPECT_EQ(restored.GetReportSelection().kind, 2);
  EXPECT_EQ(ToReportKind(restored.GetReportSelection().kind), ReportKind::NightTrend);
  const std::string again = dir_ / "again.rpt";
  ASSERT_TRUE(SaveReportFile(again, restored, restoredRange));
  EXPECT_EQ(test::ReadFile(again), test::ReadFile(path));
}

TEST_F(ReportFileTest, ContentsSurviveEncodingAndDecoding) {
  // The encoding takes any 16-bit kind, even 0xBEEF; whether a kind is known is decided only on
  // opening. "SEVEN77" is the longest name that fits with its NUL, and an empty name must come
  // back empty.
  const ReportFileContents contents{0xBEEF, PickerDate{31, 12, 49}, PickerDate{1, 1, 70}, "SEVEN77",
                                    ""};
  EXPECT_EQ(DecodeReportFile(EncodeReportFile(contents)), contents);
  // A name longer than its field keeps its first seven characters and the NUL.
  const ReportFilePayloads p = EncodeReportFile(ReportFileContents{0, {}, {}, "EIGHT888", "x"});
  EXPECT_EQ(p.sites[7], 0);
  EXPECT_EQ(DecodeReportFile(p).firstSite, "EIGHT88");
}

TEST_F(ReportFileTest, NameWithoutTerminatorIsReadWithinItsField) {
  ReportFilePayloads p;
  // All 24 bytes are letters, so no NUL ends either name. Each must stop after the eight bytes of
  // its field and not run on into the next.
  for (std::size_t i = 0; i < layout::kSitesRecordSize; ++i) p.sites[i] = 'Q';
  const ReportFileContents c = DecodeReportFile(p);
  EXPECT_EQ(c.firstSite, "QQQQQQQQ");
  EXPECT_EQ(c.lastSite, "QQQQQQQQ");
  // Such a name matches no site: the first list falls back to its first entry.
  ApplyReportFile(c, bar_, range_);
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"A1", ""}));
}

TEST_F(ReportFileTest, UnreadableFilesFailAndChangeNothing) {
  ChooseExample();
  const std::string good = dir_ / "good.rpt";
  ASSERT_TRUE(SaveReportFile(good, bar_, range_));
  const Bytes image = test::ReadFile(good);

  // The toolbars hold something else, which a failed open must leave alone.
  range_.SetSiteRange("B1", "C1");
  bar_.SelectKind(0);
  // Tries both entry points on the path, since only OpenReportFile is given the models, and then
  // checks that range, kind and start date are as they were.
  auto expectUnchanged = [&](const std::string& path) {
    EXPECT_EQ(ReadReportFile(path).status, ReportFileStatus::kUnreadable);
    EXPECT_EQ(OpenReportFile(path, bar_, range_), ReportFileStatus::kUnreadable);
    EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"B1", "C1"}));
    EXPECT_EQ(bar_.selectedKindIndex(), 0);
    EXPECT_EQ(bar_.startPicker(), (CalendarDate{2024, 3, 5}));
  };

  {
    SCOPED_TRACE("missing");
    expectUnchanged(dir_ / "missing.rpt");
  }
  {
    SCOPED_TRACE("checksum");
    const std::string damaged = dir_ / "damaged.rpt";
    test::WriteFile(damaged, image);
    // The length stays right and a single byte differs, so the damage shows only in the content.
    test::FlipByte(damaged, image.size() - 30);
    expectUnchanged(damaged);
  }
  {
    SCOPED_TRACE("not a container");
    const std::string text = dir_ / "text.rpt";
    test::WriteTextFile(text, "first=A1 last=B2 kind=1\n");
    expectUnchanged(text);
  }
  // Cuts at every length from 0 to one byte short. Some fall exactly between two records, and
  // those must fail too: a file that lost its end is not the same as a complete one written
  // without a record, which does open.
  for (std::size_t length = 0; length < image.size(); ++length) {
    SCOPED_TRACE(length);
    const std::string cut = dir_ / "cut.rpt";
    test::WriteFile(cut, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
    expectUnchanged(cut);
  }
  {
    SCOPED_TRACE("open refused");
    // Retried by the guarded open; the pauses are counted, never slept.
    int retryPauses = 0;
    // While this scope lasts, every open is refused and the pauses go to retryPauses, which keeps
    // the fixture's count at 0. The file itself is intact, so the refusal is the only reason for
    // the failure.
    platform::ScopedFileSystemHooks refuse(platform::FileSystemHooks{
        [](const std::string&, unsigned) { return int{platform::kCauseAccessDenied}; },
        [&retryPauses](int) { ++retryPauses; }, nullptr});
    expectUnchanged(good);
  }
}

TEST_F(ReportFileTest, UnknownKindIsReportedAndLeavesNoKind) {
  // The tests open kinds 0, 1 and 2, so 3 is the next number up. 0xFFFF is what a selection
  // without a kind is saved as, so such a file opens with this status too.
  for (std::uint16_t kind : {std::uint16_t{3}, std::uint16_t{0xFFFF}}) {
    SCOPED_TRACE(kind);
    const std::string path = dir_ / "kind.rpt";
    // Writes raw contents, past the models, to store a kind number that the toolbar does not
    // offer.
    ASSERT_TRUE(WriteReportFile(
        path, ReportFileContents{kind, PickerDate{5, 3, 24}, PickerDate{2, 4, 24}, "B1", "C1"}));
    // Selects a kind first, so that the -1 below can only come from the open.
    bar_.SelectKind(0);
    EXPECT_EQ(OpenReportFile(path, bar_, range_), ReportFileStatus::kUnknownKind);
    // Everything else is restored; Generate will build no report.
    EXPECT_EQ(bar_.selectedKindIndex(), -1);
    EXPECT_EQ(bar_.GetReportSelection().kind, -1);
    EXPECT_EQ(bar_.startPicker(), (CalendarDate{2024, 3, 5}));
    EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"B1", "C1"}));
  }
  // A selection without a kind is saved as the low 16 bits of -1.
  bar_.FillReportKinds(-1);
  EXPECT_EQ(ReportFileContentsOf(bar_.GetReportSelection(), range_.GetSiteRange()).kind, 0xFFFF);
}

TEST_F(ReportFileTest, MissingRecordsActAsZeroPayloads) {
  ChooseExample();
  const std::string path = dir_ / "partial.rpt";
  const Bytes kind = WithZeros({0x01, 0x00}, 50);
  const Bytes dates = WithZeros({0x05, 0x03, 0x18, 0x02, 0x04, 0x18}, 50);
  // This file is complete and well formed but has no sites record. That counts as opened, and
  // recordFound tells which of the three records were there.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      path,
      std::array{RecordDescriptor::Source('X', 0, kind), RecordDescriptor::Source('X', 1, dates)},
      WriteMode::Replace));
  const ReportFileRead read = ReadReportFile(path);
  EXPECT_EQ(read.status, ReportFileStatus::kOpened);
  EXPECT_EQ(read.recordFound, (std::array<bool, 3>{true, true, false}));
  // Starts from another range, so that the fallback to A1 is seen to come from the open and not
  // from what was selected before.
  range_.SetSiteRange("B1", "C1");
  ASSERT_EQ(OpenReportFile(path, bar_, range_), ReportFileStatus::kOpened);
  // No site range: the first site is chosen and the last list stays empty.
  EXPECT_EQ(range_.firstSelected(), 0);
  EXPECT_TRUE(range_.lastEntries().empty());
  EXPECT_EQ(range_.GetSiteRange(), (SiteRange{"A1", ""}));
  EXPECT_EQ(bar_.startPicker(), (CalendarDate{2024, 3, 5}));

  // An empty container: kind 0, both dates 1 January 2000.
  const std::string empty = dir_ / "empty.rpt";
  // A container without records counts as readable, and all three payloads are then zero. Day,
  // month and year 0 do not form a date, which the pickers show as 1 January 2000.
  test::WriteFile(empty, TaggedRecordFile::NewContainer());
  ASSERT_EQ(OpenReportFile(empty, bar_, range_), ReportFileStatus::kOpened);
  EXPECT_EQ(bar_.selectedKindIndex(), 0);
  EXPECT_EQ(bar_.startPicker(), (CalendarDate{2000, 1, 1}));
  EXPECT_EQ(bar_.endPicker(), (CalendarDate{2000, 1, 1}));
}

TEST_F(ReportFileTest, StoredYearsOpenWithThePickersCorrections) {
  struct Case {
    PickerDate stored;
    CalendarDate shown;
  };
  // Year 70 opens as 1970 and 49 as 2049, with day and month kept. Year 69 is not taken as 2069 or
  // 1969: the whole date becomes 1 January 2000, the same as for a date of zeros.
  const Case cases[] = {
      {{9, 9, 69}, {2000, 1, 1}},
      {{9, 9, 70}, {1970, 9, 9}},
      {{9, 9, 49}, {2049, 9, 9}},
      {{0, 0, 0}, {2000, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.stored.year});
    const std::string path = dir_ / "years.rpt";
    // The same date is stored at both ends, so putting the ends in order cannot hide a wrong
    // correction of either one.
    ASSERT_TRUE(WriteReportFile(path, ReportFileContents{0, c.stored, c.stored, "A1", "A1"}));
    ASSERT_EQ(OpenReportFile(path, bar_, range_), ReportFileStatus::kOpened);
    EXPECT_EQ(bar_.startPicker(), c.shown);
    EXPECT_EQ(bar_.endPicker(), c.shown);
  }
}

TEST_F(ReportFileTest, FailedWriteLeavesTheFileAsItWas) {
  ChooseExample();
  const std::string path = dir_ / "kept.rpt";
  ASSERT_TRUE(SaveReportFile(path, bar_, range_));
  const Bytes before = test::ReadFile(path);
  // Changes the selection, so that a write which got through despite the error would differ from
  // the bytes kept in before.
  range_.SetSiteRange("C1", "C1");
  {
    // Only the rename fails, once the new content has been written. Pauses still count into
    // pauses_, so the fixture's final check also shows that this failure is reported without a
    // pause.
    platform::ScopedFileSystemHooks failRename(
        platform::FileSystemHooks{nullptr, [this](int) { ++pauses_; },
                                  [](std::string_view step, const std::string&) {
                                    return step == "rename" ? int{platform::kCauseDiskFull} : 0;
                                  }});
    // The failure says why and of which file, as the message a user reads.
    const Status saved = SaveReportFile(path, bar_, range_);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.failure().cause, platform::kCauseDiskFull);
    EXPECT_EQ(saved.failure().path, path);
    EXPECT_EQ(saved.failure().message, CannotWriteMessage(path, platform::kCauseDiskFull));
  }
  EXPECT_EQ(test::ReadFile(path), before);
  const std::string lost = dir_ / "no-such-dir/x.rpt";
  // The hooks above are gone by now, so this failure comes from the file system itself. The cause
  // is compared through WriteFailureOf, which sorts it into the kind of failure, and the path must
  // be the one asked for.
  const Status saved = SaveReportFile(lost, bar_, range_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(WriteFailureOf(saved.failure().cause), WriteFailure::kNoSuchFolder);
  EXPECT_EQ(saved.failure().path, lost);
}

}  // namespace
}  // namespace tallorex
