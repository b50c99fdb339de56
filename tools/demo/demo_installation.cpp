// Writing of the demo installation from its plan (demo_plan.h): the configuration, words, users
// and databases, then every site's download sets built in memory and written once, the sites
// spread over worker threads.
#include "tools/demo/demo_installation.h"

#include <algorithm>
#include <array>
#include <atomic>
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
#include "tools/demo/demo_plan.h"

namespace tallorex::demo {
namespace {

namespace fs = std::filesystem;

// Raw counts of the data files: hundredths of a litre per second and of a metre of head.
constexpr float kCountScale = 0.01f;
constexpr std::uint8_t kInt16Data = 4;
constexpr std::uint16_t kFlowSettings = 1;
// The settings numbers tie two places together: each data set carries one, and
// WriteInstallationFiles writes a settings file for the same number. A new number needs both.
constexpr std::uint16_t kPressureSettings = 2;
// Families 'A' and 'M' of the data-file-families setting.
constexpr std::uint16_t kFamilies = 0x0001 | 0x0002;
constexpr int kSecondPartLength = 3;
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
  // The user record and the rights profile are joined by this number, so it has to be different
  // for each user with a profile of their own.
  std::uint8_t rightsNumber;
  const char* profile;
  // This becomes the single byte of the profile's payload. Any value but zero is reported to the
  // caller as being allowed to start the program.
  std::uint8_t startRight;
};
constexpr std::array<LogonUserPlan, 2> kLogonUsers = {{
    {"engineer", "Night-Flow-7", "Leakage engineer", "Network operations", 1, "Reports", 1},
    {"surveyor", "Field-Kit-3", "Field surveyor", "Meter services", 2, "Field work", 0},
}};

// The same conversion goes into the data files and into the site's logger record, so both describe
// the counts alike. A flow of 12.34 is stored as the count 12.34 / 0.01 = 1234.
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

// A running tally of the files and bytes written, with the path of the first failure. Functions
// either fill one passed in or return their own to be merged with Add.
struct Written {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  bool ok = true;
  std::string failedPath;

