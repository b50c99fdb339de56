// The desktop program's own command line.
#include "gui/app/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

namespace tallorex::gui {

// Turns the argument list into one ProgramCommandLine in a single pass, without touching the disk.
// Arguments it does not recognise, such as a folder or a logon value, are passed over without an
// error. A bad latency does not stop the pass but fills the error field, which stays set even if a
// valid latency follows.
const char* const kProgramUsage =
    "usage: tallorex [FOLDER] [FILE.rpt] [username=NAME password=PASSWORD] [--latency=MS]\n"
    "       tallorex --help | --version\n"
    "\n"
    "Opens the desktop program on the installation in FOLDER, else in the current directory (the\n"
    "folder holding zentar.cfg and the word files).\n"
    "  FOLDER             the installation folder\n"
    "  FILE.rpt           open this saved report configuration once the program has started\n"
    "  username=NAME      with password=PASSWORD: log on without the logon dialog, where the\n"
    "                     installation requires a logon\n"
    "  --latency=MS       simulate a file server: every open, listing, status query, read and\n"
    "                     close of a file waits MS milliseconds (0 to 1000)\n"
    "  --help             print this text; --version: print the version\n";

bool NamesReportFile(const std::string& text) {
  constexpr std::string_view suffix = ".rpt";
  // A bare ".rpt" is refused, and the comparison from the back cannot run past the start of a
  // shorter text.
  if (text.size() <= suffix.size()) return false;
  return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [](char a, char b) {
    // A plain char may be negative for non-ASCII bytes, which tolower does not accept.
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
    } else if (a.starts_with("--latency=")) {
      const std::string value = a.substr(std::string_view("--latency=").size());
      int ms = -1;
      // "12ms" parses as 12 but leaves `end` before the "m", so it is refused; "-5" parses whole
      // and fails the range check.
      const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), ms);
      if (value.empty() || failure != std::errc() || end != value.data() + value.size() ||
          ms < 0 || ms > 1000)
        line.error = "--latency takes a whole number of milliseconds from 0 to 1000";
      else
        line.latencyMs = ms;
    } else if (line.reportFile.empty() && !a.starts_with("-") && !a.starts_with("username=") &&
               !a.starts_with("password=") && NamesReportFile(a)) {
      // The first report named wins. The path is joined as text only: "../a.rpt" in "/data/x"
      // becomes "/data/a.rpt", whether or not it exists.
      std::filesystem::path path(a);
      if (path.is_relative()) path = std::filesystem::path(currentDirectory) / path;
      line.reportFile = path.lexically_normal().string();
    }
  }
  return line;
}

}  // namespace tallorex::gui
