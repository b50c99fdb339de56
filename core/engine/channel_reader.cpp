// The report engine: period resolution, set headers, sample collection, gap substitution and
// resampling.
#include "core/engine/channel_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "core/base/calendar.h"
#include "core/datastore/block_loops.h"
#include "core/datastore/data_availability.h"
#include "core/datastore/file_image_cache.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/logger_data_files.h"
#include "core/datastore/tagged_record_file.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_caches.h"
#include "core/engine/site_list.h"
#include "core/platform/file_access.h"
#include "core/platform/file_system.h"

namespace tallorex {
namespace {

// Room for a set's values on their way to the grid, grown without zero-filling.
using ScratchFloats = UninitialisedArray<float>;

constexpr std::array<std::pair<char, std::uint16_t>, 4> kFamilies = {
    {{'A', 1}, {'M', 2}, {'U', 4}, {'I', 8}}};

// Header records of a set.
constexpr std::uint8_t kTagA = 'A';
constexpr std::uint8_t kTagB = 'B';
constexpr std::uint8_t kTagC = 'C';
constexpr std::uint8_t kFirstSampleA = 16;   // 'A'/16, families with prefix A, S, a, s
constexpr std::uint8_t kFirstSampleB = 0;    // 'B'/0, the other families
constexpr std::uint8_t kInputType = 199;     // 'A'/199
constexpr std::uint8_t kSampleCount = 0;     // 'A'/0
constexpr std::uint8_t kInterval = 31;       // 'A'/31
constexpr std::uint8_t kConversion = 1;      // 'C'/1
constexpr std::uint8_t kSettingsTag = 6;     // 6/128
constexpr std::uint8_t kSettingsNumber = 128;
constexpr std::uint8_t kDataType = 64;  // 'A'/64
constexpr std::size_t kSettingsRecordSize = 32;
constexpr std::size_t kSettingsNumberOffset = 30;

char PrefixLetter(const std::string& name) {
  return name.size() >= 12 ? name[name.size() - 12] : '\0';
}

// Integer elements element(i) into raw, exactly. Through a block of the function's own, which
// the compiler converts on vector registers at -O2; a loop writing straight into `raw`, which
// might overlap the elements, it converts one at a time.
template <typename Element>
void IntegersToDoubles(Element element, std::span<double> raw) {
  constexpr std::size_t kBlock = 16;
  const std::size_t n = raw.size();
  std::size_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    std::array<std::int32_t, kBlock> block;
    for (std::size_t k = 0; k < kBlock; ++k) block[k] = element(i + k);
    for (std::size_t k = 0; k < kBlock; ++k) raw[i + k] = block[k];
  }
  for (; i < n; ++i) raw[i] = element(i);
}

// The elements of a data buffer as signed integers or floats, one loop per element type.
void ReadRawElements(const std::uint8_t* p, SampleElement element, std::span<double> raw) {
  const std::size_t n = raw.size();
  switch (element) {
    case SampleElement::kInt16:
      IntegersToDoubles([p](std::size_t i) { return ReadI16LE(p + 2 * i); }, raw);
      return;
    case SampleElement::kInt32:
      IntegersToDoubles([p](std::size_t i) { return ReadI32LE(p + 4 * i); }, raw);
      return;
    case SampleElement::kFloat32:
      for (std::size_t i = 0; i < n; ++i) raw[i] = ReadF32LE(p + 4 * i);
      return;
  }
}

// The same elements straight as engineering values on the set's own interval, each as it
// comes out of the element -> double -> float steps: a 16-bit integer is exact in both, a
// 32-bit one is rounded once either way, and floats pass through unconverted.
void EngineeringFromElements(const std::uint8_t* p, SampleElement element,
                             const SampleConverter& convert, std::span<float> out) {
  const std::size_t n = out.size();
  switch (element) {
    case SampleElement::kInt16:
      convert.ConvertEach(n, [p](std::size_t i) { return ReadI16LE(p + 2 * i); }, out.data());
      return;
    case SampleElement::kInt32:
      convert.ConvertEach(n, [p](std::size_t i) { return ReadI32LE(p + 4 * i); }, out.data());
      return;
    case SampleElement::kFloat32:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(static_cast<double>(ReadF32LE(p + 4 * i)));
      return;
  }
}

void AddGapPeriod(std::vector<GapPeriod>& periods, const GapPeriod& period) {
  if (std::find(periods.begin(), periods.end(), period) == periods.end()) periods.push_back(period);
}

}  // namespace

bool SpansOverlap(SuiteTime a0, SuiteTime a1, SuiteTime b0, SuiteTime b1) {
  return (a0 <= b0 && a1 >= b1) || (a0 >= b0 && a1 <= b1) || (a0 < b0 && b0 < a1 && a1 < b1) ||
         (a0 > b0 && a1 > b1 && a0 < b1);
}

SuiteTime AlignToGrid(SuiteTime t, SuiteTime b, std::int64_t e) {
  if (e <= 0 || b <= 0) return t;
  if (t > b) {
    std::int64_t r = (t - b) % e;
    SuiteTime aligned = b + e * ((t - b) / e);
    return r > e / 2 ? aligned + e : aligned;
  }
  if (t < b) {
    std::int64_t r = (b - t) % e;
    SuiteTime aligned = b - e * ((b - t) / e);
    return r > e / 2 ? aligned - e : aligned;
  }
  return t;
}

namespace {

// The site's directory after what `path` holds, so that a caller building a file name in it
// makes no string of the directory first.
void AppendSiteDataPath(std::string& path, const ReportContext& context,
                        const std::string& siteName) {
  // The first part of the identifier, right-aligned in a field of seven filled with '_'.
  constexpr std::size_t kFieldWidth = 7;
  const auto width = static_cast<std::size_t>(
      std::clamp(context.firstPartLength, 0, static_cast<int>(kFieldWidth)));
  const std::size_t n = std::min(siteName.size(), width);
  std::array<char, kFieldWidth> field;
  field.fill('_');
  for (std::size_t i = 0; i < n; ++i) field[width - n + i] = siteName[i];
  path += context.dataDirectory;
  path += "/R";
  path.append(field.data(), field.size());
  path += "/R";
  path += siteName;
}

// Room for the directory, a separator and a file name of the set's twelve characters.
std::size_t SetFileNameLength(const ReportContext& context, const std::string& siteName) {
  return context.dataDirectory.size() + 11 + siteName.size() + 1 +
         logger_data::kNameSuffixLength;
}

}  // namespace

