// A report grid as an aligned text table for reading in a terminal.
#pragma once

#include <string>

namespace tallorex {
class ReportGrid;
}

namespace tallorex::cli {

// The caption, then the grid with every column padded to its widest cell: the site names left
// aligned, the figures right aligned, a rule under the header row.
std::string RenderTextTable(const ReportGrid& grid, const std::string& caption);

// Writes text crash-safely; 0, or the cause when it cannot be written.
int WriteTextFile(const std::string& path, const std::string& text);

}  // namespace tallorex::cli
