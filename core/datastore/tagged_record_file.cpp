// Reading, writing, sealing and verifying tagged-record containers. Readers take one snapshot of
// the file and parse it in memory, so a verified image is also the one that is scanned.
#include "core/datastore/tagged_record_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/datastore/block_loops.h"

namespace tallorex {
namespace {

using namespace tagged_record;

// A null buffer or a negative size gives capacity 0. The scanner yields only records with at least
// one payload byte, so capacity 0 fits no record and nothing is ever copied to a null destination.
std::int64_t CapacityOf(const void* data, std::int32_t elementSize, std::int32_t count) {
  if (!data || elementSize < 0 || count < 0) return 0;
  return static_cast<std::int64_t>(elementSize) * count;
}

// Whether a record payload of `size` bytes fits a buffer of `capacity` bytes.
bool Fits(std::size_t size, std::int64_t capacity) {
  return static_cast<std::int64_t>(size) <= capacity;
}

// The number of payload bytes a descriptor writes, or nothing when the engine must refuse it:
// a negative size or one the 16-bit record length cannot hold would corrupt the file.
std::optional<std::size_t> WriteSize(const RecordDescriptor& d) {
  // Each factor is checked on its own, because two negative values would multiply to a plausible
  // positive size.
  if (d.elementSize < 0 || d.count < 0) return std::nullopt;
  // The product is formed in 64 bits: 65536 x 65536 would overflow 32 bits before the limit below
  // could refuse it.
  std::int64_t n = static_cast<std::int64_t>(d.elementSize) * d.count;
  if (n > static_cast<std::int64_t>(kMaxPayload)) return std::nullopt;
  // A null buffer is accepted when the size is 0, as nothing is copied then; Replace uses such a
  // descriptor purely to delete.
  if (n > 0 && !d.data) return std::nullopt;
  return static_cast<std::size_t>(n);
}

// Looks at the complete list before anything is changed, so one refused descriptor means that none
// of the others is applied either.
bool AllWritable(std::span<const RecordDescriptor> descriptors) {
  for (const RecordDescriptor& d : descriptors)
    if (!WriteSize(d)) return false;
  return true;
}

// The whole file in one read; false when it cannot be opened or does not deliver its size.
bool LoadFile(const std::string& path, Bytes& image) {
  GuardedFile file;
  if (!file.OpenWithRetry(path, GuardedFile::kRead)) return false;
  std::int64_t size = file.Length();
  // The stored length is 32 bits, so nothing longer can be a valid container.
  if (size < 0 || size > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
    return false;
  // An empty file counts as loaded and gives an empty image. On a short read the image is already
  // resized and partly filled, so callers must drop it when the result is false.
  image.resize(static_cast<std::size_t>(size));
  return image.empty() || file.Read(image.data(), image.size()) == image.size();
}

// The header record with placeholders for checksum and file length, which Seal fills in.
Bytes UnsealedContainer() {
  // The order of the Put calls is the layout: checksum in bytes 0 to 3, header tag at 4, number at
  // 5, record length at 6, file length at 8, signature from 12 on. The two zeros keep the places
  // that Seal overwrites.
  Bytes image;
  PutU32LE(image, 0);
  PutU8(image, kHeaderTag);
  PutU8(image, kHeaderNumber);
  PutU16LE(image, kHeaderRecordLength);
  PutU32LE(image, 0);
  PutBytes(image,
           ByteSpan(reinterpret_cast<const std::uint8_t*>(kSignature.data()), kSignature.size()));
  return image;
}

void CopyPayload(ByteSpan payload, void* destination) {
  if (!payload.empty()) std::memcpy(destination, payload.data(), payload.size());
}

}  // namespace

std::int64_t RecordDescriptor::Capacity() const {
  return CapacityOf(data, elementSize, count);
}

// The stored length counts the record's own 4-byte header: a length of 10 gives 6 payload bytes
// and moves the position on by 10. The payload is a view into the image, so it stays usable only
// while the image's memory is neither freed nor reallocated.
bool RecordScanner::Next(RecordView& record) {
  if (ended_) return false;
  // The position is compared first because the subtraction is unsigned and would wrap to a huge
  // value for a start beyond the image.
  if (position_ > image_.size() || image_.size() - position_ < kRecordHeaderSize) {
    ended_ = true;
    return false;
  }
  const std::uint8_t* header = image_.data() + position_;
  std::size_t length = ReadU16LE(header + kRecordLengthOffset);
  // Requiring more than the bare header guarantees progress and a non-empty payload, which lets
  // the readers use 0 bytes to mean "no record".
  if (length <= kRecordHeaderSize || length > image_.size() - position_) {
    ended_ = true;
    return false;
  }
  record.tag = header[kRecordTagOffset];
  record.number = header[kRecordNumberOffset];
  record.offset = position_;
  record.payload = image_.subspan(position_ + kRecordHeaderSize, length - kRecordHeaderSize);
  position_ += length;
  return true;
}

void TaggedRecordFile::OnRecord(void*, std::int64_t) {}

int TaggedRecordFile::ReadRecords(const std::string& path,
                                  std::span<RecordDescriptor> descriptors) {
  Bytes image;
  if (!LoadFile(path, image)) return -1;
  return ReadRecords(image, descriptors);
}

int TaggedRecordFile::ReadRecords(ByteSpan image, std::span<RecordDescriptor> descriptors) {
  if (image.size() <= kChecksumSize || Verify(image) != VerifyResult::Valid) return -1;
  // Cleared only once the image has proved valid, so a failed read leaves the counts of an earlier
  // one untouched.
  for (RecordDescriptor& d : descriptors) d.bytesRead = 0;
  std::size_t waiting = descriptors.size();
  RecordScanner scanner(image);
  RecordView record;
  // The scan stops as soon as every descriptor has its record. An empty list therefore only checks
  // the image and returns 0.
  while (waiting > 0 && scanner.Next(record)) {
    for (RecordDescriptor& d : descriptors) {
      // A non-zero bytesRead marks a descriptor as taken. Two descriptors with the same tag and
      // number thus receive the first and second matching record, provided both have room; a
      // record too large for the first may still go to the second.
      if (d.bytesRead != 0 || d.tag != record.tag || d.number != record.number ||
          !Fits(record.payload.size(), d.Capacity()))
        continue;
      CopyPayload(record.payload, d.data);
      d.bytesRead = static_cast<std::int32_t>(record.payload.size());
      if (d.bytesRead > 0) {
        --waiting;
        break;
      }
    }
  }
  return 0;
}

bool TaggedRecordFile::WriteRecords(const std::string& path,
                                    std::span<const RecordDescriptor> descriptors, WriteMode mode) {
  return WriteRecordsCause(path, descriptors, mode) == 0;
}

int TaggedRecordFile::WriteRecordsCause(const std::string& path,
                                        std::span<const RecordDescriptor> descriptors,
                                        WriteMode mode) {
  // Checked before the file is opened, so a refused list has no effect on the disk. ApplyWrites
  // repeats the check for callers that come to it directly.
  if (!AllWritable(descriptors)) return platform::kCauseGeneric;
  Bytes image;
  {
    // Opening for update first keeps the original's answer for a file we may not change.
    GuardedFile file;
    // Three outcomes: an opened file supplies its bytes, an existing file that cannot be opened
    // ends the call with its cause, and a missing one leaves the image empty, which ApplyWrites
    // turns into a new container. Since 0 means success to the caller, a failed open without a
    // recorded cause is reported as the generic one.
    if (file.OpenWithRetry(path, GuardedFile::kUpdate))
      image = file.ReadRest();
    else if (FileExists(path))
      return file.lastCause() != 0 ? file.lastCause() : platform::kCauseGeneric;
  }
  if (!ApplyWrites(image, descriptors, mode)) return platform::kCauseGeneric;
  return ReplaceFileContents(path, image);
}

std::int32_t TaggedRecordFile::ReadRecord(const std::string& path, std::uint8_t tag,
                                          std::uint8_t number, void* destination,
                                          std::int32_t elementSize, std::int32_t count,
                                          bool verify) {
  Bytes image;
  if (!LoadFile(path, image)) return 0;
  if (verify && Verify(image) != VerifyResult::Valid) return 0;
  std::int64_t capacity = CapacityOf(destination, elementSize, count);
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record)) {
    // A matching record that is too large does not end the search; a later one with the same tag
    // and number may still fit. FindPayload differs here: it takes the first match whatever its
    // size.
    if (record.tag != tag || record.number != number || !Fits(record.payload.size(), capacity))
      continue;
    CopyPayload(record.payload, destination);
    return static_cast<std::int32_t>(record.payload.size());
  }
  return 0;
}

