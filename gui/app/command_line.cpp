// The desktop program's own command line.
#include "gui/app/command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tallorex::gui {

const char* const kProgramUsage =
    "usage: tallorex [FOLDER] [FILE.rpt] [username=NAME password=PASSWORD]\n"
    "       tallorex --help | --version\n"
    "\n"
    "Opens the desktop program on the installation in FOLDER, else in the current directory (the\n"
    "folder holding zentar.cfg and the word files).\n"
    "  FOLDER             the installation folder\n"
    "  FILE.rpt           open this saved report configuration once the program has started\n"
    "  username=NAME      with password=PASSWORD: log on without the logon dialog, where the\n"
    "                     installation requires a logon\n"
    "  --help             print this text; --version: print the version\n";

bool NamesReportFile(const std::string& text) {
  constexpr std::string_view suffix = ".rpt";
  if (text.size() <= suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

ProgramCommandLine ParseProgramCommandLine(const std::vector<std::string>& args,
                                           const std::string& currentDirectory) {
  ProgramCommandLine line;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      line.help = true;
    } else if (a == "--version") {
      line.version = true;
    } else if (line.reportFile.empty() && !a.starts_with("-") && !a.starts_with("username=") &&
               !a.starts_with("password=") && NamesReportFile(a)) {
      std::filesystem::path path(a);
      if (path.is_relative()) path = std::filesystem::path(currentDirectory) / path;
      line.reportFile = path.lexically_normal().string();
    }
  }
  return line;
}

}  // namespace tallorex::gui
