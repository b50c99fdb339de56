// Tests of logger data file names and of the channel reads across part files: gaps, skips,
// part sequences, and damaged, truncated or odd files.
#include "core/datastore/logger_data_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/datastore/file_image_cache.h"
#include "core/datastore/logger_data_writer.h"
#include "core/datastore/tagged_record_file.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Most tests build a small file or set holding this record number, then compare what the byte
// count, the range read and the whole-channel read each say about it. The three differ on purpose
// for damaged input, so a changed expectation in one does not imply the same change in the others.
constexpr std::uint8_t kChannel = 2;  // a 16-bit data type code, used as the record number

// Each value becomes two bytes, low byte first, after narrowing to 16 bits, so test values must
// fit a signed 16-bit number to come back unchanged.
Bytes Int16s(const std::vector<int>& values) {
  Bytes out;
  for (int v : values) PutI16LE(out, static_cast<std::int16_t>(v));
  return out;
}

// An odd last byte is dropped, because the loop needs two bytes for each value.
std::vector<int> DecodeInt16s(ByteSpan bytes) {
  std::vector<int> out;
  for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) out.push_back(ReadI16LE(&bytes[i]));
  return out;
}

// The end is exclusive: Range(5, 10) gives 5 to 9, and from >= to gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

std::vector<double> Samples(const std::vector<int>& values) {
  return std::vector<double>(values.begin(), values.end());
}

// Elements of a ReadChannelRange call, with `capacity` elements of destination preset to -1.
struct RangeRead {
  // Counted in elements. It may be smaller than the size of values, which always covers the whole
  // destination.
  std::int64_t delivered;
  std::vector<int> values;
};
RangeRead ReadRange(const std::string& name, int channel, std::int64_t skip, std::int64_t count,
                    std::uint8_t fill = 0, std::size_t capacity = 0) {
  // A capacity of 0 means room for exactly count elements. Bytes of 0xFF decode as -1, so elements
  // the read did not touch stay recognisable. Without a capacity, count must not be negative,
  // since it is cast to an unsigned size.
  Bytes destination(2 * (capacity ? capacity : static_cast<std::size_t>(count)), 0xFF);
  std::int64_t n = ReadChannelRange(name, channel, destination, 2, skip, count, fill);
  return {n, DecodeInt16s(destination)};
}

// Tests adjust the returned plan, for example with gaps or a part limit, before passing it to
// WriteData.
DownloadSetPlan DataPlan(const TempDir& dir, std::vector<int> values) {
  DownloadSetPlan download;
  download.directory = dir.path();
  download.firstTime = MakeDate(2024, 3, 1);
  download.dataTypeCode = kChannel;
  download.samples = Samples(values);
  return download;
}

// A refused set is recorded as a failure but does not stop the calling test, which then goes on
// with an empty file name.
std::string WriteData(const DownloadSetPlan& download) {
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  EXPECT_TRUE(set.has_value());
  return set ? set->dataFile : std::string();
}

TEST(LoggerDataNames, RewritesCharactersInPlace) {
  // The fields have fixed widths: family letter M, set 0042, part 001, a dot, channel 03 and kind
  // letter H. Each rewrite changes only its own digits or letter and leaves the directory alone.
  const std::string name = "data/R/M0042001.03H";
  EXPECT_EQ(WithKindLetter(name, 'D'), "data/R/M0042001.03D");
  EXPECT_EQ(WithChannelAndKind(name, 7, 'S'), "data/R/M0042001.07S");
  EXPECT_EQ(WithPartNumber(name, 12), "data/R/M0042012.03H");
  EXPECT_EQ(WithSetNumber(name, 815), "data/R/M0815001.03H");
  EXPECT_EQ(LoggerDataFileName("data/R", 'M', 42, 1, 3, 'H'), name);
  // An empty directory adds no leading slash, and the numbers are padded with zeros to their
  // widths.
  EXPECT_EQ(LoggerDataFileName("", 'A', 1, 2, 16, 'D'), "A0001002.16D");
  EXPECT_EQ(ChannelSettingsFileName("sys", 7), "sys/S0007001.SOR");
}

