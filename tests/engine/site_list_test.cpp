/*
 * Checks how logger records become the ordered list of sites and what the list tells when its
 * database is damaged. Records are built as raw bytes by one helper, turned into sites, then
 * inserted one at a time or loaded through a real database in a temporary folder. The order rule
 * is fixed first as a table of name pairs, then through inserts, then through a full load. The
 * damage cases each spoil a fresh database, read it back with one and with several threads, and
 * compare both the sites left and the counted losses.
 */
#include "core/engine/site_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database_format.h"
#include "core/datastore/indexed_database.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

// Every byte but the type and the name stays zero, so a test sees zero in any field it did not
// write itself.
Bytes LoggerRecord(const std::string& name, std::uint8_t type = 56) {
  Bytes r(site_fields::kRecordSize, 0);
  r[site_fields::kLoggerType] = type;
  WriteFixedText(r.data() + site_fields::kName, 8, name);
  return r;
}

// Taking the list by const reference reads it through the const entries(), which cannot change a
// site.
std::vector<std::string> Names(const SiteList& list) {
  std::vector<std::string> names;
  for (const auto& s : list.entries()) names.push_back(s.name);
  return names;
}

// The offsets are written as plain numbers instead of the site_fields constants, so a constant
// moved by mistake shows up here. Each field gets a value of its own, so two fields read from each
// other's place cannot pass.
TEST(SiteListTest, MakeReportSiteTakesEveryField) {
  Bytes r = LoggerRecord("NRTH001", 57);
  WriteF32LE(r.data() + 5852, 2.5f);
  WriteF32LE(r.data() + 5840, 10.f);
  WriteF32LE(r.data() + 5844, 20.f);
  WriteF32LE(r.data() + 5848, 30.f);
  WriteI32LE(r.data() + 62, 100);
  WriteI32LE(r.data() + 5832, 7);
  WriteI32LE(r.data() + 5836, -3);
  WriteF32LE(r.data() + 70, 1.25f);
  WriteI32LE(r.data() + 5856, 7200);
  WriteI32LE(r.data() + 5860, 10800);
  WriteI16LE(r.data() + 1818, 2);
  // Channel blocks lie 32 bytes apart, so the kind of channel 15 is at 1818 + 480 = 2298. Channel
  // 1 is left unwritten and has to read as 0.
  WriteI16LE(r.data() + 1818 + 32 * 15, 1);
  ReportSite s = MakeReportSite(r);
  EXPECT_EQ(s.name, "NRTH001");
  EXPECT_EQ(s.loggerType, 57);
  EXPECT_FLOAT_EQ(s.referenceFlow, 2.5f);
  EXPECT_FLOAT_EQ(s.annualVolume1, 10.f);
  EXPECT_FLOAT_EQ(s.annualVolume2, 20.f);
  EXPECT_FLOAT_EQ(s.annualVolume3, 30.f);
  EXPECT_EQ(s.propertyCount1, 100);
  EXPECT_EQ(s.propertyCount2, 7);
  EXPECT_EQ(s.propertyCount3, -3);
  EXPECT_FLOAT_EQ(s.exceptionalNightUse, 1.25f);
  EXPECT_EQ(s.nightWindowStart, 7200);
  EXPECT_EQ(s.nightWindowEnd, 10800);
  EXPECT_EQ(s.channelKinds[0], 2);
  EXPECT_EQ(s.channelKinds[15], 1);
  EXPECT_EQ(s.channelKinds[1], 0);
  EXPECT_FALSE(s.selected);
}

