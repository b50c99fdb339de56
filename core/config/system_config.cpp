// Loading of the suite configuration with its defaults and repairs, and the answers built on it.
#include "core/config/system_config.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <filesystem>

#include "core/base/local_time.h"
#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/platform/short_date.h"

namespace tallorex {

namespace {

using namespace config_layout;

// On Windows preferred_separator is a wchar_t, so the cast brings it to the char type the paths
// here are built from.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// Puts the separator in without looking at either part. An empty first part gives a path that
// begins with the separator, and a first part that already ends in one gives two in a row, so
// callers strip it where that matters.
std::string Join(std::string_view a, std::string_view b) {
  std::string joined(a);
  joined += kSeparator;
  joined += b;
  return joined;
}

// Takes the error_code form of current_path, so a directory that cannot be determined comes back
// as an empty string instead of an exception, even while a SystemConfig is being constructed.
std::string CurrentDirectory() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : current.string();
}

// Spelled out instead of calling isalnum, whose answer depends on the locale and which is
// undefined for negative char values.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A record counts as missing when its descriptor received no bytes. The first descriptor with the
// number decides, so the answer means something only after the descriptors went through a read.
bool Missing(std::span<const RecordDescriptor> descriptors, int number) {
  for (const RecordDescriptor& d : descriptors)
    if (d.number == number) return d.bytesRead == 0;
  // A number that has no descriptor was never asked for, and so counts as missing too.
  return true;
}

// ReadRecords that takes an I/O error of the opened file as an unreadable file: the
// configuration then keeps its defaults, as for a file that is missing.
int ReadRecordsOrFail(const std::string& path, std::span<RecordDescriptor> descriptors) {
  try {
    return TaggedRecordFile::ReadRecords(path, descriptors);
  } catch (const FileError&) {
    return -1;
  }
}

// One descriptor per record with a stretch of its own, then the older export records into the
// start of their successors: the later of the two in the file overwrites the earlier.
std::vector<RecordDescriptor> ConfigurationDescriptors(ConfigurationRecord& record) {
  // The descriptors point straight into `record`, so reading through them fills the configuration
  // in place. The record must stay where it is for as long as they are used.
  std::vector<RecordDescriptor> descriptors;
  for (int number = 0; number < kRecordCount; ++number) {
    std::span<std::uint8_t> stretch = record.RecordBytes(number);
    if (stretch.empty()) continue;
    if (number == kDefaultSiteTextRecord)
      descriptors.emplace_back(kTag, static_cast<std::uint8_t>(number), stretch.data(), 1,
                               static_cast<std::int32_t>(stretch.size()));
    else
      descriptors.emplace_back(kTag, static_cast<std::uint8_t>(number), stretch.data(),
                               static_cast<std::int32_t>(stretch.size()), 1);
  }
  for (const SharedStretch& old : kOldExportRecords)
    descriptors.emplace_back(kTag, static_cast<std::uint8_t>(old.oldNumber),
                             record.RecordBytes(old.newNumber).data() + old.offsetInNew,
                             static_cast<std::int32_t>(old.size), 1);
  return descriptors;
}

}  // namespace

// Compares first positions only. "10/30/2011" has month 0, day 3 and year 8, which is
// month-day-year with four digits. "30/10/11" has the day before the month, which is day-month
// with a short year. "2011-10-30" has month 5, day 8 and year 2: the day is not before the year,
// so the year leads.
DateStyle DateStyleFromText(std::string_view text) {
  auto position = [text](std::string_view item) -> long {
    std::size_t at = text.find(item);
    return at == std::string_view::npos ? -1 : static_cast<long>(at);
  };
  const long month = position("10");
  const long day = position("30");
  const long shortYear = position("11");
  const long longYear = position("2011");
  const long year = shortYear >= 0 ? shortYear : longYear;
  const bool fourDigits = longYear >= 0;
  if (!(month < day)) return fourDigits ? DateStyle::kDayMonthYear : DateStyle::kDayMonthShortYear;
  if (!(day < year)) return fourDigits ? DateStyle::kYearMonthDay : DateStyle::kShortYearMonthDay;
  return fourDigits ? DateStyle::kMonthDayYear : DateStyle::kMonthDayShortYear;
}