TEST(LoggerDataNames, RewritesThatDoNotFitGiveNoName) {
  // A channel has two digits, a part three and a set four, so 100, 1000 and 10000 are one digit
  // too wide. The result is an empty name rather than a cut or widened one.
  EXPECT_EQ(WithChannelAndKind("M0042001.03H", 100, 'H'), "");
  EXPECT_EQ(WithChannelAndKind("M0042001.03H", -1, 'H'), "");
  // The name is too short to hold two channel digits and a kind letter.
  EXPECT_EQ(WithChannelAndKind("3H", 1, 'H'), "");
  EXPECT_EQ(WithPartNumber("M0042001.03H", 1000), "");
  // Nothing stands before the dot, so there are no part digits to replace.
  EXPECT_EQ(WithPartNumber(".03H", 2), "");
  EXPECT_EQ(WithSetNumber("M0042001.03H", 10000), "");
  EXPECT_EQ(WithKindLetter("", 'H'), "");
  EXPECT_EQ(LoggerDataFileName("d", 'M', 10000, 1, 1, 'H'), "");
}

struct SetNumberCase {
  // The expected set and part are -1 where the name yields no such number.
  const char* name;
  int set;
  int part;
};

class ParseSetNumberTest : public ::testing::TestWithParam<SetNumberCase> {};

TEST_P(ParseSetNumberTest, ReadsTheDigitsBeforeThePartNumber) {
  EXPECT_EQ(ParseSetNumber(GetParam().name), GetParam().set);
  EXPECT_EQ(ParsePartNumber(GetParam().name), GetParam().part);
}

// Set and part fail independently: a letter among the set digits still leaves part 1 readable, and
// a bad part digit still leaves set 1234. Set 0 is a real number, distinct from -1. A space among
// the digits is not skipped, and seven digits without a leading family letter give neither number.
INSTANTIATE_TEST_SUITE_P(Names, ParseSetNumberTest,
                         ::testing::Values(SetNumberCase{"A1234001.05H", 1234, 1},
                                           SetNumberCase{"some/dir/A1234001.05H", 1234, 1},
                                           SetNumberCase{"X.05H", -1, -1},
                                           SetNumberCase{"1234001.05H", -1, -1},
                                           SetNumberCase{"M0000017.01S", 0, 17},
                                           SetNumberCase{"M12a4001.05H", -1, 1},
                                           SetNumberCase{"M 234001.05H", -1, 1},
                                           SetNumberCase{"M1234x01.05H", 1234, -1}));

// 30 bytes of channel 2 were not recorded between samples 2 and 3.
TEST(ChannelReads, GapRecordIsCountedFilledAndZeroed) {
  TempDir dir;
  DownloadSetPlan download = DataPlan(dir, {1, 2, 3});
  // The gap comes before sample index 2, that is after the values 1 and 2, and is 15 elements or
  // 30 bytes long.
  download.gaps = {{2, 15}};
  std::string data = WriteData(download);

  EXPECT_EQ(ChannelByteCount(data, kChannel), std::optional<std::int64_t>(3 * 2 + 30));

  RangeRead read = ReadRange(data, kChannel, 0, 18, 0x01);
  EXPECT_EQ(read.delivered, 18);
  std::vector<int> expected = {1, 2};
  // The fill is a byte value, so a fill of 0x01 makes each missing 16-bit element 0x0101.
  expected.insert(expected.end(), 15, 0x0101);
  expected.push_back(3);
  EXPECT_EQ(read.values, expected);

  ChannelContents all = ReadChannelAll(data, kChannel);
  EXPECT_EQ(all.result, 1);
  // The whole-channel read takes no fill argument and puts zeros in the gap, where the range read
  // used the caller's byte.
  expected = {1, 2};
  expected.insert(expected.end(), 15, 0);
  expected.push_back(3);
  EXPECT_EQ(DecodeInt16s(all.bytes), expected);
}

// Records and gaps of other channels are interleaved with those of the channel read.
struct SkipCase {
  // Both skip and count are in elements, and gap elements count like recorded ones. The expected
  // values are fewer than count where the channel ends first.
  std::int64_t skip;
  std::int64_t count;
  std::vector<int> values;
};

class ChannelSkipTest : public ::testing::TestWithParam<SkipCase> {};

