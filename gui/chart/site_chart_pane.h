// The dock pane below the report grid that shows the chart of the selected site row, with its
// exports: the flow chart, read for the report's period, or for a night-flow trend report the
// trend chart of the row. Hidden until used; whether it is shown is kept in the settings.
#pragma once

#include <QDockWidget>
#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "gui/ui/commands.h"
#include "gui/chart/site_chart.h"
#include "core/report/report_selection.h"

class QAction;
class QPrinter;

namespace tallorex {
class Installation;
class WordFile;
struct ReportSite;
}  // namespace tallorex

namespace tallorex::gui {

class CTallorexView;

class SiteChartPane : public QDockWidget {
  Q_OBJECT

 public:
  // The settings key of the pane's visibility.
  static constexpr const char* kVisibleKey = "SiteChart/Visible";

  // Reads its charts from `installation`, which outlives it.
  SiteChartPane(const Installation& installation, CTallorexView& view, QWidget* parent = nullptr);
  ~SiteChartPane() override;

  CSiteChart* chart() const { return chart_; }
  // The pane's commands: the show/hide toggle and the three exports.
  QAction* action(Command command) const;
  std::vector<QAction*> commands() const;

  // A report was built over `selection`: the chart now reads that period and the report's
  // caption heads its printed page. The current row's chart is shown if the pane is.
  void ReportBuilt(const ReportSelection& selection, const QString& caption);
  // Shows the pane with the chart of `site`, read anew for the report's period.
  void ShowSite(const ReportSite* site);
  // Shows the pane as the settings last left it.
  void RestoreVisibility();

  // The exports without their dialogs; true when written (false after the message).
  bool SavePng(const QString& fileName);
  bool SavePdf(const QString& fileName);

  void setVisible(bool visible) override;

 private:
  void Chart(const ReportSite* site);
  void CurrentSiteChanged(const ReportSite* site);
  void SaveWithDialog(int titleItem, int filterItem, const QString& suffix, bool pdf);
  // The save dialogs' suggestion: the charted site and the report's period.
  QString SuggestedName(const QString& suffix) const;
  void Print();
  void ShowSaveFailure(const QString& fileName, int cause);
  void UpdateExportCommands();
  QAction* AddAction(Command command, const QString& text);

  const Installation& installation_;
  const WordFile& words_;
  CTallorexView& view_;
  SiteChartTexts texts_;
  CSiteChart* chart_ = nullptr;
  std::map<Command, QAction*> actions_;
  bool remember_ = false;  // shows and hides go into the settings
  bool reportBuilt_ = false;
  ReportSelection selection_;
  QString caption_;
  QString chartedSite_;  // the site whose chart is shown, for the suggested file names
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace tallorex::gui