std::string ShortDateSampleText() {
  // Day 30, month 10 and year 11 are three different numbers, so each can be found on its own in
  // the formatted text. The tm fields count years from 1900 and months from 0, hence 111 and 9.
  std::tm date{};
  date.tm_year = 2011 - 1900;
  date.tm_mon = 9;
  date.tm_mday = 30;
  date.tm_hour = 12;
  date.tm_wday = 0;    // a Sunday
  date.tm_yday = 302;  // days since 1 January
  return platform::SystemShortDate(date);
}

DateStyle DetectDateStyle() {
  return DateStyleFromText(ShortDateSampleText());
}

SystemConfig::SystemConfig() : SystemConfig(Options{}) {}

// The start directory is kept whole: it names the installation and is not stored in any fixed
// field, so a deep directory still finds its configuration.
SystemConfig::SystemConfig(Options options)
    : options_(std::move(options)), startDirectory_(CurrentDirectory()) {}

SystemConfig::~SystemConfig() {
  ReleasePersianCalendar();
}

// A given directory replaces the start directory; it is not taken relative to it.
std::string SystemConfig::ConfigurationPath(const std::optional<std::string>& directory) const {
  return Join(directory ? *directory : startDirectory_, kConfigurationFileName);
}

// `delivered` is the number of leading bytes the file gave. With 10 delivered, the first 10 bytes
// end up as the file had them and the rest comes from the built table, even where the border falls
// inside an entry.
void SystemConfig::StoreDaylightTableDefault(std::size_t delivered) {
  std::span<std::uint8_t> table = record_.RecordBytes(kDaylightTableRecord);
  // Building the table probes every day of 67 years; most configuration files hold the whole
  // table, which covers it.
  if (delivered >= table.size()) return;
  // The file's bytes are set aside first, because storing the built entries overwrites the start
  // of the table.
  const Bytes fromFile(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(delivered));
  std::fill(table.begin(), table.begin() + kDaylightEntrySize, std::uint8_t{0});
  const DaylightTable built = daylightRules_ ? daylightRules_() : BuildDaylightTable();
  for (std::size_t k = 0; k < kDaylightEntriesUsed; ++k)
    record_.SetDaylightEntry(k, built.entries[k]);
  // The file's bytes lie over the default, as when the default is stored before the file is read.
  std::copy(fromFile.begin(), fromFile.end(), table.begin());
}

// A current directory too long for the suite's 128-byte buffer leaves the directory part
// empty, as the suite's other programs do, so they all agree on the default.
void SystemConfig::StoreDataDirectoryDefault() {
  std::string current = CurrentDirectory();
  if (current.size() > kCurrentDirectoryLimit) current.clear();
  // Join adds its own separator. In the root directory "/" the text becomes empty here and the
  // result is "/DATA" rather than "//DATA".
  if (!current.empty() && current.back() == kSeparator) current.pop_back();
  record_.SetDataDirectory(Join(current, kDataSubdirectory));
}

// Needs the data directory default in the record already, as the export paths are derived from it.
// They are fixed here, before the configuration file or the redirect can change the data
// directory.
void SystemConfig::StoreDefaults(const WordFile& words) {
  StoreFixedDefaults(record_);
  record_.SetDefaultSiteText(words.GetItem(kDefaultSiteTextItem));
  record_.SetSystemFilesDirectory(startDirectory_);

  const std::string dataDirectory = record_.dataDirectory();
  for (std::size_t i = 0; i < kExportRecords.size(); ++i)
    record_.SetExportPath(i, Join(dataDirectory, kExportSubdirectories[i]));
  for (int i = 0; i < kExportTitleItems; ++i) {
    std::span<std::uint8_t> entry =
        record_.RecordBytes(kExportRecords[static_cast<std::size_t>(i)]);
    WriteFixedText(entry.data() + kExportTitleOffset, kExportTitleWidth,
                   words.GetItem(kFirstExportTitleItem + i));
  }
}

