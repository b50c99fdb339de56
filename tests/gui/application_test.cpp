// Start-up of the whole program: the installation folder, the command-line logon, the rights
// check, the stored logon path, the note on unreadable settings and the database check.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>

#include "gui/app/application.h"
#include "gui/app/installation_choice.h"
#include "gui/app/main_frame.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/engine/site_list.h"
#include "tests/gui/modal_answers.h"
#include "tests/support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;
namespace fs = std::filesystem;

namespace {

// Closes the next modal box and remembers its text.
struct ModalCloser {
  // Stays empty when the closed window was a dialog other than a message box; seen is set for
  // either kind.
  QString text;
  bool seen = false;
  // Has to be called before the call that opens the box, because that call blocks; the timer then
  // fires inside the box's own event loop. As long as no modal window is up it arms itself again
  // every 50 ms. The timer holds a pointer to this object, which must therefore live until the
  // timer has fired.
  void Arm() {
    QTimer::singleShot(50, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        seen = true;
        if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
        w->close();
        // A dialog can ignore the close event; reject ends its event loop in that case too.
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
      } else {
        Arm();
      }
    });
  }
};

// Sorted because a directory iterator gives no fixed order, and the tests compare the names with
// an exact list.
std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the demo tool as a separate process, with a fixed seed so that each test starts from the
// same arguments. A check that fails here marks the test as failed but returns only from this
// helper, so the caller carries on.
void MakeDemo(const std::string& dir, bool logon) {
  QStringList args{QString::fromStdString(dir), "--sites", "4", "--days", "5", "--seed", "3"};
  if (logon) args << "--logon";
  QProcess demo;
  demo.start(QString(TALLOREX_TOOLS_DIR) + "/demo/tallorex-make-demo", args);
  QVERIFY(demo.waitForFinished(60000));
  QCOMPARE(demo.exitCode(), 0);
}

