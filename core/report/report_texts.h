// Texts about a report's figures for the tooltips of the grid and the command line: why a
// figure is missing, and how complete a site's data is over the period.
#pragma once

#include <initializer_list>
#include <string>

#include "core/report/night_trend.h"
#include "core/report/report_grid.h"

namespace tallorex {

class WordFile;

// `text` with its "%d" and "%s" places filled in order by `values`; the text is never used as a
// format string, so a stray "%" in a word file cannot reach printf.
std::string FillPlaces(std::string text, std::initializer_list<std::string> values);

// "no flow channel", "no data set in the period", "set failed its checks", "file could not be
// read: CAUSE", ..., in the words of this program's own word set; CAUSE says the file cause
// of the failure in the words a failed save gives its cause in where they fit ("permission
// denied", "file not found", "cut short", "read error", ...).
std::string MissingFigureText(const WordFile& words, const MissingFigure& why);

// "N of M readings (x %), K of L nights", x with one decimal and a '.' whatever the locale,
// "***" for x where no position is expected.
std::string CompletenessText(const WordFile& words, const Completeness& completeness);

}  // namespace tallorex
