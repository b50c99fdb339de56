// Writing the suite's keyed databases: creating one, adding a record, replacing a record in
// place and marking one deleted, every file replaced crash-safely and the update marker
// re-created after each change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"
#include "core/base/result.h"
#include "core/datastore/indexed_database_format.h"

namespace tallorex {

// The index header fields a new database carries; the other header bytes are written as zero.
struct DatabaseHeaderFields {
  float version = 3.10f;
  std::uint8_t firstPartLength = 4;
  std::uint8_t secondPartLength = 3;
};

struct NewDatabaseRecord {
  static constexpr int kAutomaticDataFile = -1;

  std::string key;  // 1 to 11 characters, unique among live records ignoring case
  Bytes payload;
  // The data file to append to (0..999); automatic: the highest data file, or the next number
  // once the record would take it past the writer's data file limit.
  int dataFile = kAutomaticDataFile;
  // Up to 68 bytes, zero-padded; empty: the key as NUL-terminated text.
  Bytes nameRecord;
  bool deleted = false;
};

class DatabaseWriter {
 public:
  static constexpr std::uint32_t kDefaultDataFileLimit = 1u << 20;

  DatabaseWriter(std::string directory, std::string name,
                 std::uint32_t dataFileLimit = kDefaultDataFileLimit);

  // Writes a new database with the given records in index order, replacing any database of
  // that name (numbered data files it no longer needs are removed). Every record is checked
  // before anything is written. 0, or -1 for a bad record or a failed write.
  int Create(const DatabaseHeaderFields& header,
             const std::vector<NewDatabaseRecord>& records = {});

  // Appends a record and its index entry. -1 for a bad or duplicate key, a database that is
  // not there or whose index is not whole entries, or a failed write.
  int AddRecord(const NewDatabaseRecord& record);
  int AddRecord(std::string_view key, ByteSpan payload);

  // Overwrites the payload of the key's live record with one of the same size and stores its
  // checksum. Refused (kCauseInvalidFile, naming the index) when the key has no live record, the
  // size differs or the record is damaged; a failed write keeps its cause.
  Status ReplaceRecord(std::string_view key, ByteSpan payload);

  // Marks the key's live entry deleted, and its data record as well when that is readable.
  int DeleteRecord(std::string_view key);

  std::string IndexPath() const;
  std::string NamePath() const;
  std::string UpdateMarkerPath() const;
  std::string DataFilePath(int number) const;

 private:
  struct Image;

  int Append(Image& image, const NewDatabaseRecord& record) const;
  bool LoadIndex(Image& image) const;
  int Write(const Image& image) const;
  // The same, giving the failure cause of the write; 0 when written.
  int WriteCause(const Image& image) const;
  int TouchUpdateMarker() const;
  std::vector<int> DataFileNumbersOnDisk() const;

  std::string directory_;
  std::string name_;
  std::uint32_t dataFileLimit_;
};

}  // namespace tallorex
