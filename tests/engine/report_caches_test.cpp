// The per-report caches of the channel engine and the rows computed on several threads: the
// same report as reading everything afresh for every call on one thread, with each file read
// once per call, each site directory listed and the logger database read once per report.
#include "core/engine/report_caches.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/channel_reader.h"
#include "core/installation/installation.h"
#include "core/engine/site_list.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;

// A small demo holding every trait the engine reads differently: several families, sets that
// overlap, five-minute sets in parts, gap records and status runs.
class ReportCachesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::ProgramRun run = test::RunProgram(test::ToolPath("demo/tallorex-make-demo"),
                                            {dir_->path(), "--sites", "12", "--days", "40", "--end",
                                             "2024-03-10", "--seed", "3", "--sets", "mixed"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  void SetUp() override {
    test::ScopedCurrentDirectory cd(dir_->path());
    words_ = WordFile(dir_->path());
    words_.LoadWordFiles(kTallorexWordSets);
    // The configuration takes its start directory from where it is made.
    config_ = std::make_unique<SystemConfig>();
    ASSERT_TRUE(config_->Load(words_));
    installation_ = std::make_unique<Installation>(words_, *config_);
    database_ = installation_->LoggerDatabase();
    sites_ = BuildSiteList(*database_);
    ASSERT_EQ(sites_.size(), 12u);
    for (ReportSite& s : sites_.entries()) s.selected = true;
  }

  ReportContext Context(SuiteTime first, SuiteTime last) {
    return installation_->ContextFor(first, last);
  }

  // Every text, image and row site of the grid, row by row.
  static std::vector<std::string> Cells(const ReportGrid& grid) {
    std::vector<std::string> cells;
    for (int r = 0; r < grid.rowCount(); ++r)
      for (int c = 0; c < grid.columnCount(); ++c)
        cells.push_back(grid.Text(r, c) + "|" + std::to_string(grid.Image(r, c)) + "|" +
                        (grid.ItemData(r, c) ? grid.ItemData(r, c)->name : ""));
    return cells;
  }

  std::vector<std::string> Report(ReportKind kind, const ReportContext& context) {
    StoredChannelSource source(context);
    ReportGrid grid;
    BuildReport(kind, grid, sites_, source, words_);
    return Cells(grid);
  }

  static std::unique_ptr<test::TempDir> dir_;
  WordFile words_;
  std::unique_ptr<SystemConfig> config_;
  std::unique_ptr<Installation> installation_;
  std::shared_ptr<IndexedDatabase> database_;
  SiteList sites_;
};

std::unique_ptr<test::TempDir> ReportCachesTest::dir_;

TEST_F(ReportCachesTest, SameReportWithOrWithoutCachesAndOnAnyNumberOfThreads) {
  const struct {
    SuiteTime first, last;
  } periods[] = {{MakeDate(2024, 3, 10), MakeDate(2024, 3, 10)},
                 {MakeDate(2024, 3, 4), MakeDate(2024, 3, 10)},
                 {MakeDate(2024, 2, 1), MakeDate(2024, 3, 10)},
                 {MakeDate(2024, 1, 20), MakeDate(2024, 2, 5)}};
  for (ReportKind kind : {ReportKind::FlowSummary, ReportKind::DailyBalance}) {
    for (const auto& period : periods) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " from " +
                   std::to_string(period.first));
      ReportContext plain = Context(period.first, period.last);
      plain.caches = nullptr;
      plain.threads = 1;
      const std::vector<std::string> expected = Report(kind, plain);
      ASSERT_EQ(expected.size(),
                static_cast<std::size_t>((kind == ReportKind::FlowSummary ? 15 : 13) *
                                         (kind == ReportKind::FlowSummary ? 9 : 7)));
      for (int threads : {1, 3, 16}) {
        ReportContext cached = Context(period.first, period.last);
        cached.threads = threads;
        EXPECT_EQ(Report(kind, cached), expected) << threads << " threads";
      }
      // Threads without the caches share nothing but the database object, read per call.
      plain.threads = 4;
      EXPECT_EQ(Report(kind, plain), expected);
    }
  }
}

