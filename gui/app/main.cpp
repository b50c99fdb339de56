// The desktop program: loads the word files and the suite configuration and shows the main
// window.
#include <QApplication>

#include "app/main_frame.h"
#include "config/system_config.h"
#include "config/word_file.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QCoreApplication::setApplicationName("Tallorex");

  tallorex::WordFile words;
  words.LoadWordFiles(tallorex::kTallorexWordSets);
  tallorex::SystemConfig config;
  config.Load(words);

  tallorex::gui::CMainFrame frame(words, config);
  frame.show();
  return app.exec();
}
