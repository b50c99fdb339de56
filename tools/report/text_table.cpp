// Aligned text rendering of a report grid.
#include "tools/report/text_table.h"

#include <algorithm>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/exchange/csv_export.h"
#include "core/report/report_grid.h"

namespace tallorex::cli {

std::string RenderTextTable(const ReportGrid& grid, const std::string& caption) {
  const int rows = grid.rowCount();
  const int cols = grid.columnCount();
  // The first pass measures every cell, header rows included, so the subtraction for the padding
  // below cannot wrap below zero.
  std::vector<std::size_t> width(static_cast<std::size_t>(std::max(cols, 0)), 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      width[static_cast<std::size_t>(c)] =
          std::max(width[static_cast<std::size_t>(c)], grid.Text(r, c).size());
  std::string out;
  if (!caption.empty()) out += caption + "\n\n";
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < cols; ++c) {
      const std::string& text = grid.Text(r, c);
      const std::size_t pad = width[static_cast<std::size_t>(c)] - text.size();
      if (c > 0) line += "  ";
      // Header cells are left aligned in every column, and below them only the first column is. A
      // figure "12.5" in a column 6 wide gets two blanks before it.
      if (c == 0 || r < grid.fixedRowCount())
        line += text + std::string(pad, ' ');
      else
        line += std::string(pad, ' ') + text;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    // Without fixed rows this never matches and no rule is drawn.
    if (r + 1 == grid.fixedRowCount()) {
      std::size_t total = 0;
      for (std::size_t w : width) total += w;
      // Two blanks separate neighbouring columns: widths 5, 6 and 4 give 15 + 4 = 19 dashes. The
      // empty case is split off because size() - 1 would wrap.
      total += width.empty() ? 0 : 2 * (width.size() - 1);
      out += std::string(total, '-') + "\n";
    }
  }
  return out;
}

int WriteTextFile(const std::string& path, const std::string& text) {
  // A nonzero cause returns before the replacement is attempted.
  if (int cause = CheckTargetWritable(path)) return cause;
  return ReplaceFileContents(path, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()));
}

}  // namespace tallorex::cli