// The order of the steps matters: defaults go in before the file so that records it lacks keep
// them, the redirect follows the file that switches it on, and the database check follows the
// redirect because it looks in the final data directory. A failed read does not stop the later
// steps; it only shows in the result.
bool SystemConfig::Load(const WordFile& words, const std::optional<std::string>& directory) {
  // Cleared first so that a second Load does not append another set of labels.
  portLabels_.clear();
  for (int port = 1; port <= kPortCount; ++port)
    portLabels_.push_back("COM" + std::to_string(port));

  StoreDataDirectoryDefault();
  record_.SetDateStyle(static_cast<std::uint8_t>(DetectStyle()));
  StoreDefaults(words);

  // Nothing before the file's reading looks at the daylight table, so its default is stored
  // after it, under what the file gave.
  std::size_t daylightTableDelivered = 0;
  loaded_ = ReadConfigurationFile(directory, daylightTableDelivered);
  StoreDaylightTableDefault(daylightTableDelivered);

  // The copy is taken before ApplyRedirect overwrites the data directory, so the directory from
  // the file or the default remains available in the record.
  record_.SetRedirectDataCopy(record_.dataDirectory());
  ApplyRedirect();

  CheckDatabaseVersion();

  // Both outcomes act, so a reload whose configuration no longer asks for the Persian calendar
  // also switches it off.
  if (record_.persianCalendar() == 1) {
    EnablePersianCalendar();
  } else {
    DisablePersianCalendar();
    ReleasePersianCalendar();
  }
  return loaded_;
}

// Drops the delivered byte count, so a direct call builds no daylight default: table bytes the
// file does not give stay as they were. The redirect and the database check are likewise left to
// Load.
bool SystemConfig::ReadConfigurationFile(const std::optional<std::string>& directory) {
  std::size_t daylightTableDelivered = 0;
  return ReadConfigurationFile(directory, daylightTableDelivered);
}

bool SystemConfig::ReadConfigurationFile(const std::optional<std::string>& directory,
                                         std::size_t& daylightTableDelivered) {
  const std::string path = ConfigurationPath(directory);
  loaded_ = true;
  // This one list is both the target of the read and the evidence for the repairs below, which ask
  // it what the file delivered.
  std::vector<RecordDescriptor> descriptors = ConfigurationDescriptors(record_);
  if (ReadRecordsOrFail(path, descriptors) == -1) loaded_ = false;
  daylightTableDelivered = 0;
  for (const RecordDescriptor& d : descriptors) {
    if (d.number != kDaylightTableRecord) continue;
    // A negative count would turn into a huge size_t and make the table look fully delivered.
    daylightTableDelivered = static_cast<std::size_t>(std::max(d.bytesRead, 0));
    break;
  }

  // The older channel set records are read only when none of the three newer ones arrived. They
  // land inside the newer records' bytes, so reading them next to a newer record could overwrite
  // what it gave.
  if (Missing(descriptors, kChannelSetRecordA) && Missing(descriptors, kChannelSetRecordB) &&
      Missing(descriptors, kChannelSetRecordC)) {
    std::vector<RecordDescriptor> old;
    for (const SharedStretch& s : kOldChannelSetRecords)
      old.emplace_back(kTag, static_cast<std::uint8_t>(s.oldNumber),
                       record_.RecordBytes(s.newNumber).data() + s.offsetInNew,
                       static_cast<std::int32_t>(s.size), 1);
    if (ReadRecordsOrFail(path, old) == -1) loaded_ = false;
    std::span<std::uint8_t> large = record_.RecordBytes(kChannelSetRecordC);
    for (std::size_t k = 0; k < kRepairedLargeEntries; ++k) {
      std::uint8_t* entry = large.data() + k * kLargeEntrySize;
      entry[kLargeEntryClearedOffset] = 0;
      // The two bytes are normalised differently: a 7 in the flag byte becomes 1, whereas a 7 in
      // the other byte becomes 0, since there only an exact 1 counts.
      if (entry[kLargeEntryFlagOffset] != 0) entry[kLargeEntryFlagOffset] = 1;
      if (entry[kLargeEntryOneOnlyOffset] != 1) entry[kLargeEntryOneOnlyOffset] = 0;
    }
  }

  // A missing record takes the content of its source, whether that came from the file or is still
  // the default. The shorter of the two sets the length, so a longer target keeps its own tail.
  for (const RecordCopy& copy : kMissingRecordCopies) {
    if (!Missing(descriptors, copy.missing)) continue;
    std::span<const std::uint8_t> source = record_.RecordBytes(copy.source);
    std::span<std::uint8_t> target = record_.RecordBytes(copy.missing);
    std::copy_n(source.begin(), std::min(source.size(), target.size()), target.begin());
  }

  // Set again after the read, so a date style stored in the file never outlives it; the system's
  // short date decides.
  record_.SetDateStyle(static_cast<std::uint8_t>(DetectStyle()));

  // Two single bytes are widened to 32-bit little-endian numbers: 5 and 9 become 05 00 00 00 09 00
  // 00 00.
  if (Missing(descriptors, kRecord109)) {
    std::span<const std::uint8_t> source = record_.RecordBytes(kRecord63);
    std::span<std::uint8_t> target = record_.RecordBytes(kRecord109);
    WriteI32LE(target.data(), source[kRecord63FirstByte]);
    WriteI32LE(target.data() + 4, source[kRecord63SecondByte]);
  }
  // Uses the data directory as it stands after the file was read, but before Load applies the
  // redirect, so a redirect does not move the maps default.
  if (Missing(descriptors, kMapsRecord))
    record_.SetMapsDirectory(Join(record_.dataDirectory(), kMapsSubdirectory));
  return loaded_;
}

