// Tests of the tagged-record container engine: container layout, reading into descriptors,
// replace and append writes, crash safety, and damaged or truncated files.
#include "core/datastore/tagged_record_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using platform::FileSystemHooks;
using platform::ScopedFileSystemHooks;
using test::TempDir;

// A literal ends at its zero byte here, so B("x") is one byte long and the terminator never
// reaches a payload or an expected image.
Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// The first argument is taken by value and extended, so the caller's own bytes stay as they were
// and a braced record header can be passed directly.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The payload excludes the four header bytes. The length field of the stored record is payload
// size plus 4, so "abc" is stored with length 7.
struct Rec {
  std::uint8_t tag;
  std::uint8_t number;
  Bytes payload;
};

// Makes one descriptor per record in the same order, duplicates included. The order matters
// because writes work through the list from front to back.
std::vector<RecordDescriptor> Sources(const std::vector<Rec>& records) {
  std::vector<RecordDescriptor> list;
  for (const Rec& r : records) list.push_back(RecordDescriptor::Source(r.tag, r.number, r.payload));
  return list;
}

// A sealed container holding the records in this order, built by the engine's own writer.
Bytes Container(const std::vector<Rec>& records) {
  // Append keeps records with the same tag and number side by side. Replace would overwrite or
  // delete the earlier ones, and tests that need several copies of one key could not be built.
  Bytes image = TaggedRecordFile::NewContainer();
  // EXPECT is used because the function returns a value, and the ASSERT macros only compile in
  // functions returning void.
  EXPECT_TRUE(TaggedRecordFile::ApplyWrites(image, Sources(records), WriteMode::Append));
  return image;
}

// Appends raw record bytes, whatever their length field says.
void PutRawRecord(Bytes& image, std::uint8_t tag, std::uint8_t number, std::uint16_t length,
                  const Bytes& payload) {
  // Neither the stored file length nor the checksum is updated here, so the image no longer
  // verifies until the caller seals it. The length argument counts the four header bytes: a
  // one-byte payload goes with 5, and any other value builds a damaged record.
  PutU8(image, tag);
  PutU8(image, number);
  PutU16LE(image, length);
  PutBytes(image, payload);
}

// Renews the checksum alone and leaves the file length stored at offset 8 as it is. Seal renews
// both. Damaged images use this one to get past the checksum test and be refused by a later test.
// The image must have at least four bytes.
void FixChecksum(Bytes& image) {
  WriteU32LE(image.data(), TaggedRecordFile::PayloadChecksum(image));
}

// Works the checksum out without the engine, so that a mistake in PayloadChecksum cannot confirm
// itself. It is the plain 32-bit sum of the bytes from offset 4 on; the first four hold the
// checksum and are left out.
std::uint32_t SumFrom4(const Bytes& image) {
  std::uint32_t sum = 0;
  for (std::size_t i = 4; i < image.size(); ++i) sum += image[i];
  return sum;
}

// The write as the suite's other programs do it: in place on the open file, with the engine's
// file operations. The crash-safe writer must leave exactly these bytes.
bool InPlaceWriteRecords(const std::string& path, std::span<const RecordDescriptor> list,
                         WriteMode mode) {
  GuardedFile f;
  // A new container is created only when the path does not exist. If the file is there but cannot
  // be opened, the function gives up instead of replacing its contents.
  if (!f.OpenWithRetry(path, GuardedFile::kUpdate) &&
      (FileExists(path) || !TaggedRecordFile::CreateContainer(f, path)))
    return false;
  for (const RecordDescriptor& d : list) {
    // The payload size alone; the four header bytes are added where the length field is built.
    std::int32_t n = d.elementSize * d.count;
    if (mode == WriteMode::Replace) {
      // Every descriptor searches again from the first record, just behind the checksum, so it
      // also sees what earlier descriptors of the same list wrote. With "first", "again" and "x"
      // under one key, "again" overwrites "first" in place, then "x" marks that record deleted and
      // goes to the end.
      f.Seek(4, GuardedFile::Origin::Begin);
      std::int32_t length = 0;
      for (;;) {
        // A match leaves the position at the record's header and sets length to its payload size.
        // Without a match the new record goes to the end of the file.
        if (!TaggedRecordFile::FindRecord(f, d.tag, d.number, length)) {
          f.Seek(0, GuardedFile::Origin::End);
          break;
        }
        // The position is still at the matching header, so the writes below the loop cover the old
        // record exactly, header and payload.
        if (length == n) break;
        // Remembered because reading the header moves the position, and both the write back and
        // the step to the next record start from here.
        std::int64_t at = f.Position();
        std::uint8_t header[4];
        f.Read(header, 4);
        // Only the tag changes. The length stays, so later scans can still step over the dead
        // record to those behind it.
        header[0] = 0xFF;
        f.Seek(at, GuardedFile::Origin::Begin);
        f.Write(header, 4);
        // The search goes on behind the deleted record. A later copy of the right size is then
        // overwritten in place; otherwise all copies end up deleted and the record is appended.
        // Copies of 2, 3 and 2 bytes replaced by 4 bytes leave three dead records and one new one.
        f.Seek(at + 4 + length, GuardedFile::Origin::Begin);
      }
    } else {
      f.Seek(0, GuardedFile::Origin::End);
    }
    Bytes header;
    PutU8(header, d.tag);
    PutU8(header, d.number);
    // The length field is 16 bits wide and includes the header, so the largest payload is 65535 -
    // 4 = 65531 bytes.
    PutU16LE(header, static_cast<std::uint16_t>(n + 4));
    f.Write(header);
    f.Write(d.data, static_cast<std::size_t>(n));
  }
  // Sealing comes last because the stored length and the checksum cover all the records written
  // above.
  TaggedRecordFile::Seal(f);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Container layout

TEST(TaggedRecordContainerTest, NewContainerIsThirtyFiveBytesWithItsChecksum) {
  TempDir dir;
  GuardedFile f;
  ASSERT_TRUE(TaggedRecordFile::CreateContainer(f, dir / "new.rpt"));
  // The position is left at the end of the header record, which is where the first appended record
  // belongs.
  EXPECT_EQ(f.Position(), 35);
  f.Close();
  Bytes onDisk = test::ReadFile(dir / "new.rpt");

  // The checksum is zero for now. Then come the header record's tag 0x81, number 0 and length
  // 0x1F, which is 31 = 4 header bytes + 4 bytes of file length + 23 bytes of text. The stored
  // file length is 4 + 31 = 35.
  Bytes expected = {0, 0, 0, 0, 0x81, 0x00, 0x1F, 0x00, 35, 0, 0, 0};
  PutBytes(expected, B("LUMSAT FOR WINDOWS V1.0"));
  // Must follow the text, since the sum covers it. The checksum field itself is outside the sum,
  // so its zeros do not matter.
  WriteU32LE(expected.data(), SumFrom4(expected));
  EXPECT_EQ(onDisk, expected);
  EXPECT_EQ(TaggedRecordFile::NewContainer(), expected);
  EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(expected)), VerifyResult::Valid);

  // Writing no records into a missing file leaves the same fresh container.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(dir / "empty.rpt", {}, WriteMode::Replace));
  EXPECT_EQ(test::ReadFile(dir / "empty.rpt"), expected);
}

