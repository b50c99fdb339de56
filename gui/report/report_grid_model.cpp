// The report grid as a Qt table model.
#include "gui/report/report_grid_model.h"

#include <QBrush>
#include <algorithm>
#include <cmath>

#include "core/report/report_texts.h"
#include "gui/suite/suite_image_list.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// "Night minimum rising since %s", "On watch since %s: ...", this program's own words.
constexpr int kRisingSinceTipItem = 986;
constexpr int kWatchSinceTipItem = 987;

}  // namespace

QString CellText(const std::string& text) {
  return WordText(text);
}

// Only figures below the header and right of column 0 go right. IsValid is tested before Value, so
// a position outside the grid falls back to left alignment.
Qt::Alignment CellAlignment(const ReportGrid& grid, int row, int column) {
  const bool figure = column > 0 && row >= grid.fixedRowCount() && grid.IsValid(row, column) &&
                      grid.Value(row, column).isFigure();
  return (figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// A row with a site never has label cells, whatever its texts; elsewhere, figures and empty texts
// are ruled out as well.
bool IsLabelCell(const ReportGrid& grid, int row, int column) {
  if (row < grid.fixedRowCount() || !grid.IsValid(row, column)) return false;
  if (grid.RowSite(row) != nullptr) return false;
  const ReportValue& value = grid.Value(row, column);
  return !value.isFigure() && !value.text().empty();
}

namespace {

// Splits at spaces only, since text can wrap there: the result is the narrowest width that keeps
// every word whole, and 0 for an empty text.
double WidestWord(const QFontMetricsF& metrics, const QString& text) {
  double widest = 0;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    widest = std::max(widest, metrics.horizontalAdvance(word));
  return widest;
}

// Wraps the text in a box so tall that only the width limits it, then rounds height over line
// spacing to whole lines: a height of 44 at a spacing of 15 gives 2.93, so 3.
int HeaderLines(const QFontMetricsF& metrics, const QString& text, double width) {
  const QRectF used = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6),
                                           Qt::AlignLeft | Qt::TextWordWrap, text);
  return static_cast<int>(used.height() / metrics.lineSpacing() + 0.5);
}

}  // namespace

// Returns one width per grid column. The body rows set a first width, and the header then widens
// it as far as its words and the line limit require.
std::vector<double> ReportColumnWidths(const ReportGrid& grid, const ColumnMeasure& measure) {
  std::vector<double> widths(static_cast<std::size_t>(std::max(grid.columnCount(), 0)), 0);
  const bool hasHeader = grid.fixedRowCount() > 0;
  for (int column = 0; column < grid.columnCount(); ++column) {
    double body = 0;
    for (int row = grid.fixedRowCount(); row < grid.rowCount(); ++row) {
      const QString text = CellText(grid.Text(row, column));
      // A label wraps in its column, so only its widest word counts; any other text must fit on
      // one line.
      double width = IsLabelCell(grid, row, column) ? WidestWord(measure.body, text)
                                                    : measure.body.horizontalAdvance(text);
      if (grid.Image(row, column) != kNoImage) width += measure.iconWidth;
      if (column == 0 && measure.siteExtras) width += measure.siteExtras(row);
      body = std::max(body, width);
    }
    const QString header = hasHeader ? CellText(grid.Text(0, column)) : QString();
    double text = std::max(body, WidestWord(measure.header, header));
    // Wider, a character at a time, until the header takes no more lines than allowed.
    const double step = std::max(1.0, measure.header.averageCharWidth());
    const double full = measure.header.horizontalAdvance(header);
    // The test against `full` ends the loop once the header fits on one line, whatever
    // `headerLines` says. From 40 with a step of 7 and a full width of 100, it tries 40, 47, 54
    // and so on, and stops at 103 at the latest.
    while (text < full && HeaderLines(measure.header, header, text) > measure.headerLines)
      text += step;
    widths[static_cast<std::size_t>(column)] = std::ceil(text + measure.padding);
  }
  return widths;
}

// Reads the Active group explicitly, so a report built while the window is in the background gets
// the same colours.
CellColours CellColours::From(const QPalette& palette) {
  return {palette.color(QPalette::Active, QPalette::Button),
          palette.color(QPalette::Active, QPalette::WindowText)};
}

// Callers test the result with isValid(); an invalid colour leaves the cell to the view's own.
QColor CellColours::Resolve(CellColour colour) const {
  switch (colour) {
    case CellColour::ButtonFace:
      return buttonFace;
    case CellColour::WindowText:
      return windowText;
    case CellColour::Default:
      break;
  }
  return {};
}

ReportGridModel::ReportGridModel(const ReportGrid& grid, const SuiteImageList& images,
                                 const WordFile& words, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), images_(images), words_(words) {}

// Reports no rows during a rebuild, which keeps views from indexing a grid that is changing size.
// GridRow, ModelRow and CellAt all inherit this through rowCount().
int ReportGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || rebuilding_) return 0;
  return grid_.rowCount() - headerRows();
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || rebuilding_) return 0;
  return grid_.columnCount();
}

