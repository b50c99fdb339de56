// Generation of the demo installation: a plan of zones, sites and download sets drawn from the
// seed, then every file built in memory and written once, the sites spread over worker threads.
#include "tools/demo/demo_installation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "core/config/config_file_builder.h"
#include "core/config/password_file.h"
#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/base/coding.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/channel_reader.h"
#include "core/datastore/conversion_record.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/sample_conversion.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "core/platform/installation_layout.h"

namespace tallorex::demo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kDay = kSecondsPerDay;
constexpr std::int64_t kQuarterHour = 900;
constexpr std::int64_t kFiveMinutes = 300;
constexpr double kLitresPerHourPerCubicMetreYear = 1000.0 / 8760.0;
constexpr double kLitresPerSecondPerCubicMetreDay = 1000.0 / 86400.0;

// Raw counts of the data files: hundredths of a litre per second and of a metre of head.
constexpr float kCountScale = 0.01f;
constexpr std::uint8_t kInt16Data = 4;
constexpr std::uint16_t kFlowSettings = 1;
constexpr std::uint16_t kPressureSettings = 2;
// Families 'A' and 'M' of the data-file-families setting.
constexpr std::uint16_t kFamilies = 0x0001 | 0x0002;
constexpr int kFirstPartLength = 4;
constexpr int kSecondPartLength = 3;
constexpr int kHighestSiteNumber = 999;
// Five-minute sets are split into part files of two weeks, as long downloads are.
constexpr std::size_t kFiveMinutePartSamples = 14 * 288;

constexpr const char* kConfigName = "zentar.cfg";
constexpr const char* kUsersName = "zentar.pwd";
constexpr const char* kDataName = "DATA";
constexpr std::array<const char*, 2> kWordFiles = {"rprtword.eng", "gnrlword.eng"};
constexpr const char* kHelpFile = "Tallorex Help.eng";
constexpr const char* kSupportFile = "techsprt.txt";
constexpr const char* kSupportText =
    "Technical support for this demonstration installation\r\n"
    "\r\n"
    "Support desk: Monday to Friday, 08:00 to 17:00.\r\n"
    "Please have ready: the program version (Help, About), the report you were building "
    "(kind, dates and sites) and, for a file problem, the file FileErrors.txt from the "
    "installation folder.\r\n";
// This program's own words, copied where the words folder has them (a suite installation used
// as the source has none, and the program then shows its placeholder for those items).
constexpr const char* kOwnWordFile = "tlrxword.eng";
// Left behind by the suite's programs when a file open is given up.
constexpr const char* kErrorLogName = "FileErrors.txt";

// The users of an installation with logon: rights number 1 may run Tallorex, 2 may not.
struct LogonUserPlan {
  const char* name;
  const char* password;
  const char* detail1;
  const char* detail2;
  std::uint8_t rightsNumber;
  const char* profile;
  std::uint8_t startRight;
};
constexpr std::array<LogonUserPlan, 2> kLogonUsers = {{
    {"engineer", "Night-Flow-7", "Leakage engineer", "Network operations", 1, "Reports", 1},
    {"surveyor", "Field-Kit-3", "Field surveyor", "Meter services", 2, "Field work", 0},
}};

struct Zone {
  const char* name;
  const char* description;
};
constexpr std::array<Zone, 12> kZones = {{
    {"NRTH", "North district"},
    {"EAST", "East district"},
    {"SOUT", "South district"},
    {"WEST", "West district"},
    {"CNTR", "Town centre"},
    {"HILL", "Hillside high-level zone"},
    {"RIVR", "Riverside low-level zone"},
    {"PARK", "Parkway industrial estate"},
    {"VALE", "Vale villages"},
    {"MOOR", "Moorland supply area"},
    {"DOWN", "Downs rural area"},
    {"LAKE", "Lakeside new development"},
}};
constexpr std::array<const char*, 12> kStreets = {
    "Mill Lane",  "Church Street", "Station Road", "High Street",  "Park Avenue",   "Victoria Road",
    "Green Lane", "Manor Road",    "Kings Road",   "Queens Drive", "Bridge Street", "Hill Crest"};
constexpr std::array<const char*, 5> kMeterPlaces = {"DMA inlet", "PRV outlet", "boundary meter",
                                                     "reservoir outlet", "booster outlet"};
constexpr std::array<std::uint8_t, 5> kLoggerTypes = {56, 56, 61, 71, 57};

// Relative demand at each full hour; between them it is interpolated. The minimum lies in the
// usual night window, so that the night flow is mostly leakage and legitimate night use.
constexpr std::array<double, 24> kDemandCurve = {0.55, 0.32, 0.10, 0.02, 0.08, 0.30, 0.85, 1.55,
                                                 1.70, 1.45, 1.25, 1.15, 1.20, 1.10, 1.00, 1.00,
                                                 1.10, 1.35, 1.55, 1.50, 1.30, 1.05, 0.85, 0.70};

// splitmix64: its output is fixed by the algorithm, unlike the standard distributions.
std::uint64_t MixBits(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    const std::uint64_t value = MixBits(state_);
    state_ += 0x9E3779B97F4A7C15ull;
    return value;
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double low, double high) { return low + (high - low) * Uniform(); }
  // low..high inclusive.
  int Int(int low, int high) {
    if (high <= low) return low;
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool Chance(double p) { return Uniform() < p; }

 private:
  std::uint64_t state_;
};

