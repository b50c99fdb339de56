// Building logger records of the current layout from the few fields a site is described by,
// for test fixtures and generated installations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/base/coding.h"
#include "core/datastore/conversion_record.h"
#include "core/engine/record_versions.h"

namespace tallorex {

struct LoggerChannelFields {
  std::int16_t kind = 0;  // 2 flow, 1 last reading, others not reported
  std::string name;       // at most 29 characters are stored
  // None keeps the base record's conversion record of the channel.
  std::optional<ConversionRecord> conversion;
};

struct LoggerRecordFields {
  std::string name;  // at most 7 characters
  std::uint8_t loggerType = 56;
  float referenceFlow = 0;
  std::array<float, 3> annualVolumes{};
  std::array<std::int32_t, 3> propertyCounts{};
  float exceptionalNightUse = 0;
  std::int32_t nightWindowStart = 7200;  // seconds after midnight
  std::int32_t nightWindowEnd = 10800;
  // None keeps the base record's channel block and conversion record.
  std::array<std::optional<LoggerChannelFields>, logger_layout::kChannelCount> channels;
};

// The figures of a site that its reports read, as the site-location editor changes them.
struct LoggerSiteFigures {
  float referenceFlow = 0;
  std::array<float, 3> annualVolumes{};
  std::array<std::int32_t, 3> propertyCounts{};
  float exceptionalNightUse = 0;
  std::int32_t nightWindowStart = 0;  // seconds after midnight
  std::int32_t nightWindowEnd = 0;
  std::array<std::int16_t, logger_layout::kChannelCount> channelKinds{};

  bool operator==(const LoggerSiteFigures&) const = default;
};

// Writes the figures at their places in a record of the current layout and touches no other
// byte; false (nothing written) when the record is shorter than that layout.
bool WriteLoggerSiteFigures(std::span<std::uint8_t> record, const LoggerSiteFigures& figures);

// Writes the fields into a record of the current layout; false (nothing written) when the
// record is shorter than that layout. The name is stored in its 7 characters, NUL-padded.
bool WriteLoggerRecordFields(std::span<std::uint8_t> record, const LoggerRecordFields& fields);

// A new record: `base` (zero-filled to the current size, or cut to it) with the fields
// written over it.
Bytes BuildLoggerRecord(const LoggerRecordFields& fields, ByteSpan base);
// A new record from the built-in default record of `defaults`.
Bytes BuildLoggerRecord(const LoggerRecordFields& fields, const LoggerRecordDefaults& defaults);

}  // namespace tallorex
