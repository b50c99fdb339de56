// The configuration file builder: chosen records of a ConfigurationRecord written through the
// tagged-record engine.
#include "core/config/config_file_builder.h"

#include <filesystem>

#include "core/config/system_config.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"

namespace tallorex {

using namespace config_layout;

// Gathers configuration fields in one block and remembers which of its records are to be written.
// A setter changes record_ and marks the record holding the field through Choose, so fields
// sharing a record are written together. Descriptors then turns the marked and the raw records
// into one list, which Image applies to a container in memory, Write to a container that replaces
// the file, and Update to the file in place. The output methods are const, so one builder can
// serve several directories.
ConfigFileBuilder::ConfigFileBuilder() {
  StoreFixedDefaults(record_);
}

// The given record counts as having its data directory settled, even an empty one, so Write and
// Update leave that field as it came.
ConfigFileBuilder::ConfigFileBuilder(const ConfigurationRecord& record, bool allRecords)
    : record_(record), dataDirectorySet_(true) {
  if (allRecords) ChooseAll();
}

ConfigFileBuilder& ConfigFileBuilder::Choose(int number) {
  // The capacity is 0 for numbers outside 0 to 132 as well as for those without a stretch, such as
  // 17, so this one test also keeps the index within chosen_.
  if (RecordCapacity(number) > 0) chosen_[static_cast<std::size_t>(number)] = true;
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::ChooseAll() {
  for (int number = 0; number < kRecordCount; ++number) Choose(number);
  return *this;
}

bool ConfigFileBuilder::chosen(int number) const {
  return number >= 0 && number < kRecordCount && chosen_[static_cast<std::size_t>(number)];
}

ConfigFileBuilder& ConfigFileBuilder::RawRecord(std::uint8_t number, Bytes payload) {
  // Neither the number nor the length is checked against the layout, and the payload never enters
  // record_, so the getters of record() don't show it.
  raw_.emplace_back(number, std::move(payload));
  return *this;
}

ConfigFileBuilder& ConfigFileBuilder::DataDirectory(std::string_view directory) {
  record_.SetDataDirectory(directory);
  // Set even when the text is empty, which lets a caller write an empty directory without the DATA
  // default taking its place.
  dataDirectorySet_ = true;
  return Choose(kGeneralRecord);
}
// The general record is written whole, so choosing it for the date style also writes the unit, the
// calendar flag and the data directory as they stand.
ConfigFileBuilder& ConfigFileBuilder::DateStyleByte(std::uint8_t style) {
  record_.SetDateStyle(style);
  return Choose(kGeneralRecord);
}
ConfigFileBuilder& ConfigFileBuilder::VolumeUnit(std::uint8_t unit) {
  record_.SetVolumeUnit(unit);
  return Choose(kGeneralRecord);
}
ConfigFileBuilder& ConfigFileBuilder::PersianCalendar(std::uint8_t flag) {
  record_.SetPersianCalendar(flag);
  return Choose(kGeneralRecord);
}
ConfigFileBuilder& ConfigFileBuilder::TimeOffsetCode(std::int8_t code) {
  record_.SetTimeOffsetCode(code);
  return Choose(kTimeOffsetRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DataFileFamilies(std::uint16_t families) {
  record_.SetDataFileFamilies(families);
  return Choose(kDataFileFamiliesRecord);
}
ConfigFileBuilder& ConfigFileBuilder::SystemFilesDirectory(std::string_view directory) {
  record_.SetSystemFilesDirectory(directory);
  return Choose(kSystemFilesRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DaylightTableOn(bool on) {
  record_.SetDaylightTableOn(on ? 1 : 0);
  return Choose(kDaylightSwitchRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DaylightEntry(std::size_t k,
                                                    const tallorex::DaylightEntry& entry) {
  // An index beyond the table's room (3952 / 28 = 141 entries, so 0 to 140) stores nothing, yet
  // the record is still chosen.
  record_.SetDaylightEntry(k, entry);
  return Choose(kDaylightTableRecord);
}
ConfigFileBuilder& ConfigFileBuilder::FixedDaylightOffset(std::int32_t seconds) {
  record_.SetFixedDaylightOffset(seconds);
  return Choose(kFixedDaylightOffsetRecord);
}
ConfigFileBuilder& ConfigFileBuilder::ShortSplash(std::uint8_t value) {
  record_.SetShortSplash(value);
  return Choose(kSplashRecord);
}
ConfigFileBuilder& ConfigFileBuilder::Redirect(std::string_view name, std::string_view folder,
                                               std::string_view suffix) {
  // Switches the redirect on along with its texts; the record's copy of the data directory is left
  // as it was.
  record_.SetRedirect(true, name, folder, suffix);
  return Choose(kRedirectRecord);
}
ConfigFileBuilder& ConfigFileBuilder::LogonPath(std::string_view path) {
  record_.SetLogonPath(path);
  return Choose(kLogonPathRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DefaultLoggerType(std::uint8_t type) {
  record_.SetDefaultLoggerType(type);
  return Choose(kDefaultLoggerTypeRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DefaultSiteText(std::string_view text) {
  record_.SetDefaultSiteText(text);
  return Choose(kDefaultSiteTextRecord);
}
ConfigFileBuilder& ConfigFileBuilder::SiteByte60Default(std::uint8_t value) {
  record_.SetSiteByte60Default(value);
  return Choose(kSiteDefaultsRecord);
}
ConfigFileBuilder& ConfigFileBuilder::DefaultLetters(std::uint8_t first, std::uint8_t second) {
  record_.SetDefaultLetters(first, second);
  return Choose(kDefaultLettersRecord);
}

// Takes the record as a parameter because Write and Update pass a copy with the data directory
// filled in, while Image passes record_ itself.
std::vector<RecordDescriptor> ConfigFileBuilder::Descriptors(
    const ConfigurationRecord& record) const {
  std::vector<RecordDescriptor> descriptors;
  for (int number = 0; number < kRecordCount; ++number)
    if (chosen(number))
      descriptors.push_back(RecordDescriptor::Source(kTag, static_cast<std::uint8_t>(number),
                                                     record.RecordBytes(number)));
  // Raw records come last and in the order they were added, repeated numbers included.
  for (const auto& [number, payload] : raw_)
    descriptors.push_back(RecordDescriptor::Source(kTag, number, payload));
  return descriptors;
}

ConfigurationRecord ConfigFileBuilder::WithDataDirectoryDefault(
    const std::string& directory) const {
  // Works on a copy, so the default for one directory doesn't stick to the builder: writing to "a"
  // and then to "b" gives "a/DATA" and "b/DATA" in turn.
  ConfigurationRecord record = record_;
  // Without the general record among the chosen ones the directory would not be written, so there
  // is nothing to fill in.
  if (!dataDirectorySet_ && chosen(kGeneralRecord))
    record.SetDataDirectory((std::filesystem::path(directory) / "DATA").string());
  return record;
}

std::string ConfigFileBuilder::PathIn(const std::string& directory) {
  return (std::filesystem::path(directory) / SystemConfig::kConfigurationFileName).string();
}

Bytes ConfigFileBuilder::Image() const {
  Bytes image = TaggedRecordFile::NewContainer();
  // Uses record_ unchanged: with no target directory known, an unset data directory stays empty
  // here, where Write would fill it in.
  TaggedRecordFile::ApplyWrites(image, Descriptors(record_), WriteMode::Append);
  return image;
}

bool ConfigFileBuilder::Write(const std::string& directory) const {
  const ConfigurationRecord record = WithDataDirectoryDefault(directory);
  Bytes image = TaggedRecordFile::NewContainer();
  // The image is complete in memory before the disk is touched, so a failure here leaves an
  // existing file as it was.
  if (!TaggedRecordFile::ApplyWrites(image, Descriptors(record), WriteMode::Append)) return false;
  return ReplaceFileContents(PathIn(directory), image) == 0;
}

bool ConfigFileBuilder::Update(const std::string& directory) const {
  const ConfigurationRecord record = WithDataDirectoryDefault(directory);
  // Unlike Write, this hands the list to the engine together with the file's path instead of
  // building a fresh container, which is what lets records not in the list survive.
  return TaggedRecordFile::WriteRecords(PathIn(directory), Descriptors(record), WriteMode::Replace);
}

}  // namespace tallorex
