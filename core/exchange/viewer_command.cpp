// Building the data viewer's command line for a site of the report.
#include "core/exchange/viewer_command.h"
#include "core/base/calendar.h"

#include <filesystem>

namespace tallorex {

namespace {

// Fixed arguments the viewer expects in these places; their meaning is the viewer's.
constexpr const char* kViewerMode = "7";
constexpr const char* kViewerFourthArgument = "-1";
constexpr const char* kViewerFifthArgument = "6";

// The length test must come before the cast, which would turn a negative length into a huge count.
// The offset test keeps substr from throwing; a length running past the end is simply cut there.
std::string_view Part(std::string_view name, std::size_t offset, int length) {
  if (length <= 0 || offset >= name.size()) return {};
  return name.substr(offset, static_cast<std::size_t>(length));
}

}  // namespace

std::string DataViewerPath(const std::string& startDirectory) {
  return (std::filesystem::path(startDirectory) / kDataViewerProgram).string();
}

SiteNameParts SplitSiteName(std::string_view siteName, int firstPartLength, int secondPartLength) {
  SiteNameParts parts;
  parts.first = std::string(Part(siteName, 0, firstPartLength));
  // Starts where the first part really ended. "ABCDE" with lengths 3 and 4 gives "ABC" and "DE";
  // with a first length of 0 or less the second part starts at the beginning.
  parts.second = std::string(Part(siteName, parts.first.size(), secondPartLength));
  return parts;
}

std::int64_t ViewerPeriodEnd(std::int64_t end) {
  return end + kSecondsPerDay;
}

std::int64_t ViewerDayCount(std::int64_t start, std::int64_t end) {
  // Both dates count: equal dates give 1, and the 1st to the 3rd gives 3.
  return (ViewerPeriodEnd(end) - start) / kSecondsPerDay;
}

ViewerCommand BuildViewerCommand(const std::string& viewerPath, const SiteNameParts& parts,
                                 std::int64_t dayCount, const std::string& periodEndText) {
  return {viewerPath,
          {kViewerMode, parts.first, parts.second, kViewerFourthArgument, kViewerFifthArgument,
           std::to_string(dayCount), periodEndText}};
}

ViewerCommand BuildViewerCommand(const std::string& viewerPath, std::string_view siteName,
                                 int firstPartLength, int secondPartLength, std::int64_t start,
                                 std::int64_t end,
                                 const std::function<std::string(std::int64_t)>& formatDate) {
  // The date text is that of the midnight closing the period, so a report from the 1st to the 3rd
  // passes 3 days and the 4th. Without a formatter the text is empty but still takes its place as
  // the last argument.
  return BuildViewerCommand(viewerPath, SplitSiteName(siteName, firstPartLength, secondPartLength),
                            ViewerDayCount(start, end),
                            formatDate ? formatDate(ViewerPeriodEnd(end)) : std::string());
}

}  // namespace tallorex
