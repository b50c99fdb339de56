// The main window: caption and range of Generate, help-bar toggles, menu texts, the clock, the
// first-site refill, report configuration files and the CSV hand-off.
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QTableView>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <filesystem>

#include "gui/app/date_field.h"
#include "gui/app/main_frame.h"
#include "gui/app/mnemonics.h"
#include "gui/app/report_bar.h"
#include "gui/app/site_range_bar.h"
#include "core/config/config_file_builder.h"
#include "core/config/password_file.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/channel_reader.h"
#include "core/engine/logger_record_writer.h"
#include "core/exchange/csv_export.h"
#include "core/exchange/report_file.h"
#include "gui/report/report_grid_model.h"
#include "core/report/report_layouts.h"
#include "gui/app/report_settings.h"
#include "gui/report/report_grid_model.h"
#include "gui/report/tallorex_view.h"
#include "tests/gui/modal_answers.h"
#include "tests/support/test_support.h"
#include "gui/ui/file_dialogs.h"
#include "gui/ui/write_failure.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

constexpr std::int64_t kDay = 86400;

// A small installation: word files, configuration, five sites, a week of flow for two of them.
struct DemoFolder {
  test::TempDir dir;
  std::string data;

  DemoFolder() {
    data = dir / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"rprtword.eng", "gnrlword.eng", "tlrxword.eng"})
      std::filesystem::copy_file(std::string(TALLOREX_WORDS_DIR) + "/" + f, dir / f);
    ConfigFileBuilder().DataDirectory(data).DataFileFamilies(3).Write(dir.path());
    // An installation without a logon, for the command-line report of the same installation.
    WritePasswordFile(dir / "zentar.pwd", 0, {});
    std::vector<NewDatabaseRecord> records;
    for (const char* name : {"A01", "B01", "b01", "C01", "D01"}) {
      LoggerRecordFields fields;
      fields.name = name;
      fields.loggerType = 56;
      fields.referenceFlow = 2.0f;
      fields.propertyCounts = {100, 0, 0};
      fields.nightWindowStart = 2 * 3600;
      fields.nightWindowEnd = 4 * 3600;
      for (auto& channel : fields.channels) channel = LoggerChannelFields{};
      fields.channels[0]->kind = 2;
      fields.channels[1]->kind = 1;
      LoggerRecordDefaults defaults;
      NewDatabaseRecord rec;
      // Keys are unique ignoring case, so the twin differing only in case has a key of its own.
      rec.key = std::string(name) == "b01" ? "b01-twin" : name;
      rec.payload = BuildLoggerRecord(fields, defaults);
      records.push_back(rec);
    }
    DatabaseWriter(data, "loggerdb").Create({}, records);
    ReportContext context;
    context.dataDirectory = data;
    for (const char* name : {"A01", "C01"}) {
      for (int channel : {1, 2}) {
        DownloadSetPlan download;
        download.directory = SiteDataPath(context, name);
        download.family = 'M';
        download.channel = channel;
        download.firstTime = MakeDate(2024, 3, 1);
        download.dataTypeCode = 33;
        for (int i = 0; i < 7 * 96; ++i) download.samples.push_back(1.5 + (i % 96) / 96.0);
        WriteDownloadSet(download);
      }
    }
  }
};

}  // namespace

