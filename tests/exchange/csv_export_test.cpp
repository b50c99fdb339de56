/*
 * Renders report grids as CSV and checks the text as a string, through a stream and in a saved
 * file. Small grids come from GridOf; one case builds a real flow summary from a site list and a
 * stub source of readings, so layout and rendering are checked together. The save cases bring
 * about failures through file system hooks, a second open handle or an absent folder, then check
 * the status and cause returned as well as what is left on disk.
 */
#include "core/exchange/csv_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;

// Makes a grid with one fixed row from literal cells. The first row sets the number of columns, so
// no later row may be shorter: its cells are read without a bounds check. Cells beyond that width
// are dropped, and an empty list gives a grid of 0 by 0.
ReportGrid GridOf(const std::vector<std::vector<std::string>>& rows) {
  ReportGrid grid;
  grid.SetFixedRowCount(1);
  grid.Resize(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (int row = 0; row < grid.rowCount(); ++row) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      grid.SetText(row, column, rows[row][column]);
    }
  }
  return grid;
}

// Cuts the text at each CR LF and requires the last line to end with one too: "a\r\nb" returns
// only "a" and fails the check, because begin stops at 3 of 4. It knows nothing of quotes, so a
// field holding a line break would be split.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    lines.push_back(text.substr(begin, end - begin));
  }
  EXPECT_EQ(begin, text.size()) << "text after the last line end";
  return lines;
}

// Gives each site and channel the same two readings, 1.5 and 2.5, whose mean is the 2.000 in the
// expected lines. It has no last value, which the report shows as ***.
class NoData : public ChannelSource {
 public:
  ChannelSeries Period(const ReportSite&, int) override { return {0, 3600, {1.5f, 2.5f}, {0, 0}, {}, {}}; }
  std::optional<float> LastValue(const ReportSite&, int) override { return std::nullopt; }
};

TEST(CsvExport, FlowSummaryOfTwoSitesGivesFiveLinesOfNineFields) {
  WordFile words{std::string(TALLOREX_WORDS_DIR)};
  words.SetProgramDirectory("");
  words.LoadWordFiles(kTallorexWordSets);
  SiteList sites;
  for (const char* name : {"ZON1001", "ZON1002"}) {
    ReportSite site;
    site.name = name;
    site.channelKinds[0] = kFlowChannelKind;
    site.referenceFlow = 3;
    site.selected = true;
    sites.InsertSite(site);
  }
  NoData source;
  ReportGrid grid;
  BuildFlowSummary(grid, sites, source, words);

  // The reference of 3 less the average of 2 leaves 1, and 1 / 3 is 33.333 percent. The totals
  // double these to 6, 4 and 2, but the overall figure is a plain ratio, 2 / 6 = 0.333. One
  // heading contains a comma and is therefore quoted.
  const std::vector<std::string> expected = {
      "Site,Reference flow (l/s),Period average flow (l/s),\"Difference, reference - average "
      "(l/s)\",Night flow per property (l/prop/h),Night average flow (l/s),Difference (% of "
      "reference flow),Last reading 1,Last reading 2",
      "ZON1001,3.000,2.000,1.000,***,2.000,33.333,***,***",
      "ZON1002,3.000,2.000,1.000,***,2.000,33.333,***,***",
      "Number of sites,Total reference flow (l/s),Total period average (l/s),Total difference "
      "(l/s),,,Overall ratio: total difference / total reference flow,,",
      "2,6.000,4.000,2.000,,,0.333,,",
  };
  EXPECT_EQ(SplitLines(RenderCsv(grid)), expected);
}