std::optional<Bytes> TaggedRecordFile::ReadRecordPayload(const std::string& path, std::uint8_t tag,
                                                         std::uint8_t number, bool verify) {
  Bytes image;
  if (!LoadFile(path, image)) return std::nullopt;
  if (verify && Verify(image) != VerifyResult::Valid) return std::nullopt;
  std::optional<ByteSpan> payload = FindPayload(image, tag, number);
  if (!payload) return std::nullopt;
  // Copied out because the span points into the local image, which is gone after the return.
  return Bytes(payload->begin(), payload->end());
}

bool TaggedRecordFile::RecordExists(const std::string& path, std::uint8_t tag, std::uint8_t number,
                                    ByteSpan key, std::int32_t elementSize, std::int32_t count) {
  Bytes image;
  if (!LoadFile(path, image)) return false;
  // A negative argument becomes size -1, which no payload can have, so the result is false.
  // Otherwise the size must match exactly: with 4 x 3 only 12-byte records are compared.
  const std::int64_t size =
      elementSize < 0 || count < 0 ? -1 : static_cast<std::int64_t>(elementSize) * count;
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record)) {
    if (record.tag != tag || record.number != number ||
        static_cast<std::int64_t>(record.payload.size()) != size ||
        key.size() > record.payload.size())
      continue;
    // The comparison is bounded by the key alone, so it relies on the length test above to stay
    // inside the payload. An empty key matches the first record of the right size.
    if (std::equal(key.begin(), key.end(), record.payload.begin())) return true;
  }
  return false;
}

