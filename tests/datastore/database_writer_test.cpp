// Tests of the keyed database writer: the bytes it lays down, its changes in place, its
// refusals and its crash safety, each read back through the reader.
#include "core/datastore/database_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using namespace dbformat;
using platform::FileSystemHooks;
using platform::ScopedFileSystemHooks;
using test::TempDir;
namespace fs = std::filesystem;

// Both seed and position shape each byte, so mixed-up records and shifted bytes show. As 53 is
// odd, seeds below 256 give different first bytes: seed 1 starts with 53, seed 2 with 106.
Bytes Payload(std::size_t size, int seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed * 53 + i * 7);
  return b;
}

// A data file of -1 leaves the choice of file to the writer; a number from 0 up names the file.
NewDatabaseRecord Record(std::string key, Bytes payload, int dataFile = -1, bool deleted = false) {
  NewDatabaseRecord r;
  r.key = std::move(key);
  r.payload = std::move(payload);
  r.dataFile = dataFile;
  r.deleted = deleted;
  return r;
}

// Offsets past the end of the shorter file count as different, so a match with an expected set
// also proves that the size did not change.
std::set<std::size_t> DifferingOffsets(const Bytes& a, const Bytes& b) {
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) out.insert(i);
  return out;
}

std::set<std::size_t> Range(std::size_t from, std::size_t count) {
  std::set<std::size_t> out;
  for (std::size_t i = from; i < from + count; ++i) out.insert(i);
  return out;
}

// Stops at the first result other than 1, whether that is the end or an error, so callers compare
// the complete list. A record shorter than the length asked for comes back at its own size.
std::vector<Bytes> IterateAll(IndexedDatabase& db, std::size_t length) {
  std::vector<Bytes> out;
  Bytes record;
  for (int r = db.ReadFirst(length, record); r == 1; r = db.ReadNext(length, record))
    out.push_back(record);
  return out;
}

TEST(DatabaseWriterTest, LaysDownTheDocumentedLayout) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "zonedb");
  // Only this record brings a name of its own; the other one shows that the key is used when none
  // is given.
  NewDatabaseRecord named = Record("Z2", Payload(5, 2));
  named.nameRecord = {'N', 'a', 'm', 'e'};
  ASSERT_EQ(writer.Create({3.10f, 6, 2}, {Record("Z1", Bytes{0xFF, 0x02, 0x80}), named}), 0);

  Bytes index = test::ReadFile(writer.IndexPath());
  // The index is a 132-byte header followed by 24 bytes for each record, here 180 in all.
  ASSERT_EQ(index.size(), 132u + 2 * 24);
  EXPECT_EQ(index[122], 6);
  EXPECT_EQ(index[123], 2);
  EXPECT_EQ(ReadF32LE(&index[124]), 3.10f);
  // Within an entry the key takes 12 bytes, then come the data file number at 12, the record's
  // offset in that file at 14 and the deleted mark at 22. The second record starts after the first
  // one's 20-byte header and 3 bytes of payload.
  const std::uint8_t* second = &index[132 + 24];
  EXPECT_EQ(ReadFixedText(second, 12), "Z2");
  EXPECT_EQ(ReadI16LE(second + 12), 0);
  EXPECT_EQ(ReadU32LE(second + 14), 20u + 3);
  EXPECT_EQ(second[22], 0);

  Bytes data = test::ReadFile(writer.DataFilePath(0));
  // Each payload follows a 20-byte header with its length at 4, the offset of its name at 12, the
  // deleted mark at 16 and the checksum at 18.
  ASSERT_EQ(data.size(), 20u + 3 + 20 + 5);
  EXPECT_EQ(ReadI32LE(&data[4]), 3);
  EXPECT_EQ(ReadU32LE(&data[12]), 0u);
  EXPECT_EQ(data[16], 0);
  // The checksum adds the bytes as signed values and keeps 16 bits. Adding them unsigned would
  // give 255 + 2 + 128 = 385, or 0x0181.
  EXPECT_EQ(ReadU16LE(&data[18]), 0xFF81);  // -1 + 2 - 128
  EXPECT_EQ(Bytes(data.begin() + 20, data.begin() + 23), (Bytes{0xFF, 0x02, 0x80}));
  EXPECT_EQ(ReadU32LE(&data[23 + 12]), 68u);

  Bytes names = test::ReadFile(writer.NamePath());
  // Names have a fixed 68 bytes each, padded with zeros, which is why the second record refers to
  // offset 68.
  ASSERT_EQ(names.size(), 2u * 68);
  EXPECT_EQ(ReadFixedText(names.data(), 68), "Z1");
  EXPECT_EQ(ReadFixedText(names.data() + 68, 68), "Name");
  EXPECT_EQ(Bytes(names.begin() + 68 + 4, names.end()), Bytes(64, 0));

  EXPECT_TRUE(fs::exists(writer.UpdateMarkerPath()));
  EXPECT_EQ(fs::file_size(writer.UpdateMarkerPath()), 0u);
}

