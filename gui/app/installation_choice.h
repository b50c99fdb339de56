// The folder the program runs in: the installation named on the command line, the current
// folder, or the one chosen at an earlier start; outside an installation the user is told so
// and chooses a folder, has a demo installation made in an empty one, or quits.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tallorex::gui {

// The settings key of the installation folder chosen at an earlier start.
inline constexpr const char* kInstallationFolderKey = "Installation/Folder";

struct InstallationChoiceOptions {
  // The folder picker; none: QFileDialog::getExistingDirectory. An empty result: cancelled.
  std::function<QString(const QString& from)> chooseFolder;
};

// The folder that "tallorex DIR" names: the first argument after the program's own name that
// is neither an option ("-..."), a logon argument ("name=value") nor a report configuration
// ("FILE.rpt").
std::optional<std::string> InstallationArgument(const std::vector<std::string>& arguments);

// Decides the installation folder and makes it the current directory, before any file of it
// is read. `named` (the command line's folder) must be an installation; without it the current
// folder is used when it is one, else the remembered folder when that still is one. A folder
// that is not an installation gets a message naming it and what it lacks (no word file is
// there to take a text from, so the message is English) and nothing is created in it unless
// the user asks for a demo installation. None when the user quits.
std::optional<std::string> ChooseInstallation(const std::optional<std::string>& named,
                                              const InstallationChoiceOptions& options = {});

}  // namespace tallorex::gui
