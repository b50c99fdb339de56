// The main window: menu, the three toolbars, the report view, the status bar with its clock, and
// the routing of every command.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "gui/ui/commands.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/report/report_layouts.h"
#include "core/report/report_selection.h"

class QAction;
class QDockWidget;
class QLabel;
class QPushButton;
class QTimer;
class QUrl;

namespace tallorex {
class Installation;
class SystemConfig;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

class GenerateRun;
class CReportBar;
struct ReportSettings;
class CSiteRangeBar;
class CTallorexView;
class SiteChartPane;
class SuiteImageList;

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    // Today's date for the date pickers; none: the local date.
    std::function<CalendarDate()> today;
    // Hands a file to the desktop's program for it; none: QDesktopServices.
    std::function<bool(const QUrl&)> openUrl;
    // Starts a program with its arguments; none: QProcess::startDetached.
    std::function<bool(const QString&, const QStringList&)> startProgram;
    // Threads a report is computed on; 0: one per processor.
    int reportThreads = 0;
    // A report taking longer says in the status bar where its time goes.
    double slowReportSeconds = 3.0;
  };

  // The window of an open installation, which outlives it.
  explicit CMainFrame(Installation& installation, QWidget* parent = nullptr);
  CMainFrame(Installation& installation, Options options, QWidget* parent = nullptr);
  // The same over word files and a configuration loaded elsewhere, which outlive it.
  CMainFrame(const WordFile& words, SystemConfig& config, QWidget* parent = nullptr);
  CMainFrame(const WordFile& words, SystemConfig& config, Options options,
             QWidget* parent = nullptr);
  ~CMainFrame() override;

  SiteList& siteList() { return siteList_; }
  const SuiteImageList& imageList() const { return *imageList_; }
  CReportBar* reportBar() const { return reportBar_; }
  CSiteRangeBar* siteRangeBar() const { return siteRangeBar_; }
  CTallorexView* view() const { return view_; }
  QAction* action(Command command) const;
  const QString& caption() const { return caption_; }
  // What the status bar says of sites missing from a damaged logger database; empty when none.
  QString siteListWarning() const { return siteListDamage_; }

  // Reads the site list again from the configuration's data directory (after the start-up
  // changed the database location, before any report) and refills the site-range toolbar.
  void RebuildSiteList();
  // Says once, in a message after the window is drawn, what a damaged logger database cost the
  // site list; the status bar says it as long as the list lacks the sites. Called when the
  // start-up has settled on the database, which it may change after the first list was read.
  void TellSiteListDamage();

  // Command 32779: sets the caption from the two summaries, marks the range and builds the
  // chosen layout. While the rows are computed the status bar shows the progress, the window
  // repaints, and Escape or the Stop button stops the report with the rows done so far.
  void Generate();
  bool computing() const { return computing_; }
  // Asks a report being computed to stop after the rows under way.
  void StopReport();
  QPushButton* stopButton() const { return stopButton_; }
  // What the last report put into the grid: fewer sites than selected when it was stopped.
  const ReportBuildResult& lastBuild() const { return lastBuild_; }
  // Before a stopped report is saved, exported or printed: asks whether to go on. True when the
  // report is whole or the user goes on.
  enum class StoppedReportUse { Save, Print };
  bool ConfirmStoppedReport(StoppedReportUse use);

  // The help bar docked at the right; none until one is set, and the toggles then only
  // recalculate the layout.
  void SetHelpBar(QDockWidget* bar);
  QDockWidget* helpBar() const { return helpBar_; }
  bool helpBarVisible() const { return helpBarVisible_; }
  void ToggleHelpBar();
  void ShowHelpBar();
  void HideHelpBar();

  // The clock: every 500 ms; the text changes only when the suite time's second has changed.
  void OnTimer();
  QString clockText() const;
  // The status bar's pane with the folder of the data in use (a copied installation that still
  // reads the original's data shows it), and a note when the start fell back to defaults.
  QLabel* dataFolderPane() const { return dataFolderPane_; }
  void SetSettingsNote(const QString& note);
  const std::string& clockFormat() const { return clockFormat_; }

  // Report configuration files without their dialogs.
  bool OpenReportFile(const QString& path);
  // OpenReportFile, and a message naming the file when it is not a readable configuration.
  bool OpenReportFileAndSay(const QString& path);
  bool SaveReportFile(const QString& path);
  // The grid as CSV without the dialog; shows the failure message. True when saved.
  bool SaveGridCsv(const QString& path);
  // The grid as an Excel workbook without the dialog; shows the failure message.
  bool SaveGridWorkbook(const QString& path);
  // The flow chart of the selected site row, docked below the grid.
  SiteChartPane* siteChart() const { return siteChart_; }
  void OpenInSpreadsheet();
  // The report settings dialog: what it accepts is kept and taken by the next report.
  void EditReportSettings();
  void LaunchDataViewer(const ReportSite* site);
  void EditSiteLocation(const ReportSite* site);

  // The settings keys of the window's size and place and of its bars' and docks' layout.
  static constexpr const char* kGeometryKey = "MainWindow/Geometry";
  static constexpr const char* kLayoutKey = "MainWindow/Layout";
  // Takes size, place and layout from the settings; from then on, closing the window keeps
  // them there for the next start.
  void RestoreWindowState();

  // The channel operations, over the report toolbar's current dates.
  ChannelSeries GetChannelPeriod(const ReportSite& site, int channel);
  std::optional<float> GetChannelLastValue(const ReportSite& site, int channel);

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreateStatusBar();
  void BuildSiteList();
  void ShowDataFolder();
  QAction* AddAction(Command command, const QString& text, const QIcon& icon = {});
  void OpenReportWithDialog();
  void SaveReportWithDialog();
  void SaveGridAsCsv();
  void SaveGridAsWorkbook();
  void ShowAbout();
  void ShowTechnicalSupport();
  void ShowFileError(const QString& path, int cause);
  void ApplyReportSettings(const ReportSettings& settings);
  // The save dialogs' suggestion for the report the grid shows.
  QString SuggestedReportName(const QString& suffix) const;
  void SaveWindowState() const;
  void closeEvent(QCloseEvent* event) override;

  CMainFrame(std::unique_ptr<Installation> own, Options options, QWidget* parent);

  std::unique_ptr<Installation> ownInstallation_;  // when built over loaded files
  Installation& installation_;
  const WordFile& words_;
  SystemConfig& config_;
  Options options_;
  SiteList siteList_;
  std::unique_ptr<SuiteImageList> imageList_;
  std::int64_t lastClockSecond_ = 0;
  std::string clockFormat_;
  QString caption_;
  std::map<Command, QAction*> actions_;
  QToolBar* mainToolBar_ = nullptr;
  CReportBar* reportBar_ = nullptr;
  CSiteRangeBar* siteRangeBar_ = nullptr;
  CTallorexView* view_ = nullptr;
  QDockWidget* helpBar_ = nullptr;
  SiteChartPane* siteChart_ = nullptr;
  GenerateRequest lastReport_;  // of the report the grid shows
  ReportBuildResult lastBuild_;
  bool helpBarVisible_ = true;
  QLabel* clockPane_ = nullptr;
  QLabel* dataFolderPane_ = nullptr;
  QString settingsNote_;
  // Stays in the status bar while sites are missing from a damaged logger database.
  QLabel* damagePane_ = nullptr;
  QString siteListDamage_;  // the message, empty when the list is whole
  bool damageShown_ = false;
  bool damagePending_ = false;
  QPushButton* stopButton_ = nullptr;
  bool computing_ = false;
  // Set by the window's thread, read by the threads computing rows.
  std::atomic<bool> stopRequested_{false};
  GenerateRun* run_ = nullptr;  // the Generate under way
  bool closeAfterReport_ = false;
  bool rememberWindow_ = false;  // set by RestoreWindowState
  QTimer* clockTimer_ = nullptr;
};

}  // namespace tallorex::gui
