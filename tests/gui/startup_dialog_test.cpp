// The start-up dialog driven as the start-up and a user drive it: the splash and its timer, the
// logon form with typed and command-line logons and their messages, the about box, the
// painting of its picture and texts.
#include "gui/ui/startup_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/config/config_file_builder.h"
#include "core/config/password_file.h"
#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/base/coding.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

using test::ScopedCurrentDirectory;
using test::TempDir;

// Loaded on first use and shared by the tests. The object is deliberately left undeleted, so it
// stays valid for every dialog until the process ends.
const WordFile& EnglishWords() {
  static const WordFile* words = [] {
    auto* w = new WordFile(std::string(TALLOREX_WORDS_DIR));
    w->SetProgramDirectory("");
    w->LoadWordFiles(kTallorexWordSets);
    return w;
  }();
  return *words;
}

// The expected messages are spelled out in full, because the tests compare the whole text of a box
// and so tell one cause of a failed logon from another.
const QString kWrongPassword = QStringLiteral("The password is not correct.");
const QString kNoSuchUser = QStringLiteral("The user name was not found in the password file.");
const QString kNoPasswordFile =
    QStringLiteral("No password file (zentar.pwd) was found in the logon path.");
const QString kWrongSignature = QStringLiteral(
    "The password file has the wrong signature: it is not a password file of the suite.");

// Closes every message box that comes up and keeps their texts.
class MessageBoxWatcher {
 public:
  // Polls every 5 ms, also from within the event loops of modal windows. The callback holds its
  // own share of the list, not a pointer to the watcher.
  MessageBoxWatcher() : texts_(std::make_shared<QStringList>()), timer_(new QTimer) {
    auto texts = texts_;
    QObject::connect(timer_.get(), &QTimer::timeout, [texts] {
      // The cast lets boxes through and ignores the start-up dialog, which is itself the active
      // modal window most of the time.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts->append(box->text());
        box->accept();
      }
    });
    timer_->start(5);
  }
  const QStringList& texts() const { return *texts_; }

 private:
  std::shared_ptr<QStringList> texts_;
  std::unique_ptr<QTimer> timer_;
};

// Runs `step` once the dialog is the active modal window; a dialog still open after a few
// seconds is closed so that a fault fails the test instead of hanging it.
void WhenModal(QDialog& dialog, std::function<void()> step) {
  auto* timer = new QTimer(&dialog);
  QObject::connect(timer, &QTimer::timeout, &dialog, [timer, &dialog, step] {
    // While a message box lies over the dialog the box is the active modal window, so the step
    // waits until the box has been closed.
    if (QApplication::activeModalWidget() != &dialog) return;
    // Stopped before the step runs: a step that clicks OK may open a message box with its own
    // event loop, in which a running timer could start the step again.
    timer->stop();
    step();
  });
  timer->start(5);
  QTimer::singleShot(5000, &dialog, [&dialog] {
    // The result -1 is neither Accepted nor Rejected, so a test that compares the result fails
    // after a timeout. Calling QDialog::done by its full name goes past any override in the
    // dialog.
    if (dialog.isVisible()) dialog.QDialog::done(-1);
  });
}

// Gives the encoded record as the password file stores it. The rights number is kept in one byte,
// so it must lie between 0 and 255.
PasswordRecord User(const std::string& name, const std::string& password, int rightsNumber) {
  PasswordUser user;
  user.name = name;
  user.password = SecretText(password);
  user.rightsNumber = static_cast<std::uint8_t>(rightsNumber);
  return EncodeUserRecord(user);
}

// A current directory whose password file asks for a logon (or not), and a logon path with the
// users Anna (password "s3cret", rights 7) and Ben.
struct DemoFolder {
  TempDir dir;
  // Declared after dir, which must exist before it can become the current directory; on
  // destruction the order is reversed, so the directory is left before it is deleted.
  ScopedCurrentDirectory cwd{dir.path()};
  std::string logonPath = dir / "users";

