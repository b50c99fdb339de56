// Passwords never leave the logon: whole start-ups of the program, good and failing logons, with
// file errors among them, checked for the passwords on the standard outputs, in Qt's messages,
// in every text the program shows and in the files the run wrote, the error log first.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/application.h"
#include "core/config/password_file.h"
#include "core/config/password_format.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/platform/file_system.h"
#include "tests/support/test_support.h"
#include "gui/ui/startup_dialog.h"

namespace tallorex::gui {
namespace {

namespace fs = std::filesystem;

// The demo installation's users (tallorex-make-demo --logon): engineer may run the program,
// surveyor may not.
constexpr const char* kEngineerPassword = "Night-Flow-7";
constexpr const char* kSurveyorPassword = "Field-Kit-3";
constexpr const char* kErrorLogName = "FileErrors.txt";

void MakeDemo(const std::string& dir) {
  QProcess demo;
  demo.start(
      QString(TALLOREX_TOOLS_DIR) + "/demo/tallorex-make-demo",
      {QString::fromStdString(dir), "--sites", "2", "--days", "3", "--seed", "5", "--logon"});
  QVERIFY(demo.waitForFinished(60000));
  QCOMPARE(demo.exitCode(), 0);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

// The password as the password file stores it.
std::string Scrambled(const std::string& password) {
  std::array<std::uint8_t, password_layout::kPasswordWidth> field{};
  std::copy_n(password.begin(), std::min(password.size(), password_layout::kMaxPasswordLength),
              field.begin());
  ScramblePassword(field);
  return std::string(reinterpret_cast<const char*>(field.data()), password.size());
}

// Everything written to file descriptors 1 and 2 while it lives, whichever way it was written.
class OutputCapture {
 public:
  explicit OutputCapture(std::string path) : path_(std::move(path)) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    if (fd_ < 0 || savedOut_ < 0 || savedErr_ < 0 || ::dup2(fd_, 1) < 0 || ::dup2(fd_, 2) < 0)
      failed_ = true;
  }
  ~OutputCapture() { Stop(); }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Restores the descriptors; the text written meanwhile.
  std::string Stop() {
    if (!stopped_) {
      stopped_ = true;
      std::cout.flush();
      std::cerr.flush();
      std::fflush(stdout);
      std::fflush(stderr);
      if (savedOut_ >= 0) ::dup2(savedOut_, 1);
      if (savedErr_ >= 0) ::dup2(savedErr_, 2);
      for (int fd : {savedOut_, savedErr_, fd_})
        if (fd >= 0) ::close(fd);
    }
    return test::ReadTextFile(path_);
  }
  bool failed() const { return failed_; }

 private:
  std::string path_;
  int fd_ = -1;
  int savedOut_ = -1;
  int savedErr_ = -1;
  bool failed_ = false;
  bool stopped_ = false;
};

// Qt's messages while it lives, kept instead of printed.
class QtMessageCapture {
 public:
  QtMessageCapture() { previous_ = qInstallMessageHandler(&QtMessageCapture::Handle); }
  ~QtMessageCapture() { Stop(); }
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  QStringList Stop() {
    if (previous_) {
      qInstallMessageHandler(previous_);
      previous_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }

 private:
  static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(mutex_);
    messages_ << message;
    if (context.function) messages_ << QString::fromUtf8(context.function);
  }

  QtMessageHandler previous_ = nullptr;
  static inline std::mutex mutex_;
  static inline QStringList messages_;
};

void AddText(QStringList& texts, const QString& text) {
  if (!text.isEmpty()) texts << text;
}

// Every text a widget of the program holds for showing: titles, tips, labels, buttons, the shown
// text of edits, message boxes, status bars, actions.
void HarvestShownTexts(QStringList& texts) {
  for (QWidget* w : QApplication::allWidgets()) {
    AddText(texts, w->windowTitle());
    AddText(texts, w->toolTip());
    AddText(texts, w->statusTip());
    AddText(texts, w->whatsThis());
    AddText(texts, w->accessibleName());
    AddText(texts, w->accessibleDescription());
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      AddText(texts, box->text());
      AddText(texts, box->informativeText());
      AddText(texts, box->detailedText());
    }
    if (auto* label = qobject_cast<QLabel*>(w)) AddText(texts, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) AddText(texts, button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      AddText(texts, edit->displayText());
      AddText(texts, edit->placeholderText());
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) AddText(texts, edit->toPlainText());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) AddText(texts, edit->toPlainText());
    if (auto* bar = qobject_cast<QStatusBar*>(w)) AddText(texts, bar->currentMessage());
    if (auto* group = qobject_cast<QGroupBox*>(w)) AddText(texts, group->title());
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) AddText(texts, combo->itemText(i));
    for (QAction* action : w->actions()) {
      AddText(texts, action->text());
      AddText(texts, action->toolTip());
      AddText(texts, action->statusTip());
    }
  }
}

