// The engine of the suite's tagged-record containers: records read into and written from the
// caller's buffers through descriptor lists, container creation, sealing and verification, both
// on files and on file images held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "core/base/coding.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_format.h"

namespace tallorex {

enum class WriteMode : int { Append = 0, Replace = 1 };

enum class VerifyResult : int { Valid = 0, LengthMismatch = 1, ChecksumMismatch = 2, NoHeader = 3 };

// Binds one record (tag, number) to a caller's buffer of elementSize x count bytes: the
// destination when reading, the source when writing. Callers pre-fill destinations with their
// defaults; a read overwrites only the bytes a record delivers.
struct RecordDescriptor {
  std::uint8_t tag = 0;
  std::uint8_t number = 0;
  void* data = nullptr;
  std::int32_t elementSize = 0;
  std::int32_t count = 0;
  // Payload bytes a read copied into data; 0 when no record was delivered.
  std::int32_t bytesRead = 0;

  RecordDescriptor() = default;
  RecordDescriptor(std::uint8_t tag_, std::uint8_t number_, void* data_, std::int32_t elementSize_,
                   std::int32_t count_)
      : tag(tag_), number(number_), data(data_), elementSize(elementSize_), count(count_) {}
  // A byte buffer as destination (or source) of one record.
  RecordDescriptor(std::uint8_t tag_, std::uint8_t number_, std::span<std::uint8_t> buffer)
      : RecordDescriptor(tag_, number_, buffer.data(), 1, ClampedSize(buffer.size())) {}
  // A payload to write; the engine never writes through the descriptor of a write.
  static RecordDescriptor Source(std::uint8_t tag, std::uint8_t number, ByteSpan payload) {
    return RecordDescriptor(tag, number, const_cast<std::uint8_t*>(payload.data()), 1,
                            ClampedSize(payload.size()));
  }

  // elementSize x count, or 0 when either is negative or there is no buffer.
  std::int64_t Capacity() const;
  // The bytes the last read delivered.
  ByteSpan Delivered() const {
    return ByteSpan(static_cast<const std::uint8_t*>(data), bytesRead > 0 ? bytesRead : 0);
  }

 private:
  static std::int32_t ClampedSize(std::size_t n) {
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
  }
};

// One complete record of a container image.
struct RecordView {
  std::uint8_t tag = 0;
  std::uint8_t number = 0;
  std::size_t offset = 0;  // of the record's header in the file
  ByteSpan payload;
};

// Walks the records of a container image, the header record first. The walk ends at a record
// header that does not fit, a record length of 4 or less, or a record running past the end of
// the image: nothing beyond such a point is reachable.
class RecordScanner {
 public:
  explicit RecordScanner(ByteSpan image, std::size_t start = tagged_record::kFirstRecordOffset)
      : image_(image), position_(start) {}
  // The next record; false at the end of the records.
  bool Next(RecordView& record);
  // Where the next record would start; after the end, where the walk stopped.
  std::size_t position() const { return position_; }

 private:
  ByteSpan image_;
  std::size_t position_;
  bool ended_ = false;
};

// Stateless: every operation on a path opens, uses and closes its own file. Read and write
// errors on an opened file raise FileError; failing opens are absorbed into the results.
class TaggedRecordFile {
 public:
  // Receives the destination buffer (just filled) and the file offset of the record's header.
  using RecordCallback = std::function<void(void* destination, std::int64_t recordOffset)>;

  virtual ~TaggedRecordFile() = default;

  // Receives the records of ForEachRecord when no callback is given; does nothing here.
  virtual void OnRecord(void* destination, std::int64_t recordOffset);

  // Reads the whole file once and fills the descriptors from its records: for each record, the
  // first descriptor in list order with no record yet, the same tag and number and room for the
  // payload takes it (a larger record is skipped, a shorter one fills a prefix). 0 when the file
  // was read and is valid, even if some descriptors got nothing; -1 when the file is missing,
  // unreadable, 4 bytes or shorter or fails Verify, and then every bytesRead stays as it was.
  static int ReadRecords(const std::string& path, std::span<RecordDescriptor> descriptors);
  // The same on a file image already in memory.
  static int ReadRecords(ByteSpan image, std::span<RecordDescriptor> descriptors);