// Elements 0..7 and 8..15 of the channel in two records, between them records and gaps of
// another channel, then a gap of three elements and elements 19..21.
std::string WriteInterleavedChannels(const TempDir& dir) {
  // The channel has 22 elements: 0 to 15 recorded, 16 to 18 missing, 19 to 21 recorded. Each
  // recorded value equals its own position, so a wrong skip shows directly in the values, and 900
  // or 901 would betray a leak from channel 7.
  ChannelFileBuilder file;
  file.AddSamples(kChannel, Int16s(Range(0, 8)), 2);
  file.AddSamples(7, Int16s({900, 901}), 2);
  file.AddGapRecord(7, 40);
  file.AddSamples(kChannel, Int16s(Range(8, 16)), 2);
  file.AddGapRecord(kChannel, 6);  // three elements
  file.AddSamples(kChannel, Int16s(Range(19, 22)), 2);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, file.Finish().front());
  return name;
}

TEST_P(ChannelSkipTest, SkipsWholeRecordsAndGapsThenDelivers) {
  TempDir dir;
  const std::string name = WriteInterleavedChannels(dir);

  const SkipCase& c = GetParam();
  RangeRead read = ReadRange(name, kChannel, c.skip, c.count, 0x01);
  EXPECT_EQ(read.delivered, static_cast<std::int64_t>(c.values.size()));
  // The destination has room for count elements, so the untouched tail must go before comparing.
  // With skip 19 and count 10, only three of ten remain.
  read.values.resize(c.values.size());
  EXPECT_EQ(read.values, c.values);
}

// The cases start at a record's first, inner and last element, cross from one record to the next,
// and enter and leave the gap. Skip 15 takes the last recorded element and two gap elements; skip
// 18 takes the last gap element and the record after it. Skip 22 is exactly the channel's end and
// gives nothing.
INSTANTIATE_TEST_SUITE_P(Skips, ChannelSkipTest,
                         ::testing::Values(
                             // The first record holds 8: it is passed over and delivery starts with
                             // the third element of the next record of the channel.
                             SkipCase{10, 3, {10, 11, 12}}, SkipCase{8, 2, {8, 9}},
                             SkipCase{0, 3, {0, 1, 2}}, SkipCase{7, 3, {7, 8, 9}},
                             SkipCase{15, 3, {15, 0x0101, 0x0101}},
                             SkipCase{18, 4, {0x0101, 19, 20, 21}}, SkipCase{19, 10, {19, 20, 21}},
                             SkipCase{22, 5, {}}, SkipCase{0, 0, {}}));

// Through a call's images the same elements are delivered, left where they lie when one record
// holds them all and copied into the room asked for (once) otherwise.
TEST(ChannelReads, ElementsInOneRecordAreTakenInPlace) {
  TempDir dir;
  const std::string single = WriteInterleavedChannels(dir);
  DownloadSetPlan download = DataPlan(dir, Range(100, 110));
  // Set 2 keeps these files apart from M0001001.01D, written just above in the same directory. Ten
  // samples at five per part make two parts.
  download.setNumber = 2;
  download.maxSamplesPerPart = 5;
  const std::string parts = WriteData(download);

  struct Case {
    const std::string& name;
    std::int64_t skip, count;
    // True only when a single record holds the whole request. Skip 19 with count 10 is false
    // although its three elements share one record, because the request reaches past them; a
    // request touching a gap is false as well, since fill bytes have to be written somewhere.
    bool inPlace;
  };
  const Case cases[] = {
      {single, 0, 8, true},    {single, 10, 3, true},  {single, 8, 2, true},
      {single, 19, 3, true},   {single, 7, 3, false},  {single, 15, 3, false},
      {single, 18, 4, false},  {single, 19, 10, false}, {single, 22, 5, false},
      {parts, 5, 5, true},     {parts, 3, 4, false},   {parts, 0, 12, false},
  };
  for (const Case& c : cases) {
    // The copying read serves as the reference, so both ways of reading must agree on the count
    // and on the values.
    const RangeRead copied = ReadRange(c.name, kChannel, c.skip, c.count, 0x01);
    // Each case starts with a fresh cache. It has to outlive the returned span, which may point
    // into an image the cache holds.
    FileImageCache images;
    Bytes room(static_cast<std::size_t>(2 * c.count), 0xFF);
    int asked = 0;
    const ByteSpan read = ReadChannelRangeInPlace(c.name, kChannel, 2, c.skip, c.count, 0x01,
                                                  images, [&]() -> std::span<std::uint8_t> {
                                                    // Counting the calls shows that room is requested
                                                    // only when it is used, and then just once.
                                                    ++asked;
                                                    return room;
                                                  });
    const std::string what = std::to_string(c.skip) + "+" + std::to_string(c.count);
    EXPECT_EQ(static_cast<std::int64_t>(read.size() / 2), copied.delivered) << what;
    std::vector<int> values = copied.values;
    values.resize(static_cast<std::size_t>(copied.delivered));
    EXPECT_EQ(DecodeInt16s(read), values) << what;
    // An empty result is neither in place nor in the room, so for skip 22 the room must not have
    // been asked for at all.
    const bool inRoom = !read.empty() && read.data() == room.data();
    EXPECT_EQ(!read.empty() && !inRoom, c.inPlace) << what;
    EXPECT_EQ(asked, inRoom ? 1 : 0) << what;
  }
}

