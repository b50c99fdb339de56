// Tests of the keyed database reader: header, keyed reads, iteration, damaged files and the
// local working copy.
#include "core/datastore/indexed_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/platform/file_access.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using namespace dbformat;
using test::TempDir;
namespace fs = std::filesystem;

// Bytes that run through the whole byte range, so checksums see negative bytes too.
Bytes Payload(std::size_t size, int seed) {
  Bytes b(size);
  // The step of 11 is odd, so the first 256 bytes of a payload are all different. Payload(n, 1)
  // begins 37, 48, 59 and Payload(n, 2) begins 74, 85, 96. Payloads of nearby seeds thus differ at
  // each position, and a test that gets the wrong record's bytes fails at once.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 37 + i * 11);
  return b;
}

// Tests that keep the default dataFile of -1 go on to patch or cut data file 0, so they rely on
// the writer placing such records there, one behind the other in the order given.
NewDatabaseRecord Record(std::string key, Bytes payload, int dataFile = -1, bool deleted = false) {
  NewDatabaseRecord r;
  r.key = std::move(key);
  r.payload = std::move(payload);
  r.dataFile = dataFile;
  r.deleted = deleted;
  return r;
}

// Stops at the first result other than 1, so the caller cannot tell an iteration that ended (-1)
// from one that never started (0). Tests that care about the difference call ReadFirst themselves.
std::vector<Bytes> IterateAll(IndexedDatabase& db, std::size_t length) {
  std::vector<Bytes> out;
  Bytes record;
  for (int r = db.ReadFirst(length, record); r == 1; r = db.ReadNext(length, record))
    out.push_back(record);
  return out;
}

// Overwrites bytes in place, so the file keeps its size. The patch must lie wholly inside the
// file, since the copy does not extend the buffer.
void PatchBytes(const std::string& path, std::size_t offset, const Bytes& bytes) {
  Bytes file = test::ReadFile(path);
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  test::WriteFile(path, file);
}

// Gives the four bytes as they lie on disk, low byte first: I32(60) is 3C 00 00 00, and a negative
// value comes out in two's complement, I32(-1) being FF FF FF FF.
Bytes I32(std::int32_t v) {
  Bytes b;
  PutI32LE(b, v);
  return b;
}

// Low byte first as well: U16(0x1234) is 34 12.
Bytes U16(std::uint16_t v) {
  Bytes b;
  PutU16LE(b, v);
  return b;
}

void SetModifiedTime(const std::string& path, std::int64_t secondsAgo) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

TEST(IndexHeaderTest, VersionCodesAndPartLengths) {
  struct Case {
    float version;
    std::uint8_t first, second;
    int code, firstLength, secondLength;
  } cases[] = {
      {2.10f, 7, 0, 210, 4, 3},          {3.10f, 7, 0, 310, 7, 0},
      {2.11f, 5, 2, 211, 5, 2},          {3.00f, 6, 4, 300, 6, 4},
      {0.125f, 9, 9, 13, 4, 3},          {-0.125f, 9, 9, -13, 4, 3},
      {std::nanf(""), 9, 9, -100, 4, 3}, {std::numeric_limits<float>::infinity(), 9, 9, -100, 4, 3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(DatabaseWriter(dir.path(), "loggerdb").Create({c.version, c.first, c.second}), 0);
    IndexHeaderInfo info = IndexedDatabase::Logger(dir.path(), false).ReadIndexHeader();
    EXPECT_TRUE(info.read) << c.version;
    EXPECT_EQ(info.versionCode, c.code) << c.version;
    EXPECT_EQ(info.currentVersionCode, 310);
    EXPECT_EQ(info.firstPartLength, c.firstLength) << c.version;
    EXPECT_EQ(info.secondPartLength, c.secondLength) << c.version;
  }
}

TEST(IndexHeaderTest, MissingOrShortIndexCountsAsUnreadable) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({3.10f, 6, 2}, {Record("A1", Payload(49, 1))}), 0);
  // The three rounds work on the same index file: cut to 131 bytes, too few for a header, then to
  // none, then removed. The value 1000 is a marker for removal, not a length. Removal has to come
  // last because the rounds before it shorten the file.
  for (std::size_t length : {std::size_t{131}, std::size_t{0}, std::size_t{1000}}) {
    if (length == 1000)
      fs::remove(writer.IndexPath());
    else
      test::Truncate(writer.IndexPath(), length);
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    IndexHeaderInfo info = db.ReadIndexHeader();
    EXPECT_FALSE(info.read);
    // An unreadable header reports the same -100, 4 and 3 as a readable one whose version is NaN,
    // so it is info.read that tells the two apart.
    EXPECT_EQ(info.versionCode, -100);
    EXPECT_EQ(info.currentVersionCode, 310);
    EXPECT_EQ(info.firstPartLength, 4);
    EXPECT_EQ(info.secondPartLength, 3);

    // Filled beforehand, so that the check for an empty record proves that a failed read clears
    // the caller's buffer.
    Bytes record{1, 2, 3};
    EXPECT_EQ(db.ReadRecord("A1", 49, record), -1);
    EXPECT_TRUE(record.empty());
    int version = 7, current = 8;
    EXPECT_EQ(db.ReadCurrentRecord("A1", 49, record, version, current), -1);
    EXPECT_EQ(version, 7);  // not written without a header
    EXPECT_EQ(current, 8);
    // An index that is there but holds no entry still starts an iteration; none does not.
    EXPECT_EQ(db.ReadFirst(49, record), length == 131 ? -1 : 0);
    // Whether ReadFirst gave -1 or 0, no snapshot is left behind, and ReadNext answers 0.
    EXPECT_EQ(db.ReadNext(49, record), 0);
  }
}

