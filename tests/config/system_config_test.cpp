/*
 * Checks how a SystemConfig gets its values from defaults, the records of zentar.cfg, repairs for
 * missing records, a redirect and the detected date style, and how the logon path goes back into
 * that file. Most tests write a file with ConfigFileBuilder into a temporary current directory,
 * call Load with a shared set of English words, and compare the record by bytes or accessors. A
 * damaged file must leave the same record as no file. Clock, time zone and locale are pinned,
 * since results depend on them. The Persian calendar switch is process-wide, so tests that expect
 * it on reset it.
 */
#include "core/config/system_config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <random>

#include "core/config/config_file_builder.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/tagged_record_file.h"
#include "core/platform/file_system.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;
namespace L = config_layout;
using test::ScopedCurrentDirectory;
using test::ScopedEnv;
using test::TempDir;

// Loads the words once for the whole run and never frees them, so no test can meet them half
// destroyed at exit. Since they are shared and const, a test that needs another word builds a
// WordFile of its own.
const WordFile& EnglishWords() {
  static const WordFile* words = [] {
    auto* w = new WordFile(std::string(TALLOREX_WORDS_DIR));
    w->SetProgramDirectory("");
    w->LoadWordFiles(kTallorexWordSets);
    return w;
  }();
  return *words;
}

// Byte i is seed + 7 * i, cut to 8 bits: Pattern(3, 1) gives 1, 8, 15. Different seeds keep
// records apart, and a shifted copy shows up because neighbouring bytes differ.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// std::span has no comparison operator, so the bytes are copied into a type that has one.
Bytes ToBytes(std::span<const std::uint8_t> span) {
  return Bytes(span.begin(), span.end());
}

// Each test runs in a fresh installation directory, on UTC and the "C" locale unless it says
// otherwise.
class SystemConfigTest : public ::testing::Test {
 protected:
  std::string Data() const { return dir_ / "DATA"; }
  std::string CfgPath() const { return dir_ / "zentar.cfg"; }

  // The order of these members matters. The folder is made first because the next member moves
  // into it, and it is destroyed last, after the current directory object and the environment
  // settings.
  TempDir dir_;
  ScopedCurrentDirectory cwd_{dir_.path()};
  ScopedEnv tz_{"TZ", "UTC0"};
  ScopedEnv lcAll_{"LC_ALL", "C"};
};

// ---- Date style detection ----

struct StyleCase {
  const char* text;
  DateStyle style;
};

class DateStyleFromTextTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(DateStyleFromTextTest, DecidesFromItemPositions) {
  EXPECT_EQ(DateStyleFromText(GetParam().text), GetParam().style) << GetParam().text;
}

// The sample date is 30 October 2011, so day, month and short year are the different numbers 30,
// 10 and 11 and their order gives the style. A four-digit year selects the long form. A month
// written as a name leaves no 10 to find, and those two cases come out as month first. Empty text
// gives day, month and short year.
INSTANTIATE_TEST_SUITE_P(Texts, DateStyleFromTextTest,
                         ::testing::Values(StyleCase{"30/10/2011", DateStyle::kDayMonthYear},
                                           StyleCase{"10/30/11", DateStyle::kMonthDayShortYear},
                                           StyleCase{"2011-10-30", DateStyle::kYearMonthDay},
                                           StyleCase{"30-Oct-11", DateStyle::kMonthDayShortYear},
                                           StyleCase{"30-Oct-2011", DateStyle::kMonthDayYear},
                                           StyleCase{"11/10/30", DateStyle::kShortYearMonthDay},
                                           StyleCase{"30/10/11", DateStyle::kDayMonthShortYear},
                                           StyleCase{"30.10.2011", DateStyle::kDayMonthYear},
                                           StyleCase{"10/30/2011", DateStyle::kMonthDayYear},
                                           StyleCase{"2011/10/30", DateStyle::kYearMonthDay},
                                           StyleCase{"", DateStyle::kDayMonthShortYear}));

TEST_F(SystemConfigTest, DetectionUsesLcTimeWithoutChangingTheProcessLocale) {
  // Passing a null pointer only asks for the locale. The answer is copied into a string because a
  // later setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ScopedEnv time("LC_TIME", "C");
  EXPECT_EQ(ShortDateSampleText(), "10/30/11");
  EXPECT_EQ(DetectDateStyle(), DateStyle::kMonthDayShortYear);
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

TEST_F(SystemConfigTest, UnknownLocaleFallsBackToC) {
  // A locale name the system does not know must not leave the sample empty; it reads as under "C".
  ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
  EXPECT_EQ(ShortDateSampleText(), "10/30/11");
}

TEST_F(SystemConfigTest, StoredStyleNeverSurvivesTheDetection) {
  // The style byte in the file is replaced by what the date sample shows on each load. A stored 1
  // gives way to the injected sample here, and a stored 3 to the "C" locale's own sample below.
  ConfigFileBuilder().DateStyleByte(1).Write(dir_.path());
  SystemConfig config({.clock = {}, .dateSample = [] { return std::string("30/10/2011"); }});
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.dateStyle(), DateStyle::kDayMonthYear);
  EXPECT_EQ(config.DateFormat(), "%d/%m/%Y");

  ConfigFileBuilder().DateStyleByte(3).Write(dir_.path());
  SystemConfig system;  // the "C" locale shows 10/30/11
  ASSERT_TRUE(system.Load(EnglishWords()));
  EXPECT_EQ(system.dateStyle(), DateStyle::kMonthDayShortYear);
  EXPECT_EQ(system.DateFormat(), "%m/%d/%y");
}

TEST_F(SystemConfigTest, DateFormatFollowsTheStyle) {
  const std::pair<const char*, const char*> cases[] = {
      {"30/10/11", "%d/%m/%y"},   {"10/30/11", "%m/%d/%y"},   {"11/10/30", "%y/%m/%d"},
      {"30/10/2011", "%d/%m/%Y"}, {"10/30/2011", "%m/%d/%Y"}, {"2011/10/30", "%Y/%m/%d"}};
  for (const auto& [text, format] : cases) {
    SystemConfig config({.clock = {}, .dateSample = [t = text] { return std::string(t); }});
    // The result is ignored because no file exists here. Load then returns false, but the date
    // style is detected all the same.
    config.Load(EnglishWords());
    EXPECT_EQ(config.DateFormat(), format) << text;
  }
}

