// Tests of DataAvailability: interval and start time from the header, status words from the
// status files (merged over a channel mask), marked blocks and the runs of missing positions.
#include "core/datastore/data_availability.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/datastore/logger_data_files.h"
#include "core/datastore/logger_data_writer.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;
using Words = std::vector<std::uint16_t>;

// One hour past midnight, so a start time read back as a bare date would not pass for the right
// one.
const SuiteTime kStart = MakeDate(2024, 3, 1) + 3600;

// Four equal samples go into each set, whatever the length of the status list, so a test that
// needs another ratio of samples to status words sets the samples itself. The files are written
// later, by Write, which lets tests change single fields of the plan first.
DownloadSetPlan Set(const TempDir& dir, std::int64_t interval, Words status, int channel = 1) {
  DownloadSetPlan download;
  download.directory = dir.path();
  download.channel = channel;
  download.firstTime = kStart;
  download.interval = interval;
  download.samples.assign(4, 100);
  download.statusWords = std::move(status);
  return download;
}

// The set's data file name: any kind letter names the set.
std::string Write(const DownloadSetPlan& download) {
  // A failed write is reported here but does not stop the test: the caller gets an empty name, for
  // which DataAvailability keeps its defaults.
  std::optional<DownloadSetImages> set = WriteDownloadSet(download);
  EXPECT_TRUE(set.has_value());
  return set ? set->dataFile : std::string();
}

TEST(DataAvailability, ReadsIntervalStartStatusAndRuns) {
  TempDir dir;
  // 1 h 2 min 5 s, or 3725 s. Hours, minutes and seconds are all non-zero and different, so losing
  // or swapping one of them changes the result.
  const std::int64_t interval = (1 * 60 + 2) * 60 + 5;
  // Bit 0 marks a missing position: the words 1, 1, 3 and 1 at positions 1, 2, 4 and 7 have it,
  // the 2 at position 6 does not. That gives the runs 1-2, 4 and 7.
  const std::string name = Write(Set(dir, interval, {0, 1, 1, 0, 3, 0, 2, 1}));
  DataAvailability a(name);

  EXPECT_EQ(a.headerFileName(), WithKindLetter(name, 'H'));
  EXPECT_EQ(a.interval(), interval);
  EXPECT_EQ(a.startTime(), kStart);
  EXPECT_EQ(a.statusWords(), (Words{0, 1, 1, 0, 3, 0, 2, 1}));
  EXPECT_TRUE(a.blocks().empty());
  ASSERT_EQ(a.runs().size(), 3u);
  // The whole run is compared, not only its times. The last time is that of the last missing
  // position itself, not one interval past it, and the record offset is -1 because the run comes
  // from status words and not from a header record.
  DataRun first;
  first.firstTime = kStart + interval;
  first.lastTime = kStart + 2 * interval;
  first.count = 2;
  first.packedStart = TimeToPacked(first.firstTime);
  first.recordOffset = -1;
  first.interval = interval;
  EXPECT_EQ(a.runs()[0], first);
  EXPECT_EQ(a.runs()[1].firstTime, kStart + 4 * interval);
  EXPECT_EQ(a.runs()[1].count, 1u);
  EXPECT_EQ(a.runs()[2].firstTime, kStart + 7 * interval);
  EXPECT_EQ(a.runs()[2].lastTime, kStart + 7 * interval);
}

TEST(DataAvailability, RunsOfTheSecondStatusBit) {
  // With mask 2 the words 2 and 3 at the front form one run and the last 2 another; the 1 at
  // position 3 has only the other bit. Position 4 at interval 10 lies at 1000 + 40.
  const Words words = {2, 3, 0, 1, 2};
  std::vector<DataRun> runs = RunsOfStatusBits(words, 1000, 10, 2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].firstTime, 1000);
  EXPECT_EQ(runs[0].lastTime, 1010);
  EXPECT_EQ(runs[0].count, 2u);
  EXPECT_EQ(runs[1].firstTime, 1040);
  EXPECT_TRUE(RunsOfStatusBits({}, 1000, 10, 1).empty());
}

// Gaps of number-4 status records are missing positions; those of number 84 are not.
struct StatusNumberCase {
  std::uint8_t number;
  std::uint16_t gapWord;
};

// The same set is written with either status record number, so a difference in the result comes
// from the number alone.
class StatusNumberTest : public ::testing::TestWithParam<StatusNumberCase> {};