// The members build on each other: writer and db take their path from dir, so dir must be declared
// first. db is constructed before SetUp writes any file, which works because the reads open the
// database when they are called.
class KeyedReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The deleted "ab0001" stands ahead of the live "AB0001", so a lookup that stops at the first
    // matching name would miss the live record. "gone" has no live twin, and "cd0002" is shorter
    // than the 49 bytes the tests usually ask for.
    ASSERT_EQ(
        writer.Create({3.10f, 4, 3},
                      {Record("ab0001", Payload(49, 1), -1, true), Record("AB0001", Payload(49, 2)),
                       Record("cd0002", Payload(40, 3)), Record("gone", Payload(49, 4), -1, true)}),
        0);
  }
  TempDir dir;
  DatabaseWriter writer{dir.path(), "zonedb"};
  IndexedDatabase db = IndexedDatabase::Zone(dir.path(), false);
};

TEST_F(KeyedReadTest, KeysIgnoreCaseAndPassOverDeletedTwin) {
  Bytes record;
  // The first spelling is exactly that of the deleted entry. It must still lead to the live twin,
  // whose payload was made with seed 2 and not 1.
  for (const char* key : {"ab0001", "AB0001", "Ab0001"}) {
    EXPECT_EQ(db.ReadRecord(key, 49, record), 0) << key;
    EXPECT_EQ(record, Payload(49, 2)) << key;
  }
  EXPECT_EQ(db.ReadRecord("gone", 49, record), -1);
  EXPECT_TRUE(record.empty());
  EXPECT_EQ(db.ReadRecord("zz9999", 49, record), -1);
  EXPECT_EQ(db.ReadRecord("", 49, record), -1);
}

TEST_F(KeyedReadTest, BufferLengthBoundsThePayload) {
  Bytes record;
  // One byte short of the 49 stored: the read fails and leaves the record empty instead of
  // delivering a cut payload.
  EXPECT_EQ(db.ReadRecord("ab0001", 48, record), -1);
  EXPECT_TRUE(record.empty());
  EXPECT_EQ(db.ReadRecord("ab0001", 49, record), 0);
  // A longer buffer gets the stored payload and nothing of the record behind it.
  EXPECT_EQ(db.ReadRecord("AB0001", 12476, record), 0);
  EXPECT_EQ(record, Payload(49, 2));
  // A payload shorter than the buffer comes back at its own length of 40, without padding.
  EXPECT_EQ(db.ReadRecord("cd0002", 49, record), 0);
  EXPECT_EQ(record, Payload(40, 3));
}

TEST_F(KeyedReadTest, CurrentRecordNeedsCurrentVersion) {
  Bytes record;
  int version = 0, current = 0;
  EXPECT_EQ(db.ReadCurrentRecord("AB0001", 49, record, version, current), 0);
  EXPECT_EQ(version, 310);
  EXPECT_EQ(current, 310);
  EXPECT_EQ(record, Payload(49, 2));

  Bytes versionBytes;
  PutF32LE(versionBytes, 2.10f);
  // The db object made before the patch is used again after it and reports 210, so the header is
  // read for each call and not kept from an earlier one.
  PatchBytes(writer.IndexPath(), kHeaderVersion, versionBytes);
  EXPECT_EQ(db.ReadCurrentRecord("AB0001", 49, record, version, current), -1);
  // Unlike with an unreadable header, both versions are written here although the call fails. The
  // caller can so tell an older database from a missing record.
  EXPECT_EQ(version, 210);
  EXPECT_EQ(current, 310);
  EXPECT_TRUE(record.empty());
  // The caller then reads the older record plainly and converts it.
  EXPECT_EQ(db.ReadRecord("AB0001", 49, record), 0);
}

TEST(ChecksumTest, BytesCountAsSigned) {
  // As signed bytes FF is -1, which wraps to 0xFFFF in 16 bits. FF 01 80 sums to -1 + 1 - 128 =
  // -128, or 0xFF80. 300 bytes of 7F make 38100, which still fits 16 unsigned bits, while 600
  // bytes of 80 make -76800, which wraps round to 54272.
  EXPECT_EQ(PayloadChecksum(Bytes{0xFF}), 0xFFFF);
  EXPECT_EQ(PayloadChecksum(Bytes{0xFF, 0x01, 0x80}), 0xFF80);
  EXPECT_EQ(PayloadChecksum(Bytes(300, 0x7F)), static_cast<std::uint16_t>(300 * 127));
  EXPECT_EQ(PayloadChecksum(Bytes(600, 0x80)), static_cast<std::uint16_t>(-600 * 128));

  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("K", Bytes{0xFF, 0x01, 0x80})}), 0);
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  EXPECT_EQ(db.ReadRecord("K", 3, record), 0);
  // The unsigned sum (255 + 1 + 128) is not what the writers of the suite store.
  PatchBytes(writer.DataFilePath(0), kDataChecksum, U16(0x0180));
  EXPECT_EQ(db.ReadRecord("K", 3, record), -1);
  // The one record fails its checksum, so the iteration starts and finds nothing: -1, not the 0 of
  // a missing index.
  EXPECT_EQ(db.ReadFirst(3, record), -1);
}

// ReadFirst and ReadNext return 1 with a record, -1 when no further record can be delivered, and 0
// when there is no snapshot to read from. The records are written as S3, S1, S2, S4, so the
// expected result shows index order, not key order, with the deleted S2 left out.
TEST(IterationTest, DeliversLiveRecordsInIndexOrderThenEnds) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create(
                {}, {Record("S3", Payload(12476, 3)), Record("S1", Payload(12476, 1)),
                     Record("S2", Payload(12476, 2), -1, true), Record("S4", Payload(12476, 4))}),
            0);
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  EXPECT_EQ(db.ReadNext(12476, record), 0);  // no snapshot yet
  EXPECT_EQ(IterateAll(db, 12476),
            (std::vector<Bytes>{Payload(12476, 3), Payload(12476, 1), Payload(12476, 4)}));
  EXPECT_EQ(db.ReadNext(12476, record), 0);  // the end released the snapshot

  // Starts again after a complete pass, then drops the snapshot by hand while two records are
  // still to come. ReadNext must then answer 0, just as before the first ReadFirst.
  EXPECT_EQ(db.ReadFirst(12476, record), 1);
  db.ReleaseSnapshot();
  EXPECT_EQ(db.ReadNext(12476, record), 0);
  // A buffer too short for every record: nothing is delivered.
  EXPECT_EQ(db.ReadFirst(12475, record), -1);
  EXPECT_EQ(db.ReadNext(12475, record), 0);
}

