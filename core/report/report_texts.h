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
// read: CAUSE", ...
std::string MissingFigureText(const WordFile& words, const MissingFigure& why);

// "N of M readings (x %), K of L nights".
std::string CompletenessText(const WordFile& words, const Completeness& completeness);

}  // namespace tallorex