// Zero-mean noise in [-1, 1] for a key and a time, the same whichever set asks for it, so that
// overlapping downloads hold the same readings.
double Noise(std::uint64_t key, SuiteTime t) {
  const std::uint64_t h = MixBits(key ^ (static_cast<std::uint64_t>(t) * 0xD6E8FEB86659FD93ull));
  const double scale = 0x1.0p-21;
  const double u0 = static_cast<double>(h & 0x1FFFFF) * scale;
  const double u1 = static_cast<double>((h >> 21) & 0x1FFFFF) * scale;
  const double u2 = static_cast<double>((h >> 42) & 0x1FFFFF) * scale;
  return (u0 + u1 + u2 - 1.5) / 1.5;
}

double KeyedUniform(std::uint64_t key, std::int64_t n) {
  return static_cast<double>(MixBits(key ^ MixBits(static_cast<std::uint64_t>(n))) >> 11) *
         0x1.0p-53;
}

// The demand curve at a time of day, scaled so that its daily mean is 1.
double DemandShape(std::int64_t timeOfDay) {
  static const double mean = [] {
    double sum = 0;
    for (double v : kDemandCurve) sum += v;
    return sum / static_cast<double>(kDemandCurve.size());
  }();
  const std::int64_t hour = timeOfDay / 3600;
  const double fraction = static_cast<double>(timeOfDay % 3600) / 3600.0;
  const double a = kDemandCurve[static_cast<std::size_t>(hour % 24)];
  const double b = kDemandCurve[static_cast<std::size_t>((hour + 1) % 24)];
  return (a + (b - a) * fraction) / mean;
}

std::string DateText(SuiteTime t) {
  return IsoDateText(DateFromDays(t / kDay));
}

struct SetPlan {
  char family = 'M';
  int number = 1;
  SuiteTime first = 0;
  SuiteTime end = 0;  // one interval past the last position
  std::int64_t interval = kQuarterHour;
  std::vector<GapPlan> gaps;
  std::vector<StatusRunPlan> runs;

  std::int64_t positions() const { return (end - first) / interval; }
};

struct SitePlan {
  std::string name;
  std::string zone;
  std::string location;
  std::uint64_t key = 0;
  std::uint8_t loggerType = 56;
  int pressureChannels = 1;

  std::int32_t domestic = 0;  // property counts
  std::int32_t smallTrade = 0;
  std::int32_t largeTrade = 0;
  float domesticVolume = 0;  // cubic metres a year
  float smallTradeVolume = 0;
  float largeTradeVolume = 0;
  float exceptionalNightUse = 0;  // litres an hour
  float referenceFlow = 0;        // litres a second
  std::int32_t nightStart = 7200;
  std::int32_t nightEnd = 10800;

  // Litres a second.
  double consumption = 0;  // daily mean of the legitimate use
  double nightUse = 0;     // legitimate use at the night minimum
  double background = 0;   // leakage of a sound network
  double peakFlow = 0;
  bool leak = false;
  SuiteTime leakStart = 0;
  double leakFlow = 0;

  // Metres of head.
  double staticHead = 0;
  double headLoss = 0;
  double criticalDrop = 0;

  bool weekly = true;
  bool overlap = false;
  bool fiveMinute = false;
  bool twoFamilies = false;
  bool familyA = false;
  bool gapRecords = false;
  bool statusRuns = false;
  std::vector<SetPlan> sets;
};