TEST(IterationTest, SnapshotIgnoresLaterChangesWhileKeyedReadsSeeThem) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1)), Record("B", Payload(49, 2))}), 0);
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  // The snapshot is taken here, before both changes. ReadNext therefore still gives B with the
  // payload of seed 2 and ends without reaching C, whereas ReadRecord goes to the files and finds
  // the new B and C.
  ASSERT_EQ(db.ReadFirst(49, record), 1);
  ASSERT_TRUE(writer.ReplaceRecord("B", Payload(49, 9)).ok());
  ASSERT_EQ(writer.AddRecord("C", Payload(49, 3)), 0);
  EXPECT_EQ(db.ReadNext(49, record), 1);
  EXPECT_EQ(record, Payload(49, 2));
  EXPECT_EQ(db.ReadNext(49, record), -1);
  EXPECT_EQ(db.ReadRecord("B", 49, record), 0);
  EXPECT_EQ(record, Payload(49, 9));
  EXPECT_EQ(db.ReadRecord("C", 49, record), 0);
}

TEST(IterationTest, MissingOrEmptyMiddleDataFileSkipsOnlyItsEntries) {
  // A data file of no bytes has to behave like one that is not there.
  for (bool empty : {false, true}) {
    TempDir dir;
    DatabaseWriter writer(dir.path(), "loggerdb");
    // F1 is alone in file 1, and F0b goes back to file 0 after the gap. An iteration that gave up
    // at the unusable file, or took the entries behind it for lost, would miss F2 or F0b.
    ASSERT_EQ(
        writer.Create({}, {Record("F0", Payload(49, 0), 0), Record("F1", Payload(49, 1), 1),
                           Record("F2", Payload(49, 2), 2), Record("F0b", Payload(49, 3), 0)}),
        0);
    if (empty)
      test::Truncate(writer.DataFilePath(1), 0);
    else
      fs::remove(writer.DataFilePath(1));
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    EXPECT_EQ(IterateAll(db, 49),
              (std::vector<Bytes>{Payload(49, 0), Payload(49, 2), Payload(49, 3)}));
    Bytes record;
    EXPECT_EQ(db.ReadRecord("F1", 49, record), -1);
    EXPECT_EQ(db.ReadRecord("F2", 49, record), 0);
  }
}

TEST(IterationTest, DataFilesBeyondTheHighestOnDiskAreSkipped) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 0), 0), Record("B", Payload(49, 1), 3)}), 0);
  // With file 3 gone, B's entry names a number above those on disk. The file loggerdb.0x1 begins
  // like a data file but has no purely decimal ending, and its presence must not disturb the
  // iteration.
  fs::remove(writer.DataFilePath(3));
  test::WriteTextFile(dir / "loggerdb.0x1", "not a data file");
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  EXPECT_EQ(IterateAll(db, 49), (std::vector<Bytes>{Payload(49, 0)}));
}

TEST(IterationTest, FilesCopiedFromWindowsMatchIgnoringCase) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "LOGGERDB");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 0), 0), Record("B", Payload(49, 1), 1)}), 0);
  // The files carry the name LOGGERDB while the reader looks for loggerdb, so on a file system
  // that heeds case an exact lookup would find neither the index nor the data files.
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  EXPECT_EQ(IterateAll(db, 49), (std::vector<Bytes>{Payload(49, 0), Payload(49, 1)}));
  Bytes record;
  EXPECT_EQ(db.ReadRecord("b", 49, record), 0);
  EXPECT_TRUE(db.ReadIndexHeader().read);
}

