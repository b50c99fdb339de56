// A channel's readings over a report period, assembled from every downloaded file set of the
// site: newest sets first, other intervals resampled, status runs flagged, gaps filled.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/system_config.h"
#include "core/base/coding.h"
#include "core/datastore/time_handling.h"
#include "core/base/result.h"
#include "core/engine/channel_series.h"
#include "core/datastore/conversion_record.h"
#include "core/engine/record_versions.h"
#include "core/engine/sample_conversion.h"
#include "core/engine/uninitialised_array.h"

namespace tallorex {

class DataAvailability;
struct DataRun;
class FileImageCache;
class IndexedDatabase;
class ReportCaches;

// Everything one report needs to read channel data; built once per report and passed to every
// call, so that nothing is kept between reports.
namespace platform {
class FileAccess;
}

struct ReportContext {
  std::string dataDirectory;
  std::string systemFilesDirectory;  // of the channel settings files
  std::uint16_t familyMask = 1;      // bit 1 'A', 2 'M', 4 'U', 8 'I'
  std::int8_t timeOffsetCode = 0;
  int firstPartLength = 4;  // of a site identifier
  int volumeUnit = 0;
  SuiteTime startDate = 0;  // 00:00 of the first day
  SuiteTime endDate = 0;    // 00:00 of the last day
  // The logger database of the data directory, opened once for the report.
  std::shared_ptr<IndexedDatabase> loggerDatabase;
  // Defaults of a logger record of an older layout, which is converted when it is read.
  LoggerRecordDefaults loggerDefaults;
  // What the calls of this report share (directory listings, the database image, fill
  // settings); with none, every call reads everything for itself.
  std::shared_ptr<ReportCaches> caches;
  // Rows computed at once by the layouts (1: one after the other on the calling thread).
  int threads = 1;
  // Rows under way at once, most of them waiting for files, when more than `threads` (0: as
  // many as `threads`): on a file server the reads of many sites overlap.
  int ioThreads = 0;
  // What every file operation of the report goes through (counted, delayed as on a file
  // server); none: the calling thread's own.
  platform::FileAccess* files = nullptr;
};

// The flag word of a position no set has reached yet; never leaves the engine. Every bit set, so
// that it is written with a plain byte fill and shows as lacking whichever of its bits is tested.
inline constexpr std::uint16_t kFlagUnfilled = 0xFFFF;

// A stretch of time [start, end) in which a set's status marks its readings.
struct GapPeriod {
  SuiteTime start = 0;
  SuiteTime end = 0;
  int kind = 1;  // 1 = bit-0 run, 2 = bit-1 run
  bool operator==(const GapPeriod&) const = default;
};

// Elements first..last of a set, both included.
struct ElementRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

struct FillSettings {
  std::uint16_t mode = 1;
  float value = 0;
};

// The header of one file set as the engine uses it.
struct ChannelHeader {
  std::string headerName;
  SuiteTime first = 0;   // first sample, after a leading gap is skipped
  SuiteTime end = 0;     // first + interval x count
  std::int64_t interval = 0;
  std::int64_t count = 0;
  bool countRecorded = false;  // the header gives the count; otherwise it is the data file's
  std::int64_t skip = 0;  // leading gap samples passed over
  int inputType = 0;
  ConversionRecord conversion;
  std::array<std::uint8_t, 32> settingsRecord{};  // record 6/128, zeros where it is short
  std::uint16_t settingsNumber = 0;
  std::uint8_t dataTypeCode = 4;
};

// Both closed spans overlap by the suite's rule: one holds the other, or they overlap in more
// than a single end point (a span starting where the other starts counts).
bool SpansOverlap(SuiteTime a0, SuiteTime a1, SuiteTime b0, SuiteTime b1);
// Moves t to the nearest position of the grid starting at b with interval e.
SuiteTime AlignToGrid(SuiteTime t, SuiteTime b, std::int64_t e);

// The positions i of the grid gridStart + i x interval (interval > 0) whose times lie in
// [start, end): those from `first` up to `end`, none when first >= end.
struct PositionSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool operator==(const PositionSpan&) const = default;
};
PositionSpan PositionsWithin(SuiteTime start, SuiteTime end, SuiteTime gridStart,
                             std::int64_t interval);

// Directory holding a site's data file sets.
std::string SiteDataPath(const ReportContext& context, const std::string& siteName);
// The highest set number of a family for a channel (-1 when none) and the header name of it.
int FindLatestSet(const ReportContext& context, const std::string& siteName, int channel,
                  char family, std::string& headerName);

