// The main window and its command routing.
#include "gui/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <array>
#include <ctime>

#include "gui/app/application.h"
#include "gui/app/date_field.h"
#include "gui/app/generate_run.h"
#include "gui/app/mnemonics.h"
#include "gui/app/report_bar.h"
#include "gui/app/report_settings.h"
#include "gui/app/site_range_bar.h"
#include "gui/app/toolbar_icons.h"
#include "gui/chart/site_chart_pane.h"
#include "core/base/calendar.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/engine/report_context.h"
#include "core/exchange/csv_export.h"
#include "core/exchange/report_file.h"
#include "core/exchange/viewer_command.h"
#include "core/installation/installation.h"
#include "gui/exchange/workbook_export.h"
#include "gui/report/tallorex_view.h"
#include "gui/suite/suite_image_list.h"
#include "gui/suite/suite_library.h"
#include "gui/ui/event_hook.h"
#include "gui/ui/file_dialogs.h"
#include "gui/ui/help_bar.h"
#include "gui/ui/startup_dialog.h"
#include "gui/ui/support_dialog.h"
#include "gui/ui/word_text.h"
#include "gui/ui/write_failure.h"

namespace tallorex::gui {
namespace {

constexpr const char* kSpreadsheetExportFile = "zqreporttempexport.csv";
constexpr const char* kReportFileFilter = "Report Configuration Files (*.rpt)";
constexpr int kClockPeriodMs = 500;

// Word-file items of the menu, tooltips and status bar.
namespace items {
constexpr int kFileMenu = 5;
constexpr int kExportMenu = 794;
constexpr int kHelpMenu = 7;
constexpr int kOpen = 791;
constexpr int kSave = 790;
constexpr int kPrint = 697;
constexpr int kPrintPreview = 698;
constexpr int kPrintSetup = 12;
constexpr int kExit = 8;
constexpr int kOpenInSpreadsheet = 795;
constexpr int kSaveCsv = 796;
constexpr int kHelpTopics = 9;
constexpr int kTechnicalSupport = 11;
constexpr int kAbout = 798;
constexpr int kSaveReportTitle = 792;
constexpr int kOpenReportTitle = 793;
constexpr int kSaveCsvTitle = 797;
constexpr int kHelpBarTip = 14;
constexpr int kSpreadsheetTip = 830;
constexpr int kPrintTip = 831;
constexpr int kSaveCsvTip = 832;
constexpr int kClockLabel = 459;
constexpr int kStopReport = 857;
constexpr int kReportStopped = 858;
constexpr int kPrinted = 918;
constexpr int kStoppedCaption = 859;
constexpr int kSaveStoppedReport = 860;
constexpr int kPrintStoppedReport = 861;
constexpr int kUnreadableReportFile = 866;
constexpr int kNoDataViewer = 867;
constexpr int kNoSpreadsheetProgram = 868;
constexpr int kDataViewerNotStarted = 869;
constexpr int kDataFolder = 864;
constexpr int kReportSettings = 981;
constexpr int kReportSettingsTip = 988;
}  // namespace items

QString CountsText(const WordFile& words, int item, std::size_t first, std::size_t second) {
  return WordTextWith(words, item, {QString::number(first), QString::number(second)});
}

QString NativePath(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path));
}

// False, with the message naming the field and the field marked, while a date field's text is
// not a date: a report or a saved configuration never takes another date than the one shown.
bool DatesTyped(QWidget* parent, CReportBar& bar) {
  DateField* refused = bar.RefusedPicker();
  if (refused == nullptr) return true;
  refused->Mark(true);
  QMessageBox::warning(parent, QString("Tallorex"), bar.RefusalText(refused));
  refused->setFocus();
  refused->selectAll();
  return false;
}

}  // namespace

CMainFrame::CMainFrame(const WordFile& words, SystemConfig& config, QWidget* parent)
    : CMainFrame(words, config, Options{}, parent) {}

