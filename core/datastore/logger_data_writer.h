// Writes logger data file sets (header, data and status files with their part files) and the
// channel settings files, as the suite's download programs leave them. Used by the tests, the
// demo installation and the benchmarks; each file is built in memory and written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/coding.h"
#include "core/datastore/logger_data_files.h"
#include "core/datastore/time_handling.h"
#include "core/datastore/conversion_record.h"

namespace tallorex {

// Builds the part images of one channel file sequence (data or status file). Sample positions
// are counted across all records added; once a part holds maxPositionsPerPart of them the next
// record starts a new part, and channel records and gaps are split so that no part holds more.
class ChannelFileBuilder {
 public:
  // 0 for either limit: as many samples as one record holds; everything in one part.
  explicit ChannelFileBuilder(std::size_t samplesPerRecord = 0, std::size_t maxPositionsPerPart = 0)
      : samplesPerRecord_(samplesPerRecord), maxPositionsPerPart_(maxPositionsPerPart) {}

  // Consecutive elements of elementSize bytes of a channel (0..254), in channel records.
  bool AddSamples(std::uint8_t channel, ByteSpan elements, int elementSize);
  // `elements` positions of the channel that were not recorded, in gap records.
  bool AddGap(std::uint8_t channel, std::int64_t elements, int elementSize);
  // A record as it stands, in the current part; counts no positions. False when the payload is
  // empty or too long for a record.
  bool AddRecord(std::uint8_t tag, std::uint8_t number, ByteSpan payload);
  // A gap record with any byte length; counts no positions.
  void AddGapRecord(std::uint8_t channel, std::uint32_t lengthBytes);
  void StartNextPart();

  std::size_t parts() const { return parts_.size(); }
  // One sealed container image per part, at least one.
  std::vector<Bytes> Finish() const;

 private:
  struct Record {
    std::uint8_t tag;
    std::uint8_t number;
    std::size_t offset;
    std::size_t size;
  };
  struct Part {
    Bytes payloads;
    std::vector<Record> records;
    std::size_t positions = 0;
  };
  Part& Current();
  // Positions the current part still takes; starts a new part when it is full.
  std::size_t Room();

  std::size_t samplesPerRecord_;
  std::size_t maxPositionsPerPart_;
  std::vector<Part> parts_;
};

// Which records of the header hold the first-sample time.
enum class FirstSampleRecord {
  ByFamily,  // 'A'/16 for the prefixes 'A', 'a', 'S' and 's', otherwise 'B'/0
  B0,
  A16,
  Both,
  None,
};

// `length` positions not recorded, before the sample with index `position`.
struct GapPlan {
  std::int64_t position = 0;
  std::int64_t length = 0;
};

// Positions first .. first + length - 1 of the status words get `bits`.
struct StatusRunPlan {
  std::int64_t first = 0;
  std::int64_t length = 0;
  std::uint16_t bits = logger_data::kStatusMissing;
};

// A marked block record 'A'/48 of the header.
struct BlockPlan {
  SuiteTime firstTime = 0;
  std::uint32_t count = 0;
};

// A header record written with only the first `size` bytes of its payload (at least 1), as
// older download programs left some of them.
struct HeaderRecordCut {
  std::uint8_t tag = 0;
  std::uint8_t number = 0;
  std::size_t size = 0;
};

struct DownloadSetPlan {
  std::string directory;
  char family = 'M';
  int setNumber = 1;
  int channel = 1;  // the two channel digits of the names, 1 for the first channel

  SuiteTime firstTime = 0;
  FirstSampleRecord firstSampleRecord = FirstSampleRecord::ByFamily;
  // Written as hours, minutes and seconds (at most 255 hours).
  std::int64_t interval = 900;
  bool writeInterval = true;

  // Raw samples, rounded and clamped to the data type's integers (or stored as floats).
  std::vector<double> samples;
  std::uint8_t dataTypeCode = logger_data::kDefaultDataTypeCode;
  // The header's sample count; by default the samples and the gap positions.
  std::optional<std::uint32_t> count;
  bool writeCount = true;
  std::optional<std::uint8_t> inputType;
  std::optional<ConversionRecord> conversion;
  // Record 6/128 with this settings number.
  std::optional<std::uint16_t> settingsNumber;
  bool writeDataTypeCode = true;
  std::vector<GapPlan> gaps;

  // The status file is written when any of these is given. Runs are ORed into the words, which
  // are first extended to cover the set's positions and the runs.
  std::vector<std::uint16_t> statusWords;
  std::vector<StatusRunPlan> statusRuns;
  std::vector<GapPlan> statusGaps;  // before the status word with index `position`
  std::uint8_t statusNumber = logger_data::kStatusNumber;

  std::vector<BlockPlan> blocks;
  std::vector<HeaderRecordCut> shortRecords;

  std::size_t samplesPerRecord = 0;   // 0 = as many as one record holds
  std::size_t maxSamplesPerPart = 0;  // data and status parts; 0 = one part each

  // Crash-safe replacement (synced, renamed); off, each file is simply written under its exact
  // name, which is what a generator filling a fresh directory wants.
  bool durable = true;
};

struct FileImage {
  std::string path;
  Bytes bytes;
};

struct DownloadSetImages {
  std::string headerFile;
  std::string dataFile;    // first part
  std::string statusFile;  // first part; empty when the set has no status file
  std::size_t dataParts = 0;
  std::size_t statusParts = 0;
  std::uint32_t count = 0;  // as written in the header
  std::vector<FileImage> files;
};

// The files of a set in memory; none when the set cannot be written (names out of range,
// interval beyond 255 hours, negative gap or run lengths, more than 999 parts).
std::optional<DownloadSetImages> BuildDownloadSet(const DownloadSetPlan& download);

// Writes the set's files, creating the directory if needed, and removes continuation parts (and
// a status file) left under the same names by an earlier set, which would otherwise extend it.
// The images are returned without their bytes; none when nothing could be written.
std::optional<DownloadSetImages> WriteDownloadSet(const DownloadSetPlan& download);

// Writes the record 6/131 (fill mode, fill value) into the channel settings file of the number
// in `directory`, keeping its other records; with a `recordSize` below the record's, only that
// many bytes of it. False when the file cannot be written.
bool WriteChannelSettings(const std::string& directory, std::uint16_t settingsNumber,
                          std::uint16_t fillMode, float fillValue,
                          std::size_t recordSize = logger_data::kFillSettingsSize);

}  // namespace tallorex