void TaggedRecordFile::ForEachRecord(const std::string& path, std::uint8_t tag, std::uint8_t number,
                                     void* destination, std::int32_t elementSize,
                                     std::int32_t count, const RecordCallback& callback) {
  Bytes image;
  if (!LoadFile(path, image)) return;
  // The walk runs over the snapshot in memory, so a callback may rewrite the file without
  // disturbing the records still to come.
  ForEachRecord(ByteSpan(image), tag, number, destination, elementSize, count, callback);
}

void TaggedRecordFile::ForEachRecord(ByteSpan image, std::uint8_t tag, std::uint8_t number,
                                     void* destination, std::int32_t elementSize,
                                     std::int32_t count, const RecordCallback& callback) {
  if (Verify(image) != VerifyResult::Valid) return;
  std::int64_t capacity = CapacityOf(destination, elementSize, count);
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record)) {
    if (record.tag != tag || record.number != number || !Fits(record.payload.size(), capacity))
      continue;
    // The buffer is not cleared between records: after a 12-byte record, a 4-byte one replaces
    // bytes 0 to 3 and leaves bytes 4 to 11 of the former in place. The callback is not told the
    // payload length.
    CopyPayload(record.payload, destination);
    auto offset = static_cast<std::int64_t>(record.offset);
    if (callback)
      callback(destination, offset);
    else
      OnRecord(destination, offset);
  }
}

// Searches from wherever the file stands, so the caller must first position it at a record header.
// After a hit the file is back at that header, and a repeated call finds the same record; to go
// on, skip the header and the payload, 24 bytes for a reported length of 20. After a miss the
// position is not restored.
bool TaggedRecordFile::FindRecord(GuardedFile& file, std::uint8_t tag, std::uint8_t number,
                                  std::int32_t& payloadLength) {
  const std::int64_t size = file.Length();
  for (;;) {
    std::int64_t at = file.Position();
    std::uint8_t header[kRecordHeaderSize];
    if (file.Read(header, sizeof header) < sizeof header) return false;
    std::int64_t length = ReadU16LE(header + kRecordLengthOffset);
    if (length <= static_cast<std::int64_t>(kRecordHeaderSize) || at + length > size) return false;
    if (header[kRecordTagOffset] == tag && header[kRecordNumberOffset] == number) {
      payloadLength =
          static_cast<std::int32_t>(length - static_cast<std::int64_t>(kRecordHeaderSize));
      file.Seek(at, GuardedFile::Origin::Begin);
      return true;
    }
    file.Seek(at + length, GuardedFile::Origin::Begin);
  }
}