TEST(TaggedRecordContainerTest, RecordBytesFollowTheHeaderBackToBack) {
  Bytes image = Container({{'A', 1, B("abc")}, {'Z', 255, B("x")}});
  // Payloads of 3 and 1 bytes take 7 and 5 bytes with their headers, which makes a file of 47
  // bytes with no padding between records.
  ASSERT_EQ(image.size(), 35u + 7 + 5);
  EXPECT_EQ(Bytes(image.begin() + 35, image.end()),
            (Bytes{'A', 1, 7, 0, 'a', 'b', 'c', 'Z', 255, 5, 0, 'x'}));
  // Appending also has to renew the file length kept at offset 8, or Verify would report a length
  // mismatch.
  EXPECT_EQ(ReadU32LE(image.data() + 8), image.size());
  EXPECT_EQ(ReadU32LE(image.data()), SumFrom4(image));
}

TEST(TaggedRecordContainerTest, VerifyDetectsEveryFlippedByte) {
  Bytes good = Container({{'A', 1, B("alpha")}, {'B', 2, B("bravo")}});
  // Inverting a byte of value v changes it by 255 - 2v. That is odd and so never zero, which means
  // the sum cannot stay the same. Flips in the header tag or the stored length also report the
  // checksum, which shows that it is tested before them.
  for (std::size_t at = 0; at < good.size(); ++at) {
    Bytes bad = good;
    bad[at] ^= 0xFF;
    EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(bad)), VerifyResult::ChecksumMismatch) << at;
  }
  TempDir dir;
  test::WriteFile(dir / "f", good);
  // Offset 40 lies in the payload of the first record, which starts at 35 + 4 = 39. The overload
  // for open files must find the damage just as the one for memory does.
  test::FlipByte(dir / "f", 40);
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(dir / "f", GuardedFile::kRead));
  EXPECT_EQ(TaggedRecordFile::Verify(f), VerifyResult::ChecksumMismatch);
}

// The image is made by a function, not stored, so it is built while the test runs and a failing
// EXPECT inside Container is reported under that test. The verify field is the result both Verify
// overloads must give.
struct DamageCase {
  const char* name;
  Bytes (*make)();
  VerifyResult verify;
};

const DamageCase kDamage[] = {
    {"Empty", [] { return Bytes{}; }, VerifyResult::ChecksumMismatch},
    {"ThreeBytes",
     [] {
       // Shorter than the checksum field itself, which counts as a mismatch and not as a missing
       // header.
       return Bytes{0, 0, 0};
     },
     VerifyResult::ChecksumMismatch},
    {"FourZeroBytes",
     [] {
       // The sum over no bytes is zero and equals the stored zero, so this file passes the
       // checksum and fails only because no header record follows.
       return Bytes{0, 0, 0, 0};
     },
     VerifyResult::NoHeader},
    {"WrongChecksum",
     [] {
       Bytes b = Container({{'A', 1, B("alpha")}});
       b[0] ^= 1;
       return b;
     },
     VerifyResult::ChecksumMismatch},
    {"WrongHeaderTag",
     [] {
       Bytes b = Container({{'A', 1, B("alpha")}});
       // With the checksum renewed, the changed tag at offset 4 is the only thing left to refuse.
       b[4] = 'A';
       FixChecksum(b);
       return b;
     },
     VerifyResult::NoHeader},
    {"WrongStoredLength",
     [] {
       Bytes b = Container({{'A', 1, B("alpha")}});
       // The file has 35 + 9 = 44 bytes and now claims 45, while its checksum is right.
       WriteU32LE(b.data() + 8, static_cast<std::uint32_t>(b.size() + 1));
       FixChecksum(b);
       return b;
     },
     VerifyResult::LengthMismatch},
    {"GrownBehindItsSeal",
     [] {
       Bytes b = Container({{'A', 1, B("alpha")}});
       // The added record is well formed, but the stored length still says 44 while the file has
       // grown to 49 bytes.
       PutRawRecord(b, 'A', 2, 5, B("x"));
       FixChecksum(b);
       return b;
     },
     VerifyResult::LengthMismatch},
};

// googletest finds this overload by argument lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.name;
}

class DamagedContainerTest : public ::testing::TestWithParam<DamageCase> {};