// The k first of a shuffled list of the sites, drawn from the plan's random stream.
std::vector<bool> PickSites(Random& random, int n, int k) {
  std::vector<int> order(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  for (int i = n - 1; i > 0; --i)
    std::swap(order[static_cast<std::size_t>(i)],
              order[static_cast<std::size_t>(random.Int(0, i))]);
  std::vector<bool> chosen(static_cast<std::size_t>(n), false);
  for (int i = 0; i < std::min(k, n); ++i)
    chosen[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = true;
  return chosen;
}

std::vector<std::string> SiteNames(Random& random, int n) {
  const int zones =
      std::clamp(std::max((n + 7) / 8, (n + kHighestSiteNumber - 1) / kHighestSiteNumber), 2,
                 static_cast<int>(kZones.size()));
  std::vector<int> perZone(static_cast<std::size_t>(zones), n / zones);
  for (int extra = n % zones, z = 0; extra > 0; --extra, ++z)
    ++perZone[static_cast<std::size_t>(z)];
  std::vector<std::string> names;
  for (int z = 0; z < zones; ++z) {
    int number = 0;
    const int count = perZone[static_cast<std::size_t>(z)];
    for (int i = 0; i < count; ++i) {
      const int slack = kHighestSiteNumber - number - (count - i);
      number += 1 + std::min(slack, random.Int(0, 2));
      char name[16];
      std::snprintf(name, sizeof name, "%s%03d", kZones[static_cast<std::size_t>(z)].name, number);
      names.emplace_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Download times: the logger is read between 08:00 and 14:45.
SuiteTime DownloadTime(Random& random, SuiteTime day) {
  return day + (32 + random.Int(0, 27)) * kQuarterHour;
}

void PlanSets(SitePlan& site, Random& random, const DemoOptions& options) {
  const SuiteTime firstDay = options.endDate - static_cast<std::int64_t>(options.days - 1) * kDay;
  // Read on the morning after the last day, so that every report day is complete.
  const SuiteTime finalDownload = options.endDate + kDay + (32 + random.Int(0, 11)) * kQuarterHour;
  std::vector<SuiteTime> bounds = {firstDay};
  const CalendarDate start = DateFromDays(firstDay / kDay);
  for (int k = 1;; ++k) {
    SuiteTime day;
    if (site.weekly) {
      day = firstDay + 7 * k * kDay;
    } else {
      const int months = start.month - 1 + k;
      day = MakeDate(start.year + months / 12, months % 12 + 1, std::min(start.day, 28));
    }
    const SuiteTime t = DownloadTime(random, day);
    if (t >= finalDownload - 2 * kDay) break;
    bounds.push_back(t);
  }
  bounds.push_back(finalDownload);

  const std::size_t n = bounds.size() - 1;
  site.sets.resize(n);
  // A single set can neither overlap another nor be split between families.
  if (n < 2) {
    site.overlap = false;
    if (site.twoFamilies) {
      site.twoFamilies = false;
      site.familyA = true;
    }
  }
  const std::size_t familyASets =
      site.twoFamilies ? std::max<std::size_t>(1, n / 2) : (site.familyA ? n : 0);
  const int fiveMinuteSet = site.fiveMinute ? random.Int(0, static_cast<int>(n) - 1) : -1;
  int numberA = 0, numberM = 0;
  for (std::size_t i = 0; i < n; ++i) {
    SetPlan& set = site.sets[i];
    set.family = i < familyASets ? 'A' : 'M';
    set.number = set.family == 'A' ? ++numberA : ++numberM;
    set.first = bounds[i];
    set.end = bounds[i + 1];
    set.interval = static_cast<int>(i) == fiveMinuteSet ? kFiveMinutes : kQuarterHour;
  }

  // A download that read the logger's memory from some hours before the previous one ended.
  if (site.overlap && n >= 2) {
    const std::size_t sure = static_cast<std::size_t>(random.Int(1, static_cast<int>(n) - 1));
    for (std::size_t i = 1; i < n; ++i) {
      if (i != sure && !random.Chance(0.4)) continue;
      const SetPlan& previous = site.sets[i - 1];
      const std::int64_t room = (previous.end - previous.first) / 2 / 3600;
      site.sets[i].first -=
          std::min<std::int64_t>(random.Int(1, 8), std::max<std::int64_t>(room, 1)) * 3600;
    }
  }

  if (site.statusRuns) {
    const std::size_t sure = static_cast<std::size_t>(random.Int(0, static_cast<int>(n) - 1));
    for (std::size_t i = 0; i < n; ++i) {
      if (i != sure && !random.Chance(0.4)) continue;
      SetPlan& set = site.sets[i];
      const std::int64_t positions = set.positions();
      const int runs = random.Int(1, 2);
      for (int r = 0; r < runs; ++r) {
        const std::int64_t length =
            std::min<std::int64_t>(random.Int(2, 48) * kQuarterHour / set.interval,
                                   std::max<std::int64_t>(positions / 4, 1));
        const std::int64_t first = random.Int(0, static_cast<int>(positions - length));
        set.runs.push_back({first, length, logger_data::kStatusMissing});
      }
    }
  }

  if (site.gapRecords) {
    SetPlan& set = site.sets[static_cast<std::size_t>(random.Int(0, static_cast<int>(n) - 1))];
    const std::int64_t positions = set.positions();
    const std::int64_t length =
        std::min<std::int64_t>(random.Int(4, 96) * kQuarterHour / set.interval, positions / 3);
    if (length > 0 && positions > length + 2) {
      const std::int64_t at = random.Int(1, static_cast<int>(positions - length - 1));
      set.gaps.push_back({at, length});
      // The logger marks the positions it did not record.
      set.runs.push_back({at, length, logger_data::kStatusMissing});
    } else {
      site.gapRecords = false;
    }
  }
}

SitePlan PlanSite(const std::string& name, std::uint64_t seed, std::size_t index) {
  Random random(MixBits(seed ^ MixBits(0x51AE0000ull + index)));
  SitePlan s;
  s.name = name;
  s.zone = name.substr(0, kFirstPartLength);
  s.key = random.Next();
  s.loggerType = kLoggerTypes[static_cast<std::size_t>(random.Int(0, kLoggerTypes.size() - 1))];
  s.location = std::string(kStreets[static_cast<std::size_t>(random.Int(0, kStreets.size() - 1))]) +
               " " + kMeterPlaces[static_cast<std::size_t>(random.Int(0, kMeterPlaces.size() - 1))];
  s.pressureChannels = random.Chance(0.5) ? 2 : 1;

  s.domestic = random.Int(150, 2500);
  s.smallTrade = random.Int(3, 60);
  s.largeTrade = random.Int(0, 8);
  // About 400 litres a day per household; shops and offices, then factories and hospitals.
  s.domesticVolume =
      static_cast<float>(std::round(s.domestic * 0.4 * 365 * random.Range(0.85, 1.15)));
  s.smallTradeVolume = static_cast<float>(std::round(s.smallTrade * random.Range(150, 900)));
  s.largeTradeVolume = static_cast<float>(std::round(s.largeTrade * random.Range(2000, 15000)));
  s.exceptionalNightUse =
      random.Chance(0.2) ? static_cast<float>(std::round(random.Range(50, 600))) : 0.0f;
  if (random.Chance(0.2)) {
    s.nightStart = 3600;
    s.nightEnd = 14400;
  }

  const double properties = s.domestic + s.smallTrade + s.largeTrade;
  s.consumption = (s.domesticVolume + s.smallTradeVolume + s.largeTradeVolume) / 365.0 *
                  kLitresPerSecondPerCubicMetreDay;
  // The legitimate night use the flow summary deducts: 5 litres an hour per household, shares
  // of the trade volumes and the exceptional use.
  s.nightUse =
      (5.0 * s.domestic + 0.3 * s.smallTradeVolume * kLitresPerHourPerCubicMetreYear +
       0.7 * s.largeTradeVolume * kLitresPerHourPerCubicMetreYear + s.exceptionalNightUse) /
      3600.0;
  s.nightUse = std::min(s.nightUse, 0.8 * s.consumption);
  s.background = random.Range(1.2, 3.5) * properties / 3600.0;
  s.referenceFlow = static_cast<float>(
      std::round((s.consumption + s.background) * random.Range(0.96, 1.04) * 100) / 100);
  s.peakFlow = s.background + s.nightUse + (s.consumption - s.nightUse) * 1.8;
  s.staticHead = random.Range(40, 75);
  s.headLoss = random.Range(2, 8);
  s.criticalDrop = random.Range(3, 8);
  return s;
}

double DayFactor(const SitePlan& s, std::int64_t day) {
  const int weekday = WeekdayFromDays(day);  // 0 = Sunday
  const double weekend = weekday == 0 || weekday == 6 ? 1.06 : 1.0;
  // Warmer months use more; the peak is in mid-July.
  const double v = static_cast<double>(day - 195) / 365.25;
  const double season = 1.0 + 0.1 * (std::fabs(2.0 * (v - std::floor(v)) - 1.0) - 0.5);
  return weekend * season * (0.95 + 0.1 * KeyedUniform(s.key, day));
}

double FlowAt(const SitePlan& s, SuiteTime t) {
  const std::int64_t day = t / kDay;
  const double demand =
      s.nightUse + (s.consumption - s.nightUse) * DemandShape(t - day * kDay) * DayFactor(s, day);
  double flow = s.background + demand * (1.0 + 0.06 * Noise(s.key, t));
  if (s.leak && t >= s.leakStart) flow += s.leakFlow;
  return std::max(flow, 0.0);
}

// Channel 0 is the flow, 1 the inlet pressure, 2 the pressure at the critical point.
double ChannelValue(const SitePlan& s, int channel, SuiteTime t) {
  const double flow = FlowAt(s, t);
  if (channel == 0) return flow;
  // Head loss grows with the square of the flow; past one and a half times the usual peak the
  // inlet valve opens fully, so that a burst lowers the pressure without draining the zone.
  const double r = std::min(flow / s.peakFlow, 1.5);
  const double inlet = s.staticHead - s.headLoss * r * r;
  const std::uint64_t key = s.key + static_cast<std::uint64_t>(channel) * 0x9E3779B97F4A7C15ull;
  if (channel == 1) return inlet + 0.15 * Noise(key, t);
  return inlet - s.criticalDrop - 0.3 * s.headLoss * r * r + 0.1 * Noise(key, t);
}

ConversionRecord FlowConversion() {
  ConversionRecord r = DefaultConversion(conversion_kind::kScaled);
  r.setScale(kCountScale);
  r.setGain(1.0f);
  return r;
}

ConversionRecord PressureConversion() {
  ConversionRecord r = DefaultConversion(conversion_kind::kLinear);
  r.setScale(kCountScale);
  r.setGain(1.0f);
  return r;
}

struct Written {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  bool ok = true;
  std::string failedPath;

  void Add(const Written& other) {
    files += other.files;
    bytes += other.bytes;
    if (!other.ok && ok) {
      ok = false;
      failedPath = other.failedPath;
    }
  }
};

// A plain write under the exact name: the folder is fresh, so nothing is replaced.
void WriteNewFile(const std::string& path, ByteSpan bytes, Written& written) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out.fail()) {
    if (written.ok) written.failedPath = path;
    written.ok = false;
    return;
  }
  ++written.files;
  written.bytes += bytes.size();
}

void CountExistingFile(const std::string& path, Written& written) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) {
    if (written.ok) written.failedPath = path;
    written.ok = false;
    return;
  }
  ++written.files;
  written.bytes += size;
}

Written WriteSiteData(const SitePlan& site, const std::string& directory) {
  Written written;
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    written.ok = false;
    written.failedPath = directory;
    return written;
  }
  const ConversionRecord flowConversion = FlowConversion();
  const ConversionRecord pressureConversion = PressureConversion();
  const int channels = 1 + site.pressureChannels;
  for (const SetPlan& set : site.sets) {
    const std::int64_t positions = set.positions();
    for (int channel = 0; channel < channels; ++channel) {
      DownloadSetPlan download;
      download.directory = directory;
      download.family = set.family;
      download.setNumber = set.number;
      download.channel = channel + 1;
      download.firstTime = set.first;
      // The status reader takes the first-sample time from 'B'/0 only.
      download.firstSampleRecord =
          set.family == 'A' ? FirstSampleRecord::Both : FirstSampleRecord::ByFamily;
      download.interval = set.interval;
      download.dataTypeCode = kInt16Data;
      download.conversion = channel == 0 ? flowConversion : pressureConversion;
      download.settingsNumber = channel == 0 ? kFlowSettings : kPressureSettings;
      download.gaps = set.gaps;
      download.statusRuns = set.runs;
      if (set.interval == kFiveMinutes) {
        download.maxSamplesPerPart = kFiveMinutePartSamples;
        download.samplesPerRecord = kFiveMinutePartSamples / 4;
      }
      download.durable = false;
      download.samples.reserve(static_cast<std::size_t>(positions));
      auto gap = set.gaps.begin();
      for (std::int64_t j = 0; j < positions; ++j) {
        if (gap != set.gaps.end() && j >= gap->position) {
          if (j < gap->position + gap->length) continue;
          ++gap;
        }
        download.samples.push_back(ChannelValue(site, channel, set.first + j * set.interval) /
                               static_cast<double>(kCountScale));
      }
      std::optional<DownloadSetImages> images = BuildDownloadSet(download);
      if (!images) {
        written.ok = false;
        written.failedPath = directory;
        return written;
      }
      for (const FileImage& file : images->files) WriteNewFile(file.path, file.bytes, written);
      if (!written.ok) return written;
    }
  }
  return written;
}

