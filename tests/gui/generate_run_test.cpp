// Generate on a file server: the window goes on handling its events while the report's files
// are read, the status bar says where the time goes, and the report is the one a local disk
// gives.
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "core/exchange/csv_export.h"
#include "core/installation/installation.h"
#include "gui/app/date_field.h"
#include "gui/app/main_frame.h"
#include "gui/app/report_bar.h"
#include "gui/app/site_range_bar.h"
#include "gui/report/tallorex_view.h"
#include "tests/support/test_support.h"
#include "tools/demo/demo_installation.h"

using namespace tallorex;
using namespace tallorex::gui;

class GenerateRunTest : public QObject {
  Q_OBJECT

 private:
  // What the window did while one Generate ran: timer ticks and the times between them, and
  // every status text shown.
  struct Watched {
    int ticks = 0;
    QList<qint64> gapsMs;
    qint64 reportMs = 0;
    QStringList texts;
    std::string csv;
  };

  static Watched GenerateWatched(CMainFrame& frame) {
    Watched watched;
    QElapsedTimer sinceTick;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!frame.computing()) return;
      if (watched.ticks++ > 0) watched.gapsMs << sinceTick.elapsed();
      sinceTick.start();
      const QString text = frame.statusBar()->currentMessage();
      if (!text.isEmpty() && !watched.texts.contains(text)) watched.texts << text;
    });
    timer.start();
    QElapsedTimer report;
    report.start();
    frame.Generate();
    watched.reportMs = report.elapsed();
    watched.csv = RenderCsv(frame.view()->grid());
    return watched;
  }

 private slots:
  void theWindowAnswersWhileAFileServerIsRead() {
    test::TempDir dir;
    demo::DemoOptions demo;
    demo.directory = dir / "install";
    demo.sites = 10;
    demo.days = 30;
    demo.endDate = MakeDate(2024, 3, 31);
    demo.wordsDirectory = TALLOREX_WORDS_DIR;
    demo.jobs = 2;
    QCOMPARE(demo::MakeDemoInstallation(demo).status, demo::DemoStatus::kWritten);
    test::ScopedCurrentDirectory cwd(dir.path());
    FileAccess files;
    auto opened = Installation::Open(files, {demo.directory});
    QVERIFY(opened);
    // Every open, listing, read and close waits 15 ms, as a slow file server's would: a row's
    // thirty-odd operations take half a second.
    files.SetLatency(15000);
    CMainFrame::Options options;
    options.today = [] { return CalendarDate{2024, 3, 31}; };
    options.reportThreads = 4;
    options.slowReportSeconds = 0;
    CMainFrame frame(**opened, options);
    frame.show();
    frame.reportBar()->startPicker()->setDate(QDate(2024, 3, 20));
    frame.reportBar()->endPicker()->setDate(QDate(2024, 3, 26));
    QComboBox* last = frame.siteRangeBar()->lastBox();
    last->setCurrentIndex(last->count() - 1);
    emit last->activated(last->count() - 1);

    const Watched server = GenerateWatched(frame);
    QVERIFY(!frame.lastBuild().stopped());
    QCOMPARE(frame.lastBuild().sitesSelected, std::size_t{10});
    // The window's thread handled its events throughout its own rows, which read their files
    // for far longer than 200 ms, and while it waited at the end for the rows still under way
    // on the other threads.
    QVERIFY2(server.reportMs > 500, qPrintable(QString::number(server.reportMs)));
    QList<qint64> gaps = server.gapsMs;
    std::sort(gaps.begin(), gaps.end());
    QVERIFY(gaps.size() >= 5);
    QVERIFY2(gaps.last() < 200, qPrintable(QString::number(gaps.last())));
    const QRegularExpression reading(
        "^Reading from the file server: \\d+ of 10 sites \\(Esc stops\\)$");
    QVERIFY2(server.texts.indexOf(reading) >= 0, qPrintable(server.texts.join(" | ")));
    QCOMPARE(frame.statusBar()->currentMessage(), QString());

    // Stopped while it reads: the status bar says the sites under way are being finished,
    // and the window still handles its events meanwhile.
    QTimer stopper;
    stopper.setInterval(5);
    QString textAtStop;  // what the status bar says the moment the report is stopped
    QObject::connect(&stopper, &QTimer::timeout, [&] {
      if (frame.computing() && frame.statusBar()->currentMessage().startsWith("Reading")) {
        frame.StopReport();
        textAtStop = frame.statusBar()->currentMessage();
      }
    });
    stopper.start();
    const Watched stopped = GenerateWatched(frame);
    stopper.stop();
    QVERIFY(frame.lastBuild().stopped() ||
            frame.lastBuild().sitesComputed == frame.lastBuild().sitesSelected);
    const QRegularExpression stopping("^Stopping: finishing the sites under way, \\d+ of 10 computed$");
    QVERIFY2(stopped.texts.indexOf(stopping) >= 0, qPrintable(stopped.texts.join(" | ")));
    QVERIFY2(stopping.match(textAtStop).hasMatch(), qPrintable(textAtStop));
    QList<qint64> stoppedGaps = stopped.gapsMs;
    std::sort(stoppedGaps.begin(), stoppedGaps.end());
    QVERIFY(!stoppedGaps.isEmpty());
    QVERIFY2(stoppedGaps.last() < 200, qPrintable(QString::number(stoppedGaps.last())));

    // On the local disk: the same report, said to be computed (on the four threads asked for,
    // once a judgement could be made).
    files.SetLatency(0);
    const Watched local = GenerateWatched(frame);
    QCOMPARE(local.csv, server.csv);
    const QRegularExpression computing(
        "^Computing (the report|\\(processors in use: 4\\)): \\d+ of 10 sites \\(Esc stops\\)$");
    for (const QString& text : local.texts)
      QVERIFY2(computing.match(text).hasMatch(), qPrintable(text));
  }
};

QTEST_MAIN(GenerateRunTest)
#include "generate_run_test.moc"
