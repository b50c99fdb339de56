// The one renderer of a report on paper: printing, print preview and PDF all draw through it.
// Columns are fitted to the page width, rows are spread over pages with the header row
// repeated on each, the caption and the program title head every page, the date and time of
// printing and the page number foot it.
#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "core/report/report_grid.h"
#include "gui/report/report_grid_model.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace tallorex::gui {

class SuiteImageList;

// The title at the right of every page header.
inline constexpr const char* kProgramTitle = "Tallorex";

// The bands every printed page of a report carries, measured for one device and page size: the
// caption centred and the program title at the right above a rule, the page number at the foot.
// Whatever else is printed as part of a report (the site chart) heads its pages with them too.
struct PageBands {
  QFont font;  // of the page number, and the body text of the report
  QFont captionFont;
  QSizeF pageSize;
  double bodyTop = 0;  // where a page's contents start, below the rule
  double footerHeight = 0;
  double lineWidth = 1;
};
PageBands MeasurePageBands(const QPaintDevice& device, const QSizeF& pageSize);
// `footNote` (the date and time of printing) goes at the left of the page number.
void DrawPageBands(QPainter& painter, const PageBands& bands, const QString& caption, int page,
                   int pageCount, const QString& footNote = {});

class ReportPrinter {
 public:
  // The grid, images and colours are read while printing; they must outlive the printer.
  ReportPrinter(const ReportGrid& grid, const SuiteImageList& images, const CellColours& colours,
                QString caption);

  // Lays the report out on pages of `pageSize` device units of `device` (fonts are measured on
  // it); the number of pages, at least 1.
  int Paginate(const QPaintDevice& device, const QSizeF& pageSize);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  // The body rows (grid rows below the header) of a page, as [first, end).
  struct PageRows {
    int first = 0;
    int end = 0;
  };
  const std::vector<PageRows>& pages() const { return pages_; }
  // The factor the table is drawn at: 1, or less when the columns are wider than the page.
  double tableScale() const { return scale_; }
  // Where the table starts on a page and how tall the header row is, in device units.
  double tableTop() const { return tableTop_; }
  double headerRowHeight() const { return headerHeight_ * scale_; }

  // Draws one page (0-based) of the last Paginate with a painter active on the same device.
  void RenderPage(QPainter& painter, int page) const;

  // Lays the report out for the printer and prints the pages of its print range (all when it
  // has none); the number of pages printed, 0 when the printer could not be started.
  int Print(QPrinter& printer);

  // What the rows are marked by, as on screen.
  void SetMarkRule(const MarkRule& rule) { rule_ = rule; }

  // The text at the left of every page foot: the date and time of printing.
  void SetFootNote(QString note) { footNote_ = std::move(note); }
  const QString& footNote() const { return footNote_; }
  // The widths of the columns in table units (before `tableScale`), as laid out last.
  const std::vector<double>& columnWidths() const { return columnWidths_; }
  // The height of a grid row in table units, as laid out last.
  double rowHeight(int row) const { return rowHeights_.at(static_cast<std::size_t>(row)); }

  // Called for every cell drawn, with the page (0-based), grid row and column and the cell's
  // rectangle in device units; lets a caller follow what went onto which page.
  std::function<void(int page, int row, int column, const QRectF& rect)> cellDrawn;

 private:
  void DrawBands(QPainter& painter, int page) const;
  SiteExtras PrintedExtras() const;
  void DrawRow(QPainter& painter, int page, int row, double y, double height) const;

  const ReportGrid& grid_;
  const SuiteImageList& images_;
  CellColours colours_;
  MarkRule rule_;
  QString caption_;

  QFont font_;
  QFont captionFont_;
  QSizeF pageSize_;
  double padding_ = 0;
  double lineWidth_ = 0;
  double iconSize_ = 0;
  double tableTop_ = 0;
  double footerHeight_ = 0;
  double headerHeight_ = 0;  // table units
  double rowHeight_ = 0;     // table units
  double scale_ = 1;
  std::vector<double> columnWidths_;  // table units
  std::vector<double> rowHeights_;    // table units, by grid row
  QString footNote_;
  std::vector<PageRows> pages_;
};

}  // namespace tallorex::gui
