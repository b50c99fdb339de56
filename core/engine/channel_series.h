// What the report engine delivers for one channel of one site over a period, and the interface
// through which the report layouts ask for it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/base/result.h"

namespace tallorex {

struct ReportSite;

// Flag word bits of a delivered sample.
inline constexpr std::uint16_t kSampleMissing = 0x0001;      // no usable reading
inline constexpr std::uint16_t kSampleSecondStatus = 0x0002;  // inside a second-kind status run
inline constexpr std::uint16_t kSampleUsableMask = 0x0003;    // a sample qualifies when flags & mask == 0

// Whether a sample with this flag word is a reading that counts for averages and last readings.
constexpr bool ReadingCounts(std::uint16_t flags) { return (flags & kSampleUsableMask) == 0; }

// Why a series holds no values.
enum class MissingReason {
  kNone,               // it holds values
  kNoFlowChannel,      // the site has no channel of the kind the report asks for
  kNoDataSetInPeriod,  // no downloaded set of the channel reaches into the period
  kSetFailedChecks,    // the sets that would have reached into it are damaged or cut short
  kFileUnreadable,     // a file of the site could not be read
};

// Converted readings on one time grid: sample i stands at start + i * interval. An empty
// series means "no values"; it is never confused with a series holding data.
struct ChannelSeries {
  std::int64_t start = 0;     // suite seconds of the first delivered sample
  std::int64_t interval = 0;  // seconds
  std::vector<float> values;
  std::vector<std::uint16_t> flags;  // one word per value
  // kNone when there are values; otherwise why not.
  MissingReason missingReason = MissingReason::kNone;
  // The file and its cause with kFileUnreadable; the set and what it failed with
  // kSetFailedChecks.
  std::optional<Failure> missing = std::nullopt;

  bool empty() const { return values.empty(); }
  std::size_t count() const { return values.size(); }
};

// The days of a report: 00:00 of the first and of the last day.
struct DayRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Source of channel data for the report layouts. The report engine implements it over the
// stored logger data; tests implement it over tables.
class ChannelSource {
 public:
  virtual ~ChannelSource() = default;
  // Readings of channel 0..15 of a site over every day of the report's date range.
  virtual ChannelSeries Period(const ReportSite& site, int channel) = 0;
  // The latest reading of the end date that counts (ReadingCounts); nothing when the day has
  // none, so a missing position is never shown as a reading of zero or of the fill value.
  virtual std::optional<float> LastValue(const ReportSite& site, int channel) = 0;
  // The first and last day of the report's date range (00:00 of each); none when the source
  // was made without one.
  virtual std::optional<DayRange> ReportDays() const { return std::nullopt; }
  // Readings of a channel over the days from `firstDay` (00:00) to the report's last day, for a
  // report that needs days before its own (the evening a night over midnight begins on). A
  // source that can read only the report's own days delivers those: the positions before them
  // then count as positions without a reading.
  virtual ChannelSeries PeriodFrom(const ReportSite& site, int channel, std::int64_t firstDay) {
    (void)firstDay;
    return Period(site, channel);
  }
  // How many calls may run at once on different threads; 1: only one at a time.
  virtual int ConcurrentCalls() const { return 1; }
  // How many of those may compute at once; the others wait for files meanwhile (a file server
  // answers slowly, but many requests at once).
  virtual int ComputingCalls() const { return ConcurrentCalls(); }
};

}  // namespace tallorex