// Plays the user during a start-up: types the logon into the form when asked to, keeps the
// texts of every box and dialog that comes up and closes them. Boxes and forms have timers of
// their own, as a box runs inside the form's OK.
class StartupUser {
 public:
  struct Typing {
    QString name;
    QString password;
    std::optional<QString> logonPath;  // none: the one the form starts with
  };

  explicit StartupUser(std::optional<Typing> typing) : typing_(std::move(typing)) {
    clock_.start();
    QObject::connect(&boxTimer_, &QTimer::timeout, [this] { OnBoxTick(); });
    QObject::connect(&formTimer_, &QTimer::timeout, [this] { OnFormTick(); });
    boxTimer_.start(5);
    formTimer_.start(5);
  }

  const QStringList& texts() const { return texts_; }
  void HarvestNow() { HarvestShownTexts(texts_); }
  int boxesShown() const { return boxes_; }
  bool typed() const { return typed_; }
  bool gaveUp() const { return gaveUp_; }

 private:
  void OnBoxTick() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    ++boxes_;
    HarvestShownTexts(texts_);
    box->accept();
  }

  void OnFormTick() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog == nullptr || qobject_cast<QMessageBox*>(modal) != nullptr) return;
    auto* form = qobject_cast<StartupDialog*>(dialog);
    if (form != nullptr && typing_ && !typed_) {
      typed_ = true;
      QTest::keyClicks(form->nameEdit(), typing_->name);
      QTest::keyClicks(form->passwordEdit(), typing_->password);
      if (typing_->logonPath) form->pathEdit()->setText(*typing_->logonPath);
      QTest::mouseClick(form->okButton(), Qt::LeftButton);
      return;
    }
    // A form still open after the logon (or a dialog a failed start-up brings): what it shows
    // now is what the user sees.
    HarvestShownTexts(texts_);
    if (clock_.elapsed() > 20000) gaveUp_ = true;
    dialog->reject();
  }

  std::optional<Typing> typing_;
  QTimer boxTimer_;
  QTimer formTimer_;
  QElapsedTimer clock_;
  QStringList texts_;
  int boxes_ = 0;
  bool typed_ = false;
  bool gaveUp_ = false;
};

// A failed open of one file of the installation, by name, with the retries' pauses skipped.
std::unique_ptr<platform::ScopedFileSystemHooks> FailOpensOf(std::string fileName) {
  platform::FileSystemHooks hooks;
  hooks.beforeOpen = [fileName = Lower(std::move(fileName))](const std::string& path, unsigned) {
    return Lower(fs::path(path).filename().string()) == fileName ? platform::kCauseAccessDenied : 0;
  };
  hooks.pause = [](int) {};
  return std::make_unique<platform::ScopedFileSystemHooks>(std::move(hooks));
}

std::unique_ptr<platform::ScopedFileSystemHooks> NoPauses() {
  platform::FileSystemHooks hooks;
  hooks.pause = [](int) {};
  return std::make_unique<platform::ScopedFileSystemHooks>(std::move(hooks));
}

// Contents of every regular file under `dir`.
std::map<std::string, std::string> FilesUnder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().string()] = test::ReadTextFile(entry.path());
  return files;
}

enum class Damage {
  kNone,
  kPasswordFileSignature,  // the signature of the installation's password file broken
  kPasswordFileUnopenable,
  kPasswordFileFolder,  // "odd/zentar.pwd" a folder
  kConfigurationUnopenable,
  kProfileUnopenable,  // this program's rights profiles
};

struct LogonRun {
  const char* name;
  std::vector<std::string> arguments;  // after the program's name
  std::optional<StartupUser::Typing> typing;
  const char* typedLogonPath;  // relative to the installation; null: the stored one
  Damage damage;
  bool starts;       // InitInstance goes on to the main window
  bool boxShown;     // a message box came up
  bool errorLogged;  // the run surely wrote the error log
};