TEST(ChannelReads, OtherChannelsDoNotCount) {
  TempDir dir;
  ChannelFileBuilder file;
  file.AddSamples(kChannel, Int16s({1, 2}), 2);
  file.AddSamples(7, Int16s({9, 9, 9}), 2);
  file.AddGapRecord(7, 40);
  // Counting by number alone would make the total 6 bytes instead of 4.
  file.AddRecord('A', kChannel, Int16s({5}));  // same number, another tag
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, file.Finish().front());

  EXPECT_EQ(ChannelByteCount(name, kChannel), std::optional<std::int64_t>(4));
  EXPECT_EQ(ChannelByteCount(name, 7), std::optional<std::int64_t>(6 + 40));
  // The file exists but has no record of channel 3, so the count is zero; an absent value is kept
  // for a missing file.
  EXPECT_EQ(ChannelByteCount(name, 3), std::optional<std::int64_t>(0));
  // A gap record is never a channel record of number 255.
  EXPECT_EQ(ChannelByteCount(name, 255), std::optional<std::int64_t>(0));
  // Two channels counted in one walk, each as it is counted alone, from the disk or the images
  // of a call.
  using Pair = std::array<std::int64_t, 2>;
  // The totals follow the order in which the channels are given, and naming channel 7 twice gives
  // its full 46 bytes in both places.
  const std::vector<std::pair<std::array<int, 2>, Pair>> pairs = {
      {{kChannel, 7}, {4, 46}}, {{7, kChannel}, {46, 4}}, {{7, 7}, {46, 46}}, {{3, 255}, {0, 0}}};
  FileImageCache images;
  for (const auto& [channels, totals] : pairs) {
    EXPECT_EQ(ChannelByteCounts(name, channels), std::optional<Pair>(totals));
    EXPECT_EQ(ChannelByteCounts(name, channels, &images), std::optional<Pair>(totals));
  }
  // Finding no record of the channel gives result 0 with no bytes, although the file itself is
  // intact.
  EXPECT_EQ(ReadChannelAll(name, 255).result, 0);
  ChannelContents none = ReadChannelAll(name, 3);
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.bytes.empty());
}

