// The site chart pane: a row's chart on selection and from the site menu, its night average
// against the row's column, flagged positions drawn apart, the trend chart's marks, exports,
// remembered visibility; and the workbook command of the main window.
#include "gui/chart/site_chart.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPrinter>
#include <QSettings>
#include <QTableView>
#include <QToolBar>
#include <QtTest>
#include <filesystem>
#include <regex>

#include "gui/app/date_field.h"
#include "gui/app/main_frame.h"
#include "gui/app/mnemonics.h"
#include "gui/app/report_bar.h"
#include "gui/app/site_range_bar.h"
#include "gui/chart/site_chart_pane.h"
#include "core/config/config_file_builder.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/logger_data_writer.h"
#include "core/engine/channel_reader.h"
#include "core/engine/logger_record_writer.h"
#include "gui/report/report_grid_model.h"
#include "core/report/report_layouts.h"
#include "gui/report/tallorex_view.h"
#include "tests/support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

// At 96 samples a day the readings lie 15 minutes apart, so a day's position times 15 minutes
// gives its time: position 8 is 02:00 and position 40 is 10:00.
constexpr int kSamplesPerDay = 96;
// Positions of the first site's flow channel without readings.
constexpr std::int64_t kFlaggedFirst = 3 * kSamplesPerDay + 40;
// With the first flagged position at 3 * 96 + 40 = 328, the run covers 328 to 351, which is 10:00
// up to 16:00 on 4 March. That is clear of the 02:00 to 04:00 night window, so the gap takes no
// night readings away.
constexpr std::int64_t kFlaggedLength = 24;

// Four sites: A01 with a week of flow, a status run and a last reading; B01 with flow; C01
// without any data; D01 with flow but no last-reading channel.
struct DemoFolder {
  test::TempDir dir;
  // Lies inside the temporary folder; the configuration, the logger database and the download sets
  // must all name this same path, or the report finds sites without readings.
  std::string data;

  // Builds the whole installation on disk: word files, configuration, logger database, then one
  // download set per site and channel. Passing false leaves out tlrxword.eng, which gives an
  // installation that has the other two word files but not the program's own.
  explicit DemoFolder(bool ownWords = true) {
    data = dir / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"rprtword.eng", "gnrlword.eng", "tlrxword.eng"}) {
      if (!ownWords && std::string(f) == "tlrxword.eng") continue;
      std::filesystem::copy_file(std::string(TALLOREX_WORDS_DIR) + "/" + f, dir / f);
    }
    // The configuration goes into the folder's root, not into DATA, because Open makes that root
    // the current directory before it loads the configuration.
    ConfigFileBuilder().DataDirectory(data).DataFileFamilies(3).Write(dir.path());
    std::vector<NewDatabaseRecord> records;
    for (const char* name : {"A01", "B01", "C01", "D01"}) {
      LoggerRecordFields fields;
      fields.name = name;
      fields.referenceFlow = 2.0f;
      fields.propertyCounts = {100, 0, 0};
      fields.nightWindowStart = 2 * 3600;
      fields.nightWindowEnd = 4 * 3600;
      // The channel slots are filled first, since the kinds below are set through them. D01's
      // second channel keeps its default kind; that alone makes it the site without last readings,
      // although samples are written for its channel 2 as well.
      for (auto& channel : fields.channels) channel = LoggerChannelFields{};
      fields.channels[0]->kind = 2;
      if (std::string(name) != "D01") fields.channels[1]->kind = 1;
      NewDatabaseRecord record;
      record.key = name;
      record.payload = BuildLoggerRecord(fields, LoggerRecordDefaults{});
      records.push_back(record);
    }
    DatabaseWriter(data, "loggerdb").Create({}, records);
    ReportContext context;
    context.dataDirectory = data;
    // C01 is left out here but is in the database, so it gets a report row without values.
    for (const char* name : {"A01", "B01", "D01"}) {
      for (int channel : {1, 2}) {
        DownloadSetPlan set;
        set.directory = SiteDataPath(context, name);
        set.channel = channel;
        set.firstTime = MakeDate(2024, 3, 1);
        set.dataTypeCode = 33;
        // The value depends on channel, time of day and site, and repeats daily. A01's channel 1
        // starts each day at 10 + 1.5 = 11.5 and ends it at 11.5 + 95 / 32 = 14.46875; B01 lies 1
        // higher and D01 3 higher. A row or channel mixed up with another therefore shows in the
        // figures.
        for (int i = 0; i < 7 * kSamplesPerDay; ++i)
          set.samples.push_back(channel * 10 + 1.5 + (i % kSamplesPerDay) / 32.0 +
                                 (name[0] - 'A'));
        // The flagged run goes into A01's flow alone, which leaves B01 as the unflagged
        // counterpart with the same period and the same number of readings.
        if (std::string(name) == "A01" && channel == 1)
          set.statusRuns.push_back({kFlaggedFirst, kFlaggedLength});
        WriteDownloadSet(set);
      }
    }
  }
};

}  // namespace

