// What the desktop program takes from its command line before it opens a window.
#pragma once

#include <string>
#include <vector>

namespace tallorex::gui {

extern const char* const kProgramUsage;

struct ProgramCommandLine {
  bool help = false;
  bool version = false;
  // A report configuration to open once the program has started (a double click on a ".rpt"
  // file in the file manager), made absolute; empty when none is named.
  std::string reportFile;
  // "--latency=MS": every file operation waits MS milliseconds, as on a slow file server, to
  // try the program as it behaves on a share (0: none).
  int latencyMs = 0;
  // Why the command line cannot be taken; empty when it can.
  std::string error;
};

// Whether a command-line argument names a report configuration (it ends in ".rpt", in any case).
bool NamesReportFile(const std::string& text);

// `args` without the program name. The logon's "username=" and "password=" and the options that
// Qt itself reads pass through untouched; `currentDirectory` completes a relative report path.
ProgramCommandLine ParseProgramCommandLine(const std::vector<std::string>& args,
                                           const std::string& currentDirectory);

}  // namespace tallorex::gui