// A damaged field of one record must cost that record only.
TEST(DamagedDatabaseTest, BadEntryOrRecordHeaderIsSkippedAndNotFound) {
  // Each case damages one field of B, the second of two records, and leaves A whole. A must still
  // be read by key and by iteration.
  struct Case {
    const char* name;
    bool inIndex;  // the patch goes to B's index entry, else to B's data record header
    // Counted from the start of B's index entry or of its data record header, not from the start
    // of the file.
    std::size_t offset;
    Bytes bytes;
    bool emptySumChecksum = false;  // store the checksum an empty payload would have
  };
  // With a 20-byte header and 49 payload bytes each, A starts at 0, B at 69, and the file ends at
  // 138. An offset of 138 thus points just behind the last byte, and 128 leaves 10 of the 20
  // header bytes. A payload length of 60 claims 11 bytes more than the file holds, and a file
  // number of 0xFFFF is -1 when read as signed.
  const Case cases[] = {
      {"OffsetPastDataFile", true, kEntryRecordOffset, I32(100000)},
      {"OffsetAtDataFileEnd", true, kEntryRecordOffset, I32(2 * (20 + 49))},
      {"HeaderCutByFileEnd", true, kEntryRecordOffset, I32(2 * (20 + 49) - 10)},
      {"OffsetHighBitSet", true, kEntryRecordOffset, I32(-20)},
      {"NegativeFileNumber", true, kEntryFileNumber, U16(0xFFFF)},
      {"FileNumberTooHigh", true, kEntryFileNumber, U16(1000)},
      {"FileNumberNotOnDisk", true, kEntryFileNumber, U16(5)},
      {"NegativePayloadLength", false, kDataPayloadLength, I32(-1), true},
      {"MostNegativePayloadLength", false, kDataPayloadLength, I32(-2147483647 - 1), true},
      // The stored checksum still fits the bytes that are there.
      {"PayloadPastFileEnd", false, kDataPayloadLength, I32(60)},
      {"HugePayloadLength", false, kDataPayloadLength, I32(2147483647)},
      {"WrongChecksum", false, kDataChecksum, U16(0x1234)},
  };
  for (const Case& c : cases) {
    TempDir dir;
    DatabaseWriter writer(dir.path(), "loggerdb");
    ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1)), Record("B", Payload(49, 2))}), 0);
    if (c.inIndex) {
      // B's entry follows the index header and the one entry of A.
      PatchBytes(writer.IndexPath(), kIndexHeaderSize + kIndexEntrySize + c.offset, c.bytes);
    } else {
      // B's record header follows A's header and its 49 payload bytes.
      PatchBytes(writer.DataFilePath(0), kDataHeaderSize + 49 + c.offset, c.bytes);
    }
    // A reader that took a negative length for an empty payload would compute a sum of 0. Storing
    // 0 makes that checksum match, so the record can be refused for its length alone and the test
    // does not pass by accident.
    if (c.emptySumChecksum)
      PatchBytes(writer.DataFilePath(0), kDataHeaderSize + 49 + kDataChecksum, U16(0));
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    Bytes record;
    // With the largest possible buffer length, no record can be turned down for being too long for
    // the buffer, so the -1 must come from the damage. It also leaves the huge length of
    // 2147483647 to be caught by the size of the file.
    EXPECT_EQ(db.ReadRecord("B", std::numeric_limits<std::size_t>::max(), record), -1) << c.name;
    EXPECT_TRUE(record.empty()) << c.name;
    EXPECT_EQ(IterateAll(db, std::numeric_limits<std::size_t>::max()),
              (std::vector<Bytes>{Payload(49, 1)}))
        << c.name;
    EXPECT_EQ(db.ReadRecord("A", 49, record), 0) << c.name;
  }
}

TEST(DamagedDatabaseTest, EveryIndexTruncationKeepsTheWholeEntries) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  std::vector<NewDatabaseRecord> records;
  for (int i = 0; i < 4; ++i) records.push_back(Record("K" + std::to_string(i), Payload(30, i)));
  ASSERT_EQ(writer.Create({}, records), 0);
  Bytes whole = test::ReadFile(writer.IndexPath());
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    test::WriteFile(writer.IndexPath(), Bytes(whole.begin(), whole.begin() + length));
    // An entry takes 24 bytes and counts once it is there in full: 47 bytes behind the header make
    // one entry, 48 make two. The comparison comes first because the unsigned subtraction would
    // wrap for a length below the header size.
    std::size_t entries = length < kIndexHeaderSize ? 0 : (length - kIndexHeaderSize) / 24;
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < entries; ++i) expected.push_back(Payload(30, static_cast<int>(i)));
    EXPECT_EQ(IterateAll(db, 30), expected) << length;
    Bytes record;
    // An index of no bytes is treated like a missing one, so ReadFirst gives 0. IterateAll would
    // not show the difference, as it returns an empty list for -1 too.
    if (length == 0) {
      EXPECT_EQ(db.ReadFirst(30, record), 0);
    }
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(db.ReadRecord("K" + std::to_string(i), 30, record), i < entries ? 0 : -1)
          << length << " " << i;
  }
}

TEST(DamagedDatabaseTest, EveryDataFileTruncationKeepsTheWholeRecords) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  // With 20-byte headers the records end at 30, 50, 95 and 118. Cut to 60 bytes, the file keeps K0
  // and K1 and loses K2 and K3. K1 has no payload, so it is whole as soon as its header is.
  std::vector<std::size_t> sizes = {10, 0, 25, 3};
  std::vector<NewDatabaseRecord> records;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    records.push_back(Record("K" + std::to_string(i), Payload(sizes[i], static_cast<int>(i))));
  ASSERT_EQ(writer.Create({}, records), 0);
  Bytes whole = test::ReadFile(writer.DataFilePath(0));
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    test::WriteFile(writer.DataFilePath(0), Bytes(whole.begin(), whole.begin() + length));
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    std::vector<Bytes> expected;
    std::size_t end = 0;
    Bytes record;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      end += kDataHeaderSize + sizes[i];
      // A record ending exactly at the cut is still whole. The index is untouched, so the entries
      // of the lost records remain and point to or past the new end of the file.
      bool whole_record = end <= length;
      if (whole_record) expected.push_back(Payload(sizes[i], static_cast<int>(i)));
      EXPECT_EQ(db.ReadRecord("K" + std::to_string(i), 100, record), whole_record ? 0 : -1)
          << length << " " << i;
    }
    EXPECT_EQ(IterateAll(db, 100), expected) << length;
  }
}

TEST(DamagedDatabaseTest, EntryNameFillingItsFieldIsCompared) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("X", Payload(20, 1))}), 0);
  // Twelve letters fill the name field and leave no room for a terminating zero, so the comparison
  // has to stop at the width of the field. The matching key is in lower case, which shows that
  // case is ignored here too.
  PatchBytes(writer.IndexPath(), kIndexHeaderSize + kEntryName, Bytes(12, 'Q'));
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  EXPECT_EQ(db.ReadRecord("qqqqqqqqqqqq", 20, record), 0);
  // A thirteenth character makes the key longer than the field can hold, so it must not match,
  // whatever byte follows the name in the entry.
  EXPECT_EQ(db.ReadRecord("QQQQQQQQQQQQ\x01", 20, record), -1);
}