Bytes LoggerRecordOf(const SitePlan& site, const LoggerRecordDefaults& defaults) {
  LoggerRecordFields f;
  f.name = site.name;
  f.loggerType = site.loggerType;
  f.referenceFlow = site.referenceFlow;
  f.annualVolumes = {site.domesticVolume, site.smallTradeVolume, site.largeTradeVolume};
  f.propertyCounts = {site.domestic, site.smallTrade, site.largeTrade};
  f.exceptionalNightUse = site.exceptionalNightUse;
  f.nightWindowStart = site.nightStart;
  f.nightWindowEnd = site.nightEnd;
  for (std::size_t i = 0; i < f.channels.size(); ++i)
    f.channels[i] = LoggerChannelFields{0, defaults.otherChannelName, std::nullopt};
  f.channels[0] = LoggerChannelFields{kFlowChannelKind, "Flow", FlowConversion()};
  f.channels[1] =
      LoggerChannelFields{kLastReadingChannelKind, "Inlet pressure", PressureConversion()};
  if (site.pressureChannels > 1)
    f.channels[2] = LoggerChannelFields{kLastReadingChannelKind, "Critical point pressure",
                                        PressureConversion()};
  Bytes record = BuildLoggerRecord(f, defaults);
  WriteFixedText(record.data() + logger_layout::kSiteText, logger_layout::kSiteTextWidth,
                 site.location);
  NormaliseLoggerRecord(record, 0);
  return record;
}

