// The main window: caption and range of Generate, help-bar toggles, menu texts, the clock, the
// first-site refill, report configuration files and the CSV hand-off.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "app/main_frame.h"
#include "app/report_bar.h"
#include "app/site_range_bar.h"
#include "config/config_file_builder.h"
#include "config/password_file.h"
#include "config/system_config.h"
#include "config/word_file.h"
#include "datastore/database_writer.h"
#include "datastore/logger_data_writer.h"
#include "engine/channel_reader.h"
#include "engine/logger_record_writer.h"
#include "exchange/csv_export.h"
#include "exchange/report_file.h"
#include "report/report_grid_model.h"
#include "report/tallorex_view.h"
#include "support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

constexpr std::int64_t kDay = 86400;

// A small installation: word files, configuration, five sites, a week of flow for two of them.
struct Installation {
  test::TempDir dir;
  std::string data;

  Installation() {
    data = dir / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"rprtword.eng", "gnrlword.eng"})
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
        DownloadSetSpec download;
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
  std::unique_ptr<Installation> install_;
  std::unique_ptr<test::ScopedCurrentDirectory> cwd_;
  std::unique_ptr<WordFile> words_;
  std::unique_ptr<SystemConfig> config_;
  std::int64_t clock_ = 0;

  std::unique_ptr<CMainFrame> MakeFrame() {
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 7}; };
    return std::make_unique<CMainFrame>(*words_, *config_, options);
  }

  static void Choose(QComboBox* box, const QString& text) {
    int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
  }

 private slots:
  void init() {
    install_ = std::make_unique<Installation>();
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
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    Choose(frame->siteRangeBar()->firstBox(), "A01");
    Choose(frame->siteRangeBar()->lastBox(), "C01");
    frame->Generate();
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

  void helpTogglesWithAndWithoutABar() {
    auto frame = MakeFrame();
    frame->show();
    QDockWidget* bar = frame->helpBar();
    QVERIFY(bar);
    QVERIFY(frame->helpBarVisible());
    QVERIFY(!bar->isHidden());
    QVERIFY(frame->action(Command::HelpTopics)->isChecked());
    frame->action(Command::HelpTopics)->trigger();
    QVERIFY(!frame->helpBarVisible());
    QVERIFY(bar->isHidden());
    QVERIFY(!frame->action(Command::HelpTopics)->isChecked());
    frame->action(Command::HelpBarToggleButton)->trigger();
    QVERIFY(frame->helpBarVisible());
    QVERIFY(!bar->isHidden());
    QVERIFY(frame->action(Command::HelpTopics)->isChecked());

    // Without a bar the toggles only follow the state.
    frame->SetHelpBar(nullptr);
    QVERIFY(!frame->action(Command::HelpBarToggleButton)->isEnabled());
    frame->action(Command::HelpTopics)->trigger();
    QVERIFY(!frame->helpBarVisible());
    frame->action(Command::Help)->trigger();
    QVERIFY(frame->helpBarVisible());
  }

  void menuTextsComeFromTheWordFiles() {
    auto frame = MakeFrame();
    QCOMPARE(frame->action(Command::OpenReport)->text(),
             QString::fromStdString(words_->GetItemTabbed(791)));
    QVERIFY(frame->action(Command::OpenReport)->text().contains('\t'));
    QCOMPARE(frame->action(Command::SaveReport)->shortcut(), QKeySequence(QKeySequence::Save));
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions()) menus << a->text();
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
    for (QAction* a : frame->menuBar()->actions()) menus << a->text();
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
    QVERIFY2(shown.contains("1 entry could not be read (1 failing their checksum)"),
             qPrintable(shown));
    QVERIFY(shown.contains(QString::fromStdString(install_->data + "/loggerdb")));
    auto* pane = frame->statusBar()->findChild<QLabel*>("siteListDamage");
    QVERIFY(pane != nullptr);
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->text(), shown);

    // A whole database: no message, nothing in the status bar.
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
    QCOMPARE(shown, QString::fromStdString(SiteNotInListMessage(gone, "GONE01")));
  }

  void stoppedReportKeepsTheWindowUsable() {
    auto frame = MakeFrame();
    frame->show();
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    Choose(frame->siteRangeBar()->firstBox(), "A01");
    Choose(frame->siteRangeBar()->lastBox(), "D01");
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
    const QString stopped = QString::fromStdString(words_->GetItem(858)).section('%', 0, 0);
    QVERIFY2(frame->statusBar()->currentMessage().startsWith(stopped),
             qPrintable(frame->statusBar()->currentMessage()));
    // A report left alone clears the note.
    frame->Generate();
    QCOMPARE(frame->statusBar()->currentMessage(), QString());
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
