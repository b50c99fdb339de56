// What a logger data file set says about the availability of its samples: sampling interval,
// start time, one merged status word per sample position and the runs of marked positions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/datastore/tagged_record_file.h"
#include "core/datastore/time_handling.h"

namespace tallorex {

class FileImageCache;

// A stretch of sample positions: a marked block of the header file or a computed run.
struct DataRun {
  PackedDateTime packedStart;  // of the first sample
  std::uint32_t count = 0;
  std::int64_t recordOffset = -1;  // of the block record in the header file; -1 when computed
  SuiteTime firstTime = 0;
  SuiteTime lastTime = 0;  // of the last sample, not one interval past it
  std::int64_t interval = 0;
  bool operator==(const DataRun&) const = default;
};

// Maximal runs of status words that have any bit of `mask` set; word i stands for the time
// start + i x interval.
std::vector<DataRun> RunsOfStatusBits(std::span<const std::uint16_t> words, SuiteTime start,
                                      std::int64_t interval, std::uint16_t mask);
// The same into `runs`, whose room a caller finding runs again and again keeps.
void RunsOfStatusBitsInto(std::span<const std::uint16_t> words, SuiteTime start,
                          std::int64_t interval, std::uint16_t mask, std::vector<DataRun>& runs);

// Does all its work on construction and is read-only afterwards.
class DataAvailability final : public TaggedRecordFile {
 public:
  static constexpr std::int64_t kDefaultInterval = 900;
  // Status positions held at most: 1 Mi positions (twelve days of one-second samples, two
  // years of one-minute ones, thirty years of quarter-hours), beyond what a logger keeps for one
  // download. Words past it are neither read nor marked: the lengths that size the array come
  // from 32-bit fields of the files (a gap record of ten bytes can claim four gigabytes), and a
  // channel read keeps this summary of every set it reads, on several threads at once, so a
  // damaged file is held to 2 MiB of words and a few milliseconds.
  static constexpr std::int64_t kMaxStatusWords = std::int64_t{1} << 20;

  // Nothing: interval kDefaultInterval, start time 0.
  DataAvailability() = default;
  // Any file of the channel set (the kind letter does not matter); the status of the set's own
  // channel. With a cache, the header and status files are read through it.
  explicit DataAvailability(const std::string& fileName, FileImageCache* files = nullptr);
  // The status of the channels 1..channelMask.size() whose mask byte is above 0, merged by OR.
  DataAvailability(const std::string& fileName, std::span<const std::int8_t> channelMask);

  // Inserts one marked block read from the header file.
  void OnRecord(void* destination, std::int64_t recordOffset) override;

  std::int64_t interval() const { return interval_; }
  SuiteTime startTime() const { return startTime_; }
  // One word per sample position from the start time.
  const std::vector<std::uint16_t>& statusWords() const { return statusWords_; }
  // The maximal runs of positions with bit 0 set, in time order.
  const std::vector<DataRun>& runs() const { return runs_; }
  // The header's marked blocks in ascending order of first time; blocks with the same first
  // time in the order of their records.
  const std::vector<DataRun>& blocks() const { return blocks_; }
  const std::string& headerFileName() const { return headerFileName_; }
  const std::vector<std::int8_t>& channelMask() const { return channelMask_; }

 private:
  void Build(const std::string& fileName, bool useMask, FileImageCache* files);
  void MarkBlocks();

  std::int64_t interval_ = kDefaultInterval;
  SuiteTime startTime_ = 0;
  std::vector<std::uint16_t> statusWords_;
  std::vector<DataRun> runs_;
  std::vector<DataRun> blocks_;
  std::string headerFileName_;
  std::vector<std::int8_t> channelMask_;
};

}  // namespace tallorex
