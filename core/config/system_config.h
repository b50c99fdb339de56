// The suite configuration shared by every program of the suite ("zentar.cfg"): its loading with
// defaults and repairs, the data and start directories, date style, suite time with daylight
// saving and time offset, identifier part lengths, and storing the logon path back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/configuration_record.h"
#include "core/config/date_text.h"
#include "core/datastore/tagged_record_file.h"
#include "core/datastore/time_handling.h"

namespace tallorex {

class WordFile;

// The style a short date text of 30 October 2011 shows: where the month ("10"), the day ("30")
// and the year ("11", else "2011") first occur, an absent one counting as first.
DateStyle DateStyleFromText(std::string_view text);

// 30 October 2011 in the short date format ("%x") of the user's LC_TIME, at most 50
// characters. The process locale is left alone; an unknown locale falls back to "C".
std::string ShortDateSampleText();

// Seconds a time-offset code moves data sampled every `interval` seconds: whole hours for half
// the code (toward zero), one interval more for an odd code.
std::int64_t TimeOffsetShift(int timeOffsetCode, std::int64_t interval);

// DateStyleFromText of ShortDateSampleText.
DateStyle DetectDateStyle();

class SystemConfig {
 public:
  static constexpr std::string_view kConfigurationFileName = "zentar.cfg";
  static constexpr std::string_view kZoneDatabaseName = "zonedb";
  static constexpr std::string_view kLoggerDatabaseName = "loggerdb";
  static constexpr std::string_view kDataSubdirectory = "DATA";
  static constexpr int kSupportedDatabaseVersion = 310;
  static constexpr int kPortCount = 32;
  static constexpr int kDefaultSiteTextItem = 55;
  // The current directory for the data directory default must fit a 128-byte buffer.
  static constexpr std::size_t kCurrentDirectoryLimit = 127;

  // Seconds since 1970 (UTC) of the system clock.
  using Clock = std::function<std::int64_t()>;
  // The short date text of 30 October 2011 that the date style is taken from.
  using DateSample = std::function<std::string()>;

  struct Options {
    Clock clock;            // none: the system clock
    DateSample dateSample;  // none: ShortDateSampleText
  };
  // The daylight-saving table of the process's zone that the defaults take.
  using DaylightRules = std::function<DaylightTable()>;

  // Takes the current directory as the start directory.
  SystemConfig();
  explicit SystemConfig(Options options);
  // Gives back the Persian calendar's table reference, as the suite's programs do at exit.
  ~SystemConfig();
  // One process-wide object, handed around by reference; a copy would give the Persian
  // calendar back twice.
  SystemConfig(const SystemConfig&) = delete;
  SystemConfig& operator=(const SystemConfig&) = delete;

  // Fills every default, reads the configuration file of `directory` (none: the start
  // directory) over them, applies the data directory redirect, checks the logger database and
  // switches the Persian calendar. True when the file was read; otherwise every field keeps its
  // default and the program goes on.
  bool Load(const WordFile& words, const std::optional<std::string>& directory = std::nullopt);
  // Replaces BuildDaylightTable for the defaults of later loads. Callers that load many
  // configurations in one zone (the fuzz entries) hand in the table built once, as building it
  // probes every day of 67 years.
  void SetDaylightRules(DaylightRules rules) { daylightRules_ = std::move(rules); }
  // Load's reading step with its repairs; true when the file was read.
  bool ReadConfigurationFile(const std::optional<std::string>& directory = std::nullopt);

  // Stores a changed logon path into record 40 of the file in `directory` (none: the start
  // directory), leaving every other byte of the file as it was; an unchanged path touches
  // nothing. False when the changed path could not be written.
  bool StoreLogonPath(std::string_view path,
                      const std::optional<std::string>& directory = std::nullopt);

  // Reads the logger database header in the data directory: its version code and the
  // identifier part lengths. True when this program can read that database.
  bool CheckDatabaseVersion();
  // The data directory in which the last version check opened the logger database's index;
  // none when it could not open it there.
  const std::optional<std::string>& loggerIndexOpenedIn() const { return loggerIndexOpenedIn_; }

  std::string DataDirectory() const { return record_.dataDirectory(); }
  const std::string& StartDirectory() const { return startDirectory_; }
  // The system files directory when set, else the start directory.
  std::string SystemFilesDirectory() const;
  DateStyle dateStyle() const { return static_cast<DateStyle>(record_.dateStyle()); }
  // The strftime format of the date style.
  std::string_view DateFormat() const;
  std::string_view ZoneDatabaseName() const { return kZoneDatabaseName; }
  std::string_view LoggerDatabaseName() const { return kLoggerDatabaseName; }
  int FirstPartLength() const { return firstPartLength_; }
  int SecondPartLength() const { return secondPartLength_; }
  int databaseVersion() const { return databaseVersion_; }
  int supportedDatabaseVersion() const { return supportedDatabaseVersion_; }
  bool loaded() const { return loaded_; }

  // The system clock plus `offset` seconds as local wall-clock time of the process's zone
  // (TZ), as a suite time value; the packed form as well when `packed` is given.
  SuiteTime CurrentTime(PackedDateTime* packed = nullptr, std::int64_t offset = 0) const;
  // Seconds to add to the system clock for daylight saving: the fixed offset, or the shift of
  // the daylight table's period that holds the current time.
  std::int64_t DaylightOffset() const;
  SuiteTime CurrentTimeWithDaylight(PackedDateTime* packed = nullptr) const;
  // Seconds of the configured time offset for data sampled every `interval` seconds.
  std::int64_t TimeOffsetShift(std::int64_t interval) const;
  // 4.0 for gallons, 100.0 for litres.
  double UnitScale() const;

  const ConfigurationRecord& Record() const { return record_; }
  const std::vector<std::string>& PortLabels() const { return portLabels_; }
  int portCount() const { return static_cast<int>(portLabels_.size()); }

  // The configuration file's path for `directory` (none: the start directory).
  std::string ConfigurationPath(const std::optional<std::string>& directory) const;

 private:
  // The default daylight table under the first `delivered` bytes of its record, which the
  // configuration file gave and which stay. A file that gave the whole record leaves nothing of
  // the default to show, so the table is not built.
  void StoreDaylightTableDefault(std::size_t delivered);
  // ReadConfigurationFile, telling how many bytes of the daylight table record the file gave.
  bool ReadConfigurationFile(const std::optional<std::string>& directory,
                             std::size_t& daylightTableDelivered);
  void StoreDataDirectoryDefault();
  void StoreDefaults(const WordFile& words);
  void ApplyRedirect();
  DateStyle DetectStyle() const;
  std::int64_t Now() const;

  Options options_;
  DaylightRules daylightRules_;
  std::vector<std::string> portLabels_;
  ConfigurationRecord record_;
  bool loaded_ = false;
  int firstPartLength_ = 4;
  int secondPartLength_ = 3;
  int databaseVersion_ = -1;
  int supportedDatabaseVersion_ = -1;
  std::optional<std::string> loggerIndexOpenedIn_;
  std::string startDirectory_;
};

}  // namespace tallorex
