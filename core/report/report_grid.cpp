// Storage of the report grid's cells.
#include "core/report/report_grid.h"

#include <utility>

namespace tallorex {

namespace {
const ReportCell kEmptyCell{};
}

void ReportGrid::Clear() {
  cells_.clear();
  rows_ = 0;
  columns_ = 0;
  fixedRows_ = 0;
}

void ReportGrid::Resize(int rows, int columns) {
  rows = rows < 0 ? 0 : rows;
  columns = columns < 0 ? 0 : columns;
  std::vector<ReportCell> resized(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows && r < rows_; ++r) {
    for (int c = 0; c < columns && c < columns_; ++c) {
      resized[static_cast<std::size_t>(r) * columns + c] =
          std::move(cells_[static_cast<std::size_t>(r) * columns_ + c]);
    }
  }
  cells_ = std::move(resized);
  rows_ = rows;
  columns_ = columns;
}

const ReportCell& ReportGrid::Cell(int row, int column) const {
  if (!IsValid(row, column)) return kEmptyCell;
  return cells_[static_cast<std::size_t>(row) * columns_ + column];
}

ReportCell* ReportGrid::Find(int row, int column) {
  if (!IsValid(row, column)) return nullptr;
  return &cells_[static_cast<std::size_t>(row) * columns_ + column];
}

void ReportGrid::SetText(int row, int column, std::string text) {
  if (ReportCell* cell = Find(row, column)) cell->text = std::move(text);
}

void ReportGrid::SetImage(int row, int column, int image) {
  if (ReportCell* cell = Find(row, column)) cell->image = image;
}

void ReportGrid::SetItemData(int row, int column, const ReportSite* site) {
  if (ReportCell* cell = Find(row, column)) cell->site = site;
}

void ReportGrid::SetColours(int row, int column, CellColour background, CellColour foreground) {
  if (ReportCell* cell = Find(row, column)) {
    cell->background = background;
    cell->foreground = foreground;
  }
}

}  // namespace tallorex