// Runs each damaged image through the reading calls, from the file and partly from memory. A
// verified read of a damaged container must refuse the whole of it, even where the wanted record
// is intact, as in the case where only the checksum is wrong.
TEST_P(DamagedContainerTest, ReadsAsMinusOneAndLeavesDescriptorsAlone) {
  const DamageCase& c = GetParam();
  Bytes image = c.make();
  TempDir dir;
  std::string path = dir / "damaged";
  test::WriteFile(path, image);

  EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(image)), c.verify);
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(path, GuardedFile::kRead));
  EXPECT_EQ(TaggedRecordFile::Verify(f), c.verify);
  f.Close();

  std::array<std::uint8_t, 8> buffer;
  // The fill byte and the count of 77 are marks no read would leave here. A read that succeeds
  // resets bytesRead even for an absent record, so a surviving 77 shows that the descriptors were
  // not touched at all.
  buffer.fill(0xEE);
  std::vector<RecordDescriptor> list = {RecordDescriptor('A', 1, buffer)};
  list[0].bytesRead = 77;
  EXPECT_EQ(TaggedRecordFile::ReadRecords(path, list), -1);
  EXPECT_EQ(TaggedRecordFile::ReadRecords(ByteSpan(image), list), -1);
  EXPECT_EQ(list[0].bytesRead, 77);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  // The single-record calls have no separate error value: damage looks the same as an absent
  // record, 0 bytes or no payload. Only ReadRecords tells the two apart by returning -1.
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'A', 1, buffer.data(), 1, 8, true), 0);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'A', 1, true), std::nullopt);
  int calls = 0;
  TaggedRecordFile engine;
  // There is no verify argument here, yet the callback must not run, although the wrong-checksum
  // file holds a whole record that fits the buffer.
  engine.ForEachRecord(path, 'A', 1, buffer.data(), 1, 8, [&](void*, std::int64_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// The case name becomes the last part of the test name, so it has to be unique and made of letters
// and digits only.
INSTANTIATE_TEST_SUITE_P(Files, DamagedContainerTest, ::testing::ValuesIn(kDamage),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TaggedRecordReadTest, MissingFileReadsAsMinusOne) {
  TempDir dir;
  std::array<std::uint8_t, 4> buffer{1, 2, 3, 4};
  // As with a damaged file, neither the buffer nor the old count may change, so defaults set by
  // the caller stay in force.
  std::vector<RecordDescriptor> list = {RecordDescriptor('A', 1, buffer)};
  list[0].bytesRead = 5;
  EXPECT_EQ(TaggedRecordFile::ReadRecords(dir / "absent", list), -1);
  EXPECT_EQ(list[0].bytesRead, 5);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(TaggedRecordFile::ReadRecord(dir / "absent", 'A', 1, buffer.data(), 1, 4, false), 0);
  EXPECT_FALSE(TaggedRecordFile::RecordExists(dir / "absent", 'A', 1, {}, 1, 4));
}

// ---------------------------------------------------------------------------------------------
// Reading into descriptors

TEST(TaggedRecordReadTest, AbsentRecordKeepsItsDefaultsAndOthersAreDelivered) {
  TempDir dir;
  test::WriteFile(dir / "f", Container({{'A', 1, B("alpha")}, {'C', 0, B("charlie")}}));
  std::array<std::uint8_t, 5> a{};
  std::array<std::uint8_t, 4> missing{9, 9, 9, 9};
  std::array<std::uint8_t, 7> c{};
  std::vector<RecordDescriptor> list = {
      RecordDescriptor('A', 1, a), RecordDescriptor('B', 1, missing), RecordDescriptor('C', 0, c)};
  list[1].bytesRead = 3;  // a stale value from an earlier read is cleared
  // The result is 0 although one record is absent. Callers have to look at bytesRead to learn
  // which descriptors were filled.
  ASSERT_EQ(TaggedRecordFile::ReadRecords(dir / "f", list), 0);
  EXPECT_EQ(list[0].bytesRead, 5);
  EXPECT_EQ(Bytes(list[0].Delivered().begin(), list[0].Delivered().end()), B("alpha"));
  EXPECT_EQ(list[1].bytesRead, 0);
  EXPECT_EQ(missing, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
  EXPECT_EQ(list[2].bytesRead, 7);
  EXPECT_EQ(Bytes(c.begin(), c.end()), B("charlie"));
}

TEST(TaggedRecordReadTest, LargerRecordIsSkippedAndShorterFillsOnlyItsPrefix) {
  // The record has 6 bytes. Each case offers a capacity of elementSize times count within an
  // 8-byte buffer, and the tildes show which bytes were written. At capacity 5 the record is
  // skipped, not cut. At 4 x 2 = 8 six bytes arrive, which need not be a whole number of elements.
  // A negative product accepts nothing.
  Bytes image = Container({{'S', 1, B("123456")}});
  struct Case {
    const char* name;
    std::int32_t elementSize;
    std::int32_t count;
    std::int32_t bytesRead;
    Bytes after;
  } cases[] = {
      {"TooSmall", 1, 5, 0, B("~~~~~~~~")},
      {"ExactAsElements", 2, 3, 6, B("123456~~")},
      {"LargerBuffer", 4, 2, 6, B("123456~~")},
      {"NegativeCount", 4, -2, 0, B("~~~~~~~~")},
  };
  for (const Case& c : cases) {
    Bytes buffer = B("~~~~~~~~");
    std::vector<RecordDescriptor> list = {
        RecordDescriptor('S', 1, buffer.data(), c.elementSize, c.count)};
    ASSERT_EQ(TaggedRecordFile::ReadRecords(ByteSpan(image), list), 0) << c.name;
    EXPECT_EQ(list[0].bytesRead, c.bytesRead) << c.name;
    EXPECT_EQ(buffer, c.after) << c.name;
  }
}

TEST(TaggedRecordReadTest, RecordsOfOneTagAndNumberFillDescriptorsInListOrder) {
  Bytes image = Container({{'D', 3, B("first")}, {'D', 3, B("second-long")}, {'D', 3, B("third")}});
  std::array<std::uint8_t, 8> small1{}, small2{};
  std::array<std::uint8_t, 16> big{};
  // The long record does not fit the small buffers and goes to the big one behind them; each
  // descriptor takes one record only.
  std::vector<RecordDescriptor> list = {RecordDescriptor('D', 3, small1),
                                        RecordDescriptor('D', 3, big),
                                        RecordDescriptor('D', 3, small2)};
  // The third record would fit the big buffer too, but that descriptor is already filled, so it
  // goes on to the last one.
  ASSERT_EQ(TaggedRecordFile::ReadRecords(ByteSpan(image), list), 0);
  EXPECT_EQ(Bytes(list[0].Delivered().begin(), list[0].Delivered().end()), B("first"));
  EXPECT_EQ(Bytes(list[1].Delivered().begin(), list[1].Delivered().end()), B("second-long"));
  EXPECT_EQ(Bytes(list[2].Delivered().begin(), list[2].Delivered().end()), B("third"));
}

TEST(TaggedRecordReadTest, DeletedRecordsAndTheHeaderAreNotDelivered) {
  TempDir dir;
  std::string path = dir / "f";
  Bytes v1 = B("v1"), v2 = B("v2-longer");
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, Sources({{'R', 0, v1}}), WriteMode::Replace));
  // The sizes differ, 2 against 9 bytes, so the first record is marked deleted and the second
  // appended. The two-byte buffer below would fit only the dead one.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, Sources({{'R', 0, v2}}), WriteMode::Replace));
  std::array<std::uint8_t, 2> small{};
  std::vector<RecordDescriptor> list = {RecordDescriptor('R', 0, small)};
  ASSERT_EQ(TaggedRecordFile::ReadRecords(path, list), 0);
  EXPECT_EQ(list[0].bytesRead, 0);  // the old two-byte record is dead
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'R', 0, true), v2);
  // The header record is scanned like any other one.
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 0x81, 0, true).value_or(Bytes{}).size(), 27u);
}