// Resamples raw elements recorded every `sourceInterval` seconds to `targetInterval`.
std::vector<float> Resample(const std::vector<double>& raw, std::int64_t sourceInterval,
                            std::int64_t targetInterval);

// What came of reading a set or a whole series: usable, or why it delivers no readings, with the
// file's failure where one could not be read and the set's failure where it failed its checks.
struct ReadOutcome {
  MissingReason reason = MissingReason::kNone;
  std::optional<Failure> failure;

  bool usable() const { return reason == MissingReason::kNone; }
  explicit operator bool() const { return usable(); }
};

// Sample positions start, start + interval, ... up to last, in the time of the logger's sets.
struct SamplePeriod {
  SuiteTime start = 0;
  SuiteTime last = 0;
  std::int64_t interval = 0;

  std::int64_t positions() const { return (last - start) / interval + 1; }
};

// A period's positions as the sets filled them.
struct CollectedSamples {
  std::vector<float> values;         // one per position of the period; none when no set was read
  std::vector<std::uint16_t> flags;  // one word per position
  // The first position any set reached; values.size() when none did.
  std::int64_t firstReached = 0;

  std::int64_t reached() const { return static_cast<std::int64_t>(values.size()) - firstReached; }
};

class ChannelReader {
 public:
  // With `files`, each file is read once through it however often the call needs it; without,
  // every step reads the disk for itself.
  explicit ChannelReader(const ReportContext& context, FileImageCache* files = nullptr);
  ~ChannelReader();

  // The positions of the days from 00:00 of `firstDay` to the end of `lastDay`, moved by the
  // context's time offset, on the interval of the newest set that overlaps them; nothing when
  // the site has no such set (why: missing()).
  std::optional<SamplePeriod> ResolvePeriod(const std::string& siteName, int channel,
                                            SuiteTime firstDay, SuiteTime lastDay);

  // Reads and checks a set's header into `header`. With `period`, a set that does not overlap
  // it on its positions is not read further and gives kNoDataSetInPeriod.
  ReadOutcome ReadChannelHeader(const std::string& headerName, ChannelHeader& header,
                                const SamplePeriod* period = nullptr);

  // The period's positions filled from the site's sets, newest first, until none lacks a
  // reading; positions no set reached are flagged missing and carry the fill value. Nothing
  // reached: reached() is 0 (why: missing()).
  CollectedSamples CollectSamples(const std::string& siteName, int channel,
                                  const SamplePeriod& period);

  // The status runs of a set over its `count` elements read from the one at time `firstTime`:
  // the periods they cover, and the elements they replace (first and last of each, inclusive),
  // in the order they are replaced.
  struct SetStatusRuns {
    std::vector<GapPeriod> periods;
    std::vector<ElementRange> elements;
  };
  SetStatusRuns StatusRunsOf(const std::string& headerName, SuiteTime firstTime,
                             std::int64_t interval, std::int64_t count);

  // Number of file sets whose data were merged by the last CollectSamples.
  int setsRead() const { return setsRead_; }
  // Why the sets looked at so far delivered nothing: the weightiest reason met (an unreadable
  // file, then a set failing its checks), kNoDataSetInPeriod when no set was wrong.
  ReadOutcome missing() const;

 private:
  struct PositionGrid;

  // ReadChannelHeader's steps: the header's records, up to the span they give (first, end);
  // then the count the data file holds and the leading status run passed over.
  ReadOutcome ReadHeaderRecords(const std::string& headerName, ChannelHeader& header);
  ReadOutcome CompleteHeader(const std::string& headerName, ChannelHeader& header);
  // ReadChannelHeader with the period for MergeSet: the header ResolvePeriod kept when it is that
  // one, or else the set's read into setHeader_; nothing (the reason noted) when it gives none.
  const ChannelHeader* ReadSetHeader(const std::string& headerName, const SamplePeriod& period);
  // The name of the set's data file, in room kept from one set to the next.
  const std::string& DataFileName(const std::string& headerName);
  // The letters of the families the context enables, in the order they are searched.
  const std::string& EnabledFamilies() const { return families_; }
  FillSettings ReadFillSettings(std::uint16_t settingsNumber) const;
  // The fill settings record of the channel settings file; mode 0, value 0 without one.
  Result<FillSettings> ReadFillSettingsFile(std::uint16_t settingsNumber) const;
  Status LoggerRecordReadable(const std::string& siteName) const;
  // The availability of a set, built once per call when the reader has a file cache.
  std::shared_ptr<const DataAvailability> Availability(const std::string& headerName);
  // FindLatestSet, searched once per site, channel and family for the reader's life.
  int LatestSet(const std::string& siteName, int channel, char family, std::string& headerName);
  // StatusRunsOf into `found`, whose room MergeSet keeps from one set to the next.
  void StatusRunsInto(const std::string& headerName, SuiteTime firstTime, std::int64_t interval,
                      std::int64_t count, SetStatusRuns& found);
  // Keeps the outcome when it weighs more than the ones met so far.
  void Note(ReadOutcome outcome);