CMainFrame::CMainFrame(const WordFile& words, SystemConfig& config, Options options,
                       QWidget* parent)
    : CMainFrame(std::make_unique<Installation>(words, config), std::move(options), parent) {}

CMainFrame::CMainFrame(Installation& installation, QWidget* parent)
    : CMainFrame(installation, Options{}, parent) {}

CMainFrame::CMainFrame(std::unique_ptr<Installation> own, Options options, QWidget* parent)
    : CMainFrame(*own, std::move(options), parent) {
  ownInstallation_ = std::move(own);
}

CMainFrame::CMainFrame(Installation& installation, Options options, QWidget* parent)
    : QMainWindow(parent),
      installation_(installation),
      words_(installation.words()),
      config_(installation.config()),
      options_(std::move(options)),
      imageList_(std::make_unique<SuiteImageList>()) {
  setObjectName("mainFrame");
  clockFormat_ = " " + std::string(config_.DateFormat()) + "  %H:%M:%S";
  setWindowIcon(ProgramIcon());
  view_ = new CTallorexView(words_, *imageList_, this);
  ApplyReportSettings(LoadReportSettings());
  setCentralWidget(view_);
  CreateActions();
  CreateToolBars();
  CreateStatusBar();
  BuildSiteList();
  CreateMenus();
  auto* helpBar = new HelpBar(this, words_);
  SetHelpBar(helpBar);
  connect(helpBar, &HelpBar::closeRequested, this, &CMainFrame::HideHelpBar);
  connect(view_, &CTallorexView::viewSiteData, this, &CMainFrame::LaunchDataViewer);
  connect(view_, &CTallorexView::editSiteLocation, this, &CMainFrame::EditSiteLocation);
  // Printed pages carry the date and time of printing as the status bar's clock shows them.
  view_->SetPrintedText([this] {
    return WordText(words_, items::kPrinted).replace(QLatin1String("%s"), clockText().trimmed());
  });
  resize(1100, 700);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::action(Command command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

QAction* CMainFrame::AddAction(Command command, const QString& text, const QIcon& icon) {
  auto* a = new QAction(icon, text, this);
  a->setData(static_cast<int>(command));
  actions_[command] = a;
  return a;
}

void CMainFrame::CreateActions() {
  auto text = [&](int item) { return WordText(words_, item); };
  auto tabbed = [&](int item) { return WordTextTabbed(words_, item); };
  // Texts with a tab carry their accelerator text; the shortcut itself is set here.
  auto withTip = [&](QAction* a, int item) {
    a->setToolTip(text(item));
    a->setStatusTip(text(item));
    return a;
  };

  QAction* open = AddAction(Command::OpenReport, tabbed(items::kOpen));
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &CMainFrame::OpenReportWithDialog);
  QAction* save = AddAction(Command::SaveReport, tabbed(items::kSave));
  save->setShortcut(QKeySequence::Save);
  connect(save, &QAction::triggered, this, &CMainFrame::SaveReportWithDialog);

  QAction* print = withTip(AddAction(Command::Print, tabbed(items::kPrint), PrintIcon()), items::kPrintTip);
  print->setShortcut(QKeySequence::Print);
  connect(print, &QAction::triggered, this, [this] {
    if (ConfirmStoppedReport(StoppedReportUse::Print)) view_->Print(caption_);
  });
  connect(AddAction(Command::PrintPreview, text(items::kPrintPreview)), &QAction::triggered, this,
          [this] {
            if (ConfirmStoppedReport(StoppedReportUse::Print)) view_->PrintPreview(caption_);
          });
  connect(AddAction(Command::PrintDirect, text(items::kPrint).section('\t', 0, 0)),
          &QAction::triggered, this, [this] {
            if (ConfirmStoppedReport(StoppedReportUse::Print)) view_->PrintDirect(caption_);
          });
  connect(AddAction(Command::PrintSetup, text(items::kPrintSetup)), &QAction::triggered, this,
          [this] { view_->PageSetup(); });
  QAction* reportSettings = withTip(new QAction(text(items::kReportSettings), this),
                                    items::kReportSettingsTip);
  reportSettings->setObjectName(QStringLiteral("reportSettings"));
  connect(reportSettings, &QAction::triggered, this, &CMainFrame::EditReportSettings);
  connect(AddAction(Command::Exit, text(items::kExit)), &QAction::triggered, this, &QWidget::close);

  // One action per command, shared by its menu entry, its toolbar button and its key; the
  // numbers the suite gives the toolbar's buttons find the same action.
  auto sharedWithToolBar = [&](QAction* a, Command button) {
    a->setIconVisibleInMenu(false);  // the menus show no icons for these, as ever
    a->setIconText(a->text().section('\t', 0, 0));
    actions_[button] = a;
    return a;
  };
  connect(sharedWithToolBar(withTip(AddAction(Command::OpenInSpreadsheet,
                                              text(items::kOpenInSpreadsheet), SpreadsheetIcon()),
                                    items::kSpreadsheetTip),
                            Command::OpenInSpreadsheetButton),
          &QAction::triggered, this, &CMainFrame::OpenInSpreadsheet);
  connect(sharedWithToolBar(withTip(AddAction(Command::SaveCsv, tabbed(items::kSaveCsv),
                                              SaveCsvIcon()),
                                    items::kSaveCsvTip),
                            Command::SaveCsvButton),
          &QAction::triggered, this, &CMainFrame::SaveGridAsCsv);

  // Help Topics in the menu, the help bar's toolbar button and F1: checked while the bar is
  // shown. The tab with nothing after it keeps the menu from naming the key, as it never did.
  QAction* topics = sharedWithToolBar(
      withTip(AddAction(Command::HelpTopics, text(items::kHelpTopics) + '\t', HelpBarIcon()),
              items::kHelpBarTip),
      Command::HelpBarToggleButton);
  topics->setIconText(text(items::kHelpTopics));
  topics->setCheckable(true);
  topics->setChecked(false);
  topics->setShortcut(QKeySequence::HelpContents);
  connect(topics, &QAction::triggered, this, &CMainFrame::ToggleHelpBar);
  actions_[Command::Help] = topics;
  addAction(topics);

  connect(AddAction(Command::TechnicalSupport, text(items::kTechnicalSupport)),
          &QAction::triggered, this, &CMainFrame::ShowTechnicalSupport);
  connect(AddAction(Command::About, text(items::kAbout)), &QAction::triggered, this,
          &CMainFrame::ShowAbout);

  QAction* workbook = AddWorkbookAction(words_, this);
  actions_[Command::SaveWorkbook] = workbook;
  workbook->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  action(Command::SaveCsv)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  QAction* generate =
      AddAction(Command::Generate, WordText(words_, selection_items::kGenerateButton));
  generate->setShortcut(QKeySequence(Qt::Key_F5));
  connect(generate, &QAction::triggered, this, [this] {
    if (!computing_) Generate();
  });
  addAction(generate);
  connect(workbook, &QAction::triggered, this, &CMainFrame::SaveGridAsWorkbook);
  siteChart_ = new SiteChartPane(installation_, *view_, this);
  for (QAction* a : siteChart_->commands()) actions_[static_cast<Command>(a->data().toInt())] = a;
}

void CMainFrame::CreateMenus() {
  auto text = [&](int item) { return WordText(words_, item); };
  QMenu* file = menuBar()->addMenu(text(items::kFileMenu));
  file->addAction(action(Command::OpenReport));
  file->addAction(action(Command::SaveReport));
  file->addSeparator();
  file->addAction(action(Command::Print));
  file->addAction(action(Command::PrintPreview));
  file->addAction(action(Command::PrintSetup));
  file->addAction(findChild<QAction*>(QStringLiteral("reportSettings")));
  file->addSeparator();
  file->addAction(action(Command::Exit));
  QMenu* exportMenu = menuBar()->addMenu(text(items::kExportMenu));
  exportMenu->addAction(action(Command::OpenInSpreadsheet));
  exportMenu->addAction(action(Command::SaveCsv));
  exportMenu->addAction(action(Command::SaveWorkbook));
  exportMenu->addSeparator();
  for (Command c : {Command::SiteChart, Command::SaveChartPng, Command::SaveChartPdf,
                    Command::PrintChart})
    exportMenu->addAction(action(c));
  QMenu* help = menuBar()->addMenu(text(items::kHelpMenu));
  help->addAction(action(Command::HelpTopics));
  help->addAction(action(Command::TechnicalSupport));
  help->addSeparator();
  help->addAction(action(Command::About));
  AddMnemonics(*menuBar());
}

void CMainFrame::CreateToolBars() {
  mainToolBar_ = addToolBar(QString());
  mainToolBar_->setObjectName("mainToolBar");
  mainToolBar_->setMovable(false);
  mainToolBar_->setFloatable(false);
  mainToolBar_->setIconSize(QSize(24, 20));
  mainToolBar_->addAction(action(Command::SaveCsv));
  mainToolBar_->addAction(action(Command::SaveWorkbook));
  mainToolBar_->addAction(action(Command::OpenInSpreadsheet));
  mainToolBar_->addSeparator();
  mainToolBar_->addAction(action(Command::Print));
  mainToolBar_->addSeparator();
  mainToolBar_->addAction(action(Command::HelpTopics));

  CalendarDate today = options_.today ? options_.today() : LocalToday();
  addToolBarBreak();
  reportBar_ = new CReportBar(words_, config_.dateStyle(), today, this);
  addToolBar(reportBar_);
  connect(reportBar_, &CReportBar::generateRequested, this, &CMainFrame::Generate);
  addToolBarBreak();
  siteRangeBar_ = new CSiteRangeBar(words_, *imageList_, this);
  addToolBar(siteRangeBar_);

  // The keyboard walks the report's definition in reading order and ends on Generate.
  const std::array<QWidget*, 6> order{reportBar_->kindBox(),      reportBar_->startPicker(),
                                      reportBar_->endPicker(),    siteRangeBar_->firstBox(),
                                      siteRangeBar_->lastBox(),   reportBar_->generateButton()};
  // Enter or Return in any of them generates the report (a combo box's open list takes the key
  // itself, so choosing an entry there does not).
  auto* enter = new EventHook(
      QEvent::KeyPress,
      [this](QEvent* event) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        action(Command::Generate)->trigger();
        return true;
      },
      this);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size()) setTabOrder(order[i], order[i + 1]);
    order[i]->installEventFilter(enter);
  }
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  dataFolderPane_ = new QLabel(bar);
  dataFolderPane_->setObjectName("dataFolderPane");
  dataFolderPane_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bar->addPermanentWidget(dataFolderPane_);
  auto* label = new QLabel(QString("  %1").arg(WordText(words_, items::kClockLabel)), bar);
  label->setFrameShape(QFrame::NoFrame);
  bar->addPermanentWidget(label);
  clockPane_ = new QLabel(bar);
  clockPane_->setObjectName("clockPane");
  clockPane_->setMinimumWidth(clockPane_->fontMetrics().horizontalAdvance(" 00//00//0000  00:00:00 "));
  bar->addPermanentWidget(clockPane_);
  stopButton_ = new QPushButton(WordText(words_, items::kStopReport), bar);
  stopButton_->setObjectName("stopReport");
  stopButton_->hide();
  connect(stopButton_, &QPushButton::clicked, this, &CMainFrame::StopReport);
  // A permanent widget, so the progress messages do not hide it.
  bar->insertPermanentWidget(0, stopButton_);
  damagePane_ = new QLabel(bar);
  damagePane_->setObjectName("siteListDamage");
  damagePane_->hide();
  bar->addWidget(damagePane_, 1);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &CMainFrame::StopReport);
  clockTimer_ = new QTimer(this);
  connect(clockTimer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
  clockTimer_->start(kClockPeriodMs);
  OnTimer();
}