TEST(TaggedRecordReadTest, ReadRecordTakesTheFirstThatFitsAndVerifiesOnlyWhenAsked) {
  TempDir dir;
  std::string path = dir / "f";
  Bytes image = Container({{'K', 1, B("too-long-for-it")}, {'K', 1, B("fits")}});
  test::WriteFile(path, image);
  std::array<std::uint8_t, 6> buffer;
  buffer.fill('.');
  // The capacity is 2 x 3 = 6 bytes, so the 15-byte record is passed over and the next one taken.
  // The result counts bytes, not elements, and the two bytes behind it keep their dots.
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'K', 1, buffer.data(), 2, 3, true), 4);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), B("fits.."));
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'K', 2, buffer.data(), 2, 3, true), 0);
  // Without a caller's buffer there is no size limit, so this call gives the first record of the
  // key, the one ReadRecord passed over.
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'K', 1, false), B("too-long-for-it"));

  image[0] ^= 1;  // a stale checksum
  test::WriteFile(path, image);
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'K', 1, buffer.data(), 1, 6, true), 0);
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'K', 1, buffer.data(), 1, 6, false), 4);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'K', 1, false), B("too-long-for-it"));
}

TEST(TaggedRecordReadTest, RecordExistsComparesTheKeyOfRecordsOfExactlyTheSize) {
  TempDir dir;
  std::string path = dir / "users";
  Bytes image = Container({{'U', 0, B("anna....")}, {'U', 0, B("bert....")}, {'U', 0, B("carl")}});
  image[0] ^= 1;  // no verification here: a stale checksum does not matter
  test::WriteFile(path, image);
  // The record must be exactly elementSize times count bytes long, and the key is compared with
  // its first bytes. "bert" therefore matches as 8 x 1 and as 4 x 2, but not as 9 x 1. An empty
  // key matches any record of the right size.
  struct Case {
    const char* key;
    std::int32_t elementSize;
    std::int32_t count;
    bool exists;
  } cases[] = {
      {"bert", 8, 1, true},       {"bert", 4, 2, true},  {"carl", 8, 1, false},
      {"carl", 4, 1, true},       {"dora", 8, 1, false}, {"anna....", 8, 1, true},
      {"anna....U", 8, 1, false},  // longer than the record, though the file goes on so
      {"", 8, 1, true},           {"bert", 9, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TaggedRecordFile::RecordExists(path, 'U', 0, B(c.key), c.elementSize, c.count),
              c.exists)
        << c.key << " " << c.elementSize << "x" << c.count;
  EXPECT_FALSE(TaggedRecordFile::RecordExists(path, 'V', 0, B("anna"), 8, 1));
}

// Keeps a copy of the destination for each call, since ForEachRecord uses the same buffer again
// for the next record. It reads six bytes whatever the record's size, so the buffer passed in must
// have at least six.
class CollectingFile : public TaggedRecordFile {
 public:
  void OnRecord(void* destination, std::int64_t recordOffset) override {
    auto* bytes = static_cast<const std::uint8_t*>(destination);
    seen.emplace_back(Bytes(bytes, bytes + 6), recordOffset);
  }
  std::vector<std::pair<Bytes, std::int64_t>> seen;
};

TEST(TaggedRecordReadTest, ForEachRecordReusesTheBufferForEveryFittingRecord) {
  TempDir dir;
  std::string path = dir / "blocks";
  // Offsets: header at 4, records at 35, 44, 59, 68.
  test::WriteFile(path, Container({{'B', 1, B("first")},
                                   {'B', 1, B("much-longer")},
                                   {'C', 1, B("other")},
                                   {'B', 1, B("2nd")}}));
  std::array<std::uint8_t, 6> buffer;
  buffer.fill('_');
  CollectingFile file;
  // With no callback given, each fitting record goes to the overridden OnRecord. The 11-byte
  // record does not fit into six bytes and is skipped without a call. The offsets are those of the
  // record headers, counted from the start of the file.
  file.ForEachRecord(path, 'B', 1, buffer.data(), 1, 6);
  using Seen = std::vector<std::pair<Bytes, std::int64_t>>;
  // The shorter second record leaves the tail of the first in the shared buffer.
  EXPECT_EQ(file.seen, (Seen{{B("first_"), 35}, {B("2ndst_"), 68}}));

  // A callback takes the place of OnRecord.
  std::vector<std::int64_t> offsets;
  // With 16 bytes the long record at 44 fits as well, so three offsets arrive. The record at 59
  // has another tag.
  Bytes big(16, '_');
  file.ForEachRecord(path, 'B', 1, big.data(), 1, 16, [&](void* destination, std::int64_t offset) {
    EXPECT_EQ(destination, big.data());
    offsets.push_back(offset);
  });
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{35, 44, 68}));
  // Still the two entries of the first run, so OnRecord was not called in addition to the
  // callback.
  EXPECT_EQ(file.seen.size(), 2u);
}

TEST(TaggedRecordReadTest, ScannerAndFindPayloadWorkOnImagesInMemory) {
  Bytes image = Container({{'A', 1, B("one")}, {'B', 2, B("two")}});
  RecordScanner scanner(image);
  RecordView r;
  std::vector<std::pair<std::uint8_t, std::size_t>> seen;
  while (scanner.Next(r)) seen.emplace_back(r.tag, r.offset);
  EXPECT_EQ(seen,
            (std::vector<std::pair<std::uint8_t, std::size_t>>{{0x81, 4}, {'A', 35}, {'B', 42}}));
  // At the end the position is exactly the image size, and asking again gives false instead of
  // starting over.
  EXPECT_EQ(scanner.position(), image.size());
  EXPECT_FALSE(scanner.Next(r));
  ASSERT_TRUE(TaggedRecordFile::FindPayload(image, 'B', 2));
  EXPECT_EQ(Bytes(TaggedRecordFile::FindPayload(image, 'B', 2)->begin(),
                  TaggedRecordFile::FindPayload(image, 'B', 2)->end()),
            B("two"));
  // The tag exists but with another number; both must match.
  EXPECT_FALSE(TaggedRecordFile::FindPayload(image, 'B', 3));
}