std::string SiteDataPath(const ReportContext& context, const std::string& siteName) {
  std::string path;
  path.reserve(SetFileNameLength(context, siteName));
  AppendSiteDataPath(path, context, siteName);
  return path;
}

int FindLatestSet(const ReportContext& context, const std::string& siteName, int channel,
                  char family, std::string& headerName) {
  // "F????001.CCH": the first part of every set of the family with the channel's header
  // extension, any channel's for a channel number with the high bit set.
  std::string tail = "?????001.??H";
  tail[0] = family;
  if (!(channel & 0x80)) {
    const int extension = (channel + 1) % 100;
    if (extension >= 0) {
      tail[9] = static_cast<char>('0' + extension / 10);
      tail[10] = static_cast<char>('0' + extension % 10);
    } else {
      // A channel number below -128 names no channel; spelled as it always was.
      tail.replace(9, 2, std::to_string(extension));
    }
  }
  headerName.clear();
  headerName.reserve(SetFileNameLength(context, siteName));
  AppendSiteDataPath(headerName, context, siteName);
  headerName += '/';
  headerName += tail;
  int best = -1;
  platform::ForEachFileName(headerName,
                            [&](std::string_view name) { best = std::max(best, ParseSetNumber(name)); });
  if (best >= 0) headerName = WithSetNumber(std::move(headerName), best);
  return best;
}

namespace {

// Resample's work into `out`, whose room a caller reading many sets keeps from one to the next
// (a std::vector or an UninitialisedArray of floats: each element is written).
//
// Output i stands for the time U = (i + 1) x e - K from the first element, and is the mean of
// the set's piecewise linear signal at the times its window ends on (or the signal at U
// itself when e divides K). The signal at a time u = q x K + r, with q = u / K rounded toward
// zero (so a time before the first element, within one interval, extrapolates from the first
// two), is element q where r is 0, else interpolated towards element q + 1; 0 past the elements.
// Where one interval divides the other, q and r follow from i without a division per value.
template <typename FloatVector>
void ResampleInto(std::span<const double> x, std::int64_t K, std::int64_t e, FloatVector& out) {
  const auto n = static_cast<std::int64_t>(x.size());
  out.clear();
  if (n == 0 || K <= 0) return;
  if (e <= 0) e = K;
  const std::int64_t m = K * (n - 1) / e + 1;
  // The signal at q x K + r, for 0 <= |r| < K and r of the sign of the time.
  auto signalAt = [&](std::int64_t q, std::int64_t r) -> double {
    if (q < 0 || q >= n) return 0.0;
    auto xq = x[static_cast<std::size_t>(q)];
    if (r == 0) return xq;
    if (q < n - 1)
      return xq + (static_cast<double>(r) / static_cast<double>(K)) *
                      (x[static_cast<std::size_t>(q + 1)] - xq);
    return 0.0;
  };
  out.resize(static_cast<std::size_t>(m));
  if (e > K && e % K == 0) {
    // Means of e / K elements: the window of output i ends on element (i + 1) x e / K - 1 and
    // takes the elements before it, latest first.
    const std::int64_t steps = e / K;
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int64_t last = (i + 1) * steps - 1;
      double sum = 0;
      for (std::int64_t s = 0; s < steps; ++s) sum += signalAt(last - s, 0);
      out[static_cast<std::size_t>(i)] = static_cast<float>(sum / static_cast<double>(steps));
    }
  } else if (e <= K && K % e == 0) {
    // K / e outputs per element: U = j x e with j = i + 1 - K / e, so q = j / (K / e) and r is
    // e times the remainder. The first outputs stand before the first element (j < 0): q is 0
    // and the remainder j itself, as the division rounding toward zero gives.
    const std::int64_t perElement = K / e;
    std::int64_t q = 0;
    std::int64_t remainder = 1 - perElement;
    for (std::int64_t i = 0; i < m; ++i) {
      out[static_cast<std::size_t>(i)] = static_cast<float>(signalAt(q, remainder * e));
      if (++remainder == perElement) {
        remainder = 0;
        ++q;
      }
    }
  } else {
    // The mean of the e one-second values ending at U.
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int64_t U = (i + 1) * e - K;
      double sum = 0;
      for (std::int64_t s = 0; s < e; ++s) {
        const std::int64_t u = U - s;
        const std::int64_t q = u / K;
        sum += signalAt(q, u - q * K);
      }
      out[static_cast<std::size_t>(i)] = static_cast<float>(sum / static_cast<double>(e));
    }
  }
}

}  // namespace

std::vector<float> Resample(const std::vector<double>& x, std::int64_t K, std::int64_t e) {
  std::vector<float> out;
  ResampleInto(x, K, e, out);
  return out;
}

PositionSpan PositionsWithin(SuiteTime start, SuiteTime end, SuiteTime gridStart,
                             std::int64_t interval) {
  // The first position at or after a time: a quotient rounded up, for times before the grid's
  // start as well (integer division rounds toward zero).
  auto firstAtOrAfter = [&](SuiteTime t) {
    const std::int64_t offset = t - gridStart;
    return offset / interval + (offset % interval > 0 ? 1 : 0);
  };
  return PositionSpan{firstAtOrAfter(start), firstAtOrAfter(end)};
}