// Each test runs on a fresh installation: init opens it, cleanup takes it down, and the frames are
// locals of the tests, so they are gone before the words and the configuration they were built
// with.
class SiteChartTest : public QObject {
  Q_OBJECT

 private:
  // The order of these four matters: members are destroyed in reverse, so the configuration and
  // words go first, then the current directory is given up, and the folder itself goes last.
  std::unique_ptr<DemoFolder> install_;
  std::unique_ptr<test::ScopedCurrentDirectory> cwd_;
  std::unique_ptr<WordFile> words_;
  std::unique_ptr<SystemConfig> config_;

  // Can run a second time within a test to replace the installation made by init. The old
  // current-directory guard is dropped first, because assigning install_ destroys the old folder.
  void Open(bool ownWords = true) {
    cwd_.reset();
    install_ = std::make_unique<DemoFolder>(ownWords);
    cwd_ = std::make_unique<test::ScopedCurrentDirectory>(install_->dir.path());
    words_ = std::make_unique<WordFile>();
    words_->LoadWordFiles(kTallorexWordSets);
    SystemConfig::Options options;
    // The clock stands at noon on 8 March 2024, the day after the last reading, so results don't
    // depend on the day the tests run.
    options.clock = [] { return MakeDate(2024, 3, 8) + 12 * 3600; };
    // A fixed sample date keeps the machine's own date format out of the tests; 30 can't be a
    // month, so the sample reads one way only, day first.
    options.dateSample = [] { return std::string("30/10/2011"); };
    config_ = std::make_unique<SystemConfig>(options);
    config_->Load(*words_);
  }

