// Availability of a channel set's samples from its header file and status files.
#include "core/datastore/data_availability.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <utility>

#include "core/datastore/block_loops.h"
#include "core/datastore/file_image_cache.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/logger_data_files.h"

namespace tallorex {
namespace {

using namespace logger_data;

// The status words of one status file sequence: the number-4 words, whose gaps count as missing
// positions, or else the number-84 words. As many words as the file's records and gaps describe,
// even when a part failing verification delivers fewer (those stay 0).
std::vector<std::uint16_t> ReadStatusFile(const std::string& statusName, FileImageCache* files) {
  struct Source {
    std::uint8_t number;
    std::uint8_t fill;
  };
  constexpr std::array<Source, 2> kSources = {Source{kStatusNumber, 1},
                                              Source{kAlternateStatusNumber, 0}};
  // From the images of a call both counts come from one walk; read from the disk, each source
  // is counted with reads of its own when it is come to, as it always was.
  std::optional<std::array<std::int64_t, 2>> both;
  if (files) both = ChannelByteCounts(statusName, {kSources[0].number, kSources[1].number}, files);
  auto totalOf = [&](std::size_t s) -> std::optional<std::int64_t> {
    if (!files) return ChannelByteCount(statusName, kSources[s].number, nullptr);
    if (!both) return std::nullopt;
    return (*both)[s];
  };
  for (std::size_t s = 0; s < kSources.size(); ++s) {
    const Source source = kSources[s];
    const std::optional<std::int64_t> total = totalOf(s);
    if (!total || *total <= 0) continue;
    const std::int64_t words = std::min(*total / 2, DataAvailability::kMaxStatusWords);
    // The read puts the file's little-endian words straight into their places; those it does
    // not reach keep the zeros they start with.
    std::vector<std::uint16_t> status(static_cast<std::size_t>(words));
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(status.data()),
                                        status.size() * 2);
    ReadChannelRange(statusName, source.number, bytes, 2, 0, words, source.fill, files);
    if constexpr (std::endian::native != std::endian::little) {
      for (std::size_t i = 0; i < status.size(); ++i) status[i] = ReadU16LE(bytes.data() + 2 * i);
    }
    return status;
  }
  return {};
}

// The position of the first word from `from` on with a bit of `mask`; words.size() for none.
// Marked words are few: most of the way is passed in blocks.
std::size_t FirstWithBits(std::span<const std::uint16_t> words, std::size_t from,
                          std::uint16_t mask) {
  constexpr std::size_t kBlock = 64;
  std::size_t i = from;
  while (words.size() - i >= kBlock && !AnyWordHasBits<kBlock>(words.data() + i, mask)) i += kBlock;
  while (i < words.size() && (words[i] & mask) == 0) ++i;
  return i;
}

void MergeInto(std::vector<std::uint16_t>& merged, const std::vector<std::uint16_t>& words) {
  if (merged.size() < words.size()) merged.resize(words.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) merged[i] |= words[i];
}

}  // namespace

std::vector<DataRun> RunsOfStatusBits(std::span<const std::uint16_t> words, SuiteTime start,
                                      std::int64_t interval, std::uint16_t mask) {
  std::vector<DataRun> runs;
  RunsOfStatusBitsInto(words, start, interval, mask, runs);
  return runs;
}

void RunsOfStatusBitsInto(std::span<const std::uint16_t> words, SuiteTime start,
                          std::int64_t interval, std::uint16_t mask, std::vector<DataRun>& runs) {
  runs.clear();
  std::size_t i = FirstWithBits(words, 0, mask);
  while (i < words.size()) {
    std::size_t end = i;
    while (end < words.size() && (words[end] & mask) != 0) ++end;
    DataRun run;
    run.firstTime = start + static_cast<std::int64_t>(i) * interval;
    run.lastTime = start + static_cast<std::int64_t>(end - 1) * interval;
    run.count = static_cast<std::uint32_t>(end - i);
    run.packedStart = TimeToPacked(run.firstTime);
    run.recordOffset = -1;
    run.interval = interval;
    runs.push_back(run);
    i = FirstWithBits(words, end, mask);
  }
}

DataAvailability::DataAvailability(const std::string& fileName, FileImageCache* files) {
  Build(fileName, false, files);
}

DataAvailability::DataAvailability(const std::string& fileName,
                                   std::span<const std::int8_t> channelMask)
    : channelMask_(channelMask.begin(), channelMask.end()) {
  Build(fileName, true, nullptr);
}

