// The command that starts the suite's data viewer on one site over a report's period: a program
// and its argument list, to be started without a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallorex {

inline constexpr const char* kDataViewerProgram = "dalvion.exe";

struct ViewerCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// The viewer's program file in the suite's start directory.
std::string DataViewerPath(const std::string& startDirectory);

// The two identifier parts of a site name: the first `firstPartLength` characters and the
// `secondPartLength` after them, each shorter (or empty) when the name ends earlier.
struct SiteNameParts {
  std::string first;
  std::string second;
};
SiteNameParts SplitSiteName(std::string_view siteName, int firstPartLength, int secondPartLength);

// Days from `start` to the end of the `end` day (suite seconds of midnight of both dates, start
// not after end): the viewer's period length.
std::int64_t ViewerDayCount(std::int64_t start, std::int64_t end);
// The time the viewer's period ends: midnight after the end date.
std::int64_t ViewerPeriodEnd(std::int64_t end);

// Arguments: 7, first part, second part, -1, 6, the day count, the date text. An empty second
// part is passed as an empty argument, so the later arguments keep their places.
ViewerCommand BuildViewerCommand(const std::string& viewerPath, const SiteNameParts& parts,
                                 std::int64_t dayCount, const std::string& periodEndText);

// The whole command for a site and the report's dates; `formatDate` writes a time in the
// configured date style.
ViewerCommand BuildViewerCommand(const std::string& viewerPath, std::string_view siteName,
                                 int firstPartLength, int secondPartLength, std::int64_t start,
                                 std::int64_t end,
                                 const std::function<std::string(std::int64_t)>& formatDate);

}  // namespace tallorex
