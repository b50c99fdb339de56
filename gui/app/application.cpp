// Start-up and shutdown of the desktop program.
#include "app/application.h"

#include <QMessageBox>

#include "app/main_frame.h"
#include "config/system_config.h"
#include "config/user_rights.h"
#include "config/word_file.h"
#include "suite/suite_library.h"
#include "ui/startup_dialog.h"
#include "ui/word_text.h"

namespace tallorex::gui {
namespace {

constexpr int kNoRightsText = 747;
constexpr int kNoRightsCaption = 746;

}  // namespace

CTallorexApp::CTallorexApp() = default;

CTallorexApp::CTallorexApp(Options options) : options_(std::move(options)) {}

CTallorexApp::~CTallorexApp() {
  frame_.reset();
  words_.reset();
  config_.reset();
  rights_.reset();
}

bool CTallorexApp::InitInstance() {
  words_ = std::make_unique<WordFile>();
  words_->LoadWordFiles(kTallorexWordSets);
  config_ = std::make_unique<SystemConfig>();
  config_->Load(*words_);
  rights_ = std::make_unique<UserRights>();

  frame_ = std::make_unique<CMainFrame>(*words_, *config_);
  frame_->show();

  bool result = true;
  {
    StartupDialog::Options dialogOptions;
    dialogOptions.arguments = options_.arguments;
    std::unique_ptr<StartupDialog> dialog = MakeStartupDialog(
        *words_, *config_, kStartupVersionText, frame_.get(), std::move(dialogOptions));
    if (dialog->RunStartup(*rights_) != QDialog::Accepted) result = false;
    if (result && dialog->loggedOn()) {
      const std::string logonPath = dialog->LogonPathForFiles();
      if (!MayStartTallorex(*rights_, logonPath, dialog->RightsNumber())) {
        QMessageBox::critical(frame_.get(), WordText(*words_, kNoRightsCaption),
                              WordText(*words_, kNoRightsText));
        result = false;
      } else {
        config_->StoreLogonPath(logonPath);
        InitialiseUserDatabasePath(*config_);
      }
    }
  }
  if (result && !config_->CheckDatabaseVersion()) {
    if (!DisplayDatabasePath(frame_.get(), *config_, *words_)) {
      result = false;
    } else {
      config_->Load(*words_);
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