namespace {

ReadOutcome Unreadable(const FileError& error, const std::string& path) {
  return ReadOutcome{MissingReason::kFileUnreadable, Failure{error.cause(), path, error.what()}};
}

ReadOutcome FailedCheck(const std::string& path, const char* what) {
  return ReadOutcome{MissingReason::kSetFailedChecks, Failure{0, path, what}};
}

ReadOutcome NotInPeriod() { return ReadOutcome{MissingReason::kNoDataSetInPeriod, std::nullopt}; }

// A header that gives no records: a set number the site never had (which is no reason for
// anything), or a file that is there but damaged.
ReadOutcome UnusableHeader(const std::string& headerName) {
  platform::DirEntry entry;
  if (!platform::StatPath(headerName, entry)) return NotInPeriod();
  return FailedCheck(headerName, "the header file is damaged");
}

// Which reason tells the user most when several sets gave none.
int Weight(MissingReason reason) {
  switch (reason) {
    case MissingReason::kFileUnreadable:
      return 3;
    case MissingReason::kSetFailedChecks:
      return 2;
    case MissingReason::kNoDataSetInPeriod:
      return 1;
    case MissingReason::kNone:
    case MissingReason::kNoFlowChannel:
      break;
  }
  return 0;
}

// Where a set's elements fall on the positions of a period.
struct SetPlacement {
  bool overlaps = false;          // the set's span, aligned to the grid, overlaps the period
  std::int64_t firstElement = 0;  // of the data file, the first one read
  std::int64_t elements = 0;      // read from there; none when 0 or less
  SuiteTime firstTime = 0;        // of the first element read, on the period's grid
};

SetPlacement PlaceSet(const ChannelHeader& header, const SamplePeriod& period) {
  const std::int64_t setInterval = header.interval;
  const SuiteTime alignedFirst = AlignToGrid(header.first, period.start, period.interval);
  const SuiteTime alignedEnd = AlignToGrid(header.end, period.start, period.interval);
  SetPlacement placement;
  placement.overlaps = SpansOverlap(alignedFirst, alignedEnd, period.start, period.last);
  const std::int64_t beforePeriod =
      alignedFirst < period.start ? (period.start - alignedFirst) / setInterval : 0;
  placement.firstElement = beforePeriod + header.skip;
  placement.firstTime = alignedFirst + beforePeriod * setInterval;
  const std::int64_t elementsInSet = (header.end - header.first) / setInterval + 1;
  const SuiteTime lastTime = std::min(alignedEnd, period.last);
  placement.elements =
      std::min((lastTime - placement.firstTime) / setInterval + 1, elementsInSet);
  return placement;
}

// A set's raw elements of another interval than the period's, resampled to the period's, as
// engineering values into `engineering`: resampled values are converted whatever the data type.
void ResampledEngineeringValues(std::span<const double> raw, const ChannelHeader& header,
                                const ConversionRecord& conversion,
                                const ConversionFactors& factors, std::int64_t periodInterval,
                                ScratchFloats& engineering) {
  const SampleConverter convert(factors, conversion);
  ResampleInto(raw, header.interval, periodInterval, engineering);
  // In place: ConvertEach takes each block of values before it writes their results.
  const float* resampled = engineering.data();
  convert.ConvertEach(engineering.size(), [resampled](std::size_t i) { return resampled[i]; },
                      engineering.data());
}

// Flag bits of a position that still lacks a reading (kFlagUnfilled has them all).
constexpr std::uint16_t kLackingReading = kSampleMissing | kSampleSecondStatus | kFlagUnfilled;

}  // namespace

// The positions of a period and what the sets have put in them so far.
struct ChannelReader::PositionGrid {
  // Nothing is marked here: positions between firstReached and reachedEnd are written as sets
  // are put (a reading, a run's kind, or kFlagUnfilled where a set's placement leaves a stretch
  // between the reached ones and its own), and FillUnreached writes the others. Every position
  // outside keeps the zeros the vectors start with, so the flag word of a reading is there
  // already when a set fills it. The grid's vectors become the series' own when the first
  // position was reached, so no copy is made of them.
  explicit PositionGrid(const SamplePeriod& of) : period(of), lacking(of.positions()) {
    const auto positions = static_cast<std::size_t>(lacking);
    samples.values.resize(positions);
    samples.flags.resize(positions);
    samples.firstReached = lacking;
  }

  // The positions a set's `count` values take when the first stands at `firstTime`, cut at the
  // period's end.
  PositionSpan SpanOf(SuiteTime firstTime, std::size_t count) const;
  // Puts a set's values, the first at `firstTime`, into the positions that still lack a
  // reading; a position inside one of the set's status runs takes the run's kind instead.
  void Put(std::span<const float> values, SuiteTime firstTime,
           const std::vector<GapPeriod>& statusRuns);
  // The grid's own values over `span` when no set has reached any of its positions: a set
  // without status runs writes its values there itself and then calls PutWritten, sparing a
  // buffer of its own. Empty when some position of the span was reached.
  std::span<float> UnreachedRoom(const PositionSpan& span);
  void PutWritten(const PositionSpan& span);
  // Positions no set reached are missing; a missing position or one in a second-kind run takes
  // the fill value, or with fill mode 0 the next later reading (0 after the last).
  void FillUnreached();

  const SamplePeriod& period;
  CollectedSamples samples;
  // Positions whose flag word lacks a reading (kLackingReading): all at first; a position
  // leaves the count when a reading fills it, and none ever comes back.
  std::int64_t lacking;
  // Of the last set placed in the period; mode 1, value 0 until a set's settings are read.
  FillSettings fill;
  std::optional<std::uint16_t> fillSettingsNumber;

 private:
  // Positions from samples.firstReached up to reachedEnd are those some set may have reached;
  // their flag words tell what they hold. Every position outside lacks a reading, whatever its
  // flag word (0) says. Sets mostly cover times the sets before them did not, so most of their
  // values go where nothing needs testing.
  bool reachedAny() const { return samples.firstReached < reachedEnd; }
  std::int64_t reachedEnd = 0;
  // The positions of a set's status runs, in room kept from one set to the next.
  std::vector<PositionSpan> runSpans_;

  // Before a set's positions [first, end) join the reached ones: positions left between them
  // and the reached ones are marked unfilled.
  void MarkUnfilledAround(std::int64_t first, std::int64_t end);
  void MarkUnfilled(std::int64_t from, std::int64_t to);
  // The same for the positions of [from, to) outside the reached ones, before a status run's
  // kind is marked on them.
  void MarkUnfilledUnreached(std::int64_t from, std::int64_t to);
  // ... and after: the reached positions take in the set's.
  void Reach(std::int64_t first, std::int64_t end);
  // Positions [from, to) that lack a reading take the set's values, whose first stands at
  // position `first`.
  void Fill(std::span<const float> values, std::int64_t first, std::int64_t from,
            std::int64_t to);
  // The same for positions no set has reached, so that each of them lacks a reading.
  void FillUnreachedPositions(std::span<const float> values, std::int64_t first,
                              std::int64_t from, std::int64_t to);
  // The same for positions a set may have reached, each of them tested.
  void FillReachedPositions(std::span<const float> values, std::int64_t first, std::int64_t from,
                            std::int64_t to);
  // Positions [from, to) that lack a reading are marked with a status run's kind.
  void Mark(std::int64_t from, std::int64_t to, int kind);
};

