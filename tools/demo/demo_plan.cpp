// The demo's plan drawn from the seed: zone and site names, each site's figures, its traits and
// its download sets, and the readings of its channels at any time.
#include "tools/demo/demo_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/report/night_trend.h"
#include "core/report/trend_layout.h"

namespace tallorex::demo {
namespace {

constexpr double kLitresPerHourPerCubicMetreYear = 1000.0 / 8760.0;
constexpr double kLitresPerSecondPerCubicMetreDay = 1000.0 / 86400.0;
constexpr int kHighestSiteNumber = 999;
// Hours of the day whose demand a daytime rise raises: well clear of every night window.
constexpr std::int64_t kDaytimeFrom = 7 * 3600;
constexpr std::int64_t kDaytimeTo = 21 * 3600;
// Around a night that must be seen (a leak's first, a burst, a one-night spike): from the
// evening before to after the latest night window of the demo ends.
constexpr std::int64_t kNightBefore = 2 * 3600;
constexpr std::int64_t kNightAfter = 5 * 3600;
// The flow of a leak or a burst, litres a second.
constexpr double kLeakLowest = 0.5;
constexpr double kLeakHighest = 3.0;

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

// The numbers 0..n-1 shuffled, drawn from the plan's random stream.
std::vector<int> Shuffled(Random& random, int n) {
  std::vector<int> order(static_cast<std::size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
  for (int i = n - 1; i > 0; --i)
    std::swap(order[static_cast<std::size_t>(i)],
              order[static_cast<std::size_t>(random.Int(0, i))]);
  return order;
}

// The k first of a shuffled list of the sites.
std::vector<bool> PickSites(Random& random, int n, int k) {
  const std::vector<int> order = Shuffled(random, n);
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

// The night of a site whose value the trend must see: a leak's first night, a burst's or a
// one-night spike's; none for other sites.
std::optional<std::pair<SuiteTime, SuiteTime>> NightToKeep(const SitePlan& s) {
  SuiteTime night = 0;
  if (s.leak) night = s.leakNight;
  else if (s.burst) night = s.burstNight;
  else if (s.nightSpike) night = s.spikeNight;
  else return std::nullopt;
  return std::pair{night - kNightBefore, night + kNightAfter};
}

// Moves a run of `length` positions of a set from `first` to just before, else just after, the
// night to keep when it would cover part of it, staying within [low, high) positions.
std::int64_t ClearOfNight(const SitePlan& site, const SetPlan& set, std::int64_t first,
                          std::int64_t length, std::int64_t low, std::int64_t high) {
  const auto keep = NightToKeep(site);
  if (!keep) return first;
  const SuiteTime from = set.first + first * set.interval;
  const SuiteTime to = from + length * set.interval;
  if (to <= keep->first || from >= keep->second) return first;
  const std::int64_t before = (keep->first - set.first) / set.interval - length;
  if (before >= low) return before;
  const std::int64_t after = (keep->second - set.first + set.interval - 1) / set.interval;
  if (after + length <= high) return after;
  return first;
}

// The positions of a set inside [from, to), leaving its first and last position recorded.
std::optional<GapPlan> GapWithin(const SetPlan& set, SuiteTime from, SuiteTime to) {
  const std::int64_t positions = set.positions();
  const std::int64_t first =
      std::max<std::int64_t>(1, (from - set.first + set.interval - 1) / set.interval);
  const std::int64_t end = std::min<std::int64_t>(positions - 1, (to - set.first) / set.interval);
  if (from >= set.end || to <= set.first || end <= first) return std::nullopt;
  return GapPlan{first, end - first};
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
        const std::int64_t first =
            ClearOfNight(site, set, random.Int(0, static_cast<int>(positions - length)), length,
                         0, positions);
        set.runs.push_back({first, length, logger_data::kStatusMissing});
      }
    }
  }