TEST(TaggedRecordReadTest, FindRecordLeavesTheFileAtTheMatchingHeader) {
  TempDir dir;
  std::string path = dir / "f";
  test::WriteFile(path, Container({{'A', 1, B("one")}, {'B', 2, B("two!")}, {'B', 2, B("x")}}));
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(path, GuardedFile::kRead));
  // The search starts at the current position and reads a record header there, so the four
  // checksum bytes have to be skipped first.
  f.Seek(4, GuardedFile::Origin::Begin);
  std::int32_t length = 0;
  ASSERT_TRUE(TaggedRecordFile::FindRecord(f, 'B', 2, length));
  EXPECT_EQ(f.Position(), 42);
  EXPECT_EQ(length, 4);
  // Steps over the header and the payload of the match, from 42 to 42 + 4 + 4 = 50. Without this
  // the next search would find the same record again.
  f.Seek(4 + length, GuardedFile::Origin::Current);
  ASSERT_TRUE(TaggedRecordFile::FindRecord(f, 'B', 2, length));
  EXPECT_EQ(f.Position(), 50);
  EXPECT_EQ(length, 1);
  // This moves to 55, the end of the file, where nothing is left to find.
  f.Seek(5, GuardedFile::Origin::Current);
  EXPECT_FALSE(TaggedRecordFile::FindRecord(f, 'B', 2, length));
}

// ---------------------------------------------------------------------------------------------
// Damaged record chains and truncated files

TEST(TaggedRecordBoundsTest, RecordLengthOfFourOrLessEndsEveryScan) {
  // The length includes the four header bytes, so 4 means no payload, less than 4 is impossible,
  // and 0 would never move a scan forward. The scan has to stop there, and the well-formed record
  // behind it is out of reach.
  for (std::uint16_t badLength = 0; badLength <= 4; ++badLength) {
    Bytes image = Container({{'A', 1, B("before")}});
    PutRawRecord(image, 'A', 2, badLength, {});
    PutRawRecord(image, 'A', 3, 9, B("after"));
    // Sealing makes the stored length and the checksum agree with the bytes, so Verify accepts the
    // file: it does not follow the record chain. The scans have to handle bad lengths themselves.
    TaggedRecordFile::Seal(image);
    ASSERT_EQ(TaggedRecordFile::Verify(ByteSpan(image)), VerifyResult::Valid);
    TempDir dir;
    std::string path = dir / "f";
    test::WriteFile(path, image);

    std::array<std::uint8_t, 8> a{}, after{};
    std::vector<RecordDescriptor> list = {RecordDescriptor('A', 1, a),
                                          RecordDescriptor('A', 3, after)};
    ASSERT_EQ(TaggedRecordFile::ReadRecords(path, list), 0);
    EXPECT_EQ(list[0].bytesRead, 6) << badLength;
    EXPECT_EQ(list[1].bytesRead, 0) << badLength;
    EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'A', 3, after.data(), 1, 8, true), 0);
    // The size 5 is that of the hidden "after" record and the key is empty, so a scan that got
    // there would report a match.
    EXPECT_FALSE(TaggedRecordFile::RecordExists(path, 'A', 3, {}, 1, 5));
    GuardedFile f;
    ASSERT_TRUE(f.OpenWithRetry(path, GuardedFile::kRead));
    f.Seek(4, GuardedFile::Origin::Begin);
    std::int32_t length = 0;
    EXPECT_FALSE(TaggedRecordFile::FindRecord(f, 'A', 3, length)) << badLength;
  }
}

TEST(TaggedRecordBoundsTest, RecordRunningPastTheEndIsNotDelivered) {
  Bytes image = Container({{'A', 1, B("whole")}});
  // The length claims 196 payload bytes where only 9 follow.
  PutRawRecord(image, 'A', 2, 200, B("cut short"));
  TaggedRecordFile::Seal(image);  // sealed that way by some writer: checksum and length agree
  TempDir dir;
  std::string path = dir / "f";
  test::WriteFile(path, image);
  // Large enough for the claimed 196 bytes, so only the end of the file can keep the record from
  // being delivered. Both descriptors may share the buffer because just their counts are checked.
  Bytes buffer(300, 0);
  std::vector<RecordDescriptor> list = {RecordDescriptor('A', 1, buffer),
                                        RecordDescriptor('A', 2, buffer)};
  ASSERT_EQ(TaggedRecordFile::ReadRecords(path, list), 0);
  EXPECT_EQ(list[0].bytesRead, 5);
  EXPECT_EQ(list[1].bytesRead, 0);
  EXPECT_EQ(TaggedRecordFile::ReadRecord(path, 'A', 2, buffer.data(), 1, 300, false), 0);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'A', 2, false), std::nullopt);
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(path, GuardedFile::kRead));
  f.Seek(4, GuardedFile::Origin::Begin);
  std::int32_t length = 0;
  EXPECT_FALSE(TaggedRecordFile::FindRecord(f, 'A', 2, length));
}