void CMainFrame::RebuildSiteList() {
  // Only the start-up calls this, before any report points into the list.
  BuildSiteList();
}

void CMainFrame::BuildSiteList() {
  // On a file server as many threads read the database's files as a report would.
  const int threads = installation_.ThreadsForReports(options_.reportThreads).ioThreads;
  SiteListRead read = installation_.ReadSiteList(threads, true);
  siteList_ = std::move(read.sites);
  const DatabaseDamage& damage = read.damage;
  siteRangeBar_->Fill(siteList_);
  ShowDataFolder();
  siteListDamage_ = damage.any() ? DatabaseDamageMessage(words_, damage) : QString();
  damagePane_->setText(siteListDamage_);
  damagePane_->setToolTip(siteListDamage_);
  damagePane_->setVisible(!siteListDamage_.isEmpty());
}

void CMainFrame::SetSettingsNote(const QString& note) {
  settingsNote_ = note;
  ShowDataFolder();
}

void CMainFrame::ShowDataFolder() {
  // This program's own word file may be the damaged one the note is about.
  QString text = FillPlaces(WordTextOr(words_, items::kDataFolder, QStringLiteral("Data folder: %s")),
                            {NativePath(config_.DataDirectory())});
  if (!settingsNote_.isEmpty()) text += QStringLiteral(" (%1)").arg(settingsNote_);
  dataFolderPane_->setText(text);
  dataFolderPane_->setToolTip(text);
}

