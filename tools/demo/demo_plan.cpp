// The demo's plan drawn from the seed: zone and site names, each site's figures, its traits and
// its download sets, and the readings of its channels at any time.
#include "tools/demo/demo_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tallorex::demo {
namespace {

constexpr double kLitresPerHourPerCubicMetreYear = 1000.0 / 8760.0;
constexpr double kLitresPerSecondPerCubicMetreDay = 1000.0 / 86400.0;
constexpr int kHighestSiteNumber = 999;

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

}  // namespace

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

}  // namespace tallorex::demo
