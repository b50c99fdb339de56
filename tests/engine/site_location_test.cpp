// The site-location edit: the figures' texts and their checks, the one writer of the figures'
// bytes, and the save into the logger database read back through the database's readers, with
// its refusals and the cause of a write that failed.
#include "core/engine/site_location.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

namespace sf = site_fields;
using test::TempDir;

using test::PatternedSiteRecord;
using test::StoredLoggerRecord;

// ASSERT_TRUE works only in a function returning void, and on failure it leaves this helper alone:
// the failure is recorded, but the calling test goes on.
void CreateLoggerDatabase(const std::string& directory, float version,
                          const std::vector<std::pair<std::string, Bytes>>& records = {}) {
  ASSERT_TRUE(test::CreateLoggerDatabase(directory, version, records));
}

// Offsets of the bytes the figures occupy in a logger record.
std::vector<bool> FigureBytes() {
  // One flag per byte of the record. The tests below demand that bytes without a flag stay the
  // same, so a figure added to the writer has to be marked here too, or its bytes count as stray
  // changes.
  std::vector<bool> mask(sf::kRecordSize, false);
  auto mark = [&mask](std::size_t offset, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) mask[offset + i] = true;
  };
  for (std::size_t offset :
       {sf::kReferenceFlow, sf::kAnnualVolume1, sf::kAnnualVolume2, sf::kAnnualVolume3,
        sf::kPropertyCount1, sf::kPropertyCount2, sf::kPropertyCount3, sf::kExceptionalNightUse,
        sf::kNightWindowStart, sf::kNightWindowEnd})
    mark(offset, 4);
  // The kinds are two bytes each, one in every channel block, unlike the four-byte figures above.
  for (std::size_t i = 0; i < kChannelCount; ++i)
    mark(sf::kChannelKind + sf::kChannelBlockSize * i, 2);
  return mask;
}

// ---- Texts and checks ----

TEST(SiteLocationTextsTest, FiguresRoundTripThroughTheirTexts) {
  // The values strain the text form: 0.1 has no exact binary value, 1e-7 is very small, and 1e-40
  // is below the normal range of a float.
  for (const float value : {0.1f, 123456.789f, -2.5f, 1e-7f, 1e-40f, 0.0f}) {
    SCOPED_TRACE(value);
    LocationFigures figures;
    figures.referenceFlow = value;
    figures.annualVolumes = {value, 2 * value, 3 * value};
    figures.exceptionalNightUse = value;
    figures.nightWindowStart = 23 * 3600 + 15 * 60;
    // The seven seconds would be lost if the text held only hours and minutes.
    figures.nightWindowEnd = 5 * 3600 + 7;
    // The same figures serve as the stored ones, so -2.5 passes as a value left unchanged.
    const LocationParse parse = ParseLocationTexts(TextsOfFigures(figures), figures);
    ASSERT_TRUE(parse.figures);
    // Comparing the bits asks for the very same float, where a comparison with a tolerance would
    // hide a text with too few digits.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(parse.figures->referenceFlow),
              std::bit_cast<std::uint32_t>(value));
    EXPECT_TRUE(*parse.figures == figures);
  }
}

// The hour may have one digit but the minutes need two, and blanks around the time are ignored.
// 24:00 is the last time allowed, giving 86400, so 24:01 is refused.
TEST(SiteLocationTextsTest, TimesOfDay) {
  const std::pair<const char*, int> cases[] = {  // -1: refused
      {"00:00", 0},     {"7:30", 27000},  {"01:02:03", 3723}, {"24:00", 86400},
      {" 02:00 ", 7200}, {"24:01", -1},    {"25:00", -1},      {"12:60", -1},
      {"7:5", -1},      {"-1:00", -1},    {"0700", -1},       {"aa:bb", -1},
      {"07:00:", -1},   {"", -1}};
  for (const auto& [text, seconds] : cases) {
    SCOPED_TRACE(text);
    const std::optional<std::int32_t> parsed = ParseTimeOfDay(text);
    // No accepted time is negative, so -1 can stand for a refusal.
    EXPECT_EQ(parsed ? *parsed : -1, seconds);
    if (parsed) {
      EXPECT_EQ(ParseTimeOfDay(TimeOfDayText(*parsed)), parsed);
    }
  }
  // A stored time outside the day shows as a number the check refuses, so it must be corrected.
  for (std::int32_t stored : {-5, 90000}) EXPECT_FALSE(ParseTimeOfDay(TimeOfDayText(stored)));
}