  explicit DemoFolder(bool logonRequired) {
    std::filesystem::create_directories(logonPath);
    if (!logonRequired) {
      // A file has to be written even when no logon is wanted, because a missing password file
      // counts as a logon being required. The 0 in place of 1 is what turns the logon off.
      QCOMPARE(WritePasswordFile(dir / "zentar.pwd", 0, std::vector<PasswordRecord>{}), 0);
    } else {
      const std::vector<PasswordRecord> users{User("Anna", "s3cret", 7), User("Ben", "pw", 3)};
      QCOMPARE(WritePasswordFile(logonPath + "/zentar.pwd", 1, users), 0);
      // The same users go to both places: the file in the current directory decides whether a
      // logon is required, and the one in the logon path is what the name and password are checked
      // against.
      QCOMPARE(WritePasswordFile(dir / "zentar.pwd", 1, users), 0);
    }
  }
};

StartupDialog::Options WithArguments(std::vector<std::string> arguments) {
  StartupDialog::Options options;
  // The program's name takes the first place, as in a real command line, so the tests list just
  // the arguments that follow it.
  arguments.insert(arguments.begin(), "tallorex");
  options.arguments = std::move(arguments);
  return options;
}

StartupTexts Texts() {
  return StartupTextsFromWords(EnglishWords(), QStringLiteral("V4.84"));
}

// Our own 2 x 2 bitmap, one colour.
Bytes SolidBitmap(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes file{'B', 'M'};
  // Header and pixels add up to 14 + 40 + 16 = 70 bytes. The pixels start at 14 + 40 = 54, right
  // after the two headers, and the values below must agree with that.
  PutU32LE(file, 14 + 40 + 16);
  PutU32LE(file, 0);
  PutU32LE(file, 54);
  PutU32LE(file, 40);
  PutI32LE(file, 2);
  PutI32LE(file, 2);
  PutU16LE(file, 1);
  PutU16LE(file, 24);
  // 24 zero bytes fill the rest of the 40-byte header: no compression, and sizes, resolutions and
  // colour counts left open.
  for (int i = 0; i < 6; ++i) PutU32LE(file, 0);
  // Each pixel is stored blue, green, red. Two of them take 6 bytes and a row must be a multiple
  // of 4, hence the two bytes of padding and 2 * 8 = 16 bytes of pixels.
  for (int row = 0; row < 2; ++row) PutBytes(file, Bytes{b, g, r, b, g, r, 0, 0});
  return file;
}