class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DemoFolder> install_;
  std::unique_ptr<test::ScopedCurrentDirectory> cwd_;
  std::unique_ptr<WordFile> words_;
  std::unique_ptr<SystemConfig> config_;
  std::int64_t clock_ = 0;

  std::unique_ptr<CMainFrame> MakeFrame(int reportThreads = 0) {
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 7}; };
    options.reportThreads = reportThreads;
    return std::make_unique<CMainFrame>(*words_, *config_, options);
  }

  static void Choose(QComboBox* box, const QString& text) {
    int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // As the user chooses: the index set, then the choice told, also of the entry shown.
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  static void GenerateReport(CMainFrame& frame, QDate from, QDate to, const QString& first,
                             const QString& last) {
    frame.reportBar()->startPicker()->setDate(from);
    frame.reportBar()->endPicker()->setDate(to);
    Choose(frame.siteRangeBar()->firstBox(), first);
    Choose(frame.siteRangeBar()->lastBox(), last);
    frame.Generate();
  }

 private slots:
  void init() {
    install_ = std::make_unique<DemoFolder>();
    cwd_ = std::make_unique<test::ScopedCurrentDirectory>(install_->dir.path());
    words_ = std::make_unique<WordFile>();
    words_->LoadWordFiles(kTallorexWordSets);
    SystemConfig::Options options;
    options.clock = [this] { return clock_; };
    options.dateSample = [] { return std::string("30/10/2011"); };
    config_ = std::make_unique<SystemConfig>(options);
    config_->Load(*words_);
    clock_ = MakeDate(2024, 3, 7) + 12 * 3600;
  }

  void cleanup() {
    config_.reset();
    words_.reset();
    cwd_.reset();
    install_.reset();
  }

  void generateSetsCaptionAndMarksTheRange() {
    auto frame = MakeFrame();
    GenerateReport(*frame, QDate(2024, 3, 1), QDate(2024, 3, 7), "A01", "C01");
    QCOMPARE(frame->windowTitle(),
             QString("%1 : 01/03/2024 - 07/03/2024 : A01 - C01")
                 .arg(QString::fromStdString(words_->GetItem(806))));
    std::vector<std::string> selected;
    for (const auto& s : frame->siteList().entries())
      if (s.selected) selected.push_back(s.name);
    QCOMPARE(selected, (std::vector<std::string>{"A01", "B01", "C01"}));
    QCOMPARE(frame->view()->grid().rowCount(), 3 + 3);
  }

  void oneSiteAsFirstAndLastAndNamesDifferingInCase() {
    auto frame = MakeFrame();
    Choose(frame->siteRangeBar()->firstBox(), "b01");
    Choose(frame->siteRangeBar()->lastBox(), "b01");
    frame->Generate();
    std::vector<std::string> selected;
    for (const auto& s : frame->siteList().entries())
      if (s.selected) selected.push_back(s.name);
    QCOMPARE(selected, (std::vector<std::string>{"b01"}));
  }

  // A download on the morning after the week ends: its last positions are in a status run and
  // the rest of the day has no readings. The grid shows the last reading that counts, and
  // "***" for a site without readings on the day, never the 0 the missing positions hold.
  void lastReadingsOfADayEndingWithoutReadings() {
    ReportContext context;
    context.dataDirectory = install_->data;
    DownloadSetPlan morning;
    morning.directory = SiteDataPath(context, "A01");
    morning.family = 'M';
    morning.setNumber = 2;
    morning.channel = 2;  // the last-reading channel
    morning.firstTime = MakeDate(2024, 3, 8);
    morning.dataTypeCode = 33;
    for (int i = 0; i < 36; ++i) morning.samples.push_back(1.5 + i / 96.0);
    morning.statusRuns.push_back({32, 4, 1});
    QVERIFY(WriteDownloadSet(morning).has_value());

    auto frame = MakeFrame();
    GenerateReport(*frame, QDate(2024, 3, 2), QDate(2024, 3, 8), "A01", "C01");
    const ReportGrid& grid = frame->view()->grid();
    constexpr int kLastReading1 = 7;
    QCOMPARE(grid.Text(1, 0), std::string("A01"));
    QCOMPARE(grid.Text(1, kLastReading1), FormatReportNumber(1.5 + 31 / 96.0));
    QCOMPARE(grid.Text(3, 0), std::string("C01"));
    QCOMPARE(grid.Text(3, kLastReading1), std::string("***"));
  }

  void firstSiteAfterTheLastRefillsTheLastList() {
    auto frame = MakeFrame();
    CSiteRangeBar* bar = frame->siteRangeBar();
    Choose(bar->firstBox(), "A01");
    Choose(bar->lastBox(), "B01");
    Choose(bar->firstBox(), "C01");
    QCOMPARE(bar->lastBox()->itemText(0), QString("C01"));
    QCOMPARE(bar->lastBox()->currentText(), QString("C01"));
    Choose(bar->lastBox(), "D01");
    Choose(bar->firstBox(), "B01");
    QCOMPARE(bar->lastBox()->currentText(), QString("D01"));
    QCOMPARE(bar->lastBox()->itemText(0), QString("B01"));
  }

  // A restored range whose first site is not in the list leaves the last list empty; choosing
  // the first site already shown refills it, though the index does not change.
  void choosingTheShownFirstSiteRefillsTheLastList() {
    auto frame = MakeFrame();
    CSiteRangeBar* bar = frame->siteRangeBar();
    bar->SetSiteRange("Z99", "C01");
    QCOMPARE(bar->firstBox()->currentText(), QString("A01"));
    QCOMPARE(bar->lastBox()->count(), 0);
    Choose(bar->firstBox(), "A01");
    QCOMPARE(bar->lastBox()->count(), 5);
    QCOMPARE(bar->GetSiteRange().first, std::string("A01"));
    QCOMPARE(bar->GetSiteRange().last, std::string("A01"));
  }

  // A typed date is that date or refused and marked; typing needs no section chosen first.
  void typedDates_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");  // invalid: refused
    QTest::newRow("month first") << 1 << "11/20/26" << QDate(2026, 11, 20);
    QTest::newRow("month first, one digit") << 1 << "2/3/24" << QDate(2024, 2, 3);
    QTest::newRow("day first") << 0 << "20/11/26" << QDate(2026, 11, 20);
    QTest::newRow("year first") << 2 << "26/11/20" << QDate(2026, 11, 20);
    QTest::newRow("four-digit year") << 3 << "20/11/2026" << QDate(2026, 11, 20);
    QTest::newRow("day first typed month first") << 0 << "11/20/26" << QDate();
    QTest::newRow("no such day") << 4 << "02/30/2024" << QDate();
    QTest::newRow("unfinished") << 5 << "2026/11" << QDate();
    QTest::newRow("letters") << 3 << "tomorrow" << QDate();
  }
  void typedDates() {
    QFETCH(int, style);
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    DateField field(static_cast<DateStyle>(style));
    field.setDate(QDate(2024, 3, 7));
    field.show();
    field.setFocus();
    // The caret where a click leaves it, in the middle of the text: the user clears the field
    // and types the whole date.
    field.setCursorPosition(4);
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, typed);
    QTest::keyClick(&field, Qt::Key_Return);
    QCOMPARE(field.hasValidText(), date.isValid());
    QCOMPARE(field.refused(), !date.isValid());
    QCOMPARE(field.date(), date.isValid() ? date : QDate(2024, 3, 7));
    if (date.isValid()) QCOMPARE(field.text(), field.TextOf(date));
  }

  // A day chosen in the calendar is the field's date, and clears a refused text.
  void calendarChoiceSetsTheDate() {
    DateField field(DateStyle::kMonthDayShortYear);
    field.setDate(QDate(2026, 12, 18));
    field.setText("11/31/26");
    emit field.textEdited(field.text());
    field.Mark(true);
    QDate told;
    connect(&field, &DateField::dateChanged, this, [&told](const QDate& d) { told = d; });
    emit field.calendar()->clicked(QDate(2026, 12, 8));
    QCOMPARE(field.date(), QDate(2026, 12, 8));
    QCOMPARE(field.text(), QString("12/08/26"));
    QVERIFY(field.hasValidText());
    QVERIFY(!field.refused());
    QCOMPARE(told, QDate(2026, 12, 8));
  }

  void generateRefusesADateFieldThatHoldsNoDate() {
    auto frame = MakeFrame();
    frame->show();
    DateField* start = frame->reportBar()->startPicker();
    start->setText("31/02/2024");
    emit start->textEdited(start->text());
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->close();
      }
    });
    frame->Generate();
    QVERIFY(shown.startsWith(QString::fromStdString(words_->GetItem(800)) + " \"31/02/2024\""));
    QVERIFY(shown.contains("20/11/2026"));
    QVERIFY(start->refused());
    QVERIFY(frame->caption().isEmpty());
    // Saving the configuration refuses the same way, before any file is chosen.
    QString saveShown;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) saveShown = box->text();
      if (modal) modal->close();
    });
    frame->action(Command::SaveReport)->trigger();
    QCOMPARE(saveShown, shown);
    // Once it holds a date, Generate runs.
    start->setText("01/03/2024");
    emit start->textEdited(start->text());
    QVERIFY(!start->refused());
    frame->Generate();
    QVERIFY(!frame->caption().isEmpty());
  }

  void keyboardGeneratesAndWalksTheToolbars() {
    auto frame = MakeFrame();
    frame->show();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    CReportBar* report = frame->reportBar();
    CSiteRangeBar* range = frame->siteRangeBar();
    const QList<QWidget*> order{report->kindBox(), report->startPicker(), report->endPicker(),
                                range->firstBox(), range->lastBox(), report->generateButton()};
    report->kindBox()->setFocus();
    for (QWidget* expected : order) {
      QCOMPARE(QApplication::focusWidget(), expected);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    QVERIFY(frame->caption().isEmpty());
    QTest::keyClick(frame.get(), Qt::Key_F5);
    QVERIFY(!frame->caption().isEmpty());
    for (QWidget* control : order) {
      frame->setWindowTitle(QString());
      frame->Generate();  // the caption is set by every Generate
      const QString caption = frame->caption();
      report->endPicker()->setDate(QDate(2024, 3, control == order[0] ? 5 : 6));
      QTest::keyClick(control, Qt::Key_Return);
      QVERIFY2(frame->caption() != caption, qPrintable(control->objectName()));
      report->endPicker()->setDate(QDate(2024, 3, 7));
    }
  }

  void menusHaveMnemonicsAndExportsShortcuts() {
    auto frame = MakeFrame();
    auto check = [](const QList<QAction*>& actions) {
      QSet<QChar> used;
      for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString label = a->text().section('\t', 0, 0);
        const auto at = label.indexOf(QRegularExpression("&[^&]"));
        QVERIFY2(at >= 0, qPrintable(label));
        const QChar key = label[at + 1].toLower();
        QVERIFY2(!used.contains(key), qPrintable(label));
        used.insert(key);
      }
    };
    check(frame->menuBar()->actions());
    for (QAction* top : frame->menuBar()->actions()) check(top->menu()->actions());
    QCOMPARE(frame->action(Command::SaveCsv)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(frame->action(Command::SaveWorkbook)->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    QCOMPARE(frame->action(Command::Generate)->shortcut(), QKeySequence(Qt::Key_F5));
    // No key stands for two commands.
    QSet<QString> keys;
    for (QAction* a : frame->findChildren<QAction*>()) {
      if (a->shortcut().isEmpty()) continue;
      QVERIFY2(!keys.contains(a->shortcut().toString()), qPrintable(a->shortcut().toString()));
      keys.insert(a->shortcut().toString());
    }
  }

  // Printed pages carry the date and time as the status bar's clock shows them.
  void printedPagesCarryTheClocksDateAndTime() {
    auto frame = MakeFrame();
    QCOMPARE(frame->view()->PrintedText(),
             QString::fromStdString(words_->GetItem(918)).replace("%s", "07/03/2024  12:00:00"));
  }

  void mnemonicsTakeAFreeLetterAndKeepAmpersands() {
    QCOMPARE(WithMnemonics({"File", "Export", "Help"}), (QStringList{"&File", "&Export", "&Help"}));
    QCOMPARE(WithMnemonics({"Save report", "Save in CSV file...", "Print...\tCtrl+P"}),
             (QStringList{"&Save report", "Save &in CSV file...", "&Print...\tCtrl+P"}));
    QCOMPARE(WithMnemonics({"A & B", "ab"}), (QStringList{"&A && B", "a&b"}));
    QCOMPARE(WithMnemonics({"*****", "aa", "a"}), (QStringList{"*****", "&aa", "a"}));
    QCOMPARE(WithoutMnemonic("Save &in A && B"), QString("Save in A & B"));
  }

  // Size, place and the help bar's state come back at the next start; a frame that did not
  // take them from the settings (as the other tests' frames) leaves them alone.
  void windowSizeAndLayoutAreKeptBetweenStarts() {
    QSettings().clear();
    {
      auto frame = MakeFrame();
      frame->RestoreWindowState();
      frame->show();
      frame->resize(900, 640);
      frame->HideHelpBar();
      QVERIFY(frame->close());
    }
    QVERIFY(QSettings().contains(CMainFrame::kGeometryKey));
    QVERIFY(QSettings().contains(CMainFrame::kLayoutKey));
    auto next = MakeFrame();
    next->RestoreWindowState();
    next->show();
    QCOMPARE(next->size(), QSize(900, 640));
    QVERIFY(!next->helpBarVisible());
    QVERIFY(next->helpBar()->isHidden());
    QVERIFY(!next->action(Command::HelpTopics)->isChecked());

    const QByteArray kept = QSettings().value(CMainFrame::kGeometryKey).toByteArray();
    auto other = MakeFrame();
    other->show();
    other->resize(500, 400);
    QVERIFY(other->close());
    QCOMPARE(QSettings().value(CMainFrame::kGeometryKey).toByteArray(), kept);

    // Settings Qt cannot read leave the window as built.
    QSettings().setValue(CMainFrame::kLayoutKey, QByteArray("not a layout"));
    QSettings().setValue(CMainFrame::kGeometryKey, QByteArray("nor a geometry"));
    auto fresh = MakeFrame();
    fresh->RestoreWindowState();
    QCOMPARE(fresh->size(), QSize(1100, 700));
    QVERIFY(fresh->helpBarVisible());
  }

  // The CSV dialog suggests the shown report's kind and period and starts where the last CSV
  // was saved.
  void saveCsvSuggestsTheReportAndKeepsTheFolder() {
    QSettings().clear();
    test::TempDir folder;
    auto frame = MakeFrame();
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    frame->Generate();
    const QString target = QString::fromStdString(folder / "week.csv");
    QString suggested;
    QTimer::singleShot(0, frame.get(), [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      suggested = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
      dialog->selectFile(target);
      static_cast<QDialog*>(dialog)->accept();
    });
    frame->action(Command::SaveCsv)->trigger();
    QCOMPARE(suggested, QString("flow-summary_2024-03-01_2024-03-07.csv"));
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(LastFolder(FileDialogKind::kSaveCsv), QString::fromStdString(folder.path()));
  }

  // Each command is one action: its menu entry, its toolbar button, its key and the numbers the
  // suite gives the button all reach it, so their checked states cannot drift apart.
  void menuToolbarAndKeyShareOneActionPerCommand() {
    auto frame = MakeFrame();
    auto* toolBar = frame->findChild<QToolBar*>("mainToolBar");
    QVERIFY(toolBar);
    QList<QAction*> inMenus;
    for (QAction* top : frame->menuBar()->actions()) inMenus << top->menu()->actions();
    const struct {
      Command menu;
      Command button;
    } commands[] = {{Command::SaveCsv, Command::SaveCsvButton},
                    {Command::OpenInSpreadsheet, Command::OpenInSpreadsheetButton},
                    {Command::HelpTopics, Command::HelpBarToggleButton},
                    {Command::HelpTopics, Command::Help},
                    {Command::Print, Command::Print},
                    {Command::SaveWorkbook, Command::SaveWorkbook}};
    for (const auto& c : commands) {
      QAction* a = frame->action(c.menu);
      QVERIFY(a);
      QCOMPARE(frame->action(c.button), a);
      QCOMPARE(inMenus.count(a), 1);
      QCOMPARE(toolBar->actions().count(a), 1);
      // A button that had an action of its own still shows the name without the key text.
      if (c.button != c.menu) QVERIFY2(!a->iconText().contains('\t'), qPrintable(a->iconText()));
    }
    QCOMPARE(frame->action(Command::HelpTopics)->shortcut(),
             QKeySequence(QKeySequence::HelpContents));
  }

  void helpTogglesWithAndWithoutABar() {
    auto frame = MakeFrame();
    frame->show();
    frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));
    QDockWidget* bar = frame->helpBar();
    QVERIFY(bar);
    QAction* help = frame->action(Command::HelpTopics);
    QVERIFY(frame->helpBarVisible());
    QVERIFY(!bar->isHidden());
    QVERIFY(help->isChecked());
    help->trigger();  // the menu entry
    QVERIFY(!frame->helpBarVisible());
    QVERIFY(bar->isHidden());
    QVERIFY(!help->isChecked());
    auto* toolBar = frame->findChild<QToolBar*>("mainToolBar");
    auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(help));
    QVERIFY(button);
    QVERIFY(!button->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frame->helpBarVisible());
    QVERIFY(!bar->isHidden());
    QVERIFY(help->isChecked());
    QVERIFY(button->isChecked());
    QTest::keyClick(frame.get(), Qt::Key_F1);
    QVERIFY(!frame->helpBarVisible());
    QVERIFY(!help->isChecked());
    QVERIFY(!button->isChecked());
    frame->ShowHelpBar();  // as the settings of a start may
    QVERIFY(help->isChecked());

    // Without a bar the action only follows the state.
    frame->SetHelpBar(nullptr);
    QVERIFY(!help->isChecked());
    help->trigger();
    QVERIFY(!frame->helpBarVisible());
    frame->action(Command::Help)->trigger();
    QVERIFY(frame->helpBarVisible());
  }

  void menuTextsComeFromTheWordFiles() {
    auto frame = MakeFrame();
    QCOMPARE(WithoutMnemonic(frame->action(Command::OpenReport)->text()),
             QString::fromStdString(words_->GetItemTabbed(791)));
    QVERIFY(frame->action(Command::OpenReport)->text().contains('\t'));
    QCOMPARE(frame->action(Command::SaveReport)->shortcut(), QKeySequence(QKeySequence::Save));
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions()) menus << WithoutMnemonic(a->text());
    QCOMPARE(menus, (QStringList{QString::fromStdString(words_->GetItem(5)),
                                 QString::fromStdString(words_->GetItem(794)),
                                 QString::fromStdString(words_->GetItem(7))}));
    QCOMPARE(frame->action(Command::Print)->toolTip(), QString::fromStdString(words_->GetItem(831)));
  }

  // Word files of other languages hold 8-bit letters; a menu shows them as the grid does.
  void lettersBeyondAsciiReadAsInTheGrid() {
    words_->StoreItem("Fichier \xE9t\xE9", 5);
    words_->StoreItem("Bilan\tCtrl+B \xB3", 7);
    auto frame = MakeFrame();
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions()) menus << WithoutMnemonic(a->text());
    QCOMPARE(menus.value(0), QString("Fichier ") + QChar(0xE9) + "t" + QChar(0xE9));
    QCOMPARE(menus.value(0), CellText(words_->GetItem(5)));
    QCOMPARE(menus.value(2), CellText(words_->GetItem(7)));
  }

  void clockChangesOnlyWithTheSecond() {
    auto frame = MakeFrame();
    auto* pane = frame->findChild<QLabel*>("clockPane");
    QVERIFY(pane);
    frame->OnTimer();
    QCOMPARE(pane->text(), QString(" 07/03/2024  12:00:00"));
    pane->setText("unchanged");
    frame->OnTimer();  // same second: the text stays
    QCOMPARE(pane->text(), QString("unchanged"));
    clock_ += 1;
    frame->OnTimer();
    QCOMPARE(pane->text(), QString(" 07/03/2024  12:00:01"));
  }

  // A logger database that lost sites: the status bar says so for as long as the list lacks
  // them, and a message says it once when asked, after the start-up, however often asked.
  void damagedDatabaseIsToldOnceInAMessageAndTheStatusBar() {
    test::FlipByte(install_->data + "/loggerdb.000", 20 + 200);
    int boxes = 0;
    QString shown;
    auto closeBoxes = [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        shown = box->text();
        box->reject();
      }
    };
    QTimer closer;
    connect(&closer, &QTimer::timeout, closeBoxes);
    closer.start(10);
    auto frame = MakeFrame();
    frame->show();
    QCOMPARE(frame->siteList().size(), std::size_t{4});
    frame->RebuildSiteList();
    QTest::qWait(50);
    QCOMPARE(boxes, 0);  // nothing before the start-up has settled
    frame->TellSiteListDamage();
    frame->TellSiteListDamage();
    QTRY_COMPARE(boxes, 1);
    QTest::qWait(100);
    QCOMPARE(boxes, 1);
    QCOMPARE(shown, frame->siteListWarning());
    QVERIFY2(shown.contains("entries that could not be read: 1 (1 failing their checksum)"),
             qPrintable(shown));
    QVERIFY(shown.contains(QString::fromStdString(install_->data + "/loggerdb")));
    auto* pane = frame->statusBar()->findChild<QLabel*>("siteListDamage");
    QVERIFY(pane != nullptr);
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->text(), shown);

    // A whole database: no message, nothing in the status bar. The first window goes before
    // the installation and configuration it shows, or its clock would read a configuration
    // that is gone.
    frame.reset();
    cleanup();
    init();
    auto whole = MakeFrame();
    whole->show();
    whole->TellSiteListDamage();
    QTest::qWait(50);
    QCOMPARE(boxes, 1);
    QVERIFY(whole->siteListWarning().isEmpty());
    QVERIFY(!whole->statusBar()->findChild<QLabel*>("siteListDamage")->isVisible());
  }

  void trendReportOpensFromItsFileAndTakesTheReportSettings() {
    // Kept settings reach the next report: thresholds so high that nothing rises, and a share of
    // readings that marks the sites without data of the week.
    ReportSettings kept;
    kept.completenessPercent = 95;
    kept.rise = {7.5, 40};
    SaveReportSettings(kept);
    const std::string path = install_->dir / "trend.rpt";
    {
      auto frame = MakeFrame();
      frame->reportBar()->kindBox()->setCurrentIndex(2);
      frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
      frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
      Choose(frame->siteRangeBar()->firstBox(), "A01");
      Choose(frame->siteRangeBar()->lastBox(), "D01");
      QVERIFY(frame->SaveReportFile(QString::fromStdString(path)));
    }
    auto frame = MakeFrame();
    QCOMPARE(frame->reportBar()->kindBox()->currentIndex(), 0);
    QVERIFY(frame->OpenReportFile(QString::fromStdString(path)));
    QCOMPARE(frame->reportBar()->kindBox()->currentIndex(), 2);
    QCOMPARE(frame->view()->reportOptions().rise.absolute, 7.5);
    QCOMPARE(frame->view()->reportOptions().rise.percent, 40.0);
    QCOMPARE(frame->view()->reportOptions().dateStyle, config_->dateStyle());
    frame->Generate();
    const ReportGrid& grid = frame->view()->grid();
    // Site, seven nights, eight figures; a row for each site from A01 to D01, labels and totals.
    QCOMPARE(grid.columnCount(), 1 + 7 + 8);
    QCOMPARE(grid.rowCount(), 1 + 4 + 2);
    QVERIFY(frame->view()->headerSorts());
    QVERIFY(frame->view()->table()->horizontalHeader()->sectionsClickable());
    int incomplete = 0;
    for (int row = 1; row < grid.rowCount(); ++row) {
      const QModelIndex site = frame->view()->model()->index(row - 1, 0);
      if (frame->view()->model()->MarksOf(site.row()).incomplete) ++incomplete;
      QVERIFY(!frame->view()->model()->MarksOf(site.row()).rising);
    }
    // Two of the four sites have no readings in the week.
    QCOMPARE(incomplete, 2);

    // A change in the dialog is kept and taken by the next report.
    QTimer::singleShot(0, frame.get(), [] {
      auto* dialog = qobject_cast<ReportSettingsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->riseLitresBox()->setValue(0.25);
      dialog->accept();
    });
    frame->EditReportSettings();
    QCOMPARE(LoadReportSettings().rise.absolute, 0.25);
    QCOMPARE(LoadReportSettings().completenessPercent, 95.0);
    QCOMPARE(frame->view()->reportOptions().rise.absolute, 0.25);
    // A period the trend does not take: the refusal is said in the status bar and nothing sorts.
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 3));
    frame->Generate();
    QVERIFY(frame->view()->grid().RowSite(1) == nullptr);
    QVERIFY(!frame->view()->headerSorts());
    QVERIFY2(frame->statusBar()->currentMessage().contains(QLatin1String("62")),
             qPrintable(frame->statusBar()->currentMessage()));
    // The flow summary does not sort by its headers.
    frame->reportBar()->kindBox()->setCurrentIndex(0);
    frame->Generate();
    QVERIFY(!frame->view()->headerSorts());
    QVERIFY(!frame->view()->table()->horizontalHeader()->sectionsClickable());
    QSettings().clear();
  }

  void savedReportConfigurationRestoresTheToolbars() {
    const std::string path = install_->dir / "week.rpt";
    {
      auto frame = MakeFrame();
      frame->reportBar()->kindBox()->setCurrentIndex(1);
      frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 2));
      frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 6));
      Choose(frame->siteRangeBar()->firstBox(), "B01");
      Choose(frame->siteRangeBar()->lastBox(), "C01");
      QVERIFY(frame->SaveReportFile(QString::fromStdString(path)));
    }
    auto frame = MakeFrame();
    QVERIFY(frame->OpenReportFile(QString::fromStdString(path)));
    QCOMPARE(frame->reportBar()->kindBox()->currentIndex(), 1);
    QCOMPARE(frame->reportBar()->startPicker()->date(), QDate(2024, 3, 2));
    QCOMPARE(frame->reportBar()->endPicker()->date(), QDate(2024, 3, 6));
    QCOMPARE(frame->siteRangeBar()->firstBox()->currentText(), QString("B01"));
    QCOMPARE(frame->siteRangeBar()->lastBox()->currentText(), QString("C01"));
    QVERIFY(!frame->OpenReportFile(QString::fromStdString(install_->dir / "missing.rpt")));

    // Opened as the command line opens it: a readable file silently, one that cannot be read
    // with a message naming it.
    QVERIFY(frame->OpenReportFileAndSay(QString::fromStdString(path)));
    test::WriteTextFile(install_->dir / "damaged.rpt", "not a report configuration");
    QString told;
    QTimer::singleShot(0, frame.get(), [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      told = box->text();
      box->accept();
    });
    QVERIFY(!frame->OpenReportFileAndSay(QString::fromStdString(install_->dir / "damaged.rpt")));
    QVERIFY2(told.contains("damaged.rpt"), qPrintable(told));
    // A range naming a site the list lacks is opened, and the window says so.
    const std::string gone = install_->dir / "gone.rpt";
    QVERIFY(WriteReportFile(gone, ReportFileContents{0, {1, 3, 24}, {6, 3, 24}, "A01", "GONE01"}));
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->reject();
      }
    });
    QVERIFY(frame->OpenReportFile(QString::fromStdString(gone)));
    QCOMPARE(shown, SiteNotInListMessage(*words_, QString::fromStdString(gone), "GONE01"));
  }

  void stoppedReportKeepsTheWindowUsable() {
    auto frame = MakeFrame(1);
    frame->show();
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    Choose(frame->siteRangeBar()->firstBox(), "A01");
    Choose(frame->siteRangeBar()->lastBox(), "D01");
    const QString caption = [&] {
      frame->Generate();
      return frame->windowTitle();
    }();
    bool sawProgress = false;
    // Runs inside the report's first progress call, as a user's click on Stop would.
    QTimer::singleShot(0, frame.get(), [&] {
      sawProgress = frame->computing() && frame->stopButton()->isVisible() &&
                    !frame->menuBar()->isEnabled();
      frame->stopButton()->click();
    });
    frame->Generate();
    QVERIFY(sawProgress);
    QVERIFY(!frame->computing());
    QVERIFY(frame->menuBar()->isEnabled());
    QVERIFY(!frame->stopButton()->isVisible());
    QCOMPARE(frame->statusBar()->currentMessage(),
             QString("Report stopped: 1 of 4 sites computed; the report holds only those"));

    // The grid holds the one row computed; the totals count and sum that row alone.
    const ReportGrid& grid = frame->view()->grid();
    QCOMPARE(grid.rowCount(), 1 + 3);
    QCOMPARE(QString::fromStdString(grid.Text(1, 0)), QString("A01"));
    QCOMPARE(QString::fromStdString(grid.Text(3, 0)), QString("1"));
    QCOMPARE(QString::fromStdString(grid.Text(3, 1)), QString("2.000"));
    // The caption, and so the page header of the printout, says so.
    QCOMPARE(frame->windowTitle(), caption + " : stopped after 1 of 4 sites");
    QCOMPARE(frame->caption(), frame->windowTitle());

    // Saving, exporting and printing ask first; "No" leaves it there, "Yes" goes on to the
    // command's own dialog.
    const QString saveQuestion =
        "This report was stopped after 1 of 4 sites and leaves the others out. Save it anyway?";
    const QString printQuestion =
        "This report was stopped after 1 of 4 sites and leaves the others out. Print it anyway?";
    struct Case {
      Command command;
      QString question;
    };
    for (const Case& c : {Case{Command::SaveCsv, saveQuestion},
                          Case{Command::SaveWorkbook, saveQuestion},
                          Case{Command::OpenInSpreadsheet, saveQuestion},
                          Case{Command::Print, printQuestion},
                          Case{Command::PrintPreview, printQuestion}}) {
      test::ModalAnswers answers;
      answers.Arm();
      frame->action(c.command)->trigger();
      QCOMPARE(answers.seen, QStringList{c.question});
    }
    QVERIFY(!std::filesystem::exists(install_->dir / "zqreporttempexport.csv"));
    {
      test::ModalAnswers answers;
      answers.answer = QMessageBox::Yes;
      answers.Arm();
      frame->action(Command::SaveCsv)->trigger();
      QCOMPARE(answers.seen, (QStringList{saveQuestion, "QFileDialog"}));
    }

    // A report left alone clears the note, the caption's ending and the question.
    frame->Generate();
    QCOMPARE(frame->statusBar()->currentMessage(), QString());
    QCOMPARE(frame->windowTitle(), caption);
    QVERIFY(!frame->lastBuild().stopped());
    QVERIFY(frame->ConfirmStoppedReport(CMainFrame::StoppedReportUse::Save));
  }

  void damagedReportConfigurationSaysSoAndKeepsTheToolbars() {
    auto frame = MakeFrame();
    const std::string path = install_->dir / "damaged.rpt";
    QVERIFY(frame->SaveReportFile(QString::fromStdString(path)));
    test::FlipByte(path, 20);
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 3));
    Choose(frame->siteRangeBar()->firstBox(), "C01");
    test::ModalAnswers answers;
    answers.Arm();
    QVERIFY(!frame->OpenReportFileAndSay(QString::fromStdString(path)));
    QCOMPARE(answers.seen.size(), 1);
    QCOMPARE(answers.seen.front(),
             QDir::toNativeSeparators(QString::fromStdString(path)) +
                 " is not a readable report configuration file. The toolbars are left as they were.");
    QCOMPARE(frame->reportBar()->startPicker()->date(), QDate(2024, 3, 3));
    QCOMPARE(frame->siteRangeBar()->firstBox()->currentText(), QString("C01"));
  }

  void viewerAndSpreadsheetThatCannotActSaySo() {
    std::vector<QString> started;
    bool openerAnswers = false;
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 7}; };
    options.openUrl = [&](const QUrl&) { return openerAnswers; };
    options.startProgram = [&](const QString& program, const QStringList&) {
      started.push_back(program);
      return false;
    };
    CMainFrame frame(*words_, *config_, options);
    const ReportSite& site = frame.siteList().entries().front();
    {
      test::ModalAnswers answers;
      answers.Arm();
      frame.LaunchDataViewer(&site);
      const QString viewer = QDir::toNativeSeparators(
          QString::fromStdString(install_->dir / "dalvion.exe"));
      QCOMPARE(answers.seen,
               QStringList{"The data viewer is not installed: " + viewer + " was not found."});
    }
    {
      // Present but failing to start.
      test::WriteTextFile(install_->dir / "dalvion", "#!/bin/sh\n");
      test::ModalAnswers answers;
      answers.Arm();
      frame.LaunchDataViewer(&site);
      QCOMPARE(started.size(), std::size_t{1});
      QCOMPARE(answers.seen.size(), 1);
      QVERIFY2(answers.seen.front().endsWith("could not be started."),
               qPrintable(answers.seen.front()));
    }
    frame.Generate();
    {
      test::ModalAnswers answers;
      answers.Arm();
      frame.OpenInSpreadsheet();
      const QString saved = QDir::toNativeSeparators(
          QString::fromStdString(install_->dir / "zqreporttempexport.csv"));
      QCOMPARE(answers.seen, QStringList{"No program is set up here to open CSV files. "
                                         "The report was saved as " + saved + "."});
      QVERIFY(std::filesystem::exists(install_->dir / "zqreporttempexport.csv"));
    }
    // A program that takes the file: no message (one would block this call).
    openerAnswers = true;
    frame.OpenInSpreadsheet();
  }

  void gridCsvEqualsTheCommandLineReport() {
    auto frame = MakeFrame();
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    Choose(frame->siteRangeBar()->firstBox(), "A01");
    Choose(frame->siteRangeBar()->lastBox(), "D01");
    frame->Generate();
    const std::string saved = install_->dir / "grid.csv";
    QVERIFY(frame->SaveGridCsv(QString::fromStdString(saved)));

    QProcess report;
    report.start(QString(TALLOREX_TOOLS_DIR) + "/report/tallorex-report",
                 {"--install", QString::fromStdString(install_->dir.path()), "--kind", "flow",
                  "--from", "2024-03-01", "--to", "2024-03-07", "--first", "A01", "--last", "D01"});
    QVERIFY(report.waitForFinished(60000));
    QCOMPARE(report.exitCode(), 0);
    const QByteArray cli = report.readAllStandardOutput();
    const std::string file = test::ReadTextFile(saved);
    QCOMPARE(std::string(cli.constData(), static_cast<std::size_t>(cli.size())), file);
    QVERIFY(file.find("A01,2.000,") != std::string::npos);
  }
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
