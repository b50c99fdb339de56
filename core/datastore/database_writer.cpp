// Building and changing keyed databases in memory, then replacing each touched file whole.
#include "core/datastore/database_writer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"

namespace tallorex {

using namespace dbformat;

namespace {

// An empty directory leaves the bare name, and a directory that already ends in '/' gets no second
// one.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The strict comparison leaves at least one byte of the entry's name field unused by the key.
bool ValidKey(std::string_view key) {
  return !key.empty() && key.size() < kEntryNameWidth && key.find('\0') == std::string_view::npos;
}

// Offset of the first live entry named `key` ignoring case, or npos.
std::size_t FindLiveEntry(const Bytes& index, std::string_view key) {
  // The bound stops at the last whole entry, so a partial one at the end is never decoded. The
  // scan is linear and takes the index in stored order.
  for (std::size_t at = kIndexHeaderSize; at + kIndexEntrySize <= index.size();
       at += kIndexEntrySize) {
    IndexEntry entry = DecodeIndexEntry(index.data() + at);
    // Deleted entries are passed over, so a key can be added again after its deletion.
    if (!entry.deleted && platform::EqualsIgnoringCase(entry.name, key)) return at;
  }
  return std::string::npos;
}

// Loads a file that may be absent (then empty); false only when it is there but unreadable,
// since writing over it would lose its contents.
bool LoadOptionalFile(const std::string& path, Bytes& out) {
  out.clear();
  if (!FileExists(path)) return true;
  return ReadWholeFile(path, out);
}

}  // namespace

// The working copy of one database during a single call. Data files and names are loaded when
// first needed, and the changed marks tell WriteCause which files to replace; a change without its
// mark never reaches the disk.
struct DatabaseWriter::Image {
  bool fresh = false;  // a new database: nothing on disk is kept
  Bytes index;
  bool indexChanged = false;
  Bytes names;
  bool namesLoaded = false;
  bool namesChanged = false;
  std::map<int, Bytes> dataFiles;
  std::set<int> changedDataFiles;
  // -1 while there is no data file; Append then starts with number 0.
  int highestDataFile = -1;
};

// The limit counts bytes and steers only Append's automatic choice of a data file; a record that
// names its file goes there whatever the size.
DatabaseWriter::DatabaseWriter(std::string directory, std::string name, std::uint32_t dataFileLimit)
    : directory_(std::move(directory)), name_(std::move(name)), dataFileLimit_(dataFileLimit) {}

std::string DatabaseWriter::IndexPath() const {
  return JoinPath(directory_, name_ + kIndexExtension);
}
std::string DatabaseWriter::NamePath() const {
  return JoinPath(directory_, name_ + kNameExtension);
}
std::string DatabaseWriter::UpdateMarkerPath() const {
  return JoinPath(directory_, name_ + kUpdateMarkerExtension);
}
std::string DatabaseWriter::DataFilePath(int number) const {
  return JoinPath(directory_, DataFileName(name_, number));
}

std::vector<int> DatabaseWriter::DataFileNumbersOnDisk() const {
  std::vector<int> numbers;
  FileFinder finder;
  // The pattern also lets through extensions that are not numbers, so the loop keeps only names
  // ending in a dot and three digits.
  if (!finder.Find(JoinPath(directory_, name_ + ".???"))) return numbers;
  while (finder.Next()) {
    const std::string& file = finder.Current().name;
    std::size_t n = file.size();
    if (finder.IsDirectory() || n < 4 || file[n - 4] != '.') continue;
    int number = 0;
    bool digits = true;
    // The digits build the number from the left: ".012" gives 0, then 1, then 12. A non-digit
    // spoils the number too, but then it is dropped.
    for (std::size_t i = n - 3; i < n; ++i) {
      if (file[i] < '0' || file[i] > '9') digits = false;
      number = number * 10 + (file[i] - '0');
    }
    if (digits) numbers.push_back(number);
  }
  // LoadIndex takes the last element as the highest number, so the order matters.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool DatabaseWriter::LoadIndex(Image& image) const {
  if (!ReadWholeFile(IndexPath(), image.index)) return false;
  // Appending behind a torn entry would shift every later entry out of step.
  if (image.index.size() < kIndexHeaderSize ||
      (image.index.size() - kIndexHeaderSize) % kIndexEntrySize != 0)
    return false;
  std::vector<int> numbers = DataFileNumbersOnDisk();
  image.highestDataFile = numbers.empty() ? -1 : numbers.back();
  return true;
}

// Adds the record to the image only; the caller writes it out. Every refusal comes before the
// first change to the data, names or index bytes, so a refused record leaves no half-added parts.
int DatabaseWriter::Append(Image& image, const NewDatabaseRecord& record) const {
  if (!ValidKey(record.key) || record.nameRecord.size() > kNameRecordSize) return -1;
  if (record.payload.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return -1;
  // Only live records must have unique keys: a record added as deleted may repeat one.
  if (!record.deleted && FindLiveEntry(image.index, record.key) != std::string::npos) return -1;

  // Gives the image's copy of a data file, loading it on first use so that later records see
  // earlier appends. A fresh database starts each file empty, even if one of that number is on
  // disk. Null means the file is there but unreadable.
  auto dataFile = [&](int number) -> Bytes* {
    auto it = image.dataFiles.find(number);
    if (it != image.dataFiles.end()) return &it->second;
    Bytes bytes;
    if (!image.fresh && !LoadOptionalFile(DataFilePath(number), bytes)) return nullptr;
    return &image.dataFiles.emplace(number, std::move(bytes)).first->second;
  };

  int number = record.dataFile;
  if (number == NewDatabaseRecord::kAutomaticDataFile) {
    number = std::max(image.highestDataFile, 0);
    Bytes* current = dataFile(number);
    if (!current) return -1;
    std::size_t needed = kDataHeaderSize + record.payload.size();
    // With a limit of 1000, a file of 950 bytes and 100 needed make 1050, so the next number is
    // taken; exactly 1000 still fits. An empty file accepts a record of any size, and the
    // highest-numbered file keeps growing past the limit.
    if (!current->empty() && current->size() + needed > dataFileLimit_ &&
        number < kHighestDataFileNumber)
      ++number;
  }
  if (number < 0 || number > kHighestDataFileNumber) return -1;
  Bytes* data = dataFile(number);
  if (!data) return -1;
  if (!image.fresh && !image.namesLoaded) {
    if (!LoadOptionalFile(NamePath(), image.names)) return -1;
    image.namesLoaded = true;
  }
  // Both start offsets are stored in 32 bits, so a record cannot begin beyond that range.
  constexpr std::size_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
  if (data->size() > kMaxOffset || image.names.size() > kMaxOffset) return -1;

  auto recordOffset = static_cast<std::uint32_t>(data->size());
  auto nameOffset = static_cast<std::uint32_t>(image.names.size());

  std::size_t at = data->size();
  data->resize(at + kDataHeaderSize);
  // Taken after the resize and used up before the payload is appended, since either can move the
  // buffer.
  std::uint8_t* header = data->data() + at;
  WriteI32LE(header + kDataPayloadLength, static_cast<std::int32_t>(record.payload.size()));
  WriteU32LE(header + kDataNameRecordOffset, nameOffset);
  header[kDataDeleted] = record.deleted ? 1 : 0;
  WriteU16LE(header + kDataChecksum, PayloadChecksum(record.payload));
  PutBytes(*data, record.payload);

  // Without a name record the key stands in for it; a shorter one is padded with zeros to
  // kNameRecordSize.
  if (record.nameRecord.empty()) {
    PutFixedText(image.names, kNameRecordSize, record.key);
  } else {
    PutBytes(image.names, record.nameRecord);
    image.names.resize(nameOffset + kNameRecordSize, 0);
  }

  std::size_t entryAt = image.index.size();
  image.index.resize(entryAt + kIndexEntrySize, 0);
  std::uint8_t* entry = image.index.data() + entryAt;
  WriteFixedText(entry + kEntryName, kEntryNameWidth, record.key);
  WriteI16LE(entry + kEntryFileNumber, static_cast<std::int16_t>(number));
  WriteU32LE(entry + kEntryRecordOffset, recordOffset);
  entry[kEntryDeleted] = record.deleted ? 1 : 0;

  image.changedDataFiles.insert(number);
  // Lets the next automatic record of the same image continue in this file instead of starting the
  // choice from an older one.
  image.highestDataFile = std::max(image.highestDataFile, number);
  image.namesChanged = true;
  image.indexChanged = true;
  return 0;
}

// Data and names go first and the index last: until the index names a new record, a crash
// leaves only unreferenced bytes behind.
int DatabaseWriter::Write(const Image& image) const {
  return WriteCause(image) == 0 ? 0 : -1;
}

// Stops at the first failure and returns its cause. Files replaced before that stay replaced,
// while the index and the update marker, being later, stay as they were.
int DatabaseWriter::WriteCause(const Image& image) const {
  for (int number : image.changedDataFiles)
    if (const int cause = ReplaceFileContents(DataFilePath(number), image.dataFiles.at(number)))
      return cause;
  if (image.namesChanged)
    if (const int cause = ReplaceFileContents(NamePath(), image.names)) return cause;
  if (image.indexChanged)
    if (const int cause = ReplaceFileContents(IndexPath(), image.index)) return cause;
  // Removes data files an earlier database of this name left behind: if it had 000 to 002 and the
  // new one fills only 000, then 001 and 002 go.
  if (image.fresh) {
    for (int number : DataFileNumbersOnDisk())
      if (!image.dataFiles.count(number) && !RemoveIfExists(DataFilePath(number), true))
        return platform::kCauseGeneric;
  }
  return ReplaceFileContents(UpdateMarkerPath(), ByteSpan{});
}

int DatabaseWriter::TouchUpdateMarker() const {
  return ReplaceFileContents(UpdateMarkerPath(), ByteSpan{}) == 0 ? 0 : -1;
}

// Nothing is written until all records are accepted, so one invalid or duplicate live key returns
// -1 with the disk untouched. The changed marks are set up front so that an empty record list
// still produces an index and a name file.
int DatabaseWriter::Create(const DatabaseHeaderFields& header,
                           const std::vector<NewDatabaseRecord>& records) {
  Image image;
  image.fresh = true;
  image.namesLoaded = true;
  image.namesChanged = true;
  image.indexChanged = true;
  image.index.assign(kIndexHeaderSize, 0);
  image.index[kHeaderFirstPartLength] = header.firstPartLength;
  image.index[kHeaderSecondPartLength] = header.secondPartLength;
  WriteF32LE(image.index.data() + kHeaderVersion, header.version);
  for (const NewDatabaseRecord& record : records)
    if (Append(image, record) != 0) return -1;
  return Write(image);
}

// The index must already exist and be well formed; this does not create a database.
int DatabaseWriter::AddRecord(const NewDatabaseRecord& record) {
  Image image;
  if (!LoadIndex(image)) return -1;
  if (Append(image, record) != 0) return -1;
  return Write(image);
}

int DatabaseWriter::AddRecord(std::string_view key, ByteSpan payload) {
  NewDatabaseRecord record;
  record.key = std::string(key);
  record.payload.assign(payload.begin(), payload.end());
  return AddRecord(record);
}

// Overwrites the payload in place. The size must match exactly, because later records in the file
// are found by their stored offsets. Index and names are not marked as changed, so only the data
// file and the update marker are written.
Status DatabaseWriter::ReplaceRecord(std::string_view key, ByteSpan payload) {
  const Failure refused{platform::kCauseInvalidFile, IndexPath(),
                        "no live record of that key and size, or one that cannot be read"};
  Image image;
  if (!LoadIndex(image)) return refused;
  std::size_t entryAt = FindLiveEntry(image.index, key);
  if (entryAt == std::string::npos) return refused;
  IndexEntry entry = DecodeIndexEntry(image.index.data() + entryAt);
  if (entry.fileNumber < 0 || entry.fileNumber > kHighestDataFileNumber) return refused;
  Bytes data;
  if (!ReadWholeFile(DataFilePath(entry.fileNumber), data)) return refused;
  std::size_t headerAt = entry.recordOffset;
  // The offset is compared first because the unsigned subtraction would wrap: offset 120 in a file
  // of 100 bytes would seem to leave a huge rest.
  if (headerAt > data.size() || data.size() - headerAt < kDataHeaderSize) return refused;
  DataRecordHeader header = DecodeDataRecordHeader(data.data() + headerAt);
  if (header.payloadLength < 0 || static_cast<std::size_t>(header.payloadLength) != payload.size())
    return refused;
  std::size_t payloadAt = headerAt + kDataHeaderSize;
  if (data.size() - payloadAt < payload.size()) return refused;

  std::copy(payload.begin(), payload.end(), data.begin() + static_cast<std::ptrdiff_t>(payloadAt));
  WriteU16LE(data.data() + headerAt + kDataChecksum, PayloadChecksum(payload));
  image.dataFiles.emplace(entry.fileNumber, std::move(data));
  image.changedDataFiles.insert(entry.fileNumber);
  if (const int cause = WriteCause(image))
    return Failure{cause, directory_, "the database could not be written"};
  return {};
}

// Sets the deleted flags and removes no bytes, so other records keep their offsets and the files
// do not shrink.
int DatabaseWriter::DeleteRecord(std::string_view key) {
  Image image;
  if (!LoadIndex(image)) return -1;
  std::size_t entryAt = FindLiveEntry(image.index, key);
  if (entryAt == std::string::npos) return -1;
  IndexEntry entry = DecodeIndexEntry(image.index.data() + entryAt);
  image.index[entryAt + kEntryDeleted] = 1;
  image.indexChanged = true;

  // The index alone decides; the record's own flag is a courtesy to tools that scan data files.
  Bytes data;
  // If the data file is out of range, absent, unreadable or too short for the header, its flag is
  // skipped and the deletion still goes ahead.
  if (entry.fileNumber >= 0 && entry.fileNumber <= kHighestDataFileNumber &&
      FileExists(DataFilePath(entry.fileNumber)) &&
      ReadWholeFile(DataFilePath(entry.fileNumber), data) && entry.recordOffset < data.size() &&
      data.size() - entry.recordOffset >= kDataHeaderSize) {
    data[entry.recordOffset + kDataDeleted] = 1;
    image.dataFiles.emplace(entry.fileNumber, std::move(data));
  }
  // Index first: the entry is gone for every reader before its record is touched.
  if (ReplaceFileContents(IndexPath(), image.index) != 0) return -1;
  // Holds at most the one file flagged above. A failure here returns -1 although the index on disk
  // already has the entry deleted.
  for (auto& [number, bytes] : image.dataFiles)
    if (ReplaceFileContents(DataFilePath(number), bytes) != 0) return -1;
  return TouchUpdateMarker();
}

}  // namespace tallorex