// The image of a database answers every keyed read and the iteration as the disk files do.
void ExpectImageReadsAsTheFiles(IndexedDatabase& db, const std::vector<std::string>& keys,
                                std::size_t length, const std::string& what) {
  // This one image serves all the keyed reads below, so later keys are answered from what earlier
  // ones made it load, while db goes to the files each time.
  DatabaseImage image(db);
  for (const std::string& key : keys) {
    Bytes fromFiles, fromImage;
    EXPECT_EQ(image.ReadRecord(key, length, fromImage), db.ReadRecord(key, length, fromFiles))
        << what << " " << key;
    EXPECT_EQ(fromImage, fromFiles) << what << " " << key;
    // Both pairs start from the same odd values. If the header cannot be read, neither side writes
    // its pair, and the comparison then also proves that the image left them alone.
    int version = -1, current = -2, imageVersion = -1, imageCurrent = -2;
    EXPECT_EQ(image.ReadCurrentRecord(key, length, fromImage, imageVersion, imageCurrent),
              db.ReadCurrentRecord(key, length, fromFiles, version, current))
        << what << " " << key;
    EXPECT_EQ(fromImage, fromFiles) << what << " " << key;
    EXPECT_EQ(imageVersion, version) << what << " " << key;
    EXPECT_EQ(imageCurrent, current) << what << " " << key;
    // Found in place exactly where the reads deliver, with the bytes they deliver.
    const int read = db.ReadRecord(key, length, fromFiles);
    const std::optional<ByteSpan> found = image.FindRecord(key, length);
    EXPECT_EQ(found.has_value(), read == 0) << what << " " << key;
    if (found) {
      EXPECT_EQ(Bytes(found->begin(), found->end()), fromFiles) << what << " " << key;
    }
    const int readCurrent = db.ReadCurrentRecord(key, length, fromFiles, version, current);
    // Reset so that the values compared below come from FindCurrentRecord and not from the
    // ReadCurrentRecord call before it.
    imageVersion = -1;
    imageCurrent = -2;
    const std::optional<ByteSpan> foundCurrent =
        image.FindCurrentRecord(key, length, imageVersion, imageCurrent);
    EXPECT_EQ(foundCurrent.has_value(), readCurrent == 0) << what << " " << key;
    if (foundCurrent) {
      EXPECT_EQ(Bytes(foundCurrent->begin(), foundCurrent->end()), fromFiles)
          << what << " " << key;
    }
    EXPECT_EQ(imageVersion, version) << what << " " << key;
    EXPECT_EQ(imageCurrent, current) << what << " " << key;
  }
  // Taken from the files once, as the files do not change during the loop over the thread counts.
  const std::vector<Bytes> expected = IterateAll(db, length);
  for (int threads : {1, 2, 5}) {
    // A fresh image each time, so that the threads read the files themselves.
    DatabaseImage fresh(db);
    std::vector<Bytes> iterated;
    // The callback appends without a lock and the comparison below includes the order. However
    // many threads read, the calls must therefore come one at a time and in index order.
    fresh.ForEachRecord(
        length, [&](ByteSpan r) { iterated.emplace_back(r.begin(), r.end()); }, threads);
    EXPECT_EQ(iterated, expected) << what << ", " << threads << " threads";
  }
}

TEST(DatabaseImageTest, ReadsAsTheFilesWhateverTheirDamage) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  const std::vector<std::string> keys = {"K0", "k0", "K1", "K2", "K3", "twin", "TWIN", "gone", ""};
  // File 0 holds K0 and the deleted "gone", file 1 both twins and the empty K1, file 2 K2 and K3.
  // Damage to file 1 therefore touches a deleted record, a live one and one without payload, while
  // the other files stay readable.
  ASSERT_EQ(
      writer.Create({}, {Record("K0", Payload(10, 0), 0), Record("twin", Payload(20, 1), 1, true),
                         Record("TWIN", Payload(20, 2), 1), Record("K1", Payload(0, 3), 1),
                         Record("K2", Payload(25, 4), 2), Record("gone", Payload(5, 5), 0, true),
                         Record("K3", Payload(3, 6), 2)}),
      0);
  const Bytes index = test::ReadFile(writer.IndexPath());
  const Bytes data1 = test::ReadFile(writer.DataFilePath(1));
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  // A buffer of 10 just fits K0 and refuses TWIN with 20 bytes and K2 with 25, so refusals for
  // length are compared as well.
  for (std::size_t length : {std::size_t{100}, std::size_t{10}})
    ExpectImageReadsAsTheFiles(db, keys, length, "whole, buffer " + std::to_string(length));
  // Steps of 7 do not divide the 24 bytes of an entry, so the cuts fall at changing places within
  // the entries as well as in the header.
  for (std::size_t cut = 0; cut <= index.size(); cut += 7) {
    test::WriteFile(writer.IndexPath(), Bytes(index.begin(), index.begin() + cut));
    ExpectImageReadsAsTheFiles(db, keys, 100, "index cut at " + std::to_string(cut));
  }
  test::WriteFile(writer.IndexPath(), index);
  // The records of file 1 end at 40, 80 and 100 with their 20-byte headers. Steps of 5 hit each of
  // these ends exactly and also cut inside headers and payloads.
  for (std::size_t cut = 0; cut <= data1.size(); cut += 5) {
    test::WriteFile(writer.DataFilePath(1), Bytes(data1.begin(), data1.begin() + cut));
    ExpectImageReadsAsTheFiles(db, keys, 100, "data file 1 cut at " + std::to_string(cut));
  }
  fs::remove(writer.DataFilePath(1));
  ExpectImageReadsAsTheFiles(db, keys, 100, "data file 1 missing");
  // File 1 is put back before file 2 is damaged. The wrong checksum hits K2, the first record of
  // that file, and stays in place for the older version below.
  test::WriteFile(writer.DataFilePath(1), data1);
  PatchBytes(writer.DataFilePath(2), kDataChecksum, U16(0x1234));
  ExpectImageReadsAsTheFiles(db, keys, 100, "bad checksum");
  Bytes versionBytes;
  PutF32LE(versionBytes, 2.10f);
  // From here ReadCurrentRecord and FindCurrentRecord refuse all keys but must still report
  // version 210, while the plain reads go on as before.
  PatchBytes(writer.IndexPath(), kHeaderVersion, versionBytes);
  ExpectImageReadsAsTheFiles(db, keys, 100, "older version");
}