  // Gives a shown main window with a flow report over all four sites for 1 to 7 March, both days
  // included. The tests build on this state: a grid with a heading row, the site rows and a last
  // row without a site.
  std::unique_ptr<CMainFrame> GeneratedFrame() {
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 7}; };
    auto frame = std::make_unique<CMainFrame>(*words_, *config_, options);
    frame->show();
    // The window is on screen before the user generates a report.
    QCoreApplication::processEvents();
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    // The last entry of the upper box extends the range to the last site; without it D01 might be
    // missing from the grid.
    QComboBox* last = frame->siteRangeBar()->lastBox();
    last->setCurrentIndex(last->count() - 1);
    frame->Generate();
    return frame;
  }

  // Finds a site's grid row by name, or -1 if it has none. The search starts at 1 because row 0
  // holds the headings, and rows that belong to no site give a null RowSite, which has to be
  // tested before its name is read.
  static int RowOf(CMainFrame& frame, const char* site) {
    const ReportGrid& grid = frame.view()->grid();
    for (int row = 1; row < grid.rowCount(); ++row)
      if (grid.RowSite(row) && grid.RowSite(row)->name == site) return row;
    return -1;
  }

  // Selects a row as a user's click would. Grid rows and table rows are numbered differently, so
  // the grid row goes through ModelRow first; passing it straight to index() could select a
  // neighbouring row.
  static void Select(CMainFrame& frame, int gridRow) {
    CTallorexView* view = frame.view();
    view->table()->setCurrentIndex(view->model()->index(view->model()->ModelRow(gridRow), 1));
  }

  // Fetches an expected text by its item number from the loaded word files, so the tests compare
  // with the installed words instead of repeating them.
  QString Item(int item) const { return QString::fromLatin1(words_->GetItem(item).c_str()); }

 private slots:
  // QSettings without arguments takes its location from the organization name; a name of its own
  // keeps the tests out of the settings of a real installation.
  void initTestCase() {
    QCoreApplication::setOrganizationName("tallorex-tests");
  }

  // The remembered visibility is removed before a frame is built, since the frame reads it to show
  // or hide the pane. A value left by an aborted run would otherwise make the pane start visible.
  void init() {
    QSettings().remove(SiteChartPane::kVisibleKey);
    Open();
  }

  // Takes things down in the order opposite to Open: the current directory is left before its
  // folder goes. The visibility setting is removed again so that nothing of the run stays behind.
  void cleanup() {
    config_.reset();
    words_.reset();
    cwd_.reset();
    install_.reset();
    QSettings().remove(SiteChartPane::kVisibleKey);
  }

  // Walks the pane through its life: hidden at first, opened from the site menu, following the
  // selection while visible, idle while hidden, and reading the period of a newly generated
  // report.
  void siteMenuShowsTheChartAndSelectionFollows() {
    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    QVERIFY(pane->isHidden());
    QCOMPARE(frame->dockWidgetArea(pane), Qt::BottomDockWidgetArea);

    const int a = RowOf(*frame, "A01");
    std::unique_ptr<QMenu> menu = frame->view()->SiteMenu(a);
    QCOMPARE(menu->actions().size(), 3);
    QCOMPARE(menu->actions()[2]->text(), QStringLiteral("%1: A01...").arg(Item(840)));
    menu->actions()[2]->trigger();
    QVERIFY(!pane->isHidden());
    QVERIFY(pane->chart()->data() != nullptr);
    // Compares pointers, not names: the chart data refers to the very site object of the grid's
    // row.
    QCOMPARE(pane->chart()->data()->site, frame->view()->grid().RowSite(a));

    Select(*frame, RowOf(*frame, "B01"));
    QCOMPARE(pane->chart()->data()->site->name, std::string("B01"));
    // The labels and totals rows have no site: the last chart stays.
    Select(*frame, frame->view()->grid().rowCount() - 1);
    QCOMPARE(pane->chart()->data()->site->name, std::string("B01"));

    // Hidden, the pane reads nothing when the selection moves.
    pane->toggleViewAction()->trigger();
    QVERIFY(pane->isHidden());
    Select(*frame, RowOf(*frame, "D01"));
    QCOMPARE(pane->chart()->data()->site->name, std::string("B01"));
    // Shown again, it charts the current row.
    pane->toggleViewAction()->trigger();
    QCOMPARE(pane->chart()->data()->site->name, std::string("D01"));

    // A new report over other days: the chart reads that period.
    frame->reportBar()->startPicker()->setDate(QDate(2024, 3, 4));
    frame->Generate();
    Select(*frame, RowOf(*frame, "A01"));
    QCOMPARE(pane->chart()->data()->periodStart, MakeDate(2024, 3, 4));
    // The period's end is exclusive: the last chosen day is 7 March, so it ends at midnight on 8
    // March.
    QCOMPARE(pane->chart()->data()->periodEnd, MakeDate(2024, 3, 8));
  }

  // The chart computes its averages apart from the grid, so both are compared as formatted report
  // numbers, at the precision a user sees. Column 1 holds the reference flow, column 2 the period
  // average and column 5 the night average.
  void nightAverageIsTheRowsColumnFive() {
    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    const ReportGrid& grid = frame->view()->grid();
    int charted = 0;
    for (const char* name : {"A01", "B01", "C01", "D01"}) {
      const int row = RowOf(*frame, name);
      QVERIFY(row > 0);
      pane->ShowSite(grid.RowSite(row));
      const SiteChartData* data = pane->chart()->data();
      QVERIFY(data != nullptr);
      QCOMPARE(FormatReportNumber(data->referenceFlow), grid.Text(row, 1));
      // Taken for C01: where the grid prints its mark for no value, the chart must have neither
      // data nor a night average, and must not show 0.
      if (grid.Text(row, 5) == kNoValue) {
        QVERIFY(!data->hasData());
        QVERIFY(!data->nightAverage);
        continue;
      }
      ++charted;
      QVERIFY(data->nightAverage.has_value());
      QCOMPARE(FormatReportNumber(*data->nightAverage), grid.Text(row, 5));
      QCOMPARE(FormatReportNumber(*data->periodAverage), grid.Text(row, 2));
      QCOMPARE(data->lastReadings[0].empty(), std::string(name) == "D01");
    }
    // Guards the loop itself: if every site took the branch without values, the comparisons would
    // be skipped and the test would still pass. A01, B01 and D01 must have been compared.
    QCOMPARE(charted, 3);
  }

  // Checks the drawn image instead of the chart's data. Positions are turned into pixel columns
  // through the chart's own layout, and the columns are then searched for the colour of the
  // readings or of the band.
  void flaggedPositionsAreDrawnApart() {
    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    pane->ShowSite(frame->view()->grid().RowSite(RowOf(*frame, "A01")));
    CSiteChart* chart = pane->chart();
    const ChannelSeries& flow = chart->data()->flow;
    QCOMPARE(flow.count(), std::size_t(7 * kSamplesPerDay));
    for (std::int64_t i = kFlaggedFirst; i < kFlaggedFirst + kFlaggedLength; ++i)
      QVERIFY(flow.flags[i] != 0);

    const QSize size(1400, 600);
    // The image has two pixels per layout unit, 2800 by 1200 here, so each layout coordinate is
    // multiplied by the ratio before it addresses a pixel. The layout must be taken for the same
    // size as the image.
    const double ratio = 2;
    const QImage image = chart->RenderImage(size, ratio);
    const SiteChartLayout layout = chart->Layout(QSizeF(size));
    auto column = [&](std::int64_t position) {
      return static_cast<int>(layout.XOf(SampleTime(flow, position)) * ratio);
    };
    // Searches one pixel column for an exact colour; a pixel blended with its background doesn't
    // count. Two pixels at the top and bottom are left out to keep clear of the plot's edges.
    auto holds = [&](int x, const QColor& colour) {
      for (int y = int(layout.plot.top() * ratio) + 2; y < int(layout.plot.bottom() * ratio) - 2;
           ++y)
        if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
      return false;
    };
    // The readings' line crosses the columns of readings and none of the flagged stretch,
    // which is banded instead.
    const int flagged = column(kFlaggedFirst + kFlaggedLength / 2);
    QVERIFY(!holds(flagged, chart_colours::kReadings));
    const QColor band = image.pixelColor(flagged, int(layout.plot.top() * ratio) + 3);
    // The band must be visibly darker than white and close to grey, hence red and blue less than
    // 12 apart; its exact shade is left open.
    QVERIFY2(band.red() < 245 && std::abs(band.red() - band.blue()) < 12, qPrintable(band.name()));
    // Checks position 10 near the start, then 318 and 362, ten readings to either side of the run,
    // so that the line must stop for the run and go on after it.
    for (std::int64_t position :
         {std::int64_t{10}, kFlaggedFirst - 10, kFlaggedFirst + kFlaggedLength + 10})
      QVERIFY2(holds(column(position), chart_colours::kReadings),
               qPrintable(QString::number(position)));
    // A site without flagged positions has no band anywhere.
    pane->ShowSite(frame->view()->grid().RowSite(RowOf(*frame, "B01")));
    const QImage plain = chart->RenderImage(size, ratio);
    // The pixel found for A01 can be used again, because B01's chart has the same size, period and
    // number of readings.
    QVERIFY(plain.pixelColor(flagged, int(layout.plot.top() * ratio) + 3) == QColor(Qt::white));
  }

  // In a night flow trend report the chart of a row is the trend chart of that row's figures.
  void trendReportChartsTheRowsNights() {
    // The frame starts with the flow summary, so the trend report has to be chosen and generated
    // first. From then on ShowSite fills the chart's trend and leaves its flow data null; the two
    // exclude each other.
    auto frame = GeneratedFrame();
    QComboBox* kind = frame->reportBar()->kindBox();
    kind->setCurrentIndex(kind->findData(static_cast<int>(ReportKind::NightTrend)));
    frame->Generate();
    SiteChartPane* pane = frame->siteChart();
    const ReportGrid& grid = frame->view()->grid();
    for (const char* name : {"A01", "B01", "C01", "D01"}) {
      const int row = RowOf(*frame, name);
      QVERIFY2(row > 0, name);
      pane->ShowSite(grid.RowSite(row));
      QVERIFY(pane->chart()->data() == nullptr);
      const TrendChartData* trend = pane->chart()->trend();
      QVERIFY(trend != nullptr);
      QCOMPARE(trend->site, grid.RowSite(row));
      QCOMPARE(trend->firstNight, MakeDate(2024, 3, 1));
      QCOMPARE(trend->nightly, grid.Notes(row).nightly);
      const bool values = std::string(name) != "C01";
      QCOMPARE(trend->hasValues(), values);
      // Holds for C01 too: a night without a value still counts as a night, so the chart spans the
      // full week.
      QCOMPARE(trend->nights(), std::size_t{7});
      if (!values) continue;
      // The baseline is the row's own column, and its nights are those the columns head.
      const int baselineColumn = grid.Notes(row).firstNightColumn + 7;
      QCOMPARE(QString::fromStdString(grid.Text(0, baselineColumn)), Item(952));
      QVERIFY(trend->baseline.has_value());
      QCOMPARE(FormatReportNumber(*trend->baseline), grid.Text(row, baselineColumn));
      // Index 6 is the seventh and last night, 7 March; if its label agrees with the heading, the
      // chart's nights and the grid's columns are not shifted against each other.
      QCOMPARE(QString::fromStdString(trend->NightLabel(6, config_->dateStyle())),
               QString::fromStdString(grid.Text(0, grid.Notes(row).firstNightColumn + 6)));
      QVERIFY(frame->action(Command::SaveChartPng)->isEnabled());
    }
    // Moving the selection charts the newly chosen row the same way.
    Select(*frame, RowOf(*frame, "B01"));
    QCOMPARE(pane->chart()->trend()->site->name, std::string("B01"));
    // Back to the flow summary: the flow chart again.
    kind->setCurrentIndex(kind->findData(static_cast<int>(ReportKind::FlowSummary)));
    frame->Generate();
    Select(*frame, RowOf(*frame, "A01"));
    QVERIFY(pane->chart()->trend() == nullptr);
    QVERIFY(pane->chart()->data() != nullptr);
  }

  void exportsWritePngAndOnePagePdf() {
    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    pane->ShowSite(frame->view()->grid().RowSite(RowOf(*frame, "A01")));
    const std::string png = install_->dir / "chart.png";
    const std::string pdf = install_->dir / "chart.pdf";
    QVERIFY(pane->SavePng(QString::fromStdString(png)));
    QVERIFY(pane->SavePdf(QString::fromStdString(pdf)));
    QImage image(QString::fromStdString(png));
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 800 && image.height() >= 400);
    const std::string bytes = test::ReadTextFile(pdf);
    QVERIFY(bytes.starts_with("%PDF"));
    // Counts page objects in the raw PDF. The character after Page must not be an s, since /Type
    // /Pages marks the page tree and would add one to the count.
    const std::regex page(R"(/Type\s*/Page[^s])");
    const auto pages = std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page),
                                     std::sregex_iterator());
    QCOMPARE(pages, 1);
    // The printed chart is headed like the report's pages.
    QPrinter printer(QPrinter::HighResolution);
    // Printing into a PDF file lets the test run on a machine without a printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(install_->dir / "print.pdf"));
    QCOMPARE(pane->chart()->Render(printer, frame->caption()), 1);
  }

  void exportsAreOffUntilASiteIsCharted() {
    const std::vector<Command> exports{Command::SaveChartPng, Command::SaveChartPdf,
                                       Command::PrintChart};
    // Gives the enabled states in the order of the list above, so one comparison covers all three
    // commands.
    auto enabled = [&](CMainFrame& frame) {
      std::vector<bool> states;
      for (Command c : exports) states.push_back(frame.action(c)->isEnabled());
      return states;
    };
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 7}; };
    // A window that has not generated a report: there is no chart yet, so the three commands must
    // start disabled.
    CMainFrame before(*words_, *config_, options);
    QCOMPARE(enabled(before), std::vector<bool>(3, false));

    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    pane->show();
    pane->ShowSite(frame->view()->grid().RowSite(RowOf(*frame, "A01")));
    QCOMPARE(enabled(*frame), std::vector<bool>(3, true));
    // A new report with no row selected shows "select a site row" again: nothing to save.
    frame->view()->table()->setCurrentIndex(QModelIndex());
    frame->Generate();
    QVERIFY(pane->chart()->data() == nullptr);
    QCOMPARE(enabled(*frame), std::vector<bool>(3, false));
  }

  // Every save of the window, failing, names the file and the reason in the word set's words.
  void failedSavesNameTheFileAndTheCause() {
    auto frame = GeneratedFrame();
    SiteChartPane* pane = frame->siteChart();
    pane->ShowSite(frame->view()->grid().RowSite(RowOf(*frame, "A01")));
    // A folder bearing the name of the output file: the path exists but can't be opened as a file.
    // The second path fails earlier, because its parent folder is absent.
    const std::string folder = install_->dir / "a-folder.out";
    std::filesystem::create_directory(folder);
    const std::string missing = install_->dir / "no-such-folder/file.out";
    const std::vector<std::pair<QString, std::function<bool(const QString&)>>> saves = {
        {"csv", [&](const QString& p) { return frame->SaveGridCsv(p); }},
        {"workbook", [&](const QString& p) { return frame->SaveGridWorkbook(p); }},
        {"rpt", [&](const QString& p) { return frame->SaveReportFile(p); }},
        {"png", [&](const QString& p) { return pane->SavePng(p); }},
        {"pdf", [&](const QString& p) { return pane->SavePdf(p); }},
    };
    for (const auto& [what, save] : saves) {
      // The reasons' items: "no such folder", "is a folder".
      for (const auto& [path, reason] : {std::pair{missing, 873}, std::pair{folder, 874}}) {
        QString shown;
        // Queued before the save because the save doesn't return while its message box is open.
        // The box's own event loop runs the timer, which reads the text and closes the box;
        // without it the test would hang here.
        QTimer::singleShot(0, [&] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
          }
        });
        const QString file = QString::fromStdString(path);
        QVERIFY2(!save(file), qPrintable(what));
        QCOMPARE(shown, QStringLiteral("Cannot write '%1': %2.")
                            .arg(file, QString::fromStdString(words_->GetItem(reason))));
      }
    }
    // The chart itself hands the failure on with its file and cause.
    const Status png = pane->chart()->SavePng(QString::fromStdString(missing));
    QVERIFY(!png);
    QVERIFY(png.failure().path == missing);
    QVERIFY(png.failure().cause != 0);
    // A failed save must leave no traces: nothing written into the folder, and the missing parent
    // folder not created along the way.
    QVERIFY(std::filesystem::is_empty(folder));
    QVERIFY(!std::filesystem::exists(install_->dir / "no-such-folder"));
  }

  // Three windows in turn share the stored setting. The inner scopes destroy each window before
  // the next is built, which also shows that closing a window with a visible pane doesn't store it
  // as hidden.
  void visibilityIsRemembered() {
    {
      auto frame = GeneratedFrame();
      QVERIFY(frame->siteChart()->isHidden());
      // ShowSite opens the hidden pane by itself, and the setting is written at once, not when the
      // window closes.
      frame->siteChart()->ShowSite(frame->view()->grid().RowSite(1));
      QCOMPARE(QSettings().value(SiteChartPane::kVisibleKey).toBool(), true);
    }
    {
      auto frame = GeneratedFrame();
      QVERIFY(!frame->siteChart()->isHidden());
      // Shown before any row is chosen, the pane says what to do.
      QCOMPARE(frame->siteChart()->chart()->message(), Item(854));
      frame->siteChart()->toggleViewAction()->trigger();
      QCOMPARE(QSettings().value(SiteChartPane::kVisibleKey).toBool(), false);
    }
    auto frame = GeneratedFrame();
    QVERIFY(frame->siteChart()->isHidden());
  }

  void commandsInMenuAndToolbarWithTheirOwnWords() {
    auto frame = GeneratedFrame();
    QAction* workbook = frame->action(Command::SaveWorkbook);
    QVERIFY(workbook != nullptr);
    QCOMPARE(WithoutMnemonic(workbook->text()), Item(833));
    QCOMPARE(workbook->toolTip(), Item(834));
    auto* toolbar = frame->findChild<QToolBar*>("mainToolBar");
    QVERIFY(toolbar->actions().contains(workbook));
    // The export menu is the second on the menu bar, index 1; adding a menu in front of it would
    // need a new index here.
    QMenu* exportMenu = frame->menuBar()->actions()[1]->menu();
    const QList<QAction*> entries = exportMenu->actions();
    const int csv = int(entries.indexOf(frame->action(Command::SaveCsv)));
    // The workbook command must come directly after the CSV command. value() gives null past the
    // end of the list, so a CSV command in last place fails the comparison and doesn't read out of
    // range.
    QCOMPARE(entries.value(csv + 1), workbook);
    for (Command c :
         {Command::SiteChart, Command::SaveChartPng, Command::SaveChartPdf, Command::PrintChart})
      QVERIFY(entries.contains(frame->action(c)));
    QCOMPARE(WithoutMnemonic(frame->action(Command::SiteChart)->text()), Item(838));

    // Saved from the window: the grid's workbook.
    const QString path = QString::fromStdString(install_->dir / "report.xlsx");
    QVERIFY(frame->SaveGridWorkbook(path));
    // An .xlsx workbook is a ZIP archive, and those begin with the letters PK.
    QVERIFY(test::ReadTextFile(path.toStdString()).starts_with("PK"));
  }

  // 62 nights of a trend row: a leak from night 40 with missing nights before and inside it,
  // or a burst on the last night.
  static RowNotes TrendNotes(bool leak) {
    RowNotes notes;
    for (std::size_t k = 0; k < 62; ++k) notes.nightly.push_back(1.2 + 0.05 * double(k % 3));
    if (leak) {
      for (std::size_t k = 40; k < 62; ++k) notes.nightly[k] = 2.6 + 0.05 * double(k % 2);
      for (std::size_t k : {10, 11, 12, 50}) notes.nightly[k].reset();
    } else {
      notes.nightly[61] = 3.0;
    }
    notes.trend = AnalyseTrend(notes.nightly, RiseThresholds{});
    notes.firstNightColumn = 1;
    return notes;
  }

  // Uses a chart without window or report, so the nights can be chosen freely. It draws a leak,
  // then a burst, then a row without nights, and looks for each mark's colour at the nights'
  // positions.
  void trendChartMarksItsNights() {
    const SiteChartTexts texts = SiteChartTexts::From(*words_);
    CSiteChart chart(texts, config_->dateStyle());
    chart.setFont(QFont(chart.font().family(), 9));
    ReportSite site;
    site.name = "Z17";
    const std::int64_t first = MakeDate(2024, 1, 1);
    const QSize size(1200, 480);
    const double ratio = 2;
    // Searches three pixel columns around x, because a night's position rarely falls on a whole
    // pixel and a small dot could be missed by one column.
    auto holds = [&](const QImage& image, const SiteChartLayout& layout, double x,
                     const QColor& colour, double below = 0) {
      const int column = int(x * ratio);
      for (int y = int(layout.plot.top() * ratio) + 2; y < int(layout.plot.bottom() * ratio) - 2;
           ++y)
        for (int dx = -1; dx <= 1; ++dx)
          if (y > int(below * ratio) && image.pixelColor(column + dx, y).rgb() == colour.rgb())
            return true;
      return false;
    };

    chart.SetTrend(TrendChart(TrendNotes(true), &site, first));
    QVERIFY(chart.data() == nullptr);
    QVERIFY(chart.trend() != nullptr);
    // Refers to data inside the chart, so it is read only before the next SetTrend replaces that
    // data.
    const TrendChartData& leak = *chart.trend();
    QCOMPARE(leak.risingSince, std::optional<std::size_t>(40));
    QVERIFY(!leak.watchSince);
    const QImage leakImage = chart.RenderImage(size, ratio);
    SiteChartLayout layout = chart.Layout(QSizeF(size));
    QCOMPARE(layout.timeStart, first);
    // The axis ends one whole day after the start of the last night: nights 0 to 61 take up 62
    // days.
    QCOMPARE(layout.timeEnd, first + 62 * kSecondsPerDay);
    // Nights before the onset in the readings' colour, from it on in the risen colour.
    QVERIFY(holds(leakImage, layout, layout.NightX(5), chart_colours::kReadings));
    QVERIFY(!holds(leakImage, layout, layout.NightX(5), chart_colours::kRisen));
    QVERIFY(holds(leakImage, layout, layout.NightX(45), chart_colours::kRisen));
    QVERIFY(!holds(leakImage, layout, layout.NightX(45), chart_colours::kReadings));
    // A night without a value is a banded gap: no point there, none at 0 either.
    for (std::size_t gap : {std::size_t{11}, std::size_t{50}}) {
      QVERIFY(!holds(leakImage, layout, layout.NightX(gap), chart_colours::kReadings));
      QVERIFY(!holds(leakImage, layout, layout.NightX(gap), chart_colours::kRisen));
      QVERIFY(leakImage.pixelColor(int(layout.NightX(gap) * ratio),
                                   int(layout.plot.top() * ratio) + 3) != QColor(Qt::white));
    }
    // The band lies between the baseline and the level of a rise, and nowhere else.
    const double bandMiddle = (layout.FlowY(*leak.baseline) + layout.FlowY(*leak.bandTop)) / 2;
    const QColor inBand =
        leakImage.pixelColor(int(layout.NightX(25) * ratio) + 9, int(bandMiddle * ratio));
    QVERIFY2(inBand != QColor(Qt::white) && inBand.red() > inBand.blue() + 40,
             qPrintable(inBand.name()));
    // Layout heights grow downwards, so subtracting 8 gives a point above the band, where the
    // background must be plain white.
    const double aboveBand = layout.FlowY(*leak.bandTop) - 8;
    QCOMPARE(leakImage.pixelColor(int(layout.NightX(25) * ratio) + 9, int(aboveBand * ratio)),
             QColor(Qt::white));
    QVERIFY(!holds(leakImage, layout, layout.NightX(61), chart_colours::kWatch));

    chart.SetTrend(TrendChart(TrendNotes(false), &site, first));
    const TrendChartData& burst = *chart.trend();
    // One high night at the end is not enough for a rise: it is marked as watched from night 61,
    // and risingSince stays empty.
    QCOMPARE(burst.watchSince, std::optional<std::size_t>(61));
    QVERIFY(!burst.risingSince);
    const QImage burstImage = chart.RenderImage(size, ratio);
    layout = chart.Layout(QSizeF(size));
    QVERIFY(holds(burstImage, layout, layout.NightX(61), chart_colours::kWatch));
    QVERIFY(!holds(burstImage, layout, layout.NightX(30), chart_colours::kWatch));
    QVERIFY(!holds(burstImage, layout, layout.NightX(61), chart_colours::kRisen));

    // In the smallest pane the 62 nights still get their dots, and only dates that fit.
    const QSize small = chart.minimumSizeHint();
    const QImage smallImage = chart.RenderImage(small, 1);
    const SiteChartLayout smallLayout = chart.Layout(QSizeF(small));
    // Wider than 62 units, so each night has more than one pixel column of its own even at the
    // smallest size.
    QVERIFY(smallLayout.plot.width() > 62);
    int dots = 0;
    // Samples nights 0, 10, 20 up to 60, seven in all, and the break counts each night once. The
    // chart still holds the burst row, which has no missing nights; the leak row would lack a dot
    // at night 10.
    for (std::size_t night = 0; night < 62; night += 10)
      for (int y = int(smallLayout.plot.top()); y < int(smallLayout.plot.bottom()); ++y)
        if (smallImage.pixelColor(int(smallLayout.NightX(night)), y).rgb() ==
            chart_colours::kReadings.rgb()) {
          ++dots;
          break;
        }
    QCOMPARE(dots, 7);

    // Exports as for the flow chart.
    const QString png = QString::fromStdString(install_->dir / "trend.png");
    QVERIFY(chart.SavePng(png));
    QVERIFY(!QImage(png).isNull());
    const QString pdf = QString::fromStdString(install_->dir / "trend.pdf");
    QVERIFY(chart.SavePdf(pdf, QStringLiteral("Night flow trend")));
    QVERIFY(test::ReadTextFile(pdf.toStdString()).starts_with("%PDF"));

    // A row without a night value says so instead of drawing an empty axis.
    chart.SetTrend(TrendChart(RowNotes{}, &site, first));
    QVERIFY(chart.trend() != nullptr && !chart.trend()->hasValues());
    const QImage empty = chart.RenderImage(size, ratio);
    layout = chart.Layout(QSizeF(size));
    QVERIFY(!holds(empty, layout, layout.NightX(0), chart_colours::kReadings));
  }

  // Opens a second installation in place of the one from init, without the program's own word
  // file. Commands whose words are missing show five asterisks, and the window must still come up
  // and generate its report.
  void aSuiteInstallationWithoutTheOwnWordsShowsPlaceholders() {
    Open(false);
    auto frame = GeneratedFrame();
    QCOMPARE(frame->action(Command::SaveWorkbook)->text(), QStringLiteral("*****"));
    QCOMPARE(frame->action(Command::SiteChart)->text(), QStringLiteral("*****"));
    // The report's own words are there all the same.
    QCOMPARE(WithoutMnemonic(frame->action(Command::SaveCsv)->text()).section('\t', 0, 0),
             Item(796));
  }
};

// The test class is declared in a .cpp file, so the code moc generates for it has to be included
// at the end, after the class.
QTEST_MAIN(SiteChartTest)
#include "site_chart_test.moc"