void CMainFrame::TellSiteListDamage() {
  if (siteListDamage_.isEmpty() || damageShown_ || damagePending_) return;
  damagePending_ = true;
  // Once the window has been drawn.
  QTimer::singleShot(0, this, [this] {
    damagePending_ = false;
    if (siteListDamage_.isEmpty() || damageShown_) return;
    damageShown_ = true;
    QMessageBox::warning(this, QStringLiteral("Tallorex"), siteListDamage_);
  });
}

void CMainFrame::OnTimer() {
  const SuiteTime now = config_.CurrentTime();
  if (now == lastClockSecond_) return;
  lastClockSecond_ = now;
  // Suite time is wall-clock time broken down as UTC, so the daylight-corrected value formats
  // as the local clock.
  const std::time_t shown = static_cast<std::time_t>(config_.CurrentTimeWithDaylight());
  std::tm parts{};
  ::gmtime_r(&shown, &parts);
  char text[64] = {};
  if (std::strftime(text, sizeof text, clockFormat_.c_str(), &parts) == 0) text[0] = '\0';
  clockPane_->setText(QString::fromLatin1(text));
}

QString CMainFrame::clockText() const { return clockPane_->text(); }

void CMainFrame::Generate() {
  if (!DatesTyped(this, *reportBar_)) return;
  GenerateRequest request = tallorex::Generate(reportBar_->model(), siteRangeBar_->model(),
                                               siteList_, words_, config_.dateStyle());
  caption_ = QString::fromStdString(request.caption);
  setWindowTitle(caption_);
  if (!request.kind) return;
  GenerateRun run(installation_, words_,
                  installation_.ContextFor(request.selection.start, request.selection.end),
                  siteList_, options_.reportThreads,
                  [this](const QString& text) { statusBar()->showMessage(text); },
                  options_.slowReportSeconds);
  computing_ = true;
  stopRequested_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{menuBar(), mainToolBar_, reportBar_, siteRangeBar_})
    w->setEnabled(false);
  stopButton_->show();
  run_ = &run;
  LayoutProgress watch;
  watch.rowsComputed = [this, &run](std::size_t done, std::size_t total) {
    run.Progress(done, total);
    return !stopRequested_;
  };
  watch.stopAsked = &stopRequested_;
  watch.rowsDone = &run.rowsDone();
  view_->SetRowProgress(std::move(watch));
  lastBuild_ = view_->BuildReport(*request.kind, siteList_, run.source());
  view_->SetRowProgress({});
  run_ = nullptr;
  stopButton_->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{menuBar(), mainToolBar_, reportBar_, siteRangeBar_})
    w->setEnabled(true);
  computing_ = false;
  if (lastBuild_.stopped()) {
    // The caption heads the printed pages and the workbook, so they say it too.
    caption_ += QStringLiteral(" : ") + CountsText(words_, items::kStoppedCaption,
                                                  lastBuild_.sitesComputed,
                                                  lastBuild_.sitesSelected);
    setWindowTitle(caption_);
    request.caption = caption_.toStdString();
    statusBar()->showMessage(CountsText(words_, items::kReportStopped, lastBuild_.sitesComputed,
                                        lastBuild_.sitesSelected));
  } else if (lastBuild_.refused) {
    statusBar()->showMessage(WordText(lastBuild_.refused->message));
  } else {
    statusBar()->clearMessage();
  }
  if (closeAfterReport_) {
    close();
    return;
  }
  lastReport_ = request;
  siteChart_->ReportBuilt(request.selection, caption_);
}