TEST(CsvExport, FieldsNeedingQuotesAreQuoted) {
  ReportGrid grid = GridOf({{"Site", "A \"b\""}, {"ZON,1", "***"}, {"two\r\nlines", ""}});
  // A comma, a quote or a line break puts the field in quotes, and quotes inside it are doubled.
  // The line break in the last row is kept as it is, and the empty field after it still gets its
  // comma.
  EXPECT_EQ(RenderCsv(grid),
            "Site,\"A \"\"b\"\"\"\r\n"
            "\"ZON,1\",***\r\n"
            "\"two\r\nlines\",\r\n");
  EXPECT_EQ(CsvField("line\nfeed"), "\"line\nfeed\"");
  EXPECT_EQ(CsvField("12.500"), "12.500");
}

TEST(CsvExport, StreamGetsTheSameText) {
  ReportGrid grid = GridOf({{"a", "b"}, {"1", "2"}});
  std::ostringstream out;
  WriteCsv(grid, out);
  EXPECT_EQ(out.str(), "a,b\r\n1,2\r\n");
  // A grid without rows gives no text at all, not even a line end.
  EXPECT_EQ(RenderCsv(ReportGrid{}), "");
}

TEST(CsvExport, SaveWritesTheTextAndReplacesAnOldFile) {
  TempDir dir;
  const std::string path = dir / "report.csv";
  // The old text is longer than the new, so a save that overwrote it without cutting the rest
  // would leave a tail behind.
  test::WriteTextFile(path, "an older and much longer export\r\n\r\n\r\n");
  ReportGrid grid = GridOf({{"Site", "Flow"}, {"ZON1001", "***"}});
  CsvSaveResult result = SaveCsv(grid, path);
  EXPECT_TRUE(result.saved());
  EXPECT_EQ(result.cause, 0);
  EXPECT_EQ(test::ReadTextFile(path), "Site,Flow\r\nZON1001,***\r\n");
}

TEST(CsvExport, FailedWriteLeavesTheOldFile) {
  for (const char* failingStep : {"write", "sync", "rename"}) {
    SCOPED_TRACE(failingStep);
    TempDir dir;
    const std::string path = dir / "report.csv";
    test::WriteTextFile(path, "old,export\r\n");
    platform::FileSystemHooks hooks;
    // A cause other than 0 makes the named step fail; 0 lets it go ahead. Each pass stops the save
    // one step later, the last time when only the rename is left.
    hooks.beforeWriteStep = [&](std::string_view step, const std::string&) {
      return step == failingStep ? platform::kCauseDiskFull : 0;
    };
    platform::ScopedFileSystemHooks scoped(hooks);
    CsvSaveResult result = SaveCsv(GridOf({{"new", "export"}}), path);
    EXPECT_EQ(result.status, CsvSaveStatus::WriteFailed);
    EXPECT_EQ(result.cause, platform::kCauseDiskFull);
    EXPECT_EQ(test::ReadTextFile(path), "old,export\r\n");
    // One entry means that only report.csv remains: a failed save must clear away whatever else it
    // wrote into the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
}

TEST(CsvExport, FileHeldByAnotherProgramIsNotOpened) {
  TempDir dir;
  const std::string path = dir / "report.csv";
  test::WriteTextFile(path, "old\r\n");
  GuardedFile holder;
  // The holder only reads, yet its open handle is enough for the save to be refused. It stays open
  // across SaveCsv, which must report the sharing violation and leave the content alone.
  ASSERT_TRUE(holder.OpenWithRetry(path, GuardedFile::kRead));
  CsvSaveResult result = SaveCsv(GridOf({{"new"}}), path);
  EXPECT_EQ(result.status, CsvSaveStatus::NotOpened);
  EXPECT_EQ(result.cause, platform::kCauseSharingViolation);
  holder.Close();
  EXPECT_EQ(test::ReadTextFile(path), "old\r\n");
}

TEST(CsvExport, MissingDirectoryIsNotOpened) {
  TempDir dir;
  CsvSaveResult result = SaveCsv(GridOf({{"new"}}), dir / "absent/report.csv");
  EXPECT_EQ(result.status, CsvSaveStatus::NotOpened);
  // The save must not create the absent folder on its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

}  // namespace
}  // namespace tallorex
