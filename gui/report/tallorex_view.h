// The report view: the grid filling the main window's centre, its two layouts, printing and
// the site context menu.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/exchange/csv_export.h"
#include "core/report/report_grid.h"
#include "core/report/report_kind.h"
#include "core/report/report_layouts.h"
#include "gui/report/report_marks.h"

class QPrinter;
class QTableView;

namespace tallorex {
class ChannelSource;
class SiteList;
class WordFile;
struct ReportSite;
}  // namespace tallorex

namespace tallorex::gui {

class SuiteImageList;
class ReportGridModel;

class CTallorexView : public QWidget {
  Q_OBJECT

 public:
  CTallorexView(const WordFile& words, const SuiteImageList& images, QWidget* parent = nullptr);
  ~CTallorexView() override;

  // What the next builds tell while their rows are computed, and what stops them: the rows
  // observers of `watch` (rowsComputed, stopAsked, rowsDone); the view adds its own for the
  // headers and rows written.
  void SetRowProgress(LayoutProgress watch) { rowWatch_ = std::move(watch); }

  // What the next reports are told (the trend's thresholds) and what their rows are marked by.
  void SetReportSettings(const ReportOptions& options, const MarkRule& rule) {
    options_ = options;
    markRule_ = rule;
  }
  const ReportOptions& reportOptions() const { return options_; }

  // Builds a layout from the selected sites: redraws the headers first, shows the wait cursor
  // while the rows are computed, redraws again.
  ReportBuildResult BuildFlowSummary(const SiteList& sites, ChannelSource& source);
  ReportBuildResult BuildDailyBalance(const SiteList& sites, ChannelSource& source);
  ReportBuildResult BuildReport(ReportKind kind, const SiteList& sites, ChannelSource& source);

  // The grid's CSV to a file: 0 when saved, else the file failure cause (-1 when the failure
  // has no cause of its own).
  int SaveGridCsv(const QString& fileName);
  // The same save with its status, for a caller that tells a failed open (the standard message
  // for the cause) from a failed write ("Unable to save grid list").
  CsvSaveResult SaveGridCsvResult(const QString& fileName);

  const ReportGrid& grid() const { return grid_; }
  QTableView* table() const;
  ReportGridModel* model() const;

  // Printing of the grid: the header row on every page, the caption centred in the page
  // header with the program name at the right, page numbers at the foot.
  void Print(const QString& caption);          // with the print dialog
  void PrintDirect(const QString& caption);    // to the default printer
  void PrintPreview(const QString& caption);   // QPrintPreviewDialog
  void PageSetup();                            // QPageSetupDialog
  // The text at the left of every printed page's foot, asked for at each print: the date and
  // time of printing. Without one, the local date and time in the system's short form.
  void SetPrintedText(std::function<QString()> printed) { printed_ = std::move(printed); }
  QString PrintedText() const;
  // Renders the whole report onto a printer (also a PDF QPrinter); the pages printed.
  int Render(QPrinter& printer, const QString& caption);

  // A click on a column header of a report that sorts (the night-flow trend) sorts its site
  // rows by that column, the labels and totals rows staying at the bottom; a second click on
  // the same column turns the order round.
  void SortByColumn(int column);
  bool headerSorts() const { return headerSorts_; }

  // The site of a grid row (null for the header, labels and totals rows).
  const ReportSite* SiteOfRow(int row) const;
  // The site of the row holding the current cell; null when there is none or it has no site.
  const ReportSite* CurrentSite() const;
  // The context menu for a grid row; none (null) for rows without a site.
  std::unique_ptr<class QMenu> SiteMenu(int row);

 signals:
  void viewSiteData(const tallorex::ReportSite* site);     // command 154
  void editSiteLocation(const tallorex::ReportSite* site);  // command 155
  void showSiteChart(const tallorex::ReportSite* site);     // the site menu's chart entry
  // The current cell moved to another row; `site` is null for rows without a site.
  void currentSiteChanged(const tallorex::ReportSite* site);
  // The site rows were sorted by a column header.
  void rowsSorted(int column, bool descending);

 private:
  QPrinter& Printer();
  void SetHeaderSort(bool sorts);
  void ShowContextMenu(const QPoint& position);

  const WordFile& words_;
  const SuiteImageList& images_;
  ReportGrid grid_;
  LayoutProgress rowWatch_;
  std::function<QString()> printed_;
  ReportOptions options_;
  MarkRule markRule_;
  bool headerSorts_ = false;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  std::unique_ptr<QPrinter> printer_;
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallorex::gui