std::vector<SitePlan> PlanInstallation(const DemoOptions& options) {
  Random random(MixBits(options.seed));
  const int n = options.sites;
  std::vector<std::string> names = SiteNames(random, n);
  const std::vector<bool> leak = PickSites(random, n, n >= 2 ? std::max(1, (n * 3 + 10) / 20) : 0);
  const std::vector<bool> overlap = PickSites(random, n, std::max(1, n / 4));
  const std::vector<bool> fiveMinute = PickSites(random, n, std::max(1, n / 8));
  const std::vector<bool> twoFamilies = PickSites(random, n, std::max(1, n / 10));
  const std::vector<bool> familyA = PickSites(random, n, n / 6);
  const std::vector<bool> gapRecords = PickSites(random, n, std::max(1, n / 6));
  const std::vector<bool> statusRuns = PickSites(random, n, std::max(1, n / 3));
  const SuiteTime firstDay = options.endDate - static_cast<std::int64_t>(options.days - 1) * kDay;

  std::vector<SitePlan> sites;
  sites.reserve(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SitePlan s = PlanSite(names[i], options.seed, i);
    Random random2(MixBits(s.key));
    s.overlap = overlap[i];
    s.fiveMinute = fiveMinute[i];
    s.twoFamilies = twoFamilies[i];
    s.familyA = familyA[i] && !s.twoFamilies;
    s.gapRecords = gapRecords[i];
    s.statusRuns = statusRuns[i];
    switch (options.setLength) {
      case SetLength::kWeekly:
        s.weekly = true;
        break;
      case SetLength::kMonthly:
        s.weekly = false;
        break;
      case SetLength::kMixed:
        s.weekly = random2.Chance(0.5) || s.overlap || s.twoFamilies;
        break;
    }
    if (leak[i]) {
      // A burst early in the period that nobody has repaired yet.
      s.leak = true;
      s.leakStart =
          firstDay + random2.Int(0, options.days / 5) * kDay + random2.Int(0, 95) * kQuarterHour;
      s.leakFlow = random2.Range(7, 16) * (s.domestic + s.smallTrade + s.largeTrade) / 3600.0;
    }
    PlanSets(s, random2, options);
    sites.push_back(std::move(s));
  }
  return sites;
}

