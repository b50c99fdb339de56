// Texts about a report's figures for the tooltips of the grid and the command line: why a
// figure is missing, and how complete a site's data is over the period.
#pragma once

#include <string>

#include "core/report/night_trend.h"
#include "core/report/report_grid.h"

namespace tallorex {

class WordFile;

// "no flow channel", "no data set in the period", "set failed its checks", "file could not be
// read: CAUSE", ...
std::string MissingFigureText(const WordFile& words, const MissingFigure& why);

// "N of M readings (x %), K of L nights".
std::string CompletenessText(const WordFile& words, const Completeness& completeness);

}  // namespace tallorex
