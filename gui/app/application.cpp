// Start-up and shutdown of the desktop program.
#include "gui/app/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QStringList>
#include <filesystem>

#include "gui/app/main_frame.h"
#include "core/config/installation_files.h"
#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/installation/installation.h"
#include "gui/suite/suite_library.h"
#include "gui/ui/startup_dialog.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

constexpr int kNoRightsText = 747;
constexpr int kNoRightsCaption = 746;
constexpr int kUnreadableConfiguration = 862;
constexpr int kUnreadableWordFile = 863;
constexpr int kDefaultsInUse = 865;

// The folder a command line names. Only arguments without '=' are looked at, so no copy of a
// logon password is made here.
std::optional<std::string> NamedInstallation(const std::optional<std::vector<std::string>>& given) {
  if (given) return InstallationArgument(*given);
  std::vector<std::string> plain;
  for (const QString& argument : QCoreApplication::arguments())
    plain.push_back(argument.contains(QLatin1Char('=')) ? std::string("=") : argument.toStdString());
  return InstallationArgument(plain);
}

QString Native(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path));
}

QString FileName(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// A damaged word file may be the one holding these texts: English stands in for them.
QString Text(const WordFile& words, int item, const char* english,
             std::initializer_list<QString> values) {
  return FillPlaces(WordTextOr(words, item, QString::fromLatin1(english)), values);
}

// What the start found unreadable in the installation: the message lines, and the short note
// the status bar keeps. Both empty when everything could be read.
struct SettingsProblems {
  QStringList message;
  QString note;
};

SettingsProblems FindSettingsProblems(const Installation& installation) {
  const WordFile& words = installation.words();
  const SystemConfig& config = installation.config();
  SettingsProblems problems;
  const InstallationFiles files = installation.Files();
  if (!files.configuration.empty() && !config.loaded()) {
    problems.message << Text(words, kUnreadableConfiguration,
                             "The configuration file %s cannot be read. The program goes on "
                             "with the default settings; the data folder they give is %s.",
                             {Native(files.configuration), Native(config.DataDirectory())});
    problems.note = Text(words, kDefaultsInUse, "default settings in use, %s cannot be read",
                         {FileName(files.configuration)});
  }
  for (const std::string& path : files.damagedWordFiles) {
    problems.message << Text(words, kUnreadableWordFile,
                             "The word file %s cannot be read (it is damaged or cut short). The "
                             "texts it should give are shown as *****.",
                             {Native(path)});
    if (problems.note.isEmpty())
      problems.note = Text(words, kDefaultsInUse, "default settings in use, %s cannot be read",
                           {FileName(path)});
  }
  return problems;
}

}  // namespace

CTallorexApp::CTallorexApp() = default;

CTallorexApp::CTallorexApp(Options options, InstallationChoiceOptions installation)
    : options_(std::move(options)), installation_(std::move(installation)) {}

CTallorexApp::~CTallorexApp() {
  frame_.reset();
  opened_.reset();
  files_.reset();
}

const WordFile& CTallorexApp::words() const { return opened_->words(); }
SystemConfig& CTallorexApp::config() const { return opened_->config(); }
UserRights& CTallorexApp::rights() const { return opened_->rights(); }

bool CTallorexApp::InitInstance() {
  // Before anything is read or written: outside an installation even the error log or a local
  // database copy would be left in a folder that is not one.
  if (!ChooseInstallation(NamedInstallation(options_.arguments), installation_))
    return false;
  // The folder chosen is current now; opening it there cannot fail.
  files_ = std::make_unique<FileAccess>();
  files_->SetLatency(options_.latencyMs * 1000);
  auto opened = Installation::Open(*files_, {});
  if (!opened) return false;
  opened_ = std::move(*opened);
  const WordFile& words = opened_->words();
  SystemConfig& config = opened_->config();
  UserRights& rights = opened_->rights();

  frame_ = std::make_unique<CMainFrame>(*opened_);
  frame_->RestoreWindowState();
  frame_->show();
  // Told once, and the status bar keeps the note beside the data folder in use.
  const SettingsProblems problems = FindSettingsProblems(*opened_);
  frame_->SetSettingsNote(problems.note);
  if (!problems.message.isEmpty())
    QMessageBox::warning(frame_.get(), QStringLiteral("Tallorex"),
                         problems.message.join(QStringLiteral("\n\n")));

  bool result = true;
  {
    StartupDialog::Options dialogOptions;
    dialogOptions.arguments = options_.arguments;
    std::unique_ptr<StartupDialog> dialog = MakeStartupDialog(
        words, config, kStartupVersionText, frame_.get(), std::move(dialogOptions));
    if (dialog->RunStartup(rights) != QDialog::Accepted) result = false;
    if (result && dialog->loggedOn()) {
      const std::string logonPath = dialog->LogonPathForFiles();
      if (!MayStartTallorex(rights, logonPath, dialog->RightsNumber())) {
        QMessageBox::critical(frame_.get(), WordText(words, kNoRightsCaption),
                              WordText(words, kNoRightsText));
        result = false;
      } else {
        config.StoreLogonPath(logonPath);
        InitialiseUserDatabasePath(config);
      }
    }
  }
  if (result && !config.CheckDatabaseVersion()) {
    if (!DisplayDatabasePath(frame_.get(), config, words)) {
      result = false;
    } else {
      opened_->ReloadConfiguration();
      // The site list was read from the old location; a new database brings its own sites.
      frame_->RebuildSiteList();
    }
  }
  if (!result) {
    frame_->close();
    return false;
  }
  frame_->TellSiteListDamage();
  return true;
}

}  // namespace tallorex::gui