// The redirected directory is cut to the data directory's field like any other text.
void SystemConfig::ApplyRedirect() {
  if (!record_.redirectOn()) return;
  std::string name = record_.redirectName();
  // A separator in the name is replaced as well, so the name stays a single path component: "Site
  // 7/B" becomes "Site_7_B". The folder and the suffix are used unchanged.
  for (char& c : name)
    if (!IsAsciiLetterOrDigit(c)) c = '_';
  std::string redirected = Join(Join(startDirectory_, name), record_.redirectFolder());
  redirected += record_.redirectSuffix();
  record_.SetDataDirectory(redirected);
}

bool SystemConfig::StoreLogonPath(std::string_view path,
                                  const std::optional<std::string>& directory) {
  // A longer path is cut to the field, so the logon dialog still starts near the right place.
  std::string_view cut = path.substr(0, std::min(path.size(), kLogonPathWidth - 1));
  if (cut == record_.logonPath()) return true;
  const std::string previous = record_.logonPath();
  // The new path goes into the record before the write because the descriptor is made from the
  // record's bytes. The old one is kept so that a failed write can be undone.
  record_.SetLogonPath(cut);
  const RecordDescriptor record =
      RecordDescriptor::Source(kTag, kLogonPathRecord, record_.RecordBytes(kLogonPathRecord));
  bool written = false;
  try {
    written = TaggedRecordFile::WriteRecords(ConfigurationPath(directory),
                                             std::span<const RecordDescriptor>(&record, 1),
                                             WriteMode::Replace);
  } catch (const FileError&) {
    // Reading the existing file failed; it was not replaced.
  }
  // Otherwise storing the same path again would be taken for unchanged and never written.
  if (!written) record_.SetLogonPath(previous);
  return written;
}

// Whatever the outcome, the stored version, part lengths and opened directory are replaced, so
// nothing of an earlier check remains. With 310 supported, version 310 or 250 gives true, while
// 311 and any negative version give false.
bool SystemConfig::CheckDatabaseVersion() {
  IndexHeaderInfo header;
  const std::string dataDirectory = DataDirectory();
  try {
    header = IndexedDatabase::Logger(dataDirectory, false, std::string(kLoggerDatabaseName))
                 .ReadIndexHeader();
  } catch (const FileError&) {
    // Starts over from a fresh header, so a failed read leaves the header's own defaults in the
    // fields below.
    header = IndexHeaderInfo{};
  }
  loggerIndexOpenedIn_ = header.opened ? std::optional<std::string>(dataDirectory) : std::nullopt;
  databaseVersion_ = header.versionCode;
  supportedDatabaseVersion_ = kSupportedDatabaseVersion;
  firstPartLength_ = header.firstPartLength;
  secondPartLength_ = header.secondPartLength;
  return !(supportedDatabaseVersion_ < databaseVersion_ || databaseVersion_ < 0);
}

std::string SystemConfig::SystemFilesDirectory() const {
  std::string directory = record_.systemFilesDirectory();
  return directory.empty() ? startDirectory_ : directory;
}

