// Logger records of the current layout built from site fields.
#include "engine/logger_record_writer.h"

#include <algorithm>

#include "engine/site_list.h"

namespace tallorex {

// The site list and the version layouts describe the same current record.
static_assert(site_fields::kRecordSize == logger_layout::kRecordSize);
static_assert(site_fields::kChannelBlocks == logger_layout::kChannelBlocks);
static_assert(site_fields::kChannelKind ==
              logger_layout::kChannelBlocks + logger_layout::kChannelKindInBlock);
static_assert(site_fields::kNightWindowStart == logger_layout::kNightWindowStart);
static_assert(site_fields::kPropertyCount2 == logger_layout::kSiteFigures);

bool WriteLoggerRecordFields(std::span<std::uint8_t> record, const LoggerRecordFields& fields) {
  namespace f = site_fields;
  namespace ll = logger_layout;
  if (record.size() < f::kRecordSize) return false;
  std::uint8_t* p = record.data();
  p[f::kLoggerType] = fields.loggerType;
  const std::size_t n = std::min(fields.name.size(), f::kNameLength);
  std::fill_n(p + f::kName, f::kNameLength, std::uint8_t{0});
  std::copy_n(fields.name.begin(), n, p + f::kName);
  WriteF32LE(p + f::kReferenceFlow, fields.referenceFlow);
  WriteF32LE(p + f::kAnnualVolume1, fields.annualVolumes[0]);
  WriteF32LE(p + f::kAnnualVolume2, fields.annualVolumes[1]);
  WriteF32LE(p + f::kAnnualVolume3, fields.annualVolumes[2]);
  WriteI32LE(p + f::kPropertyCount1, fields.propertyCounts[0]);
  WriteI32LE(p + f::kPropertyCount2, fields.propertyCounts[1]);
  WriteI32LE(p + f::kPropertyCount3, fields.propertyCounts[2]);
  WriteF32LE(p + f::kExceptionalNightUse, fields.exceptionalNightUse);
  WriteI32LE(p + f::kNightWindowStart, fields.nightWindowStart);
  WriteI32LE(p + f::kNightWindowEnd, fields.nightWindowEnd);
  for (std::size_t i = 0; i < fields.channels.size(); ++i) {
    const auto& channel = fields.channels[i];
    if (!channel) continue;
    std::uint8_t* block = p + f::kChannelBlocks + f::kChannelBlockSize * i;
    WriteFixedText(block, ll::kChannelNameWidth, channel->name);
    WriteI16LE(block + ll::kChannelKindInBlock, channel->kind);
    if (channel->conversion)
      channel->conversion->WriteTo(record,
                                   ll::kConversionRecords + conversion_layout::kRecordSize * i);
  }
  return true;
}

Bytes BuildLoggerRecord(const LoggerRecordFields& fields, ByteSpan base) {
  Bytes record(site_fields::kRecordSize, 0);
  std::copy_n(base.begin(), std::min(base.size(), record.size()), record.begin());
  WriteLoggerRecordFields(record, fields);
  return record;
}

Bytes BuildLoggerRecord(const LoggerRecordFields& fields, const LoggerRecordDefaults& defaults) {
  return BuildLoggerRecord(fields, BuiltInLoggerRecord(defaults));
}

}  // namespace tallorex