const std::vector<LogonRun>& LogonRuns() {
  static const std::vector<LogonRun> runs = {
      {"command line, user who may run the program",
       {"username=engineer", "password=Night-Flow-7"},
       std::nullopt,
       nullptr,
       Damage::kNone,
       true,
       false,
       false},
      // Only the letter case differs, which a case-blind search for the password must see.
      {"command line, wrong password",
       {"username=engineer", "password=NIGHT-FLOW-7"},
       std::nullopt,
       nullptr,
       Damage::kNone,
       false,
       true,
       false},
      {"command line, unknown user",
       {"password=Quiet-Pump-42", "username=nobody"},
       std::nullopt,
       nullptr,
       Damage::kNone,
       false,
       true,
       false},
      {"command line, user without the right to run the program",
       {"username=surveyor", "password=Field-Kit-3"},
       std::nullopt,
       nullptr,
       Damage::kNone,
       false,
       true,
       false},
      {"typed into the form, user who may run the program",
       {},
       StartupUser::Typing{"engineer", "Night-Flow-7", std::nullopt},
       nullptr,
       Damage::kNone,
       true,
       false,
       false},
      {"typed into the form, wrong password",
       {},
       StartupUser::Typing{"engineer", "Night-Flow-77", std::nullopt},
       nullptr,
       Damage::kNone,
       false,
       true,
       false},
      {"typed into the form, missing logon path",
       {},
       StartupUser::Typing{"engineer", "Night-Flow-7", std::nullopt},
       "no-such-folder",
       Damage::kNone,
       false,
       true,
       false},
      // The logon path holds a folder of the password file's name: its open fails and is
      // logged.
      {"typed into the form, password file is a folder",
       {},
       StartupUser::Typing{"surveyor", "Field-Kit-3", std::nullopt},
       "odd",
       Damage::kPasswordFileFolder,
       false,
       true,
       true},
      {"damaged password file",
       {"username=engineer", "password=Night-Flow-7"},
       std::nullopt,
       nullptr,
       Damage::kPasswordFileSignature,
       false,
       true,
       false},
      {"password file cannot be opened",
       {"username=engineer", "password=Night-Flow-7"},
       std::nullopt,
       nullptr,
       Damage::kPasswordFileUnopenable,
       false,
       true,
       true},
      // The program goes on with the defaults and says so.
      {"configuration cannot be opened",
       {"username=engineer", "password=Night-Flow-7"},
       std::nullopt,
       nullptr,
       Damage::kConfigurationUnopenable,
       true,
       true,
       true},
      {"rights profiles cannot be opened",
       {"username=engineer", "password=Night-Flow-7"},
       std::nullopt,
       nullptr,
       Damage::kProfileUnopenable,
       false,
       true,
       true},
  };
  return runs;
}

// A password in one of the forms it could leak in, and how a failure names it.
struct Secret {
  std::string bytes;
  QString label;
};

// Where `secret` turns up in `haystack`, exactly or ignoring letter case; empty when nowhere.
QString Leak(const std::string& haystack, const Secret& secret, const QString& where) {
  if (haystack.find(secret.bytes) != std::string::npos) return where + ": " + secret.label;
  if (Lower(haystack).find(Lower(secret.bytes)) != std::string::npos)
    return where + " (letter case aside): " + secret.label;
  return {};
}

}  // namespace

class PasswordLeakTest : public QObject {
  Q_OBJECT

