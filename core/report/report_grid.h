// The computed contents of a report: a table of typed cells (a figure with its format, a count,
// a text, or a figure that is missing and why), with icons, the site each row stands for and the
// few colours a layout sets. The grid widget, the print, the CSV and workbook exports and the
// command line all read it; nothing here knows how it is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/report/night_trend.h"

namespace tallorex {

struct ReportSite;

// Shown where a figure cannot be computed.
inline constexpr const char* kNoValue = "***";

// Texts of report figures: three decimals and plain integers, always with a '.' whatever the
// process locale, so that a report reads the same in every environment and in CSV.
std::string FormatReportNumber(double value);
// The same with `decimals` decimals (0 to 17), for texts that show a figure shorter.
std::string FormatReportNumber(double value, int decimals);
std::string FormatReportCount(long long value);

// Why a cell that stands for a figure holds none.
enum class NoValueReason {
  kNoFlowChannel,         // the site has no flow channel
  kNoDataSetInPeriod,     // the flow channel has no data set in the report's period
  kSetFailedChecks,       // the channel's sets in the period failed their checks
  kFileUnreadable,        // a file of the channel could not be read (the failure is kept)
  kNoLastReadingChannel,  // the site has no last-reading channel for this column
  kNoReadingOnEndDate,    // the last-reading channel has no reading that counts on the end date
  kZeroDivisor,           // the figure divides by a zero: no properties, no reference flow, ...
  kTooFewReadings,        // too few counting readings: a night under 75 %, too few nights
};

struct MissingFigure {
  NoValueReason reason = NoValueReason::kNoDataSetInPeriod;
  std::optional<Failure> failure;  // the cause behind the reason, where a file operation failed
};

enum class CellKind {
  Text,     // headers, labels, site names; empty cells are empty texts
  Number,   // a figure shown with three decimals
  Count,    // a figure shown as an integer
  Missing,  // a figure that cannot be computed, shown as kNoValue
};

// What a cell holds. Its text, what the grid, the print, the CSV and the text table show, is
// rendered from the value once, when the value is made.
class ReportValue {
 public:
  ReportValue() = default;
  static ReportValue Text(std::string text);
  static ReportValue Number(double value);
  static ReportValue Count(long long value);
  static ReportValue Missing(MissingFigure why);
  static ReportValue Missing(NoValueReason reason) { return Missing(MissingFigure{reason, {}}); }

  CellKind kind() const { return kind_; }
  bool isFigure() const { return kind_ != CellKind::Text; }
  // Of Number and Count; 0 otherwise.
  double number() const { return number_; }
  // Of Missing only.
  const std::optional<MissingFigure>& missing() const { return missing_; }
  const std::string& text() const { return text_; }

 private:
  CellKind kind_ = CellKind::Text;
  double number_ = 0;
  std::string text_;
  std::optional<MissingFigure> missing_;
};

// The number a figure cell stands for as it shows it, for a spreadsheet cell beside the same
// text: a count as it is, a number rounded to its three decimals. None for texts and missing
// figures, and for a number whose three decimals no double shows again (not finite, or beyond
// a double's precision), which goes anywhere as its text.
std::optional<double> ShownNumber(const ReportValue& value);

// Colours a layout may ask for, resolved by the widget from the desktop's palette when shown.
enum class CellColour {
  Default,     // whatever the grid draws by default
  ButtonFace,  // the system button-face colour
  WindowText,  // the system window-text colour
};

inline constexpr int kNoImage = -1;

struct ReportCell {
  ReportValue value;
  int image = kNoImage;  // index into the suite image list
  // The site a row stands for, set on column 0 of site rows only; owned by the site list.
  const ReportSite* site = nullptr;
  CellColour background = CellColour::Default;
  CellColour foreground = CellColour::Default;

  const std::string& text() const { return value.text(); }
};

// What a report knows of a site row beyond its cells, for the marks the grid draws and the
// columns an export may add.
struct RowNotes {
  // Of the row's flow channel over the period; none where the site has no flow channel.
  std::optional<Completeness> completeness;
  // Why the flow channel gave no readings over the period, where it gave none.
  std::optional<MissingFigure> flowMissing;
  // Night-flow trend rows: the night minimum of each night (l/s), for the sparkline, and the
  // trend it gave. The night columns are those from `firstNightColumn` on, one per night.
  std::vector<std::optional<double>> nightly;
  std::optional<NightTrend> trend;
  int firstNightColumn = -1;
};

// The "Readings (%)" figure of a row: the share of the period's positions that hold counting
// readings, as a number; missing (no flow channel) without completeness, and missing (no data
// set in the period) when the period expects no position.
ReportValue ReadingsPercentValue(const std::optional<Completeness>& completeness);
// The same for a row: missing with the reason of `flowMissing` where the flow channel gave no
// readings.
ReportValue ReadingsPercentValue(const RowNotes& notes);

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
  const ReportValue& Value(int row, int column) const { return Cell(row, column).value; }
  const std::string& Text(int row, int column) const { return Cell(row, column).text(); }
  int Image(int row, int column) const { return Cell(row, column).image; }
  const ReportSite* ItemData(int row, int column) const { return Cell(row, column).site; }
  // The site of a row, as the context menu finds it: column 0's item data.
  const ReportSite* RowSite(int row) const { return ItemData(row, 0); }

  void SetValue(int row, int column, ReportValue value);
  // A text cell.
  void SetText(int row, int column, std::string text);
  void SetImage(int row, int column, int image);
  void SetItemData(int row, int column, const ReportSite* site);
  void SetColours(int row, int column, CellColour background, CellColour foreground);

  // Out-of-range rows read as no notes and ignore writes; Resize keeps the notes of kept rows.
  const RowNotes& Notes(int row) const;
  void SetNotes(int row, RowNotes notes);
  // Puts rows `first`, `first` + 1, ... in the order `order` gives: order[i] is the row (one of
  // them) whose cells and notes move to row first + i. Anything else is ignored: an order that
  // leaves the grid, or one that is not a rearrangement of those rows.
  void ReorderRows(int first, const std::vector<int>& order);

 private:
  ReportCell* Find(int row, int column);

  int rows_ = 0;
  int columns_ = 0;
  int fixedRows_ = 0;
  std::vector<ReportCell> cells_;  // row-major
  std::vector<RowNotes> notes_;    // one per row
};

}  // namespace tallorex