TEST(DatabaseImageTest, ReadsEachFileOnceForAnyNumberOfReads) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(10, 0), 0), Record("B", Payload(10, 1), 1),
                               Record("C", Payload(10, 2), 1)}),
            0);
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  std::map<std::string, int> opens;
  platform::FileSystemHooks hooks;
  // Installed after the database was written, so the writer's own opens are not counted. Returning
  // 0 lets the open go ahead.
  hooks.beforeOpen = [&](const std::string& path, unsigned) {
    ++opens[fs::path(path).filename().string()];
    return 0;
  };
  platform::ScopedFileSystemHooks counting(hooks);
  DatabaseImage image(db);
  Bytes record;
  // Twelve keyed reads, among them a key that does not exist, and then a walk over all records:
  // each of the three files may still be opened once only.
  for (int round = 0; round < 3; ++round)
    for (const char* key : {"A", "b", "C", "none"}) image.ReadRecord(key, 10, record);
  image.ForEachRecord(10, [](ByteSpan) {});
  EXPECT_EQ(opens, (std::map<std::string, int>{
                       {"loggerdb.idx", 1}, {"loggerdb.000", 1}, {"loggerdb.001", 1}}));
}

// An image checks and sums each record once, for whichever read comes first; every later read
// still answers for its own buffer length as the disk files do (and a walk counts the records
// too long for it), and a record failing its checksum fails every time.
TEST(DatabaseImageTest, RecordsSummedOnceStillAnswerEachRead) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(30, 0), 0), Record("B", Payload(30, 1), 0),
                               Record("C", Payload(5, 2), 1)}),
            0);
  // B, the second record of data file 0, no longer matches its checksum.
  PatchBytes(writer.DataFilePath(0), kDataHeaderSize + 30 + kDataChecksum, U16(0x1234));
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  // Makes sure of the starting point on disk: A can be read and B fails, so the comparisons below
  // cover a good and a bad record.
  ASSERT_EQ(db.ReadRecord("A", 100, record), 0);
  ASSERT_EQ(db.ReadRecord("B", 100, record), -1);

  struct Read {
    bool iterate;  // the walk over all records (on three threads), else a keyed read of each
    std::size_t bufferLength;
  };
  struct Case {
    const char* what;
    std::vector<Read> reads;
  };
  // A and B hold 30 bytes and C holds 5. A buffer of 29 is one byte short for A, 30 just fits it,
  // 5 admits C alone and 4 nothing. The last row meets the records with too short a buffer first,
  // so a refusal for length must not be remembered as a fault of the record.
  const std::vector<Case> cases = {
      {"walk first", {{true, 100}, {false, 100}, {false, 29}, {false, 30}, {true, 10}}},
      {"keyed first", {{false, 100}, {false, 5}, {true, 29}, {true, 100}, {false, 4}}},
      {"short buffer first", {{false, 4}, {true, 5}, {false, 100}, {true, 100}}},
  };
  for (const Case& c : cases) {
    // Kept for all reads of a case, since the test is about what earlier reads leave behind in it.
    DatabaseImage image(db);
    for (const Read& read : c.reads) {
      const std::string what = std::string(c.what) + ", buffer " +
                               std::to_string(read.bufferLength) +
                               (read.iterate ? ", walk" : ", keyed");
      if (read.iterate) {
        std::vector<Bytes> walked;
        DatabaseDamage damage, freshDamage;
        image.ForEachRecord(
            read.bufferLength, [&](ByteSpan r) { walked.emplace_back(r.begin(), r.end()); }, 3,
            &damage);
        EXPECT_EQ(walked, IterateAll(db, read.bufferLength)) << what;
        // Why the others gave none is what an image that never read them finds.
        DatabaseImage(db).ForEachRecord(read.bufferLength, [](ByteSpan) {}, 1, &freshDamage);
        // With a buffer of 10 or 29, B is both too long and wrong in its checksum. An image that
        // already knows its checksum fails must still count it as a fresh image does, which meets
        // the record for the first time.
        EXPECT_EQ(damage.oversizedRecords, freshDamage.oversizedRecords) << what;
        EXPECT_EQ(damage.checksumFailures, freshDamage.checksumFailures) << what;
        EXPECT_EQ(damage.cutRecords, freshDamage.cutRecords) << what;
        continue;
      }
      for (const char* key : {"A", "B", "C"}) {
        Bytes fromFiles, fromImage;
        EXPECT_EQ(image.ReadRecord(key, read.bufferLength, fromImage),
                  db.ReadRecord(key, read.bufferLength, fromFiles))
            << what << " " << key;
        EXPECT_EQ(fromImage, fromFiles) << what << " " << key;
      }
    }
  }
}

// Finding the database's data files takes their names from the folder's listing: no status
// query per file, which on a file server is a round trip each before anything is read.
TEST(DatabaseImageTest, StatusQueriesDoNotGrowWithTheDataFiles) {
  auto statusesReading = [](int dataFiles) {
    TempDir dir;
    DatabaseWriter writer(dir.path(), "loggerdb");
    std::vector<NewDatabaseRecord> records;
    // One record per data file, so the number of records delivered below equals the number of
    // files read.
    for (int file = 0; file < dataFiles; ++file)
      records.push_back(Record("S" + std::to_string(file), Payload(10, file), file));
    // An EXPECT and not an ASSERT, because a failing ASSERT returns without a value and this
    // lambda returns an int.
    EXPECT_EQ(writer.Create({}, records), 0);
    platform::FileAccess access;
    platform::ScopedFileAccess serving(&access);
    // Counting starts once the database exists, so it covers finding and reading the files but not
    // writing them.
    access.StartCounting();
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    DatabaseImage image(db);
    int delivered = 0;
    image.ForEachRecord(10, [&](ByteSpan) { ++delivered; });
    // Without this check, equal counts could also come from runs that read nothing.
    EXPECT_EQ(delivered, dataFiles);
    return access.Counts().statuses;
  };
  EXPECT_EQ(statusesReading(2), statusesReading(12));
}

