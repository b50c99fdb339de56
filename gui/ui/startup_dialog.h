// The start-up dialog in its three forms: the splash that closes by itself, the logon form when
// the suite requires users to log on, and the about box with its lines of versions.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/ui/suite_look.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tallorex {
class SystemConfig;
class UserRights;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

struct StartupTexts {
  QString title;         // painted at the top right, item 789
  QString subtitle;      // item 788
  QString versionLabel;  // item 88, painted before the version
  QString version;       // the program's version text
  QString footer;        // under the picture, item 89
  QString nameLabel;     // items 92, 93 and 94
  QString passwordLabel;
  QString pathLabel;
  QString okText;      // item 95
  QString cancelText;  // item 96
  // Items 535-540: wrong password, then the password file failures 255, 254, 253, 252, 251.
  std::array<QString, 6> logonMessages;
};

// The texts the start-up and the about command give the dialog, from the word file.
StartupTexts StartupTextsFromWords(const WordFile& words, const QString& version);

class StartupDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Form { Splash, Logon, About };

  static constexpr int kSplashPeriod = 3000;
  static constexpr int kShortSplashPeriod = 400;
  // Characters the logon edits take: the longest user name, password and logon path.
  static constexpr int kNameLimit = 42;
  static constexpr int kPasswordLimit = 50;
  static constexpr int kPathLimit = 260;

  struct Options {
    std::string picture = kSplashPictureFile;
    // The program's command line, searched for "username=" and "password=" in the logon form;
    // none: the application's own arguments.
    std::optional<std::vector<std::string>> arguments;
  };

  explicit StartupDialog(const StartupTexts& texts, QWidget* parent = nullptr);
  StartupDialog(const StartupTexts& texts, Options options, QWidget* parent = nullptr);
  ~StartupDialog() override;

  void SetSplashPeriod(int milliseconds);
  int splashPeriod() const { return splashPeriod_; }
  // The logon path the logon form starts with (the configuration's logon path).
  void SetLogonPath(const QString& path);
  void SetFooterText(const QString& text);
  void SetAboutMode();
  // A line of the about box; a line without a value shows its name alone.
  void AddAboutLine(const QString& name, std::optional<QString> value = std::nullopt);

  // Runs the dialog as the start-up splash: the logon form when `rights` says a logon is
  // required (the finding is stored in `rights`), otherwise the splash that closes after its
  // period. A name and a password on the command line log on without input. Accepted: the
  // program goes on (after a logon when LogonMode()); Rejected: the logon was cancelled.
  int RunStartup(UserRights& rights);
  // Runs the dialog as the about box; it always ends accepted.
  int RunAbout();

  Form form() const { return form_; }
  bool LogonMode() const { return form_ == Form::Logon; }
  // True once a user logged on in the logon form.
  bool loggedOn() const { return loggedOn_; }
  // The logon path of the successful logon (as typed), and the user's rights number.
  const QString& LogonPath() const { return logonPath_; }
  // The same path as the core's file functions take it (MayStartTallorex, StoreLogonPath).
  std::string LogonPathForFiles() const;
  int RightsNumber() const { return rightsNumber_; }

  QTimer* splashTimer() const { return splashTimer_; }
  QLineEdit* nameEdit() const { return nameEdit_; }
  QLineEdit* passwordEdit() const { return passwordEdit_; }
  QLineEdit* pathEdit() const { return pathEdit_; }
  QPlainTextEdit* aboutEdit() const { return aboutEdit_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QLabel* footerLabel() const { return footerLabel_; }
  bool hasInstalledPicture() const { return installedPicture_; }

  // OK: closes outside the logon form; in it, checks the logon and closes only on success.
  void accept() override;
  // Cancel: ends the program from the logon form; otherwise the program goes on.
  void reject() override;
  // Every way the dialog closes: stops the splash timer.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void Initialise();
  int Run();
  void TryLogon();
  void ShowLogonMessage(int index);

  StartupTexts texts_;
  Options options_;
  QPixmap picture_;
  bool installedPicture_ = false;
  int splashPeriod_ = kSplashPeriod;
  bool startupMode_ = false;
  bool aboutMode_ = false;
  Form form_ = Form::Splash;
  UserRights* rights_ = nullptr;
  std::vector<std::pair<QString, std::optional<QString>>> aboutLines_;
  bool initialised_ = false;
  bool finished_ = false;
  bool loggedOn_ = false;
  QString logonPath_;
  int rightsNumber_ = 0;

  QWidget* textColumn_ = nullptr;
  QLabel* footerLabel_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLabel* pathLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QPlainTextEdit* aboutEdit_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QTimer* splashTimer_ = nullptr;
};

// The period the start-up's splash stays: 400 ms with the configuration's short splash set,
// else 3000.
int SplashPeriodFor(const SystemConfig& config);

// The start-up dialog as the start-up builds it: the word-file texts, the configuration's logon
// path and splash period. Run it with RunStartup.
std::unique_ptr<StartupDialog> MakeStartupDialog(const WordFile& words, const SystemConfig& config,
                                                 const QString& version, QWidget* parent = nullptr,
                                                 StartupDialog::Options options = {});

// The about box: the word-file texts and `lines` (name, value or none). Run it with RunAbout.
std::unique_ptr<StartupDialog> MakeAboutDialog(
    const WordFile& words, const QString& version,
    const std::vector<std::pair<QString, std::optional<QString>>>& lines,
    QWidget* parent = nullptr);

}  // namespace tallorex::gui