// ---- Defaults ----

TEST_F(SystemConfigTest, MissingFileLeavesEveryDefault) {
  SystemConfig config;
  // False only says that no file was read; the record is filled with defaults and ready for use.
  EXPECT_FALSE(config.Load(EnglishWords()));
  EXPECT_FALSE(config.loaded());
  const ConfigurationRecord& r = config.Record();
  EXPECT_EQ(config.StartDirectory(), fs::current_path().string());
  EXPECT_EQ(config.DataDirectory(), fs::current_path().string() + "/DATA");
  EXPECT_EQ(config.SystemFilesDirectory(), config.StartDirectory());
  EXPECT_EQ(r.systemFilesDirectory(), config.StartDirectory());
  EXPECT_EQ(r.volumeUnit(), 0);
  EXPECT_EQ(config.UnitScale(), 100.0);
  EXPECT_EQ(r.persianCalendar(), 0);
  EXPECT_EQ(r.siteByte60Default(), 4);
  EXPECT_EQ(r.RecordBytes(1)[0], 0);
  EXPECT_EQ(r.defaultLoggerType(), 56);
  EXPECT_EQ(r.defaultSiteText(), EnglishWords().GetItem(55));
  EXPECT_EQ(r.fixedDaylightOffset(), 0);
  EXPECT_EQ(r.logonPath(), "");
  EXPECT_EQ(r.dataFileFamilies(), 1);
  EXPECT_EQ(ToBytes(r.RecordBytes(64)), Bytes(24, 0));
  EXPECT_EQ(r.defaultLetters(), (std::array<std::uint8_t, 2>{'A', 'W'}));
  EXPECT_EQ(r.RecordBytes(98)[0], 1);
  EXPECT_EQ(r.shortSplash(), 0);
  EXPECT_EQ(r.daylightTableOn(), 0);
  EXPECT_EQ(ToBytes(r.RecordBytes(18)), Bytes(54, 1));
  EXPECT_EQ(ToBytes(r.RecordBytes(127)), Bytes(50, 1));
  EXPECT_EQ(r.RecordBytes(132)[0], 128);
  EXPECT_EQ(ToBytes(r.RecordBytes(2)), (Bytes{1, 0}));
  EXPECT_EQ(ToBytes(r.RecordBytes(46)), (Bytes{2, 3}));

  // Three parts of this 496-byte stretch are not zero: the copy of the data directory at 325 to
  // 453 (128 characters and a NUL), three bytes of 1 at 456 to 458, and a 32-bit number at 492.
  // The loop checks the bytes around the copy and the number, which have their own checks after
  // it.
  std::span<const std::uint8_t> redirect = r.RecordBytes(99);
  for (std::size_t i = 0; i < redirect.size(); ++i) {
    const bool dataCopy = i >= 325 && i <= 453;
    const bool count = i >= 492 && i <= 495;
    const bool one = i >= 456 && i <= 458;
    if (!dataCopy && !count) {
      EXPECT_EQ(redirect[i], one ? 1 : 0) << i;
    }
  }
  EXPECT_EQ(ReadI32LE(redirect.data() + 492), 21);
  EXPECT_EQ(r.redirectDataCopy(), config.DataDirectory());

  EXPECT_EQ(r.exportPath(0), config.DataDirectory() + "/ASCII");
  EXPECT_EQ(r.exportPath(10), config.DataDirectory() + "/DailySummary");
  EXPECT_EQ(r.mapsDirectory(), config.DataDirectory() + "/Maps");
  // The repairs of a missing file copy defaults into their successors.
  EXPECT_EQ(ToBytes(r.RecordBytes(52)), ToBytes(r.RecordBytes(1)));
  EXPECT_EQ(ToBytes(r.RecordBytes(54)), ToBytes(r.RecordBytes(46)));
  EXPECT_EQ(ToBytes(r.RecordBytes(84)), ToBytes(r.RecordBytes(72)));

  // The table is built here by the same function, so the check holds in whatever zone the test
  // runs; only the entries in use are compared.
  const DaylightTable table = BuildDaylightTable();
  for (std::size_t k = 0; k < L::kDaylightEntriesUsed; ++k)
    EXPECT_EQ(r.daylightEntry(k), table.entries[k]) << k;

  // The next lines read the first and the last label, so an empty list has to stop the test here.
  ASSERT_EQ(config.portCount(), 32);
  EXPECT_EQ(config.PortLabels().front(), "COM1");
  EXPECT_EQ(config.PortLabels().back(), "COM32");
  EXPECT_EQ(config.FirstPartLength(), 4);
  EXPECT_EQ(config.SecondPartLength(), 3);
  // No database exists in this folder. The version then stays at -100 and the part lengths above
  // keep their defaults of 4 and 3.
  EXPECT_EQ(config.databaseVersion(), -100);
  EXPECT_EQ(config.supportedDatabaseVersion(), 310);
  EXPECT_EQ(config.ZoneDatabaseName(), "zonedb");
  EXPECT_EQ(config.LoggerDatabaseName(), "loggerdb");
}

TEST_F(SystemConfigTest, DefaultSiteTextIsCutToItsField) {
  // A separate set of words, because storing an item would change the shared one for the tests
  // that follow.
  WordFile words(std::string(TALLOREX_WORDS_DIR));
  words.SetProgramDirectory("");
  words.LoadWordFiles(kTallorexWordSets);
  words.StoreItem("A default site text far longer than nineteen", 55);
  SystemConfig config;
  config.Load(words);
  // Nineteen characters remain: the field has 20 bytes and the last one is kept for the NUL.
  EXPECT_EQ(config.Record().defaultSiteText(), "A default site text");
}