std::string ManifestText(const DemoOptions& options, const std::vector<SitePlan>& sites) {
  static constexpr std::array<const char*, 3> kLengths = {"mixed", "weekly", "monthly"};
  std::string text = std::string(kManifestSignature) + "\n";
  char line[256];
  std::snprintf(line, sizeof line, "seed %llu; sites %d; days %d; end %s; sets %s%s\n",
                static_cast<unsigned long long>(options.seed), options.sites, options.days,
                DateText(options.endDate).c_str(),
                kLengths[static_cast<std::size_t>(options.setLength)],
                options.logon ? "; logon" : "");
  text += line;
  text += "# site\tzone\tsets\ttraits\n";
  for (const SitePlan& s : sites) {
    std::vector<std::string> traits;
    if (s.leak) traits.push_back("leak from " + DateText(s.leakStart));
    if (s.overlap) traits.push_back("overlap");
    if (s.fiveMinute) traits.push_back("five-minute");
    if (s.twoFamilies) traits.push_back("two-families");
    if (s.familyA) traits.push_back("family-a");
    if (s.gapRecords) traits.push_back("gap-records");
    if (s.statusRuns) traits.push_back("status-runs");
    traits.push_back(s.weekly ? "weekly" : "monthly");
    traits.push_back(s.pressureChannels > 1 ? "two-pressures" : "one-pressure");
    text += s.name + "\t" + s.zone + "\t" + std::to_string(s.sets.size()) + "\t";
    for (std::size_t i = 0; i < traits.size(); ++i) text += (i ? "," : "") + traits[i];
    text += "\n";
  }
  return text;
}

