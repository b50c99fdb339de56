// Storage of the report grid's cells, and the one rendering of a cell value as text.
#include "core/report/report_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "core/platform/heap.h"

namespace tallorex {

namespace {
// Cell returns this by reference for positions outside the grid, so it needs static lifetime.
const ReportCell kEmptyCell{};
}

// ReportValue::Number renders with this overload and ShownNumber checks its parse against it, so
// both must keep using the same number of decimals.
std::string FormatReportNumber(double value) {
  return FormatReportNumber(value, 3);
}

std::string FormatReportNumber(double value, int decimals) {
  // Wide enough for the largest double in fixed notation with 17 decimals.
  char buffer[400];
  // The clamp bounds the output at 309 integer digits, a point, 17 decimals and a sign, which fits
  // the buffer; that is why the error code is not checked.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                              std::clamp(decimals, 0, 17));
  return std::string(buffer, result.ptr);
}

std::string FormatReportCount(long long value) {
  // The longest value, the lowest 64-bit integer, takes 20 characters with its sign.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

ReportValue ReportValue::Text(std::string text) {
  ReportValue value;
  value.text_ = std::move(text);
  return value;
}

ReportValue ReportValue::Number(double number) {
  ReportValue value;
  value.kind_ = CellKind::Number;
  value.number_ = number;
  // The text is rounded while number_ keeps full precision: 1.23456 is stored as such and shown as
  // 1.235.
  value.text_ = FormatReportNumber(number);
  return value;
}

ReportValue ReportValue::Count(long long count) {
  ReportValue value;
  value.kind_ = CellKind::Count;
  // A double holds integers exactly only up to 2^53, so the text is made from the integer itself.
  value.number_ = static_cast<double>(count);
  value.text_ = FormatReportCount(count);
  return value;
}

ReportValue ReportValue::Missing(MissingFigure why) {
  ReportValue value;
  value.kind_ = CellKind::Missing;
  value.text_ = kNoValue;
  value.missing_ = std::move(why);
  return value;
}

ReportValue ReadingsPercentValue(const std::optional<Completeness>& completeness) {
  if (!completeness) return ReportValue::Missing(NoValueReason::kNoFlowChannel);
  const std::optional<double> percent = completeness->ReadingsPercent();
  // Completeness exists here but expects no positions, so there is no percentage to divide out; 30
  // counting of 40 expected would give 75.
  if (!percent) return ReportValue::Missing(NoValueReason::kNoDataSetInPeriod);
  return ReportValue::Number(*percent);
}

ReportValue ReadingsPercentValue(const RowNotes& notes) {
  // A recorded reason wins over the completeness, even when the notes hold both.
  if (notes.flowMissing) return ReportValue::Missing(*notes.flowMissing);
  return ReadingsPercentValue(notes.completeness);
}

// Gives the number as the reader sees it, so a stored 1.23456 yields 1.235; text and missing
// values yield none.
std::optional<double> ShownNumber(const ReportValue& value) {
  switch (value.kind()) {
    case CellKind::Count:
      return value.number();
    case CellKind::Number: {
      const std::string& text = value.text();
      double shown = 0;
      const auto parsed =
          std::from_chars(text.data(), text.data() + text.size(), shown, std::chars_format::fixed);
      // from_chars stops without an error at the first character it cannot use, so rendering the
      // result again and comparing catches text that was parsed only in part.
      if (parsed.ec != std::errc() || !std::isfinite(shown) || FormatReportNumber(shown) != text)
        return std::nullopt;
      return shown;
    }
    case CellKind::Text:
    case CellKind::Missing:
      break;
  }
  return std::nullopt;
}

void ReportGrid::Clear() {
  cells_.clear();
  notes_.clear();
  rows_ = 0;
  columns_ = 0;
  fixedRows_ = 0;
}

void ReportGrid::Resize(int rows, int columns) {
  rows = rows < 0 ? 0 : rows;
  columns = columns < 0 ? 0 : columns;
  // Cells lie row by row, so a new column count moves them: going from 3 to 4 columns takes cell
  // (1, 0) from index 3 to 4. Hence a fresh vector rather than a resize in place.
  std::vector<ReportCell> resized =
      platform::PreparedVector<ReportCell>(static_cast<std::size_t>(rows) * columns);
  for (int r = 0; r < rows && r < rows_; ++r) {
    for (int c = 0; c < columns && c < columns_; ++c) {
      resized[static_cast<std::size_t>(r) * columns + c] =
          std::move(cells_[static_cast<std::size_t>(r) * columns_ + c]);
    }
  }
  cells_ = std::move(resized);
  notes_.resize(static_cast<std::size_t>(rows));
  // The old dimensions index the old cells in the loop above, so they change only after the move.
  rows_ = rows;
  columns_ = columns;
}

const RowNotes& ReportGrid::Notes(int row) const {
  static const RowNotes kNoNotes;
  if (row < 0 || row >= rows_) return kNoNotes;
  return notes_[static_cast<std::size_t>(row)];
}

void ReportGrid::SetNotes(int row, RowNotes notes) {
  if (row < 0 || row >= rows_) return;
  notes_[static_cast<std::size_t>(row)] = std::move(notes);
}

// order[i] is the absolute number of the row that moves to first + i: with first 2, {4, 2, 3} puts
// row 4 at row 2. Anything but a permutation of those rows leaves the grid unchanged.
void ReportGrid::ReorderRows(int first, const std::vector<int>& order) {
  const int count = static_cast<int>(order.size());
  if (first < 0 || count > rows_ - first) return;
  std::vector<bool> taken(order.size(), false);
  for (int row : order) {
    // The range tests come first because they keep the index into taken valid.
    if (row < first || row >= first + count || taken[static_cast<std::size_t>(row - first)]) return;
    taken[static_cast<std::size_t>(row - first)] = true;
  }
  const auto width = static_cast<std::size_t>(columns_);
  // Rows are gathered in temporaries, since writing straight into place would overwrite rows still
  // to be moved.
  std::vector<ReportCell> cells(order.size() * width);
  std::vector<RowNotes> notes(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto from = static_cast<std::size_t>(order[i]);
    std::move(cells_.begin() + static_cast<std::ptrdiff_t>(from * width),
              cells_.begin() + static_cast<std::ptrdiff_t>((from + 1) * width),
              cells.begin() + static_cast<std::ptrdiff_t>(i * width));
    notes[i] = std::move(notes_[from]);
  }
  const auto start = static_cast<std::size_t>(first);
  std::move(cells.begin(), cells.end(),
            cells_.begin() + static_cast<std::ptrdiff_t>(start * width));
  std::move(notes.begin(), notes.end(), notes_.begin() + static_cast<std::ptrdiff_t>(start));
}

const ReportCell& ReportGrid::Cell(int row, int column) const {
  if (!IsValid(row, column)) return kEmptyCell;
  return cells_[static_cast<std::size_t>(row) * columns_ + column];
}

// The pointer goes into cells_, so Resize and Clear invalidate it. Null outside the grid makes the
// setters below ignore such positions.
ReportCell* ReportGrid::Find(int row, int column) {
  if (!IsValid(row, column)) return nullptr;
  return &cells_[static_cast<std::size_t>(row) * columns_ + column];
}

void ReportGrid::SetValue(int row, int column, ReportValue value) {
  if (ReportCell* cell = Find(row, column)) cell->value = std::move(value);
}

void ReportGrid::SetText(int row, int column, std::string text) {
  SetValue(row, column, ReportValue::Text(std::move(text)));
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
