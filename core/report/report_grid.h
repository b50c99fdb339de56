// The computed contents of a report: a table of cells with texts, icons, the site each row
// stands for and the few colours a layout sets. The grid widget, the CSV export and the command
// line all read it; nothing here knows how it is shown.
#pragma once

#include <string>
#include <vector>

namespace tallorex {

struct ReportSite;

// Colours a layout may ask for, resolved by the widget from the desktop's palette when shown.
enum class CellColour {
  Default,     // whatever the grid draws by default
  ButtonFace,  // the system button-face colour
  WindowText,  // the system window-text colour
};

inline constexpr int kNoImage = -1;

struct ReportCell {
  std::string text;
  int image = kNoImage;  // index into the suite image list
  // The site a row stands for, set on column 0 of site rows only; owned by the site list.
  const ReportSite* site = nullptr;
  CellColour background = CellColour::Default;
  CellColour foreground = CellColour::Default;
};

class ReportGrid {
 public:
  // Drops every row, column and cell.
  void Clear();
  // Sets the size; cells inside both the old and the new size are kept, new ones are empty.
  // Negative counts are taken as 0.
  void Resize(int rows, int columns);
  // The leading rows that form the header (fixed rows); at most the row count when read.
  void SetFixedRowCount(int rows) { fixedRows_ = rows < 0 ? 0 : rows; }

  int rowCount() const { return rows_; }
  int columnCount() const { return columns_; }
  int fixedRowCount() const { return fixedRows_ < rows_ ? fixedRows_ : rows_; }
  bool IsValid(int row, int column) const {
    return row >= 0 && row < rows_ && column >= 0 && column < columns_;
  }

  // Out-of-range positions read as an empty cell and ignore writes.
  const ReportCell& Cell(int row, int column) const;
  const std::string& Text(int row, int column) const { return Cell(row, column).text; }
  int Image(int row, int column) const { return Cell(row, column).image; }
  const ReportSite* ItemData(int row, int column) const { return Cell(row, column).site; }
  // The site of a row, as the context menu finds it: column 0's item data.
  const ReportSite* RowSite(int row) const { return ItemData(row, 0); }

  void SetText(int row, int column, std::string text);
  void SetImage(int row, int column, int image);
  void SetItemData(int row, int column, const ReportSite* site);
  void SetColours(int row, int column, CellColour background, CellColour foreground);

 private:
  ReportCell* Find(int row, int column);

  int rows_ = 0;
  int columns_ = 0;
  int fixedRows_ = 0;
  std::vector<ReportCell> cells_;  // row-major
};

}  // namespace tallorex
