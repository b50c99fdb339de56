// The installation folder of a start, and the message when the program is started outside one.
#include "gui/app/installation_choice.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <filesystem>
#include <system_error>

#include "gui/app/command_line.h"
#include "core/config/installation_files.h"
#include "tools/demo/demo_installation.h"

namespace tallorex::gui {
namespace {

QString Native(const std::string& path) {
  return QDir::toNativeSeparators(QString::fromStdString(path));
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string(".") : current.string();
}

bool IsInstallation(const std::string& folder) {
  return FindInstallationFiles(folder).IsInstallation();
}

// The message for a folder that is not an installation, in English: there is no word file to
// take a text from.
QString NotAnInstallationText(const InstallationFiles& files) {
  QString text = QStringLiteral("Tallorex was started outside an installation.\n\nThe folder\n    %1\n")
                     .arg(Native(files.directory));
  if (!files.folderExists) {
    text += QStringLiteral("does not exist.");
  } else if (files.IsInstallation()) {
    text += QStringLiteral("cannot be entered (it is not readable to you).");
  } else {
    text += QStringLiteral(
        "holds neither the suite configuration file \"zentar.cfg\" nor any of the word files "
        "\"rprtword.eng\", \"gnrlword.eng\" and \"tlrxword.eng\", so the program would have no "
        "settings, no texts and no sites.");
    if (files.folderEmpty)
      text += QStringLiteral("\n\nThe folder is empty: a demo installation can be made in it.");
  }
  text += QStringLiteral(
      "\n\nChoose the folder of the installation (it is used again at the next start)");
  text += files.folderEmpty ? QStringLiteral(", make a demo installation here, or quit.")
                            : QStringLiteral(", or quit.");
  return text;
}

enum class Answer { kChoose, kDemo, kQuit };

Answer AskOutsideInstallation(const InstallationFiles& files) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Tallorex"), NotAnInstallationText(files));
  box.setObjectName("notAnInstallation");
  QPushButton* choose = box.addButton(QStringLiteral("&Choose installation folder..."),
                                      QMessageBox::AcceptRole);
  choose->setObjectName("chooseFolder");
  QPushButton* demo = nullptr;
  if (files.folderEmpty) {
    demo = box.addButton(QStringLiteral("Make a &demo installation here"), QMessageBox::ActionRole);
    demo->setObjectName("makeDemo");
  }
  QPushButton* quit = box.addButton(QStringLiteral("&Quit"), QMessageBox::RejectRole);
  quit->setObjectName("quit");
  box.setDefaultButton(choose);
  box.setEscapeButton(quit);
  box.exec();
  if (box.clickedButton() == choose) return Answer::kChoose;
  if (demo != nullptr && box.clickedButton() == demo) return Answer::kDemo;
  return Answer::kQuit;
}

bool MakeDemo(const std::string& folder) {
  demo::DemoOptions options;
  options.directory = folder;
  options.endDate = demo::Yesterday();
  options.wordsDirectory = demo::DefaultWordsDirectory();
  demo::DemoResult result;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    result = demo::MakeDemoInstallation(options);
  } catch (const std::exception& e) {
    result.message = e.what();
  }
  QGuiApplication::restoreOverrideCursor();
  if (result.status == demo::DemoStatus::kWritten && IsInstallation(folder)) return true;
  QMessageBox::critical(nullptr, QStringLiteral("Tallorex"),
                        QStringLiteral("No demo installation could be made in %1: %2")
                            .arg(Native(folder), QString::fromStdString(result.message)));
  return false;
}

bool Enter(const std::string& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);
  return !error;
}

}  // namespace

std::optional<std::string> InstallationArgument(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A report configuration named beside (or instead of) the folder is opened once started.
    if (a.empty() || a.front() == '-' || a.find('=') != std::string::npos || NamesReportFile(a))
      continue;
    return a;
  }
  return std::nullopt;
}

std::optional<std::string> ChooseInstallation(const std::optional<std::string>& named,
                                              const InstallationChoiceOptions& options) {
  std::string folder = named ? Absolute(*named) : CurrentFolder();
  if (!named && !IsInstallation(folder)) {
    const QString remembered = QSettings().value(kInstallationFolderKey).toString();
    if (!remembered.isEmpty() && IsInstallation(remembered.toStdString()))
      folder = remembered.toStdString();
  }
  for (;;) {
    const InstallationFiles files = FindInstallationFiles(folder);
    if (files.IsInstallation() && Enter(folder)) return folder;
    const Answer answer = AskOutsideInstallation(files);
    if (answer == Answer::kQuit) return std::nullopt;
    std::string next = folder;
    if (answer == Answer::kChoose) {
      const QString from = Native(files.folderExists ? folder : CurrentFolder());
      const QString chosen =
          options.chooseFolder
              ? options.chooseFolder(from)
              : QFileDialog::getExistingDirectory(
                    nullptr, QStringLiteral("Choose the installation folder"), from);
      if (chosen.isEmpty()) continue;
      next = Absolute(QDir::fromNativeSeparators(chosen).toStdString());
    } else if (!MakeDemo(folder)) {
      continue;
    }
    folder = next;
    // A folder the user chose or had made is the one for the next start as well.
    if (IsInstallation(folder) && Enter(folder)) {
      QSettings().setValue(kInstallationFolderKey, QString::fromStdString(folder));
      return folder;
    }
  }
}

}  // namespace tallorex::gui