// Loads a configuration of its own, so the answer is what has been stored and not what a running
// program holds in memory.
std::string StoredLogonPath(const WordFile& words) {
  SystemConfig config;
  config.Load(words);
  return config.Record().logonPath();
}

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<test::ScopedCurrentDirectory> cwd_;

 private slots:
  // Qt Test calls this before each test function, so each one gets a fresh installation and may
  // damage it. WordFile and SystemConfig are given no folder here; the current directory is set
  // before they load.
  void init() {
    dir_ = std::make_unique<test::TempDir>();
    MakeDemo(dir_->path(), true);
    cwd_ = std::make_unique<test::ScopedCurrentDirectory>(dir_->path());
    // The logon form starts with the logon path last used; store the installation's.
    WordFile words;
    words.LoadWordFiles(kTallorexWordSets);
    SystemConfig config;
    config.Load(words);
    QVERIFY(config.StoreLogonPath(dir_->path()));
  }
  void cleanup() {
    // The current directory is given back first, so that the process no longer stands in the
    // folder when that is deleted.
    cwd_.reset();
    dir_.reset();
    // The settings live outside the temporary folder. A remembered installation left there would
    // carry over into the next test and change what a start in an empty folder does.
    QSettings().remove(kInstallationFolderKey);
  }

  // Not run as a test although it stands among the private slots, since Qt Test runs only those
  // that return void. The folder, if given, goes ahead of the user name and password.
  std::vector<std::string> Logon(std::optional<std::string> folder = std::nullopt) {
    std::vector<std::string> arguments{"tallorex"};
    if (folder) arguments.push_back(*folder);
    arguments.push_back("username=engineer");
    arguments.push_back("password=Night-Flow-7");
    return arguments;
  }

  void installationArgumentIsTheFirstPlainArgument() {
    using Arguments = std::vector<std::string>;
    // Passed over are the first entry, name=value pairs, options with dashes, empty strings and
    // .rpt files in either letter case. The first argument left is taken, so "net" wins over
    // "other".
    const std::vector<std::pair<Arguments, std::optional<std::string>>> cases = {
        {{"tallorex"}, std::nullopt},
        {{}, std::nullopt},
        {{"tallorex", "username=a", "password=b"}, std::nullopt},
        {{"tallorex", "username=a", "/srv/net", "password=b"}, "/srv/net"},
        {{"tallorex", "--x", "", "net", "other"}, "net"},
        // A report configuration is opened in the installation, never taken for it.
        {{"tallorex", "/srv/week.rpt"}, std::nullopt},
        {{"tallorex", "WEEK.RPT", "/srv/net"}, "/srv/net"},
        // The program's own name is never the folder.
        {{"net"}, std::nullopt},
    };
    for (const auto& [arguments, folder] : cases) QCOMPARE(InstallationArgument(arguments), folder);
  }

  void outsideAnInstallationSaysSoAndQuitLeavesNothing() {
    test::TempDir empty;
    // Leaves the installation that init entered. Being declared after the folder, it is undone
    // before the folder is removed.
    test::ScopedCurrentDirectory cwd(empty.path());
    test::ModalAnswers answers;
    answers.click = "quit";
    // Armed ahead of InitInstance, which does not return while its question is open.
    answers.Arm();
    {
      // The inner block destroys the program before the checks, so anything it wrote while
      // shutting down would be found as well.
      CTallorexApp app(CTallorexApp::Options{Logon()});
      QVERIFY(!app.InitInstance());
      QVERIFY(app.mainFrame() == nullptr);
    }
    QCOMPARE(answers.seen.size(), 1);
    const QString& text = answers.seen.front();
    QVERIFY2(text.contains(QString::fromStdString(empty.path())), qPrintable(text));
    QVERIFY(text.contains("\"zentar.cfg\"") && text.contains("\"rprtword.eng\""));
    // The offer of a demo belongs to an empty folder; the next test shows that one stray file is
    // enough to withhold it.
    QVERIFY(text.contains("a demo installation can be made"));
    QVERIFY(FolderEntries(empty.path()).empty());
    QVERIFY(!QSettings().contains(kInstallationFolderKey));
  }

  void chosenInstallationFolderIsUsedAndRememberedForTheNextStart() {
    test::TempDir other;
    test::WriteTextFile(other / "notes.txt", "not an installation");
    test::ScopedCurrentDirectory cwd(other.path());
    QStringList offeredFrom;
    InstallationChoiceOptions choice;
    // Takes the place of the folder dialog: it notes the folder the choice starts from and answers
    // with the installation made by init.
    choice.chooseFolder = [&](const QString& from) {
      offeredFrom << from;
      return QString::fromStdString(dir_->path());
    };
    test::ModalAnswers answers;
    answers.click = "chooseFolder";
    answers.Arm();
    {
      CTallorexApp app(CTallorexApp::Options{Logon()}, choice);
      QVERIFY(app.InitInstance());
      QVERIFY(!app.mainFrame()->siteList().empty());
      // A successful start makes the installation the current directory of the process, which is
      // why the second start below has to go back first.
      QCOMPARE(fs::current_path().string(), dir_->path());
    }
    QCOMPARE(answers.seen.size(), 1);
    // A folder that is not empty gets no offer of a demo.
    QVERIFY(!answers.seen.front().contains("demo"));
    QCOMPARE(offeredFrom, QStringList{QString::fromStdString(other.path())});
    QCOMPARE(QSettings().value(kInstallationFolderKey).toString(),
             QString::fromStdString(dir_->path()));
    // The folder the program was started from is left as it was.
    QCOMPARE(FolderEntries(other.path()), std::vector<std::string>{"notes.txt"});

    // The next start outside an installation goes to the remembered one without a word.
    fs::current_path(other.path());
    answers.seen.clear();
    answers.click = "quit";
    {
      CTallorexApp app(CTallorexApp::Options{Logon()});
      QVERIFY(app.InitInstance());
      QCOMPARE(fs::current_path().string(), dir_->path());
    }
    // An empty list means that no question was asked on this start.
    QCOMPARE(answers.seen, QStringList{});
  }

  void folderOnTheCommandLineNamesTheInstallation() {
    test::TempDir empty;
    test::ScopedCurrentDirectory cwd(empty.path());
    {
      // The current directory is empty and nothing is remembered yet, so the installation can be
      // found only through the argument.
      CTallorexApp app(CTallorexApp::Options{Logon(dir_->path())});
      QVERIFY(app.InitInstance());
      QCOMPARE(fs::current_path().string(), dir_->path());
    }
    QVERIFY(FolderEntries(empty.path()).empty());
    // Named, a folder that is no installation is told as well, even with a remembered one.
    QSettings().setValue(kInstallationFolderKey, QString::fromStdString(dir_->path()));
    // The start above moved the process into the installation; from there the folder would be
    // found without the argument being tested.
    fs::current_path(empty.path());
    test::ModalAnswers answers;
    answers.click = "quit";
    answers.Arm();
    {
      CTallorexApp app(CTallorexApp::Options{Logon(empty / "missing")});
      QVERIFY(!app.InitInstance());
    }
    QCOMPARE(answers.seen.size(), 1);
    QVERIFY(answers.seen.front().contains(QString::fromStdString(empty / "missing") +
                                          "\ndoes not exist."));
    // A folder that was named but does not exist is reported and not created.
    QVERIFY(!fs::exists(empty / "missing"));
  }

  void demoInstallationMadeInAnEmptyFolder() {
    test::TempDir empty;
    test::ScopedCurrentDirectory cwd(empty.path());
    test::ModalAnswers answers;
    answers.click = "makeDemo";
    answers.Arm();
    {
      // No user name or password is passed, unlike in the other starts.
      CTallorexApp app(CTallorexApp::Options{std::vector<std::string>{"tallorex"}});
      // The demo asks nobody to log on; whether the start-up form is let run out or closed by
      // the answers above is no matter here.
      app.InitInstance();
    }
    // Only the first question is pinned down, because further windows may be answered after the
    // demo is made.
    QVERIFY(!answers.seen.isEmpty());
    QVERIFY(answers.seen.front().contains("demo"));
    QVERIFY(fs::exists(empty / "zentar.cfg"));
    QVERIFY(fs::exists(empty / "rprtword.eng"));
    QCOMPARE(QSettings().value(kInstallationFolderKey).toString(),
             QString::fromStdString(empty.path()));
  }

  void unreadableSettingsAreToldOnceAndTheStatusBarShowsTheDataFolder() {
    // One damaged file with the message box and the status bar note it must lead to.
    struct Case {
      const char* name;
      const char* file;
      bool truncate;  // else one byte flipped (a failed checksum)
      QString message;
      QString note;
    };
    const std::string cfg = dir_->path() + "/zentar.cfg";
    const std::string tlrx = dir_->path() + "/tlrxword.eng";
    const std::string defaultData = dir_->path() + "/DATA";
    const std::vector<Case> cases = {
        {"configuration cut short", "zentar.cfg", true,
         QString("The configuration file %1 cannot be read. The program goes on with the default "
                 "settings; the data folder they give is %2.")
             .arg(QString::fromStdString(cfg), QString::fromStdString(defaultData)),
         "default settings in use, zentar.cfg cannot be read"},
        {"configuration failing its checksum", "zentar.cfg", false,
         QString("The configuration file %1 cannot be read. The program goes on with the default "
                 "settings; the data folder they give is %2.")
             .arg(QString::fromStdString(cfg), QString::fromStdString(defaultData)),
         "default settings in use, zentar.cfg cannot be read"},
        {"own word file failing its check", "tlrxword.eng", false,
         QString("The word file %1 cannot be read (it is damaged or cut short). The texts it "
                 "should give are shown as *****.")
             .arg(QString::fromStdString(tlrx)),
         "default settings in use, tlrxword.eng cannot be read"},
    };
    // The whole files are kept in memory and written back at the start of each round, so that
    // exactly one file is damaged at a time.
    const std::vector<std::uint8_t> cfgBytes = test::ReadFile(cfg);
    const std::vector<std::uint8_t> tlrxBytes = test::ReadFile(tlrx);
    for (const Case& c : cases) {
      test::WriteFile(cfg, cfgBytes);
      test::WriteFile(tlrx, tlrxBytes);
      const std::string path = dir_->path() + "/" + c.file;
      if (c.truncate) {
        test::Truncate(path, test::ReadFile(path).size() / 2);
      } else {
        // The length stays the same and one byte changes, so only a check of the content can
        // notice the damage.
        test::FlipByte(path, 40);
      }
      test::ModalAnswers answers;
      answers.Arm();
      CTallorexApp app(CTallorexApp::Options{Logon()});
      QVERIFY2(app.InitInstance(), c.name);
      // Comparing the whole list also proves that the message came once and that nothing else was
      // asked.
      QCOMPARE(answers.seen, QStringList{c.message});
      // With zentar.cfg unreadable the default DATA folder must be shown. A damaged word file
      // leaves the configuration readable, so the folder it names still applies.
      const QString data =
          QString::fromStdString(std::string(c.file) == "zentar.cfg" ? defaultData
                                                                    : app.config().DataDirectory());
      QCOMPARE(app.mainFrame()->dataFolderPane()->text(),
               QString("Data folder: %1 (%2)").arg(data, c.note));
    }
    // Whole files: no message, and the folder of the data in use.
    test::WriteFile(cfg, cfgBytes);
    test::WriteFile(tlrx, tlrxBytes);
    test::ModalAnswers answers;
    answers.Arm();
    CTallorexApp app(CTallorexApp::Options{Logon()});
    QVERIFY(app.InitInstance());
    QCOMPARE(answers.seen, QStringList{});
    QCOMPARE(app.mainFrame()->dataFolderPane()->text(),
             "Data folder: " + QString::fromStdString(app.config().DataDirectory()));
  }

  void allowedUserOnTheCommandLineStartsTheProgram() {
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=engineer", "password=Night-Flow-7"}});
    QVERIFY(app.InitInstance());
    QVERIFY(app.mainFrame() && app.mainFrame()->isVisible());
    QVERIFY(!app.mainFrame()->siteList().empty());
    // init stored this same path, so the check shows that a start by command line leaves the
    // installation's folder as the logon path.
    QCOMPARE(StoredLogonPath(app.words()), dir_->path());
  }

  void userWithoutTheRightGetsTheMessageAndTheProgramEnds() {
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=surveyor", "password=Field-Kit-3"}});
    ModalCloser closer;
    closer.Arm();
    QVERIFY(!app.InitInstance());
    QVERIFY(closer.seen);
    // The expected text is looked up in the program's own words, so the test does not depend on
    // the wording.
    QCOMPARE(closer.text, QString::fromStdString(app.words().GetItem(747)));
  }

  void unsupportedDatabaseVersionOffersTheLocationDialogAndCancelEnds() {
    // A version 3.20 database in the data directory.
    DatabaseHeaderFields header;
    header.version = 3.20f;
    // Create returns 0 on success. The user is one who may start the program, so the start gets
    // past the logon and as far as the database check.
    QVERIFY(DatabaseWriter(dir_->path() + "/DATA", "loggerdb").Create(header, {}) == 0);
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=engineer", "password=Night-Flow-7"}});
    ModalCloser closer;
    closer.Arm();
    QVERIFY(!app.InitInstance());
    // Only the appearance of a modal window is checked, since text is filled for message boxes
    // alone. ModalCloser rejects the dialog, which counts as Cancel.
    QVERIFY(closer.seen);
  }
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
