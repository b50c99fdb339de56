// The desktop program.
#include <QApplication>
#include <QFile>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "gui/app/application.h"
#include "gui/app/command_line.h"
#include "gui/app/main_frame.h"
#include "core/installation/installation.h"

int main(int argc, char** argv) {
  using namespace tallorex;
  // The start-up may move to the program's folder to find its word files, so a report named
  // relative to where the program was started is resolved first.
  std::error_code error;
  const gui::ProgramCommandLine line = gui::ParseProgramCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path(error).string());
  // Answered before any window exists, so they work without a display.
  if (line.help) {
    std::cout << gui::kProgramUsage;
    return 0;
  }
  if (line.version) {
    std::cout << ProgramVersionLine("tallorex");
    return 0;
  }
  if (!line.error.empty()) {
    std::cerr << "tallorex: " << line.error << "\n" << gui::kProgramUsage;
    return 2;
  }
  PrepareProcessForReports();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QCoreApplication::setApplicationName("Tallorex");
  QCoreApplication::setApplicationVersion(ProgramVersion());
  // The menu entry's name, so that desktops match the window to its entry and icon.
  QGuiApplication::setDesktopFileName("com.vexmor.Tallorex");
  gui::CTallorexApp::Options options;
  options.latencyMs = line.latencyMs;
  gui::CTallorexApp tallorex(options);
  if (!tallorex.InitInstance()) return 0;
  if (!line.reportFile.empty())
    tallorex.mainFrame()->OpenReportFileAndSay(QFile::decodeName(line.reportFile.c_str()));
  return app.exec();
}