// The dialog runs modally, so a test first queues its user actions with WhenModal and then calls
// RunStartup or RunAbout, which returns when the dialog has closed. What is visible has to be
// noted within the step, as it is hidden again afterwards.
class StartupDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void splashClosesByItsTimer() {
    DemoFolder installation(false);
    UserRights rights;
    StartupDialog dialog(Texts(), WithArguments({}));
    dialog.SetSplashPeriod(60);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Accepted));
    // The lower bound leaves 10 ms for a timer that fires a little early; the upper one lies under
    // the usual 3000 ms, so the period set above must have been used.
    QVERIFY(clock.elapsed() >= 50);
    QVERIFY(clock.elapsed() < 2500);
    QCOMPARE(dialog.form(), StartupDialog::Form::Splash);
    QVERIFY(!dialog.LogonMode());
    QVERIFY(!dialog.loggedOn());
    QVERIFY(!rights.logonRequired());
    QVERIFY(!dialog.splashTimer()->isActive());
  }

  void splashCancelContinues() {
    DemoFolder installation(false);
    UserRights rights;
    StartupDialog dialog(Texts(), WithArguments({}));
    // These start with the values that fail the checks, so the test can't pass if the step has not
    // run.
    bool timerRan = false;
    bool logonShown = true;
    int interval = 0;
    WhenModal(dialog, [&] {
      timerRan = dialog.splashTimer()->isActive();
      interval = dialog.splashTimer()->interval();
      logonShown = dialog.nameEdit()->isVisible() || dialog.okButton()->isVisible() ||
                   dialog.aboutEdit()->isVisible();
      QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    });
    // On the splash, Cancel just cuts the wait short and the program goes on; on the logon form
    // the same button ends with Rejected.
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Accepted));
    QVERIFY(timerRan);
    QCOMPARE(interval, StartupDialog::kSplashPeriod);
    QVERIFY(!logonShown);
    QVERIFY(!dialog.splashTimer()->isActive());
  }

  void periodAndLogonPathFromConfiguration() {
    for (std::uint8_t shortSplash : {std::uint8_t{0}, std::uint8_t{1}}) {
      TempDir dir;
      ScopedCurrentDirectory cwd(dir.path());
      QVERIFY(ConfigFileBuilder()
                  .ShortSplash(shortSplash)
                  .LogonPath("/srv/suite/users")
                  .Write(dir.path()));
      SystemConfig config;
      QVERIFY(config.Load(EnglishWords(), dir.path()));
      auto dialog = MakeStartupDialog(EnglishWords(), config, QStringLiteral("V4.84"));
      // A short-splash byte of 1 gives 400 ms and 0 gives 3000 ms; both are run, each with a
      // configuration in a directory of its own.
      QCOMPARE(dialog->splashPeriod(), shortSplash ? 400 : 3000);
      QCOMPARE(dialog->pathEdit()->text(), QStringLiteral("/srv/suite/users"));
    }
  }

  void logonRequiredRunsNoTimerAndCancelEnds() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());  // no password file: a logon is required
    UserRights rights;
    StartupDialog dialog(Texts(), WithArguments({}));
    dialog.SetLogonPath(QStringLiteral("/srv/users"));
    bool timerRan = true;
    bool formShown = false;
    WhenModal(dialog, [&] {
      timerRan = dialog.splashTimer()->isActive();
      formShown = dialog.nameEdit()->isVisible() && dialog.passwordEdit()->isVisible() &&
                  dialog.pathEdit()->isVisible() && dialog.okButton()->isVisible() &&
                  dialog.okButton()->isDefault() && !dialog.aboutEdit()->isVisible();
      QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Rejected));
    QVERIFY(!timerRan);
    QVERIFY(formShown);
    QVERIFY(dialog.LogonMode());
    QVERIFY(rights.logonRequired());
    QVERIFY(!dialog.loggedOn());
    QCOMPARE(dialog.nameEdit()->maxLength(), 42);
    QCOMPARE(dialog.passwordEdit()->maxLength(), 50);
    QCOMPARE(dialog.pathEdit()->maxLength(), 260);
    QCOMPARE(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.pathEdit()->text(), QStringLiteral("/srv/users"));
  }

  // With name and password both given, the logon is tried without a click. It must leave the name
  // in its field, clear the password and take the rights number 7 from Anna's record.
  void commandLineLogsOnWithoutInput() {
    DemoFolder installation(true);
    UserRights rights;
    MessageBoxWatcher watcher;
    StartupDialog dialog(Texts(), WithArguments({"username=Anna", "password=s3cret"}));
    dialog.SetLogonPath(QString::fromStdString(installation.logonPath));
    // Had the dialog waited for input, this would cancel it.
    WhenModal(dialog, [&] { dialog.reject(); });
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Accepted));
    QVERIFY(watcher.texts().isEmpty());
    QVERIFY(dialog.loggedOn());
    QCOMPARE(dialog.RightsNumber(), 7);
    QCOMPARE(dialog.LogonPath(), QString::fromStdString(installation.logonPath));
    QCOMPARE(dialog.LogonPathForFiles(), installation.logonPath);
    QCOMPARE(rights.userName(), std::optional<std::string>("Anna"));
    QVERIFY(dialog.passwordEdit()->text().isEmpty());
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("Anna"));
  }

  // The password comes before the name here, so the arguments must be told apart by their keys,
  // not their places. After one message the dialog stays open and waits; a second message would
  // mean that the rejected logon was tried again by itself.
  void wrongCommandLinePasswordWarnsOnceAndWaits() {
    DemoFolder installation(true);
    UserRights rights;
    MessageBoxWatcher watcher;
    StartupDialog dialog(Texts(), WithArguments({"password=wrong", "username=Anna"}));
    dialog.SetLogonPath(QString::fromStdString(installation.logonPath));
    bool waited = false;
    WhenModal(dialog, [&] {
      waited = true;
      dialog.reject();
    });
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Rejected));
    QVERIFY(waited);
    QCOMPARE(watcher.texts(), QStringList{kWrongPassword});
    QVERIFY(!dialog.loggedOn());
    QVERIFY(dialog.passwordEdit()->text().isEmpty());
  }

  // With a name alone nothing is checked: the name is filled in and no message appears, as a
  // missing password is not a wrong one.
  void onlyANameOnTheCommandLineWaitsForThePassword() {
    DemoFolder installation(true);
    UserRights rights;
    MessageBoxWatcher watcher;
    StartupDialog dialog(Texts(), WithArguments({"username=Ben"}));
    QString shownName;
    WhenModal(dialog, [&] {
      shownName = dialog.nameEdit()->text();
      dialog.reject();
    });
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Rejected));
    QCOMPARE(shownName, QStringLiteral("Ben"));
    QVERIFY(watcher.texts().isEmpty());
  }

  // An empty message stands for a successful logon, and typedLogon chooses its checks by that. The
  // successful row must use Ben, since the rights number 3 is expected there.
  void typedLogon_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("logonPath");  // relative to the installation's directory
    QTest::addColumn<QString>("message");    // empty: logged on
    QTest::newRow("valid") << "Ben"
                           << "pw"
                           << "users" << QString();
    // Differs from the real password in letter case alone, so passwords are compared exactly.
    QTest::newRow("wrong password") << "Ben"
                                    << "PW"
                                    << "users" << kWrongPassword;
    QTest::newRow("name in other letter case") << "anna"
                                               << "s3cret"
                                               << "users" << kNoSuchUser;
    // The current directory does have a password file here, so the message also shows that the
    // logon looks in the typed path and doesn't fall back.
    QTest::newRow("no password file there") << "Anna"
                                            << "s3cret"
                                            << "nowhere" << kNoPasswordFile;
    QTest::newRow("not a password file") << "Anna"
                                         << "s3cret"
                                         << "bad" << kWrongSignature;
  }
  void typedLogon() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, logonPath);
    QFETCH(QString, message);
    DemoFolder installation(true);
    std::filesystem::create_directories(installation.dir / "bad");
    // 80 bytes of the letter x: the file exists and is not empty, so it must fail on its signature
    // and not as a missing file.
    test::WriteFile(installation.dir / "bad/zentar.pwd", Bytes(80, 'x'));
    UserRights rights;
    MessageBoxWatcher watcher;
    StartupDialog dialog(Texts(), WithArguments({}));
    const QString path = QString::fromStdString(installation.dir / logonPath.toStdString());
    bool stayedOpen = false;
    WhenModal(dialog, [&] {
      QTest::keyClicks(dialog.nameEdit(), name);
      QTest::keyClicks(dialog.passwordEdit(), password);
      dialog.pathEdit()->setText(path);
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      // By now the check is over: a click on OK returns after the watcher has closed any message
      // box. If the dialog is still visible, the logon failed, and the step has to end it.
      stayedOpen = dialog.isVisible();
      if (stayedOpen) dialog.reject();
    });
    const int result = dialog.RunStartup(rights);
    // Holds for every row: once a logon has been checked, the password is cleared from the field,
    // whether it was right or wrong.
    QVERIFY(dialog.passwordEdit()->text().isEmpty());
    if (message.isEmpty()) {
      QCOMPARE(result, int(QDialog::Accepted));
      QVERIFY(dialog.loggedOn());
      QCOMPARE(dialog.RightsNumber(), 3);
      QCOMPARE(dialog.LogonPath(), path);
      QVERIFY(watcher.texts().isEmpty());
    } else {
      QCOMPARE(result, int(QDialog::Rejected));
      QVERIFY(stayedOpen);
      QVERIFY(!dialog.loggedOn());
      QCOMPARE(watcher.texts(), QStringList{message});
      QCOMPARE(dialog.nameEdit()->text(), name);
      // A failed logon must not leave a user name in the rights object, which the rest of the
      // program would take for a logged-on user.
      QVERIFY(!rights.userName().has_value());
    }
  }

  // OK with an empty name neither closes the dialog nor shows a message, and keeps the password,
  // unlike a logon that was checked and failed.
  void missingNameChecksNothing() {
    DemoFolder installation(true);
    UserRights rights;
    MessageBoxWatcher watcher;
    StartupDialog dialog(Texts(), WithArguments({}));
    bool stayedOpen = false;
    QString keptPassword;
    WhenModal(dialog, [&] {
      QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("s3cret"));
      QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
      stayedOpen = dialog.isVisible();
      keptPassword = dialog.passwordEdit()->text();
      dialog.reject();
    });
    QCOMPARE(dialog.RunStartup(rights), int(QDialog::Rejected));
    QVERIFY(stayedOpen);
    QVERIFY(watcher.texts().isEmpty());
    // Not checked yet: what the user typed stays for them to finish the logon.
    QCOMPARE(keptPassword, QStringLiteral("s3cret"));
  }

  void aboutLinesWithAndWithoutValues() {
    auto dialog = MakeAboutDialog(EnglishWords(), QStringLiteral("V4.84"),
                                  {{QStringLiteral("/opt/suite"), std::nullopt},
                                   {QStringLiteral(" "), std::nullopt},
                                   {QStringLiteral("SysConfig.DLL"), QStringLiteral("1.2")}});
    QString shown;
    bool onlyTheCloseButton = false;
    bool noLogon = false;
    WhenModal(*dialog, [&] {
      shown = dialog->aboutEdit()->isVisible() ? dialog->aboutEdit()->toPlainText() : QString();
      onlyTheCloseButton = !dialog->okButton()->isVisible() && dialog->cancelButton()->isVisible();
      noLogon = !dialog->nameEdit()->isVisible() && !dialog->splashTimer()->isActive();
      QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    QCOMPARE(dialog->RunAbout(), int(QDialog::Accepted));
    QCOMPARE(dialog->form(), StartupDialog::Form::About);
    // Each line ends with a line break. A value follows its label after a tab, and a line without
    // a value is the label alone, so the single blank keeps its line as a spacer.
    QCOMPARE(shown, QStringLiteral("/opt/suite\n \nSysConfig.DLL\t1.2\n"));
    QVERIFY(onlyTheCloseButton);
    QVERIFY(noLogon);
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("OK"));
  }

  void aboutWithoutLinesHidesTheLines() {
    auto dialog = MakeAboutDialog(EnglishWords(), QStringLiteral("V4.84"), {});
    bool linesShown = true;
    WhenModal(*dialog, [&] {
      linesShown = dialog->aboutEdit()->isVisible();
      dialog->reject();
    });
    // Leaving the about box counts as accepted, even when it is closed by reject().
    QCOMPARE(dialog->RunAbout(), int(QDialog::Accepted));
    QVERIFY(!linesShown);
  }

  void paintsThePictureAndTheTitle() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    // Must be written before the dialog is constructed, because the dialog has already looked for
    // its picture when hasInstalledPicture is asked. The three colour parts differ, so a mix-up of
    // red and blue would show.
    test::WriteFile(dir / "splash.bmp", SolidBitmap(0x12, 0x34, 0x56));
    StartupDialog dialog(Texts());
    QVERIFY(dialog.hasInstalledPicture());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    // The picture's corner lies at (16, 16). Being 2 by 2 pixels and drawn unscaled, it covers 16
    // and 17 in both directions, and (18, 18) is already outside.
    QCOMPARE(shown.pixel(16, 16), qRgb(0x12, 0x34, 0x56));
    QCOMPARE(shown.pixel(17, 17), qRgb(0x12, 0x34, 0x56));
    QVERIFY(shown.pixel(18, 18) != qRgb(0x12, 0x34, 0x56));
    // The black title lies in the band above the controls, right of the picture.
    int dark = 0;
    // Counts dark pixels instead of comparing glyphs, since the font differs between machines;
    // more than 50 in this band is enough to show that text was drawn.
    for (int y = 5; y < 35; ++y)
      for (int x = 40; x < shown.width(); ++x)
        if (qGray(shown.pixel(x, y)) < 60) ++dark;
    QVERIFY(dark > 50);
    dialog.reject();
  }

  void drawnPictureWithoutAnInstalledOne() {
    TempDir dir;
    ScopedCurrentDirectory cwd(dir.path());
    // The second letter should be M in a bitmap, so this file is refused although it has the right
    // name, and the drawn picture takes its place.
    test::WriteFile(dir / "splash.bmp", Bytes{'B', 'A', 0, 0});
    StartupDialog dialog(Texts());
    QVERIFY(!dialog.hasInstalledPicture());
    const QPixmap drawn = DrawnSplashPicture();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage shown = dialog.grab().toImage();
    const QImage expected = drawn.toImage();
    // The same point in both images: (100, 60) in the picture is (116, 76) in the dialog, because
    // the picture starts at 16 in both directions.
    QCOMPARE(shown.pixel(16 + 100, 16 + 60), expected.pixel(100, 60));
    dialog.reject();
  }
};

}  // namespace
}  // namespace tallorex::gui

QTEST_MAIN(tallorex::gui::StartupDialogTest)
#include "startup_dialog_test.moc"
