// Writing a suite configuration file "zentar.cfg" with chosen fields, for the demo installation
// and for tests: each chosen record is written whole, at its capacity, as the suite writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config/configuration_record.h"
#include "core/base/coding.h"
#include "core/datastore/tagged_record_file.h"
#include "core/datastore/time_handling.h"

namespace tallorex {

class ConfigFileBuilder {
 public:
  // Starts from the installation-independent defaults with no record chosen.
  ConfigFileBuilder();
  // Starts from a whole configuration (such as SystemConfig::Record()); with `allRecords`
  // every record that has a place in the block is chosen.
  explicit ConfigFileBuilder(const ConfigurationRecord& record, bool allRecords = true);

  // Each setter stores its field and chooses the record that holds it.
  ConfigFileBuilder& DataDirectory(std::string_view directory);
  ConfigFileBuilder& DateStyleByte(std::uint8_t style);
  ConfigFileBuilder& VolumeUnit(std::uint8_t unit);
  ConfigFileBuilder& PersianCalendar(std::uint8_t flag);
  ConfigFileBuilder& TimeOffsetCode(std::int8_t code);
  ConfigFileBuilder& DataFileFamilies(std::uint16_t families);
  ConfigFileBuilder& SystemFilesDirectory(std::string_view directory);
  ConfigFileBuilder& DaylightTableOn(bool on);
  ConfigFileBuilder& DaylightEntry(std::size_t k, const tallorex::DaylightEntry& entry);
  ConfigFileBuilder& FixedDaylightOffset(std::int32_t seconds);
  ConfigFileBuilder& ShortSplash(std::uint8_t value);
  ConfigFileBuilder& Redirect(std::string_view name, std::string_view folder,
                              std::string_view suffix);
  ConfigFileBuilder& LogonPath(std::string_view path);
  ConfigFileBuilder& DefaultLoggerType(std::uint8_t type);
  ConfigFileBuilder& DefaultSiteText(std::string_view text);
  ConfigFileBuilder& SiteByte60Default(std::uint8_t value);
  ConfigFileBuilder& DefaultLetters(std::uint8_t first, std::uint8_t second);

  // Chooses a record with the bytes it holds now; a number without a place is ignored.
  ConfigFileBuilder& Choose(int number);
  // Chooses every record that has a place in the block.
  ConfigFileBuilder& ChooseAll();
  // A record written exactly as given after the chosen ones: older layouts, records longer than
  // their field, repeated records. A chosen record of the same number is still written.
  ConfigFileBuilder& RawRecord(std::uint8_t number, Bytes payload);

  // Direct access for fields without a setter; choose the record to have it written.
  ConfigurationRecord& record() { return record_; }
  const ConfigurationRecord& record() const { return record_; }
  bool chosen(int number) const;

  // A fresh container: the chosen records in number order, then the raw records.
  Bytes Image() const;
  // Writes Image() as directory/"zentar.cfg", replacing any file there crash-safely. When the
  // general record is chosen without a data directory, the directory's "DATA" subdirectory is
  // taken.
  bool Write(const std::string& directory) const;
  // Writes the same records into an existing (or new) file with the engine's Replace mode, so
  // the file's other records stay.
  bool Update(const std::string& directory) const;

  static std::string PathIn(const std::string& directory);

 private:
  std::vector<RecordDescriptor> Descriptors(const ConfigurationRecord& record) const;
  ConfigurationRecord WithDataDirectoryDefault(const std::string& directory) const;

  ConfigurationRecord record_;
  std::array<bool, config_layout::kRecordCount> chosen_{};
  bool dataDirectorySet_ = false;
  std::vector<std::pair<std::uint8_t, Bytes>> raw_;
};

}  // namespace tallorex