void CMainFrame::StopReport() {
  if (!computing_) return;
  // The threads computing rows begin no new one from now on, and the status bar says so at
  // once, even while this thread is inside a row of its own.
  stopRequested_ = true;
  if (run_ != nullptr) run_->Stopping();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (computing_) {
    // The report is left at its next row; the window closes once it has stopped.
    StopReport();
    closeAfterReport_ = true;
    event->ignore();
    return;
  }
  if (rememberWindow_) SaveWindowState();
  QMainWindow::closeEvent(event);
}

void CMainFrame::ApplyReportSettings(const ReportSettings& settings) {
  ReportOptions options = settings.Options();
  options.dateStyle = config_.dateStyle();
  view_->SetReportSettings(options, settings.Rule());
}

void CMainFrame::EditReportSettings() {
  ReportSettingsDialog dialog(words_, LoadReportSettings(), this);
  if (dialog.exec() != QDialog::Accepted) return;
  SaveReportSettings(dialog.settings());
  ApplyReportSettings(dialog.settings());
}

void CMainFrame::RestoreWindowState() {
  QSettings settings;
  // Each is left as built when its setting is missing or not one Qt can read.
  restoreGeometry(settings.value(kGeometryKey).toByteArray());
  if (restoreState(settings.value(kLayoutKey).toByteArray()) && helpBar_) {
    if (helpBar_->isHidden())
      HideHelpBar();
    else
      ShowHelpBar();
  }
  rememberWindow_ = true;
}