// The case numbers must stay in step with the values of DateStyle, because the record's byte is a
// cast DateStyle. A byte outside 0 to 5 gets the day-month-year form with four digits.
std::string_view SystemConfig::DateFormat() const {
  switch (record_.dateStyle()) {
    case 0:
      return "%d/%m/%y";
    case 1:
      return "%m/%d/%y";
    case 2:
      return "%y/%m/%d";
    case 3:
      return "%d/%m/%Y";
    case 4:
      return "%m/%d/%Y";
    case 5:
      return "%Y/%m/%d";
    default:
      return "%d/%m/%Y";
  }
}

DateStyle SystemConfig::DetectStyle() const {
  return options_.dateSample ? DateStyleFromText(options_.dateSample()) : DetectDateStyle();
}

std::int64_t SystemConfig::Now() const {
  return options_.clock ? options_.clock() : static_cast<std::int64_t>(std::time(nullptr));
}

SuiteTime SystemConfig::CurrentTime(PackedDateTime* packed, std::int64_t offset) const {
  // The offset is added before the conversion to local time, so a shift across midnight or a
  // month's end carries into the day, month and year.
  const std::time_t instant = static_cast<std::time_t>(Now() + offset);
  std::tm local{};
  PackedDateTime now;
  // When the conversion fails, `now` keeps its default values, and these are what is returned and
  // stored in `packed`.
  if (LocalTimeOf(instant, local)) {
    now.second = static_cast<std::uint8_t>(local.tm_sec);
    now.minute = static_cast<std::uint8_t>(local.tm_min);
    now.hour = static_cast<std::uint8_t>(local.tm_hour);
    now.day = static_cast<std::uint8_t>(local.tm_mday);
    now.month = static_cast<std::uint8_t>(local.tm_mon + 1);
    // Only the last two digits are kept: tm_year 124 means 2024 and is stored as 24.
    now.year = static_cast<std::uint8_t>((local.tm_year + 1900) % 100);
  }
  if (packed) *packed = now;
  return PackedToTime(now);
}

// Asks CurrentTime without an offset; using CurrentTimeWithDaylight here would recurse without
// end.
std::int64_t SystemConfig::DaylightOffset() const {
  if (record_.daylightTableOn() == 0) return record_.fixedDaylightOffset();
  const SuiteTime now = CurrentTime();
  std::int64_t offset = 0;
  // Each entry holds from 01:00 on its date up to, but not including, 01:00 on the next entry's
  // date. The last used entry therefore only ends a period, and a time outside all periods gives
  // 0. A shift of 60 minutes gives -3600 seconds.
  for (std::size_t k = 0; k + 1 < kDaylightEntriesUsed; ++k) {
    const DaylightEntry from = record_.daylightEntry(k);
    const DaylightEntry to = record_.daylightEntry(k + 1);
    const SuiteTime start = MakeDate(from.year, from.month, from.day) + 3600;
    const SuiteTime end = MakeDate(to.year, to.month, to.day) + 3600;
    if (start <= now && now < end) offset = -60 * static_cast<std::int64_t>(from.shiftMinutes);
  }
  return offset;
}

SuiteTime SystemConfig::CurrentTimeWithDaylight(PackedDateTime* packed) const {
  return CurrentTime(packed, DaylightOffset());
}

std::int64_t TimeOffsetShift(int timeOffsetCode, std::int64_t interval) {
  std::int64_t shift = static_cast<std::int64_t>(timeOffsetCode / 2) * 3600;
  // The remainder keeps the sign of the code in C++, so the test is against 0 and not 1. With an
  // interval of 900, code 5 gives 7200 - 900 = 6300 and code -5 gives -7200 + 900 = -6300.
  if (timeOffsetCode % 2 != 0) shift += timeOffsetCode > 0 ? -interval : interval;
  return shift;
}

std::int64_t SystemConfig::TimeOffsetShift(std::int64_t interval) const {
  // The namespace is needed because the member of the same name hides the free function.
  return tallorex::TimeOffsetShift(record_.timeOffsetCode(), interval);
}

double SystemConfig::UnitScale() const {
  const std::uint8_t unit = record_.volumeUnit();
  // Every unit byte other than 1 and 2, unknown values included, takes 100.0.
  return unit == 1 || unit == 2 ? 4.0 : 100.0;
}

}  // namespace tallorex