PositionSpan ChannelReader::PositionGrid::SpanOf(SuiteTime firstTime, std::size_t count) const {
  const auto positions = static_cast<std::int64_t>(samples.values.size());
  const std::int64_t first = std::max<std::int64_t>((firstTime - period.start) / period.interval, 0);
  return PositionSpan{first, std::min(first + static_cast<std::int64_t>(count), positions)};
}

void ChannelReader::PositionGrid::MarkUnfilled(std::int64_t from, std::int64_t to) {
  if (from < to)
    std::fill(samples.flags.begin() + from, samples.flags.begin() + to, kFlagUnfilled);
}

void ChannelReader::PositionGrid::MarkUnfilledAround(std::int64_t first, std::int64_t end) {
  if (!reachedAny()) return;
  MarkUnfilled(end, samples.firstReached);
  MarkUnfilled(reachedEnd, first);
}

void ChannelReader::PositionGrid::MarkUnfilledUnreached(std::int64_t from, std::int64_t to) {
  if (!reachedAny()) {
    MarkUnfilled(from, to);
    return;
  }
  MarkUnfilled(from, std::min(to, samples.firstReached));
  MarkUnfilled(std::max(from, reachedEnd), to);
}

void ChannelReader::PositionGrid::Reach(std::int64_t first, std::int64_t end) {
  reachedEnd = std::max(reachedEnd, end);
  samples.firstReached = std::min(samples.firstReached, first);
}

void ChannelReader::PositionGrid::Fill(std::span<const float> values, std::int64_t first,
                                       std::int64_t from, std::int64_t to) {
  if (!reachedAny()) {
    FillUnreachedPositions(values, first, from, to);
    return;
  }
  const std::int64_t reachedFrom = std::clamp(samples.firstReached, from, to);
  const std::int64_t reachedTo = std::clamp(reachedEnd, from, to);
  FillUnreachedPositions(values, first, from, reachedFrom);
  FillReachedPositions(values, first, reachedFrom, reachedTo);
  FillUnreachedPositions(values, first, reachedTo, to);
}

void ChannelReader::PositionGrid::FillUnreachedPositions(std::span<const float> values,
                                                         std::int64_t first, std::int64_t from,
                                                         std::int64_t to) {
  if (from >= to) return;
  // Their flag words are a reading's already.
  std::copy(values.begin() + (from - first), values.begin() + (to - first),
            samples.values.begin() + from);
  lacking -= to - from;
}

void ChannelReader::PositionGrid::FillReachedPositions(std::span<const float> values,
                                                       std::int64_t first, std::int64_t from,
                                                       std::int64_t to) {
  std::uint16_t* flag = samples.flags.data();
  float* value = samples.values.data();
  for (std::int64_t j = from; j < to; ++j) {
    if ((flag[j] & kLackingReading) == 0) continue;
    flag[j] = 0;
    --lacking;
    value[j] = values[static_cast<std::size_t>(j - first)];
  }
}

void ChannelReader::PositionGrid::Mark(std::int64_t from, std::int64_t to, int kind) {
  std::uint16_t* flag = samples.flags.data();
  for (std::int64_t j = from; j < to; ++j) {
    if ((flag[j] & kLackingReading) == 0) continue;
    flag[j] = flag[j] == kFlagUnfilled ? static_cast<std::uint16_t>(kind)
                                       : static_cast<std::uint16_t>(flag[j] | kind);
  }
}

std::span<float> ChannelReader::PositionGrid::UnreachedRoom(const PositionSpan& span) {
  if (span.first >= span.end) return {};
  if (reachedAny() && span.end > samples.firstReached && span.first < reachedEnd) return {};
  return std::span<float>(samples.values.data() + span.first,
                          static_cast<std::size_t>(span.end - span.first));
}

void ChannelReader::PositionGrid::PutWritten(const PositionSpan& span) {
  MarkUnfilledAround(span.first, span.end);
  lacking -= span.end - span.first;  // their flag words are a reading's already
  Reach(span.first, span.end);
}

void ChannelReader::PositionGrid::Put(std::span<const float> values, SuiteTime firstTime,
                                      const std::vector<GapPeriod>& statusRuns) {
  const auto [first, end] = SpanOf(firstTime, values.size());
  if (first < end) {
    MarkUnfilledAround(first, end);
    if (statusRuns.empty()) {
      Fill(values, first, first, end);
    } else {
      // A run's positions that lack a reading take its kind and go on lacking one, so the runs
      // can be marked one after the other (those no set reached marked unfilled first, all of
      // them before any run's kind); the positions outside every run are filled after.
      std::vector<PositionSpan>& inRuns = runSpans_;
      inRuns.clear();
      for (const GapPeriod& run : statusRuns) {
        PositionSpan span = PositionsWithin(run.start, run.end, period.start, period.interval);
        span.first = std::max(span.first, first);
        span.end = std::min(span.end, end);
        inRuns.push_back(span);
        if (span.first < span.end) MarkUnfilledUnreached(span.first, span.end);
      }
      for (std::size_t i = 0; i < inRuns.size(); ++i)
        if (inRuns[i].first < inRuns[i].end)
          Mark(inRuns[i].first, inRuns[i].end, statusRuns[i].kind);
      std::erase_if(inRuns, [](const PositionSpan& span) { return span.first >= span.end; });
      std::sort(inRuns.begin(), inRuns.end(),
                [](const PositionSpan& a, const PositionSpan& b) { return a.first < b.first; });
      std::int64_t from = first;
      for (const PositionSpan& span : inRuns) {
        if (span.first > from) Fill(values, first, from, span.first);
        from = std::max(from, span.end);
      }
      if (from < end) Fill(values, first, from, end);
    }
    Reach(first, end);
  }
  samples.firstReached = std::min(samples.firstReached, first);
}

