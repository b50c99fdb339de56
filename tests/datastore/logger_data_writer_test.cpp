// Tests of the logger data set writer: header records, sample encodings, records and parts,
// status files, leftovers of earlier sets, refused sets and channel settings files.
#include "core/datastore/logger_data_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/datastore/tagged_record_file.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Times are in seconds, so this is 08:30 on the given day.
const SuiteTime kStart = MakeDate(2024, 7, 15) + 8 * 3600 + 30 * 60;

// The directory lies two levels below the temporary one and does not exist yet, so successful
// writes also show that it gets created, and refused ones that it does not. The data type code
// keeps its default, under which a sample takes two bytes.
DownloadSetPlan BasePlan(const TempDir& dir) {
  DownloadSetPlan download;
  download.directory = dir.path() + "/R___SITE/RSITE";
  download.family = 'M';
  download.setNumber = 12;
  download.channel = 3;
  download.firstTime = kStart;
  download.interval = 3725;
  download.samples = {1, 2, 3};
  return download;
}

// The container's own header record is left out, so callers see only what the writer added, in
// file order.
std::vector<RecordView> Records(const Bytes& image) {
  std::vector<RecordView> records;
  RecordScanner scanner(image);
  RecordView r;
  while (scanner.Next(r))
    if (r.tag != tagged_record::kHeaderTag) records.push_back(r);
  return records;
}

// A missing record and an empty payload both come back as empty bytes. Where absence itself
// matters, a test must ask ReadRecordPayload directly.
Bytes Payload(const std::string& file, std::uint8_t tag, std::uint8_t number) {
  return TaggedRecordFile::ReadRecordPayload(file, tag, number, true).value_or(Bytes{});
}

TEST(LoggerDataWriter, WritesTheHeaderRecords) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  // Three samples and four missing positions give the count of 7 checked below.
  download.gaps = {{1, 4}};
  download.inputType = 3;
  ConversionRecord conversion;
  conversion.setKind(2);
  conversion.setScale(0.5f);
  download.conversion = conversion;
  download.settingsNumber = 0x1234;
  download.dataTypeCode = 5;
  // The later block is deliberately given first, to show that blocks are stored in the order given
  // and not sorted by time.
  download.blocks = {{kStart + 3725, 2}, {kStart, 9}};
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  const std::string& h = set->headerFile;
  EXPECT_EQ(h, download.directory + "/M0012001.03H");
  EXPECT_EQ(set->dataFile, download.directory + "/M0012001.03D");
  EXPECT_EQ(set->count, 7u);

  Bytes packed;
  PutPackedDateTime(packed, TimeToPacked(kStart));
  EXPECT_EQ(Payload(h, 'B', 0), packed);
  // By default family M stores its first sample time in record B 0 alone, so A 16 must be absent.
  EXPECT_FALSE(TaggedRecordFile::ReadRecordPayload(h, 'A', 16, true));
  // The interval of 3725 seconds is 1 hour, 2 minutes and 5 seconds, stored with the seconds
  // first.
  EXPECT_EQ(Payload(h, 'A', 31), (Bytes{5, 2, 1}));
  EXPECT_EQ(Payload(h, 'A', 0), (Bytes{7, 0, 0, 0}));
  EXPECT_EQ(Payload(h, 'A', 199), (Bytes{3}));
  EXPECT_EQ(ConversionRecord::Parse(Payload(h, 'C', 1)), conversion);
  Bytes setup(32, 0);
  // The settings number 0x1234 takes the last two of the 32 bytes, low byte first; the others stay
  // zero.
  setup[30] = 0x34;
  setup[31] = 0x12;
  EXPECT_EQ(Payload(h, 6, 128), setup);
  EXPECT_EQ(Payload(h, 'A', 64), (Bytes{5}));

  std::vector<Bytes> blocks;
  // Ten bytes hold a packed date and time and a four-byte number. The buffer is reused for each
  // record, so the callback has to copy it.
  std::array<std::uint8_t, 10> block{};
  TaggedRecordFile reader;
  reader.ForEachRecord(h, 'A', 48, block.data(), 1, 10, [&](void*, std::int64_t) {
    blocks.emplace_back(block.begin(), block.end());
  });
  ASSERT_EQ(blocks.size(), 2u);
  Bytes first;
  PutPackedDateTime(first, TimeToPacked(kStart + 3725));
  PutU32LE(first, 2);
  EXPECT_EQ(blocks[0], first);

  // A count given replaces the one worked out.
  download.count = 99;
  set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  // The path in h still applies, because the plan's directory, family, set and channel have not
  // changed.
  EXPECT_EQ(Payload(h, 'A', 0), (Bytes{99, 0, 0, 0}));
}