TEST(DatabaseWriterTest, CreateEqualsTheSameChangesMadeOneByOne) {
  std::vector<NewDatabaseRecord> records = {
      Record("L0001", Payload(300, 1)), Record("l0001", Payload(300, 9), -1, true),
      Record("L0002", Payload(120, 2)), Record("L0003", Payload(300, 3), 2),
      Record("L0004", Payload(0, 4)),   Record("L0005", Payload(250, 5)),
  };
  // The deleted twin goes before its live namesake, as a deletion and a later re-add leave it.
  std::swap(records[0], records[1]);
  TempDir whole, steps;
  // The small file limit makes the few records spread over several data files, so the choice of
  // file is compared too.
  DatabaseWriter atOnce(whole.path(), "loggerdb", 700);
  ASSERT_EQ(atOnce.Create({}, records), 0);

  DatabaseWriter oneByOne(steps.path(), "loggerdb", 700);
  ASSERT_EQ(oneByOne.Create({}), 0);
  // The order matters: keys are compared ignoring case, so the twin has to be deleted before its
  // namesake can be added. It is added live first because a deletion is a change of its own here.
  for (const NewDatabaseRecord& r : records) {
    NewDatabaseRecord live = r;
    live.deleted = false;
    ASSERT_EQ(oneByOne.AddRecord(live), 0) << r.key;
    if (r.deleted) {
      ASSERT_EQ(oneByOne.DeleteRecord(r.key), 0);
    }
  }
  // Goes through the files of one directory only; the count below catches an extra file in the
  // other.
  for (const auto& entry : fs::directory_iterator(whole.path())) {
    std::string file = entry.path().filename().string();
    EXPECT_EQ(test::ReadFile(entry.path().string()), test::ReadFile(steps / file)) << file;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(whole.path()), fs::directory_iterator()),
            std::distance(fs::directory_iterator(steps.path()), fs::directory_iterator()));
  // 700 bytes hold two records of 300: the third automatic one opens the next file.
  EXPECT_TRUE(fs::exists(atOnce.DataFilePath(1)));
  // The third file exists because one record asks for it by number.
  EXPECT_TRUE(fs::exists(atOnce.DataFilePath(2)));

  IndexedDatabase db = IndexedDatabase::Logger(whole.path(), false);
  EXPECT_EQ(IterateAll(db, 300),
            (std::vector<Bytes>{Payload(300, 1), Payload(120, 2), Payload(300, 3), Payload(0, 4),
                                Payload(250, 5)}));
  Bytes record;
  // The deleted twin comes first in the index and matches the key as well, so the lookup has to
  // pass over it to reach the live record.
  EXPECT_EQ(db.ReadRecord("L0001", 300, record), 0);
  EXPECT_EQ(record, Payload(300, 1));
}

