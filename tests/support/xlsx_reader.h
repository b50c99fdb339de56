// Reads back what the tests need of a workbook: the entries of its zip container and, of its
// first sheet, each cell's type, value, number format, font and fill, the frozen rows, the
// column widths and the page header.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallorex::test {

// Every entry of a zip archive by name, inflated; none when the archive is damaged.
std::optional<std::map<std::string, std::string>> ReadZipEntries(
    const std::vector<std::uint8_t>& bytes);

struct WorkbookCell {
  char type = 0;  // 'n' number, 's' text (shared or inline), 'b' blank with a style
  double number = 0;
  std::string text;          // UTF-8
  std::string numberFormat;  // format code; "General" when none
  bool bold = false;
  bool wrap = false;
  std::string fill;        // "RRGGBB" of a solid fill; empty when none
  std::string fontColour;  // "RRGGBB"; empty when the default
};

struct WorkbookSheet {
  std::string name;
  std::map<std::pair<int, int>, WorkbookCell> cells;  // (row, column), 0-based
  int frozenRows = 0;
  std::map<int, double> columnWidths;  // by 0-based column
  std::string pageHeader;              // unescaped XML text of the odd-page header
  std::string title;                   // document title property

  const WorkbookCell* Find(int row, int column) const;
};

// The first sheet of the workbook file; none when it cannot be read.
std::optional<WorkbookSheet> ReadWorkbook(const std::string& path);

}  // namespace tallorex::test
