// Fixtures shared by the core and gui tests of the suite writes: this program's English words,
// a logger database made with the project's writer, and logger records whose bytes outside the
// report figures follow a pattern, so that a save touching any other byte shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/coding.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/channel_reader.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/site_list.h"

namespace tallorex::test {

// The word sets compiled by this build.
inline const WordFile& EnglishWords() {
  static const WordFile* words = [] {
    auto* w = new WordFile(std::string(TALLOREX_WORDS_DIR));
    w->SetProgramDirectory("");
    w->LoadWordFiles(kTallorexWordSets);
    return w;
  }();
  return *words;
}

inline Bytes PatternBytes(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

// A logger database "loggerdb" of `version` in `directory` holding `records`; false when the
// writer refused.
inline bool CreateLoggerDatabase(const std::string& directory, float version,
                                 const std::vector<std::pair<std::string, Bytes>>& records = {}) {
  std::filesystem::create_directories(directory);
  std::vector<NewDatabaseRecord> list;
  for (const auto& [key, payload] : records) {
    NewDatabaseRecord record;
    record.key = key;
    record.payload = payload;
    list.push_back(record);
  }
  DatabaseHeaderFields header;
  header.version = version;
  return DatabaseWriter(directory, IndexedDatabase::kLoggerDatabaseName).Create(header, list) == 0;
}

// A report context whose data folder `directory`/DATA holds a logger database of one site named
// `name` (a record holding only the name), every family of data files taken, the channel
// settings files in `directory`; none when the database cannot be written.
inline std::optional<ReportContext> OneSiteReportContext(const std::filesystem::path& directory,
                                                         const std::string& name) {
  ReportContext context;
  context.dataDirectory = (directory / "DATA").string();
  context.systemFilesDirectory = directory.string();
  context.familyMask = 0x0F;
  Bytes record(site_fields::kRecordSize, 0);
  WriteFixedText(record.data() + site_fields::kName, 8, name);
  if (!CreateLoggerDatabase(context.dataDirectory, DatabaseHeaderFields{}.version,
                            {{name, record}}))
    return std::nullopt;
  context.loggerDatabase =
      std::make_shared<IndexedDatabase>(IndexedDatabase::Logger(context.dataDirectory, false));
  return context;
}

// A logger record of the current layout with known figures and channel kinds 0, 1, 2, 0, ...;
// every other byte from the pattern of `seed`.
inline Bytes PatternedSiteRecord(const std::string& name, std::uint8_t seed) {
  namespace sf = site_fields;
  LoggerRecordFields fields;
  fields.name = name;
  fields.loggerType = 56;
  fields.referenceFlow = 1.25f;
  fields.annualVolumes = {100.5f, 200.f, 300.f};
  fields.propertyCounts = {10, 20, 30};
  fields.exceptionalNightUse = 0.75f;
  fields.nightWindowStart = 2 * 3600;
  fields.nightWindowEnd = 4 * 3600 + 30 * 60;
  Bytes record = BuildLoggerRecord(fields, PatternBytes(sf::kRecordSize, seed));
  for (std::size_t i = 0; i < kChannelCount; ++i)
    WriteI16LE(record.data() + sf::kChannelKind + sf::kChannelBlockSize * i,
               static_cast<std::int16_t>(i % 3));
  return record;
}

// The site's record as the logger database of `directory` stores it; empty when none.
inline Bytes StoredLoggerRecord(const std::string& directory, const std::string& key) {
  Bytes record;
  IndexedDatabase::Logger(directory, false)
      .ReadRecord(key, IndexedDatabase::kLoggerRecordSize, record);
  return record;
}

}  // namespace tallorex::test