TEST(TaggedRecordBoundsTest, EveryTruncationOfAFileIsHandled) {
  const std::vector<Rec> records = {
      {'A', 1, B("alpha")}, {'B', 7, B("bravo-bravo")}, {'C', 0, B("c")}};
  const Bytes full = Container(records);
  TempDir dir;
  std::string path = dir / "f";
  // The full file has 35 + 9 + 15 + 5 = 64 bytes. The cuts run from an empty file to one byte
  // short, through the checksum, the header record and every record header and payload.
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    test::WriteFile(path, cut);

    // The stored length no longer matches: unreadable, descriptors untouched.
    std::array<std::uint8_t, 16> buffer;
    buffer.fill(0xEE);
    std::vector<RecordDescriptor> list = {RecordDescriptor('B', 7, buffer)};
    list[0].bytesRead = 42;
    EXPECT_EQ(TaggedRecordFile::ReadRecords(path, list), -1);
    EXPECT_EQ(list[0].bytesRead, 42);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_NE(TaggedRecordFile::Verify(ByteSpan(cut)), VerifyResult::Valid);

    // Unverified reads deliver only records that are whole, and then all of them.
    for (const Rec& r : records) {
      // Whether a record is found depends on the cut, but one that is found must be complete.
      std::optional<Bytes> got = TaggedRecordFile::ReadRecordPayload(path, r.tag, r.number, false);
      if (got) {
        EXPECT_EQ(*got, r.payload);
      }
      // Asking for the exact payload size with an empty key must agree with the read above: a
      // record exists only if all its bytes do.
      EXPECT_EQ(TaggedRecordFile::RecordExists(path, r.tag, r.number, {}, 1,
                                               static_cast<std::int32_t>(r.payload.size())),
                got.has_value());
    }
    // The scanner itself has to keep within the image for every length, even one too short for the
    // checksum, and may not return a view that reaches past the cut.
    RecordScanner scanner(cut);
    RecordView view;
    while (scanner.Next(view)) EXPECT_LE(view.offset + 4 + view.payload.size(), size);

    // Resealed, the cut file is valid and gives the whole records before the cut.
    Bytes resealed = cut;
    TaggedRecordFile::Seal(resealed);
    // Sealing cannot bring back a lost header, so cuts that still do not verify are left out here.
    if (TaggedRecordFile::Verify(ByteSpan(resealed)) == VerifyResult::Valid) {
      std::vector<RecordDescriptor> again = {RecordDescriptor('B', 7, buffer)};
      ASSERT_EQ(TaggedRecordFile::ReadRecords(ByteSpan(resealed), again), 0);
      // The wanted record follows the 35-byte header and a 9-byte record and takes 15 bytes, so it
      // is whole from size 59 on. Below that nothing of its 11 bytes is delivered.
      EXPECT_EQ(again[0].bytesRead, size >= 35 + 9 + 15 ? 11 : 0);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(TaggedRecordWriteTest, ReplaceWithSameSizeOverwritesInPlace) {
  TempDir dir;
  std::string path = dir / "cfg";
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      path, Sources({{'A', 1, B("old-a")}, {'B', 1, B("bee")}}), WriteMode::Replace));
  std::size_t before = test::ReadFile(path).size();
  ASSERT_TRUE(
      TaggedRecordFile::WriteRecords(path, Sources({{'A', 1, B("new-a")}}), WriteMode::Replace));
  Bytes after = test::ReadFile(path);
  EXPECT_EQ(after.size(), before);
  // The first record still starts at 35 and is 9 bytes long, so nothing behind it has moved.
  EXPECT_EQ(Bytes(after.begin() + 35, after.begin() + 44), Cat({'A', 1, 9, 0}, B("new-a")));
  EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(after)), VerifyResult::Valid);
}

TEST(TaggedRecordWriteTest, ReplaceWithOtherSizeMarksOldRecordDeleted) {
  TempDir dir;
  std::string path = dir / "cfg";
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      path, Sources({{'A', 1, B("old-a")}, {'B', 1, B("bee")}}), WriteMode::Replace));
  Bytes before = test::ReadFile(path);
  ASSERT_TRUE(
      TaggedRecordFile::WriteRecords(path, Sources({{'A', 1, B("longer-a")}}), WriteMode::Replace));
  Bytes after = test::ReadFile(path);
  // The expected file is built by hand from the old one: only the tag of the old record changes,
  // its other bytes stay as dead space, and the new record with length 4 + 8 = 12 goes behind the
  // untouched one.
  Bytes expected = before;
  expected[35] = 0xFF;
  PutRawRecord(expected, 'A', 1, 12, B("longer-a"));
  TaggedRecordFile::Seal(expected);
  EXPECT_EQ(after, expected);
  EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(after)), VerifyResult::Valid);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'A', 1, true), B("longer-a"));
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'B', 1, true), B("bee"));
}

TEST(TaggedRecordWriteTest, WritingTheSameListTwiceLeavesTheFileByteIdentical) {
  TempDir dir;
  std::string path = dir / "cfg";
  Bytes payload = B("site range");
  std::array<std::uint8_t, 6> dates{1, 2, 3, 4, 5, 24};
  std::int32_t kind = 1;
  // The sizes are the same on both runs, so the second write overwrites each record in place and
  // appends nothing.
  std::vector<RecordDescriptor> list = {RecordDescriptor::Source('R', 0, payload),
                                        RecordDescriptor('R', 1, dates.data(), 1, 6),
                                        RecordDescriptor('R', 2, &kind, sizeof kind, 1)};
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, list, WriteMode::Replace));
  Bytes once = test::ReadFile(path);
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, list, WriteMode::Replace));
  EXPECT_EQ(test::ReadFile(path), once);
  // The payloads of 10, 6 and 4 bytes take 14, 10 and 8 bytes with their headers.
  EXPECT_EQ(once.size(), 35u + 14 + 10 + 8);
}

TEST(TaggedRecordWriteTest, AppendKeepsEveryCopy) {
  TempDir dir;
  std::string path = dir / "log";
  for (const char* text : {"one", "two", "three"})
    ASSERT_TRUE(
        TaggedRecordFile::WriteRecords(path, Sources({{'L', 0, B(text)}}), WriteMode::Append));
  Bytes image = test::ReadFile(path);
  RecordScanner scanner(image);
  RecordView r;
  std::vector<Bytes> payloads;
  // The scanner also returns the container's own header record, tag 0x81, so the tag has to be
  // checked.
  while (scanner.Next(r))
    if (r.tag == 'L') payloads.emplace_back(r.payload.begin(), r.payload.end());
  EXPECT_EQ(payloads, (std::vector<Bytes>{B("one"), B("two"), B("three")}));
}