TEST(ChannelReads, PartsOneAndTwoWithoutThreeAreBothReadAndAFourthIsNot) {
  TempDir dir;
  DownloadSetPlan download = DataPlan(dir, Range(0, 10));
  // Ten samples at five per part fill parts 001 and 002 exactly and leave no third part.
  download.maxSamplesPerPart = 5;
  std::string data = WriteData(download);
  ASSERT_TRUE(FileExists(WithPartNumber(data, 2)));
  ASSERT_FALSE(FileExists(WithPartNumber(data, 3)));
  // A stray part beyond the missing one is not part of the sequence.
  std::filesystem::copy_file(WithPartNumber(data, 2), WithPartNumber(data, 4));

  // The walk ends at the first missing number. Were part 004 counted too, the total would be 30
  // bytes instead of 20.
  EXPECT_EQ(ChannelByteCount(data, kChannel), std::optional<std::int64_t>(20));
  EXPECT_EQ(ChannelByteCounts(data, {4, kChannel}), (std::optional<std::array<std::int64_t, 2>>({0, 20})));
  // Two elements more than the channel holds are requested, to show that the read stops at the end
  // instead of filling the rest.
  RangeRead read = ReadRange(data, kChannel, 0, 12, 0, 12);
  EXPECT_EQ(read.delivered, 10);
  std::vector<int> expected = Range(0, 10);
  expected.insert(expected.end(), {-1, -1});  // untouched
  EXPECT_EQ(read.values, expected);
  ChannelContents all = ReadChannelAll(data, kChannel);
  EXPECT_EQ(all.result, 1);
  EXPECT_EQ(DecodeInt16s(all.bytes), Range(0, 10));
  // Reading can start at a later part.
  EXPECT_EQ(DecodeInt16s(ReadChannelAll(WithPartNumber(data, 2), kChannel).bytes), Range(5, 10));
}

TEST(ChannelReads, MissingFirstPart) {
  TempDir dir;
  const std::string name = dir / "M0001001.01D";
  // A missing file gives no value rather than zero, so callers can tell it from a file without the
  // channel.
  EXPECT_EQ(ChannelByteCount(name, kChannel), std::nullopt);
  EXPECT_EQ(ChannelByteCounts(name, {kChannel, 4}), std::nullopt);
  EXPECT_EQ(ReadRange(name, kChannel, 0, 4).delivered, 0);
  ChannelContents all = ReadChannelAll(name, kChannel);
  EXPECT_EQ(all.result, 0);
  EXPECT_TRUE(all.bytes.empty());
}

TEST(ChannelReads, PartFailingVerificationEndsTheReads) {
  TempDir dir;
  DownloadSetPlan download = DataPlan(dir, Range(0, 12));
  // Twelve samples at four per part make three parts: 0 to 3, 4 to 7 and 8 to 11.
  download.maxSamplesPerPart = 4;
  std::string data = WriteData(download);
  const std::string second = WithPartNumber(data, 2);
  // The low byte of the last sample of part 002 (sample 7) changes.
  const std::size_t at = test::ReadFile(second).size() - 2;
  test::FlipByte(second, at);
  // Sample 7 has a high byte of zero, so the changed low byte alone is the new value.
  const int changed = static_cast<int>(test::ReadFile(second)[at]);

  // Not verified, so all three parts count.
  EXPECT_EQ(ChannelByteCount(data, kChannel), std::optional<std::int64_t>(24));
  // Part 001 only.
  RangeRead read = ReadRange(data, kChannel, 0, 12);
  // The range read checks a part before delivering from it, so nothing of part 002 arrives, not
  // even its undamaged samples 4 to 6.
  EXPECT_EQ(read.delivered, 4);
  // The failing part is the last one read, and the result says so.
  ChannelContents all = ReadChannelAll(data, kChannel);
  EXPECT_EQ(all.result, 0);
  // The whole-channel read keeps the failing part's bytes, including the changed sample, and
  // leaves out part 003. Callers must look at the result before relying on the bytes.
  std::vector<int> expected = Range(0, 8);
  expected[7] = changed;
  EXPECT_EQ(DecodeInt16s(all.bytes), expected);

  // Now the first part fails too, so the range read has nothing to deliver.
  test::FlipByte(data, 40);
  EXPECT_EQ(ReadRange(data, kChannel, 0, 12).delivered, 0);
}