void CMainFrame::SaveWindowState() const {
  QSettings settings;
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kLayoutKey, saveState());
}

ChannelSeries CMainFrame::GetChannelPeriod(const ReportSite& site, int channel) {
  ReportSelection selection = reportBar_->GetReportSelection();
  const ReportContext context = installation_.ContextFor(selection.start, selection.end);
  return tallorex::GetChannelPeriod(context, site, channel);
}

std::optional<float> CMainFrame::GetChannelLastValue(const ReportSite& site, int channel) {
  ReportSelection selection = reportBar_->GetReportSelection();
  const ReportContext context = installation_.ContextFor(selection.start, selection.end);
  return tallorex::GetChannelLastValue(context, site, channel);
}

void CMainFrame::SetHelpBar(QDockWidget* bar) {
  if (helpBar_ && helpBar_ != bar) {
    removeDockWidget(helpBar_);
    helpBar_->deleteLater();
  }
  helpBar_ = bar;
  if (helpBar_) {
    addDockWidget(Qt::RightDockWidgetArea, helpBar_);
    helpBar_->setVisible(helpBarVisible_);
  }
  action(Command::HelpTopics)->setChecked(helpBar_ && helpBarVisible_);
}

void CMainFrame::ShowHelpBar() {
  helpBarVisible_ = true;
  if (helpBar_) helpBar_->show();
  action(Command::HelpTopics)->setChecked(true);
  if (auto* l = layout()) l->invalidate();
}

void CMainFrame::HideHelpBar() {
  helpBarVisible_ = false;
  if (helpBar_) helpBar_->hide();
  action(Command::HelpTopics)->setChecked(false);
  if (auto* l = layout()) l->invalidate();
}