// Sequences of writes run both through the crash-safe writer and in place on a second file.
struct Step {
  WriteMode mode;
  std::vector<Rec> records;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class InPlaceEquivalenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(InPlaceEquivalenceTest, LeavesTheBytesOfTheInPlaceWrite) {
  TempDir dir;
  // Neither file exists at first, so the first step of each sequence also compares how the two
  // writers create a container.
  std::string safe = dir / "safe", inPlace = dir / "inplace";
  for (const Step& step : GetParam().steps) {
    std::vector<RecordDescriptor> list = Sources(step.records);
    ASSERT_TRUE(TaggedRecordFile::WriteRecords(safe, list, step.mode));
    ASSERT_TRUE(InPlaceWriteRecords(inPlace, list, step.mode));
    Bytes a = test::ReadFile(safe);
    // Compared after each step and not just at the end, so a failure points to the step that
    // caused it. ASSERT stops there because later steps build on these bytes.
    ASSERT_EQ(a, test::ReadFile(inPlace));
    EXPECT_EQ(TaggedRecordFile::Verify(ByteSpan(a)), VerifyResult::Valid);
  }
}

const WriteMode R = WriteMode::Replace;
const WriteMode A = WriteMode::Append;

// The sequences cover both ways Replace can go. In GrowShrinkGrow the last write has the size of
// the first, but that record is marked deleted by then and is not used again, so a new one is
// appended. LargestPayload reaches length 65535 exactly.
INSTANTIATE_TEST_SUITE_P(
    Sequences, InPlaceEquivalenceTest,
    ::testing::Values(
        SequenceCase{"CreateThenSameSize",
                     {{R, {{'A', 1, B("aaaa")}, {'B', 1, B("b")}}}, {R, {{'A', 1, B("AAAA")}}}}},
        SequenceCase{"GrowShrinkGrow",
                     {{R, {{'A', 1, B("aa")}, {'B', 1, B("b")}}},
                      {R, {{'A', 1, B("aaaaaa")}}},
                      {R, {{'A', 1, B("a")}}},
                      {R, {{'A', 1, B("aa")}}}}},
        SequenceCase{"ReplaceAmongAppendedCopies",
                     {{A, {{'X', 2, B("12")}, {'X', 2, B("123")}, {'X', 2, B("12")}}},
                      {R, {{'X', 2, B("ab")}}},
                      {R, {{'X', 2, B("abcd")}}}}},
        SequenceCase{"SameRecordTwiceInOneList",
                     {{R, {{'Q', 0, B("first")}, {'Q', 0, B("again")}, {'Q', 0, B("x")}}}}},
        SequenceCase{"ReservedGapKeyAndZeroTag",
                     {{R, {{0x22, 0xFF, B("gap")}, {0x00, 0x00, B("zero")}}},
                      {A, {{0x22, 0xFF, B("gap2")}}},
                      {R, {{0x22, 0xFF, B("gap")}}}}},
        SequenceCase{"LargestPayload",
                     {{R, {{'L', 0, Bytes(65531, 0x5A)}}}, {R, {{'L', 0, B("s")}}}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TaggedRecordWriteTest, FailureAtEveryWriteStepLeavesTheOriginalWhole) {
  TempDir dir;
  std::string path = dir / "shared.cfg";
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      path, Sources({{'A', 1, B("alpha")}, {'B', 1, B("bravo")}}), WriteMode::Replace));
  const Bytes original = test::ReadFile(path);
  // These are the steps before the new file is in place. A failure at any one of them must make
  // the write return false and leave the old file byte for byte.
  for (const char* failing : {"create", "write", "sync", "rename"}) {
    for (WriteMode mode : {WriteMode::Replace, WriteMode::Append}) {
      FileSystemHooks h;
      h.beforeWriteStep = [&](std::string_view step, const std::string&) {
        // A nonzero result makes the step fail with that cause, and 0 lets it go ahead.
        return step == failing ? platform::kCauseDiskFull : 0;
      };
      ScopedFileSystemHooks hooks(h);
      EXPECT_FALSE(TaggedRecordFile::WriteRecords(
          path, Sources({{'A', 1, B("longer alpha")}, {'B', 1, B("BRAVO")}}), mode))
          << failing;
      EXPECT_EQ(test::ReadFile(path), original) << failing;
      // The original is the only entry in the directory, so the failed write left no temporary
      // file behind.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << failing;
      // A file that did not exist stays absent.
      EXPECT_FALSE(
          TaggedRecordFile::WriteRecords(dir / "new.cfg", Sources({{'N', 0, B("n")}}), mode));
      EXPECT_FALSE(FileExists(dir / "new.cfg")) << failing;
    }
  }
  // A failing directory sync fails the write (it would not survive a power cut), though the new
  // file is already in place and stays.
  FileSystemHooks h;
  h.beforeWriteStep = [](std::string_view step, const std::string&) {
    return step == "syncdir" ? platform::kCauseHardIO : 0;
  };
  ScopedFileSystemHooks hooks(h);
  EXPECT_FALSE(
      TaggedRecordFile::WriteRecords(path, Sources({{'A', 1, B("ALPHA")}}), WriteMode::Replace));
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'A', 1, true), B("ALPHA"));
}

TEST(TaggedRecordWriteTest, FileThatCannotBeOpenedIsNotWritten) {
  TempDir dir;
  // The test uses a relative path and looks for FileErrors.txt in the current directory, so both
  // have to lie in the temporary directory.
  test::ScopedCurrentDirectory cwd(dir.path());
  ASSERT_TRUE(
      TaggedRecordFile::WriteRecords("held.cfg", Sources({{'A', 1, B("a")}}), WriteMode::Replace));
  const Bytes original = test::ReadFile("held.cfg");
  int pauses = 0;
  FileSystemHooks h;
  // Each attempt to open a file is refused, which looks like a file held by another program.
  h.beforeOpen = [](const std::string&, unsigned) { return platform::kCauseAccessDenied; };
  // Counts the waits between attempts, so the number of retries can be checked below.
  h.pause = [&](int) { ++pauses; };
  {
    // The hooks end with this block, so the write into a missing directory at the end fails on the
    // real path and not on the refused open.
    ScopedFileSystemHooks hooks(h);
    EXPECT_FALSE(TaggedRecordFile::WriteRecords("held.cfg", Sources({{'A', 1, B("b")}}),
                                                WriteMode::Replace));
  }
  EXPECT_EQ(pauses, 60);  // the open was retried as every guarded open is
  EXPECT_EQ(test::ReadFile("held.cfg"), original);
  // The failed open leaves this file in the current directory.
  EXPECT_TRUE(FileExists("FileErrors.txt"));
  // A directory that does not exist cannot take a new file.
  EXPECT_FALSE(TaggedRecordFile::WriteRecords(dir / "no/such/dir/x.cfg",
                                              Sources({{'A', 1, B("a")}}), WriteMode::Replace));
}

