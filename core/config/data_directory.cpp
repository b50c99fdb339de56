// The data directory check and its storing into the configuration file.
#include "core/config/data_directory.h"

#include <array>
#include <filesystem>
#include <vector>

#include "core/config/configuration_record.h"
#include "core/config/system_config.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/platform/file_system.h"

namespace tallorex {

namespace {

namespace cl = config_layout;

constexpr std::size_t kDataDirectoryLimit = cl::kDataDirectoryWidth - 1;

bool FitsTheField(std::string_view directory) {
  return directory.size() <= kDataDirectoryLimit && directory.find('\0') == std::string_view::npos;
}

}  // namespace

std::size_t DataDirectoryLimit() {
  return kDataDirectoryLimit;
}

DataDirectoryCheck CheckDataDirectory(const std::string& directory, int supportedVersion) {
  DataDirectoryCheck check;
  if (!FitsTheField(directory)) {
    check.verdict = DataDirectoryVerdict::kTooLong;
    return check;
  }
  std::error_code ignored;
  if (directory.empty() || !std::filesystem::is_directory(directory, ignored)) {
    check.verdict = DataDirectoryVerdict::kNotADirectory;
    return check;
  }
  IndexHeaderInfo header;
  try {
    header =
        IndexedDatabase::Logger(directory, false, std::string(SystemConfig::kLoggerDatabaseName))
            .ReadIndexHeader();
  } catch (const FileError& error) {
    header = IndexHeaderInfo{};
    check.cause = error.cause();
  }
  check.versionCode = header.read ? header.versionCode : -1;
  if (!header.read)
    check.verdict = DataDirectoryVerdict::kNoDatabase;
  else if (header.versionCode < 0 || header.versionCode > supportedVersion)
    check.verdict = DataDirectoryVerdict::kUnsupportedVersion;
  else
    check.verdict = DataDirectoryVerdict::kAccepted;
  return check;
}

Status StoreDataDirectory(const std::string& configurationPath, std::string_view directory,
                          const ConfigurationRecord& current) {
  // Cutting the path would point the whole suite at some other directory.
  if (!FitsTheField(directory))
    return Failure{platform::kCauseBadPath, configurationPath,
                   "The directory path is too long for the suite configuration."};

  // The file's own records over a copy of the loaded configuration: what the file does not
  // hold comes from the configuration the program runs with.
  ConfigurationRecord record = current;
  std::array<RecordDescriptor, 2> read{
      RecordDescriptor(cl::kTag, cl::kGeneralRecord, record.RecordBytes(cl::kGeneralRecord)),
      RecordDescriptor(cl::kTag, cl::kRedirectRecord, record.RecordBytes(cl::kRedirectRecord))};
  if (FileExists(configurationPath)) {
    // Rewriting a damaged file would seal its damage as valid contents.
    const char* damaged =
        "The suite configuration file is damaged; the data directory cannot be stored in it.";
    try {
      if (TaggedRecordFile::ReadRecords(configurationPath, read) != 0)
        return Failure{platform::kCauseInvalidFile, configurationPath, damaged};
    } catch (const FileError& error) {
      return Failure{error.cause(), configurationPath, damaged};
    }
  }
  const RecordDescriptor& general = read[0];
  const RecordDescriptor& redirect = read[1];

  record.SetDataDirectory(directory);
  // The general record keeps the size the file holds it at, so it is rewritten in place; one
  // too short for the field (or none) is written whole.
  const std::size_t fieldEnd = cl::kDataDirectoryOffset + cl::kDataDirectoryWidth;
  std::span<const std::uint8_t> generalBytes = record.RecordBytes(cl::kGeneralRecord);
  if (general.bytesRead >= static_cast<std::int32_t>(fieldEnd))
    generalBytes = generalBytes.first(static_cast<std::size_t>(general.bytesRead));

  std::vector<RecordDescriptor> writes{
      RecordDescriptor::Source(cl::kTag, cl::kGeneralRecord, generalBytes)};
  std::span<std::uint8_t> redirectBytes = record.RecordBytes(cl::kRedirectRecord);
  if (redirect.bytesRead > 0 && redirectBytes[cl::kRedirectFlagOffset] == 1) {
    redirectBytes[cl::kRedirectFlagOffset] = 0;
    writes.push_back(RecordDescriptor::Source(
        cl::kTag, cl::kRedirectRecord,
        redirectBytes.first(static_cast<std::size_t>(redirect.bytesRead))));
  }
  const char* unwritten = "The suite configuration file could not be written.";
  int cause = platform::kCauseGeneric;
  try {
    cause = TaggedRecordFile::WriteRecordsCause(configurationPath, writes, WriteMode::Replace);
  } catch (const FileError& error) {
    cause = error.cause() != 0 ? error.cause() : platform::kCauseGeneric;
  }
  if (cause != 0) return Failure{cause, configurationPath, unwritten};
  return {};
}

}  // namespace tallorex
