// The site-location edit: figures to and from record bytes, their texts and checks, and the save
// into the logger database.
#include "core/engine/site_location.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/calendar.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_context.h"
#include "core/platform/file_system.h"

namespace tallorex {

namespace {


// Written without a format or precision, to_chars gives the shortest text that from_chars reads
// back as the same float: 0.1f becomes "0.1". ParseFigure's comparison with the stored bits
// depends on that.
std::string FloatText(float value) {
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// from_chars skips no leading blanks, and the parsers below refuse text left over after the
// number, so blanks at both ends must go first. The result still points into the caller's text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A figure of flow or volume: a finite number from 0. A value below 0 that some other program
// stored is kept while its field is left alone, as the editor showed it.
std::optional<float> ParseFigure(std::string_view text, float stored) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  float value = 0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text, or "12abc" would pass as 12. One too large for a
  // float, such as "1e99", fails through ec.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan" as numbers.
  if (!std::isfinite(value)) return std::nullopt;
  if (value < 0) {
    // With -3.5 stored, "-3.5" and "-3.50" give the same bits and pass, while "-3.6" is refused.
    if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(stored)) return value;
    return std::nullopt;
  }
  // "-0" is 0.
  return value + 0.0f;
}

// A count of properties: a whole number from 0 (or the stored value, left alone).
std::optional<std::int32_t> ParseCount(std::string_view text, std::int32_t stored) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // "1.5" stops at the point and is refused; so is 3000000000, which does not fit 32 bits.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (value < 0 && value != stored) return std::nullopt;
  return value;
}

// A part of a time of day: only digits, `minDigits` to 2 of them.
std::optional<int> ParseTimePart(std::string_view part, std::size_t minDigits) {
  // Two digits at most keep the value within 0 to 99, so it cannot overflow; the limits of a clock
  // are left to the caller.
  if (part.size() < minDigits || part.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : part) {
    // Refuses a sign or an inner blank too, as in "8: 30".
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// Taking the values from MakeReportSite keeps the field offsets and the zero-filling of short
// records in one place. The name, logger type and selected flag are dropped.
LocationFigures FiguresOfRecord(ByteSpan record) {
  const ReportSite site = MakeReportSite(record);
  LocationFigures figures;
  figures.referenceFlow = site.referenceFlow;
  figures.annualVolumes = {site.annualVolume1, site.annualVolume2, site.annualVolume3};
  figures.propertyCounts = {site.propertyCount1, site.propertyCount2, site.propertyCount3};
  figures.exceptionalNightUse = site.exceptionalNightUse;
  figures.nightWindowStart = site.nightWindowStart;
  figures.nightWindowEnd = site.nightWindowEnd;
  figures.channelKinds = site.channelKinds;
  return figures;
}

std::string TimeOfDayText(std::int32_t seconds) {
  // The upper limit itself is a valid time and comes out as "24:00".
  if (seconds < 0 || seconds > kSecondsPerDay) return std::to_string(seconds);
  char text[16];
  const int h = seconds / 3600;
  const int m = seconds % 3600 / 60;
  const int s = seconds % 60;
  // 23400 gives "06:30" and 23405 gives "06:30:05"; without the seconds, the second would be read
  // back as 23400.
  if (s == 0)
    std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

std::optional<std::int32_t> ParseTimeOfDay(std::string_view text) {
  text = Trimmed(text);
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  const auto hours = ParseTimePart(text.substr(0, first), 1);
  // Without a second colon the minutes run to the end of the text. A third colon ends up in the
  // seconds part, where ParseTimePart refuses it.
  const auto minutes =
      ParseTimePart(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                            : second - first - 1),
                    2);
  // Starts as 0 rather than empty, so a text without seconds passes the check below.
  std::optional<int> seconds = 0;
  if (second != std::string_view::npos) seconds = ParseTimePart(text.substr(second + 1), 2);
  if (!hours || !minutes || !seconds || *minutes > 59 || *seconds > 59) return std::nullopt;
  const std::int32_t total = *hours * 3600 + *minutes * 60 + *seconds;
  // This also limits the hours, which have no check of their own: "24:00" is 86400 and passes,
  // "24:01" is 86460 and does not.
  if (total > kSecondsPerDay) return std::nullopt;
  return total;
}

// The texts must stay readable by the parsers ParseLocationTexts uses for the same fields; a
// change of format here needs its match there.
LocationTexts TextsOfFigures(const LocationFigures& figures) {
  LocationTexts texts;
  texts.referenceFlow = FloatText(figures.referenceFlow);
  for (std::size_t i = 0; i < 3; ++i) {
    texts.annualVolumes[i] = FloatText(figures.annualVolumes[i]);
    texts.propertyCounts[i] = std::to_string(figures.propertyCounts[i]);
  }
  texts.exceptionalNightUse = FloatText(figures.exceptionalNightUse);
  texts.nightWindowStart = TimeOfDayText(figures.nightWindowStart);
  texts.nightWindowEnd = TimeOfDayText(figures.nightWindowEnd);
  texts.channelKinds = figures.channelKinds;
  return texts;
}

// The fields are checked in a fixed order, and the first one refused ends the parse. `original`
// must hold the figures the texts were made from, since a stored value outside the limits is
// recognised by comparing with it.
LocationParse ParseLocationTexts(const LocationTexts& texts, const LocationFigures& original) {
  LocationParse parse;
  LocationFigures figures;
  // parse.figures is still empty whenever this runs, so the caller gets the field and item but no
  // half-filled figures.
  auto refuse = [&parse](LocationField field, int item) {
    parse.badField = field;
    parse.item = item;
    return parse;
  };

  if (auto v = ParseFigure(texts.referenceFlow, original.referenceFlow))
    figures.referenceFlow = *v;
  else
    return refuse(LocationField::kReferenceFlow, 0);
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (auto v = ParseFigure(texts.annualVolumes[k], original.annualVolumes[k]))
      figures.annualVolumes[k] = *v;
    else
      return refuse(LocationField::kAnnualVolume, i);
  }
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (auto v = ParseCount(texts.propertyCounts[k], original.propertyCounts[k]))
      figures.propertyCounts[k] = *v;
    else
      return refuse(LocationField::kPropertyCount, i);
  }
  if (auto v = ParseFigure(texts.exceptionalNightUse, original.exceptionalNightUse))
    figures.exceptionalNightUse = *v;
  else
    return refuse(LocationField::kExceptionalNightUse, 0);
  // Times are not compared with `original`: a stored value outside the day, shown as a plain
  // number, has to be replaced before the parse succeeds.
  if (auto v = ParseTimeOfDay(texts.nightWindowStart))
    figures.nightWindowStart = *v;
  else
    return refuse(LocationField::kNightWindowStart, 0);
  // Each time is checked on its own; the start may be later than the end.
  if (auto v = ParseTimeOfDay(texts.nightWindowEnd))
    figures.nightWindowEnd = *v;
  else
    return refuse(LocationField::kNightWindowEnd, 0);
  for (int i = 0; i < kChannelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::int16_t kind = texts.channelKinds[k];
    const bool known = std::find(kKnownChannelKinds.begin(), kKnownChannelKinds.end(), kind) !=
                       kKnownChannelKinds.end();
    // Compared channel by channel: an unknown kind 7 stored for channel 3 passes there, but not on
    // a channel that held another kind.
    if (!known && kind != original.channelKinds[k]) return refuse(LocationField::kChannelKind, i);
    figures.channelKinds[k] = kind;
  }
  parse.figures = figures;
  return parse;
}