TEST_F(SystemConfigTest, DataDirectoryDefaultFollowsTheCurrentDirectoryLimit) {
  const std::string here = fs::current_path().string();
  const std::size_t base = here.size() + 1;
  struct Case {
    std::size_t length;  // of the current directory
    bool whole;
  };
  // Two limits meet here. The directory with "/DATA" is cut to 128 characters: 122 + 5 = 127 fits,
  // while 127 + 5 = 132 loses all of "/DATA" but the slash. From 128 characters on the current
  // directory itself no longer fits and only "/DATA" is left.
  for (Case c : {Case{122, true}, Case{127, true}, Case{128, false}, Case{200, false}}) {
    // Keeps the unsigned subtraction below from wrapping round and leaves at least one "d" for the
    // folder name.
    ASSERT_GT(c.length, base);
    const std::string current = here + "/" + std::string(c.length - base, 'd');
    ASSERT_EQ(current.size(), c.length);
    fs::create_directories(current);
    // Lasts for one turn of the loop; the next folder is built from the absolute path in "here",
    // not from this one.
    ScopedCurrentDirectory inside(current);
    SystemConfig config;
    config.Load(EnglishWords());
    SCOPED_TRACE(c.length);
    if (c.whole)
      EXPECT_EQ(config.DataDirectory(), (current + "/DATA").substr(0, 128));
    else
      EXPECT_EQ(config.DataDirectory(), "/DATA");
    // The start directory names the installation and is kept whole.
    EXPECT_EQ(config.StartDirectory(), current);
  }
}

// ---- Reading the file ----

TEST_F(SystemConfigTest, WrittenFieldsLoadAndSurviveStoringTheLogonPath) {
  // Each value differs from its default, so a field that was not read cannot pass by chance.
  const std::string systemFiles = dir_ / "system";
  ConfigFileBuilder builder;
  builder.DataDirectory(Data())
      .VolumeUnit(2)
      .TimeOffsetCode(-3)
      .DataFileFamilies(0x0B)
      .SystemFilesDirectory(systemFiles)
      .DaylightTableOn(false)
      .FixedDaylightOffset(-1800)
      .ShortSplash(1)
      .PersianCalendar(1)
      .LogonPath("/srv/logon/old/place")
      .DefaultLoggerType(61)
      .DefaultSiteText("Pump house")
      .SiteByte60Default(9)
      .DefaultLetters('B', 'Q');
  ASSERT_TRUE(builder.Write(dir_.path()));

  // Used three times: on the loaded file, on the same object after storing a new logon path, and
  // on a second object that reads the stored file. Only the logon path may differ between them.
  auto check = [&](const SystemConfig& config, const std::string& logon) {
    const ConfigurationRecord& r = config.Record();
    EXPECT_TRUE(config.loaded());
    EXPECT_EQ(config.DataDirectory(), Data());
    EXPECT_EQ(r.volumeUnit(), 2);
    EXPECT_EQ(config.UnitScale(), 4.0);
    EXPECT_EQ(r.timeOffsetCode(), -3);
    // An odd code gives whole hours less one interval: -3 / 2 is -1 hour, or -3600, and one
    // interval of 900 back gives -2700.
    EXPECT_EQ(config.TimeOffsetShift(900), -2700);
    EXPECT_EQ(r.dataFileFamilies(), 0x0B);
    EXPECT_EQ(config.SystemFilesDirectory(), systemFiles);
    EXPECT_EQ(r.daylightTableOn(), 0);
    EXPECT_EQ(r.fixedDaylightOffset(), -1800);
    EXPECT_EQ(config.DaylightOffset(), -1800);
    EXPECT_EQ(r.shortSplash(), 1);
    EXPECT_EQ(r.persianCalendar(), 1);
    EXPECT_TRUE(IsPersianCalendarEnabled());
    EXPECT_EQ(r.logonPath(), logon);
    EXPECT_EQ(r.defaultLoggerType(), 61);
    EXPECT_EQ(r.defaultSiteText(), "Pump house");
    EXPECT_EQ(r.siteByte60Default(), 9);
    EXPECT_EQ(r.defaultLetters(), (std::array<std::uint8_t, 2>{'B', 'Q'}));
  };
  {
    SystemConfig config;
    ASSERT_TRUE(config.Load(EnglishWords()));
    check(config, "/srv/logon/old/place");
    ASSERT_TRUE(config.StoreLogonPath("/srv/new"));
    check(config, "/srv/new");
  }
  SystemConfig again;
  ASSERT_TRUE(again.Load(EnglishWords()));
  check(again, "/srv/new");
  // Stored in place, exactly as the builder writes the same change.
  EXPECT_EQ(test::ReadFile(CfgPath()), builder.LogonPath("/srv/new").Image());
  // Loading switched the calendar on for the whole process, and later tests expect it off.
  DisablePersianCalendar();
}

TEST_F(SystemConfigTest, EveryRecordRoundTripsAtItsCapacity) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  ConfigurationRecord original;
  for (std::uint8_t& b : original.Block().first(L::kUsedSize))
    b = static_cast<std::uint8_t>(random());
  original.RecordBytes(99)[0] = 0;  // no redirect
  // A random 1 here would turn on the process-wide calendar for the tests that follow.
  original.SetPersianCalendar(0);
  // Detection overwrites this byte. 1 is the style that the "C" locale's 10/30/11 gives, so the
  // byte comes back as written and the records can be compared whole.
  original.SetDateStyle(1);
  ASSERT_TRUE(ConfigFileBuilder(original).Write(dir_.path()));

  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  ConfigurationRecord expected = original;
  // The one change that loading makes to a complete file: the data directory as read is copied
  // into the redirect record.
  expected.SetRedirectDataCopy(original.dataDirectory());
  // The comparison of whole records decides; the loop after it then names the record that differs.
  EXPECT_TRUE(config.Record() == expected);
  for (int n = 0; n < L::kRecordCount; ++n)
    EXPECT_EQ(ToBytes(config.Record().RecordBytes(n)), ToBytes(expected.RecordBytes(n))) << n;
}

struct FaultCase {
  const char* name;
  // Spoils the freshly written file at this path in one way.
  std::function<void(const std::string& path)> damage;
};

TEST_F(SystemConfigTest, DamagedFilesLeaveEveryDefault) {
  // Loaded while the folder has no file yet, so it holds the pure defaults.
  SystemConfig reference;
  reference.Load(EnglishWords());
  // The first four bytes are the checksum, so flipping byte 0 breaks the stored sum and flipping
  // byte 60 breaks the data it covers. Both must be noticed.
  const FaultCase faults[] = {
      {"missing", [](const std::string& path) { fs::remove(path); }},
      {"empty", [](const std::string& path) { test::Truncate(path, 0); }},
      {"four bytes", [](const std::string& path) { test::Truncate(path, 4); }},
      {"cut short", [](const std::string& path) { test::Truncate(path, 200); }},
      {"checksum", [](const std::string& path) { test::FlipByte(path, 0); }},
      {"payload byte", [](const std::string& path) { test::FlipByte(path, 60); }},
  };
  for (const FaultCase& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Writes the file anew for each fault, with values unlike the defaults, so that a record taken
    // over before the damage was noticed would show.
    ConfigFileBuilder()
        .DataDirectory("/elsewhere")
        .VolumeUnit(1)
        .LogonPath("/logon")
        .TimeOffsetCode(5)
        .Write(dir_.path());
    fault.damage(CfgPath());
    SystemConfig config;
    EXPECT_FALSE(config.Load(EnglishWords()));
    // Comparing the whole record shows that a refused file leaves nothing behind, not even from
    // records that stood before the damaged place.
    EXPECT_TRUE(config.Record() == reference.Record());
  }
}

