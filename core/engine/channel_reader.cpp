// The report engine: period resolution, set headers, sample collection, gap substitution and
// resampling.
#include "core/engine/channel_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>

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

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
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

// The elements of a data buffer as signed integers or floats, one loop per element type.
void ReadRawElements(const std::uint8_t* p, SampleElement element, std::vector<double>& raw) {
  const std::size_t n = raw.size();
  switch (element) {
    case SampleElement::kInt16:
      for (std::size_t i = 0; i < n; ++i) raw[i] = ReadI16LE(p + 2 * i);
      return;
    case SampleElement::kInt32:
      for (std::size_t i = 0; i < n; ++i) raw[i] = ReadI32LE(p + 4 * i);
      return;
    case SampleElement::kFloat32:
      for (std::size_t i = 0; i < n; ++i) raw[i] = ReadF32LE(p + 4 * i);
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

std::string SiteDataPath(const ReportContext& context, const std::string& siteName) {
  int width = std::clamp(context.firstPartLength, 0, 7);
  std::size_t n = std::min<std::size_t>(siteName.size(), static_cast<std::size_t>(width));
  std::string field(7, '_');
  for (std::size_t i = 0; i < n; ++i) field[static_cast<std::size_t>(width) - n + i] = siteName[i];
  return context.dataDirectory + "/R" + field + "/R" + siteName;
}

int FindLatestSet(const ReportContext& context, const std::string& siteName, int channel,
                  char family, std::string& headerName) {
  char tail[16];
  if (channel & 0x80)
    std::snprintf(tail, sizeof tail, "%c????001.??H", family);
  else
    std::snprintf(tail, sizeof tail, "%c????001.%02dH", family, (channel + 1) % 100);
  headerName = SiteDataPath(context, siteName) + "/" + tail;
  int best = -1;
  for (const std::string& name : platform::FindFileNames(headerName))
    best = std::max(best, ParseSetNumber(name));
  if (best >= 0) headerName = WithSetNumber(headerName, best);
  return best;
}

std::vector<float> Resample(const std::vector<double>& x, std::int64_t K, std::int64_t e) {
  const auto n = static_cast<std::int64_t>(x.size());
  if (n == 0 || K <= 0) return {};
  if (e <= 0) e = K;
  const std::int64_t m = K * (n - 1) / e + 1;
  auto at = [&](std::int64_t u) -> double {
    std::int64_t q = u / K;
    std::int64_t r = u - q * K;
    if (q < 0 || q >= n) return 0.0;
    auto xq = x[static_cast<std::size_t>(q)];
    if (r == 0) return xq;
    if (q < n - 1)
      return xq + (static_cast<double>(r) / static_cast<double>(K)) *
                      (x[static_cast<std::size_t>(q + 1)] - xq);
    return 0.0;
  };
  std::vector<float> out(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    const std::int64_t U = (i + 1) * e - K;
    double value;
    if (e > K && e % K == 0) {
      double sum = 0;
      const std::int64_t steps = e / K;
      for (std::int64_t s = 0; s < steps; ++s) sum += at(U - s * K);
      value = sum / static_cast<double>(steps);
    } else if (e <= K && K % e == 0) {
      value = at(U);
    } else {
      double sum = 0;
      for (std::int64_t s = 0; s < e; ++s) sum += at(U - s);
      value = sum / static_cast<double>(e);
    }
    out[static_cast<std::size_t>(i)] = static_cast<float>(value);
  }
  return out;
}

ChannelReader::ChannelReader(const ReportContext& context, FileImageCache* files)
    : context_(context), familyMask_(context.familyMask), files_(files) {}

ChannelReader::~ChannelReader() = default;

int ChannelReader::LatestSet(const std::string& siteName, int channel, char family,
                             std::string& headerName) {
  // Within a call the site's directory stays as first listed, so the search is done once.
  if (!files_) return FindLatestSet(context_, siteName, channel, family, headerName);
  std::string key = siteName;
  key += '/';
  key += std::to_string(channel);
  key += family;
  auto it = latestSets_.find(key);
  if (it == latestSets_.end()) {
    std::string name;
    const int set = FindLatestSet(context_, siteName, channel, family, name);
    it = latestSets_.emplace(std::move(key), std::make_pair(set, std::move(name))).first;
  }
  headerName = it->second.second;
  return it->second.first;
}

std::shared_ptr<const DataAvailability> ChannelReader::Availability(const std::string& headerName) {
  if (!files_) return std::make_shared<const DataAvailability>(headerName);
  auto it = availability_.find(headerName);
  if (it != availability_.end()) return it->second;
  auto built = std::make_shared<const DataAvailability>(headerName, files_);
  availability_.emplace(headerName, built);
  return built;
}

std::vector<char> ChannelReader::EnabledFamilies() const {
  std::vector<char> families;
  for (auto [letter, bit] : kFamilies)
    if (familyMask_ & bit) families.push_back(letter);
  return families;
}

bool ChannelReader::ReadChannelHeader(const std::string& headerName, SuiteTime b, SuiteTime d,
                                      std::int64_t e, bool gridTest, ChannelHeader& h) {
  h = ChannelHeader{};
  h.headerName = headerName;
  std::array<std::uint8_t, 6> firstA{}, firstB{};
  std::uint8_t inputType = 0;
  std::array<std::uint8_t, 4> count{};
  std::array<std::uint8_t, 3> interval{};
  std::array<std::uint8_t, conversion_layout::kRecordSize> conversion{};
  std::uint8_t dataType = 4;
  std::vector<RecordDescriptor> list = {
      {kTagA, kFirstSampleA, firstA.data(), 6, 1},
      {kTagB, kFirstSampleB, firstB.data(), 6, 1},
      {kTagA, kInputType, &inputType, 1, 1},
      {kTagA, kSampleCount, count.data(), 4, 1},
      {kTagA, kInterval, interval.data(), 3, 1},
      {kTagC, kConversion, conversion.data(), static_cast<std::int32_t>(conversion.size()), 1},
      {kSettingsTag, kSettingsNumber, h.settingsRecord.data(),
       static_cast<std::int32_t>(kSettingsRecordSize), 1},
      {kTagA, kDataType, &dataType, 1, 1},
  };
  try {
    if (files_) {
      const Bytes* image = files_->Load(headerName);
      if (!image || TaggedRecordFile::ReadRecords(*image, list) != 0) return false;
    } else if (TaggedRecordFile::ReadRecords(headerName, list) != 0) {
      return false;
    }
  } catch (const FileError&) {
    return false;
  }
  const char prefix = PrefixLetter(headerName);
  const bool familyA = prefix == 'A' || prefix == 'S' || prefix == 'a' || prefix == 's';
  // A record shorter than its buffer fills the buffer's start over the zeros below it and is
  // there like any other: older download programs wrote some records short, and reading them as
  // absent would put the input type's default conversion on every figure of the set.
  const RecordDescriptor& first = familyA ? list[0] : list[1];
  if (first.bytesRead <= 0 || list[4].bytesRead <= 0) return false;
  h.interval = (static_cast<std::int64_t>(interval[2]) * 60 + interval[1]) * 60 + interval[0];
  if (h.interval <= 0) return false;

  h.inputType = list[2].bytesRead > 0 ? inputType : 0;
  if (list[5].bytesRead > 0) {
    h.conversion = *ConversionRecord::Parse(conversion);
  } else {
    h.conversion = DefaultConversionForInputType(h.inputType);
  }
  NormaliseConversion(h.conversion);
  h.settingsNumber = ReadU16LE(h.settingsRecord.data() + kSettingsNumberOffset);
  h.dataTypeCode = dataType;

  const bool hasCount = list[3].bytesRead > 0;
  h.count = hasCount ? ReadU32LE(count.data()) : 0;
  h.first = PackedToTime(DecodePackedDateTime(familyA ? firstA.data() : firstB.data()));
  h.end = h.first + h.interval * h.count;
  if (gridTest && !SpansOverlap(AlignToGrid(h.first, b, e), AlignToGrid(h.end, b, e), b, d))
    return false;

  try {
    const std::string dataName = WithKindLetter(headerName, 'D');
    const std::int64_t onDisk = ChannelByteCount(dataName, h.dataTypeCode, files_).value_or(0) /
                                DataTypeElementSize(h.dataTypeCode);
    if (hasCount && onDisk != h.count) h.count = onDisk;
    h.end = h.first + h.interval * h.count;

    const std::shared_ptr<const DataAvailability> availability = Availability(headerName);
    for (const DataRun& run : availability->runs()) {
      if (run.firstTime != h.first) continue;
      h.first += static_cast<std::int64_t>(run.count) * h.interval;
      h.skip += run.count;
    }
  } catch (const FileError&) {
    return false;
  }
  return h.first >= 0 && h.end >= 0 && h.end >= h.first;
}

std::optional<ChannelReader::Period> ChannelReader::ResolvePeriod(const std::string& siteName,
                                                                  int channel, SuiteTime endTime,
                                                                  int days) {
  std::vector<std::pair<char, int>> latest;
  for (char family : EnabledFamilies()) {
    std::string name;
    int n = LatestSet(siteName, channel, family, name);
    if (n >= 0) latest.emplace_back(family, n);
  }
  if (latest.empty()) return std::nullopt;

  SuiteTime start = endTime - static_cast<std::int64_t>(days) * kDay;
  SuiteTime end = endTime;
  std::int64_t interval = -1;
  for (auto [family, newest] : latest) {
    std::string headerName;
    LatestSet(siteName, channel, family, headerName);
    for (int set = newest; set >= 1 && interval == -1; --set) {
      headerName = WithSetNumber(headerName, set);
      ChannelHeader h;
      if (!ReadChannelHeader(headerName, 0, 0, 0, false, h)) continue;
      const std::int64_t offset = TimeOffsetShift(context_.timeOffsetCode, h.interval);
      start += offset;
      end += offset;
      if (SpansOverlap(h.first, h.end, start, end)) {
        interval = h.interval;
        break;
      }
      start -= offset;
      end -= offset;
    }
    if (interval != -1) break;
  }
  if (interval == -1) return std::nullopt;
  return Period{start, end - interval, interval};
}

FillSettings ChannelReader::ReadFillSettings(std::uint16_t settingsNumber) const {
  if (context_.caches)
    return context_.caches->FillSettingsOf(settingsNumber,
                                           [&] { return ReadFillSettingsFile(settingsNumber); });
  return ReadFillSettingsFile(settingsNumber);
}

bool ChannelReader::LoggerRecordReadable(const std::string& siteName) const {
  if (context_.caches)
    return context_.caches->LoggerRecordReadable(*context_.loggerDatabase, siteName,
                                                 context_.loggerDefaults);
  Bytes record;
  try {
    return ReadLoggerRecord(*context_.loggerDatabase, siteName, record, context_.loggerDefaults) ==
           0;
  } catch (const FileError&) {
    return false;
  }
}

FillSettings ChannelReader::ReadFillSettingsFile(std::uint16_t settingsNumber) const {
  FillSettings fill{0, 0.0f};
  std::array<std::uint8_t, logger_data::kFillSettingsSize> record{};
  RecordDescriptor d(logger_data::kFillSettingsTag, logger_data::kFillSettingsNumber, record.data(),
                     static_cast<std::int32_t>(record.size()), 1);
  try {
    std::string name = ChannelSettingsFileName(context_.systemFilesDirectory, settingsNumber);
    // A short record fills the start of the zeros the reset values stand for.
    if (TaggedRecordFile::ReadRecords(name, std::span(&d, 1)) == 0 && d.bytesRead > 0) {
      fill.mode = ReadU16LE(record.data() + logger_data::kFillModeOffset);
      fill.value = ReadF32LE(record.data() + logger_data::kFillValueOffset);
    }
  } catch (const FileError&) {
  }
  return fill;
}

std::vector<GapPeriod> ChannelReader::SubstituteGaps(const std::string& headerName,
                                                     std::vector<double>& raw, SuiteTime v,
                                                     std::int64_t K, std::uint8_t dataTypeCode,
                                                     const FillSettings& fill,
                                                     const ConversionFactors& factors, int kind) {
  std::vector<GapPeriod> periods;
  const auto n = static_cast<std::int64_t>(raw.size());
  if (n == 0 || K <= 0) return periods;
  const std::shared_ptr<const DataAvailability> shared = Availability(headerName);
  const DataAvailability& availability = *shared;
  std::vector<DataRun> secondKind = RunsOfStatusBits(
      availability.statusWords(), availability.startTime(), availability.interval(), 2);
  const SuiteTime w = v + K * n;
  const bool floatData = SampleElementOf(dataTypeCode) == SampleElement::kFloat32;
  const double substitute =
      floatData ? static_cast<double>(fill.value)
                : InvertSample(fill.value, factors.divisor, factors.offset, kind, dataTypeCode);

  auto apply = [&](const std::vector<DataRun>& runs, int gapKind) {
    for (const DataRun& run : runs) {
      if (run.lastTime < v || run.firstTime > w) continue;
      SuiteTime f = std::max(run.firstTime, v);
      SuiteTime l = std::min(run.lastTime, w);
      AddGapPeriod(periods, GapPeriod{f, l + K, gapKind});
      std::int64_t s = std::max<std::int64_t>((f - v) / K, 0);
      std::int64_t e = std::clamp<std::int64_t>(s + (l - f) / K, 0, n - 1);
      if (s > e) continue;
      const double value = fill.mode == 0 ? raw[static_cast<std::size_t>(e)] : substitute;
      std::fill(raw.begin() + s, raw.begin() + e + 1, value);
    }
  };
  apply(availability.runs(), 1);
  apply(secondKind, 2);
  return periods;
}

std::int64_t ChannelReader::CollectSamples(const std::string& siteName, int channel, SuiteTime b,
                                           SuiteTime d, std::int64_t e, std::vector<float>& V,
                                           std::vector<std::uint16_t>& G) {
  setsRead_ = 0;
  const auto P = static_cast<std::int64_t>(V.size());
  if (P <= 0 || e <= 0 || !context_.loggerDatabase) return 0;
  if (!LoggerRecordReadable(siteName)) return 0;
  std::vector<float> values(static_cast<std::size_t>(P), 0.0f);
  std::vector<std::uint16_t> flags(static_cast<std::size_t>(P), kFlagUnfilled);
  std::int64_t firstIndex = P;
  bool needMore = true;
  std::optional<std::uint16_t> cachedSettings;
  FillSettings fill;  // mode 1, value 0 until a set's settings are read

  // Positions whose flag word has bit 0, 1 or 15 set: all at first; a position leaves the count
  // when a reading fills it, and none ever comes back.
  std::int64_t lacking = P;
  auto stillNeeded = [&] { return lacking > 0; };

  auto processSet = [&](const std::string& headerName) {
    ChannelHeader h;
    if (!ReadChannelHeader(headerName, b, d, e, true, h)) return;
    const std::int64_t K = h.interval;
    const std::int64_t nFile = (h.end - h.first) / K + 1;
    const SuiteTime G0 = AlignToGrid(h.first, b, e);
    const SuiteTime G1 = AlignToGrid(h.end, b, e);
    if (!SpansOverlap(G0, G1, b, d)) return;
    if (!cachedSettings || *cachedSettings != h.settingsNumber) {
      fill = ReadFillSettings(h.settingsNumber);
      cachedSettings = h.settingsNumber;
    }
    const std::int64_t a = G0 < b ? (b - G0) / K : 0;
    const std::int64_t i0 = a + h.skip;
    const SuiteTime t0 = G0 - K * h.skip;
    const std::int64_t L = std::min((std::min(G1, d) - G0 - a * K) / K + 1, nFile);
    if (L <= 0) return;
    const int size = DataTypeElementSize(h.dataTypeCode);
    Bytes buffer(static_cast<std::size_t>(L) * static_cast<std::size_t>(size));
    std::int64_t got;
    try {
      got = ReadChannelRange(WithKindLetter(headerName, 'D'), h.dataTypeCode, buffer, size, i0, L,
                             0, files_);
    } catch (const FileError&) {
      return;
    }
    if (got < 1 || got < L - 1) return;
    ++setsRead_;

    const SampleElement element = SampleElementOf(h.dataTypeCode);
    std::vector<double> raw(static_cast<std::size_t>(got));
    ReadRawElements(buffer.data(), element, raw);

    ConversionRecord conversion = h.conversion;
    const ConversionFactors factors = ConversionParameters(conversion, context_.volumeUnit);
    const SampleConverter convert(factors, conversion);
    std::vector<GapPeriod> periods;
    try {
      periods = SubstituteGaps(headerName, raw, t0 + i0 * K, K, h.dataTypeCode, fill, factors,
                               conversion.kind());
    } catch (const FileError&) {
      return;
    }

    // Resampled values are converted whatever the data type; unresampled floats are already
    // engineering values.
    std::vector<float> engineering;
    if (K != e) {
      engineering = Resample(raw, K, e);
      for (float& x : engineering) x = convert(x);
    } else if (element == SampleElement::kFloat32) {
      engineering.assign(raw.begin(), raw.end());
    } else {
      engineering.resize(raw.size());
      convert.ConvertAll(raw, engineering.data());
    }

    const auto m = static_cast<std::int64_t>(engineering.size());
    const std::int64_t j0 = std::max<std::int64_t>((t0 + i0 * K - b) / e, 0);
    firstIndex = std::min(firstIndex, j0);
    const std::int64_t jEnd = std::min(j0 + m, P);
    std::uint16_t* flag = flags.data();
    float* value = values.data();
    for (std::int64_t j = j0; j < jEnd; ++j) {
      const auto at = static_cast<std::size_t>(j);
      if ((flag[at] & (kSampleMissing | kSampleSecondStatus | kFlagUnfilled)) == 0) continue;
      bool inGap = false;
      if (!periods.empty()) {
        const SuiteTime t = b + j * e;
        for (const GapPeriod& p : periods) {
          if (t < p.start || t >= p.end) continue;
          inGap = true;
          flag[at] = flag[at] == kFlagUnfilled ? static_cast<std::uint16_t>(p.kind)
                                               : static_cast<std::uint16_t>(flag[at] | p.kind);
        }
      }
      if (inGap) continue;
      flag[at] = 0;
      --lacking;
      value[at] = engineering[static_cast<std::size_t>(j - j0)];
    }
  };

  for (char family : EnabledFamilies()) {
    if (!needMore) break;
    std::string headerName;
    int set = LatestSet(siteName, channel, family, headerName);
    if (set <= 0) continue;
    while (needMore) {
      processSet(headerName);
      needMore = stillNeeded();
      if (--set == 0) break;
      headerName = WithSetNumber(headerName, set);
    }
  }

  float carry = values.back();
  for (std::int64_t j = P - 1; j >= 0; --j) {
    auto& flag = flags[static_cast<std::size_t>(j)];
    auto& value = values[static_cast<std::size_t>(j)];
    if (flag == kFlagUnfilled) flag = kSampleMissing;
    if (flag & (kSampleMissing | kSampleSecondStatus))
      value = fill.mode == 1 ? fill.value : carry;
    else
      carry = value;
  }
  V = std::move(values);
  for (std::size_t j = 0; j < G.size() && j < flags.size(); ++j) G[j] |= flags[j];
  return P - firstIndex;
}

namespace {

ChannelSeries ReadPeriod(const ReportContext& context, const ReportSite& site, int channel,
                         SuiteTime firstDay, SuiteTime lastDay) {
  ChannelSeries series;
  if (lastDay < firstDay) std::swap(firstDay, lastDay);
  const auto days = static_cast<int>((lastDay + kDay - firstDay) / kDay);
  // Within one call every file is read once; within one report every directory is listed once.
  FileImageCache files;
  platform::ScopedFileAccess access(context.files ? context.files : platform::CurrentFileAccess());
  platform::ScopedDirectoryCache directories(context.caches ? &context.caches->directories()
                                                            : nullptr);
  ChannelReader reader(context, context.caches ? &files : nullptr);
  auto period = reader.ResolvePeriod(site.name, channel, lastDay + kDay, days);
  if (!period) return series;
  const std::int64_t count = (period->end - period->start) / period->interval + 1;
  if (count <= 0) return series;
  std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
  std::vector<std::uint16_t> flags(static_cast<std::size_t>(count), 0);
  const std::int64_t n = reader.CollectSamples(site.name, channel, period->start, period->end,
                                               period->interval, values, flags);
  if (n <= 0) return series;
  const std::int64_t dropped = count - n;
  series.values.assign(values.begin() + dropped, values.end());
  series.flags.assign(flags.begin() + dropped, flags.end());
  series.start = firstDay + dropped * period->interval;
  series.interval = period->interval;
  return series;
}

}  // namespace

ChannelSeries GetChannelPeriod(const ReportContext& context, const ReportSite& site, int channel) {
  return ReadPeriod(context, site, channel, context.startDate, context.endDate);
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
