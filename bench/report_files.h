// The files a report of an installation reads: the logger database and the download sets whose
// span overlaps the period, for the floor of the benchmark.
#pragma once

#include <string>
#include <vector>

namespace tallorex::bench {

struct ReportFiles {
  std::vector<std::string> database;  // the index and the numbered data files
  std::vector<std::string> sets;      // header, data and status files
  // What the engine itself opens for the report (existing files only) and the directories
  // holding them, which it lists: the I/O its algorithm cannot do without, sets it must examine
  // outside the period included.
  std::vector<std::string> engineFiles;
  std::vector<std::string> engineDirectories;
};

// For the flow summary (`flowSummary`) or the daily balance of every site over the `days` days
// up to `endDate` (YYYY-MM-DD): the flow channel over the period and, for the flow summary,
// the last-reading channels over the end date. The engine's own files are found by running the
// report once in this process, single-threaded, with every open recorded.
ReportFiles FilesOfReport(const std::string& installation, bool flowSummary, int days,
                          const std::string& endDate);

}  // namespace tallorex::bench