TEST_F(SystemConfigTest, EveryTruncationOfTheFileIsRefused) {
  ConfigFileBuilder().DataDirectory("/elsewhere").LogonPath("/logon").Write(dir_.path());
  const Bytes whole = test::ReadFile(CfgPath());
  SystemConfig reference;
  // The defaults are read from a folder that does not exist through the same function as below,
  // not through Load, so both records are at the same stage when compared.
  reference.ReadConfigurationFile(std::string("/nonexistent"));
  // Stops one byte short of the whole file, which would be accepted.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    test::WriteFile(CfgPath(), Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    SystemConfig config;
    EXPECT_FALSE(config.ReadConfigurationFile()) << length;
    EXPECT_TRUE(config.Record() == reference.Record()) << length;
  }
}

TEST_F(SystemConfigTest, RecordsLongerThanTheirFieldKeepTheDefault) {
  ConfigFileBuilder builder;
  // Each of the four is one byte longer than its field: 150, 1, 258 and 20 bytes. Such a record is
  // skipped, not cut, and the rest of the file is still read.
  builder.RawRecord(0, Bytes(151, 'x'))
      .RawRecord(19, Bytes{7, 7})
      .RawRecord(40, Bytes(259, 'p'))
      .RawRecord(22, Bytes(21, 's'))
      .VolumeUnit(0)  // record 0 chosen as well: the fitting copy wins
      .DataDirectory("/fits");
  ASSERT_TRUE(builder.Write(dir_.path()));
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DataDirectory(), "/fits");
  // The two-byte record 19 was not taken, so the logger type is still the default 56 and not 7.
  EXPECT_EQ(config.Record().defaultLoggerType(), 56);
  EXPECT_EQ(config.Record().logonPath(), "");
  EXPECT_EQ(config.Record().defaultSiteText(), EnglishWords().GetItem(55).substr(0, 19));
}

TEST_F(SystemConfigTest, TextsWithoutNulStayInsideTheirField) {
  // Fills the fields to their last byte without a NUL. The texts must then end one byte before the
  // end of their field, so 20 bytes give 19 characters and 258 give 257, and the data directory
  // stops at its 128 characters without running into the bytes behind it.
  Bytes general(150, 'x');
  general[0] = 0;
  ConfigFileBuilder()
      .RawRecord(0, general)
      .RawRecord(22, Bytes(20, 's'))
      .RawRecord(40, Bytes(258, 'p'))
      .Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DataDirectory(), std::string(128, 'x'));
  EXPECT_EQ(config.Record().defaultSiteText(), std::string(19, 's'));
  EXPECT_EQ(config.Record().logonPath(), std::string(257, 'p'));
}

TEST_F(SystemConfigTest, OldExportRecordStoredLaterWins) {
  const Bytes entry = Pattern(334, 1);
  const Bytes old = Pattern(129, 100);
  // Record 11 has 129 bytes and fills the start of the 334-byte record 69. Records take effect in
  // the order of the file: stored last, the old one replaces the first 129 bytes and leaves the
  // rest; stored first, it is covered completely.
  for (bool oldLast : {false, true}) {
    ConfigFileBuilder builder;
    if (oldLast)
      builder.RawRecord(69, entry).RawRecord(11, old);
    else
      builder.RawRecord(11, old).RawRecord(69, entry);
    builder.Write(dir_.path());
    SystemConfig config;
    ASSERT_TRUE(config.Load(EnglishWords()));
    Bytes expected = entry;
    if (oldLast) std::copy(old.begin(), old.end(), expected.begin());
    EXPECT_EQ(ToBytes(config.Record().RecordBytes(69)), expected) << oldLast;
  }
}

TEST_F(SystemConfigTest, OldChannelLayoutIsTakenWhenTheNewRecordsAreMissing) {
  ConfigFileBuilder builder;
  // Four old records become the first four entries of one new record. Records 3 to 6 go to 36 and
  // 27 to 30 to 37, three bytes each, and 7 to 10 go to 38 with 42 bytes each. The record number
  // is the seed, so a swapped entry would be seen.
  for (int n = 3; n <= 6; ++n)
    builder.RawRecord(static_cast<std::uint8_t>(n), Pattern(3, static_cast<std::uint8_t>(n)));
  for (int n = 27; n <= 30; ++n)
    builder.RawRecord(static_cast<std::uint8_t>(n), Pattern(3, static_cast<std::uint8_t>(n)));
  // Bytes 39-41 of each entry: {39, 40, 41} before the repair.
  const std::array<std::array<std::uint8_t, 3>, 4> tails{
      {{5, 7, 2}, {0, 0, 1}, {1, 1, 0}, {9, 255, 255}}};
  // The pattern fills the first 39 bytes, and the last three are set by hand because the repair
  // looks at those.
  for (int n = 7; n <= 10; ++n) {
    Bytes entry = Pattern(42, static_cast<std::uint8_t>(n));
    std::copy(tails[static_cast<std::size_t>(n - 7)].begin(),
              tails[static_cast<std::size_t>(n - 7)].end(), entry.begin() + 39);
    builder.RawRecord(static_cast<std::uint8_t>(n), entry);
  }
  ASSERT_TRUE(builder.Write(dir_.path()));
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  const ConfigurationRecord& r = config.Record();
  for (std::size_t k = 0; k < 4; ++k) {
    const auto n = static_cast<std::uint8_t>(3 + k);
    EXPECT_EQ(ToBytes(r.RecordBytes(36).subspan(3 * k, 3)), Pattern(3, n));
    EXPECT_EQ(ToBytes(r.RecordBytes(37).subspan(3 * k, 3)),
              Pattern(3, static_cast<std::uint8_t>(27 + k)));
    // Entry k starts at 42 * k, so record 9, the third of the four, is found at byte 84.
    std::span<const std::uint8_t> entry = r.RecordBytes(38).subspan(42 * k, 42);
    EXPECT_EQ(ToBytes(entry.first(39)), Pattern(39, static_cast<std::uint8_t>(7 + k)));
  }
  // Of the four tails only {0, 0, 1} is kept. The other three, {1, 1, 0} among them, are replaced
  // by {0, 1, 0}.
  const std::array<std::array<std::uint8_t, 3>, 4> repaired{
      {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}}};
  for (std::size_t k = 0; k < 4; ++k) {
    std::span<const std::uint8_t> entry = r.RecordBytes(38).subspan(42 * k + 39, 3);
    EXPECT_EQ(ToBytes(entry), Bytes(repaired[k].begin(), repaired[k].end())) << k;
  }
}