void CMainFrame::ToggleHelpBar() {
  if (helpBarVisible_)
    HideHelpBar();
  else
    ShowHelpBar();
}

bool CMainFrame::OpenReportFile(const QString& path) {
  const ReportFileRead read = ReadReportFile(QFile::encodeName(path).toStdString());
  // A file that cannot be read leaves the toolbars as the user left them.
  if (read.status == ReportFileStatus::kUnreadable) return false;
  ApplyReportFile(read.contents, reportBar_->model(), siteRangeBar_->model());
  reportBar_->ShowModel();
  siteRangeBar_->ShowModel();
  // The toolbars fell back to other sites: say so rather than leave a range nobody chose.
  const std::vector<std::string> lacking = SitesNotInList(read.contents, siteList_);
  if (!lacking.empty())
    QMessageBox::warning(this, QStringLiteral("Tallorex"),
                         SiteNotInListMessage(words_, path, lacking.front()));
  return true;
}

bool CMainFrame::SaveReportFile(const QString& path) {
  const Status saved = tallorex::SaveReportFile(QFile::encodeName(path).toStdString(),
                                                reportBar_->model(), siteRangeBar_->model());
  if (saved) return true;
  ShowFileError(path, saved.failure().cause);
  return false;
}

void CMainFrame::OpenReportWithDialog() {
  const QString path = AskFileName(
      this, {FileDialogKind::kOpenReport, WordText(words_, items::kOpenReportTitle),
             kReportFileFilter, QString(), QString(), false});
  if (!path.isEmpty()) OpenReportFileAndSay(path);
}

bool CMainFrame::OpenReportFileAndSay(const QString& path) {
  if (OpenReportFile(path)) return true;
  // Said at once, or the user would generate believing the file was loaded.
  QMessageBox::warning(this, QStringLiteral("Tallorex"),
                       WordTextWith(words_, items::kUnreadableReportFile,
                                    {QDir::toNativeSeparators(path)}));
  return false;
}

void CMainFrame::SaveReportWithDialog() {
  if (!DatesTyped(this, *reportBar_)) return;
  const ReportSelection selection = reportBar_->GetReportSelection();
  const QString path = AskFileName(
      this, {FileDialogKind::kSaveReport, WordText(words_, items::kSaveReportTitle),
             kReportFileFilter, QStringLiteral("rpt"),
             SuggestedFileName(ToReportKind(selection.kind), selection.start, selection.end,
                               QStringLiteral("rpt")),
             true});
  if (path.isEmpty()) return;
  SaveReportFile(path);
}

QString CMainFrame::SuggestedReportName(const QString& suffix) const {
  return SuggestedFileName(lastReport_.kind, lastReport_.selection.start,
                           lastReport_.selection.end, suffix);
}

void CMainFrame::ShowFileError(const QString& path, int cause) {
  ShowWriteFailure(this, words_, path, cause);
}

bool CMainFrame::SaveGridCsv(const QString& path) {
  CsvSaveResult result = SaveCsv(view_->grid(), QFile::encodeName(path).toStdString());
  if (result.saved()) return true;
  ShowFileError(path, result.cause);
  return false;
}

bool CMainFrame::SaveGridWorkbook(const QString& path) {
  const XlsxSaveResult result =
      SaveReportWorkbook(*view_, path, lastReport_, words_, config_.dateStyle());
  if (result.saved()) return true;
  ShowFileError(path, result.cause);
  return false;
}

