// Texts about a report's figures.
#include "core/report/report_texts.h"

#include <algorithm>
#include <cstdio>

#include "core/config/word_file.h"
#include "core/report/trend_layout.h"

namespace tallorex {

// Surplus places stay as written and surplus values are dropped.
std::string FillPlaces(std::string text, std::initializer_list<std::string> values) {
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t s = text.find("%s", from);
    const std::size_t d = text.find("%d", from);
    // npos is the largest size, so the smaller of the two is the nearer place, or npos when
    // neither is left.
    const std::size_t at = std::min(s, d);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    // Continues behind the inserted value, so a "%d" inside it is not filled in turn: "%d of %s"
    // with "5%d" and "x" gives "5%d of x".
    from = at + value.size();
  }
  return text;
}

std::string MissingFigureText(const WordFile& words, const MissingFigure& why) {
  // Has no default; a reason that matches no case ends in the empty text below. Only the
  // too-few-readings text comes from the word file.
  switch (why.reason) {
    case NoValueReason::kNoFlowChannel: return "no flow channel";
    case NoValueReason::kNoDataSetInPeriod: return "no data set in the period";
    case NoValueReason::kSetFailedChecks: return "set failed its checks";
    case NoValueReason::kFileUnreadable: {
      std::string text = "file could not be read";
      if (why.failure && !why.failure->message.empty()) text += ": " + why.failure->message;
      return text;
    }
    case NoValueReason::kNoLastReadingChannel: return "no last-reading channel";
    case NoValueReason::kNoReadingOnEndDate: return "no reading on the end date";
    case NoValueReason::kZeroDivisor: return "divides by zero";
    case NoValueReason::kTooFewReadings: return words.GetItem(night_trend::kTooFewReadingsItem);
  }
  return {};
}

std::string CompletenessText(const WordFile& words, const Completeness& completeness) {
  (void)words;
  // The dash stays when no percentage can be given, and the text then reads "(- %)".
  char percent[32] = "-";
  if (auto p = completeness.ReadingsPercent()) std::snprintf(percent, sizeof percent, "%.1f", *p);
  return std::to_string(completeness.counting) + " of " + std::to_string(completeness.expected) +
         " readings (" + percent + " %), " + std::to_string(completeness.completeNights) + " of " +
         std::to_string(completeness.nights) + " nights";
}

}  // namespace tallorex