TEST_F(SystemConfigTest, OldChannelLayoutIsIgnoredWhenANewRecordIsThere) {
  ConfigFileBuilder builder;
  // One new record is enough to shut out the old layout. Record 3 would have filled the start of
  // 36, which stays zero instead, so old and new entries are never mixed.
  builder.RawRecord(3, Bytes{9, 9, 9}).RawRecord(37, Pattern(96, 50));
  ASSERT_TRUE(builder.Write(dir_.path()));
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(ToBytes(config.Record().RecordBytes(36)), Bytes(96, 0));
  EXPECT_EQ(ToBytes(config.Record().RecordBytes(37)), Pattern(96, 50));
}

TEST_F(SystemConfigTest, MissingRecordsAreRepairedFromTheirSources) {
  ConfigFileBuilder builder;
  // Records 1, 2 and 46 are the sources of 52, 53 and 54. Since 53 is in the file, its own bytes
  // must win over those of record 2.
  builder.DataDirectory(Data())
      .RawRecord(1, Bytes{3, 8})
      .RawRecord(2, Bytes{5, 6})
      .RawRecord(46, Bytes{7, 9})
      .RawRecord(53, Bytes{1, 1});  // present: kept
  // Sources of the missing records 82, 83, 85 and 86; record 70 serves both 83 and 86. Record 72
  // would fill 84, but that one is present.
  for (int n : {69, 70, 72, 77})
    builder.RawRecord(static_cast<std::uint8_t>(n), Pattern(334, static_cast<std::uint8_t>(n)));
  builder.RawRecord(84, Pattern(334, 200));  // present: kept
  Bytes r63(701, 0);
  // Two values of record 63 are widened to 32 bits at the start of record 109. 0xF7 has its top
  // bit set and has to arrive as 247, not as a negative number.
  r63[452] = 0xF7;
  r63[454] = 12;
  builder.RawRecord(63, r63);
  ASSERT_TRUE(builder.Write(dir_.path()));

  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  const ConfigurationRecord& r = config.Record();
  EXPECT_EQ(ToBytes(r.RecordBytes(52)), (Bytes{3, 8}));
  EXPECT_EQ(ToBytes(r.RecordBytes(53)), (Bytes{1, 1}));
  EXPECT_EQ(ToBytes(r.RecordBytes(54)), (Bytes{7, 9}));
  EXPECT_EQ(ToBytes(r.RecordBytes(82)), Pattern(334, 69));
  EXPECT_EQ(ToBytes(r.RecordBytes(83)), Pattern(334, 70));
  EXPECT_EQ(ToBytes(r.RecordBytes(84)), Pattern(334, 200));
  EXPECT_EQ(ToBytes(r.RecordBytes(85)), Pattern(334, 77));
  EXPECT_EQ(ToBytes(r.RecordBytes(86)), Pattern(334, 70));
  EXPECT_EQ(ReadI32LE(r.RecordBytes(109).data()), 0xF7);
  EXPECT_EQ(ReadI32LE(r.RecordBytes(109).data() + 4), 12);
  // With no maps record in the file, the directory is made from the data directory that was read,
  // not from the default one.
  EXPECT_EQ(r.mapsDirectory(), Data() + "/Maps");
}

TEST_F(SystemConfigTest, PresentRepairTargetsAreKept) {
  Bytes r109 = Pattern(72, 3);
  // Three bytes are enough for record 111: a record shorter than its field is taken, and its NUL
  // ends the text.
  ConfigFileBuilder().RawRecord(109, r109).RawRecord(111, Bytes{'/', 'm', 0}).Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(ToBytes(config.Record().RecordBytes(109)), r109);
  EXPECT_EQ(config.Record().mapsDirectory(), "/m");
}

// ---- Redirect ----

TEST_F(SystemConfigTest, RedirectBuildsTheDataDirectoryBelowTheStartDirectory) {
  ConfigFileBuilder()
      .DataDirectory("/as/read")
      .Redirect("North Area 2", "Zone", "-2024")
      .Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  // Blanks in the name become underscores, and the two other parts are joined without anything
  // between them: start directory, "North_Area_2", then "Zone" and "-2024".
  EXPECT_EQ(config.DataDirectory(), fs::current_path().string() + "/North_Area_2/Zone-2024");
  // The directory from the file is not lost: the redirect record keeps it, and the name keeps its
  // blanks.
  EXPECT_EQ(config.Record().redirectDataCopy(), "/as/read");
  EXPECT_EQ(config.Record().redirectName(), "North Area 2");
}

TEST_F(SystemConfigTest, RedirectOnlyForFlagOne) {
  ConfigFileBuilder builder;
  builder.DataDirectory("/as/read").Redirect("North", "Zone", "");
  // The first byte of record 99 switches the redirect. Any value but 1 leaves it off, so 2 does
  // not count as "on" although the names are filled in.
  builder.record().RecordBytes(99)[0] = 2;
  builder.Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DataDirectory(), "/as/read");
}

TEST_F(SystemConfigTest, LongRedirectIsCutToTheField) {
  ConfigFileBuilder().Redirect(std::string(200, 'n'), "f", "s").Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  // The name alone is longer than the field, so the cut falls inside it and the last folder drops
  // off. The result keeps the 128 characters a data directory can have.
  EXPECT_EQ(config.DataDirectory(),
            (config.StartDirectory() + "/" + std::string(200, 'n')).substr(0, 128));
}

// ---- Logon path ----

