// Fuzz entry of the tagged-record containers: the path readers, the image readers, the scans of
// an open file and the in-memory writer, over one container laid out from the input.
#include <array>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

using namespace tagged_record;

// What the input's first four bytes ask for: the record to look up and the buffer it goes to.
struct Query {
  // These values stand when the input has fewer than four bytes, so short inputs still run every
  // check.
  std::uint8_t tag = 'X';
  std::uint8_t number = 0;
  std::int32_t capacity = 64;
};

// The layout is tag, number, then a little-endian capacity. The bytes 51 07 10 00 give tag 'Q',
// number 7 and capacity 16. The capacity comes from 16 bits, so it lies between 0 and 65535 and is
// never negative.
Query QueryOf(ByteSpan input) {
  Query q;
  if (input.size() < 4) return q;
  q.tag = input[0];
  q.number = input[1];
  q.capacity = ReadU16LE(input.data() + 2);
  return q;
}

// Every walk of the records stays inside the image and ends.
void CheckScanner(ByteSpan image) {
  RecordScanner scanner(image);
  RecordView record;
  std::size_t end = kFirstRecordOffset;
  while (scanner.Next(record)) {
    // Each record must start exactly where the one before it ended, so the scanner can neither
    // skip bytes nor visit a record twice.
    TALLOREX_FUZZ_CHECK(record.offset == end);
    TALLOREX_FUZZ_CHECK(record.offset + kRecordHeaderSize + record.payload.size() <= image.size());
    end = record.offset + kRecordHeaderSize + record.payload.size();
  }
}

// The same descriptors read from the file and from its image in memory agree.
void ReadByDescriptors(const std::string& path, ByteSpan image, const Query& q) {
  // The first two keys are the same, so one record is asked for twice, once with the query's
  // capacity and once with room for one byte. The last number wraps in eight bits: 255 + 1 asks
  // for number 0.
  const std::array<std::pair<std::uint8_t, std::uint8_t>, 7> keys{
      {{q.tag, q.number},
       {q.tag, q.number},
       {kHeaderTag, kHeaderNumber},
       {'X', 0},
       {'X', 1},
       {kGapTag, kGapNumber},
       {q.tag, static_cast<std::uint8_t>(q.number + 1)}}};
  const std::array<std::int32_t, 7> capacities{q.capacity, 1, 64, 52, 56, 6, q.capacity};
  std::array<Bytes, 7> fromFile, fromImage;
  std::vector<RecordDescriptor> a, b;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The filler shows which bytes a reader left alone: the final comparison covers the whole
    // buffer, so both readers must also agree on what they did not write. The buffers are sized
    // before their addresses go into the descriptors and must not be resized afterwards.
    fromFile[i].assign(static_cast<std::size_t>(capacities[i]), 0xA5);
    fromImage[i] = fromFile[i];
    a.emplace_back(keys[i].first, keys[i].second, fromFile[i].data(), 1, capacities[i]);
    b.emplace_back(keys[i].first, keys[i].second, fromImage[i].data(), 1, capacities[i]);
  }
  int fileResult = -2;
  try {
    fileResult = TaggedRecordFile::ReadRecords(path, a);
  } catch (const FileError&) {
    // A file error has no counterpart in the image reader, so there is nothing to compare.
    return;
  }
  const int imageResult = TaggedRecordFile::ReadRecords(image, b);
  TALLOREX_FUZZ_CHECK(fileResult == imageResult);
  for (std::size_t i = 0; i < a.size(); ++i) {
    TALLOREX_FUZZ_CHECK(a[i].bytesRead == b[i].bytesRead);
    TALLOREX_FUZZ_CHECK(a[i].bytesRead <= capacities[i]);
    TALLOREX_FUZZ_CHECK(fromFile[i] == fromImage[i]);
  }
}

void ReadSingle(const std::string& path, ByteSpan image, const Query& q) {
  // The extra byte keeps the buffer from being empty, and its pointer usable, when the capacity is
  // 0.
  Bytes buffer(static_cast<std::size_t>(q.capacity) + 1, 0);
  for (bool verify : {false, true}) {
    const std::int32_t n =
        TaggedRecordFile::ReadRecord(path, q.tag, q.number, buffer.data(), 1, q.capacity, verify);
    TALLOREX_FUZZ_CHECK(n >= 0 && n <= q.capacity);
    std::optional<Bytes> payload =
        TaggedRecordFile::ReadRecordPayload(path, q.tag, q.number, verify);
    if (payload) TALLOREX_FUZZ_CHECK(payload->size() <= kMaxPayload);
  }
  // The key is the image's own bytes 12 to 15, which gives the comparison a chance to match;
  // images of 16 bytes or fewer use an empty key.
  const ByteSpan key = image.size() > 16 ? image.subspan(12, 4) : ByteSpan();
  TaggedRecordFile::RecordExists(path, q.tag, q.number, key, 1, q.capacity);
  TaggedRecordFile::RecordExists(path, q.tag, q.number, key, -1, q.capacity);

  TaggedRecordFile engine;
  int calls = 0;
  engine.ForEachRecord(
      path, q.tag, q.number, buffer.data(), 1, q.capacity,
      [&](void* destination, std::int64_t offset) {
        TALLOREX_FUZZ_CHECK(destination == buffer.data());
        TALLOREX_FUZZ_CHECK(offset >= 4 && offset < static_cast<std::int64_t>(image.size()));
        ++calls;
      });
  // There may be at most one call for every five bytes of image: 52 bytes allow 10 calls. This
  // catches a walk that reports a record repeatedly.
  TALLOREX_FUZZ_CHECK(static_cast<std::size_t>(calls) <= image.size() / 5);
  engine.ForEachRecord(path, q.tag, q.number, nullptr, 1, q.capacity);
}

