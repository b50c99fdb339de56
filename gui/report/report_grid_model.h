// The report grid as a Qt table model: the grid's header row becomes the horizontal header, the
// rows below it the table's rows; texts, site icons and the labels-row colours as item roles.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFontMetricsF>
#include <QPalette>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/report/report_grid.h"
#include "gui/report/report_marks.h"

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

class SuiteImageList;

// Cell texts are single-byte texts of the suite's files; Latin-1 maps every byte to one
// character, so nothing is lost or replaced whatever bytes a site name holds.
QString CellText(const std::string& text);

// The desktop colours a layout can ask for, taken from a palette when a report is built so
// that screen and print show the same colours for the whole life of the report.
struct CellColours {
  QColor buttonFace;
  QColor windowText;

  static CellColours From(const QPalette& palette);
  // The colour of a cell colour role; invalid for Default.
  QColor Resolve(CellColour colour) const;
};

// How a cell's text sits in its cell on screen and on paper: figures (numbers, counts and the
// placeholder of a missing one) right-aligned below the header (column 0 holds the site names), everything else at the left.
Qt::Alignment CellAlignment(const ReportGrid& grid, int row, int column);
// A text cell below the header that holds words rather than a figure or a site (the labels row of
// the flow summary): it wraps within its column and does not widen it.
bool IsLabelCell(const ReportGrid& grid, int row, int column);

// The one rule for column widths, on screen and on paper: as wide as the column's figures and
// site names (with their icons), at least as wide as the widest word of its header, and wide
// enough that the header takes no more than `headerLines` lines; labels-row texts do not
// count. Widths include `padding` (both sides together); the site column of a row also holds
// what `siteExtras` gives it (the marks and sparkline drawn after the site name).
struct ColumnMeasure {
  QFontMetricsF body;
  QFontMetricsF header;
  double padding = 0;
  double iconWidth = 0;  // an icon and its gap before the text
  int headerLines = 3;
  std::function<double(int row)> siteExtras = {};
};
std::vector<double> ReportColumnWidths(const ReportGrid& grid, const ColumnMeasure& measure);

class ReportGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The model reads `grid`, `images` and `words` (the tooltips), which must outlive it; it never
  // changes the grid.
  ReportGridModel(const ReportGrid& grid, const SuiteImageList& images, const WordFile& words,
                  QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The grid row a model row shows (the header rows are not model rows), and back; -1 for
  // a row the model does not show.
  int GridRow(int modelRow) const;
  int ModelRow(int gridRow) const;

  // A rebuild of the grid: between BeginRebuild and EndRebuild the grid may change size and
  // the attached views do not read it; `colours` are the colours of the new report and `rule`
  // what its rows are marked by. RowsChanged tells the views that cell contents (not the size)
  // changed since.
  void BeginRebuild(const CellColours& colours, const MarkRule& rule = {});
  void EndRebuild();
  void RowsChanged();
  bool rebuilding() const { return rebuilding_; }

  const CellColours& colours() const { return colours_; }
  const MarkRule& markRule() const { return rule_; }
  const ReportGrid& grid() const { return grid_; }
  // The marks of a model row; none for rows without a site.
  RowMarks MarksOf(int modelRow) const;

 private:
  QString ToolTip(int row, int column) const;
  const ReportCell* CellAt(const QModelIndex& index) const;
  int headerRows() const { return grid_.fixedRowCount(); }

  const ReportGrid& grid_;
  const SuiteImageList& images_;
  const WordFile& words_;
  CellColours colours_;
  MarkRule rule_;
  bool rebuilding_ = false;
};

}  // namespace tallorex::gui