TEST_F(SystemConfigTest, StoringTouchesOnlyRecordFortyOfAFullFile) {
  ConfigurationRecord full;
  std::mt19937 random(11);
  for (std::uint8_t& b : full.Block().first(L::kUsedSize)) b = static_cast<std::uint8_t>(random());
  // A random 1 would turn the redirect on.
  full.RecordBytes(99)[0] = 0;
  ASSERT_TRUE(ConfigFileBuilder(full).Write(dir_.path()));
  const Bytes before = test::ReadFile(CfgPath());
  std::optional<ByteSpan> logon = TaggedRecordFile::FindPayload(before, L::kTag, 40);
  ASSERT_TRUE(logon.has_value());
  // Offset of the record's payload in the file, taken before the change; it stays valid because
  // storing in place must not move anything.
  const std::size_t from = static_cast<std::size_t>(logon->data() - before.data());

  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  ASSERT_TRUE(config.StoreLogonPath("/home/engineer/logon"));
  const Bytes after = test::ReadFile(CfgPath());
  // Has to hold before the loop, which reads both files with one index.
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) {
      // Only the checksum in the first four bytes and the 258 bytes of the path may change.
      // Another changed byte would mean that the file was built anew from the loaded record.
      EXPECT_TRUE(i < 4 || (i >= from && i < from + 258)) << i;
    }
  EXPECT_EQ(TaggedRecordFile::Verify(after), VerifyResult::Valid);
  EXPECT_EQ(ReadFixedText(after.data() + from, 258), "/home/engineer/logon");
}

TEST_F(SystemConfigTest, UnchangedLogonPathLeavesTheFileAlone) {
  ConfigFileBuilder().LogonPath("/logon/here").VolumeUnit(1).Write(dir_.path());
  // Far enough back that a new write could not leave the same time by chance.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(CfgPath(), old);
  const Bytes before = test::ReadFile(CfgPath());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));

  int steps = 0;
  platform::FileSystemHooks hooks;
  // Counts the steps of a write; returning 0 lets each step go on. The hooks are set after the
  // builder and Load have finished, so only StoreLogonPath is counted.
  hooks.beforeWriteStep = [&steps](std::string_view, const std::string&) {
    ++steps;
    return 0;
  };
  platform::ScopedFileSystemHooks scoped(hooks);
  EXPECT_TRUE(config.StoreLogonPath("/logon/here"));
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(test::ReadFile(CfgPath()), before);
  EXPECT_EQ(fs::last_write_time(CfgPath()), old);
}

TEST_F(SystemConfigTest, FailedLogonWriteLeavesTheOldFileWhole) {
  ConfigFileBuilder().LogonPath("/old").Write(dir_.path());
  const Bytes before = test::ReadFile(CfgPath());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  platform::FileSystemHooks hooks;
  hooks.beforeWriteStep = [](std::string_view step, const std::string&) {
    // Only the rename fails, the step in which the finished new file would take the old one's
    // place. What was written before it must not have touched the old file.
    return step == "rename" ? platform::kCauseDiskFull : 0;
  };
  platform::ScopedFileSystemHooks scoped(hooks);
  EXPECT_FALSE(config.StoreLogonPath("/new"));
  EXPECT_EQ(test::ReadFile(CfgPath()), before);
}

TEST_F(SystemConfigTest, LogonPathCreatesAMissingFileAndIsCutToItsField) {
  SystemConfig config;
  config.Load(EnglishWords());
  // At 301 characters it is longer than the 257 that fit, so the stored text is cut.
  const std::string longPath = "/" + std::string(300, 'q');
  ASSERT_TRUE(config.StoreLogonPath(longPath));
  // Filled with a value that the path does not contain, so bytes that the read leaves alone would
  // show in the text.
  Bytes stored(258, 0xEE);
  ASSERT_EQ(TaggedRecordFile::ReadRecord(CfgPath(), L::kTag, 40, stored.data(), 258, 1, true), 258);
  EXPECT_EQ(ReadFixedText(stored.data(), 258), longPath.substr(0, 257));
  // The same path again finds the cut text unchanged.
  const auto mtime = fs::last_write_time(CfgPath());
  // Moves the time back by an hour, so a second write would be seen even if it came within the
  // clock's resolution. The long path must be cut before it is compared, or it would always look
  // changed.
  fs::last_write_time(CfgPath(), mtime - std::chrono::hours(1));
  EXPECT_TRUE(config.StoreLogonPath(longPath));
  EXPECT_EQ(fs::last_write_time(CfgPath()), mtime - std::chrono::hours(1));
}

TEST_F(SystemConfigTest, LogonPathGoesToTheGivenDirectory) {
  const std::string other = dir_ / "other";
  fs::create_directories(other);
  ConfigFileBuilder().LogonPath("/first").Write(other);
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords(), other));
  EXPECT_EQ(config.Record().logonPath(), "/first");
  ASSERT_TRUE(config.StoreLogonPath("/second", other));
  // Storing must not leave a second file in the current directory, where a later start would find
  // it.
  EXPECT_FALSE(fs::exists(CfgPath()));
  SystemConfig again;
  ASSERT_TRUE(again.Load(EnglishWords(), other));
  EXPECT_EQ(again.Record().logonPath(), "/second");
}

// ---- Time ----

TEST(TimeOffsetShift, HalfHoursAroundTheInterval) {
  // An even code counts half hours: 4 gives 7200. An odd one takes the whole hours, code / 2
  // rounded toward zero, and moves one interval back toward or past zero. With 900, 3 gives 3600 -
  // 900 = 2700, 1 gives 0 - 900 = -900 and 127 gives 63 * 3600 - 900 = 225900. The negative codes
  // mirror this. The last two are the limits of a signed byte.
  const std::pair<std::int8_t, std::int64_t> cases[] = {
      {0, 0},    {3, 2700}, {-3, -2700}, {4, 7200},     {-4, -7200},
      {1, -900}, {-1, 900}, {2, 3600},   {127, 225900}, {-128, -230400}};
  TempDir dir;
  for (const auto& [code, shift] : cases) {
    ConfigFileBuilder().TimeOffsetCode(code).Write(dir.path());
    SystemConfig config;
    config.ReadConfigurationFile(dir.path());
    EXPECT_EQ(config.TimeOffsetShift(900), shift) << int(code);
  }
}