struct FirstSampleCase {
  char family;
  FirstSampleRecord which;
  // Whether record A 16, and below it B 0, is expected in the header.
  bool a16;
  bool b0;
};

class FirstSampleRecordTest : public ::testing::TestWithParam<FirstSampleCase> {};

TEST_P(FirstSampleRecordTest, PicksTheRecordsOfTheFamily) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.family = GetParam().family;
  download.firstSampleRecord = GetParam().which;
  // Building is enough here: the images are inspected in memory, and the header is the first of
  // the files.
  std::optional<DownloadSetImages> set = BuildDownloadSet(download);
  ASSERT_TRUE(set);
  const Bytes& header = set->files.front().bytes;
  EXPECT_EQ(TaggedRecordFile::FindPayload(header, 'A', 16).has_value(), GetParam().a16);
  EXPECT_EQ(TaggedRecordFile::FindPayload(header, 'B', 0).has_value(), GetParam().b0);
}

INSTANTIATE_TEST_SUITE_P(
    Families, FirstSampleRecordTest,
    ::testing::Values(FirstSampleCase{'A', FirstSampleRecord::ByFamily, true, false},
                      FirstSampleCase{'s', FirstSampleRecord::ByFamily, true, false},
                      FirstSampleCase{'M', FirstSampleRecord::ByFamily, false, true},
                      FirstSampleCase{'U', FirstSampleRecord::ByFamily, false, true},
                      FirstSampleCase{'I', FirstSampleRecord::ByFamily, false, true},
                      FirstSampleCase{'M', FirstSampleRecord::Both, true, true},
                      FirstSampleCase{'A', FirstSampleRecord::B0, false, true},
                      FirstSampleCase{'M', FirstSampleRecord::None, false, false}));

struct EncodingCase {
  std::uint8_t code;
  std::vector<double> samples;
  Bytes bytes;
};

class SampleEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(SampleEncodingTest, StoresSamplesInTheDataTypeOfTheCode) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.dataTypeCode = GetParam().code;
  download.samples = GetParam().samples;
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  // The data type code doubles as the record number, so the samples are read back under it.
  ChannelContents all = ReadChannelAll(set->dataFile, GetParam().code);
  EXPECT_EQ(all.bytes, GetParam().bytes);
}

Bytes FloatBytes(float v) {
  Bytes b;
  PutF32LE(b, v);
  return b;
}

// For code 4, 1.6 rounds to 2 and -2.5 to -3, halves going away from zero. 40000 and -40000 are
// held at 32767 and -32768, and a NaN becomes 0. Code 85 holds 3e10 at the largest 32-bit value in
// the same way, while codes 33 and 113 keep four-byte floats.
INSTANTIATE_TEST_SUITE_P(
    Codes, SampleEncodingTest,
    ::testing::Values(EncodingCase{4,
                                   {1.6, -2.5, 40000, -40000, std::nan("")},
                                   {2, 0, 0xFD, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0, 0}},
                      EncodingCase{2, {258}, {2, 1}},
                      EncodingCase{
                          5, {-1, 70000}, {0xFF, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
                      EncodingCase{85, {3e10}, {0xFF, 0xFF, 0xFF, 0x7F}},
                      EncodingCase{33, {1.5}, FloatBytes(1.5f)},
                      EncodingCase{113, {-0.25}, FloatBytes(-0.25f)}));

TEST(LoggerDataWriter, SplitsRecordsAndPartsAndGaps) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.dataTypeCode = 2;
  download.samples.assign(10, 7);
  // The gap comes before sample 5. Its three positions count towards the part limit of four, just
  // as samples do.
  download.gaps = {{5, 3}};
  download.samplesPerRecord = 3;
  download.maxSamplesPerPart = 4;
  std::optional<DownloadSetImages> set = BuildDownloadSet(download);
  ASSERT_TRUE(set);
  // 13 positions: 4, 4, 4 and 1.
  ASSERT_EQ(set->dataParts, 4u);
  ASSERT_EQ(set->files.size(), 5u);
  std::vector<std::vector<std::size_t>> parts;  // per part, elements per record (gaps negative)
  // The header is file 0, so file p is data part p.
  for (std::size_t p = 1; p < set->files.size(); ++p) {
    EXPECT_EQ(set->files[p].path, WithPartNumber(set->dataFile, static_cast<int>(p)));
    const Bytes& image = set->files[p].bytes;
    EXPECT_EQ(TaggedRecordFile::Verify(image), VerifyResult::Valid);
    std::vector<std::size_t> sizes;
    for (const RecordView& r : Records(image)) {
      ASSERT_EQ(r.tag, 0x22);
      if (r.number == 0xFF) {
        ASSERT_EQ(r.payload.size(), 6u);
        EXPECT_EQ(r.payload[0], 2);
        // The sizes are unsigned, so a gap of n elements is entered as 1000 + n to tell it from a
        // record: 6 missing bytes become 1003.
        sizes.push_back(1000 + ReadU32LE(r.payload.data() + 2) / 2);
      } else {
        EXPECT_EQ(r.number, 2);
        sizes.push_back(r.payload.size() / 2);
      }
    }
    parts.push_back(sizes);
  }
  // Samples 0..4, the gap of three, samples 5..9.
  EXPECT_EQ(parts, (std::vector<std::vector<std::size_t>>{{3, 1}, {1, 1003}, {3, 1}, {1}}));
}

TEST(LoggerDataWriter, LongChannelsFillRecordsToTheirLimit) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.dataTypeCode = 5;
  download.samples.assign(40000, 1);
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->dataParts, 1u);
  const Bytes image = test::ReadFile(set->dataFile);
  std::vector<RecordView> records = Records(image);
  ASSERT_EQ(records.size(), 3u);
  // A full record has 65528 payload bytes, or 65532 with its four-byte header. One more sample
  // would make 65536, which a 16-bit length cannot hold. Two full records take 32764 samples, and
  // the third has the remaining 7236.
  EXPECT_EQ(records[0].payload.size(), 16382u * 4);
  EXPECT_EQ(ChannelByteCount(set->dataFile, 5), std::optional<std::int64_t>(160000));
}

