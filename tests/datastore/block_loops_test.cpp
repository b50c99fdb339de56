// Tests of the block loops: the byte sums against a byte-by-byte sum for every way a length
// splits into stretches of rows, rows and single bytes, and the search for marked words.
#include "core/datastore/block_loops.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/datastore/data_availability.h"

namespace tallorex {
namespace {

std::uint32_t PlainSum(const Bytes& bytes) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return sum;
}

std::uint16_t PlainSignedSum(const Bytes& bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + static_cast<std::int8_t>(b));
  return sum;
}

TEST(BlockLoopsTest, ByteSumsMatchTheSumByteByByte) {
  struct Pattern {
    const char* what;
    std::uint8_t (*byte)(std::size_t);
  };
  const std::vector<Pattern> patterns = {
      {"all 0xFF", [](std::size_t) { return std::uint8_t{0xFF}; }},
      {"all 0x80", [](std::size_t) { return std::uint8_t{0x80}; }},
      {"all 0x7F", [](std::size_t) { return std::uint8_t{0x7F}; }},
      {"zeros", [](std::size_t) { return std::uint8_t{0}; }},
      {"mixed", [](std::size_t i) { return static_cast<std::uint8_t>(i * 151 + 7); }},
  };
  // Around the row and stretch lengths (16 and 4096 bytes), and past the length at which 16
  // bits of 0xFF would overflow.
  const std::vector<std::size_t> lengths = {0,    1,    15,   16,   17,   255,  256,   257,
                                            271,  272,  273,  511,  512,  513,  4095,  4096,
                                            4097, 4111, 4112, 8208, 8209, 12476, 70000};
  for (const Pattern& pattern : patterns) {
    for (std::size_t length : lengths) {
      Bytes bytes(length);
      for (std::size_t i = 0; i < length; ++i) bytes[i] = pattern.byte(i);
      EXPECT_EQ(SumOfBytes(bytes), PlainSum(bytes)) << pattern.what << ", " << length;
      EXPECT_EQ(SumOfSignedBytes(bytes), PlainSignedSum(bytes)) << pattern.what << ", " << length;
    }
  }
}

// The runs found a block at a time are those a word-by-word walk finds.
TEST(BlockLoopsTest, RunsOfMarkedWordsAcrossBlocks) {
  auto plainRuns = [](const std::vector<std::uint16_t>& words, std::uint16_t mask) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // first, count
    for (std::size_t i = 0; i < words.size(); ++i) {
      if ((words[i] & mask) == 0) continue;
      if (!runs.empty() && runs.back().first + runs.back().second == i)
        ++runs.back().second;
      else
        runs.emplace_back(i, 1);
    }
    return runs;
  };
  struct Case {
    const char* what;
    std::size_t size;
    std::vector<std::size_t> marked;  // positions with bit 0 set; all others hold bit 1 only
  };
  const std::vector<Case> cases = {
      {"none", 300, {}},
      {"first and last", 300, {0, 299}},
      {"at block edges", 300, {63, 64, 127, 128, 191}},
      {"in the tail", 200, {195, 196}},
      {"shorter than a block", 10, {3, 4, 9}},
      {"run across blocks", 300, {60, 61, 62, 63, 64, 65, 66, 67}},
      {"every other word", 140, {0, 2, 4, 6, 64, 66, 70, 128, 130, 139}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> words(c.size, 2);
    for (std::size_t at : c.marked) words[at] = 3;
    const std::vector<DataRun> runs = RunsOfStatusBits(words, 5000, 60, 1);
    const auto expected = plainRuns(words, 1);
    ASSERT_EQ(runs.size(), expected.size()) << c.what;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      EXPECT_EQ(runs[k].firstTime, 5000 + static_cast<SuiteTime>(expected[k].first) * 60) << c.what;
      EXPECT_EQ(runs[k].count, expected[k].second) << c.what;
    }
  }
}

}  // namespace
}  // namespace tallorex