bool TaggedRecordFile::CreateContainer(GuardedFile& file, const std::string& path) {
  if (!file.OpenWithRetry(path, GuardedFile::kCreate)) return false;
  file.Write(UnsealedContainer());
  // Seal puts the position back where the write left it, which is why the file ends up positioned
  // at its end.
  Seal(file);
  return true;
}

// The length has to be stored before the checksum is taken, because the length field lies within
// the summed bytes. Without a header tag at the first record, only the checksum is written.
void TaggedRecordFile::Seal(GuardedFile& file) {
  std::int64_t position = file.Position();
  std::int64_t length = file.Length();
  std::uint8_t field[4];
  file.Seek(static_cast<std::int64_t>(kFirstRecordOffset), GuardedFile::Origin::Begin);
  if (file.Read(field, sizeof field) == sizeof field && field[kRecordTagOffset] == kHeaderTag) {
    WriteU32LE(field, static_cast<std::uint32_t>(length));
    file.Seek(static_cast<std::int64_t>(kFileLengthOffset), GuardedFile::Origin::Begin);
    file.Write(field, sizeof field);
  }
  std::int64_t ignored = 0;
  WriteU32LE(field, PayloadChecksum(file, ignored));
  file.Seek(static_cast<std::int64_t>(kChecksumOffset), GuardedFile::Origin::Begin);
  file.Write(field, sizeof field);
  // The reads and writes above, including those in PayloadChecksum, have moved the position, so it
  // is restored last.
  file.Seek(position, GuardedFile::Origin::Begin);
}

// The checksum is judged first, so a mismatch there hides a missing header or a wrong length.
// Unlike Seal, this leaves the file position changed.
VerifyResult TaggedRecordFile::Verify(GuardedFile& file) {
  std::int64_t length = 0;
  std::uint32_t checksum = PayloadChecksum(file, length);
  std::uint8_t field[4];
  file.Seek(static_cast<std::int64_t>(kChecksumOffset), GuardedFile::Origin::Begin);
  std::uint32_t stored =
      file.Read(field, sizeof field) == sizeof field ? ReadU32LE(field) : kUnreadableChecksum;
  if (stored != checksum) return VerifyResult::ChecksumMismatch;
  file.Seek(static_cast<std::int64_t>(kFirstRecordOffset), GuardedFile::Origin::Begin);
  if (file.Read(field, 1) < 1 || field[0] != kHeaderTag) return VerifyResult::NoHeader;
  file.Seek(static_cast<std::int64_t>(kFileLengthOffset), GuardedFile::Origin::Begin);
  if (file.Read(field, sizeof field) < sizeof field || ReadU32LE(field) != length)
    return VerifyResult::LengthMismatch;
  return VerifyResult::Valid;
}

// Sums the bytes after the checksum field, since the field cannot cover itself. The length is
// reported even when the sum is 0 because the file is too short or delivers fewer bytes than
// expected.
std::uint32_t TaggedRecordFile::PayloadChecksum(GuardedFile& file, std::int64_t& fileLength) {
  fileLength = file.Length();
  if (fileLength <= static_cast<std::int64_t>(kChecksumSize)) return 0;
  Bytes bytes(static_cast<std::size_t>(fileLength) - kChecksumSize);
  file.Seek(static_cast<std::int64_t>(kChecksumSize), GuardedFile::Origin::Begin);
  if (file.Read(bytes.data(), bytes.size()) < bytes.size()) return 0;
  return SumOfBytes(bytes);
}

Bytes TaggedRecordFile::NewContainer() {
  Bytes image = UnsealedContainer();
  Seal(image);
  return image;
}

