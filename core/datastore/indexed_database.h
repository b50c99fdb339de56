// The keyed record databases of the suite (logger and zone definitions): keyed reads from the
// disk files, iteration over an in-memory snapshot, and the local working copy of a database
// kept on another file system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/coding.h"
#include "core/base/database_damage.h"
#include "core/base/once.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database_format.h"

namespace tallorex {

class GuardedFile;

// What the index header says. Filled in full even when the header cannot be read (`read`
// false, version code -100, the fixed part lengths 4 and 3).
struct IndexHeaderInfo {
  bool opened = false;  // the index was opened as a file, whatever its header then held
  bool read = false;
  int versionCode = dbformat::kUnreadableVersionCode;
  int currentVersionCode = dbformat::kCurrentVersionCode;
  int firstPartLength = dbformat::kFixedFirstPartLength;
  int secondPartLength = dbformat::kFixedSecondPartLength;
};

// True when both paths live on the same file system (same device id). A path that cannot be
// examined counts as elsewhere, so an unreachable master still lets the last local copy serve.
bool OnSameFileSystem(const std::string& a, const std::string& b);

class IndexedDatabase {
 public:
  static constexpr const char* kLoggerDatabaseName = "loggerdb";
  static constexpr const char* kZoneDatabaseName = "zonedb";
  static constexpr const char* kLocalCopyDirectory = "localdbs";
  // Record sizes of the current version, the buffer lengths of their readers.
  static constexpr std::size_t kLoggerRecordSize = 12476;
  static constexpr std::size_t kZoneRecordSize = 49;

  // With `useLocalCopy`, a database on another file system than the current directory is
  // mirrored into "localdbs" below the current directory and read from there; `forceLocalCopy`
  // mirrors it wherever it is. Any failure of the copy falls back to the master directory.
  IndexedDatabase(std::string masterDirectory, bool useLocalCopy, std::string name,
                  bool forceLocalCopy = false);

  static IndexedDatabase Logger(std::string masterDirectory, bool useLocalCopy,
                                std::string name = kLoggerDatabaseName,
                                bool forceLocalCopy = false) {
    return IndexedDatabase(std::move(masterDirectory), useLocalCopy, std::move(name),
                           forceLocalCopy);
  }
  static IndexedDatabase Zone(std::string masterDirectory, bool useLocalCopy,
                              std::string name = kZoneDatabaseName) {
    return IndexedDatabase(std::move(masterDirectory), useLocalCopy, std::move(name), false);
  }

  IndexedDatabase(IndexedDatabase&&) = default;
  IndexedDatabase& operator=(IndexedDatabase&&) = default;
  IndexedDatabase(const IndexedDatabase&) = delete;
  IndexedDatabase& operator=(const IndexedDatabase&) = delete;

  const std::string& name() const { return name_; }
  const std::string& masterDirectory() const { return masterDirectory_; }
  // The directory actually read: the local copy or the master directory.
  const std::string& workingDirectory() const { return workingDirectory_; }
  bool readsLocalCopy() const { return workingDirectory_ != masterDirectory_; }

  // The header of the .idx file; FileError on an I/O error of the open file.
  IndexHeaderInfo ReadIndexHeader() const;

  // Keyed reads go to the disk files. 0 when the key's live record was found, its payload is
  // at most `bufferLength` bytes, complete in its data file and its checksum is right; `record`
  // then holds the payload. -1 otherwise, with `record` empty. FileError on an I/O error.
  int ReadRecord(std::string_view key, std::size_t bufferLength, Bytes& record) const;
  // As ReadRecord, but first reports the stored and the current version code and gives -1
  // without reading when they differ. When the header cannot be read: -1 and the codes are
  // left alone.
  int ReadCurrentRecord(std::string_view key, std::size_t bufferLength, Bytes& record,
                        int& versionCode, int& currentVersionCode) const;

  // Iteration over a snapshot of the index and all data files taken by ReadFirst, so changes
  // by other programs meanwhile are not seen. Records come in index order; entries whose
  // record is out of range, missing, longer than `bufferLength` or fails its checksum are
  // skipped. ReadFirst: 1 a record, -1 none, 0 no index. ReadNext: 1 a record, -1 no more (the
  // snapshot is released), 0 no snapshot. `record` holds the payload after 1, else is empty.
  int ReadFirst(std::size_t bufferLength, Bytes& record);
  int ReadNext(std::size_t bufferLength, Bytes& record);
  void ReleaseSnapshot();