TEST(FileSystemTest, SameFileSystemByDeviceId) {
  TempDir dir;
  fs::create_directories(dir / "Sub/deeper");
  // The directory was made as Sub/deeper, so the answer also depends on resolving the path without
  // regard to case. /proc is a file system of its own on Linux, and a path that does not exist
  // counts as not the same.
  EXPECT_TRUE(OnSameFileSystem(dir.path(), dir / "sub/DEEPER"));
  EXPECT_FALSE(OnSameFileSystem(dir.path(), "/proc"));
  EXPECT_FALSE(OnSameFileSystem(dir / "absent", dir.path()));
}

// The master database lives in "master"; the program runs in "run", where "localdbs" goes.
class LocalCopyTest : public ::testing::Test {
 protected:
  static std::string MakeDirectories(const TempDir& root) {
    fs::create_directories(root / "run");
    fs::create_directories(root / "master");
    return root / "master";
  }
  void SetUp() override {
    ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1), 0), Record("B", Payload(49, 2), 1)}),
              0);
    // A second database in the same folder, to show that a copy of loggerdb leaves it behind.
    ASSERT_EQ(DatabaseWriter(master, "zonedb").Create({}, {Record("Z", Payload(49, 3))}), 0);
    // An hour back, so that files written again during a test get a clearly different time from
    // the one their local copies took over.
    for (const auto& e : fs::directory_iterator(master)) SetModifiedTime(e.path().string(), 3600);
  }
  std::string Local(const std::string& file) const { return dir / ("run/localdbs/" + file); }

  TempDir dir;
  std::string master = MakeDirectories(dir);
  DatabaseWriter writer{master, "loggerdb"};
  test::ScopedCurrentDirectory cwd{dir / "run"};
};

TEST_F(LocalCopyTest, SameFileSystemReadsTheMasterAndCopiesNothing) {
  // Asking for a local copy is not enough here: "master" and "run" lie in the same temporary
  // folder and so on one file system, where the reader works on the master directly.
  IndexedDatabase db = IndexedDatabase::Logger(master, true);
  EXPECT_EQ(db.workingDirectory(), master);
  EXPECT_FALSE(db.readsLocalCopy());
  EXPECT_FALSE(fs::exists(dir / "run/localdbs"));
  IndexedDatabase zone = IndexedDatabase::Zone(master, true);
  EXPECT_EQ(zone.workingDirectory(), master);
  EXPECT_EQ(zone.name(), "zonedb");
  EXPECT_FALSE(fs::exists(dir / "run/localdbs"));
}

TEST_F(LocalCopyTest, ForcedCopyMirrorsEveryFileOfTheDatabase) {
  // The last argument forces the copy even though both folders share a file system. Without it,
  // none of the copying could be tested inside one temporary folder.
  IndexedDatabase db = IndexedDatabase::Logger(master, true, "loggerdb", true);
  EXPECT_TRUE(db.readsLocalCopy());
  EXPECT_EQ(db.workingDirectory(), fs::canonical(dir / "run/localdbs").string());
  EXPECT_EQ(db.masterDirectory(), master);
  for (const char* file :
       {"loggerdb.idx", "loggerdb.000", "loggerdb.001", "loggerdb.nmx", "loggerdb.upd"}) {
    ASSERT_TRUE(fs::exists(Local(file))) << file;
    EXPECT_EQ(test::ReadFile(Local(file)), test::ReadFile(master + "/" + file)) << file;
    // The copies take over the master's times. Together with the size, the time decides later
    // whether a file is up to date.
    EXPECT_EQ(fs::last_write_time(Local(file)), fs::last_write_time(master + "/" + file)) << file;
  }
  EXPECT_FALSE(fs::exists(Local("zonedb.idx")));
  // What is read now comes from the copy.
  fs::remove(master + "/loggerdb.001");
  Bytes record;
  EXPECT_EQ(db.ReadRecord("B", 49, record), 0);
  EXPECT_EQ(IterateAll(db, 49), (std::vector<Bytes>{Payload(49, 1), Payload(49, 2)}));
}

// A program rewriting the master leaves its temporary files beside the database for a moment:
// they are not the database, and neither is a copy a user left there.
TEST_F(LocalCopyTest, CopyTakesOnlyTheDatabasesOwnFiles) {
  // Each name misses in a different way: something added behind a proper name, a foreign ending,
  // four digits, a letter among the digits, or a longer database name.
  for (const char* other : {"loggerdb.idx.3f2a9c01d4e5b6a7.tmp~", "loggerdb.000.tmp~",
                            "loggerdb.idx.bak", "loggerdb.0001", "loggerdb.x00", "loggerdbs.idx"})
    test::WriteTextFile(master + "/" + other, "not the database");
  IndexedDatabase db = IndexedDatabase::Logger(master, true, "loggerdb", true);
  ASSERT_TRUE(db.readsLocalCopy());
  std::vector<std::string> copied;
  for (const auto& e : fs::directory_iterator(dir / "run/localdbs"))
    copied.push_back(e.path().filename().string());
  // The order in which a directory is listed is not specified, so the names are sorted before they
  // are compared.
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"loggerdb.000", "loggerdb.001", "loggerdb.idx",
                                              "loggerdb.nmx", "loggerdb.upd"}));
}