TEST(TaggedRecordWriteTest, DescriptorsTheRecordLengthCannotHoldAreRefused) {
  TempDir dir;
  std::string path = dir / "cfg";
  ASSERT_TRUE(
      TaggedRecordFile::WriteRecords(path, Sources({{'A', 1, B("a")}}), WriteMode::Replace));
  const Bytes original = test::ReadFile(path);
  // With the header this makes 65536, one more than the 16-bit length field holds; cut to 16 bits
  // it would be stored as 0. The second case reaches the same 65532 bytes as 4 x 16383, so the
  // product has to be checked and not just one factor.
  Bytes big(65532, 1);
  std::uint8_t byte = 0;
  struct Case {
    const char* name;
    RecordDescriptor d;
  } cases[] = {
      {"TooLarge", RecordDescriptor::Source('B', 0, big)},
      {"TooLargeAsElements", RecordDescriptor('B', 0, big.data(), 4, 16383)},
      {"NegativeCount", RecordDescriptor('B', 0, &byte, 1, -1)},
      {"NegativeElement", RecordDescriptor('B', 0, &byte, -1, 1)},
      {"NoBuffer", RecordDescriptor('B', 0, nullptr, 1, 1)},
  };
  for (const Case& c : cases) {
    // The bad descriptor sits behind a good one: nothing at all is written.
    std::vector<RecordDescriptor> list = {RecordDescriptor::Source('A', 1, B("z")), c.d};
    EXPECT_FALSE(TaggedRecordFile::WriteRecords(path, list, WriteMode::Replace)) << c.name;
    EXPECT_EQ(test::ReadFile(path), original) << c.name;
    // For a missing file, the list must be refused before anything is created; not even an empty
    // container may appear.
    EXPECT_FALSE(TaggedRecordFile::WriteRecords(dir / "fresh", list, WriteMode::Append)) << c.name;
    EXPECT_FALSE(FileExists(dir / "fresh")) << c.name;
  }
}

TEST(TaggedRecordWriteTest, EmptyPayloadDeletesTheRecordWithoutEndingTheScan) {
  TempDir dir;
  std::string path = dir / "users";
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(
      path, Sources({{'U', 0, B("list")}, {'V', 0, B("kept")}}), WriteMode::Replace));
  Bytes before = test::ReadFile(path);
  // A record without payload would have length 4, which ends every scan and would hide the records
  // behind it. So the old record is only marked deleted and no empty one is written.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, Sources({{'U', 0, {}}, {'W', 0, B("later")}}),
                                             WriteMode::Replace));
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'U', 0, true), std::nullopt);
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'V', 0, true), B("kept"));
  EXPECT_EQ(TaggedRecordFile::ReadRecordPayload(path, 'W', 0, true), B("later"));
  Bytes after = test::ReadFile(path);
  EXPECT_EQ(after[35], 0xFF);
  // The 9 bytes are the header and the five bytes of "later".
  EXPECT_EQ(after.size(), before.size() + 9);  // only the later record was appended
  // Appending nothing changes nothing.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, Sources({{'U', 0, {}}}), WriteMode::Append));
  EXPECT_EQ(test::ReadFile(path), after);
}

TEST(TaggedRecordWriteTest, FileTooShortForAContainerIsStartedAfresh) {
  TempDir dir;
  std::string path = dir / "cfg";
  // Up to four bytes there is room for the checksum at most and none for a header record. The
  // write then gives the same bytes as for a new file, without reporting an error.
  for (std::size_t size = 0; size <= 4; ++size) {
    test::WriteFile(path, Bytes(size, 0x00));
    ASSERT_TRUE(
        TaggedRecordFile::WriteRecords(path, Sources({{'A', 1, B("a")}}), WriteMode::Replace));
    EXPECT_EQ(test::ReadFile(path), Container({{'A', 1, B("a")}})) << size;
  }
}

TEST(TaggedRecordWriteTest, WritesNeverVerifyButResealWhatTheFileHolds) {
  TempDir dir;
  std::string path = dir / "cfg";
  Bytes stale = Container({{'A', 1, B("alpha")}});
  // A verified read would refuse this file, but the write accepts it, keeps the record it holds
  // and gives the whole file a right checksum again.
  stale[0] ^= 1;
  test::WriteFile(path, stale);
  ASSERT_TRUE(
      TaggedRecordFile::WriteRecords(path, Sources({{'B', 1, B("b")}}), WriteMode::Replace));
  EXPECT_EQ(test::ReadFile(path), Container({{'A', 1, B("alpha")}, {'B', 1, B("b")}}));
}

TEST(TaggedRecordWriteTest, RoundTripThroughDescriptorsOfCallerVariables) {
  TempDir dir;
  std::string path = dir / "report.rpt";
  Bytes first(4), last(4);
  WriteU32LE(first.data(), 12);
  WriteU32LE(last.data(), 4711);
  std::array<std::uint8_t, 6> from{0, 0, 0, 1, 3, 24};
  // Descriptors for writing can be made with Source or directly from a caller's array; the latter
  // form also serves for reading further down.
  std::vector<RecordDescriptor> out = {RecordDescriptor::Source('S', 0, first),
                                       RecordDescriptor::Source('S', 1, last),
                                       RecordDescriptor('D', 0, from)};
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, out, WriteMode::Replace));

  std::array<std::uint8_t, 4> a{}, b{};
  std::array<std::uint8_t, 6> d{};
  // The list is in another order than the file. Records are matched by tag and number, so each
  // value still reaches its own buffer.
  std::vector<RecordDescriptor> in = {RecordDescriptor('S', 1, b), RecordDescriptor('D', 0, d),
                                      RecordDescriptor('S', 0, a)};
  ASSERT_EQ(TaggedRecordFile::ReadRecords(path, in), 0);
  EXPECT_EQ(ReadU32LE(a.data()), 12u);
  EXPECT_EQ(ReadU32LE(b.data()), 4711u);
  EXPECT_EQ(d, from);

  // Writing back what was read leaves the file as it was.
  Bytes once = test::ReadFile(path);
  // Each buffer is exactly as large as its record, so every record is overwritten in place. The
  // size written comes from the descriptor's element size and count, as in InPlaceWriteRecords, so
  // a larger buffer would replace its record with a longer one.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, in, WriteMode::Replace));
  EXPECT_EQ(test::ReadFile(path), once);
}

}  // namespace
}  // namespace tallorex