TEST_F(SystemConfigTest, UnitScaleByVolumeUnit) {
  // Units 1 and 2 share the scale 4. A value the program does not know, here 3, behaves like 0 and
  // must not give a scale of zero.
  const std::pair<int, double> cases[] = {{0, 100.0}, {1, 4.0}, {2, 4.0}, {3, 100.0}};
  for (auto [unit, scale] : cases) {
    ConfigFileBuilder().VolumeUnit(static_cast<std::uint8_t>(unit)).Write(dir_.path());
    SystemConfig config;
    config.ReadConfigurationFile();
    EXPECT_EQ(config.UnitScale(), scale) << unit;
  }
}

TEST_F(SystemConfigTest, CurrentTimeIsLocalWallClockOfTheInjectedClock) {
  // Five hours behind UTC, so that local time and UTC differ: 12:26:40 becomes 07:26:40.
  ScopedEnv zone("TZ", "EST5");
  const std::int64_t now = 1600000000;  // 2020-09-13 12:26:40 UTC
  SystemConfig config({.clock = [now] { return now; }, .dateSample = {}});
  PackedDateTime packed;
  const SuiteTime local = config.CurrentTime(&packed);
  // The packed fields run from seconds up to the year, which keeps only its last two digits: 2020
  // is stored as 20.
  EXPECT_EQ(packed, (PackedDateTime{40, 26, 7, 13, 9, 20}));
  EXPECT_EQ(local, MakeDate(2020, 9, 13) + 7 * 3600 + 26 * 60 + 40);
  // The second argument is added to the result as seconds.
  EXPECT_EQ(config.CurrentTime(nullptr, 3600), local + 3600);
}

TEST_F(SystemConfigTest, DaylightOffsetFromTheTableOrTheFixedValue) {
  // 2020 under the default table: summer from 30 March, winter from 26 October.
  struct Case {
    const char* name;
    SuiteTime now;
    std::int64_t offset;
  };
  // The change comes at 01:00 of the day, hence 3600. The cases stand one second before each
  // change and exactly on it, and the second of the change already belongs to the new season.
  const SuiteTime summerStart = MakeDate(2020, 3, 30) + 3600;
  const SuiteTime winterStart = MakeDate(2020, 10, 26) + 3600;
  const Case cases[] = {
      {"winter", MakeDate(2020, 1, 15), 0},    {"before summer", summerStart - 1, 0},
      {"summer begins", summerStart, -3600},   {"summer", MakeDate(2020, 7, 1), -3600},
      {"summer ends", winterStart - 1, -3600}, {"winter begins", winterStart, 0}};
  // The table is written into the file, so the result does not depend on the rules of the
  // machine's own zone.
  ConfigFileBuilder builder;
  builder.DaylightTableOn(true);
  const DaylightTable table = DefaultDaylightTable();
  for (std::size_t k = 0; k < L::kDaylightEntriesUsed; ++k)
    builder.DaylightEntry(k, table.entries[k]);
  builder.Write(dir_.path());
  for (const Case& c : cases) {
    SystemConfig config({.clock = [t = c.now] { return t; }, .dateSample = {}});
    ASSERT_TRUE(config.Load(EnglishWords()));
    EXPECT_EQ(config.DaylightOffset(), c.offset) << c.name;
    // The offset is negative in summer and is added as it stands, so the corrected time lies an
    // hour before the clock.
    EXPECT_EQ(config.CurrentTimeWithDaylight(), c.now + c.offset) << c.name;
  }
}

// The default daylight table lies under what the configuration file gives of its record: the
// same bytes as a default stored before the file is read, and built only where some of it shows.
TEST_F(SystemConfigTest, DaylightTableDefaultLiesUnderWhatTheFileGives) {
  DaylightTable rules;  // a table no zone gives, so that its bytes are known apart
  // For k = 29 this gives day 2, month 6, year 1929 and 0. Since the year grows with k, no two
  // entries are alike.
  for (std::size_t k = 0; k < rules.entries.size(); ++k)
    rules.entries[k] =
        DaylightEntry{static_cast<std::int32_t>(1 + k % 28), static_cast<std::int32_t>(1 + k % 12),
                      static_cast<std::int32_t>(1900 + k), k % 2 == 0 ? 60 : 0};
  const std::size_t whole = ConfigurationRecord().RecordBytes(L::kDaylightTableRecord).size();
  struct Case {
    const char* what;
    bool file;
    // Counts from the start of the record. An entry takes 28 bytes, so 42 ends in the middle of
    // the second one.
    std::size_t recordLength;  // 0: the file has no daylight table record
    bool built;
  };
  const std::vector<Case> cases = {
      {"no file", false, 0, true},
      {"file without the record", true, 0, true},
      {"part of the first entry", true, 5, true},
      {"one entry and a half", true, 42, true},
      {"all but the last byte", true, whole - 1, true},
      {"the whole record", true, whole, false},
  };
  for (const Case& c : cases) {
    fs::remove(CfgPath());
    const Bytes fromFile = Pattern(c.recordLength, 3);
    if (c.file) {
      ConfigFileBuilder builder;
      // Puts one other record into the file, so the case without a daylight record still has a
      // file that loads.
      builder.VolumeUnit(0);
      if (!fromFile.empty()) builder.RawRecord(L::kDaylightTableRecord, fromFile);
      ASSERT_TRUE(builder.Write(dir_.path())) << c.what;
    }
    // Builds the expected bytes the plain way: the default table first, then what the file gives
    // over its beginning. A short record therefore ends inside an entry, and the default's bytes
    // go on from there.
    ConfigurationRecord expected;
    for (std::size_t k = 0; k < L::kDaylightEntriesUsed; ++k)
      expected.SetDaylightEntry(k, rules.entries[k]);
    std::copy(fromFile.begin(), fromFile.end(),
              expected.RecordBytes(L::kDaylightTableRecord).begin());

    SystemConfig config;
    int builds = 0;
    // Set before Load, which is where the rules are called. Counting the calls shows that a
    // complete record saves the work of building the table and that it is never built twice.
    config.SetDaylightRules([&] {
      ++builds;
      return rules;
    });
    EXPECT_EQ(config.Load(EnglishWords()), c.file) << c.what;
    EXPECT_EQ(ToBytes(config.Record().RecordBytes(L::kDaylightTableRecord)),
              ToBytes(expected.RecordBytes(L::kDaylightTableRecord)))
        << c.what;
    EXPECT_EQ(builds, c.built ? 1 : 0) << c.what;
  }
}