// With one header row, model row 0 is grid row 1, and ModelRow(0) is -1 because the header is no
// model row.
int ReportGridModel::GridRow(int modelRow) const {
  if (modelRow < 0 || modelRow >= rowCount()) return -1;
  return modelRow + headerRows();
}

int ReportGridModel::ModelRow(int gridRow) const {
  const int row = gridRow - headerRows();
  return row >= 0 && row < rowCount() ? row : -1;
}

// The common gate of data() and flags(): null for a foreign or out-of-range index and during a
// rebuild. The pointer leads into the grid itself, so it must not be kept across a change of the
// grid.
const ReportCell* ReportGridModel::CellAt(const QModelIndex& index) const {
  if (!index.isValid() ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return nullptr;
  }
  const int row = GridRow(index.row());
  if (row < 0 || !grid_.IsValid(row, index.column())) return nullptr;
  return &grid_.Cell(row, index.column());
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
  const ReportCell* cell = CellAt(index);
  if (cell == nullptr) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellText(cell->text());
    case Qt::TextAlignmentRole:
      return CellAlignment(grid_, GridRow(index.row()), index.column()).toInt();
    case Qt::DecorationRole:
      if (cell->image == kNoImage) return {};
      return images_.Icon(cell->image);
    case Qt::ToolTipRole: {
      const QString tip = ToolTip(GridRow(index.row()), index.column());
      if (tip.isEmpty()) return {};
      return tip;
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      // A marked cell takes the mark's light colour, with dark text whatever the palette.
      const QColor mark = MarkBackground(grid_, GridRow(index.row()), index.column(), rule_);
      if (mark.isValid()) return QBrush(role == Qt::BackgroundRole ? mark : QColor(Qt::black));
      // Only an unmarked cell gets the layout's own colours; an empty variant lets the view use
      // its defaults.
      const QColor colour =
          colours_.Resolve(role == Qt::BackgroundRole ? cell->background : cell->foreground);
      if (!colour.isValid()) return {};
      return QBrush(colour);
    }
    default:
      return {};
  }
}

QVariant ReportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || rebuilding_) return {};
  if (headerRows() == 0 || !grid_.IsValid(0, section)) return {};
  return CellText(grid_.Text(0, section));
}

Qt::ItemFlags ReportGridModel::flags(const QModelIndex& index) const {
  if (CellAt(index) == nullptr) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

RowMarks ReportGridModel::MarksOf(int modelRow) const {
  const int row = GridRow(modelRow);
  if (row < 0) return {};
  return MarksOfRow(grid_, row, rule_);
}

// A missing figure explains itself in whatever column it stands. Otherwise only the site column of
// a site row has a tip: completeness first, then the rise or the watch, one per line.
QString ReportGridModel::ToolTip(int row, int column) const {
  if (!grid_.IsValid(row, column) || row < headerRows()) return {};
  const ReportValue& value = grid_.Value(row, column);
  if (value.kind() == CellKind::Missing && value.missing())
    return CellText(MissingFigureText(words_, *value.missing()));
  if (column != 0 || grid_.RowSite(row) == nullptr) return {};
  QStringList lines;
  const RowNotes& notes = grid_.Notes(row);
  if (notes.completeness) lines << CellText(CompletenessText(words_, *notes.completeness));
  // The night's date as the night column's header shows it.
  auto night = [&](int item, std::optional<std::size_t> at) {
    if (!at || *at >= notes.nightly.size() || notes.firstNightColumn < 0) return;
    const int nightColumn = notes.firstNightColumn + static_cast<int>(*at);
    lines << WordTextWith(words_, item, {CellText(grid_.Text(0, nightColumn))});
  };
  // MarksOfRow sets `rising` and `watch` only when the notes hold a trend, so the two lines below
  // dereference it without a test of their own.
  const RowMarks marks = MarksOfRow(grid_, row, rule_);
  if (marks.rising) night(kRisingSinceTipItem, notes.trend->risingSince);
  if (marks.watch) night(kWatchSinceTipItem, notes.trend->watchSince);
  return lines.join(QLatin1Char('\n'));
}

// Must be paired with EndRebuild. A second call while a rebuild runs is ignored together with its
// colours and rule; the first call's stay in force.
void ReportGridModel::BeginRebuild(const CellColours& colours, const MarkRule& rule) {
  if (rebuilding_) return;
  beginResetModel();
  rebuilding_ = true;
  colours_ = colours;
  rule_ = rule;
}

void ReportGridModel::EndRebuild() {
  if (!rebuilding_) return;
  // Cleared before endResetModel(), because the views ask for the row and column counts during
  // that signal and would otherwise see an empty table.
  rebuilding_ = false;
  endResetModel();
}

// For changed contents only; a change of size needs BeginRebuild and EndRebuild. An empty table
// has no last cell to name in the signal, so nothing is emitted.
void ReportGridModel::RowsChanged() {
  if (rebuilding_ || rowCount() == 0 || columnCount() == 0) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

}  // namespace tallorex::gui