bool IsSettingsFileName(const std::string& name) {
  if (name.size() != 12 || name[0] != 'S' || name.substr(5) != "001.SOR") return false;
  return std::all_of(name.begin() + 1, name.begin() + 5,
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsDemoTopLevelName(const std::string& name) {
  if (name == kConfigName || name == kUsersName || name == kDataName || name == kManifestName ||
      name == kErrorLogName ||
      name == rights_layout::kProfileFileNames[rights_layout::kTallorexSlot])
    return true;
  for (const char* word : kWordFiles)
    if (name == word) return true;
  if (name == kOwnWordFile) return true;
  return name == kHelpFile || name == kSupportFile || IsSettingsFileName(name);
}

bool IsDemoDataName(const std::string& name, bool directory) {
  if (directory) return name.size() == 8 && name[0] == 'R';
  return name.starts_with("loggerdb.") || name.starts_with("zonedb.");
}

bool HasManifest(const fs::path& directory) {
  std::ifstream in(directory / kManifestName);
  std::string first;
  return in && std::getline(in, first) && first == kManifestSignature;
}

// Empties a folder that holds a previous demo; refuses (with the message) a folder that holds
// anything a demo does not write.
std::optional<std::string> ClearPreviousDemo(const fs::path& directory) {
  std::error_code error;
  if (!fs::exists(directory, error)) return std::nullopt;
  if (!fs::is_directory(directory, error))
    return "'" + directory.string() + "' exists and is not a folder";
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(directory, error))
    entries.push_back(entry.path());
  if (error) return "cannot list the folder '" + directory.string() + "'";
  if (entries.empty()) return std::nullopt;
  std::sort(entries.begin(), entries.end());
  if (!HasManifest(directory))
    return "'" + directory.string() +
           "' already holds files that are not a demo installation (such as '" +
           entries.front().filename().string() + "'); choose a new or empty folder";
  for (const fs::path& entry : entries) {
    const std::string name = entry.filename().string();
    bool ok = IsDemoTopLevelName(name);
    if (ok && name == kDataName) {
      ok = fs::is_directory(entry, error);
      for (const auto& inner : fs::directory_iterator(entry, error))
        if (!IsDemoDataName(inner.path().filename().string(), inner.is_directory()))
          return "'" + inner.path().string() + "' was not written by a demo; remove it first";
    }
    if (!ok) return "'" + entry.string() + "' was not written by a demo; remove it first";
  }
  for (const fs::path& entry : entries) {
    fs::remove_all(entry, error);
    if (error) return "cannot remove '" + entry.string() + "' of the previous demo";
  }
  return std::nullopt;
}

Written WriteInstallationFiles(const fs::path& root, const DemoOptions& options,
                               const std::vector<SitePlan>& sites, const std::string& manifest) {
  Written written;
  const auto text = [](const std::string& s) {
    return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  WriteNewFile((root / kManifestName).string(), text(manifest), written);

  const std::string dataDirectory = (root / kDataName).string();
  ConfigFileBuilder config;
  config.ChooseAll();
  config.DataDirectory(dataDirectory)
      .DataFileFamilies(kFamilies)
      .SystemFilesDirectory(root.string())
      .VolumeUnit(0)
      .DaylightTableOn(false);
  const DaylightTable daylight = DefaultDaylightTable();
  for (std::size_t k = 0; k < kDaylightTableUsed; ++k) config.DaylightEntry(k, daylight.entries[k]);
  WriteNewFile((root / kConfigName).string(), config.Image(), written);

  for (const char* name : kWordFiles) {
    Bytes bytes;
    const std::string source = (fs::path(options.wordsDirectory) / name).string();
    if (!ReadWholeFile(source, bytes)) {
      written.ok = false;
      written.failedPath = source;
      return written;
    }
    WriteNewFile((root / name).string(), bytes, written);
  }
  // The help file lies beside the word files in an installation, in data/help beside
  // data/words in a build tree and, in the installed package, in the data folder above the
  // demo's word files; without it the demo runs with an empty help bar.
  const fs::path wordsFolder(options.wordsDirectory);
  for (const fs::path& help :
       {wordsFolder / kHelpFile, wordsFolder / ".." / "help" / kHelpFile, wordsFolder / ".." / kHelpFile}) {
    std::error_code missing;
    if (!fs::is_regular_file(help, missing)) continue;
    Bytes bytes;
    if (!ReadWholeFile(help.string(), bytes)) {
      written.ok = false;
      written.failedPath = help.string();
      return written;
    }
    WriteNewFile((root / kHelpFile).string(), bytes, written);
    break;
  }
  for (const fs::path& source : {wordsFolder / kOwnWordFile, wordsFolder / ".." / kOwnWordFile}) {
    if (Bytes own; ReadWholeFile(source.string(), own)) {
      WriteNewFile((root / kOwnWordFile).string(), own, written);
      break;
    }
  }

  std::vector<PasswordRecord> userRecords;
  std::vector<RightsProfile> profiles;
  if (options.logon) {
    for (const LogonUserPlan& u : kLogonUsers) {
      PasswordUser user;
      user.name = u.name;
      user.password = SecretText(u.password);
      user.detail1 = u.detail1;
      user.detail2 = u.detail2;
      user.rightsNumber = u.rightsNumber;
      userRecords.push_back(EncodeUserRecord(user));
      profiles.push_back({u.rightsNumber, u.profile, Bytes{u.startRight}});
    }
  }
  WriteNewFile((root / kUsersName).string(), EncodePasswordFile(options.logon ? 1 : 0, userRecords),
               written);
  {
    const std::string_view support(kSupportText);
    WriteNewFile((root / kSupportFile).string(),
                 ByteSpan(reinterpret_cast<const std::uint8_t*>(support.data()), support.size()),
                 written);
  }
  if (options.logon) {
    Bytes profileFile = TaggedRecordFile::NewContainer();
    if (!AddRightsProfiles(profileFile, profiles)) {
      written.ok = false;
      written.failedPath = ProfileFilePath(root.string(), rights_layout::kTallorexSlot);
      return written;
    }
    WriteNewFile(ProfileFilePath(root.string(), rights_layout::kTallorexSlot), profileFile,
                 written);
  }

  // Flagged positions take the next reading; the settings files are looked up per set.
  for (std::uint16_t number : {kFlowSettings, kPressureSettings}) {
    if (!WriteChannelSettings(root.string(), number, 0, 0.0f)) {
      written.ok = false;
      written.failedPath = ChannelSettingsFileName(root.string(), number);
      return written;
    }
    CountExistingFile(ChannelSettingsFileName(root.string(), number), written);
  }
  if (!written.ok) return written;

  std::error_code error;
  fs::create_directories(dataDirectory, error);
  WordFile words(options.wordsDirectory);
  words.LoadWordFiles(kTallorexWordSets);
  LoggerRecordDefaults defaults;
  SetChannelNames(defaults, words);
  std::vector<NewDatabaseRecord> loggers;
  loggers.reserve(sites.size());
  for (const SitePlan& s : sites) {
    NewDatabaseRecord record;
    record.key = s.name;
    record.payload = LoggerRecordOf(s, defaults);
    loggers.push_back(std::move(record));
  }
  std::vector<NewDatabaseRecord> zones;
  for (const SitePlan& s : sites) {
    if (!zones.empty() && zones.back().key == s.zone) continue;
    NewDatabaseRecord record;
    record.key = s.zone;
    record.payload.assign(zone_layout::kRecordSize, 0);
    const auto zone =
        std::find_if(kZones.begin(), kZones.end(), [&](const Zone& z) { return s.zone == z.name; });
    WriteFixedText(record.payload.data() + zone_layout::kKey, zone_layout::kKeyWidth, s.zone);
    WriteFixedText(record.payload.data() + zone_layout::kText, zone_layout::kTextWidth,
                   zone == kZones.end() ? "" : zone->description);
    zones.push_back(std::move(record));
  }
  DatabaseHeaderFields header;
  header.firstPartLength = kFirstPartLength;
  header.secondPartLength = kSecondPartLength;
  if (DatabaseWriter(dataDirectory, std::string(SystemConfig::kLoggerDatabaseName))
              .Create(header, loggers) != 0 ||
      DatabaseWriter(dataDirectory, std::string(SystemConfig::kZoneDatabaseName))
              .Create(header, zones) != 0) {
    written.ok = false;
    written.failedPath = dataDirectory;
    return written;
  }
  for (const auto& entry : fs::directory_iterator(dataDirectory, error))
    if (entry.is_regular_file()) CountExistingFile(entry.path().string(), written);
  return written;
}

// The sites, spread over the workers; each site's files are written by one of them.
Written WriteAllSites(const fs::path& root, const std::vector<SitePlan>& sites, int jobs) {
  ReportContext context;
  context.dataDirectory = (root / kDataName).string();
  context.firstPartLength = kFirstPartLength;
  std::vector<Written> results(sites.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = next++; i < sites.size() && !failed; i = next++) {
      results[i] = WriteSiteData(sites[i], SiteDataPath(context, sites[i].name));
      if (!results[i].ok) failed = true;
    }
  };
  unsigned count = jobs > 0 ? static_cast<unsigned>(jobs) : std::thread::hardware_concurrency();
  count = std::clamp<unsigned>(count, 1, 64);
  count = std::min<unsigned>(count, static_cast<unsigned>(std::max<std::size_t>(sites.size(), 1)));
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < count; ++k) workers.emplace_back(work);
  work();
  for (std::thread& w : workers) w.join();
  Written total;
  for (const Written& w : results) total.Add(w);
  return total;
}

}  // namespace

