// The application: owns the installation it opened (its word files, suite configuration and
// user rights) from start-up to exit, and runs the start-up with its logon and database check.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/installation/installation.h"
#include "gui/app/installation_choice.h"

namespace tallorex {
class SystemConfig;
class UserRights;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

class CMainFrame;

class CTallorexApp {
 public:
  struct Options {
    // The command line searched for "username=" and "password="; none: the program's own.
    std::optional<std::vector<std::string>> arguments;
    // Every file operation waits this long, as on a slow file server (0: none).
    int latencyMs = 0;
  };

  CTallorexApp();
  // `installation`: how a start outside an installation picks the folder.
  explicit CTallorexApp(Options options, InstallationChoiceOptions installation = {});
  // Deletes the main window, then the installation: the word files, the configuration and the
  // user rights.
  ~CTallorexApp();
  CTallorexApp(const CTallorexApp&) = delete;
  CTallorexApp& operator=(const CTallorexApp&) = delete;

  // The installation folder (the command line's, the current one, or one the user picks when
  // started outside an installation), word files, configuration, rights, main window, the note
  // on an unreadable configuration or word file, start-up dialog with its logon and the rights
  // check, the logon path stored, the database check with the database-location dialog. True
  // to run the event loop; false ends the program.
  bool InitInstance();

  CMainFrame* mainFrame() const { return frame_.get(); }
  // Only once InitInstance has opened the installation.
  Installation& installation() const { return *opened_; }
  const WordFile& words() const;
  SystemConfig& config() const;
  UserRights& rights() const;

 private:
  Options options_;
  InstallationChoiceOptions installation_;
  std::unique_ptr<FileAccess> files_;
  std::unique_ptr<Installation> opened_;
  std::unique_ptr<CMainFrame> frame_;
};

// The version shown by the start-up and about forms.
inline constexpr const char* kStartupVersionText = "V4.84";

}  // namespace tallorex::gui