TEST(SiteLocationTextsTest, ValidationRefusesBadInput) {
  struct Case {
    const char* name;
    LocationField field;
    // Index within a group of three for volumes and counts; 0 for fields that stand alone, and the
    // parse has to report the same number.
    int item;
    const char* text;
  };
  const Case cases[] = {
      {"flow letters", LocationField::kReferenceFlow, 0, "abc"},
      {"flow empty", LocationField::kReferenceFlow, 0, ""},
      {"flow two points", LocationField::kReferenceFlow, 0, "1.5.2"},
      {"flow decimal comma", LocationField::kReferenceFlow, 0, "1,5"},
      {"flow not a number", LocationField::kReferenceFlow, 0, "nan"},
      {"flow infinite", LocationField::kReferenceFlow, 0, "inf"},
      {"volume beyond float", LocationField::kAnnualVolume, 1, "1e40"},
      {"count negative", LocationField::kPropertyCount, 2, "-1"},
      {"count fraction", LocationField::kPropertyCount, 0, "1.5"},
      {"count beyond 32 bits", LocationField::kPropertyCount, 1, "99999999999"},
      {"night use words", LocationField::kExceptionalNightUse, 0, "some"},
      // Flows, volumes and counts below zero are no figures of a site.
      {"flow negative", LocationField::kReferenceFlow, 0, "-0.5"},
      {"volume negative", LocationField::kAnnualVolume, 2, "-100"},
      {"night use negative", LocationField::kExceptionalNightUse, 0, "-1e-3"},
      {"count negative fraction", LocationField::kPropertyCount, 0, "-0.5"},
      {"night window end", LocationField::kNightWindowEnd, 0, "24:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LocationFigures original;
    // Starts from texts that belong to the stored figures and spoils just one, so the field and
    // item reported can only come from the case at hand.
    LocationTexts texts = TextsOfFigures(original);
    const auto k = static_cast<std::size_t>(c.item);
    switch (c.field) {
      case LocationField::kReferenceFlow:
        texts.referenceFlow = c.text;
        break;
      case LocationField::kAnnualVolume:
        texts.annualVolumes[k] = c.text;
        break;
      case LocationField::kPropertyCount:
        texts.propertyCounts[k] = c.text;
        break;
      case LocationField::kExceptionalNightUse:
        texts.exceptionalNightUse = c.text;
        break;
      case LocationField::kNightWindowEnd:
        texts.nightWindowEnd = c.text;
        break;
      default:
        // Stops a new table row for a field without a branch here, which would otherwise test
        // unspoiled texts.
        FAIL() << "field without a case";
    }
    const LocationParse parse = ParseLocationTexts(texts, original);
    EXPECT_FALSE(parse.figures);
    EXPECT_EQ(parse.badField, c.field);
    EXPECT_EQ(parse.item, c.item);
  }
}

TEST(SiteLocationTextsTest, ChannelKindsMustBeKnownOrKept) {
  LocationFigures original;
  original.channelKinds[4] = 7;  // a code some other program stored
  LocationTexts texts = TextsOfFigures(original);
  EXPECT_TRUE(ParseLocationTexts(texts, original).figures);
  // Code 3 is refused because channel 3 did not hold it before. Channel 4 still carries its stored
  // 7, yet the parse must name channel 3, so the exception applies to each channel on its own.
  texts.channelKinds[3] = 3;
  const LocationParse parse = ParseLocationTexts(texts, original);
  EXPECT_FALSE(parse.figures);
  EXPECT_EQ(parse.badField, LocationField::kChannelKind);
  EXPECT_EQ(parse.item, 3);
}

// A negative figure another program stored passes while left alone, not once changed.
TEST(SiteLocationTextsTest, StoredNegativeFiguresAreKeptOnlyWhenLeftAlone) {
  LocationFigures original;
  original.annualVolumes[1] = -4.0f;
  original.propertyCounts[2] = -1;
  LocationTexts texts = TextsOfFigures(original);
  EXPECT_TRUE(ParseLocationTexts(texts, original).figures);
  // -3 is nearer to zero than the stored -4 but is a new value, so the exception for stored
  // figures no longer covers it.
  texts.annualVolumes[1] = "-3";
  EXPECT_EQ(ParseLocationTexts(texts, original).badField, LocationField::kAnnualVolume);
  // Goes back to the stored texts, so that the volume changed above cannot be the field reported
  // for the count.
  texts = TextsOfFigures(original);
  texts.propertyCounts[2] = "-2";
  EXPECT_EQ(ParseLocationTexts(texts, original).badField, LocationField::kPropertyCount);
}

TEST(SiteLocationTextsTest, ZeroIsAFigureAndMinusZeroReadsAsZero) {
  const LocationFigures original;
  LocationTexts texts = TextsOfFigures(original);
  texts.referenceFlow = "-0";
  texts.annualVolumes[0] = "0";
  texts.propertyCounts[0] = "0";
  const LocationParse parse = ParseLocationTexts(texts, original);
  ASSERT_TRUE(parse.figures);
  // Needs signbit, since -0.0 and 0.0 compare equal and a comparison would not notice the sign.
  EXPECT_FALSE(std::signbit(parse.figures->referenceFlow));
}

// ---- The figures' bytes ----

TEST(SiteLocationRecordTest, WritingFiguresTouchesOnlyTheirBytes) {
  // The untouched copy is what the bytes outside the figures are compared with at the end.
  const Bytes original = PatternedSiteRecord("ABC1234", 5);
  Bytes record = original;
  LocationFigures figures = FiguresOfRecord(record);
  figures.referenceFlow = 9.5f;
  figures.propertyCounts[1] = 77;
  figures.nightWindowEnd = 6 * 3600;
  // The last channel checks the step between channel blocks at its far end, where a wrong block
  // size would be furthest off.
  figures.channelKinds[15] = 1;
  ASSERT_TRUE(WriteLoggerSiteFigures(record, figures));
  EXPECT_TRUE(FiguresOfRecord(record) == figures);
  const std::vector<bool> mask = FigureBytes();
  for (std::size_t i = 0; i < record.size(); ++i)
    if (!mask[i]) {
      EXPECT_EQ(record[i], original[i]) << i;
    }
  // A record one byte too short is refused as a whole. The filler 0xAB shows that no figure was
  // written, not even one that would have fitted.
  Bytes shortRecord(sf::kRecordSize - 1, 0xAB);
  EXPECT_FALSE(WriteLoggerSiteFigures(shortRecord, figures));
  EXPECT_EQ(shortRecord, Bytes(sf::kRecordSize - 1, 0xAB));
}

// ---- Saving into the logger database ----

TEST(SiteLocationSaveTest, EditedFiguresAreSavedAndReadBack) {
  TempDir dir;
  const std::string data = dir / "DATA";
  const Bytes first = PatternedSiteRecord("ABC0001", 1);
  const Bytes second = PatternedSiteRecord("ABC0002", 2);
  CreateLoggerDatabase(data, 3.10f, {{"ABC0001", first}, {"ABC0002", second}});

  Bytes read;
  // The same database object reads before and after the save, so it must not go on returning the
  // old record.
  const IndexedDatabase database = IndexedDatabase::Logger(data, false);
  ASSERT_EQ(ReadLoggerRecord(database, "ABC0002", read, LoggerRecordDefaults{}), 0);
  LocationTexts texts = TextsOfFigures(FiguresOfRecord(read));
  texts.referenceFlow = "3.5";
  texts.annualVolumes = {"1000", "2000.25", "0"};
  texts.propertyCounts = {"1", "2", "345"};
  texts.exceptionalNightUse = "0.2";
  // The window runs past midnight: its start, 82800, is greater than its end, 18000, and the check
  // accepts that.
  texts.nightWindowStart = "23:00";
  texts.nightWindowEnd = "05:00";
  // Clears the codes that came from the patterned record, so channel 1 can be expected as 0
  // afterwards.
  texts.channelKinds.fill(0);
  texts.channelKinds[2] = 2;
  texts.channelKinds[9] = 1;
  const LocationParse parse = ParseLocationTexts(texts, FiguresOfRecord(read));
  ASSERT_TRUE(parse.figures);

  const Result<Bytes> saved = SaveLocationFigures(data, "ABC0002", *parse.figures);
  ASSERT_TRUE(saved.ok()) << saved.failure().message;
  // A successful save returns the record as it now stands in the database, so a caller can go on
  // with it without reading again.
  EXPECT_EQ(*saved, StoredLoggerRecord(data, "ABC0002"));

  Bytes again;
  ASSERT_EQ(ReadLoggerRecord(database, "ABC0002", again, LoggerRecordDefaults{}), 0);
  const ReportSite site = MakeReportSite(again);
  EXPECT_EQ(site.name, "ABC0002");
  EXPECT_EQ(site.referenceFlow, 3.5f);
  EXPECT_EQ(site.annualVolume2, 2000.25f);
  EXPECT_EQ(site.propertyCount3, 345);
  EXPECT_EQ(site.exceptionalNightUse, 0.2f);
  EXPECT_EQ(site.nightWindowStart, 23 * 3600);
  EXPECT_EQ(site.nightWindowEnd, 5 * 3600);
  EXPECT_EQ(site.channelKinds[2], std::int16_t{2});
  EXPECT_EQ(site.channelKinds[9], std::int16_t{1});
  EXPECT_EQ(site.channelKinds[1], std::int16_t{0});

  // The stored bytes, not the normalised ones read for the editor, are kept.
  const std::vector<bool> mask = FigureBytes();
  for (std::size_t i = 0; i < saved->size(); ++i)
    if (!mask[i]) {
      EXPECT_EQ((*saved)[i], second[i]) << i;
    }
  // The neighbouring record has to stay the same in every byte, figures included.
  EXPECT_EQ(StoredLoggerRecord(data, "ABC0001"), first);
}

// Each refusal writes nothing and says why, naming the data directory.
TEST(SiteLocationSaveTest, RefusalsWriteNothingAndSayWhy) {
  struct Case {
    const char* setup;
    int cause;
  };
  const Case cases[] = {
      {"unknown", platform::kCauseFileNotFound},
      {"none", platform::kCauseFileNotFound},
      {"older", platform::kCauseInvalidFile},
      {"short", platform::kCauseInvalidFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    TempDir dir;
    const std::string data = dir / "DATA";
    const std::string setup = c.setup;
    // The setup called none has no branch: no database is created at all, and it is refused with
    // the same cause as a site the database does not hold.
    if (setup == "unknown") CreateLoggerDatabase(data, 3.10f, {{"OTHER01", PatternedSiteRecord("O", 1)}});
    if (setup == "older") CreateLoggerDatabase(data, 2.10f, {{"ABC0001", Bytes(1840, 1)}});
    // The version is the one used by the save that succeeds above, so here the refusal is due to
    // the record.
    if (setup == "short") CreateLoggerDatabase(data, 3.10f, {{"ABC0001", Bytes(6000, 1)}});
    const Result<Bytes> saved = SaveLocationFigures(data, "ABC0001", LocationFigures{});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().cause, c.cause);
    EXPECT_EQ(saved.failure().path, data);
    EXPECT_FALSE(saved.failure().message.empty());
    // The older record is read back because it exists under the requested name and is the one a
    // careless save could overwrite.
    if (setup == "older") {
      EXPECT_EQ(StoredLoggerRecord(data, "ABC0001"), Bytes(1840, 1));
    }
  }
}

TEST(SiteLocationSaveTest, FailedWriteKeepsItsCauseAndTheRecord) {
  TempDir dir;
  const std::string data = dir / "DATA";
  const Bytes record = PatternedSiteRecord("ABC0001", 4);
  CreateLoggerDatabase(data, 3.10f, {{"ABC0001", record}});
  LocationFigures figures = FiguresOfRecord(record);
  figures.referenceFlow = 8.0f;
  platform::FileSystemHooks hooks;
  hooks.beforeWriteStep = [](std::string_view step, const std::string&) {
    // A value other than 0 makes the step fail with that cause, while 0 lets it run. Only the
    // rename fails, so the steps before it take place.
    return step == "rename" ? platform::kCauseAccessDenied : 0;
  };
  // Declared outside the block, so the result outlives the hooks. They end with the block, and the
  // record is then read back without them.
  Result<Bytes> saved = Failure{};
  {
    platform::ScopedFileSystemHooks scoped(hooks);
    saved = SaveLocationFigures(data, "ABC0001", figures);
  }
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.failure().cause, platform::kCauseAccessDenied);
  // The failure names the data directory, not the file whose rename failed.
  EXPECT_EQ(saved.failure().path, data);
  EXPECT_EQ(StoredLoggerRecord(data, "ABC0001"), record);
}

}  // namespace
}  // namespace tallorex