void ChannelReader::PositionGrid::FillUnreached() {
  auto& values = samples.values;
  auto& flags = samples.flags;
  const auto positions = static_cast<std::int64_t>(values.size());
  // Where no set reached, every position is missing; `later` runs from the end backwards, as
  // fill mode 0 takes it.
  const std::int64_t reachedFrom = reachedAny() ? samples.firstReached : positions;
  const std::int64_t reachedTo = reachedAny() ? reachedEnd : positions;
  auto missingFrom = [&](std::int64_t from, std::int64_t to, float value) {
    std::fill(flags.begin() + from, flags.begin() + to, kSampleMissing);
    std::fill(values.begin() + from, values.begin() + to, value);
  };
  // After the last position there is no reading: 0, and so it is where the last position lacks
  // one (nothing ever wrote its value).
  const bool lastHoldsReading =
      reachedTo == positions && (flags.back() & kLackingReading) == 0;
  float later = lastHoldsReading ? values.back() : 0.0f;
  missingFrom(reachedTo, positions, fill.mode == 1 ? fill.value : later);
  // Every position lacking a reading outside the reached ones: none inside needs a value.
  if (lacking == positions - (reachedTo - reachedFrom)) {
    if (reachedFrom < reachedTo) later = values[static_cast<std::size_t>(reachedFrom)];
  } else {
    // A position needs a value when missing or in a second-kind run; one never filled counts as
    // missing (its flag has every bit set). A block of readings only is left as it is, and its
    // first reading is the later one for the positions before it.
    constexpr std::uint16_t kNeedsValue = kSampleMissing | kSampleSecondStatus;
    constexpr std::size_t kBlock = 64;
    const auto first = static_cast<std::size_t>(reachedFrom);
    for (auto j = static_cast<std::size_t>(reachedTo); j > first;) {
      const std::size_t blockStart = j - std::min(kBlock, j - first);
      if (j - blockStart == kBlock &&
          !AnyWordHasBits<kBlock>(flags.data() + blockStart, kNeedsValue)) {
        later = values[blockStart];
        j = blockStart;
        continue;
      }
      for (std::size_t k = j; k-- > blockStart;) {
        std::uint16_t& flag = flags[k];
        if (flag == kFlagUnfilled) flag = kSampleMissing;
        if (flag & kNeedsValue)
          values[k] = fill.mode == 1 ? fill.value : later;
        else
          later = values[k];
      }
      j = blockStart;
    }
  }
  missingFrom(0, reachedFrom, fill.mode == 1 ? fill.value : later);
}

ChannelReader::ChannelReader(const ReportContext& context, FileImageCache* files)
    : context_(context), files_(files) {
  for (auto [letter, bit] : kFamilies)
    if (context.familyMask & bit) families_ += letter;
}

ChannelReader::~ChannelReader() = default;

int ChannelReader::LatestSet(const std::string& siteName, int channel, char family,
                             std::string& headerName) {
  // Within a call the site's directory stays as first listed, so each family is searched once.
  auto found = std::find_if(latestSets_.begin(), latestSets_.end(), [&](const LatestSetFound& f) {
    return f.channel == channel && f.family == family && f.site == siteName;
  });
  if (found == latestSets_.end()) {
    LatestSetFound added{siteName, channel, family, -1, {}};
    added.set = FindLatestSet(context_, siteName, channel, family, added.headerName);
    if (latestSets_.empty()) latestSets_.reserve(std::max<std::size_t>(families_.size(), 1));
    latestSets_.push_back(std::move(added));
    found = latestSets_.end() - 1;
  }
  // Into the caller's room, which it keeps from one family to the next.
  headerName.assign(found->headerName);
  return found->set;
}

namespace {

// Whether `availability` was built from a file of the set `fileName` names. It keeps the set's
// header file name, which is `fileName` with the header's kind letter, and a file of any kind
// gives the same availability.
bool BuiltForSet(const DataAvailability& availability, const std::string& fileName) {
  const std::string& header = availability.headerFileName();
  if (header.size() != fileName.size()) return false;
  return fileName.empty() || header.compare(0, header.size() - 1, fileName, 0,
                                            fileName.size() - 1) == 0;
}

}  // namespace

std::shared_ptr<const DataAvailability> ChannelReader::Availability(const std::string& headerName) {
  if (!files_) return std::make_shared<const DataAvailability>(headerName);
  for (const std::shared_ptr<const DataAvailability>& availability : availability_)
    if (BuiltForSet(*availability, headerName)) return availability;
  auto built = std::make_shared<const DataAvailability>(headerName, files_);
  // A call reads a few sets: room for as many as it mostly reads, taken once.
  if (availability_.empty()) availability_.reserve(4);
  availability_.push_back(built);
  return built;
}

const std::string& ChannelReader::DataFileName(const std::string& headerName) {
  // WithKindLetter in room the reader keeps.
  dataName_.assign(headerName);
  if (!dataName_.empty()) dataName_.back() = logger_data::kDataKind;
  return dataName_;
}

void ChannelReader::Note(ReadOutcome outcome) {
  if (Weight(outcome.reason) > Weight(weightiest_.reason)) weightiest_ = std::move(outcome);
}

ReadOutcome ChannelReader::missing() const {
  return weightiest_.usable() ? NotInPeriod() : weightiest_;
}

