// Fuzz entry of the logger and zone databases: index header, snapshot iteration, keyed reads,
// logger and zone records of any version and the site list built from them.
#include <set>
#include <string>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/record_versions.h"
#include "core/engine/site_list.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

using namespace dbformat;

// Keys of the index's entries (at most a few), and one that no entry holds.
std::vector<std::string> KeysOf(ByteSpan index) {
  std::set<std::string> keys{"NRTH001"};
  for (std::size_t at = kIndexHeaderSize; at + kIndexEntrySize <= index.size() && keys.size() < 3;
       at += kIndexEntrySize)
    keys.insert(DecodeIndexEntry(index.data() + at).name);
  return {keys.begin(), keys.end()};
}

void Iterate(IndexedDatabase& db, std::size_t bufferLength, std::size_t entries) {
  Bytes record;
  std::size_t records = 0;
  for (int result = db.ReadFirst(bufferLength, record); result == 1;
       result = db.ReadNext(bufferLength, record)) {
    TALLOREX_FUZZ_CHECK(record.size() <= bufferLength);
    TALLOREX_FUZZ_CHECK(++records <= entries);
  }
  TALLOREX_FUZZ_CHECK(db.ReadNext(bufferLength, record) == 0 && record.empty());
}

void ReadKeys(const IndexedDatabase& logger, const IndexedDatabase& zone,
              const std::vector<std::string>& keys) {
  LoggerRecordDefaults defaults;
  for (const std::string& key : keys) {
    Bytes record;
    try {
      if (logger.ReadRecord(key, IndexedDatabase::kLoggerRecordSize, record) == 0)
        TALLOREX_FUZZ_CHECK(record.size() <= IndexedDatabase::kLoggerRecordSize);
      int stored = -1, current = -1;
      logger.ReadCurrentRecord(key, 49, record, stored, current);
      TALLOREX_FUZZ_CHECK(record.size() <= 49);
      Bytes loggerRecord(7, 0x11);
      if (ReadLoggerRecord(logger, key, loggerRecord, defaults) == 0) {
        TALLOREX_FUZZ_CHECK(loggerRecord.size() == logger_layout::kRecordSize);
        MakeReportSite(loggerRecord);
      }
      Bytes zoneRecord;
      if (ReadZoneRecord(zone, key, zoneRecord) == 0)
        TALLOREX_FUZZ_CHECK(zoneRecord.size() == zone_layout::kRecordSize);
    } catch (const FileError&) {
    }
  }
}

// The image of a database read into memory delivers what the disk reads deliver.
void CompareImage(const IndexedDatabase& db, const std::vector<std::string>& keys) {
  const DatabaseImage image(db);
  for (const std::string& key : keys) {
    for (std::size_t bufferLength : {IndexedDatabase::kLoggerRecordSize, std::size_t{49}}) {
      Bytes fromDisk, fromImage;
      try {
        TALLOREX_FUZZ_CHECK(db.ReadRecord(key, bufferLength, fromDisk) ==
                            image.ReadRecord(key, bufferLength, fromImage));
        TALLOREX_FUZZ_CHECK(fromDisk == fromImage);
        int diskCode = 1, diskCurrent = 2, imageCode = 1, imageCurrent = 2;
        TALLOREX_FUZZ_CHECK(
            db.ReadCurrentRecord(key, bufferLength, fromDisk, diskCode, diskCurrent) ==
            image.ReadCurrentRecord(key, bufferLength, fromImage, imageCode, imageCurrent));
        TALLOREX_FUZZ_CHECK(fromDisk == fromImage);
        TALLOREX_FUZZ_CHECK(diskCode == imageCode && diskCurrent == imageCurrent);
      } catch (const FileError&) {
      }
    }
  }
  IndexedDatabase copy = IndexedDatabase::Logger(db.workingDirectory(), false, db.name());
  std::vector<Bytes> iterated, visited;
  Bytes record;
  for (int r = copy.ReadFirst(IndexedDatabase::kLoggerRecordSize, record); r == 1;
       r = copy.ReadNext(IndexedDatabase::kLoggerRecordSize, record))
    iterated.push_back(record);
  DatabaseDamage damage;
  image.ForEachRecord(
      IndexedDatabase::kLoggerRecordSize,
      [&](ByteSpan payload) { visited.emplace_back(payload.begin(), payload.end()); }, 1, &damage);
  TALLOREX_FUZZ_CHECK(iterated == visited);
  // Every live entry of a readable index is either delivered or counted as lost.
  Bytes index;
  if (!damage.indexUnreadable && ReadWholeFile(copy.IndexPath(), index)) {
    std::size_t live = 0;
    for (std::size_t at = dbformat::kIndexHeaderSize;
         at <= index.size() && index.size() - at >= dbformat::kIndexEntrySize;
         at += dbformat::kIndexEntrySize)
      if (!dbformat::DecodeIndexEntry(index.data() + at).deleted) ++live;
    TALLOREX_FUZZ_CHECK(visited.size() + static_cast<std::size_t>(damage.missingDataFiles +
                                                                  damage.cutRecords +
                                                                  damage.oversizedRecords +
                                                                  damage.checksumFailures) ==
                        live);
  }
}

}  // namespace

// Parts: the index, then data files 0, 1 and 2. The zone reads go to the same files.
int RunDatabases(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  const std::string name = IndexedDatabase::kLoggerDatabaseName;
  ws.Write(name + kIndexExtension, parts[0]);
  for (std::size_t i = 1; i < parts.size() && i <= 3; ++i)
    ws.Write(DataFileName(name, static_cast<int>(i - 1)), parts[i]);
  IndexedDatabase logger = IndexedDatabase::Logger(ws.path(), false);
  IndexedDatabase zone = IndexedDatabase::Zone(ws.path(), false, name);
  const std::size_t entries = parts[0].size() > kIndexHeaderSize
                                  ? (parts[0].size() - kIndexHeaderSize) / kIndexEntrySize
                                  : 0;
  // One group of reads per input keeps the pace (every read opens the files again); the input's
  // last byte chooses it, so the mutator moves an input between them with one change.
  switch (input.empty() ? 0 : input.back() % 3) {
    case 0: {
      try {
        const IndexHeaderInfo header = logger.ReadIndexHeader();
        TALLOREX_FUZZ_CHECK(header.read == (parts[0].size() >= kIndexHeaderSize));
      } catch (const FileError&) {
      }
      Iterate(logger, IndexedDatabase::kLoggerRecordSize, entries);
      Iterate(zone, IndexedDatabase::kZoneRecordSize, entries);
      SiteList sites = BuildSiteList(logger);
      TALLOREX_FUZZ_CHECK(sites.size() <= entries);
      break;
    }
    case 1:
      ReadKeys(logger, zone, KeysOf(parts[0]));
      break;
    default:
      CompareImage(logger, KeysOf(parts[0]));
      break;
  }
  return 0;
}

}  // namespace tallorex::fuzz