TEST(LoggerDataWriter, StatusFromWordsRunsAndGaps) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.samples.assign(6, 0);
  // Each run is a first position, a length and a value. The first two runs overlap at position 2,
  // where 1 and 2 combine to 3. The last run lies past the six samples and lengthens the status
  // channel to nine words.
  download.statusRuns = {{1, 2, 1}, {2, 2, 2}, {8, 1, 1}};
  download.statusNumber = 84;
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->statusFile, WithKindLetter(set->headerFile, 'S'));
  Bytes expected;
  for (int w : {0, 1, 3, 2, 0, 0, 0, 0, 1}) PutU16LE(expected, static_cast<std::uint16_t>(w));
  EXPECT_EQ(ReadChannelAll(set->statusFile, 84).bytes, expected);
  // The words are stored under the number asked for, 84, and not under 4 as well.
  EXPECT_EQ(ChannelByteCount(set->statusFile, 4), std::optional<std::int64_t>(0));

  download.statusRuns.clear();
  download.statusWords = {5};
  // The gap puts two missing words before the single 5. They read back as zeros, and the channel
  // is not padded to the number of samples.
  download.statusGaps = {{0, 2}};
  download.statusNumber = 4;
  set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  EXPECT_EQ(ReadChannelAll(set->statusFile, 4).bytes, (Bytes{0, 0, 0, 0, 5, 0}));
}

TEST(LoggerDataWriter, RemovesLeftoversOfAnEarlierSet) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.samples.assign(9, 1);
  download.statusWords.assign(9, 0);
  // Nine samples and nine status words at three per part give three parts of each, so the shorter
  // set below has leftovers to remove.
  download.maxSamplesPerPart = 3;
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  ASSERT_TRUE(FileExists(WithPartNumber(set->dataFile, 3)));
  ASSERT_TRUE(FileExists(WithPartNumber(set->statusFile, 3)));

  download.samples.assign(4, 2);
  download.statusWords.clear();
  set = WriteDownloadSet(download);
  ASSERT_TRUE(set);
  // Four samples need two parts, so the old part 003 must go; left in place, it would continue the
  // sequence and add its samples to the channel.
  EXPECT_EQ(set->dataParts, 2u);
  EXPECT_FALSE(FileExists(WithPartNumber(set->dataFile, 3)));
  EXPECT_TRUE(set->statusFile.empty());
  // The new plan has no status, so the status files go altogether, first part included.
  EXPECT_FALSE(FileExists(WithKindLetter(set->headerFile, 'S')));
  EXPECT_FALSE(FileExists(WithPartNumber(WithKindLetter(set->headerFile, 'S'), 2)));
  EXPECT_EQ(ChannelByteCount(set->dataFile, download.dataTypeCode), std::optional<std::int64_t>(8));
}