TEST_F(ReportCachesTest, EachFileIsOpenedOncePerCallAndEachDirectoryListedOncePerReport) {
  ReportContext context = Context(MakeDate(2024, 2, 1), MakeDate(2024, 3, 10));
  std::mutex mutex;
  std::map<std::string, int> opens;
  platform::FileSystemHooks hooks;
  hooks.beforeOpen = [&](const std::string& path, unsigned) {
    std::lock_guard lock(mutex);
    ++opens[path];
    return 0;
  };
  platform::ScopedFileSystemHooks counting(hooks);

  std::set<std::string> everyFile;
  for (const ReportSite& site : sites_.entries()) {
    for (int channel = 0; channel < 3; ++channel) {
      opens.clear();
      GetChannelPeriod(context, site, channel);
      for (const auto& [path, n] : opens) {
        EXPECT_EQ(n, 1) << site.name << " channel " << channel << ": " << path;
        everyFile.insert(path);
      }
      opens.clear();
      GetChannelLastValue(context, site, channel);
      for (const auto& [path, n] : opens) EXPECT_EQ(n, 1) << path;
    }
  }
  // The sets of the period were read, and the logger database once for all the calls.
  EXPECT_GT(everyFile.size(), sites_.size() * 3);
  const std::size_t listed = context.caches->directories().listings();
  const std::size_t components = static_cast<std::size_t>(std::distance(
      fs::path(config_->DataDirectory()).begin(), fs::path(config_->DataDirectory()).end()));
  // The site directories, their zone directories and the directories above them, once each.
  EXPECT_LE(listed, sites_.size() + 12 + components + 1);

  opens.clear();
  StoredChannelSource source(context);
  ReportGrid grid;
  BuildReport(ReportKind::FlowSummary, grid, sites_, source, words_);
  for (const auto& [path, n] : opens)
    EXPECT_EQ(path.find("loggerdb"), std::string::npos)
        << "read again in the same report: " << path;
  EXPECT_EQ(context.caches->directories().listings(), listed);

  // A new report takes its own caches and reads the database once more.
  opens.clear();
  ReportContext next = Context(MakeDate(2024, 2, 1), MakeDate(2024, 3, 10));
  StoredChannelSource nextSource(next);
  BuildReport(ReportKind::DailyBalance, grid, sites_, nextSource, words_);
  int indexOpens = 0;
  for (const auto& [path, n] : opens)
    if (path.ends_with("loggerdb.idx")) indexOpens += n;
  EXPECT_EQ(indexOpens, 1);
}

// Each question about a site's logger record gets the answer the database gives it, however
// often and in whichever spelling it is asked, and the database is read once for all of them.
TEST_F(ReportCachesTest, LoggerRecordAnswersStayTheSameForEveryQuestion) {
  std::string lowerName = sites_.entries().front().name;
  for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    bool readable;
  };
  const std::vector<Case> cases = {
      {sites_.entries().front().name, true},
      {sites_.entries().back().name, true},
      {lowerName, true},
      {"NOSUCH1", false},
  };
  for (const Case& c : cases)
    ASSERT_EQ(CheckLoggerRecord(*database_, c.name).ok(), c.readable) << c.name;
  std::mutex mutex;
  int indexOpens = 0;
  platform::FileSystemHooks hooks;
  hooks.beforeOpen = [&](const std::string& path, unsigned) {
    std::lock_guard lock(mutex);
    if (path.ends_with("loggerdb.idx")) ++indexOpens;
    return 0;
  };
  platform::ScopedFileSystemHooks counting(hooks);
  ReportCaches caches;
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      const Status answer = caches.LoggerRecordReadable(*database_, c.name);
      ASSERT_EQ(answer.ok(), c.readable) << c.name << ", round " << round;
      if (!answer.ok()) {
        EXPECT_NE(answer.failure().message.find(c.name), std::string::npos) << c.name;
      }
    }
  }
  EXPECT_EQ(indexOpens, 1);
}

TEST_F(ReportCachesTest, SiteListFromTheReportsImageIsTheListFromTheFiles) {
  SiteList fromFiles = BuildSiteList(*database_);
  for (int threads : {1, 4, 16}) {
    DatabaseImage image(*database_);
    SiteList fromImage = BuildSiteList(image, threads);
    ASSERT_EQ(fromImage.size(), fromFiles.size()) << threads << " threads";
    auto a = fromImage.entries().begin();
    for (const ReportSite& b : fromFiles.entries()) {
      EXPECT_EQ(a->name, b.name) << threads << " threads";
      EXPECT_EQ(a->channelKinds, b.channelKinds);
      EXPECT_EQ(a->referenceFlow, b.referenceFlow);
      ++a;
    }
  }
}

}  // namespace
}  // namespace tallorex