TEST_P(StatusNumberTest, ReadsTheWordsAndFillsGaps) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 900, {0, 2});
  download.statusNumber = GetParam().number;
  // The gap lies after the first word and is two positions long, so the two stored words become
  // four.
  download.statusGaps = {{1, 2}};
  DataAvailability a(Write(download));
  const std::uint16_t g = GetParam().gapWord;
  EXPECT_EQ(a.statusWords(), (Words{0, g, g, 2}));
}

// 0x0101 has bit 0 set, so a gap filled with it turns into a run of missing positions, while 0
// leaves the gap unmarked.
INSTANTIATE_TEST_SUITE_P(Numbers, StatusNumberTest,
                         ::testing::Values(StatusNumberCase{4, 0x0101}, StatusNumberCase{84, 0}));

// The two kinds are not combined: OR-ing {1, 1} with {0, 2, 0} would give {1, 3, 0}, but the
// number-4 words are expected alone, with their own length.
TEST(DataAvailability, NumberFourWordsWinOverNumber84) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 900, {1, 1});
  const std::string name = Write(download);
  ChannelFileBuilder status;
  status.AddSamples(84, Bytes{1, 0, 1, 0}, 2);
  status.AddSamples(4, Bytes{0, 0, 2, 0, 0, 0}, 2);
  // Replaces the status file that Write made, so the header stays valid and only the status
  // records differ. The words are low byte first, two bytes each.
  test::WriteFile(WithKindLetter(name, 'S'), status.Finish().front());
  EXPECT_EQ(DataAvailability(name).statusWords(), (Words{0, 2, 0}));
}

TEST(DataAvailability, MissingOrInvalidHeaderGivesDefaults) {
  TempDir dir;
  const std::string name = Write(Set(dir, 600, {1, 1}));
  // Damages the header only; the data and status files stay intact, which shows that nothing is
  // taken from them once the header is refused.
  test::FlipByte(WithKindLetter(name, 'H'), 20);
  // A damaged header, a set that does not exist and an empty name must all end in the same
  // defaults, without an exception.
  for (const std::string& file : {name, dir / "M0002001.01H", std::string()}) {
    SCOPED_TRACE(file);
    DataAvailability a(file);
    EXPECT_EQ(a.interval(), 900);
    EXPECT_EQ(a.startTime(), 0);
    EXPECT_TRUE(a.statusWords().empty());
    EXPECT_TRUE(a.runs().empty());
  }
  EXPECT_EQ(DataAvailability().interval(), 900);
  EXPECT_EQ(DataAvailability(std::string()).headerFileName(), "");
}

TEST(DataAvailability, WithoutFirstSampleRecordBlocksStillBecomeRuns) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 86400, {1, 1, 1});
  download.family = 'A';  // the first sample is in 'A'/16, which is not read here
  // A day's interval keeps the word list short even though positions are counted from time 0, and
  // midnight falls on a whole position, so the run starts exactly at the block's own time.
  const SuiteTime block = MakeDate(2024, 3, 5);
  download.blocks = {{block, 3}};
  DataAvailability a(Write(download));

  EXPECT_EQ(a.startTime(), 0);
  EXPECT_EQ(a.interval(), 86400);
  // The status file is not read; the block marks positions counted from time 0.
  EXPECT_EQ(a.statusWords().size(), static_cast<std::size_t>(block / 86400 + 3));
  ASSERT_EQ(a.runs().size(), 1u);
  EXPECT_EQ(a.runs()[0].firstTime, block);
  EXPECT_EQ(a.runs()[0].lastTime, block + 2 * 86400);
  EXPECT_EQ(a.runs()[0].count, 3u);
}