bool CMainFrame::ConfirmStoppedReport(StoppedReportUse use) {
  if (!lastBuild_.stopped()) return true;
  const int item =
      use == StoppedReportUse::Print ? items::kPrintStoppedReport : items::kSaveStoppedReport;
  return QMessageBox::question(this, caption_,
                               CountsText(words_, item, lastBuild_.sitesComputed,
                                          lastBuild_.sitesSelected),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void CMainFrame::SaveGridAsWorkbook() {
  if (!ConfirmStoppedReport(StoppedReportUse::Save)) return;
  const QString path = AskWorkbookFile(this, words_, SuggestedReportName(QStringLiteral("xlsx")));
  if (!path.isEmpty()) SaveGridWorkbook(path);
}

void CMainFrame::SaveGridAsCsv() {
  if (!ConfirmStoppedReport(StoppedReportUse::Save)) return;
  const QString path = AskFileName(
      this, {FileDialogKind::kSaveCsv, WordText(words_, items::kSaveCsvTitle),
             QStringLiteral("CSV Files (*.csv);;All Files (*.*)"), QStringLiteral("csv"),
             SuggestedReportName(QStringLiteral("csv")), true});
  if (!path.isEmpty()) SaveGridCsv(path);
}

void CMainFrame::OpenInSpreadsheet() {
  if (!ConfirmStoppedReport(StoppedReportUse::Save)) return;
  RemoveIfExists(kSpreadsheetExportFile, true);
  if (!SaveGridCsv(kSpreadsheetExportFile)) return;
  const QString saved = QFileInfo(kSpreadsheetExportFile).absoluteFilePath();
  const QUrl url = QUrl::fromLocalFile(saved);
  const bool opened = options_.openUrl ? options_.openUrl(url) : QDesktopServices::openUrl(url);
  if (!opened)
    QMessageBox::information(this, QStringLiteral("Tallorex"),
                             WordTextWith(words_, items::kNoSpreadsheetProgram,
                                          {QDir::toNativeSeparators(saved)}));
}

void CMainFrame::LaunchDataViewer(const ReportSite* site) {
  if (!site) return;
  // The viewer is "dalvion.exe" in the start directory, or a native "dalvion" beside it.
  std::string program = DataViewerPath(config_.StartDirectory());
  if (!FileExists(program)) {
    std::string native = program.substr(0, program.size() - 4);
    if (!FileExists(native)) {
      QMessageBox::information(this, QStringLiteral("Tallorex"),
                               WordTextWith(words_, items::kNoDataViewer, {NativePath(program)}));
      return;
    }
    program = native;
  }
  ReportSelection selection = reportBar_->GetReportSelection();
  const DateStyle style = config_.dateStyle();
  ViewerCommand command = BuildViewerCommand(
      program, site->name, config_.FirstPartLength(), config_.SecondPartLength(), selection.start,
      selection.end, [style](std::int64_t t) { return FormatDate(t, style).text; });
  QStringList arguments;
  for (const std::string& a : command.arguments) arguments << QString::fromStdString(a);
  const QString path = QString::fromStdString(command.program);
  const bool started = options_.startProgram ? options_.startProgram(path, arguments)
                                             : QProcess::startDetached(path, arguments);
  if (!started)
    QMessageBox::warning(this, QStringLiteral("Tallorex"),
                         WordTextWith(words_, items::kDataViewerNotStarted,
                                      {NativePath(command.program)}));
}

void CMainFrame::EditSiteLocation(const ReportSite* site) {
  if (!site) return;
  // A site whose records cannot be read has no location to edit.
  Result<SiteRecords> records = installation_.ReadSiteRecords(site->name);
  if (!records) return;
  Bytes& record = records->logger;
  if (!EditTallorexLocation(this, config_, words_, QString::fromStdString(site->name), record))
    return;
  siteList_.Refill(record);
}

void CMainFrame::ShowAbout() {
  std::vector<std::pair<QString, std::optional<QString>>> lines = {
      {QString::fromStdString(config_.StartDirectory()), std::nullopt},
      {" ", std::nullopt},
      {"SysConfig.DLL", SuiteLibraryVersionText()},
      {"SetupConfig.DLL", SuiteLibraryVersionText()},
  };
  MakeAboutDialog(words_, kStartupVersionText, lines, this)->RunAbout();
}

void CMainFrame::ShowTechnicalSupport() {
  SupportDialog dialog(SupportTextsFromWords(words_), this);
  dialog.exec();
}

}  // namespace tallorex::gui