  // Writes each descriptor's elementSize x count bytes as a record. Replace overwrites a live
  // record of the same tag, number and size in place, otherwise marks the live records of that
  // tag and number deleted and appends; Append always appends. A missing file is created.
  // A descriptor of 0 bytes writes no record (a 4-byte record would end every scan of the
  // file); in Replace mode it still marks the live records of its tag and number deleted.
  // The new contents replace the file crash-safely, so a failure leaves the old file whole.
  // False when the file cannot be opened, created or replaced, or when a descriptor's size is
  // negative, above kMaxPayload or has no buffer; the file is then unchanged.
  static bool WriteRecords(const std::string& path, std::span<const RecordDescriptor> descriptors,
                           WriteMode mode);
  // The same, telling why it failed: 0 when written, else the failure cause (generic for a
  // descriptor it refuses or an existing file it cannot take apart).
  static int WriteRecordsCause(const std::string& path,
                               std::span<const RecordDescriptor> descriptors, WriteMode mode);

  // Copies the first record of this tag and number that fits elementSize x count bytes into
  // destination; the number of bytes copied, 0 for none. With `verify`, a file failing Verify
  // gives 0.
  static std::int32_t ReadRecord(const std::string& path, std::uint8_t tag, std::uint8_t number,
                                 void* destination, std::int32_t elementSize, std::int32_t count,
                                 bool verify);
  // The payload of the first record of this tag and number, whatever its size.
  static std::optional<Bytes> ReadRecordPayload(const std::string& path, std::uint8_t tag,
                                                std::uint8_t number, bool verify);

  // True if a record of this tag and number, exactly elementSize x count bytes long, starts
  // with the key. Does not verify the file. A key longer than the record never matches.
  static bool RecordExists(const std::string& path, std::uint8_t tag, std::uint8_t number,
                           ByteSpan key, std::int32_t elementSize, std::int32_t count);

  // For every record of this tag and number that fits elementSize x count bytes: copies its
  // payload into destination (the same buffer each time) and calls `callback`, or OnRecord when
  // no callback is given. Nothing happens for a missing file or one failing Verify.
  void ForEachRecord(const std::string& path, std::uint8_t tag, std::uint8_t number,
                     void* destination, std::int32_t elementSize, std::int32_t count,
                     const RecordCallback& callback = {});
  // The same on a file image already in memory.
  void ForEachRecord(ByteSpan image, std::uint8_t tag, std::uint8_t number, void* destination,
                     std::int32_t elementSize, std::int32_t count,
                     const RecordCallback& callback = {});

  // Operations on an open file.

  // From the current position, the next record of this tag and number: true with the file at
  // the record's header and its payload length reported, false at the end of the records.
  static bool FindRecord(GuardedFile& file, std::uint8_t tag, std::uint8_t number,
                         std::int32_t& payloadLength);
  // Creates (or truncates) the file as an empty, sealed container and leaves it open at its end.
  static bool CreateContainer(GuardedFile& file, const std::string& path);
  // Stores the file length and the checksum; the file position is kept.
  static void Seal(GuardedFile& file);
  static VerifyResult Verify(GuardedFile& file);
  // The checksum the file's contents call for, and the file length.
  static std::uint32_t PayloadChecksum(GuardedFile& file, std::int64_t& fileLength);

  // The same on images in memory.

  // A sealed container holding no records (35 bytes).
  static Bytes NewContainer();
  static void Seal(Bytes& image);
  static VerifyResult Verify(ByteSpan image);
  static std::uint32_t PayloadChecksum(ByteSpan image);
  // Applies WriteRecords' changes to an image and seals it: the bytes an in-place write of the
  // file produces. An image of 4 bytes or fewer holds no container and is started afresh. False
  // (image unchanged) for a descriptor WriteRecords refuses.
  static bool ApplyWrites(Bytes& image, std::span<const RecordDescriptor> descriptors,
                          WriteMode mode);
  // The payload of the first record of this tag and number, without verifying the image.
  static std::optional<ByteSpan> FindPayload(ByteSpan image, std::uint8_t tag, std::uint8_t number);
};

}  // namespace tallorex