TEST_F(SystemConfigTest, DaylightOffsetOfAnAllZeroTableIsZero) {
  ConfigFileBuilder builder;
  // Choose puts the table record into the file without a value, so it is written as zeros. A
  // record that is present counts even then, so the default table does not replace it, and the
  // fixed 1234 is not used while the table is on.
  builder.DaylightTableOn(true).FixedDaylightOffset(1234).Choose(L::kDaylightTableRecord);
  ASSERT_TRUE(builder.Write(dir_.path()));
  SystemConfig config({.clock = [] { return std::int64_t{1600000000}; }, .dateSample = {}});
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.Record().daylightEntry(0), DaylightEntry{});
  EXPECT_EQ(config.DaylightOffset(), 0);
}

TEST_F(SystemConfigTest, FixedDaylightOffsetWhileTheTableIsOff) {
  // The counterpart: with the table off, the fixed value applies whatever the date.
  ConfigFileBuilder().DaylightTableOn(false).FixedDaylightOffset(-3600).Write(dir_.path());
  SystemConfig config({.clock = [] { return std::int64_t{1600000000}; }, .dateSample = {}});
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DaylightOffset(), -3600);
  EXPECT_EQ(config.CurrentTimeWithDaylight(), 1600000000 - 3600);
}

// ---- Database version ----

struct VersionCase {
  float version;
  // The two lengths as stored in the database; firstLength and secondLength below are what
  // SystemConfig makes of them.
  std::uint8_t first;
  std::uint8_t second;
  int code;
  bool readable;
  int firstLength;
  int secondLength;
};

class DatabaseVersionTest : public SystemConfigTest,
                            public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DatabaseVersionTest, PartLengthsAndVerdict) {
  const VersionCase& c = GetParam();
  fs::create_directories(Data());
  // The database must exist before Load, since its version and part lengths are asked for right
  // afterwards.
  ASSERT_EQ(DatabaseWriter(Data(), "loggerdb").Create({c.version, c.first, c.second}), 0);
  ConfigFileBuilder().DataDirectory(Data()).Write(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.databaseVersion(), c.code);
  EXPECT_EQ(config.FirstPartLength(), c.firstLength);
  EXPECT_EQ(config.SecondPartLength(), c.secondLength);
  EXPECT_EQ(config.CheckDatabaseVersion(), c.readable);
}

// The code is the version times 100. Up to 310 it is readable, 3.20 is too new and a negative
// version is refused. The stored lengths count only in newer databases: 3.10 with 5 and 4 gives 5
// and 4, while 2.10 and 1.00 use 4 and 3 whatever they store. Version 3.20 still shows its own
// lengths, although it is not readable.
INSTANTIATE_TEST_SUITE_P(Versions, DatabaseVersionTest,
                         ::testing::Values(VersionCase{2.10f, 7, 5, 210, true, 4, 3},
                                           VersionCase{1.00f, 7, 5, 100, true, 4, 3},
                                           VersionCase{3.10f, 5, 4, 310, true, 5, 4},
                                           VersionCase{3.20f, 6, 2, 320, false, 6, 2},
                                           VersionCase{-0.5f, 6, 2, -50, false, 4, 3}));

TEST_F(SystemConfigTest, MissingDatabaseIsNotReadable) {
  SystemConfig config;
  config.Load(EnglishWords());
  // Without a database the check says no, and the lengths keep usable values instead of zero.
  EXPECT_FALSE(config.CheckDatabaseVersion());
  EXPECT_EQ(config.databaseVersion(), -100);
  EXPECT_EQ(config.FirstPartLength(), 4);
  EXPECT_EQ(config.SecondPartLength(), 3);
}

// ---- Persian calendar ----

TEST_F(SystemConfigTest, PersianCalendarOnlyForFlagOne) {
  // The order matters. The calendar is on after the first case, so the second one shows that
  // loading a 2 switches it off again and does not merely leave it alone.
  const std::pair<int, bool> cases[] = {{1, true}, {2, false}, {0, false}};
  for (auto [flag, enabled] : cases) {
    ConfigFileBuilder().PersianCalendar(static_cast<std::uint8_t>(flag)).Write(dir_.path());
    SystemConfig config;
    config.Load(EnglishWords());
    EXPECT_EQ(IsPersianCalendarEnabled(), enabled) << flag;
  }
  DisablePersianCalendar();
}

// ---- Builder ----

TEST_F(SystemConfigTest, BuilderWritesOnlyTheChosenRecords) {
  ConfigFileBuilder builder;
  builder.VolumeUnit(1).LogonPath("/l");
  ASSERT_TRUE(builder.Write(dir_.path()));
  const Bytes image = test::ReadFile(CfgPath());
  std::vector<int> numbers;
  RecordScanner scanner(image);
  RecordView record;
  // Collects the record numbers of this tag in file order, so an extra record, a missing one or a
  // wrong order fails the comparison.
  while (scanner.Next(record))
    if (record.tag == L::kTag) {
      numbers.push_back(record.number);
      // A chosen record is written at the full size of its field, even for a text as short as
      // "/l".
      EXPECT_EQ(record.payload.size(), L::RecordCapacity(record.number));
    }
  EXPECT_EQ(numbers, (std::vector<int>{0, 40}));
  // The general record names the installation's DATA directory when none was chosen.
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DataDirectory(), Data());
}

TEST_F(SystemConfigTest, BuilderUpdateKeepsTheOtherRecords) {
  ConfigFileBuilder().DataDirectory("/d").LogonPath("/l").Write(dir_.path());
  // Update changes the file that is there, where Write would replace it. Only the record of the
  // time offset is set by this second builder, so its defaults for the other fields must not reach
  // the file.
  ConfigFileBuilder().TimeOffsetCode(2).Update(dir_.path());
  SystemConfig config;
  ASSERT_TRUE(config.Load(EnglishWords()));
  EXPECT_EQ(config.DataDirectory(), "/d");
  EXPECT_EQ(config.Record().logonPath(), "/l");
  // Code 2 is even and so means two half hours, 3600, independent of the interval.
  EXPECT_EQ(config.TimeOffsetShift(900), 3600);
}

}  // namespace
}  // namespace tallorex