  void Add(const Written& other) {
    files += other.files;
    bytes += other.bytes;
    // Only the first failure keeps its path. The counts are added in either case, so after a
    // failure they cover what was written up to then.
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
  // The stream buffers its output, so a full disk may show only when the rest is flushed. Closing
  // before the test of fail catches that too.
  out.close();
  if (out.fail()) {
    if (written.ok) written.failedPath = path;
    written.ok = false;
    return;
  }
  ++written.files;
  written.bytes += bytes.size();
}

// For files that another writer has put on disk, where the size is not at hand here. The size is
// asked of the file system, and a file that cannot be sized counts as a failed write.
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

// Builds and writes one download set for each planned set and channel of a site, and returns at
// the first failure with the counts so far. It touches only its own tally and the folder given,
// which lets WriteAllSites run it on several threads for different sites.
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
  // Channel 0 is the flow and the channels after it are pressures. A site with two pressure
  // channels has three in all.
  const int channels = 1 + site.pressureChannels;
  for (const SetPlan& set : site.sets) {
    const std::int64_t positions = set.positions();
    for (int channel = 0; channel < channels; ++channel) {
      DownloadSetPlan download;
      download.directory = directory;
      download.family = set.family;
      download.setNumber = set.number;
      // The plan counts channels from 0, the data files from 1.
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
      // A day has 288 five-minute readings, so a part holds 14 * 288 = 4032 samples in four
      // records of 1008 each. Other intervals keep the defaults of DownloadSetPlan.
      if (set.interval == kFiveMinutes) {
        download.maxSamplesPerPart = kFiveMinutePartSamples;
        download.samplesPerRecord = kFiveMinutePartSamples / 4;
      }
      download.durable = false;
      // This is an upper bound, as positions inside gaps add no sample.
      download.samples.reserve(static_cast<std::size_t>(positions));
      // Walks the gaps beside the positions. With a gap at position 5 of length 3, positions 5, 6
      // and 7 are skipped, and position 8 moves on to the next gap and is stored. The gaps must be
      // in rising order with at least one reading between them, because a position that ends one
      // gap is not tested against the next.
      auto gap = set.gaps.begin();
      for (std::int64_t j = 0; j < positions; ++j) {
        if (gap != set.gaps.end() && j >= gap->position) {
          if (j < gap->position + gap->length) continue;
          ++gap;
        }
        // The time is worked out from the position and not from the number of samples stored, so
        // readings after a gap keep their true time. Dividing by the scale turns the value into
        // counts.
        download.samples.push_back(ChannelValue(site, channel, set.first + j * set.interval) /
                               static_cast<double>(kCountScale));
      }
      // No set could be built from the plan. There is no file name yet at this point, so the
      // site's folder stands in the message.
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

// Builds the database record of one site from its plan. All channels are first filled with the
// default name and no conversion, then the channels in use are overwritten, so unused ones never
// stay blank.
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
  // The order matters: the record is built, the site text is put straight into its bytes, and the
  // normalising comes last so that it sees the finished record.
  Bytes record = BuildLoggerRecord(f, defaults);
  WriteFixedText(record.data() + logger_layout::kSiteText, logger_layout::kSiteTextWidth,
                 site.location);
  NormaliseLoggerRecord(record, 0);
  return record;
}

// The form is S, four digits and 001.SOR, as in S0001001.SOR: 1 + 4 + 7 = 12 characters. The
// length is tested first because the other tests index into the name.
bool IsSettingsFileName(const std::string& name) {
  if (name.size() != 12 || name[0] != 'S' || name.substr(5) != "001.SOR") return false;
  return std::all_of(name.begin() + 1, name.begin() + 5,
                     [](char c) { return c >= '0' && c <= '9'; });
}

// This list has to keep step with WriteInstallationFiles. A file written there but not known here
// would make the next run refuse the folder as holding something foreign.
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

// Inside the data folder, a folder must have a name of eight characters beginning with R, and a
// file must belong to one of the two databases.
bool IsDemoDataName(const std::string& name, bool directory) {
  if (directory) return name.size() == 8 && name[0] == 'R';
  return name.starts_with("loggerdb.") || name.starts_with("zonedb.");
}

// A file of the right name is not enough: its first line must equal the signature exactly. A
// missing or empty manifest gives false.
bool HasManifest(const fs::path& directory) {
  std::ifstream in(directory / kManifestName);
  std::string first;
  return in && std::getline(in, first) && first == kManifestSignature;
}

// Empties a folder that holds a previous demo; refuses (with the message) a folder that holds
// anything a demo does not write.
std::optional<std::string> ClearPreviousDemo(const fs::path& directory) {
  std::error_code error;
  // A folder that does not exist yet is accepted, and MakeDemoInstallation creates it afterwards.
  if (!fs::exists(directory, error)) return std::nullopt;
  if (!fs::is_directory(directory, error))
    return "'" + directory.string() + "' exists and is not a folder";
  std::vector<fs::path> entries;
  // The names are gathered before anything is removed, since changing a folder during its listing
  // leaves open which entries are still seen.
  for (const auto& entry : fs::directory_iterator(directory, error))
    entries.push_back(entry.path());
  if (error) return "cannot list the folder '" + directory.string() + "'";
  if (entries.empty()) return std::nullopt;
  // A directory listing comes in no set order. Sorting makes the refusal name the same entry each
  // time.
  std::sort(entries.begin(), entries.end());
  if (!HasManifest(directory))
    return "'" + directory.string() +
           "' already holds files that are not a demo installation (such as '" +
           entries.front().filename().string() + "'); choose a new or empty folder";
  // Every entry is checked before the first is removed, so a refusal leaves the folder just as it
  // was.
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

// Writes everything but the sites' data sets. Plain writes only note a failure in the tally and
// carry on, while a source or record that cannot be had returns at once. The caller must have
// emptied the folder first.
Written WriteInstallationFiles(const fs::path& root, const DemoOptions& options,
                               const std::vector<SitePlan>& sites, const std::string& manifest) {
  Written written;
  const auto text = [](const std::string& s) {
    return ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The manifest goes first. If a later step fails, the half-written folder still carries the
  // signature, and the next run can recognise and clear it.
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
  // The table's entries are stored even though the table itself is switched off above.
  for (std::size_t k = 0; k < kDaylightTableUsed; ++k) config.DaylightEntry(k, daylight.entries[k]);
  WriteNewFile((root / kConfigName).string(), config.Image(), written);

  for (const char* name : kWordFiles) {
    Bytes bytes;
    const std::string source = (fs::path(options.wordsDirectory) / name).string();
    // MakeDemoInstallation has already seen that these files exist, so a failure here means that
    // one could not be read. Unlike the help file, they are required.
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
    // Absence just leads to the next place, but a help file that is present and cannot be read is
    // a failure. The first one found ends the search.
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
    // Here a file that cannot be read is treated like a missing one: the next place is tried, and
    // finding none is no failure.
    if (Bytes own; ReadWholeFile(source.string(), own)) {
      WriteNewFile((root / kOwnWordFile).string(), own, written);
      break;
    }
  }

  std::vector<PasswordRecord> userRecords;
  std::vector<RightsProfile> profiles;
  // Each user yields two entries, a password record and a rights profile, which share the rights
  // number.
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
  // The password file is written with or without logon. Without it the first argument is 0 and
  // there are no records, and the profile file further down is left out.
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
    // WriteChannelSettings has written the file itself, so only the counting is left to do.
    CountExistingFile(ChannelSettingsFileName(root.string(), number), written);
  }
  // The plain writes above did not stop at a failure. This is where they are checked, before work
  // on the databases begins.
  if (!written.ok) return written;

  std::error_code error;
  fs::create_directories(dataDirectory, error);
  WordFile words(options.wordsDirectory);
  // The words must be loaded and the channel names set before the first logger record is built,
  // because LoggerRecordOf copies a name from the defaults into the unused channels.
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
    // Only the zone added last is compared, so sites of one zone must stand next to each other in
    // the plan. Zones A, A, B give two records, but A, B, A would give A twice.
    if (!zones.empty() && zones.back().key == s.zone) continue;
    NewDatabaseRecord record;
    record.key = s.zone;
    record.payload.assign(zone_layout::kRecordSize, 0);
    // A zone that is not in the table still gets its record, with an empty description.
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
  // Create answers 0 on success. The zone database is tried only when the logger database has been
  // written, and either failure is reported with the data folder's name.
  if (DatabaseWriter(dataDirectory, std::string(SystemConfig::kLoggerDatabaseName))
              .Create(header, loggers) != 0 ||
      DatabaseWriter(dataDirectory, std::string(SystemConfig::kZoneDatabaseName))
              .Create(header, zones) != 0) {
    written.ok = false;
    written.failedPath = dataDirectory;
    return written;
  }
  // The database files are counted by listing the folder, so their exact names and number need not
  // be known here.
  for (const auto& entry : fs::directory_iterator(dataDirectory, error))
    if (entry.is_regular_file()) CountExistingFile(entry.path().string(), written);
  return written;
}

// The sites, spread over the workers; each site's files are written by one of them.
Written WriteAllSites(const fs::path& root, const std::vector<SitePlan>& sites, int jobs) {
  ReportContext context;
  context.dataDirectory = (root / kDataName).string();
  context.firstPartLength = kFirstPartLength;
  // One result slot for each site. A worker writes only to the slot of the site it took, so the
  // slots need no lock, and they are read only after all workers have been joined.
  std::vector<Written> results(sites.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // Taking the next index is atomic, so no site is handed out twice. After a failure no new site
    // is begun, though those under way are finished. Slots never started stay at zero files and
    // ok.
    for (std::size_t i = next++; i < sites.size() && !failed; i = next++) {
      results[i] = WriteSiteData(sites[i], SiteDataPath(context, sites[i].name));
      if (!results[i].ok) failed = true;
    }
  };
  // With no job count the machine's thread count is used, which the library may give as 0, and the
  // clamp raises that to 1. There are never more workers than sites: 8 threads and 3 sites give 3.
  unsigned count = jobs > 0 ? static_cast<unsigned>(jobs) : std::thread::hardware_concurrency();
  count = std::clamp<unsigned>(count, 1, 64);
  count = std::min<unsigned>(count, static_cast<unsigned>(std::max<std::size_t>(sites.size(), 1)));
  std::vector<std::thread> workers;
  // Counting starts at 1 because the calling thread does a worker's share itself, so a count of 1
  // starts no thread.
  for (unsigned k = 1; k < count; ++k) workers.emplace_back(work);
  work();
  for (std::thread& w : workers) w.join();
  Written total;
  // Adding in site order makes the reported path that of the earliest failed site in the plan,
  // whichever thread ended first.
  for (const Written& w : results) total.Add(w);
  return total;
}

}  // namespace

// Checks the options, clears a previous demo, plans the sites and writes them. The status is
// kRefused while the request or the folder is being judged, and kFailed once writing begins.
// Nothing on disk changes before ClearPreviousDemo, so any new check of the options belongs above
// that call.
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
  // Ten days ending on 2024-03-10 begin on 2024-03-01, as the end day counts itself. The latest
  // end accepted is 2049-12-30, which puts the last download on 2049-12-31, still inside the
  // range.
  if (firstDay < MakeDate(1971, 1, 1) || options.endDate >= MakeDate(2049, 12, 31)) {
    result.message = "the days of the demo must lie between 1971-01-01 and 2049-12-30";
    return result;
  }
  std::error_code error;
  // The data folder's name is stored in the configuration, so it is made absolute and no longer
  // depends on where the program was started.
  const fs::path root = fs::absolute(options.directory, error).lexically_normal();
  if (error || options.directory.empty()) {
    result.message = "cannot use the folder '" + options.directory + "'";
    return result;
  }
  fs::path cleanRoot = root;
  // A path ending in a separator has no file name part. Its parent is the same folder without the
  // separator, so /tmp/demo/ becomes /tmp/demo.
  if (!cleanRoot.has_filename()) cleanRoot = cleanRoot.parent_path();
  const std::string dataDirectory = (cleanRoot / kDataName).string();
  // A name as long as the field is refused too: the longest accepted is one character shorter than
  // the field, as the message says.
  if (dataDirectory.size() >= config_layout::kDataDirectoryWidth) {
    result.message = "the data folder '" + dataDirectory +
                     "' is longer than the configuration holds (" +
                     std::to_string(config_layout::kDataDirectoryWidth - 1) + " characters)";
    return result;
  }
  // This is looked at before the old demo is cleared, so a wrong words folder does not cost the
  // user the demo already there. The status is kFailed here, although nothing has been written.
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
  // The sites' data sets are begun only when the installation files are complete, and their counts
  // are added to the same tally.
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
  // The logon names come from the same table that the password file was made from, so what the
  // caller is told matches what was written. Without logon the list stays empty.
  if (options.logon)
    for (const LogonUserPlan& u : kLogonUsers)
      result.logonUsers.push_back({u.name, u.password, u.startRight != 0});
  return result;
}

// The local date is taken at its midnight and a whole day is subtracted, so month ends need no
// special case: 1 March 2024 gives 29 February.
SuiteTime Yesterday() {
  const CalendarDate today = LocalToday();
  return MakeDate(today.year, today.month, today.day) - kSecondsPerDay;
}

namespace {

// Both word files must be there, as MakeDemoInstallation requires the two. An error in looking
// counts as not found.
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
  // The order of the list is the order of preference, and the first folder holding both word files
  // is taken.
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
  // When none of the folders has the files, the most preferred one is still returned, so the later
  // message about a missing word file can name a definite place. A lone dot, the current folder,
  // is left for when neither location is known.
  return candidates.empty() ? std::string(".") : candidates.front().string();
}

}  // namespace tallorex::demo