TEST_F(LocalCopyTest, UpToDateFilesStayAndChangedOnesAreCopiedAgain) {
  // Constructing the reader makes the copy. The object is dropped at once, and the files stay in
  // localdbs for the next reader.
  IndexedDatabase::Logger(master, true, "loggerdb", true);
  // A local file with the master's name (in any case), size and time counts as up to date,
  // whatever it holds; so a doctored copy shows whether a file was copied again.
  fs::rename(Local("loggerdb.nmx"), Local("LOGGERDB.NMX"));
  // The time is saved first and set again after the write, which would otherwise mark the file as
  // changed. Name aside from case, size and time then still agree with the master.
  auto nmxTime = fs::last_write_time(Local("LOGGERDB.NMX"));
  Bytes doctored(test::ReadFile(Local("LOGGERDB.NMX")).size(), 0xEE);
  test::WriteFile(Local("LOGGERDB.NMX"), doctored);
  fs::last_write_time(Local("LOGGERDB.NMX"), nmxTime);
  test::WriteTextFile(Local("loggerdb.007"), "left alone");

  // Same size, other time: the replaced record of file 0.
  ASSERT_TRUE(writer.ReplaceRecord("A", Payload(49, 7)).ok());
  // Sixty seconds ago against the hour of the first copy: the size is unchanged, so the time alone
  // must trigger the new copy.
  SetModifiedTime(writer.DataFilePath(0), 60);
  ::chmod(Local("loggerdb.000").c_str(), 0444);

  // Local file 0 is read-only at this point. The copy has to replace it all the same, and the
  // result must be writable for its owner again.
  IndexedDatabase db = IndexedDatabase::Logger(master, true, "loggerdb", true);
  ASSERT_TRUE(db.readsLocalCopy());
  Bytes record;
  EXPECT_EQ(db.ReadRecord("A", 49, record), 0);
  EXPECT_EQ(record, Payload(49, 7));
  struct stat st;
  ASSERT_EQ(::stat(Local("loggerdb.000").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  // The doctored bytes are still there, so the file was taken as up to date under its other
  // spelling, and no second file in lower case appeared beside it.
  EXPECT_EQ(test::ReadFile(Local("LOGGERDB.NMX")), doctored);
  EXPECT_FALSE(fs::exists(Local("loggerdb.nmx")));
  EXPECT_EQ(test::ReadTextFile(Local("loggerdb.007")), "left alone");

  // Other size, same time: a record added to the master, its files' times set back.
  std::vector<std::pair<std::string, fs::file_time_type>> times;
  for (const auto& e : fs::directory_iterator(master))
    times.emplace_back(e.path().string(), fs::last_write_time(e.path()));
  ASSERT_EQ(writer.AddRecord("C", Payload(49, 3)), 0);
  // With the old times back, the added record shows only in the sizes, the other half of the test
  // for being up to date.
  for (const auto& [path, time] : times) fs::last_write_time(path, time);
  IndexedDatabase after = IndexedDatabase::Logger(master, true, "loggerdb", true);
  EXPECT_EQ(after.ReadRecord("C", 49, record), 0);
}

TEST_F(LocalCopyTest, FailedCopyFallsBackToTheMaster) {
  // No working directory can be made where a plain file holds its name.
  test::WriteTextFile(dir / "run/localdbs", "in the way");
  IndexedDatabase blocked = IndexedDatabase::Logger(master, true, "loggerdb", true);
  EXPECT_EQ(blocked.workingDirectory(), master);
  // Cleared away so that the second part can create the working directory and fail later, at a
  // single file.
  fs::remove(dir / "run/localdbs");

  // A directory where a copy should go makes that copy fail.
  fs::create_directories(Local("loggerdb.001/x"));
  // The entry x keeps loggerdb.001 from being an empty directory that a rename could replace. One
  // file that cannot be copied makes the reader give up the whole local copy.
  IndexedDatabase failed = IndexedDatabase::Logger(master, true, "loggerdb", true);
  EXPECT_EQ(failed.workingDirectory(), master);
  Bytes record;
  // B lies in file 1, the very file that could not be copied, so its record can come from the
  // master alone.
  EXPECT_EQ(failed.ReadRecord("B", 49, record), 0);
}

TEST_F(LocalCopyTest, MasterChangedWhileCopyingFallsBackToTheMaster) {
  // While file 0 is copied, another program changes file 1, so the copy made next no longer
  // matches what the master listed.
  bool changed = false;
  platform::FileSystemHooks h;
  h.beforeWriteStep = [&](std::string_view step, const std::string& path) {
    // Fires when the local copy of file 0 is created, which is after the master was listed and
    // before file 1 is copied. The flag limits it to one change, and returning 0 lets the copying
    // go on.
    if (!changed && step == "create" && path.ends_with("localdbs/loggerdb.000")) {
      changed = true;
      EXPECT_EQ(writer.AddRecord(Record("C", Payload(49, 3), 1)), 0);
    }
    return 0;
  };
  platform::ScopedFileSystemHooks hooks(h);
  IndexedDatabase db = IndexedDatabase::Logger(master, true, "loggerdb", true);
  // Proves that the change really happened during the copy. If the hook had not fired, the test
  // would say nothing about a master that changes.
  EXPECT_TRUE(changed);
  EXPECT_EQ(db.workingDirectory(), master);
}

TEST_F(LocalCopyTest, UnreachableMasterLeavesTheLastCopyInUse) {
  IndexedDatabase::Logger(master, true, "loggerdb", true);
  fs::rename(master, dir / "elsewhere");
  // No copy is forced this time. With the master moved away, the reader still settles on the files
  // that the first reader left in localdbs.
  IndexedDatabase db = IndexedDatabase::Logger(master, true);
  EXPECT_TRUE(db.readsLocalCopy());
  Bytes record;
  EXPECT_EQ(db.ReadRecord("A", 49, record), 0);
}

}  // namespace
}  // namespace tallorex
