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

// The days of a report: 00:00 of its first day and how many days it covers.
struct ReportDays {
  std::int64_t firstDay = 0;
  int count = 0;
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
  // How many calls may run at once on different threads; 1: only one at a time.
  virtual int ConcurrentCalls() const { return 1; }
  // How many of those may compute at once; the others wait for files meanwhile (a file server
  // answers slowly, but many requests at once).
  virtual int ComputingCalls() const { return ConcurrentCalls(); }
  // The days Period covers; none for a source that only hands out series, whose layouts then
  // take the days a series spans.
  virtual std::optional<ReportDays> Days() const { return std::nullopt; }
};

}  // namespace tallorex