TEST(DatabaseWriterTest, RefusesBadRecordsAndLeavesFilesAlone) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("Site1", Payload(10, 1))}), 0);
  // The update marker is left out; the snapshot covers the three files that hold the database's
  // contents.
  auto snapshot = [&] {
    std::vector<Bytes> files;
    for (const std::string& p : {writer.IndexPath(), writer.DataFilePath(0), writer.NamePath()})
      files.push_back(test::ReadFile(p));
    return files;
  };
  const auto before = snapshot();

  NewDatabaseRecord longName = Record("Site2", Payload(10, 2));
  // One byte more than the 68 a name record has room for.
  longName.nameRecord = Bytes(69, 'n');
  const NewDatabaseRecord bad[] = {
      Record("SITE1", Payload(10, 2)),         // duplicate ignoring case
      Record("", Payload(10, 2)),              // no key
      Record("ABCDEFGHIJKL", Payload(10, 2)),  // no room for the NUL
      Record(std::string("A\0B", 3), Payload(10, 2)),
      Record("Site2", Payload(10, 2), 1000),  // no three-digit file name
      Record("Site2", Payload(10, 2), -2),
      longName,
  };
  for (const NewDatabaseRecord& r : bad) EXPECT_EQ(writer.AddRecord(r), -1) << r.key;
  // Duplicates within one list are refused before anything is replaced, so the existing database
  // survives a failed Create.
  EXPECT_EQ(writer.Create({}, {Record("A", Payload(1, 1)), Record("a", Payload(1, 2))}), -1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(writer.AddRecord("ABCDEFGHIJK", Payload(10, 2)), 0);  // eleven characters fit

  // The index no longer has a whole number of entries: two need 132 + 48 = 180 bytes and it now
  // has 179. The writer must refuse it and not append after a broken entry.
  test::Truncate(writer.IndexPath(), fs::file_size(writer.IndexPath()) - 1);
  EXPECT_EQ(writer.AddRecord("Site3", Payload(10, 3)), -1);
  // Adding to a database that does not exist fails; only Create starts one.
  EXPECT_EQ(DatabaseWriter(dir / "absent", "loggerdb").AddRecord("X", Payload(1, 1)), -1);
}

TEST(DatabaseWriterTest, ReplaceChangesOnlyPayloadAndChecksum) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1)), Record("B", Payload(49, 2)),
                               Record("C", Payload(49, 3), -1, true)}),
            0);
  // Bytes nobody here defines are kept as found.
  Bytes data = test::ReadFile(writer.DataFilePath(0));
  // Start of B's record: A takes a 20-byte header and 49 bytes of payload.
  const std::size_t b = 20 + 49;
  // None of these header bytes belongs to the length, name offset, deleted mark or checksum. A
  // writer that rebuilt the header from the fields it knows would lose them.
  for (std::size_t at : {b + 0, b + 3, b + 8, b + 11, b + 17}) data[at] = 0xA5;
  test::WriteFile(writer.DataFilePath(0), data);
  Bytes index = test::ReadFile(writer.IndexPath());

  ASSERT_TRUE(writer.ReplaceRecord("b", Payload(49, 8)).ok());
  Bytes after = test::ReadFile(writer.DataFilePath(0));
  std::set<std::size_t> expected = Range(b + 20, 49);
  // The checksum is stored low byte first, at 18 and 19 of the record, and either byte may happen
  // to be equal for both payloads. It is therefore allowed to differ only where the two sums do.
  if (PayloadChecksum(Payload(49, 8)) >> 8 != PayloadChecksum(Payload(49, 2)) >> 8)
    expected.insert(b + 19);
  if ((PayloadChecksum(Payload(49, 8)) & 0xFF) != (PayloadChecksum(Payload(49, 2)) & 0xFF))
    expected.insert(b + 18);
  std::set<std::size_t> differing = DifferingOffsets(data, after);
  // This shows only that nothing else changed; that the new payload arrived is checked by reading
  // it back below.
  for (std::size_t at : differing) EXPECT_TRUE(expected.count(at)) << at;
  EXPECT_EQ(test::ReadFile(writer.IndexPath()), index);

  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  EXPECT_EQ(db.ReadRecord("B", 49, record), 0);
  EXPECT_EQ(record, Payload(49, 8));

  // A replacement must have exactly the old size, since the next record follows directly. One byte
  // less or more is refused, as are deleted and unknown keys, all with the same cause and with the
  // index as the path.
  for (const auto& [key, size] : std::vector<std::pair<std::string, std::size_t>>{
           {"B", 48}, {"B", 50}, {"C", 49} /* deleted */, {"D", 49}}) {
    const Status replaced = writer.ReplaceRecord(key, Payload(size, 8));
    ASSERT_FALSE(replaced.ok()) << key << " " << size;
    EXPECT_EQ(replaced.failure().cause, platform::kCauseInvalidFile);
    EXPECT_EQ(replaced.failure().path, writer.IndexPath());
  }
  EXPECT_EQ(test::ReadFile(writer.DataFilePath(0)), after);
}