void DataAvailability::Build(const std::string& fileName, bool useMask, FileImageCache* files) {
  if (fileName.empty()) return;
  headerFileName_ = WithKindLetter(fileName, kHeaderKind);

  std::array<std::uint8_t, kIntervalSize> interval{};
  std::array<std::uint8_t, kPackedDateSize> start{};
  std::array<RecordDescriptor, 2> header = {
      RecordDescriptor(kIntervalTag, kIntervalNumber, interval),
      RecordDescriptor(kFirstSampleTag, kFirstSampleNumber, start)};
  const std::optional<ByteSpan> headerImage =
      files ? files->Load(headerFileName_) : std::optional<ByteSpan>();
  const int headerRead = files ? (headerImage ? ReadRecords(*headerImage, header) : -1)
                               : ReadRecords(headerFileName_, header);
  if (headerRead == 0) {
    if (header[1].bytesRead > 0) startTime_ = PackedToTime(DecodePackedDateTime(start.data()));
    if (header[0].bytesRead > 0)
      interval_ = (std::int64_t{interval[2]} * 60 + interval[1]) * 60 + interval[0];
  }

  std::array<std::uint8_t, kBlockSize> block{};
  if (!files)
    ForEachRecord(headerFileName_, kBlockTag, kBlockNumber, block.data(), 1,
                  static_cast<std::int32_t>(block.size()));
  else if (headerImage)
    ForEachRecord(*headerImage, kBlockTag, kBlockNumber, block.data(), 1,
                  static_cast<std::int32_t>(block.size()));
  std::stable_sort(blocks_.begin(), blocks_.end(),
                   [](const DataRun& a, const DataRun& b) { return a.firstTime < b.firstTime; });

  if (startTime_ > 0 && interval_ > 0) {
    if (!useMask) {
      statusWords_ = ReadStatusFile(WithKindLetter(headerFileName_, kStatusKind), files);
    } else {
      for (std::size_t k = 1; k <= channelMask_.size(); ++k) {
        if (channelMask_[k - 1] <= 0) continue;
        std::string name = WithChannelAndKind(headerFileName_, static_cast<int>(k), kStatusKind);
        if (!name.empty()) MergeInto(statusWords_, ReadStatusFile(name, files));
      }
    }
  }

  if (!blocks_.empty()) MarkBlocks();
  runs_ = RunsOfStatusBits(statusWords_, startTime_, interval_, kStatusMissing);
}

void DataAvailability::OnRecord(void* destination, std::int64_t recordOffset) {
  auto* bytes = static_cast<std::uint8_t*>(destination);
  DataRun run;
  run.packedStart = DecodePackedDateTime(bytes + kBlockStartOffset);
  run.count = ReadU32LE(bytes + kBlockCountOffset);
  run.firstTime = PackedToTime(run.packedStart);
  run.lastTime = run.firstTime + static_cast<std::int64_t>(run.count) * interval_ - interval_;
  run.recordOffset = recordOffset;
  run.interval = interval_;
  blocks_.push_back(run);
  // The buffer is shared by all block records: a shorter record must not inherit the bytes of
  // the one before it.
  std::fill(bytes, bytes + kBlockSize, std::uint8_t{0});
}

void DataAvailability::MarkBlocks() {
  // Positions are counted in intervals, so without one there is nothing to mark.
  if (interval_ <= 0) return;
  std::int64_t last = 0;
  for (const DataRun& b : blocks_) last = std::max(last, (b.lastTime - startTime_) / interval_);
  last = std::min(last, kMaxStatusWords - 1);
  if (static_cast<std::int64_t>(statusWords_.size()) < last + 1)
    statusWords_.resize(static_cast<std::size_t>(last + 1), 0);
  // Blocks may overlap: their ranges are merged first, so each word is visited once.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  ranges.reserve(blocks_.size());
  for (const DataRun& b : blocks_) {
    if (b.count == 0 || b.lastTime < startTime_) continue;
    const std::int64_t from = std::max<std::int64_t>(0, (b.firstTime - startTime_) / interval_);
    // The block's own last position: one that starts before the start time ends as early as
    // it would have anyway, whatever later blocks reach.
    const std::int64_t to = std::min(last, (b.lastTime - startTime_) / interval_);
    if (from <= to) ranges.emplace_back(from, to);
  }
  std::sort(ranges.begin(), ranges.end());
  std::int64_t marked = -1;  // words up to here are done
  for (auto [from, to] : ranges) {
    for (std::int64_t i = std::max(from, marked + 1); i <= to; ++i)
      statusWords_[static_cast<std::size_t>(i)] |= kStatusMissing;
    marked = std::max(marked, to);
  }
}

}  // namespace tallorex