// A record header whose length is 4 or less is stepped over by the count, and ends the part for
// the readers.
class ShortHeaderTest : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(ShortHeaderTest, CountStepsOverReadersStop) {
  TempDir dir;
  ChannelFileBuilder before, after;
  // The file is spliced from two built images, with a bare record header between them: tag 0x22,
  // the channel number and a two-byte length, four bytes in all.
  before.AddSamples(kChannel, Int16s({1, 2}), 2);
  after.AddSamples(kChannel, Int16s({3, 4, 5}), 2);
  Bytes image = before.Finish().front();
  PutU8(image, 0x22);
  PutU8(image, kChannel);
  PutU16LE(image, GetParam());
  const Bytes tail = after.Finish().front();
  // The second image's own container header is left off, so that only its records follow the
  // inserted one.
  image.insert(image.end(), tail.begin() + tagged_record::kEmptyContainerSize, tail.end());
  // Sealing comes after the last edit; otherwise verification would fail and the readers would
  // stop for that reason instead of the short length.
  TaggedRecordFile::Seal(image);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, image);

  // The count finds the records on both sides: two and three samples, 10 bytes.
  EXPECT_EQ(ChannelByteCount(name, kChannel), std::optional<std::int64_t>(10));
  RangeRead read = ReadRange(name, kChannel, 0, 5);
  EXPECT_EQ(read.delivered, 2);
  EXPECT_EQ(DecodeInt16s(ReadChannelAll(name, kChannel).bytes), (std::vector<int>{1, 2}));
}

// Lengths 0 and 1 are smaller than the four-byte header itself, and 4 is a header with no payload.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortHeaderTest, ::testing::Values(0, 1, 4));

TEST(ChannelReads, RecordRunningPastTheEndDeliversItsWholeElements) {
  TempDir dir;
  ChannelFileBuilder file;
  file.AddSamples(kChannel, Int16s({1, 2}), 2);
  file.AddSamples(kChannel, Int16s({3, 4, 5, 6}), 2);
  Bytes image = file.Finish().front();
  // The last record keeps 5 of its 8 payload bytes: samples 3 and 4 and half of 5.
  image.resize(image.size() - 3);  // one and a half elements of the last record are gone
  TaggedRecordFile::Seal(image);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, image);

  // The count takes the record's length as it stands.
  EXPECT_EQ(ChannelByteCount(name, kChannel), std::optional<std::int64_t>(12));
  RangeRead read = ReadRange(name, kChannel, 0, 6);
  EXPECT_EQ(read.delivered, 4);
  read.values.resize(4);
  EXPECT_EQ(read.values, (std::vector<int>{1, 2, 3, 4}));
  // Skipping the four whole elements leaves only the half one, which is not delivered.
  EXPECT_EQ(ReadRange(name, kChannel, 4, 2).delivered, 0);
  // The whole channel takes only complete records.
  EXPECT_EQ(DecodeInt16s(ReadChannelAll(name, kChannel).bytes), (std::vector<int>{1, 2}));
}

// Every truncation of a part, resealed so that it verifies: the reads deliver a prefix of the
// channel and never more.
TEST(ChannelReads, EveryTruncationDeliversAPrefix) {
  TempDir dir;
  ChannelFileBuilder file(3);
  file.AddSamples(kChannel, Int16s(Range(0, 7)), 2);
  file.AddGap(kChannel, 2, 2);
  file.AddSamples(kChannel, Int16s({7, 8}), 2);
  const Bytes full = file.Finish().front();
  std::vector<int> channel = Range(0, 7);
  // The channel is seven samples, two gap elements and two samples, 11 elements or 22 bytes. The
  // gap elements appear as 0x0101 because the reads below use the fill 0x01.
  channel.insert(channel.end(), {0x0101, 0x0101, 7, 8});
  const std::string name = dir / "M0001001.01D";

  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    Bytes image(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    // Without a new seal the shortened images would fail verification, and the readers' handling
    // of cut records would not be reached.
    TaggedRecordFile::Seal(image);
    test::WriteFile(name, image);
    std::optional<std::int64_t> total = ChannelByteCount(name, kChannel);
    ASSERT_TRUE(total.has_value());
    EXPECT_LE(*total, 22);
    RangeRead read = ReadRange(name, kChannel, 0, 11, 0x01);
    // This has to end the test on failure, because the loop below indexes channel, which has 11
    // elements.
    ASSERT_LE(read.delivered, 11);
    for (std::int64_t i = 0; i < read.delivered; ++i)
      EXPECT_EQ(read.values[static_cast<std::size_t>(i)], channel[static_cast<std::size_t>(i)]);
    ChannelContents all = ReadChannelAll(name, kChannel);
    ASSERT_LE(all.bytes.size(), 22u);
    // The uncut image must give everything; otherwise a read that delivered nothing would satisfy
    // every length.
    if (length == full.size()) {
      EXPECT_EQ(read.delivered, 11);
      EXPECT_EQ(all.bytes.size(), 22u);
    }
  }
}