// The scans of an open file see what the image scans see.
void ScanOpenFile(const std::string& path, ByteSpan image, const Query& q) {
  GuardedFile file;
  // A file that cannot be opened ends this check without counting as a failure.
  if (!file.OpenWithRetry(path, GuardedFile::kRead)) return;
  try {
    TALLOREX_FUZZ_CHECK(TaggedRecordFile::Verify(file) == TaggedRecordFile::Verify(image));
    std::int64_t length = 0;
    TALLOREX_FUZZ_CHECK(TaggedRecordFile::PayloadChecksum(file, length) ==
                        TaggedRecordFile::PayloadChecksum(image));
    file.Seek(static_cast<std::int64_t>(kFirstRecordOffset), GuardedFile::Origin::Begin);
    std::int32_t payloadLength = 0;
    int found = 0;
    while (TaggedRecordFile::FindRecord(file, q.tag, q.number, payloadLength)) {
      TALLOREX_FUZZ_CHECK(payloadLength > 0);
      const std::int64_t at = file.Position();
      TALLOREX_FUZZ_CHECK(at + 4 + payloadLength <= static_cast<std::int64_t>(image.size()));
      // FindRecord leaves the position four bytes plus the payload length before the record's end,
      // so the loop must step over both itself before it searches again.
      file.Seek(at + 4 + payloadLength, GuardedFile::Origin::Begin);
      ++found;
    }
    TALLOREX_FUZZ_CHECK(static_cast<std::size_t>(found) <= image.size() / 5);
  } catch (const FileError&) {
  }
}

// A record written into a sound container whose records reach its end is read back.
void WriteInMemory(ByteSpan image, const Query& q) {
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record)) {
  }
  const bool walksToTheEnd =
      TaggedRecordFile::Verify(image) == VerifyResult::Valid && scanner.position() == image.size();
  // The length runs from 1 to 300, never 0: capacity 299 gives 300 bytes and capacity 300 gives 1.
  const Bytes payload(static_cast<std::size_t>(q.capacity % 300) + 1, 0x3C);
  for (WriteMode mode : {WriteMode::Replace, WriteMode::Append}) {
    Bytes copy(image.begin(), image.end());
    const RecordDescriptor source = RecordDescriptor::Source('Z', q.number, payload);
    // The write must succeed even into a damaged image; only the checks after it depend on a sound
    // one.
    TALLOREX_FUZZ_CHECK(
        TaggedRecordFile::ApplyWrites(copy, std::span<const RecordDescriptor>(&source, 1), mode));
    TALLOREX_FUZZ_CHECK(copy.size() >= image.size());
    if (!walksToTheEnd) continue;
    TALLOREX_FUZZ_CHECK(TaggedRecordFile::Verify(copy) == VerifyResult::Valid);
    // Appending may leave an earlier 'Z' record of the same number in the copy, so the payload is
    // compared only after a replacing write.
    if (mode == WriteMode::Replace) {
      std::optional<ByteSpan> back = TaggedRecordFile::FindPayload(copy, 'Z', q.number);
      TALLOREX_FUZZ_CHECK(back &&
                          std::equal(back->begin(), back->end(), payload.begin(), payload.end()));
    }
  }
}

}  // namespace

int RunTaggedRecords(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const Query q = QueryOf(input);
  const ByteSpan image = input.size() >= 4 ? input.subspan(4) : input;
  const std::string path = ws / "container.dat";
  ws.Write("container.dat", image);

  CheckScanner(image);
  ReadByDescriptors(path, image, q);
  try {
    // The path readers may throw on a damaged file; catching it here lets the two remaining checks
    // still run.
    ReadSingle(path, image, q);
  } catch (const FileError&) {
  }
  ScanOpenFile(path, image, q);
  WriteInMemory(image, q);
  return 0;
}

}  // namespace tallorex::fuzz
