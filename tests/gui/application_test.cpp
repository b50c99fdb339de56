// Start-up of the whole program: the command-line logon, the rights check, the stored logon path
// and the database check.
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "app/application.h"
#include "app/main_frame.h"
#include "config/system_config.h"
#include "config/word_file.h"
#include "datastore/database_writer.h"
#include "engine/site_list.h"
#include "support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

// Closes the next modal box and remembers its text.
struct ModalCloser {
  QString text;
  bool seen = false;
  void Arm() {
    QTimer::singleShot(50, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        seen = true;
        if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
        w->close();
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
      } else {
        Arm();
      }
    });
  }
};

void MakeDemo(const std::string& dir, bool logon) {
  QStringList args{QString::fromStdString(dir), "--sites", "4", "--days", "5", "--seed", "3"};
  if (logon) args << "--logon";
  QProcess demo;
  demo.start(QString(TALLOREX_TOOLS_DIR) + "/demo/tallorex-make-demo", args);
  QVERIFY(demo.waitForFinished(60000));
  QCOMPARE(demo.exitCode(), 0);
}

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
    cwd_.reset();
    dir_.reset();
  }

  void allowedUserOnTheCommandLineStartsTheProgram() {
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=engineer", "password=Night-Flow-7"}});
    QVERIFY(app.InitInstance());
    QVERIFY(app.mainFrame() && app.mainFrame()->isVisible());
    QVERIFY(!app.mainFrame()->siteList().empty());
    QCOMPARE(StoredLogonPath(app.words()), dir_->path());
  }

  void userWithoutTheRightGetsTheMessageAndTheProgramEnds() {
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=surveyor", "password=Field-Kit-3"}});
    ModalCloser closer;
    closer.Arm();
    QVERIFY(!app.InitInstance());
    QVERIFY(closer.seen);
    QCOMPARE(closer.text, QString::fromStdString(app.words().GetItem(747)));
  }

  void unsupportedDatabaseVersionOffersTheLocationDialogAndCancelEnds() {
    // A version 3.20 database in the data directory.
    DatabaseHeaderFields header;
    header.version = 3.20f;
    QVERIFY(DatabaseWriter(dir_->path() + "/DATA", "loggerdb").Create(header, {}) == 0);
    CTallorexApp app(CTallorexApp::Options{
        std::vector<std::string>{"tallorex", "username=engineer", "password=Night-Flow-7"}});
    ModalCloser closer;
    closer.Arm();
    QVERIFY(!app.InitInstance());
    QVERIFY(closer.seen);
  }
};

QTEST_MAIN(ApplicationTest)
#include "application_test.moc"
