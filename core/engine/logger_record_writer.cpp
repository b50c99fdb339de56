// Logger records of the current layout built from site fields.
#include "core/engine/logger_record_writer.h"

#include <algorithm>

#include "core/engine/site_list.h"

namespace tallorex {

// The site list and the version layouts describe the same current record.
static_assert(site_fields::kRecordSize == logger_layout::kRecordSize);
static_assert(site_fields::kChannelBlocks == logger_layout::kChannelBlocks);
// Channel 0's kind lies at 1788 + 30 = 1818, and the writers below step from there to the other
// channels by whole blocks.
static_assert(site_fields::kChannelKind ==
              logger_layout::kChannelBlocks + logger_layout::kChannelKindInBlock);
static_assert(site_fields::kNightWindowStart == logger_layout::kNightWindowStart);
// The second property count, not the first, opens the 24-byte figures block at 5832.
static_assert(site_fields::kPropertyCount2 == logger_layout::kSiteFigures);

bool WriteLoggerSiteFigures(std::span<std::uint8_t> record, const LoggerSiteFigures& figures) {
  namespace f = site_fields;
  // This one check covers each fixed offset below; a longer record is accepted and its tail stays
  // as it is.
  if (record.size() < f::kRecordSize) return false;
  std::uint8_t* p = record.data();
  WriteF32LE(p + f::kReferenceFlow, figures.referenceFlow);
  WriteF32LE(p + f::kAnnualVolume1, figures.annualVolumes[0]);
  WriteF32LE(p + f::kAnnualVolume2, figures.annualVolumes[1]);
  WriteF32LE(p + f::kAnnualVolume3, figures.annualVolumes[2]);
  WriteI32LE(p + f::kPropertyCount1, figures.propertyCounts[0]);
  WriteI32LE(p + f::kPropertyCount2, figures.propertyCounts[1]);
  WriteI32LE(p + f::kPropertyCount3, figures.propertyCounts[2]);
  WriteF32LE(p + f::kExceptionalNightUse, figures.exceptionalNightUse);
  WriteI32LE(p + f::kNightWindowStart, figures.nightWindowStart);
  WriteI32LE(p + f::kNightWindowEnd, figures.nightWindowEnd);
  for (std::size_t i = 0; i < figures.channelKinds.size(); ++i)
    WriteI16LE(p + f::kChannelKind + f::kChannelBlockSize * i, figures.channelKinds[i]);
  return true;
}

bool WriteLoggerRecordFields(std::span<std::uint8_t> record, const LoggerRecordFields& fields) {
  namespace f = site_fields;
  namespace ll = logger_layout;
  // Must come before the kinds are read back from the record below, and it also means the size
  // check inside WriteLoggerSiteFigures cannot fail.
  if (record.size() < f::kRecordSize) return false;
  std::uint8_t* p = record.data();
  LoggerSiteFigures figures;
  figures.referenceFlow = fields.referenceFlow;
  figures.annualVolumes = fields.annualVolumes;
  figures.propertyCounts = fields.propertyCounts;
  figures.exceptionalNightUse = fields.exceptionalNightUse;
  figures.nightWindowStart = fields.nightWindowStart;
  figures.nightWindowEnd = fields.nightWindowEnd;
  // A channel without fields keeps its stored kind.
  for (std::size_t i = 0; i < fields.channels.size(); ++i)
    figures.channelKinds[i] = fields.channels[i]
                                  ? fields.channels[i]->kind
                                  : ReadI16LE(p + f::kChannelKind + f::kChannelBlockSize * i);
  // Writes the kinds of all channels, which is why the loop above first fills in the stored kind
  // of a channel without fields.
  WriteLoggerSiteFigures(record, figures);
  p[f::kLoggerType] = fields.loggerType;
  const std::size_t n = std::min(fields.name.size(), f::kNameLength);
  // Clearing the whole field first keeps the base's padding or a longer old name from showing
  // behind a short one; a name that fills the field has no NUL.
  std::fill_n(p + f::kName, f::kNameLength, std::uint8_t{0});
  std::copy_n(fields.name.begin(), n, p + f::kName);
  for (std::size_t i = 0; i < fields.channels.size(); ++i) {
    const auto& channel = fields.channels[i];
    if (!channel) continue;
    std::uint8_t* block = p + f::kChannelBlocks + f::kChannelBlockSize * i;
    WriteFixedText(block, ll::kChannelNameWidth, channel->name);
    // Conversion records lie apart from the channel blocks: with 90 bytes each from 348, channel
    // 2's starts at 528.
    if (channel->conversion)
      channel->conversion->WriteTo(record,
                                   ll::kConversionRecords + conversion_layout::kRecordSize * i);
  }
  return true;
}

Bytes BuildLoggerRecord(const LoggerRecordFields& fields, ByteSpan base) {
  Bytes record(site_fields::kRecordSize, 0);
  // The base is copied byte for byte, not upgraded, so its fields must already lie at current
  // offsets.
  std::copy_n(base.begin(), std::min(base.size(), record.size()), record.begin());
  WriteLoggerRecordFields(record, fields);
  return record;
}

Bytes BuildLoggerRecord(const LoggerRecordFields& fields, const LoggerRecordDefaults& defaults) {
  // Starts from the built-in record alone, so "defloctn.cfg" is not read, and fields.loggerType
  // replaces the default type without the mode index being checked against it.
  return BuildLoggerRecord(fields, BuiltInLoggerRecord(defaults));
}

}  // namespace tallorex
