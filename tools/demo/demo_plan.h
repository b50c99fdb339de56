// The plan of a demo installation: its zones, its sites with their figures and traits and each
// site's download sets, all drawn from the seed before any file is written. The writing of the
// files (demo_installation.cpp) reads only this plan.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/calendar.h"
#include "core/datastore/logger_data_writer.h"
#include "tools/demo/demo_installation.h"

namespace tallorex::demo {

inline constexpr std::int64_t kDay = kSecondsPerDay;
inline constexpr std::int64_t kQuarterHour = 900;
inline constexpr std::int64_t kFiveMinutes = 300;
// Letters of a site name that name its zone, the first part of the logger database's keys.
inline constexpr int kFirstPartLength = 4;

struct Zone {
  const char* name;
  const char* description;
};
inline constexpr std::array<Zone, 12> kZones = {{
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

// One download set of a site: its family and number, the positions it covers, the positions
// the logger did not record and the status runs it marked.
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

// A site: its names, the figures of its logger record, how its flow and pressures behave and
// its traits and download sets.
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
  // A leak: a constant extra flow from leakStart on, whose first night is the night of
  // leakNight (00:00 of the date its night window ends on).
  bool leak = false;
  SuiteTime leakStart = 0;
  SuiteTime leakNight = 0;
  double leakFlow = 0;
  // A burst on the night of burstNight, the last night of the data, that nobody has repaired.
  bool burst = false;
  SuiteTime burstStart = 0;
  SuiteTime burstNight = 0;
  double burstFlow = 0;
  // Traps a night-flow trend must not take for a leak. More daytime demand from daytimeRiseFrom
  // on (a factor on the legitimate use between 07:00 and 21:00), the night minimum unchanged.
  bool daytimeRise = false;
  SuiteTime daytimeRiseFrom = 0;
  double daytimeRiseFactor = 1;
  // A one-night event (a reservoir filled, a hydrant opened): extra flow over the night of
  // spikeNight only.
  bool nightSpike = false;
  SuiteTime spikeNight = 0;
  double spikeFlow = 0;
  // The logger recorded nothing over the nights from missingFirstNight to missingLastNight.
  bool missingNights = false;
  SuiteTime missingFirstNight = 0;
  SuiteTime missingLastNight = 0;
  // A slow rise of the background leakage, growing evenly from 0 at driftFrom to driftFlow at
  // driftTo: below the trend's thresholds over the whole period.
  bool drift = false;
  SuiteTime driftFrom = 0;
  SuiteTime driftTo = 0;
  double driftFlow = 0;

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

// Every site of the installation in name order, with its download sets.
std::vector<SitePlan> PlanInstallation(const DemoOptions& options);

// The manifest: the signature line, the options and one line of traits per site.
std::string ManifestText(const DemoOptions& options, const std::vector<SitePlan>& sites);

// The lowest flow of a sound night inside the site's night window, without the noise and the
// day-to-day factor (l/s): what the leak, burst and trap flows are sized against.
double SoundNightMinimum(const SitePlan& s);

// The reading of a channel at a time: 0 the flow in litres a second, 1 the inlet pressure and
// 2 the pressure at the critical point, in metres of head.
double ChannelValue(const SitePlan& s, int channel, SuiteTime t);

}  // namespace tallorex::demo
