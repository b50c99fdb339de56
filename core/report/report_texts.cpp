// Texts about a report's figures, from the items of this program's own word set.
#include "core/report/report_texts.h"

#include <algorithm>

#include "core/base/file_cause.h"
#include "core/base/write_failure.h"
#include "core/config/word_file.h"
#include "core/report/trend_layout.h"

namespace tallorex {

std::string FillPlaces(std::string text, std::initializer_list<std::string> values) {
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t s = text.find("%s", from);
    const std::size_t d = text.find("%d", from);
    const std::size_t at = std::min(s, d);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

namespace {

namespace items {
// The words a failed save gives its cause in, which say as much of a failed read.
constexpr int kPermissionDenied = 871;
constexpr int kIsAFolder = 874;
constexpr int kInUse = 875;
constexpr int kCutShort = 882;
// Why a figure is missing.
constexpr int kNoFlowChannel = 938;
constexpr int kNoDataSetInPeriod = 939;
constexpr int kSetFailedChecks = 940;
constexpr int kFileUnreadable = 941;
constexpr int kFileUnreadableBecause = 942;  // %s: the cause
constexpr int kNoLastReadingChannel = 943;
constexpr int kNoReadingOnEndDate = 944;
constexpr int kZeroDivisor = 945;
// N of M readings (x %), K of L nights
constexpr int kCompleteness = 946;
// Causes of a failed read that a failed save does not have.
constexpr int kFileNotFound = 947;
constexpr int kReadError = 948;
constexpr int kInvalidFile = 949;
}  // namespace items

// The words of a failed read's file cause.
int ReadCauseItem(int cause) {
  switch (cause) {
    case platform::kCauseEndOfFile: return items::kCutShort;
    case platform::kCauseInvalidFile: return items::kInvalidFile;
    default: break;
  }
  switch (WriteFailureOf(cause)) {
    case WriteFailure::kPermissionDenied: return items::kPermissionDenied;
    case WriteFailure::kNoSuchFolder: return items::kFileNotFound;
    case WriteFailure::kIsAFolder: return items::kIsAFolder;
    case WriteFailure::kInUse: return items::kInUse;
    case WriteFailure::kDiskFull:
    case WriteFailure::kOther: break;
  }
  return items::kReadError;
}

int ReasonItem(NoValueReason reason) {
  switch (reason) {
    case NoValueReason::kNoFlowChannel: return items::kNoFlowChannel;
    case NoValueReason::kNoDataSetInPeriod: return items::kNoDataSetInPeriod;
    case NoValueReason::kSetFailedChecks: return items::kSetFailedChecks;
    case NoValueReason::kFileUnreadable: return items::kFileUnreadable;
    case NoValueReason::kNoLastReadingChannel: return items::kNoLastReadingChannel;
    case NoValueReason::kNoReadingOnEndDate: return items::kNoReadingOnEndDate;
    case NoValueReason::kTooFewReadings: return night_trend::kTooFewReadingsItem;
    case NoValueReason::kZeroDivisor: break;
  }
  return items::kZeroDivisor;
}

}  // namespace

std::string MissingFigureText(const WordFile& words, const MissingFigure& why) {
  if (why.reason == NoValueReason::kFileUnreadable && why.failure) {
    return FillPlaces(words.GetItem(items::kFileUnreadableBecause),
                      {words.GetItem(ReadCauseItem(why.failure->cause))});
  }
  return words.GetItem(ReasonItem(why.reason));
}

std::string CompletenessText(const WordFile& words, const Completeness& completeness) {
  const std::optional<double> percent = completeness.ReadingsPercent();
  return FillPlaces(words.GetItem(items::kCompleteness),
                    {FormatReportCount(completeness.counting),
                     FormatReportCount(completeness.expected),
                     percent ? FormatReportNumber(*percent, 1) : std::string(kNoValue),
                     FormatReportCount(completeness.completeNights),
                     FormatReportCount(completeness.nights)});
}

}  // namespace tallorex