TEST(SiteListTest, NameIsBoundedBySevenCharactersAndShortRecordsReadAsZero) {
  Bytes r = LoggerRecord("");
  // Bytes 1 to 10 become A to J with no terminator among them. The name starts at byte 1 and stops
  // after seven characters, so H at byte 8 is left out.
  for (int i = 0; i < 10; ++i) r[1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('A' + i);
  EXPECT_EQ(MakeReportSite(r).name, "ABCDEFG");
  // Byte 0 lies before the name, so of these five bytes four belong to it. A field past the end of
  // the record, such as the reference flow, gives 0 instead of reading outside the buffer.
  Bytes shortRecord(5, 'Z');
  ReportSite s = MakeReportSite(shortRecord);
  EXPECT_EQ(s.name, "ZZZZ");
  EXPECT_EQ(s.referenceFlow, 0.f);
}

// 1 means the existing name stays ahead of the added one, -1 that the added one goes before it,
// and 0 that the existing name equals the added one or is its beginning. The relation is not
// symmetric: AB against ABC gives 0, but ABC against AB gives -1. An underscore comes before
// letters, digits and even the end of a name, and byte 0x80 comes before A, as a signed char
// would.
TEST(SiteListTest, CompareSiteNames) {
  struct Case {
    const char* existing;
    const char* added;
    int result;
  } cases[] = {
      {"ABC", "AB", -1},  {"AB", "ABC", 0},    {"AB_", "AB", 1},   {"A01", "_X", -1},
      {"_X", "A01", 1},   {"A01", "A01", 0},   {"B01", "A01", -1}, {"A01", "B01", 1},
      {"\x80", "A", 1},   {"A", "\x80", -1},   {"", "X", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareSiteNames(c.existing, c.added), c.result) << c.existing << " / " << c.added;
}

TEST(SiteListTest, InsertKeepsNameOrderAndReadingOrderOfEqualNames) {
  SiteList list;
  int order = 0;
  for (const char* n : {"B01", "A01", "A01", "_X"}) {
    ReportSite s;
    s.name = n;
    // The running number tells the two A01 entries apart. They are read second and third, so they
    // must stand in the list as 2, then 3.
    s.propertyCount1 = ++order;
    list.InsertSite(s);
  }
  EXPECT_EQ(Names(list), (std::vector<std::string>{"_X", "A01", "A01", "B01"}));
  auto it = std::next(list.entries().begin());
  EXPECT_EQ(it->propertyCount1, 2);
  EXPECT_EQ(std::next(it)->propertyCount1, 3);

  SiteList prefix;
  // AB goes before ABC because that comparison gives -1. AB_ then meets AB, its own beginning,
  // which gives 0, and lands between the two.
  for (const char* n : {"ABC", "AB", "AB_", "AB"}) {
    ReportSite s;
    s.name = n;
    prefix.InsertSite(s);
  }
  // The second AB compares equal to the first AB and goes directly after it.
  EXPECT_EQ(Names(prefix), (std::vector<std::string>{"AB", "AB", "AB_", "ABC"}));
}

TEST(SiteListTest, InsertingAfterTheLastNameGivesTheOrderOfTheFullWalk) {
  // Lists in order of one name length append without walking; touching the entries, or a name
  // of another length, makes every later insert walk. Whatever the path, the order is the
  // walk's.
  const std::vector<std::vector<std::string>> sequences = {
      {"NRTH001", "NRTH002", "NRTH010", "SOUT001", "SOUT001", "SOUT002"},
      {"NRTH010", "NRTH001", "N_RT001", "NRTH002", "_ABC001", "NRTH010", "ZZZZ999"},
      {"NRTH001", "NRTH0011", "NRTH01", "NRTH002", "NRTH1", "NRTH003"},
      {"B", "A", "_", "C", "B", "AA", "D"},
  };
  // The sequences cover ascending names with a duplicate, names out of order with underscores,
  // mixed lengths, and single letters joined by a longer name.
  for (const auto& names : sequences) {
    SiteList quick, walked;
    walked.entries();  // from here on every insert walks the list
    for (std::size_t i = 0; i < names.size(); ++i) {
      ReportSite site;
      site.name = names[i];
      // The position in the sequence travels with the name, so two equal names that changed places
      // would make the pairs differ although the names alone would match.
      site.propertyCount1 = static_cast<std::int32_t>(i);
      quick.InsertSite(site);
      walked.InsertSite(site);
    }
    std::vector<std::pair<std::string, int>> a, b;
    for (const ReportSite& s : std::as_const(quick).entries())
      a.emplace_back(s.name, s.propertyCount1);
    for (const ReportSite& s : std::as_const(walked).entries())
      b.emplace_back(s.name, s.propertyCount1);
    EXPECT_EQ(a, b) << names.front();
  }
}

// The keys run in the order B01, A01, C01, so the expected list shows that sites are ordered by
// name and not by key.
TEST(SiteListTest, BuildFromDatabaseAndRefillKeepsPlaceAndSelection) {
  test::TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  std::vector<NewDatabaseRecord> records;
  int key = 0;
  for (const char* n : {"B01", "A01", "C01"}) {
    NewDatabaseRecord rec;
    rec.key = "K" + std::to_string(++key);
    rec.payload = LoggerRecord(n);
    records.push_back(rec);
  }
  ASSERT_EQ(writer.Create({}, records), 0);
  auto db = IndexedDatabase::Logger(dir.path(), false);
  SiteList list = BuildSiteList(db);
  ASSERT_EQ(Names(list), (std::vector<std::string>{"A01", "B01", "C01"}));
  // The address is taken before the refill and compared after it: a refill has to write into the
  // existing entry, since callers may hold pointers to it and its selection must survive.
  const ReportSite* b01 = &*std::next(list.entries().begin());
  list.entries().begin()->selected = true;
  std::next(list.entries().begin())->selected = true;

  // The lower-case name still finds B01, so matching a record to its entry ignores case.
  Bytes edited = LoggerRecord("b01", 3);
  WriteF32LE(edited.data() + site_fields::kReferenceFlow, 9.f);
  ASSERT_TRUE(list.Refill(edited));
  EXPECT_EQ(&*std::next(list.entries().begin()), b01);
  EXPECT_EQ(b01->loggerType, 3);
  EXPECT_FLOAT_EQ(b01->referenceFlow, 9.f);
  EXPECT_TRUE(b01->selected);
  // A record whose name is not in the list is reported with false.
  EXPECT_FALSE(list.Refill(LoggerRecord("ZZZ")));

  // A folder without a database gives an empty list.
  auto missing = IndexedDatabase::Logger(dir / "nowhere", false);
  EXPECT_TRUE(BuildSiteList(missing).empty());
}

// One damage at a time to a database of four sites, two in each of two data files: the list
// leaves out what it cannot read, and the damage says how many entries were lost and why.
TEST(SiteListTest, DamagedDatabaseTellsHowManyEntriesItLostAndWhy) {
  namespace fs = std::filesystem;
  using dbformat::kDataHeaderSize;
  using dbformat::kIndexEntrySize;
  using dbformat::kIndexHeaderSize;
  constexpr std::size_t kStored = kDataHeaderSize + site_fields::kRecordSize;  // one record
  struct Case {
    const char* what;
    std::function<void(const DatabaseWriter&)> damage;
    std::size_t sites;
    DatabaseDamage expected;
    int unlisted = 0;  // sound records no live entry points to
  };
  // The arguments follow the order of the fields set below. Although one is named for files, it
  // counts entries: losing one data file of two records is expected as 2.
  auto damage = [](bool index, int cut, int missing, int cutRecords, int oversized, int sums) {
    DatabaseDamage d;
    d.indexUnreadable = index;
    d.cutEntries = cut;
    d.missingDataFiles = missing;
    d.cutRecords = cutRecords;
    d.oversizedRecords = oversized;
    d.checksumFailures = sums;
    return d;
  };
  // Overwrites the payload length of the first record in data file 0. The largest value counts as
  // oversized and -1 as a cut record; in both cases the second record of the same file must still
  // be read, which leaves three sites. ASSERT leaves only this lambda, and needs it to return
  // void.
  auto lengthField = [](const DatabaseWriter& w, std::int32_t length) {
    Bytes bytes;
    ASSERT_TRUE(ReadWholeFile(w.DataFilePath(0), bytes));
    WriteI32LE(bytes.data() + dbformat::kDataPayloadLength, length);
    ASSERT_EQ(ReplaceFileContents(w.DataFilePath(0), bytes), 0);
  };
  const Case cases[] = {
      {"whole", [](const DatabaseWriter&) {}, 4, damage(false, 0, 0, 0, 0, 0)},
      {"deleted entry", [](const DatabaseWriter& w) { DatabaseWriter(w).DeleteRecord("K2"); }, 3,
       damage(false, 0, 0, 0, 0, 0)},
      {"index cut at 27 bytes", [](const DatabaseWriter& w) { test::Truncate(w.IndexPath(), 27); },
       0, damage(true, 0, 0, 0, 0, 0)},
      {"index of zero length", [](const DatabaseWriter& w) { test::Truncate(w.IndexPath(), 0); }, 0,
       damage(true, 0, 0, 0, 0, 0)},
      {"index missing", [](const DatabaseWriter& w) { fs::remove(w.IndexPath()); }, 0,
       damage(true, 0, 0, 0, 0, 0)},
      {"index a folder",
       [](const DatabaseWriter& w) {
         // The file has to go first, because a folder cannot be created under a name a file
         // already holds.
         fs::remove(w.IndexPath());
         fs::create_directory(w.IndexPath());
       },
       0, damage(true, 0, 0, 0, 0, 0)},
      {"index cut at the end of an entry",
       [](const DatabaseWriter& w) {
         // Three whole entries remain, so nothing looks cut. The fourth record is still sound in
         // its data file and shows up only as one unlisted record.
         test::Truncate(w.IndexPath(), kIndexHeaderSize + 3 * kIndexEntrySize);
       },
       3, damage(false, 0, 0, 0, 0, 0), 1},
      {"entry marked deleted in the index alone",
       [](const DatabaseWriter& w) {
         // Only the index says the second entry is deleted; its record in the data file does not,
         // so it counts as unlisted. A deletion through the writer, as in the case further up,
         // leaves none.
         test::FlipByte(w.IndexPath(), kIndexHeaderSize + kIndexEntrySize + dbformat::kEntryDeleted);
       },
       3, damage(false, 0, 0, 0, 0, 0), 1},
      {"index cut inside its last entry",
       [](const DatabaseWriter& w) {
         // Ten bytes of the fourth entry remain, which counts as one cut entry. Its record is not
         // counted a second time as unlisted.
         test::Truncate(w.IndexPath(), kIndexHeaderSize + 3 * kIndexEntrySize + 10);
       },
       3, damage(false, 1, 0, 0, 0, 0)},
      {"flipped payload byte", [](const DatabaseWriter& w) { test::FlipByte(w.DataFilePath(0), kDataHeaderSize + 100); },
       3, damage(false, 0, 0, 0, 0, 1)},
      {"data file cut inside its second record",
       [](const DatabaseWriter& w) { test::Truncate(w.DataFilePath(1), kStored + 100); }, 3,
       damage(false, 0, 0, 1, 0, 0)},
      {"data file of zero length", [](const DatabaseWriter& w) { test::Truncate(w.DataFilePath(1), 0); },
       2, damage(false, 0, 0, 2, 0, 0)},
      {"last data file missing", [](const DatabaseWriter& w) { fs::remove(w.DataFilePath(1)); }, 2,
       damage(false, 0, 2, 0, 0, 0)},
      {"first data file missing", [](const DatabaseWriter& w) { fs::remove(w.DataFilePath(0)); }, 2,
       damage(false, 0, 2, 0, 0, 0)},
      {"data file a folder",
       [](const DatabaseWriter& w) {
         fs::remove(w.DataFilePath(0));
         fs::create_directory(w.DataFilePath(0));
       },
       2, damage(false, 0, 2, 0, 0, 0)},
      {"length field at its top", [&](const DatabaseWriter& w) { lengthField(w, 0x7fffffff); }, 3,
       damage(false, 0, 0, 0, 1, 0)},
      {"length field negative", [&](const DatabaseWriter& w) { lengthField(w, -1); }, 3,
       damage(false, 0, 0, 1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // Declared after the temporary folder and so destroyed before it.
    test::ScopedCurrentDirectory cwd(dir.path());  // the error log of given-up opens
    DatabaseWriter writer(dir / "DATA", "loggerdb");
    fs::create_directories(dir / "DATA");
    std::vector<NewDatabaseRecord> records;
    for (int i = 0; i < 4; ++i) {
      NewDatabaseRecord rec;
      rec.key = "K" + std::to_string(i + 1);
      rec.payload = LoggerRecord("S0" + std::to_string(i + 1));
      // Integer division puts records 0 and 1 into data file 0, and records 2 and 3 into data file
      // 1.
      rec.dataFile = i / 2;
      records.push_back(rec);
    }
    ASSERT_EQ(writer.Create({}, records), 0);
    c.damage(writer);
    // The counts must not depend on how the work is split, so the same damaged files are read by
    // one thread and by three, each time from a new image.
    for (int threads : {1, 3}) {
      const DatabaseImage image(IndexedDatabase::Logger(dir / "DATA", false));
      DatabaseDamage got;
      const SiteList list = BuildSiteList(image, threads, got);
      EXPECT_EQ(list.size(), c.sites) << threads;
      EXPECT_EQ(got.indexUnreadable, c.expected.indexUnreadable);
      EXPECT_EQ(got.cutEntries, c.expected.cutEntries);
      EXPECT_EQ(got.missingDataFiles, c.expected.missingDataFiles);
      EXPECT_EQ(got.cutRecords, c.expected.cutRecords);
      EXPECT_EQ(got.oversizedRecords, c.expected.oversizedRecords);
      EXPECT_EQ(got.checksumFailures, c.expected.checksumFailures);
      // With an unreadable index there are no entries to hold the records against, so the unlisted
      // count is left unchecked.
      if (!got.indexUnreadable) {
        EXPECT_EQ(got.unlistedRecords, c.unlisted);
      }
      // The expected damage carries no unlisted count, so it is added here: an index cut at the
      // end of an entry has all other counts at zero and still has to report damage.
      EXPECT_EQ(got.any(), c.expected.any() || c.unlisted > 0);
      EXPECT_EQ(got.database, dir / "DATA/loggerdb");
      if (got.any()) {
        EXPECT_NE(got.Warning().find(dir / "DATA/loggerdb"), std::string::npos);
      }
    }
  }
}

// The total is the sum of the reasons, here 1 + 2 = 3, and reasons with a count of zero are not
// mentioned. An unreadable index gets a sentence without counts, since the number of lost entries
// is unknown.
TEST(SiteListTest, DamageWarningNamesCountAndReasons) {
  DatabaseDamage d;
  d.database = "DATA/loggerdb";
  d.checksumFailures = 2;
  d.missingDataFiles = 1;
  EXPECT_EQ(d.Warning(),
            "logger database 'DATA/loggerdb': 3 entries could not be read (1 in a missing or "
            "unreadable data file, 2 failing their checksum), their sites are missing");
  d = {};
  d.database = "DATA/loggerdb";
  d.indexUnreadable = true;
  EXPECT_EQ(d.Warning(),
            "logger database 'DATA/loggerdb': the index is missing or cut short, no site could be "
            "read");
}

}  // namespace
}  // namespace tallorex