  // The steps of CollectSamples for one set: its header, where it falls in the period, its
  // fill settings, its elements, their status runs, and its values put where readings lack.
  void MergeSet(const std::string& headerName, PositionGrid& grid);
  void SelectFillSettings(std::uint16_t settingsNumber, PositionGrid& grid) const;
  // `count` raw elements from `firstElement` of the set's data file: where they lie in the
  // call's image of it when one record holds them all, or else copied into
  // scratch_.elementBytes; the elements delivered, none (the reason noted) when it cannot be
  // read or holds too few.
  ByteSpan ReadSetElements(const std::string& headerName, const ChannelHeader& header,
                           std::int64_t firstElement, std::int64_t count);

  const ReportContext& context_;
  std::string families_;  // at most four letters: held in the string itself, not allocated
  FileImageCache* files_;
  // Of the few sets a call reads, searched in turn by the header name each one keeps: cheaper
  // than hashing their long names, and no copy of the name is made to find it by.
  std::vector<std::shared_ptr<const DataAvailability>> availability_;
  // What LatestSet found: a call searches one channel in each enabled family (at most four), so
  // a list searched in turn serves, without a key string made for each question.
  struct LatestSetFound {
    std::string site;
    int channel = 0;
    char family = 0;
    int set = -1;
    std::string headerName;
  };
  std::vector<LatestSetFound> latestSets_;
  int setsRead_ = 0;
  ReadOutcome weightiest_;
  // The steps of MergeSet pass a set's elements on in these, whose room is kept from one set to
  // the next rather than allocated (and zeroed) for each.
  // None is zero-filled as it grows: each step writes the elements it passes on.
  struct SetScratch {
    UninitialisedArray<std::uint8_t> elementBytes;
    UninitialisedArray<double> raw;
    UninitialisedArray<float> engineering;
  };
  SetScratch scratch_;
  SetStatusRuns statusRuns_;
  std::vector<DataRun> secondKindRuns_;
  // The header of a set MergeSet reads itself and its data file's name, whose room is kept from
  // one set to the next as well.
  ChannelHeader setHeader_;
  std::string dataName_;
  // The header name of the set ResolvePeriod or CollectSamples is at, rewritten for each set.
  std::string setName_;
  // The header of the set ResolvePeriod found the period on, with the span its records give,
  // kept when the reader holds the call's files.
  struct ResolvedSet {
    ChannelHeader header;
    SuiteTime recordedFirst = 0;
    SuiteTime recordedEnd = 0;
  };
  std::optional<ResolvedSet> resolved_;
};

// Readings of channel 0..15 of a site over every day of the context's date range; empty when
// there are none.
ChannelSeries GetChannelPeriod(const ReportContext& context, const ReportSite& site, int channel);
// The same from 00:00 of `firstDay` to the end of the context's last day.
ChannelSeries GetChannelPeriodFrom(const ReportContext& context, const ReportSite& site,
                                   int channel, SuiteTime firstDay);
// The latest reading of the end date that counts for the averages; nothing when the day has
// none (no data, or every position missing or in a status run).
std::optional<float> GetChannelLastValue(const ReportContext& context, const ReportSite& site,
                                         int channel);

// The report layouts' channel source over the stored logger data.
class StoredChannelSource final : public ChannelSource {
 public:
  explicit StoredChannelSource(const ReportContext& context) : context_(context) {}
  ChannelSeries Period(const ReportSite& site, int channel) override {
    return GetChannelPeriod(context_, site, channel);
  }
  std::optional<float> LastValue(const ReportSite& site, int channel) override {
    return GetChannelLastValue(context_, site, channel);
  }
  std::optional<DayRange> ReportDays() const override {
    return DayRange{context_.startDate, context_.endDate};
  }
  ChannelSeries PeriodFrom(const ReportSite& site, int channel, std::int64_t firstDay) override {
    return GetChannelPeriodFrom(context_, site, channel, firstDay);
  }
  // The engine keeps no state between calls but the context's caches, which are shared safely.
  int ConcurrentCalls() const override { return std::max(context_.threads, context_.ioThreads); }
  int ComputingCalls() const override { return context_.threads; }

 private:
  const ReportContext& context_;
};

}  // namespace tallorex