void TaggedRecordFile::Seal(Bytes& image) {
  const std::size_t length = image.size();
  if (length >= kFirstRecordOffset + 4 && image[kFirstRecordOffset] == kHeaderTag) {
    if (image.size() < kFileLengthOffset + 4) image.resize(kFileLengthOffset + 4);
    WriteU32LE(image.data() + kFileLengthOffset, static_cast<std::uint32_t>(length));
  }
  // Taken after the length field is filled in, for the same reason as in the file overload. An
  // image shorter than the checksum field sums to 0 and is then extended to hold it.
  std::uint32_t checksum = PayloadChecksum(image);
  if (image.size() < kChecksumSize) image.resize(kChecksumSize);
  WriteU32LE(image.data() + kChecksumOffset, checksum);
}

VerifyResult TaggedRecordFile::Verify(ByteSpan image) {
  std::uint32_t stored =
      image.size() >= kChecksumSize ? ReadU32LE(image.data()) : kUnreadableChecksum;
  if (stored != PayloadChecksum(image)) return VerifyResult::ChecksumMismatch;
  if (image.size() <= kFirstRecordOffset || image[kFirstRecordOffset] != kHeaderTag)
    return VerifyResult::NoHeader;
  if (image.size() < kFileLengthOffset + 4 ||
      ReadU32LE(image.data() + kFileLengthOffset) != image.size())
    return VerifyResult::LengthMismatch;
  return VerifyResult::Valid;
}

std::uint32_t TaggedRecordFile::PayloadChecksum(ByteSpan image) {
  if (image.size() <= kChecksumSize) return 0;
  return SumOfBytes(image.subspan(kChecksumSize));
}

// Descriptors take effect in list order, each seeing the image as the earlier ones left it: in
// Replace mode, a second descriptor with the same tag, number and size overwrites the first one's
// record. Their data must not point into the image, because growing it can move its memory.
bool TaggedRecordFile::ApplyWrites(Bytes& image, std::span<const RecordDescriptor> descriptors,
                                   WriteMode mode) {
  if (!AllWritable(descriptors)) return false;
  // Written at offset 4 and sealed, such a file would keep no header and stay unreadable.
  if (image.size() <= kChecksumSize) image = NewContainer();
  for (const RecordDescriptor& d : descriptors) {
    const std::size_t size = *WriteSize(d);
    // The end of the image is the default place; only a same-sized match in Replace mode moves it
    // to an existing record.
    std::size_t at = image.size();
    if (mode == WriteMode::Replace) {
      std::size_t from = kFirstRecordOffset;
      for (;;) {
        RecordScanner scanner(image, from);
        RecordView record;
        bool found = false;
        while (!found && scanner.Next(record))
          found = record.tag == d.tag && record.number == d.number;
        if (!found) break;
        // Matches of another size met before this one are marked deleted, and the search ends at
        // the first of equal size. Writing 12 bytes over live records of 8, 8 and 12 marks the
        // first two and overwrites the third; matches behind it are not visited.
        if (record.payload.size() == size) {
          at = record.offset;
          break;
        }
        // Only the tag changes. The length stays, so scanners can still step over the dead record
        // to reach those behind it.
        image[record.offset + kRecordTagOffset] = kDeletedTag;
        from = scanner.position();
      }
    }
    // Size 0 equals no scanned payload, so the loop above has marked every reachable match by now,
    // and there is nothing left to write.
    if (size == 0) continue;
    // Grows the image only when appending: 6 bytes added to an empty 35-byte container make it 45.
    // The write pointer is taken afterwards, as resizing may move the buffer.
    if (image.size() < at + kRecordHeaderSize + size) image.resize(at + kRecordHeaderSize + size);
    std::uint8_t* out = image.data() + at;
    out[kRecordTagOffset] = d.tag;
    out[kRecordNumberOffset] = d.number;
    WriteU16LE(out + kRecordLengthOffset, static_cast<std::uint16_t>(size + kRecordHeaderSize));
    std::memcpy(out + kRecordHeaderSize, d.data, size);
  }
  // One seal after the last descriptor covers all changes; until then the stored length and
  // checksum do not follow them.
  Seal(image);
  return true;
}

// The returned span refers to the caller's image and must not outlive it or be used after the
// image is resized.
std::optional<ByteSpan> TaggedRecordFile::FindPayload(ByteSpan image, std::uint8_t tag,
                                                      std::uint8_t number) {
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record))
    if (record.tag == tag && record.number == number) return record.payload;
  return std::nullopt;
}

}  // namespace tallorex