 private slots:
  void passwordsStayOutOfOutputsTextsAndLogs_data() {
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < LogonRuns().size(); ++i)
      QTest::newRow(LogonRuns()[i].name) << static_cast<int>(i);
  }

  void passwordsStayOutOfOutputsTextsAndLogs() {
    QFETCH(int, index);
    const LogonRun& run = LogonRuns()[static_cast<std::size_t>(index)];

    test::TempDir dir;
    MakeDemo(dir.path());
    if (QTest::currentTestFailed()) return;
    const std::string passwordFile = dir / std::string(password_layout::kFileName);
    const fs::path startDirectory = fs::current_path();
    std::optional<test::ScopedCurrentDirectory> cwd(std::in_place, dir.path());
    {
      WordFile words;
      words.LoadWordFiles(kTallorexWordSets);
      SystemConfig config;
      config.Load(words);
      QVERIFY(config.StoreLogonPath(dir.path()));
    }
    if (run.damage == Damage::kPasswordFileSignature) test::FlipByte(passwordFile, 3);
    if (run.damage == Damage::kPasswordFileFolder)
      fs::create_directories(fs::path(dir / "odd") / password_layout::kFileName);
    QVERIFY(!fs::exists(dir / kErrorLogName));
    const std::map<std::string, std::string> before = FilesUnder(dir.path());

    std::vector<std::string> arguments{"tallorex"};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    std::optional<StartupUser::Typing> typing = run.typing;
    if (typing && run.typedLogonPath)
      typing->logonPath = QString::fromStdString(dir / run.typedLogonPath);

    // Nothing that fails the test in here: its report would go to the capture.
    const std::string probe = "probe-8d41c";
    std::string output;
    QStringList qtMessages;
    bool outputCaptured = false;
    bool started = false;
    std::optional<StartupUser> user;
    fs::path endDirectory;
    {
      std::unique_ptr<platform::ScopedFileSystemHooks> hooks;
      switch (run.damage) {
        case Damage::kPasswordFileUnopenable:
          hooks = FailOpensOf(std::string(password_layout::kFileName));
          break;
        case Damage::kConfigurationUnopenable:
          hooks = FailOpensOf(std::string(SystemConfig::kConfigurationFileName));
          break;
        case Damage::kProfileUnopenable:
          hooks = FailOpensOf(
              std::string(rights_layout::kProfileFileNames[rights_layout::kTallorexSlot]));
          break;
        default:
          hooks = NoPauses();
          break;
      }
      OutputCapture capture(dir / "captured-output.txt");
      outputCaptured = !capture.failed();
      QtMessageCapture messages;
      // Shows that each way out is really caught.
      std::printf("%s-printf", probe.c_str());
      std::fprintf(stderr, "%s-stderr", probe.c_str());
      std::cerr << probe << "-cerr";
      qWarning("%s-qt", probe.c_str());
      user.emplace(typing);
      {
        CTallorexApp app(CTallorexApp::Options{arguments});
        started = app.InitInstance();
        QCoreApplication::processEvents();
        user->HarvestNow();  // the main window, or what a failed start-up left
      }
      endDirectory = fs::current_path();
      qtMessages = messages.Stop();
      output = capture.Stop();
    }
    cwd.reset();
    fs::current_path(startDirectory);

    QVERIFY(outputCaptured);
    for (const char* way : {"-printf", "-stderr", "-cerr"})
      QVERIFY2(output.find(probe + way) != std::string::npos, way);
    QVERIFY(qtMessages.contains(QString::fromStdString(probe + "-qt")));
    // The error logs: the installation's and, should the start-up have changed directory, the
    // one where it ended.
    std::vector<std::pair<QString, std::string>> places;
    bool errorLogWritten = false;
    for (const fs::path& log : {fs::path(dir / kErrorLogName), endDirectory / kErrorLogName}) {
      if (!fs::exists(log)) continue;
      const std::string text = test::ReadTextFile(log.string());
      errorLogWritten = errorLogWritten || (log == fs::path(dir / kErrorLogName) && !text.empty());
      places.emplace_back(QString::fromStdString(log.string()), text);
    }
    // Every other file the run wrote or changed.
    for (const auto& [path, text] : FilesUnder(dir.path())) {
      if (path == dir / "captured-output.txt") continue;
      auto old = before.find(path);
      if (old == before.end() || old->second != text)
        places.emplace_back(QString::fromStdString(path), text);
    }
    places.emplace_back("standard output and error", output);
    for (const QString& message : qtMessages)
      places.emplace_back("Qt message", message.toStdString());
    for (const QString& text : user->texts()) {
      places.emplace_back("shown text", text.toStdString());
      places.emplace_back("shown text", text.toLatin1().toStdString());
    }

    std::vector<Secret> secrets;
    auto addSecret = [&secrets](const std::string& password) {
      secrets.push_back({password, QString::fromStdString(password)});
      secrets.push_back({Scrambled(password), "scrambled " + QString::fromStdString(password)});
    };
    addSecret(kEngineerPassword);
    addSecret(kSurveyorPassword);
    for (const std::string& argument : run.arguments)
      if (argument.starts_with("password=")) addSecret(argument.substr(9));
    if (run.typing) addSecret(run.typing->password.toStdString());

    for (const auto& [where, text] : places)
      for (const Secret& secret : secrets) {
        const QString leak = Leak(text, secret, where);
        QVERIFY2(leak.isEmpty(), qPrintable(leak));
      }

    // The run went the way it was meant to, so the places above were really gone through.
    QVERIFY(!user->gaveUp());
    QCOMPARE(started, run.starts);
    if (run.typing) QVERIFY(user->typed());
    QCOMPARE(user->boxesShown() > 0, run.boxShown);
    QVERIFY(!user->texts().isEmpty());
    QCOMPARE(errorLogWritten, run.errorLogged);
  }
};

}  // namespace tallorex::gui

QTEST_MAIN(tallorex::gui::PasswordLeakTest)
#include "password_leak_test.moc"