ReadOutcome ChannelReader::ReadHeaderRecords(const std::string& headerName, ChannelHeader& h) {
  // The header starts afresh but for the room of its name, which a caller reading set after set
  // into the same header keeps.
  // (A name given as the header's own is taken along as it is.)
  std::string name = std::move(h.headerName);
  h = ChannelHeader{};
  if (&headerName != &h.headerName) name.assign(headerName);
  h.headerName = std::move(name);
  std::array<std::uint8_t, 6> firstA{}, firstB{};
  std::uint8_t inputType = 0;
  std::array<std::uint8_t, 4> count{};
  std::array<std::uint8_t, 3> interval{};
  std::array<std::uint8_t, conversion_layout::kRecordSize> conversion{};
  std::uint8_t dataType = 4;
  std::array<RecordDescriptor, 8> list = {{
      {kTagA, kFirstSampleA, firstA.data(), 6, 1},
      {kTagB, kFirstSampleB, firstB.data(), 6, 1},
      {kTagA, kInputType, &inputType, 1, 1},
      {kTagA, kSampleCount, count.data(), 4, 1},
      {kTagA, kInterval, interval.data(), 3, 1},
      {kTagC, kConversion, conversion.data(), static_cast<std::int32_t>(conversion.size()), 1},
      {kSettingsTag, kSettingsNumber, h.settingsRecord.data(),
       static_cast<std::int32_t>(kSettingsRecordSize), 1},
      {kTagA, kDataType, &dataType, 1, 1},
  }};
  int read = -1;
  try {
    if (!files_) {
      read = TaggedRecordFile::ReadRecords(headerName, list);
    } else if (const std::optional<ByteSpan> image = files_->Load(headerName)) {
      read = TaggedRecordFile::ReadRecords(*image, list);
    }
  } catch (const FileError& error) {
    return Unreadable(error, headerName);
  }
  if (read != 0) return UnusableHeader(headerName);
  const char prefix = PrefixLetter(headerName);
  const bool familyA = prefix == 'A' || prefix == 'S' || prefix == 'a' || prefix == 's';
  // A record shorter than its buffer fills the buffer's start over the zeros below it and is
  // there like any other: older download programs wrote some records short, and reading them as
  // absent would put the input type's default conversion on every figure of the set.
  const RecordDescriptor& first = familyA ? list[0] : list[1];
  if (first.bytesRead <= 0) return FailedCheck(headerName, "the header has no first sample time");
  if (list[4].bytesRead <= 0) return FailedCheck(headerName, "the header has no sample interval");
  h.interval = (static_cast<std::int64_t>(interval[2]) * 60 + interval[1]) * 60 + interval[0];
  if (h.interval <= 0) return FailedCheck(headerName, "the header's sample interval is zero");

  h.inputType = list[2].bytesRead > 0 ? inputType : 0;
  if (list[5].bytesRead > 0) {
    h.conversion = *ConversionRecord::Parse(conversion);
  } else {
    h.conversion = DefaultConversionForInputType(h.inputType);
  }
  NormaliseConversion(h.conversion);
  h.settingsNumber = ReadU16LE(h.settingsRecord.data() + kSettingsNumberOffset);
  h.dataTypeCode = dataType;

  h.countRecorded = list[3].bytesRead > 0;
  h.count = h.countRecorded ? ReadU32LE(count.data()) : 0;
  h.first = PackedToTime(DecodePackedDateTime(familyA ? firstA.data() : firstB.data()));
  h.end = h.first + h.interval * h.count;
  return {};
}

namespace {

// Whether a set's span as its header records give it overlaps the period on its positions.
bool RecordedSpanInPeriod(SuiteTime first, SuiteTime end, const SamplePeriod& period) {
  return SpansOverlap(AlignToGrid(first, period.start, period.interval),
                      AlignToGrid(end, period.start, period.interval), period.start, period.last);
}

}  // namespace

ReadOutcome ChannelReader::CompleteHeader(const std::string& headerName, ChannelHeader& h) {
  const std::string& dataName = DataFileName(headerName);
  try {
    const std::int64_t onDisk = ChannelByteCount(dataName, h.dataTypeCode, files_).value_or(0) /
                                DataTypeElementSize(h.dataTypeCode);
    if (h.countRecorded && onDisk != h.count) h.count = onDisk;
  } catch (const FileError& error) {
    return Unreadable(error, dataName);
  }
  h.end = h.first + h.interval * h.count;

  try {
    const std::shared_ptr<const DataAvailability> availability = Availability(headerName);
    for (const DataRun& run : availability->runs()) {
      if (run.firstTime != h.first) continue;
      h.first += static_cast<std::int64_t>(run.count) * h.interval;
      h.skip += run.count;
    }
  } catch (const FileError& error) {
    return Unreadable(error, headerName);
  }
  if (h.first >= 0 && h.end >= 0 && h.end >= h.first) return {};
  return FailedCheck(headerName, "the set's status marks more samples than it holds");
}

ReadOutcome ChannelReader::ReadChannelHeader(const std::string& headerName, ChannelHeader& h,
                                             const SamplePeriod* period) {
  if (ReadOutcome outcome = ReadHeaderRecords(headerName, h); !outcome) return outcome;
  if (period && !RecordedSpanInPeriod(h.first, h.end, *period)) return NotInPeriod();
  return CompleteHeader(headerName, h);
}

std::optional<SamplePeriod> ChannelReader::ResolvePeriod(const std::string& siteName, int channel,
                                                         SuiteTime firstDay, SuiteTime lastDay) {
  // The name and the header are rewritten for each set, in the same room.
  std::string& headerName = setName_;
  ChannelHeader header;
  for (char family : EnabledFamilies()) {
    const int newest = LatestSet(siteName, channel, family, headerName);
    for (int set = newest; set >= 1; --set) {
      headerName = WithSetNumber(std::move(headerName), set);
      ReadOutcome outcome = ReadHeaderRecords(headerName, header);
      const SuiteTime recordedFirst = header.first, recordedEnd = header.end;
      if (outcome) outcome = CompleteHeader(headerName, header);
      if (!outcome) {
        Note(std::move(outcome));
        continue;
      }
      // The days in the time of the set's logger.
      const std::int64_t offset = TimeOffsetShift(context_.timeOffsetCode, header.interval);
      const SuiteTime start = firstDay + offset;
      const SuiteTime end = lastDay + kSecondsPerDay + offset;
      if (SpansOverlap(header.first, header.end, start, end)) {
        // The collection begins with this set: with the files held for the call, reading its
        // header again would give the same.
        const std::int64_t interval = header.interval;
        if (files_) resolved_ = ResolvedSet{std::move(header), recordedFirst, recordedEnd};
        return SamplePeriod{start, end - interval, interval};
      }
    }
  }
  return std::nullopt;
}

FillSettings ChannelReader::ReadFillSettings(std::uint16_t settingsNumber) const {
  // A settings file that cannot be read counts as one without the record, as the suite's own
  // programs take it: fill mode 0, value 0. The series still holds its readings, so there is
  // nothing missing to tell.
  auto read = [&] {
    Result<FillSettings> settings = ReadFillSettingsFile(settingsNumber);
    return settings ? *settings : FillSettings{0, 0.0f};
  };
  if (context_.caches) return context_.caches->FillSettingsOf(settingsNumber, read);
  return read();
}

Status ChannelReader::LoggerRecordReadable(const std::string& siteName) const {
  if (context_.caches)
    return context_.caches->LoggerRecordReadable(*context_.loggerDatabase, siteName);
  return CheckLoggerRecord(*context_.loggerDatabase, siteName);
}