TEST(DatabaseWriterTest, DeleteMarksEntryAndRecordThenTheKeyIsFree) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1)), Record("B", Payload(49, 2))}), 0);
  Bytes index = test::ReadFile(writer.IndexPath());
  Bytes data = test::ReadFile(writer.DataFilePath(0));

  ASSERT_EQ(writer.DeleteRecord("a"), 0);
  // Deleting changes one byte in the index and one in the data file, both deleted marks; the
  // payload and the entry stay in place.
  EXPECT_EQ(DifferingOffsets(index, test::ReadFile(writer.IndexPath())),
            (std::set<std::size_t>{132 + 22}));
  EXPECT_EQ(DifferingOffsets(data, test::ReadFile(writer.DataFilePath(0))),
            (std::set<std::size_t>{16}));
  // A deleted entry no longer counts as a match, so a second deletion finds nothing.
  EXPECT_EQ(writer.DeleteRecord("A"), -1);

  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  Bytes record;
  EXPECT_EQ(db.ReadRecord("A", 49, record), -1);
  EXPECT_EQ(IterateAll(db, 49), (std::vector<Bytes>{Payload(49, 2)}));

  ASSERT_EQ(writer.AddRecord("A", Payload(49, 5)), 0);
  // Two entries now have the key A, the deleted one first; the reader must return the new payload.
  EXPECT_EQ(db.ReadRecord("A", 49, record), 0);
  EXPECT_EQ(record, Payload(49, 5));

  // An entry whose data file is gone can still be deleted.
  ASSERT_EQ(writer.Create({}, {Record("X", Payload(4, 1), 3)}), 0);
  fs::remove(writer.DataFilePath(3));
  EXPECT_EQ(writer.DeleteRecord("X"), 0);
  // Marking the index is enough here, and the deletion must not bring the lost data file back as
  // an empty one.
  EXPECT_FALSE(fs::exists(writer.DataFilePath(3)));
}

TEST(DatabaseWriterTest, EveryChangeRecreatesTheUpdateMarker) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}), 0);
  // The order counts: replacing and deleting need the record that the first change adds.
  const std::function<int()> changes[] = {
      [&] { return writer.AddRecord("A", Payload(8, 1)); },
      [&] { return writer.ReplaceRecord("A", Payload(8, 2)).ok() ? 0 : -1; },
      [&] { return writer.DeleteRecord("A"); },
      [&] { return writer.Create({}); },
  };
  for (const auto& change : changes) {
    // The five bytes of text make an untouched marker recognisable, as a fresh one is empty.
    test::WriteTextFile(writer.UpdateMarkerPath(), "stale");
    ASSERT_EQ(change(), 0);
    EXPECT_EQ(fs::file_size(writer.UpdateMarkerPath()), 0u);
  }
}