TEST(LoggerDataWriter, PlainWritesGiveTheSameFiles) {
  TempDir dir;
  DownloadSetPlan download = BasePlan(dir);
  download.statusWords = {0, 1, 0};
  std::optional<DownloadSetImages> built = BuildDownloadSet(download);
  ASSERT_TRUE(built);
  // Only this flag differs between the built and the written plan, so the file contents must match
  // byte for byte.
  download.durable = false;
  ASSERT_TRUE(WriteDownloadSet(download));
  for (const FileImage& file : built->files) EXPECT_EQ(test::ReadFile(file.path), file.bytes);
}

TEST(LoggerDataWriter, RefusesSetsItCannotWrite) {
  TempDir dir;
  // Each fault is applied alone to a fresh valid plan, so a refusal can be traced to it. The
  // intervals fail because 256 hours do not fit the single hour byte and because of the negative
  // sign; set 10000 and channel 100 are too wide for the file name.
  std::vector<std::function<void(DownloadSetPlan&)>> faults = {
      [](DownloadSetPlan& s) { s.interval = 256 * 3600; },
      [](DownloadSetPlan& s) { s.interval = -1; },
      [](DownloadSetPlan& s) { s.setNumber = 10000; },
      [](DownloadSetPlan& s) { s.channel = 100; },
      [](DownloadSetPlan& s) {
        // The plan has three samples, so position 4 lies beyond their end.
        s.gaps = {{4, 1}};
      },
      [](DownloadSetPlan& s) {
        s.gaps = {{0, -1}};
      },
      [](DownloadSetPlan& s) {
        s.statusRuns = {{-1, 2, 1}};
      },
      [](DownloadSetPlan& s) {
        // The plan has no status words, so a status gap at position 5 has nothing to refer to.
        s.statusGaps = {{5, 1}};
      },
      [](DownloadSetPlan& s) { s.dataTypeCode = 255; },
      [](DownloadSetPlan& s) {
        // One sample per part would need 1000 parts, and a part number has three digits. The code
        // 255 above collides with the number that marks gap records.
        s.samples.assign(1000, 0);
        s.maxSamplesPerPart = 1;
      },
  };
  for (std::size_t i = 0; i < faults.size(); ++i) {
    SCOPED_TRACE(i);
    DownloadSetPlan download = BasePlan(dir);
    faults[i](download);
    EXPECT_FALSE(BuildDownloadSet(download));
    EXPECT_FALSE(WriteDownloadSet(download));
  }
  // Refusal has to come before anything touches the disk, so not even the directory may exist.
  EXPECT_FALSE(std::filesystem::exists(BasePlan(dir).directory));
}

TEST(LoggerDataWriter, ChannelSettingsFileKeepsOtherRecords) {
  TempDir dir;
  const std::string file = ChannelSettingsFileName(dir.path(), 42);
  const Bytes other = {1, 2, 3};
  const RecordDescriptor record = RecordDescriptor::Source('X', 1, other);
  // A record unrelated to the settings is put there first, to show that later writes leave it
  // alone.
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(file, std::span(&record, 1), WriteMode::Append));

  ASSERT_TRUE(WriteChannelSettings(dir.path(), 42, 1, 2.5f));
  // The second call must replace the first call's values in the same record.
  ASSERT_TRUE(WriteChannelSettings(dir.path(), 42, 0, -4.0f));
  EXPECT_EQ(Payload(file, 'X', 1), other);
  const Bytes fill = Payload(file, 6, 131);
  ASSERT_EQ(fill.size(), 70u);
  // The record begins with the 16-bit number, followed directly by the 32-bit float.
  EXPECT_EQ(ReadU16LE(fill.data()), 0);
  EXPECT_EQ(ReadF32LE(fill.data() + 2), -4.0f);
  // Reading one payload would not reveal a stale duplicate, so the records are counted as well.
  int fillRecords = 0;
  for (const RecordView& r : Records(test::ReadFile(file)))
    fillRecords += r.tag == 6 && r.number == 131;
  EXPECT_EQ(fillRecords, 1);

  // No file exists for number 7, so the call has to create it.
  EXPECT_TRUE(WriteChannelSettings(dir.path(), 7, 1, 0));
  EXPECT_TRUE(FileExists(dir / "S0007001.SOR"));
}

}  // namespace
}  // namespace tallorex