Result<FillSettings> ChannelReader::ReadFillSettingsFile(std::uint16_t settingsNumber) const {
  FillSettings fill{0, 0.0f};
  std::array<std::uint8_t, logger_data::kFillSettingsSize> record{};
  RecordDescriptor d(logger_data::kFillSettingsTag, logger_data::kFillSettingsNumber, record.data(),
                     static_cast<std::int32_t>(record.size()), 1);
  const std::string name = ChannelSettingsFileName(context_.systemFilesDirectory, settingsNumber);
  try {
    // A short record fills the start of the zeros the reset values stand for.
    if (TaggedRecordFile::ReadRecords(name, std::span(&d, 1)) == 0 && d.bytesRead > 0) {
      fill.mode = ReadU16LE(record.data() + logger_data::kFillModeOffset);
      fill.value = ReadF32LE(record.data() + logger_data::kFillValueOffset);
    }
  } catch (const FileError& error) {
    return Failure{error.cause(), name, error.what()};
  }
  return fill;
}

ChannelReader::SetStatusRuns ChannelReader::StatusRunsOf(const std::string& headerName,
                                                         SuiteTime v, std::int64_t K,
                                                         std::int64_t n) {
  SetStatusRuns found;
  StatusRunsInto(headerName, v, K, n, found);
  return found;
}

void ChannelReader::StatusRunsInto(const std::string& headerName, SuiteTime v, std::int64_t K,
                                   std::int64_t n, SetStatusRuns& found) {
  found.periods.clear();
  found.elements.clear();
  if (n == 0 || K <= 0) return;
  const std::shared_ptr<const DataAvailability> shared = Availability(headerName);
  const DataAvailability& availability = *shared;
  std::vector<DataRun>& secondKind = secondKindRuns_;
  RunsOfStatusBitsInto(availability.statusWords(), availability.startTime(),
                       availability.interval(), 2, secondKind);
  const SuiteTime w = v + K * n;
  auto add = [&](const std::vector<DataRun>& runs, int gapKind) {
    for (const DataRun& run : runs) {
      if (run.lastTime < v || run.firstTime > w) continue;
      SuiteTime f = std::max(run.firstTime, v);
      SuiteTime l = std::min(run.lastTime, w);
      AddGapPeriod(found.periods, GapPeriod{f, l + K, gapKind});
      std::int64_t s = std::max<std::int64_t>((f - v) / K, 0);
      std::int64_t e = std::clamp<std::int64_t>(s + (l - f) / K, 0, n - 1);
      if (s > e) continue;
      found.elements.push_back({s, e});
    }
  };
  add(availability.runs(), 1);
  add(secondKind, 2);
}

namespace {

// Replaces the elements of each of the runs, in their order, by the substitute, or with fill
// mode 0 by the run's last element as the runs before it left it. The elements are the raw
// ones, or their engineering values with the substitute's: each element converts on its own, so
// both give the same.
template <typename Value>
void SubstituteElements(std::span<Value> values, const std::vector<ElementRange>& runs,
                        std::uint16_t fillMode, Value substitute) {
  for (const ElementRange& run : runs) {
    const Value value = fillMode == 0 ? values[static_cast<std::size_t>(run.last)] : substitute;
    std::fill(values.begin() + run.first, values.begin() + run.last + 1, value);
  }
}

// The raw value standing for the fill value inside a status run.
double SubstituteOf(const FillSettings& fill, const ConversionFactors& factors, int kind,
                    std::uint8_t dataTypeCode) {
  return SampleElementOf(dataTypeCode) == SampleElement::kFloat32
             ? static_cast<double>(fill.value)
             : InvertSample(fill.value, factors.divisor, factors.offset, kind, dataTypeCode);
}

// The engineering value of the raw substitute, by the steps an element of the set takes to its
// own: narrowed to float, then converted unless the elements are floats already.
float EngineeringSubstitute(double substitute, SampleElement element,
                            const SampleConverter& convert) {
  const auto raw = static_cast<float>(substitute);
  return element == SampleElement::kFloat32 ? raw : convert(raw);
}

}  // namespace

void ChannelReader::SelectFillSettings(std::uint16_t settingsNumber, PositionGrid& grid) const {
  if (grid.fillSettingsNumber == settingsNumber) return;
  grid.fill = ReadFillSettings(settingsNumber);
  grid.fillSettingsNumber = settingsNumber;
}

ByteSpan ChannelReader::ReadSetElements(const std::string& headerName, const ChannelHeader& header,
                                        std::int64_t firstElement, std::int64_t count) {
  const int size = DataTypeElementSize(header.dataTypeCode);
  // Only the elements the read delivers are taken from the buffer, so the room kept from an
  // earlier set needs no clearing.
  UninitialisedArray<std::uint8_t>& buffer = scratch_.elementBytes;
  // Two words, held in the std::function itself rather than allocated.
  const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
  auto room = [&buffer, bytes]() -> std::span<std::uint8_t> {
    buffer.resize(bytes);
    return buffer;
  };
  const std::string& dataName = DataFileName(headerName);
  ByteSpan elements;
  try {
    // The call's images outlive its sets, so elements that lie together are taken in place.
    if (files_) {
      elements = ReadChannelRangeInPlace(dataName, header.dataTypeCode, size, firstElement, count,
                                         0, *files_, room);
    } else {
      const std::int64_t delivered = ReadChannelRange(dataName, header.dataTypeCode, room(), size,
                                                      firstElement, count, 0, nullptr);
      elements = ByteSpan(buffer.data(), static_cast<std::size_t>(delivered * size));
    }
  } catch (const FileError& error) {
    Note(Unreadable(error, dataName));
    return {};
  }
  // One element short is the set's last position, which a download may not have written yet.
  const auto delivered = static_cast<std::int64_t>(elements.size()) / size;
  if (delivered < 1 || delivered < count - 1) {
    Note(FailedCheck(dataName, "the data file holds fewer samples than its header counts"));
    return {};
  }
  return elements;
}

const ChannelHeader* ChannelReader::ReadSetHeader(const std::string& headerName,
                                                  const SamplePeriod& period) {
  ReadOutcome outcome;
  if (!resolved_ || resolved_->header.headerName != headerName) {
    outcome = ReadChannelHeader(headerName, setHeader_, &period);
    if (outcome) return &setHeader_;
  } else if (RecordedSpanInPeriod(resolved_->recordedFirst, resolved_->recordedEnd, period)) {
    return &resolved_->header;
  } else {
    outcome = NotInPeriod();
  }
  Note(std::move(outcome));
  return nullptr;
}

