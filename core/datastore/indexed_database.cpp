// Reading the keyed databases: index scans on disk, the iteration snapshot, and the mirroring
// of a database on another file system into the local working copy.
#include "core/datastore/indexed_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_access.h"

namespace tallorex {
namespace {

using namespace dbformat;

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

IndexHeaderInfo HeaderInfoFrom(const std::uint8_t* header) {
  IndexHeaderInfo info;
  info.read = true;
  info.versionCode = VersionCode(ReadF32LE(header + kHeaderVersion));
  if (info.versionCode > kLastVersionWithFixedPartLengths) {
    info.firstPartLength = header[kHeaderFirstPartLength];
    info.secondPartLength = header[kHeaderSecondPartLength];
  }
  return info;
}

// Reads the 132 header bytes from the start of an open index; false when fewer arrive.
bool ReadHeaderBytes(GuardedFile& index, std::uint8_t (&header)[kIndexHeaderSize]) {
  index.Seek(0, GuardedFile::Origin::Begin);
  return index.Read(header, kIndexHeaderSize) == kIndexHeaderSize;
}

// Whether a file name is one of the database's own: its index, name file, update marker or a
// numbered data file, ignoring case. Files beside them that only begin with the name (the
// temporary files of a program rewriting the database, copies) are not.
bool IsDatabaseFileName(const std::string& file, const std::string& name) {
  if (file.size() != name.size() + 4 || file[name.size()] != '.' ||
      !platform::EqualsIgnoringCase(std::string_view(file).substr(0, name.size()), name))
    return false;
  const std::string_view extension = std::string_view(file).substr(name.size());
  for (const char* own : {kIndexExtension, kNameExtension, kUpdateMarkerExtension})
    if (platform::EqualsIgnoringCase(extension, own)) return true;
  return IsDigit(extension[1]) && IsDigit(extension[2]) && IsDigit(extension[3]);
}

// The database's own plain files in a directory, matched ignoring case.
std::vector<platform::DirEntry> ListDatabaseFiles(const std::string& dir, const std::string& name) {
  std::vector<platform::DirEntry> files;
  FileFinder finder;
  if (!finder.Find(JoinPath(dir, name + ".*"))) return files;
  while (finder.Next())
    if (!finder.IsDirectory() && IsDatabaseFileName(finder.Current().name, name))
      files.push_back(finder.Current());
  return files;
}

enum class RecordCheck { kGood, kCut, kOversized, kChecksum };

// Whether the record an entry points to in a data file held in memory is complete, fits
// `bufferLength` and has the right checksum; its payload when it is. `sound`, when given, is the
// entry's note for an image that does not change: 0 until its record is found complete with the
// right checksum, then the payload's length + 1. A noted record needs only the buffer length
// checked again, and its header is not read a second time: in a database of many thousand sites
// the record headers lie far apart, each a cache miss of its own.
RecordCheck CheckRecordInImage(ByteSpan data, const IndexEntry& entry, std::size_t bufferLength,
                               ByteSpan& payloadOut, std::atomic<std::uint32_t>* sound = nullptr) {
  std::size_t headerAt = entry.recordOffset;
  std::size_t payloadAt = headerAt + kDataHeaderSize;
  // The note tells of bytes that never change, so it needs no order with other memory: a thread
  // that does not see it yet only checks once more.
  if (const std::uint32_t noted = sound ? sound->load(std::memory_order_relaxed) : 0; noted != 0) {
    const std::size_t length = noted - 1;
    if (length > bufferLength) return RecordCheck::kOversized;
    payloadOut = ByteSpan(data.data() + payloadAt, length);
    return RecordCheck::kGood;
  }
  if (data.empty() || headerAt >= data.size() || data.size() - headerAt < kDataHeaderSize)
    return RecordCheck::kCut;
  DataRecordHeader header = DecodeDataRecordHeader(data.data() + headerAt);
  if (header.payloadLength < 0) return RecordCheck::kCut;
  std::size_t length = static_cast<std::size_t>(header.payloadLength);
  if (length > bufferLength) return RecordCheck::kOversized;
  if (data.size() - payloadAt < length) return RecordCheck::kCut;
  ByteSpan payload(data.data() + payloadAt, length);
  if (PayloadChecksum(payload) != header.checksum) return RecordCheck::kChecksum;
  if (sound) sound->store(static_cast<std::uint32_t>(length) + 1, std::memory_order_relaxed);
  payloadOut = payload;
  return RecordCheck::kGood;
}

std::optional<ByteSpan> RecordInImage(ByteSpan data, const IndexEntry& entry,
                                      std::size_t bufferLength,
                                      std::atomic<std::uint32_t>* sound = nullptr) {
  ByteSpan payload;
  if (CheckRecordInImage(data, entry, bufferLength, payload, sound) != RecordCheck::kGood)
    return std::nullopt;
  return payload;
}

void CountFailure(DatabaseDamage& damage, RecordCheck check) {
  switch (check) {
    case RecordCheck::kGood: break;
    case RecordCheck::kCut: ++damage.cutRecords; break;
    case RecordCheck::kOversized: ++damage.oversizedRecords; break;
    case RecordCheck::kChecksum: ++damage.checksumFailures; break;
  }
}

// The highest number of the data files "name.000" to "name.999" in a directory, -1 for none.
// Only the names are needed: a listing that knows its entries' kinds answers without a status
// query per file (on a file server, one round trip each).
int HighestDataFile(const std::string& directory, const std::string& name) {
  int highest = -1;
  platform::ForEachFileName(JoinPath(directory, name + ".???"), [&](std::string_view file) {
    const std::size_t n = file.size();
    if (n < 4 || file[n - 4] != '.' || !IsDigit(file[n - 3]) || !IsDigit(file[n - 2]) ||
        !IsDigit(file[n - 1]))
      return;
    const int number = (file[n - 3] - '0') * 100 + (file[n - 2] - '0') * 10 + (file[n - 1] - '0');
    highest = std::max(highest, number);
  });
  return highest;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool HasUpToDateCopy(const platform::DirEntry& master,
                     const std::vector<platform::DirEntry>& locals) {
  return std::any_of(locals.begin(), locals.end(), [&](const platform::DirEntry& local) {
    return platform::EqualsIgnoringCase(local.name, master.name) && local.size == master.size &&
           local.modified == master.modified;
  });
}

}  // namespace

bool OnSameFileSystem(const std::string& a, const std::string& b) {
  // A path as it is spelled first: resolving it ignoring case asks the disk once more.
  auto status = [](const std::string& path, struct stat& out) {
    return ::stat(path.c_str(), &out) == 0 ||
           ::stat(platform::ResolvePath(path).c_str(), &out) == 0;
  };
  struct stat sa, sb;
  if (!status(a, sa) || !status(b, sb)) return false;
  return sa.st_dev == sb.st_dev;
}

IndexedDatabase::IndexedDatabase(std::string masterDirectory, bool useLocalCopy, std::string name,
                                 bool forceLocalCopy)
    : name_(std::move(name)),
      masterDirectory_(std::move(masterDirectory)),
      workingDirectory_(masterDirectory_) {
  if (useLocalCopy) PrepareLocalCopy(forceLocalCopy);
}

std::string IndexedDatabase::IndexPath() const {
  return JoinPath(workingDirectory_, name_ + kIndexExtension);
}

std::string IndexedDatabase::DataFilePath(int number) const {
  return JoinPath(workingDirectory_, DataFileName(name_, number));
}

void IndexedDatabase::PrepareLocalCopy(bool force) {
  std::error_code ec;
  std::string current = std::filesystem::current_path(ec).string();
  if (ec) return;
  if (!force && OnSameFileSystem(masterDirectory_, current)) return;

  std::string local = JoinPath(current, kLocalCopyDirectory);
  if (MakeDirectoryTree(local) != 0) return;

  std::vector<platform::DirEntry> masterFiles = ListDatabaseFiles(masterDirectory_, name_);
  std::vector<platform::DirEntry> localFiles = ListDatabaseFiles(local, name_);
  for (const platform::DirEntry& file : masterFiles) {
    if (HasUpToDateCopy(file, localFiles)) continue;
    std::string destination = JoinPath(local, file.name);
    if (FileExists(destination)) ClearReadOnly(destination);
    if (CopyFileOver(file.path, destination) != 0) return;
  }
  // Only a copy that now matches the master in full is worth reading.
  localFiles = ListDatabaseFiles(local, name_);
  for (const platform::DirEntry& file : masterFiles)
    if (!HasUpToDateCopy(file, localFiles)) return;
  workingDirectory_ = local;
}

IndexHeaderInfo IndexedDatabase::ReadIndexHeader() const {
  GuardedFile index;
  if (!index.OpenWithRetry(IndexPath(), GuardedFile::kRead)) return {};
  std::uint8_t header[kIndexHeaderSize];
  IndexHeaderInfo info;
  if (ReadHeaderBytes(index, header)) info = HeaderInfoFrom(header);
  info.opened = true;
  return info;
}

std::int64_t IndexedDatabase::FindEntry(GuardedFile& index, std::string_view key) {
  std::int64_t saved = index.Position();
  std::int64_t found = -1;
  std::int64_t at = static_cast<std::int64_t>(kIndexHeaderSize);
  index.Seek(at, GuardedFile::Origin::Begin);
  std::uint8_t raw[kIndexEntrySize];
  while (index.Read(raw, kIndexEntrySize) == kIndexEntrySize) {
    IndexEntry entry = DecodeIndexEntry(raw);
    if (!entry.deleted && platform::EqualsIgnoringCase(entry.name, key)) {
      found = at;
      break;
    }
    at += static_cast<std::int64_t>(kIndexEntrySize);
  }
  index.Seek(saved, GuardedFile::Origin::Begin);
  return found;
}

int IndexedDatabase::ReadRecordFromIndex(GuardedFile& index, std::string_view key,
                                         std::size_t bufferLength, Bytes& record) const {
  record.clear();
  std::int64_t entryOffset = FindEntry(index, key);
  if (entryOffset < 0) return -1;
  index.Seek(entryOffset, GuardedFile::Origin::Begin);
  std::uint8_t raw[kIndexEntrySize];
  if (index.Read(raw, kIndexEntrySize) != kIndexEntrySize) return -1;
  IndexEntry entry = DecodeIndexEntry(raw);
  if (entry.fileNumber < 0 || entry.fileNumber > kHighestDataFileNumber) return -1;

  GuardedFile data;
  if (!data.OpenWithRetry(DataFilePath(entry.fileNumber), GuardedFile::kRead)) return -1;
  std::int64_t fileLength = data.Length();
  std::int64_t headerAt = static_cast<std::int64_t>(entry.recordOffset);
  data.Seek(headerAt, GuardedFile::Origin::Begin);
  std::uint8_t rawHeader[kDataHeaderSize];
  if (data.Read(rawHeader, kDataHeaderSize) != kDataHeaderSize) return -1;
  DataRecordHeader header = DecodeDataRecordHeader(rawHeader);
  if (header.payloadLength < 0) return -1;
  std::size_t length = static_cast<std::size_t>(header.payloadLength);
  if (length > bufferLength) return -1;
  // A payload cut off by the end of the data file is not a record, whatever its checksum.
  std::int64_t payloadAt = headerAt + static_cast<std::int64_t>(kDataHeaderSize);
  if (fileLength - payloadAt < header.payloadLength) return -1;

  Bytes payload(length);
  if (data.Read(payload.data(), length) != length) return -1;
  if (PayloadChecksum(payload) != header.checksum) return -1;
  record = std::move(payload);
  return 0;
}

int IndexedDatabase::ReadRecord(std::string_view key, std::size_t bufferLength,
                                Bytes& record) const {
  record.clear();
  GuardedFile index;
  if (!index.OpenWithRetry(IndexPath(), GuardedFile::kRead)) return -1;
  return ReadRecordFromIndex(index, key, bufferLength, record);
}

int IndexedDatabase::ReadCurrentRecord(std::string_view key, std::size_t bufferLength,
                                       Bytes& record, int& versionCode,
                                       int& currentVersionCode) const {
  record.clear();
  GuardedFile index;
  if (!index.OpenWithRetry(IndexPath(), GuardedFile::kRead)) return -1;
  std::uint8_t header[kIndexHeaderSize];
  if (!ReadHeaderBytes(index, header)) return -1;
  IndexHeaderInfo info = HeaderInfoFrom(header);
  versionCode = info.versionCode;
  currentVersionCode = info.currentVersionCode;
  if (info.versionCode != info.currentVersionCode) return -1;
  return ReadRecordFromIndex(index, key, bufferLength, record);
}

int IndexedDatabase::ReadFirst(std::size_t bufferLength, Bytes& record) {
  ReleaseSnapshot();
  Bytes index;
  if (ReadWholeFile(IndexPath(), index) && !index.empty()) {
    snapshot_.loaded = true;
    snapshot_.index = std::move(index);

    snapshot_.highestDataFile = HighestDataFile(workingDirectory_, name_);
    snapshot_.dataFiles.resize(static_cast<std::size_t>(snapshot_.highestDataFile + 1));
    for (int number = 0; number <= snapshot_.highestDataFile; ++number) {
      Bytes data;
      if (ReadWholeFile(DataFilePath(number), data))
        snapshot_.dataFiles[static_cast<std::size_t>(number)] = std::move(data);
    }
  }
  return ReadNext(bufferLength, record);
}

int IndexedDatabase::ReadNext(std::size_t bufferLength, Bytes& record) {
  record.clear();
  if (!snapshot_.loaded) {
    ReleaseSnapshot();
    return 0;
  }
  const Bytes& index = snapshot_.index;
  for (;;) {
    std::size_t at = snapshot_.position == 0 ? kIndexHeaderSize : snapshot_.position;
    if (at > index.size() || index.size() - at < kIndexEntrySize) {
      ReleaseSnapshot();
      return -1;
    }
    snapshot_.position = at + kIndexEntrySize;
    IndexEntry entry = DecodeIndexEntry(index.data() + at);
    if (entry.deleted || entry.fileNumber < 0 || entry.fileNumber > snapshot_.highestDataFile)
      continue;
    const Bytes& data = snapshot_.dataFiles[static_cast<std::size_t>(entry.fileNumber)];
    std::optional<ByteSpan> payload = RecordInImage(data, entry, bufferLength);
    if (!payload) continue;
    record.assign(payload->begin(), payload->end());
    return 1;
  }
}

void IndexedDatabase::ReleaseSnapshot() {
  snapshot_ = Snapshot{};
}

DatabaseImage::DatabaseImage(const IndexedDatabase& database)
    : indexPath_(database.IndexPath()),
      dataDirectory_(database.workingDirectory()),
      name_(database.name()),
      dataFiles_(std::make_unique<DataFile[]>(kHighestDataFileNumber + 1)) {
  indexRead_ = ReadWholeFile(indexPath_, index_);
  if (!indexRead_) index_.clear();
  if (index_.size() > kIndexHeaderSize)
    soundRecords_ = std::make_unique<std::atomic<std::uint32_t>[]>(
        (index_.size() - kIndexHeaderSize) / kIndexEntrySize);
  for (std::size_t at = kIndexHeaderSize;
       at <= index_.size() && index_.size() - at >= kIndexEntrySize; at += kIndexEntrySize) {
    IndexEntry entry = DecodeIndexEntry(index_.data() + at);
    if (!entry.deleted) entries_.emplace(LowerAscii(entry.name), at);
  }
}

const FileImageBytes* DatabaseImage::Data(int number) const {
  if (number < 0 || number > kHighestDataFileNumber) return nullptr;
  DataFile& file = dataFiles_[static_cast<std::size_t>(number)];
  if (!file.loaded.done()) {
    // Rows computing on other threads may wait here for this one's read.
    platform::ScopedWait wait;
    file.loaded.Do([&] {
      const WholeFileRead read =
          ReadWholeFileImage(JoinPath(dataDirectory_, DataFileName(name_, number)), file.bytes);
      file.read = read.opened && read.readCause == 0;
      if (!file.read) file.bytes.clear();
    });
  }
  return file.read ? &file.bytes : nullptr;
}

std::atomic<std::uint32_t>* DatabaseImage::SoundRecordNote(std::size_t entryOffset) const {
  return &soundRecords_[(entryOffset - kIndexHeaderSize) / kIndexEntrySize];
}

std::optional<ByteSpan> DatabaseImage::EntryRecord(std::size_t entryOffset,
                                                   std::size_t bufferLength) const {
  IndexEntry entry = DecodeIndexEntry(index_.data() + entryOffset);
  const FileImageBytes* data = Data(entry.fileNumber);
  if (!data) return std::nullopt;
  // An empty file holds no record header, whatever the entry says.
  return RecordInImage(*data, entry, bufferLength, SoundRecordNote(entryOffset));
}

std::optional<ByteSpan> DatabaseImage::FindRecord(std::string_view key,
                                                  std::size_t bufferLength) const {
  if (!indexRead_) return std::nullopt;
  auto it = entries_.find(LowerAscii(key));
  if (it == entries_.end()) return std::nullopt;
  return EntryRecord(it->second, bufferLength);
}

std::optional<ByteSpan> DatabaseImage::FindCurrentRecord(std::string_view key,
                                                         std::size_t bufferLength,
                                                         int& versionCode,
                                                         int& currentVersionCode) const {
  if (!indexRead_ || index_.size() < kIndexHeaderSize) return std::nullopt;
  IndexHeaderInfo info = HeaderInfoFrom(index_.data());
  versionCode = info.versionCode;
  currentVersionCode = info.currentVersionCode;
  if (info.versionCode != info.currentVersionCode) return std::nullopt;
  return FindRecord(key, bufferLength);
}

namespace {

// A record found in the image, copied out as the reads deliver it.
int CopiedOut(const std::optional<ByteSpan>& found, Bytes& record) {
  if (!found) return -1;
  record.assign(found->begin(), found->end());
  return 0;
}

}  // namespace

int DatabaseImage::ReadRecord(std::string_view key, std::size_t bufferLength, Bytes& record) const {
  record.clear();
  return CopiedOut(FindRecord(key, bufferLength), record);
}

int DatabaseImage::ReadCurrentRecord(std::string_view key, std::size_t bufferLength, Bytes& record,
                                     int& versionCode, int& currentVersionCode) const {
  record.clear();
  return CopiedOut(FindCurrentRecord(key, bufferLength, versionCode, currentVersionCode), record);
}

void DatabaseImage::ForEachRecord(std::size_t bufferLength,
                                  const std::function<void(ByteSpan)>& visit, int threads) const {
  ForEachRecord(bufferLength, visit, threads, nullptr);
}

void DatabaseImage::ForEachRecord(std::size_t bufferLength,
                                  const std::function<void(ByteSpan)>& visit, int threads,
                                  DatabaseDamage* damage) const {
  if (damage) {
    *damage = DatabaseDamage{};
    damage->database = JoinPath(dataDirectory_, name_);
    // No index, or one too short for its header: not one entry can be read.
    damage->indexUnreadable = !indexRead_ || index_.size() < kIndexHeaderSize;
    if (!damage->indexUnreadable && (index_.size() - kIndexHeaderSize) % kIndexEntrySize != 0)
      damage->cutEntries = 1;
  }
  if (!indexRead_ || index_.empty()) return;
  const int highest = HighestDataFile(dataDirectory_, name_);
  std::vector<std::size_t> live;  // offsets of the entries the walk reads
  for (std::size_t at = kIndexHeaderSize;
       at <= index_.size() && index_.size() - at >= kIndexEntrySize; at += kIndexEntrySize) {
    IndexEntry entry = DecodeIndexEntry(index_.data() + at);
    if (entry.deleted) continue;
    if (entry.fileNumber >= 0 && entry.fileNumber <= highest)
      live.push_back(at);
    else if (damage)
      ++damage->missingDataFiles;
  }
  // The outcome of one entry: its payload, or why it has none.
  struct Outcome {
    RecordCheck check = RecordCheck::kGood;
    bool noData = false;
    ByteSpan payload;
  };
  auto outcomeAt = [&](std::size_t at) {
    Outcome outcome;
    IndexEntry entry = DecodeIndexEntry(index_.data() + at);
    const FileImageBytes* data = Data(entry.fileNumber);
    if (!data) {
      outcome.noData = true;
      return outcome;
    }
    outcome.check =
        CheckRecordInImage(*data, entry, bufferLength, outcome.payload, SoundRecordNote(at));
    return outcome;
  };
  auto take = [&](const Outcome& outcome) {
    if (outcome.noData) {
      if (damage) ++damage->missingDataFiles;
    } else if (outcome.check == RecordCheck::kGood) {
      visit(outcome.payload);
    } else if (damage) {
      CountFailure(*damage, outcome.check);
    }
  };
  const std::size_t workers =
      std::min(live.size(), static_cast<std::size_t>(std::max(threads, 1)));
  if (workers < 2) {
    for (std::size_t at : live) take(outcomeAt(at));
    if (damage) CountUnlisted(*damage, highest);
    return;
  }
  // Each worker takes one stretch of entries, which mostly name files of their own.
  std::vector<Outcome> outcomes(live.size());
  std::vector<std::exception_ptr> errors(live.size());
  // The helpers read through the same file access as the thread that asked.
  platform::FileAccess* const access = platform::CurrentFileAccess();
  auto work = [&](std::size_t part) {
    platform::ScopedFileAccess serving(access);
    const std::size_t first = live.size() * part / workers;
    const std::size_t last = live.size() * (part + 1) / workers;
    for (std::size_t i = first; i < last; ++i) {
      try {
        outcomes[i] = outcomeAt(live[i]);
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t part = 1; part < workers; ++part) helpers.emplace_back(work, part);
    work(0);
  }
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (errors[i]) std::rethrow_exception(errors[i]);
    take(outcomes[i]);
  }
  if (damage) CountUnlisted(*damage, highest);
}

void DatabaseImage::CountUnlisted(DatabaseDamage& damage, int highestDataFile) const {
  // The record of an entry cut off the end of the index is one of the unlisted: counted once.
  damage.unlistedRecords = std::max(0, UnlistedRecords(highestDataFile) - damage.cutEntries);
}

int DatabaseImage::UnlistedRecords(int highestDataFile) const {
  // Where the live entries point, damaged ones included: file number and offset.
  std::unordered_set<std::uint64_t> listed;
  auto position = [](int file, std::size_t offset) {
    return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(file)) << 32) |
           static_cast<std::uint64_t>(offset & 0xFFFFFFFFu);
  };
  for (std::size_t at = kIndexHeaderSize;
       at <= index_.size() && index_.size() - at >= kIndexEntrySize; at += kIndexEntrySize) {
    IndexEntry entry = DecodeIndexEntry(index_.data() + at);
    if (!entry.deleted) listed.insert(position(entry.fileNumber, entry.recordOffset));
  }
  // Records lie back to back in their data files; a walk that meets a header it cannot take
  // stops there, so only records whose place is certain are counted.
  int unlisted = 0;
  for (int number = 0; number <= highestDataFile; ++number) {
    const FileImageBytes* data = Data(number);
    if (!data) continue;
    std::size_t at = 0;
    while (data->size() - at >= kDataHeaderSize) {
      const DataRecordHeader header = DecodeDataRecordHeader(data->data() + at);
      if (header.payloadLength < 0 ||
          static_cast<std::size_t>(header.payloadLength) > data->size() - at - kDataHeaderSize)
        break;
      const std::size_t length = static_cast<std::size_t>(header.payloadLength);
      if (!header.deleted && !listed.contains(position(number, at)) &&
          PayloadChecksum(ByteSpan(data->data() + at + kDataHeaderSize, length)) == header.checksum)
        ++unlisted;
      at += kDataHeaderSize + length;
    }
  }
  return unlisted;
}

}  // namespace tallorex