TEST(DataAvailability, BlocksWithEqualFirstTimesKeepHeaderOrder) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 900, {});
  // In header order the latest block comes first. Sorting by first time moves it to the end, and
  // the two blocks that start together keep their order, 2 before 4, so the sort has to be stable.
  download.blocks = {{kStart + 5 * 900, 3}, {kStart + 900, 2}, {kStart + 900, 4}};
  const std::string name = Write(download);
  DataAvailability a(name);

  ASSERT_EQ(a.blocks().size(), 3u);
  EXPECT_EQ(a.blocks()[0].count, 2u);
  EXPECT_EQ(a.blocks()[1].count, 4u);
  EXPECT_EQ(a.blocks()[2].count, 3u);
  // Offsets follow the header, not the sorted list: the block now last was written first and so
  // has the smallest offset.
  EXPECT_LT(a.blocks()[0].recordOffset, a.blocks()[1].recordOffset);
  EXPECT_GT(a.blocks()[0].recordOffset, a.blocks()[2].recordOffset);
  const Bytes header = test::ReadFile(a.headerFileName());
  for (const DataRun& b : a.blocks()) {
    ASSERT_LT(static_cast<std::size_t>(b.recordOffset) + 1, header.size());
    // The offset points at the start of the block's record, whose first two bytes are the family
    // letter and the record number.
    EXPECT_EQ(header[static_cast<std::size_t>(b.recordOffset)], 'A');
    EXPECT_EQ(header[static_cast<std::size_t>(b.recordOffset) + 1], 48);
    EXPECT_EQ(b.lastTime, b.firstTime + (b.count - 1) * 900);
    EXPECT_EQ(b.interval, 900);
  }
  // The blocks cover positions 1-2, 1-4 and 5-7. Together they mark 1 to 7 without a hole, so they
  // end up as one run of seven that no longer belongs to a single header record.
  EXPECT_EQ(a.statusWords(), (Words{0, 1, 1, 1, 1, 1, 1, 1}));
  ASSERT_EQ(a.runs().size(), 1u);
  EXPECT_EQ(a.runs()[0].count, 7u);
  EXPECT_EQ(a.runs()[0].recordOffset, -1);
}

// Blocks in seconds from the start time, interval 100.
struct MarkCase {
  const char* name;
  // Each pair holds the offset of the first sample and the number of samples; a negative offset
  // lies before the start time.
  std::vector<std::pair<std::int64_t, std::uint32_t>> blocks;
  Words status;
  Words expected;
};

class BlockMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(BlockMarkTest, MarksThePositionsOfEachBlock) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 100, GetParam().status);
  for (auto [offset, count] : GetParam().blocks) download.blocks.push_back({kStart + offset, count});
  DataAvailability a(Write(download));
  EXPECT_EQ(a.statusWords(), GetParam().expected);
}