DemoResult MakeDemoInstallation(const DemoOptions& options) {
  DemoResult result;
  result.status = DemoStatus::kRefused;
  if (options.sites < 1 || options.sites > kMaxSites) {
    result.message = "the number of sites must be 1 to " + std::to_string(kMaxSites);
    return result;
  }
  if (options.days < 1 || options.days > kMaxDays) {
    result.message = "the number of days must be 1 to " + std::to_string(kMaxDays);
    return result;
  }
  // Packed dates hold the years 1950 to 2049; the last download is on the day after the end.
  const SuiteTime firstDay = options.endDate - static_cast<std::int64_t>(options.days - 1) * kDay;
  if (firstDay < MakeDate(1971, 1, 1) || options.endDate >= MakeDate(2049, 12, 31)) {
    result.message = "the days of the demo must lie between 1971-01-01 and 2049-12-30";
    return result;
  }
  std::error_code error;
  const fs::path root = fs::absolute(options.directory, error).lexically_normal();
  if (error || options.directory.empty()) {
    result.message = "cannot use the folder '" + options.directory + "'";
    return result;
  }
  fs::path cleanRoot = root;
  if (!cleanRoot.has_filename()) cleanRoot = cleanRoot.parent_path();
  const std::string dataDirectory = (cleanRoot / kDataName).string();
  if (dataDirectory.size() >= config_layout::kDataDirectoryWidth) {
    result.message = "the data folder '" + dataDirectory +
                     "' is longer than the configuration holds (" +
                     std::to_string(config_layout::kDataDirectoryWidth - 1) + " characters)";
    return result;
  }
  for (const char* name : kWordFiles)
    if (!fs::is_regular_file(fs::path(options.wordsDirectory) / name, error)) {
      result.status = DemoStatus::kFailed;
      result.message = "no word file " + std::string(name) + " in '" + options.wordsDirectory +
                       "' (use --words DIR)";
      return result;
    }
  if (auto refused = ClearPreviousDemo(cleanRoot)) {
    result.message = *refused;
    return result;
  }
  result.status = DemoStatus::kFailed;
  fs::create_directories(cleanRoot, error);
  if (error) {
    result.message = "cannot create the folder '" + cleanRoot.string() + "'";
    return result;
  }

  const std::vector<SitePlan> sites = PlanInstallation(options);
  Written written = WriteInstallationFiles(cleanRoot, options, sites, ManifestText(options, sites));
  if (written.ok) written.Add(WriteAllSites(cleanRoot, sites, options.jobs));
  if (!written.ok) {
    result.message = "cannot write '" + written.failedPath + "'";
    return result;
  }
  result.status = DemoStatus::kWritten;
  result.summary.sites = sites.size();
  for (const SitePlan& s : sites) result.summary.sets += s.sets.size();
  result.summary.files = written.files;
  result.summary.bytes = written.bytes;
  if (options.logon)
    for (const LogonUserPlan& u : kLogonUsers)
      result.logonUsers.push_back({u.name, u.password, u.startRight != 0});
  return result;
}

SuiteTime Yesterday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kSecondsPerDay;
}

namespace {

bool HoldsWordFiles(const std::filesystem::path& directory) {
  std::error_code error;
  return std::filesystem::is_regular_file(directory / "rprtword.eng", error) &&
         std::filesystem::is_regular_file(directory / "gnrlword.eng", error);
}

}  // namespace

// The installed package's demo word files, else this build's compiled ones (data/words of the
// build folder holding the program: two levels up from tools/demo, one from gui), else those of
// an installation beside the program.
std::string DefaultWordsDirectory() {
  std::vector<std::filesystem::path> candidates;
  if (const std::string data = platform::InstalledDataDirectory(); !data.empty())
    candidates.push_back(std::filesystem::path(data) / "demo");
  const std::filesystem::path program = platform::ExecutableDirectory();
  if (!program.empty()) {
    candidates.push_back(program / ".." / ".." / "data" / "words");
    candidates.push_back(program / ".." / "data" / "words");
    candidates.push_back(program);
  }
  for (const auto& c : candidates)
    if (HoldsWordFiles(c)) return c.lexically_normal().string();
  return candidates.empty() ? std::string(".") : candidates.front().string();
}

}  // namespace tallorex::demo
