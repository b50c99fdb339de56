// The site-location edit: the report figures of a logger record, their texts as the editor's
// fields show them and the checks of those texts, and the save of changed figures into the
// logger database the suite shares.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/coding.h"
#include "core/base/result.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/site_list.h"

namespace tallorex {

class SystemConfig;
class WordFile;

// The figures of a site that the reports read from its logger record.
using LocationFigures = LoggerSiteFigures;

// The figures of a record of the current layout; a shorter record reads as if zero-filled.
LocationFigures FiguresOfRecord(ByteSpan record);

// The figures as the editor's fields show them. Numbers are written in their shortest exact
// form, so a field left alone gives back the very value it showed.
struct LocationTexts {
  std::string referenceFlow;
  std::array<std::string, 3> annualVolumes;
  std::array<std::string, 3> propertyCounts;
  std::string exceptionalNightUse;
  std::string nightWindowStart;  // time of day, "HH:MM" (or "HH:MM:SS")
  std::string nightWindowEnd;
  std::array<std::int16_t, kChannelCount> channelKinds{};
};

LocationTexts TextsOfFigures(const LocationFigures& figures);

enum class LocationField {
  kNone,
  kReferenceFlow,
  kAnnualVolume,   // `item` 0..2
  kPropertyCount,  // `item` 0..2
  kExceptionalNightUse,
  kNightWindowStart,
  kNightWindowEnd,
  kChannelKind,  // `item` 0..15
};

struct LocationParse {
  std::optional<LocationFigures> figures;  // set when every field is valid
  LocationField badField = LocationField::kNone;
  int item = 0;
};

// Checks the texts: finite numbers from 0 for the flow and volume figures, whole numbers from 0
// for the property counts, times of day from 00:00 to 24:00, channel kinds among the known
// codes. A stored value outside these (a negative figure, an unknown channel kind that some
// other program wrote) is kept while its field is left alone.
LocationParse ParseLocationTexts(const LocationTexts& texts, const LocationFigures& original);

// Channel kinds the editor offers.
inline constexpr std::array<std::int16_t, 3> kKnownChannelKinds{0, kLastReadingChannelKind,
                                                                kFlowChannelKind};

// "HH:MM" for seconds after midnight from 0 to 86400 ("HH:MM:SS" when the seconds are not
// whole minutes); other values as their plain number, which ParseTimeOfDay refuses.
std::string TimeOfDayText(std::int32_t seconds);
// Seconds after midnight of "H:MM", "HH:MM" or "HH:MM:SS" from 00:00 to 24:00.
std::optional<std::int32_t> ParseTimeOfDay(std::string_view text);

// The site's logger record as the reports read it (an older layout converted, a missing one
// made from the configuration's defaults), for the editor to start from. The failure keeps the
// cause of a database that cannot be read.
Result<Bytes> ReadSiteRecord(const SystemConfig& config, const WordFile& words,
                             std::string_view siteName);

// Writes the figures into the site's stored record in the logger database of `dataDirectory`
// (read afresh, so that changes of other fields meanwhile stay) and replaces it at its size;
// the record as stored. Refused with nothing written: no live record of the site of the current
// size, or one that cannot be read (kCauseFileNotFound, kCauseInvalidFile or the read's cause);
// a database not of the current version, whose records are laid out otherwise
// (kCauseInvalidFile). A failed write keeps its cause. The failure's message is the one the user
// is shown.
Result<Bytes> SaveLocationFigures(const std::string& dataDirectory, std::string_view siteName,
                                  const LocationFigures& figures);

}  // namespace tallorex