  if (site.missingNights) {
    // From the evening before the first missing night to the morning after the last; the one
    // gap of each set it touches.
    site.gapRecords = true;
    for (SetPlan& set : site.sets) {
      const auto gap =
          GapWithin(set, site.missingFirstNight - 4 * 3600, site.missingLastNight + 6 * 3600);
      if (!gap) continue;
      set.gaps.push_back(*gap);
      set.runs.push_back({gap->position, gap->length, logger_data::kStatusMissing});
    }
  } else if (site.gapRecords) {
    SetPlan& set = site.sets[static_cast<std::size_t>(random.Int(0, static_cast<int>(n) - 1))];
    const std::int64_t positions = set.positions();
    const std::int64_t length =
        std::min<std::int64_t>(random.Int(4, 96) * kQuarterHour / set.interval, positions / 3);
    if (length > 0 && positions > length + 2) {
      const std::int64_t at =
          ClearOfNight(site, set, random.Int(1, static_cast<int>(positions - length - 1)),
                       length, 1, positions - 1);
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
  const std::int64_t timeOfDay = t - day * kDay;
  double demand =
      s.nightUse + (s.consumption - s.nightUse) * DemandShape(timeOfDay) * DayFactor(s, day);
  if (s.daytimeRise && t >= s.daytimeRiseFrom && timeOfDay >= kDaytimeFrom &&
      timeOfDay < kDaytimeTo)
    demand *= s.daytimeRiseFactor;
  double flow = s.background + demand * (1.0 + 0.06 * Noise(s.key, t));
  if (s.leak && t >= s.leakStart) flow += s.leakFlow;
  if (s.burst && t >= s.burstStart) flow += s.burstFlow;
  if (s.nightSpike && t >= s.spikeNight - kNightBefore && t < s.spikeNight + kNightAfter)
    flow += s.spikeFlow;
  if (s.drift && t > s.driftFrom)
    flow += s.driftFlow * std::min(1.0, static_cast<double>(t - s.driftFrom) /
                                            static_cast<double>(s.driftTo - s.driftFrom));
  return std::max(flow, 0.0);
}

// The rise over a site's sound night minimum that the trend's default thresholds call a rise.
double RiseToAlarm(const SitePlan& s) {
  const RiseThresholds thresholds;
  return std::max(thresholds.absolute, thresholds.percent / 100 * SoundNightMinimum(s));
}

// The largest rise that reaches neither threshold.
double RiseBelowThresholds(const SitePlan& s) {
  const RiseThresholds thresholds;
  return std::min(thresholds.absolute, thresholds.percent / 100 * SoundNightMinimum(s));
}

// The nights the leaks, the burst and the traps are placed in: the last of the data, as many as
// a night-flow trend takes at most, so that a trend over them sees every one.
int TrendNights(const DemoOptions& options) {
  return std::min(options.days, night_trend::kMaxNights);
}

// 00:00 of a night's date: night `index` of the trend nights, kept inside them.
SuiteTime NightDate(const DemoOptions& options, int index) {
  const int nights = TrendNights(options);
  return options.endDate - (nights - 1 - std::clamp(index, 0, nights - 1)) * kDay;
}

// A leak whose first night lies past the first three tenths of the trend nights (and at least
// three nights in) and leaves at least three nights after it, sized well above what the trend
// calls a rise.
void PlanLeak(SitePlan& s, Random& random, const DemoOptions& options) {
  const int nights = TrendNights(options);
  const int first = std::max(static_cast<int>(kRiseSideNights), nights * 3 / 10);
  s.leak = true;
  s.leakNight = NightDate(options, random.Int(first, std::max(first, nights - 4)));
  // Between 20:00 and midnight before its first night.
  s.leakStart = s.leakNight - random.Int(0, 16) * kQuarterHour;
  s.leakFlow = std::clamp(random.Range(1.5, 2.5) * RiseToAlarm(s), kLeakLowest, kLeakHighest);
}

// A burst in the evening before the last night of the data.
void PlanBurst(SitePlan& s, Random& random, const DemoOptions& options) {
  s.burst = true;
  s.burstNight = options.endDate;
  s.burstStart = s.burstNight - random.Int(0, 8) * kQuarterHour;
  s.burstFlow = std::clamp(random.Range(1.5, 2.5) * RiseToAlarm(s), kLeakLowest, kLeakHighest);
}

enum class Trap { kDaytimeRise, kNightSpike, kMissingNights, kDrift };
constexpr std::array<Trap, 4> kTraps = {Trap::kDaytimeRise, Trap::kNightSpike,
                                        Trap::kMissingNights, Trap::kDrift};

void PlanTrap(SitePlan& s, Trap trap, Random& random, const DemoOptions& options) {
  const int days = TrendNights(options);
  switch (trap) {
    case Trap::kDaytimeRise:
      s.daytimeRise = true;
      s.daytimeRiseFrom =
          NightDate(options, random.Int(days * 3 / 10, days * 7 / 10)) + kDaytimeFrom;
      s.daytimeRiseFactor = random.Range(1.25, 1.45);
      break;
    case Trap::kNightSpike:
      // Followed by at least two normal nights.
      s.nightSpike = true;
      s.spikeNight = NightDate(options, random.Int(days - 7, days - 3));
      s.spikeFlow = random.Range(2.0, 3.0) * RiseToAlarm(s);
      break;
    case Trap::kMissingNights: {
      s.missingNights = true;
      const int first = random.Int(days * 4 / 10, days * 6 / 10);
      s.missingFirstNight = NightDate(options, first);
      s.missingLastNight = NightDate(options, std::min(first + random.Int(2, 4), days - 2));
      break;
    }
    case Trap::kDrift:
      s.drift = true;
      s.driftFrom = NightDate(options, 0);
      s.driftTo = NightDate(options, days - 1) + kDay;
      s.driftFlow = random.Range(0.5, 0.7) * RiseBelowThresholds(s);
      break;
  }
}

}  // namespace

double SoundNightMinimum(const SitePlan& s) {
  const std::int64_t start = s.nightStart % kDay;
  std::int64_t length = (s.nightEnd - s.nightStart) % kDay;
  if (length <= 0) length += kDay;
  double lowest = s.background + s.consumption * 10;
  for (std::int64_t t = 0; t <= length; t += kQuarterHour)
    lowest = std::min(lowest, s.background + s.nightUse +
                                  (s.consumption - s.nightUse) * DemandShape((start + t) % kDay));
  return lowest;
}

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
  // Among the sites without a leak: bursts, then each trap in turn, as many of each as the
  // sites allow.
  const int special = n >= 40 ? n / 40 : 1;
  std::vector<int> sound;
  for (int i = 0; i < n; ++i)
    if (!leak[static_cast<std::size_t>(i)]) sound.push_back(i);
  const std::vector<int> order = Shuffled(random, static_cast<int>(sound.size()));
  std::vector<bool> burst(static_cast<std::size_t>(n), false);
  std::vector<std::optional<Trap>> trap(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t site =
        static_cast<std::size_t>(sound[static_cast<std::size_t>(order[k])]);
    const std::size_t kind = k / static_cast<std::size_t>(special);
    if (kind == 0)
      burst[site] = true;
    else if (kind <= kTraps.size())
      trap[site] = kTraps[kind - 1];
  }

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
    if (leak[i]) PlanLeak(s, random2, options);
    if (burst[i]) PlanBurst(s, random2, options);
    if (trap[i]) PlanTrap(s, *trap[i], random2, options);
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
    if (s.leak) traits.push_back("leak from " + DateText(s.leakNight));
    if (s.burst) traits.push_back("burst on " + DateText(s.burstNight));
    if (s.daytimeRise) traits.push_back("daytime-rise from " + DateText(s.daytimeRiseFrom));
    if (s.nightSpike) traits.push_back("night-spike on " + DateText(s.spikeNight));
    if (s.missingNights)
      traits.push_back("missing-nights " + DateText(s.missingFirstNight) + " to " +
                       DateText(s.missingLastNight));
    if (s.drift) traits.push_back("drift");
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

}  // namespace tallorex::demo