TEST(ChannelReads, GapLongerThanAnythingStaysBounded) {
  TempDir dir;
  ChannelFileBuilder file;
  file.AddSamples(kChannel, Int16s({1}), 2);
  file.AddGapRecord(kChannel, 0xFFFFFFFFu);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, file.Finish().front());

  // The total is 4294967297 and needs more than 32 bits; a 32-bit sum would wrap round to 1.
  EXPECT_EQ(ChannelByteCount(name, kChannel), std::optional<std::int64_t>(2 + 0xFFFFFFFFll));
  // The destination bounds the fill.
  RangeRead read = ReadRange(name, kChannel, 0, 1000000, 0x01, 4);
  EXPECT_EQ(read.delivered, 4);
  EXPECT_EQ(read.values, (std::vector<int>{1, 0x0101, 0x0101, 0x0101}));
  // Too large to assemble in memory.
  ChannelContents all = ReadChannelAll(name, kChannel);
  EXPECT_EQ(all.result, 0);
  EXPECT_TRUE(all.bytes.empty());
}

TEST(ChannelReads, GapRecordTooShortForItsFieldsIsPassedOver) {
  TempDir dir;
  ChannelFileBuilder file;
  file.AddSamples(kChannel, Int16s({1}), 2);
  // A gap record's payload is six bytes, with the channel number first and a 32-bit byte length
  // from the third byte on. Four bytes cut that length in half, so the record adds nothing and the
  // samples on either side join up.
  file.AddRecord(0x22, 0xFF, Bytes{kChannel, 0, 8, 0});
  file.AddSamples(kChannel, Int16s({2}), 2);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, file.Finish().front());

  EXPECT_EQ(ChannelByteCount(name, kChannel), std::optional<std::int64_t>(4));
  EXPECT_EQ(ReadRange(name, kChannel, 0, 4).delivered, 2);
  EXPECT_EQ(DecodeInt16s(ReadChannelAll(name, kChannel).bytes), (std::vector<int>{1, 2}));
}

TEST(ChannelReads, ElementSizeThatDoesNotDivideARecord) {
  TempDir dir;
  ChannelFileBuilder file;
  // Each five-byte record holds two whole elements and a spare byte. The spare byte is dropped at
  // the record's end and never joined with the next record, so 3 is read correctly. The five-byte
  // gap likewise counts as two elements, making six in all.
  file.AddRecord(0x22, kChannel, Bytes{1, 0, 2, 0, 0x77});
  file.AddRecord(0x22, kChannel, Bytes{3, 0, 4, 0, 0x77});
  file.AddGapRecord(kChannel, 5);
  const std::string name = dir / "M0001001.01D";
  test::WriteFile(name, file.Finish().front());

  RangeRead read = ReadRange(name, kChannel, 0, 10, 0x05, 10);
  EXPECT_EQ(read.delivered, 6);
  read.values.resize(6);
  EXPECT_EQ(read.values, (std::vector<int>{1, 2, 3, 4, 0x0505, 0x0505}));
  // Skipping uses the same whole elements: two from the first record and one from the second,
  // which leaves 4 and the first gap element.
  EXPECT_EQ(ReadRange(name, kChannel, 3, 2, 0x05).values, (std::vector<int>{4, 0x0505}));

  Bytes destination(8, 0);
  // Element sizes of zero or less and a negative skip or count deliver nothing. So does a 16-byte
  // element, which fits neither the 8-byte destination nor a five-byte record.
  EXPECT_EQ(ReadChannelRange(name, kChannel, destination, 0, 0, 4, 0), 0);
  EXPECT_EQ(ReadChannelRange(name, kChannel, destination, -2, 0, 4, 0), 0);
  EXPECT_EQ(ReadChannelRange(name, kChannel, destination, 2, -1, 4, 0), 0);
  EXPECT_EQ(ReadChannelRange(name, kChannel, destination, 2, 0, -4, 0), 0);
  EXPECT_EQ(ReadChannelRange(name, kChannel, destination, 16, 0, 4, 0), 0);
}

}  // namespace
}  // namespace tallorex