TEST(DatabaseWriterTest, CreateRemovesDataFilesItNoLongerNeeds) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  // Files 0 and 2 are in use; the second Create needs only file 0, so a stale file 2 would be left
  // unless it is removed.
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(4, 1), 0), Record("B", Payload(4, 2), 2)}), 0);
  // It shares the database's name, but its ending is not a three-digit number, so the clean-up
  // must leave it.
  test::WriteTextFile(dir / "loggerdb.xyz", "not ours");
  ASSERT_EQ(writer.Create({}, {Record("C", Payload(4, 3))}), 0);
  EXPECT_TRUE(fs::exists(writer.DataFilePath(0)));
  EXPECT_FALSE(fs::exists(writer.DataFilePath(2)));
  EXPECT_TRUE(fs::exists(dir / "loggerdb.xyz"));
  IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
  EXPECT_EQ(IterateAll(db, 4), (std::vector<Bytes>{Payload(4, 3)}));
}

TEST(DatabaseWriterTest, FailedWriteLeavesTheReadableDatabaseAsItWas) {
  // One round for each file an addition writes: data, names, index and update marker. The index
  // decides whether a record exists, so a failure before it is written leaves the new record out
  // of sight.
  for (const char* failingFile : {".000", ".nmx", ".idx", ".upd"}) {
    TempDir dir;
    DatabaseWriter writer(dir.path(), "loggerdb");
    ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1))}), 0);
    Bytes index = test::ReadFile(writer.IndexPath());
    {
      FileSystemHooks h;
      // Fails only the sync of the chosen file. The hooks end with the inner block, so the reads
      // and the second attempt below run without faults.
      h.beforeWriteStep = [&](std::string_view step, const std::string& path) {
        return step == "sync" && path.ends_with(failingFile) ? platform::kCauseDiskFull : 0;
      };
      ScopedFileSystemHooks hooks(h);
      EXPECT_EQ(writer.AddRecord("B", Payload(49, 2)), -1) << failingFile;
    }
    IndexedDatabase db = IndexedDatabase::Logger(dir.path(), false);
    Bytes record;
    EXPECT_EQ(db.ReadRecord("A", 49, record), 0) << failingFile;
    // The marker is written after the index, so when it fails the record is already there and
    // readable, although the call returned -1.
    bool indexWritten = std::string(failingFile) == ".upd";
    EXPECT_EQ(test::ReadFile(writer.IndexPath()) == index, !indexWritten) << failingFile;
    EXPECT_EQ(db.ReadRecord("B", 49, record), indexWritten ? 0 : -1) << failingFile;
    // Left-overs of the failed attempt do not disturb the next one.
    if (!indexWritten) {
      // Left out for the marker case, where B already exists and adding it again would be refused
      // as a duplicate. Either way both records must end up listed once.
      EXPECT_EQ(writer.AddRecord("B", Payload(49, 2)), 0) << failingFile;
    }
    EXPECT_EQ(IterateAll(db, 49), (std::vector<Bytes>{Payload(49, 1), Payload(49, 2)}));
  }
}

// A replacement whose write fails says why, and the record stays as it was.
TEST(DatabaseWriterTest, FailedReplaceKeepsTheCause) {
  TempDir dir;
  DatabaseWriter writer(dir.path(), "loggerdb");
  ASSERT_EQ(writer.Create({}, {Record("A", Payload(49, 1))}), 0);
  const Bytes data = test::ReadFile(writer.DataFilePath(0));
  FileSystemHooks h;
  h.beforeWriteStep = [](std::string_view step, const std::string& path) {
    return step == "sync" && path.ends_with(".000") ? platform::kCauseDiskFull : 0;
  };
  ScopedFileSystemHooks hooks(h);
  const Status replaced = writer.ReplaceRecord("A", Payload(49, 5));
  ASSERT_FALSE(replaced.ok());
  // The cause from the file system comes through unchanged, which lets a caller tell a full disk
  // from the invalid-file cause of a refused replacement.
  EXPECT_EQ(replaced.failure().cause, platform::kCauseDiskFull);
  // For a failed write the path is the database's directory, whereas a refusal names the index
  // file.
  EXPECT_EQ(replaced.failure().path, dir.path());
  EXPECT_EQ(test::ReadFile(writer.DataFilePath(0)), data);
}

}  // namespace
}  // namespace tallorex
