// Command-line options of tallorex-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/calendar.h"

namespace tallorex::cli {

struct ReportOptions {
  std::string install;
  std::optional<int> kind;  // 0 flow summary, 1 daily balance, 2 night flow trend
  // The night flow trend's rise thresholds (l/s, % of the baseline) and its row order.
  std::optional<double> riseLs;
  std::optional<double> risePct;
  bool siteOrder = false;
  std::optional<CalendarDate> from;
  std::optional<CalendarDate> to;
  std::optional<std::string> first;
  std::optional<std::string> last;
  std::optional<std::string> reportFile;
  std::optional<std::string> out;
  std::optional<std::string> xlsx;  // the report as an Excel workbook
  std::optional<int> threads;  // rows computed at once; none: one per processor
  // Rows waiting for files at once (none: chosen from the measured time of a file operation).
  std::optional<int> ioThreads;
  int latencyMs = 0;  // a simulated file server: every file operation waits this long
  std::optional<std::string> ioCounts;  // where to write the counts of file operations
  // On an installation that requires a logon: the user, and the file holding the password
  // (none: asked for on the terminal).
  std::optional<std::string> user;
  std::optional<std::string> passwordFile;
  bool table = false;
  bool help = false;
  bool version = false;
  bool strict = false;  // a database that lost sites fails the run (exit 4)
};

// A date written YYYY-MM-DD that packed dates can hold (1970-01-01 to 2049-12-31).
std::optional<CalendarDate> ParseCalendarDate(const std::string& text);

// Parses the arguments (without the program name). On failure returns nothing and sets `error`
// to one line naming the problem.
std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& args,
                                                std::string& error);

extern const char* const kReportUsage;

}  // namespace tallorex::cli
