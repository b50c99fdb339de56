// Tests of the file dialogs' remembered folders and suggested names, and of the desktop
// program's own command line.
#include "gui/ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include "gui/app/command_line.h"
#include "tests/support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

// Checks how the file dialogs pick their start folder and suggested name, and how the program's
// own arguments are read. The folder tests share state through QSettings, which is emptied before
// each test, so what one test remembers cannot reach the next. A test that opens a real dialog
// must queue its answer first, because asking for a file name blocks until the dialog closes. The
// queued answer then runs inside the dialog's own event loop, writes what it saw to the caller's
// strings and closes it.
class FileDialogsTest : public QObject {
  Q_OBJECT

  // Answers the next modal file dialog: notes the name it suggests and the folder it shows,
  // then chooses `file` (empty: cancels).
  void AnswerNextDialog(const QString& file, QString* suggested, QString* folder) {
    // The pointers are captured by value and written later, so the strings they point to must live
    // until the dialog has closed.
    QTimer::singleShot(0, this, [=, this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // The timer may fire before the dialog is up. It then queues itself again and goes on doing
      // so until a modal file dialog is active.
      if (!dialog) {
        AnswerNextDialog(file, suggested, folder);
        return;
      }
      // "fileNameEdit" is the object name inside Qt's own file dialog. Where there is no such
      // field, the caller's string keeps its old value.
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) *suggested = edit->text();
      *folder = dialog->directory().absolutePath();
      if (file.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(file);
        // QFileDialog declares accept() protected. Through the QDialog base the public virtual is
        // called, which still runs QFileDialog's override.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
  }

 private slots:
  // QtTest runs init before each test function, so every folder starts out as not remembered.
  void init() { QSettings().clear(); }

  void suggestedNamesCarryKindAndPeriod() {
    const SuiteTime from = MakeDate(2026, 12, 1), to = MakeDate(2026, 12, 7);
    struct Case {
      std::optional<ReportKind> kind;
      const char* suffix;
      const char* name;
    };
    // An empty suffix adds no dot either, and without a report kind the period is dropped too,
    // leaving the plain "report".
    const Case cases[] = {
        {ReportKind::FlowSummary, "csv", "flow-summary_2026-12-01_2026-12-07.csv"},
        {ReportKind::DailyBalance, "xlsx", "daily-balance_2026-12-01_2026-12-07.xlsx"},
        {ReportKind::FlowSummary, "", "flow-summary_2026-12-01_2026-12-07"},
        {ReportKind::NightTrend, "rpt", "night-flow-trend_2026-12-01_2026-12-07.rpt"},
        {std::nullopt, "rpt", "report.rpt"},
    };
    for (const Case& c : cases)
      QCOMPARE(SuggestedFileName(c.kind, from, to, c.suffix), QString(c.name));
    // Site names may hold what file names do not take well.
    QCOMPARE(SuggestedChartFileName("ZN/01 \xe9", from, to, "png"),
             QString("flow-chart_ZN_01___2026-12-01_2026-12-07.png"));
    // In the name above, the slash, the space and the \xe9 each became one underscore; the
    // separator before the date makes the third in a row. An empty site leaves out its part
    // together with its separator.
    QCOMPARE(SuggestedChartFileName("", from, to, "pdf"),
             QString("flow-chart_2026-12-01_2026-12-07.pdf"));
    // The earlier calls pass no kind and get "flow-chart"; the night trend changes the prefix to
    // "trend-chart".
    QCOMPARE(SuggestedChartFileName("Z1", from, to, "png", ReportKind::NightTrend),
             QString("trend-chart_Z1_2026-12-01_2026-12-07.png"));
  }

  void eachDialogKeepsItsOwnFolder() {
    test::TempDir csv, chart;
    QCOMPARE(LastFolder(FileDialogKind::kSaveCsv), QString());
    QCOMPARE(DialogStartPath(FileDialogKind::kSaveCsv, "a.csv"), QString("a.csv"));
    // A file's path is passed but only its folder is kept. The file itself need not exist.
    RememberFolder(FileDialogKind::kSaveCsv, QString::fromStdString(csv / "a.csv"));
    RememberFolder(FileDialogKind::kSaveChartPdf, QString::fromStdString(chart / "b.pdf"));
    QCOMPARE(LastFolder(FileDialogKind::kSaveCsv), QString::fromStdString(csv.path()));
    QCOMPARE(LastFolder(FileDialogKind::kSaveChartPdf), QString::fromStdString(chart.path()));
    // Two other kinds have a folder by now, yet this one is still empty: nothing is shared between
    // kinds.
    QCOMPARE(LastFolder(FileDialogKind::kSaveWorkbook), QString());
    QCOMPARE(DialogStartPath(FileDialogKind::kSaveCsv, "x.csv"),
             QString::fromStdString(csv / "x.csv"));
    // An empty name gives the bare folder, with no separator at its end.
    QCOMPARE(DialogStartPath(FileDialogKind::kSaveCsv, ""), QString::fromStdString(csv.path()));
    QCOMPARE(QSettings().value(LastFolderKey(FileDialogKind::kSaveCsv)).toString(),
             QString::fromStdString(csv.path()));
  }

  void aFolderThatIsGoneIsForgotten() {
    QString gone;
    {
      // The inner block ends the folder's life while its setting stays behind, which is the state
      // the checks after it need.
      test::TempDir dir;
      gone = QString::fromStdString(dir.path());
      RememberFolder(FileDialogKind::kOpenReport, gone + "/x.rpt");
      QCOMPARE(LastFolder(FileDialogKind::kOpenReport), gone);
    }
    // The setting still names the folder, so its existence has to be checked when it is read, not
    // only when it is stored.
    QCOMPARE(LastFolder(FileDialogKind::kOpenReport), QString());
    QCOMPARE(DialogStartPath(FileDialogKind::kOpenReport, "y.rpt"), QString("y.rpt"));
  }

  void aDialogStartsWithTheSuggestionAndKeepsTheChosenFolder() {
    test::TempDir first, second;
    // Makes `first` the start folder, so that the later change to `second` can only come from the
    // choice in the dialog.
    RememberFolder(FileDialogKind::kSaveWorkbook, QString::fromStdString(first / "old.xlsx"));
    const FileDialogRequest request{FileDialogKind::kSaveWorkbook, "Save", "Workbooks (*.xlsx)",
                                    "xlsx", "flow-summary_2026-12-01_2026-12-07.xlsx", true};
    QString suggested, folder;
    AnswerNextDialog(QString::fromStdString(second / "chosen.xlsx"), &suggested, &folder);
    QCOMPARE(AskFileName(nullptr, request), QString::fromStdString(second / "chosen.xlsx"));
    QCOMPARE(suggested, QString("flow-summary_2026-12-01_2026-12-07.xlsx"));
    // Canonical paths are compared because a temporary folder may be reached through a symbolic
    // link and so be spelled in two ways.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QString::fromStdString(first.path())).canonicalPath());
    QCOMPARE(LastFolder(FileDialogKind::kSaveWorkbook), QString::fromStdString(second.path()));

    // A cancelled dialog chooses nothing and keeps the folder it had.
    AnswerNextDialog(QString(), &suggested, &folder);
    QCOMPARE(AskFileName(nullptr, request), QString());
    QCOMPARE(QDir(folder).canonicalPath(), QDir(QString::fromStdString(second.path())).canonicalPath());
    QCOMPARE(LastFolder(FileDialogKind::kSaveWorkbook), QString::fromStdString(second.path()));
  }

  void commandLineNamesAReportToOpen() {
    struct Case {
      std::vector<std::string> args;
      bool help;
      bool version;
      std::string report;
    };
    // Relative names are resolved against "/inst", so "../other/WEEK.RPT" becomes
    // "/other/WEEK.RPT". The suffix counts in either case, and of two reports the first is taken.
    const Case cases[] = {
        {{}, false, false, ""},
        {{"--help"}, true, false, ""},
        {{"-h"}, true, false, ""},
        {{"--version", "username=a", "password=b"}, false, true, ""},
        {{"week.rpt"}, false, false, "/inst/week.rpt"},
        {{"../other/WEEK.RPT", "username=a"}, false, false, "/other/WEEK.RPT"},
        {{"/abs/a.rpt", "/abs/b.rpt"}, false, false, "/abs/a.rpt"},
        // Not a report: an option of Qt's, the logon, a bare suffix, a folder.
        {{"-platform", "offscreen", "password=x.rpt", ".rpt", "/inst"}, false, false, ""},
    };
    for (const Case& c : cases) {
      const ProgramCommandLine line = ParseProgramCommandLine(c.args, "/inst");
      QCOMPARE(line.help, c.help);
      QCOMPARE(line.version, c.version);
      QCOMPARE(QString::fromStdString(line.reportFile), QString::fromStdString(c.report));
      QCOMPARE(line.latencyMs, 0);
      QVERIFY(line.error.empty());
    }
    // A simulated file server's latency: a whole number of milliseconds up to a second.
    const struct {
      const char* argument;
      int latencyMs;
      bool taken;
    } latencies[] = {
        {"--latency=15", 15, true},   {"--latency=0", 0, true},     {"--latency=1000", 1000, true},
        {"--latency=1001", 0, false}, {"--latency=-1", 0, false},   {"--latency=", 0, false},
        {"--latency=5ms", 0, false},  {"--latency=1.5", 0, false},
    };
    for (const auto& l : latencies) {
      // The folder argument in front shows that the option is found behind other arguments. A
      // refused value leaves 0, just as "--latency=0" does, so only the error text tells the two
      // apart.
      const ProgramCommandLine line = ParseProgramCommandLine({"/inst", l.argument}, "/inst");
      QCOMPARE(line.latencyMs, l.latencyMs);
      QVERIFY2(line.error.empty() == l.taken, l.argument);
    }
  }
};

// Makes the QApplication that the dialogs need. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"