  std::string IndexPath() const;
  std::string DataFilePath(int number) const;

 private:
  struct Snapshot {
    bool loaded = false;
    Bytes index;
    std::vector<Bytes> dataFiles;  // by number; empty = missing, empty or unreadable
    int highestDataFile = -1;
    std::size_t position = 0;  // offset of the next entry to examine; 0 = not started
  };

  // The offset in the open index of the first live entry named `key` (ignoring case), or -1.
  // The file position is restored.
  static std::int64_t FindEntry(GuardedFile& index, std::string_view key);
  int ReadRecordFromIndex(GuardedFile& index, std::string_view key, std::size_t bufferLength,
                          Bytes& record) const;
  void PrepareLocalCopy(bool force);

  std::string name_;
  std::string masterDirectory_;
  std::string workingDirectory_;
  Snapshot snapshot_;
};

// A database read into memory once for many reads in a row (one report, with its threads):
// keyed reads find their entry through a table of the index instead of scanning it, and each
// data file is read at most once, when a record of it is first wanted. What it delivers is what
// IndexedDatabase delivers on the files as they were when read; a file that cannot be read
// counts as missing. Safe to share between threads.
class DatabaseImage {
 public:
  explicit DatabaseImage(const IndexedDatabase& database);
  DatabaseImage(const DatabaseImage&) = delete;
  DatabaseImage& operator=(const DatabaseImage&) = delete;

  // As IndexedDatabase::ReadRecord and ReadCurrentRecord.
  int ReadRecord(std::string_view key, std::size_t bufferLength, Bytes& record) const;
  int ReadCurrentRecord(std::string_view key, std::size_t bufferLength, Bytes& record,
                        int& versionCode, int& currentVersionCode) const;
  // The same records where they lie in the image (valid for its life) instead of copied out,
  // for a caller that only asks whether they read; nothing where those give -1.
  std::optional<ByteSpan> FindRecord(std::string_view key, std::size_t bufferLength) const;
  std::optional<ByteSpan> FindCurrentRecord(std::string_view key, std::size_t bufferLength,
                                            int& versionCode, int& currentVersionCode) const;

  // The records ReadFirst and ReadNext deliver, in index order, each handed to `visit` on the
  // calling thread. With `threads` > 1 the data files are read and the records checked on that
  // many threads first; `visit` still sees the same records in the same order, and an error
  // reading a file is raised where the walk reaches the first record that needed it.
  void ForEachRecord(std::size_t bufferLength, const std::function<void(ByteSpan)>& visit,
                     int threads = 1) const;
  // The same, counting in `damage` (when given) each live entry that yields no record and why.
  void ForEachRecord(std::size_t bufferLength, const std::function<void(ByteSpan)>& visit,
                     int threads, DatabaseDamage* damage) const;

 private:
  struct DataFile {
    // Done, a later call neither waits nor gives its compute slot up.
    Once loaded;
    bool read = false;
    // Read into without being zero-filled first: at utility scale the data files are tens of
    // megabytes, which zeroing would touch once more before the read overwrites them.
    FileImageBytes bytes;
  };
  // The contents of data file `number`; nullptr when it cannot be read.
  const FileImageBytes* Data(int number) const;
  std::optional<ByteSpan> EntryRecord(std::size_t entryOffset, std::size_t bufferLength) const;
  // The note of the entry at `entryOffset` that its record was found sound, with the length of
  // its payload (see CheckRecordInImage).
  std::atomic<std::uint32_t>* SoundRecordNote(std::size_t entryOffset) const;
  // The sound, live records of data files 0..highestDataFile that no live entry points to.
  int UnlistedRecords(int highestDataFile) const;
  void CountUnlisted(DatabaseDamage& damage, int highestDataFile) const;

  std::string indexPath_;
  std::string dataDirectory_;
  std::string name_;
  bool indexRead_ = false;
  Bytes index_;
  // Offset of the first live entry of each key, the key in lower case.
  std::unordered_map<std::string, std::size_t> entries_;
  std::unique_ptr<DataFile[]> dataFiles_;
  // One note per whole entry of the index: each record, when the site list and the rows of a
  // report all read it, is checked and summed once (a site's record is read by both).
  std::unique_ptr<std::atomic<std::uint32_t>[]> soundRecords_;
};

}  // namespace tallorex