// A block's position is its offset divided by the interval, rounded down: {150, 2} has samples at
// 150 and 250 and marks positions 1 and 2. Samples before the start are dropped, not shifted:
// {-200, 4} has samples at -200, -100, 0 and 100, so only positions 0 and 1 are marked. Marking
// lengthens the words with zeros where needed and never shortens them.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockMarkTest,
    ::testing::Values(
        MarkCase{"BeforeStartMarksFromZero", {{-200, 4}}, {}, {1, 1}},
        // It ends at its own last sample even where a later block reaches further.
        MarkCase{
            "BeforeStartEndsAtItsLastSample", {{-200, 4}, {600, 1}}, {}, {1, 1, 0, 0, 0, 0, 1}},
        MarkCase{"WhollyBeforeStartMarksNothing", {{-500, 2}, {300, 1}}, {}, {0, 0, 0, 1}},
        MarkCase{"EmptyBlockMarksNothing", {{200, 0}, {400, 1}}, {}, {0, 0, 0, 0, 1}},
        MarkCase{"ExtendsTheStatusWords", {{500, 2}}, {0, 0, 2}, {0, 0, 2, 0, 0, 1, 1}},
        MarkCase{"KeepsLongerStatus", {{100, 1}}, {0, 0, 2, 0}, {0, 1, 2, 0}},
        MarkCase{"BetweenPositions", {{150, 2}}, {}, {0, 1, 1}},
        MarkCase{"Overlapping", {{0, 3}, {100, 1}, {200, 3}}, {}, {1, 1, 1, 1, 1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DataAvailability, ZeroIntervalMarksNothing) {
  TempDir dir;
  // The header is valid, so its zero is kept and not replaced by the default of 900. No time can
  // be turned into a position then, hence no words and no runs, even though the status file has
  // two marked words; the block list is still filled.
  DownloadSetPlan download = Set(dir, 0, {1, 1});
  download.blocks = {{kStart, 3}};
  DataAvailability a(Write(download));
  EXPECT_EQ(a.interval(), 0);
  EXPECT_TRUE(a.statusWords().empty());
  EXPECT_TRUE(a.runs().empty());
  EXPECT_EQ(a.blocks().size(), 1u);
}

TEST(DataAvailability, HugeBlockIsBounded) {
  TempDir dir;
  DownloadSetPlan download = Set(dir, 1, {});
  // At one second per position this block alone would ask for more than four thousand million
  // words. The list stops at the limit, and the run built from it has the same length.
  download.blocks = {{kStart, 0xFFFFFFFFu}};
  DataAvailability a(Write(download));
  EXPECT_EQ(static_cast<std::int64_t>(a.statusWords().size()), DataAvailability::kMaxStatusWords);
  ASSERT_EQ(a.runs().size(), 1u);
  EXPECT_EQ(static_cast<std::int64_t>(a.runs()[0].count), DataAvailability::kMaxStatusWords);
}

TEST(DataAvailability, ChannelMaskMergesTheChosenChannels) {
  TempDir dir;
  Write(Set(dir, 900, {1, 0, 0, 0}, 1));
  const std::string own = Write(Set(dir, 600, {0, 2, 0, 0, 0, 0, 0}, 2));
  Write(Set(dir, 900, {0, 0, 2, 0, 1, 0}, 3));

  // The mask's first entry stands for channel 1. Here channels 1 and 3 are chosen and the named
  // set's own channel 2 is not, so its 2 at position 1 is absent; the interval still comes from
  // the named set.
  DataAvailability merged(own, std::vector<std::int8_t>{1, 0, 1});
  EXPECT_EQ(merged.interval(), 600);
  // Words are combined by position, not by time, although the chosen sets have interval 900. The
  // result is as long as the longest chosen channel, six words, not the seven of the named set.
  EXPECT_EQ(merged.statusWords(), (Words{1, 0, 2, 0, 1, 0}));
  ASSERT_EQ(merged.runs().size(), 2u);
  EXPECT_EQ(merged.runs()[1].firstTime, kStart + 4 * 600);
  EXPECT_EQ(merged.channelMask(), (std::vector<std::int8_t>{1, 0, 1}));

  EXPECT_EQ(DataAvailability(own).statusWords(), (Words{0, 2, 0, 0, 0, 0, 0}));
  // An entry of -1 does not choose its channel; if it did, channel 1 would put a 1 at position 0.
  EXPECT_EQ(DataAvailability(own, std::vector<std::int8_t>{-1, 1}).statusWords(),
            (Words{0, 2, 0, 0, 0, 0, 0}));
  // An empty mask chooses no channel, unlike a call without a mask, which reads the named set's
  // own.
  EXPECT_TRUE(DataAvailability(own, std::vector<std::int8_t>{}).statusWords().empty());
  // A channel without files adds nothing.
  EXPECT_EQ(DataAvailability(own, std::vector<std::int8_t>{0, 0, 1, 1}).statusWords(),
            (Words{0, 0, 2, 0, 1, 0}));
}

TEST(DataAvailability, StatusAcrossPartsKeepsItsCountWhenAPartFails) {
  TempDir dir;
  // Ten words at four per part take three parts, so a part in the middle can fail with good ones
  // on both sides.
  DownloadSetPlan download = Set(dir, 900, Words(10, 3));
  download.maxSamplesPerPart = 4;
  const std::string name = Write(download);
  EXPECT_EQ(DataAvailability(name).statusWords(), Words(10, 3));

  test::FlipByte(WithPartNumber(WithKindLetter(name, 'S'), 2), 40);
  DataAvailability a(name);
  // Words from the damaged part onwards read as zero, those of the intact third part included, yet
  // the total stays ten. Unread positions are therefore not reported as missing.
  EXPECT_EQ(a.statusWords(), (Words{3, 3, 3, 3, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(a.runs().size(), 1u);
  EXPECT_EQ(a.runs()[0].count, 4u);
}

TEST(DataAvailability, StatusLongerThanTheDataIsKept) {
  TempDir dir;
  // Seven status words against two samples: the run at position 6 lies past the end of the data
  // and must not be cut off.
  DownloadSetPlan download = Set(dir, 900, {0, 0, 0, 0, 0, 0, 1});
  download.samples = {1, 2};
  DataAvailability a(Write(download));
  EXPECT_EQ(a.statusWords().size(), 7u);
  ASSERT_EQ(a.runs().size(), 1u);
  EXPECT_EQ(a.runs()[0].firstTime, kStart + 6 * 900);
}

}  // namespace
}  // namespace tallorex