void ChannelReader::MergeSet(const std::string& headerName, PositionGrid& grid) {
  const SamplePeriod& period = grid.period;
  const ChannelHeader* const read = ReadSetHeader(headerName, period);
  if (!read) return;
  const ChannelHeader& header = *read;
  const SetPlacement placement = PlaceSet(header, period);
  if (!placement.overlaps) return;
  SelectFillSettings(header.settingsNumber, grid);
  if (placement.elements <= 0) return;
  const ByteSpan elementBytes =
      ReadSetElements(headerName, header, placement.firstElement, placement.elements);
  if (elementBytes.empty()) return;
  const auto delivered = static_cast<std::int64_t>(elementBytes.size()) /
                         DataTypeElementSize(header.dataTypeCode);
  ++setsRead_;

  ConversionRecord conversion = header.conversion;
  const ConversionFactors factors = ConversionParameters(conversion, context_.volumeUnit);
  SetStatusRuns& statusRuns = statusRuns_;
  try {
    StatusRunsInto(headerName, placement.firstTime, header.interval, delivered, statusRuns);
  } catch (const FileError& error) {
    Note(Unreadable(error, headerName));
    return;
  }
  const std::uint8_t* elements = elementBytes.data();
  const SampleElement element = SampleElementOf(header.dataTypeCode);
  auto& engineering = scratch_.engineering;
  if (header.interval == period.interval) {
    // None to resample: each element goes straight to its engineering value, into the grid
    // itself when the set has no status run and no set reached its positions yet (sets mostly
    // do not overlap). The elements a run replaces take the substitute's engineering value.
    const SampleConverter convert(factors, conversion);
    if (statusRuns.elements.empty() && statusRuns.periods.empty()) {
      const PositionSpan span =
          grid.SpanOf(placement.firstTime, static_cast<std::size_t>(delivered));
      if (const std::span<float> room = grid.UnreachedRoom(span); !room.empty()) {
        EngineeringFromElements(elements, element, convert, room);
        grid.PutWritten(span);
        return;
      }
    }
    engineering.resize(static_cast<std::size_t>(delivered));
    EngineeringFromElements(elements, element, convert, engineering);
    if (!statusRuns.elements.empty()) {
      const double substitute =
          SubstituteOf(grid.fill, factors, conversion.kind(), header.dataTypeCode);
      SubstituteElements(std::span<float>(engineering), statusRuns.elements, grid.fill.mode,
                         EngineeringSubstitute(substitute, element, convert));
    }
  } else {
    auto& raw = scratch_.raw;
    raw.resize(static_cast<std::size_t>(delivered));
    ReadRawElements(elements, element, raw);
    SubstituteElements(std::span<double>(raw), statusRuns.elements, grid.fill.mode,
                       SubstituteOf(grid.fill, factors, conversion.kind(), header.dataTypeCode));
    ResampledEngineeringValues(raw, header, conversion, factors, period.interval, engineering);
  }
  grid.Put(engineering, placement.firstTime, statusRuns.periods);
}

CollectedSamples ChannelReader::CollectSamples(const std::string& siteName, int channel,
                                               const SamplePeriod& period) {
  setsRead_ = 0;
  if (period.interval <= 0 || period.positions() <= 0) return {};
  if (!context_.loggerDatabase) {
    Note(ReadOutcome{MissingReason::kFileUnreadable,
                     Failure{0, context_.dataDirectory, "no logger database is open"}});
    return {};
  }
  if (Status record = LoggerRecordReadable(siteName); !record) {
    Note(ReadOutcome{MissingReason::kFileUnreadable, record.failure()});
    return {};
  }
  PositionGrid grid(period);
  std::string& headerName = setName_;
  for (char family : EnabledFamilies()) {
    for (int set = LatestSet(siteName, channel, family, headerName); set >= 1 && grid.lacking > 0;
         --set) {
      headerName = WithSetNumber(std::move(headerName), set);
      MergeSet(headerName, grid);
    }
  }
  grid.FillUnreached();
  return std::move(grid.samples);
}

namespace {

ChannelSeries ReadPeriod(const ReportContext& context, const ReportSite& site, int channel,
                         SuiteTime firstDay, SuiteTime lastDay) {
  ChannelSeries series;
  if (lastDay < firstDay) std::swap(firstDay, lastDay);
  // Within one call every file is read once; within one report every directory is listed once.
  FileImageCache files;
  platform::ScopedFileAccess access(context.files ? context.files : platform::CurrentFileAccess());
  platform::ScopedDirectoryCache directories(context.caches ? &context.caches->directories()
                                                            : nullptr);
  ChannelReader reader(context, context.caches ? &files : nullptr);
  const std::optional<SamplePeriod> period =
      reader.ResolvePeriod(site.name, channel, firstDay, lastDay);
  if (period && period->positions() > 0) {
    CollectedSamples samples = reader.CollectSamples(site.name, channel, *period);
    if (samples.reached() > 0) {
      const std::int64_t dropped = samples.firstReached;
      if (dropped == 0) {
        series.values = std::move(samples.values);
        series.flags = std::move(samples.flags);
      } else {
        series.values.assign(samples.values.begin() + dropped, samples.values.end());
        series.flags.assign(samples.flags.begin() + dropped, samples.flags.end());
      }
      // In the report's time: the period's days, not the logger's.
      series.start = firstDay + dropped * period->interval;
      series.interval = period->interval;
      return series;
    }
  }
  ReadOutcome why = reader.missing();
  series.missingReason = why.reason;
  series.missing = std::move(why.failure);
  return series;
}

}  // namespace

ChannelSeries GetChannelPeriod(const ReportContext& context, const ReportSite& site, int channel) {
  return ReadPeriod(context, site, channel, context.startDate, context.endDate);
}

ChannelSeries GetChannelPeriodFrom(const ReportContext& context, const ReportSite& site,
                                   int channel, SuiteTime firstDay) {
  return ReadPeriod(context, site, channel, firstDay, context.endDate);
}

std::optional<float> GetChannelLastValue(const ReportContext& context, const ReportSite& site,
                                         int channel) {
  ChannelSeries series = ReadPeriod(context, site, channel, context.endDate, context.endDate);
  // The final pass leaves 0 or the fill value on a missing position, which would read as a real
  // figure (a pressure of zero reads as a loss of supply).
  for (std::size_t i = series.count(); i-- > 0;)
    if (ReadingCounts(series.flags[i])) return series.values[i];
  return std::nullopt;
}

}  // namespace tallorex