Result<Bytes> ReadSiteRecord(const SystemConfig& config, const WordFile& words,
                             std::string_view siteName) {
  const std::string dataDirectory = config.DataDirectory();
  const std::string databaseName(config.LoggerDatabaseName());
  Bytes record;
  try {
    const IndexedDatabase database = IndexedDatabase::Logger(dataDirectory, false, databaseName);
    // Any result other than 0 is reported as a missing record.
    if (ReadLoggerRecord(database, siteName, record, LoggerDefaultsOf(config, words)) != 0)
      return Failure{platform::kCauseFileNotFound, dataDirectory,
                     "The site's record could not be read from the logger database."};
  } catch (const FileError& error) {
    return Failure{error.cause(), dataDirectory, error.what()};
  }
  return record;
}

Result<Bytes> SaveLocationFigures(const std::string& dataDirectory, std::string_view siteName,
                                  const LocationFigures& figures) {
  const std::string name = IndexedDatabase::kLoggerDatabaseName;
  const char* unreadable = "The site's record could not be read from the logger database.";
  Bytes stored;
  try {
    // The reader lives only inside this block, so it is destroyed before DatabaseWriter starts on
    // the same files.
    const IndexedDatabase database = IndexedDatabase::Logger(dataDirectory, false, name);
    const IndexHeaderInfo header = database.ReadIndexHeader();
    // The version code counts only once the header is known to have been read.
    if (!header.read) return Failure{platform::kCauseFileNotFound, dataDirectory, unreadable};
    // The figures' offsets are those of the current layout; an older record would be damaged.
    if (header.versionCode != kCurrentRecordVersion)
      return Failure{platform::kCauseInvalidFile, dataDirectory,
                     "The logger database is of an older version; its records cannot be edited "
                     "here."};
    if (database.ReadRecord(siteName, IndexedDatabase::kLoggerRecordSize, stored) != 0)
      return Failure{platform::kCauseFileNotFound, dataDirectory, unreadable};
  } catch (const FileError& error) {
    return Failure{error.cause(), dataDirectory, unreadable};
  }
  // The figures are written at offsets of the full layout, so the buffer's size is checked before
  // they go in.
  if (stored.size() != IndexedDatabase::kLoggerRecordSize)
    return Failure{platform::kCauseInvalidFile, dataDirectory, unreadable};
  // Only the copy in memory changes here; every return above leaves the database as it was.
  WriteLoggerSiteFigures(stored, figures);
  const char* unwritten = "The logger database could not be written.";
  try {
    // A failure can arrive as a Status or as a FileError; both become a Failure with the same
    // message.
    const Status replaced = DatabaseWriter(dataDirectory, name).ReplaceRecord(siteName, stored);
    if (!replaced) return Failure{replaced.failure().cause, replaced.failure().path, unwritten};
  } catch (const FileError& error) {
    return Failure{error.cause(), dataDirectory, unwritten};
  }
  // These are the bytes just handed to ReplaceRecord, not a second read.
  return stored;
}

}  // namespace tallorex
