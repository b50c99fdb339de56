// Opening an installation: the folder entered and kept current, the defaults of a folder without
// a configuration, the failure of one that cannot be entered, the logon it asks for, the
// records of a site, and every read of a report going through the installation's file access,
// whichever thread makes it.
#include "core/installation/installation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <functional>
#include <optional>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;

class InstallationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::ProgramRun run = test::RunProgram(
        test::ToolPath("demo/tallorex-make-demo"),
        {dir_->path() + "/install", "--sites", "6", "--days", "12", "--end", "2024-03-10",
         "--seed", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string install() { return dir_->path() + "/install"; }

  static std::unique_ptr<test::TempDir> dir_;
};

std::unique_ptr<test::TempDir> InstallationTest::dir_;

TEST_F(InstallationTest, OpensTheFolderGivenAndStaysInIt) {
  test::ScopedCurrentDirectory cd(dir_->path());
  FileAccess files;
  auto opened = Installation::Open(files, {install()});
  ASSERT_TRUE(opened) << opened.failure().message;
  const Installation& installation = **opened;
  EXPECT_EQ(fs::current_path(), fs::canonical(install()));
  EXPECT_EQ(fs::path(installation.directory()), fs::canonical(install()));
  EXPECT_TRUE(installation.configurationRead());
  EXPECT_TRUE(installation.Files().IsInstallation());
  EXPECT_TRUE(installation.HasLoggerDatabase());
  EXPECT_FALSE(installation.LogonRequired());  // the demo's password file asks for none
  EXPECT_EQ(installation.files(), &files);
  const SiteListRead read = installation.ReadSiteList(2, false);
  EXPECT_EQ(read.sites.size(), 6u);
  EXPECT_FALSE(read.damage.any());
}

// The failure keeps the cause and names the folder; nothing was read.
TEST_F(InstallationTest, AFolderThatCannotBeEnteredIsAFailure) {
  test::ScopedCurrentDirectory cd(dir_->path());
  const std::string missing = dir_->path() + "/nowhere";
  FileAccess files;
  files.StartCounting();
  auto opened = Installation::Open(files, {missing});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.failure().cause, 2);  // file not found, as the error log numbers it
  EXPECT_EQ(opened.failure().path, missing);
  EXPECT_EQ(files.Counts().opens, 0u);
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_->path()));
}

// Without a configuration the installation goes on with the defaults, and says so; without a
// password file a logon is required.
TEST_F(InstallationTest, AnEmptyFolderOpensWithTheDefaults) {
  test::TempDir empty;
  test::ScopedCurrentDirectory cd(empty.path());
  FileAccess files;
  auto opened = Installation::Open(files, {empty.path()});
  ASSERT_TRUE(opened);
  const Installation& installation = **opened;
  EXPECT_FALSE(installation.configurationRead());
  EXPECT_FALSE(installation.Files().IsInstallation());
  EXPECT_FALSE(installation.HasLoggerDatabase());
  EXPECT_TRUE(installation.LogonRequired());
  const SiteListRead read = installation.ReadSiteList(1, false);
  EXPECT_TRUE(read.sites.empty());
  EXPECT_TRUE(read.damage.indexUnreadable);
}

// Whether the logger database is there, for each state its index can be in. An index the
// version check opened is not looked for again.
struct LoggerIndexCase {
  const char* name;
  // Changes the index file at `index` of a small demo installation.
  std::function<void(const fs::path& index)> change;
  bool refuseOpens;  // every open of the index fails as locked by another program
  bool present;
  std::optional<std::uint64_t> statuses;  // status queries of the question itself
};

class LoggerIndexTest : public ::testing::TestWithParam<LoggerIndexCase> {};

TEST_P(LoggerIndexTest, HasLoggerDatabaseSaysWhatTheFolderHolds) {
  const LoggerIndexCase& c = GetParam();
  // An installation of its own, as the configuration names its data folder in full.
  test::TempDir copy;
  test::ProgramRun made = test::RunProgram(
      test::ToolPath("demo/tallorex-make-demo"),
      {copy.path(), "--sites", "1", "--days", "2", "--end", "2024-03-10", "--seed", "4"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string indexName = std::string(SystemConfig::kLoggerDatabaseName) + ".idx";
  std::string dataDirectory;
  {
    FileAccess files;
    test::ScopedCurrentDirectory cd(copy.path());
    auto opened = Installation::Open(files, {copy.path()});
    ASSERT_TRUE(opened);
    dataDirectory = (*opened)->config().DataDirectory();
  }
  ASSERT_TRUE(dataDirectory.starts_with(copy.path()));
  c.change(fs::path(dataDirectory) / indexName);
  std::optional<platform::ScopedFileSystemHooks> hooks;
  if (c.refuseOpens) {
    platform::FileSystemHooks refuse;
    refuse.beforeOpen = [indexName](const std::string& path, unsigned) {
      return path.ends_with(indexName) ? static_cast<int>(platform::kCauseSharingViolation) : 0;
    };
    refuse.pause = [](int) {};
    hooks.emplace(std::move(refuse));
  }
  test::ScopedCurrentDirectory cd(copy.path());
  FileAccess files;
  auto opened = Installation::Open(files, {copy.path()});
  ASSERT_TRUE(opened);
  files.StartCounting();
  EXPECT_EQ((*opened)->HasLoggerDatabase(), c.present);
  if (c.statuses) {
    EXPECT_EQ(files.Counts().statuses, *c.statuses);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Installation, LoggerIndexTest,
    ::testing::Values(
        LoggerIndexCase{"Present", [](const fs::path&) {}, false, true, 0},
        LoggerIndexCase{"Missing", [](const fs::path& index) { fs::remove(index); }, false, false,
                        std::nullopt},
        LoggerIndexCase{"Empty",
                        [](const fs::path& index) { fs::resize_file(index, 0); }, false, true,
                        0},
        LoggerIndexCase{"DirectoryInItsPlace",
                        [](const fs::path& index) {
                          fs::remove(index);
                          fs::create_directory(index);
                        },
                        false, true, std::nullopt},
        LoggerIndexCase{"Locked", [](const fs::path&) {}, true, true, std::nullopt},
        LoggerIndexCase{"NameInOtherCase",
                        [](const fs::path& index) {
                          std::string upper = index.filename().string();
                          for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
                          fs::rename(index, index.parent_path() / upper);
                        },
                        false, true, std::nullopt}),
    [](const ::testing::TestParamInfo<LoggerIndexCase>& param) { return param.param.name; });

TEST_F(InstallationTest, ReadsTheRecordsOfASiteOrSaysWhichIsMissing) {
  test::ScopedCurrentDirectory cd(install());
  FileAccess files;
  auto opened = Installation::Open(files, {install()});
  ASSERT_TRUE(opened);
  const Installation& installation = **opened;
  const SiteListRead read = installation.ReadSiteList(1, false);
  ASSERT_FALSE(read.sites.empty());
  const std::string site = read.sites.entries().front().name;
  Result<SiteRecords> records = installation.ReadSiteRecords(site);
  ASSERT_TRUE(records) << records.failure().message;
  EXPECT_EQ(records->logger.size(), IndexedDatabase::kLoggerRecordSize);
  EXPECT_EQ(records->zone.size(), IndexedDatabase::kZoneRecordSize);

  Result<SiteRecords> unknown = installation.ReadSiteRecords(site.substr(0, 4) + "ZZZZ");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.failure().message.find("no logger record"), std::string::npos);
}

// The threads of a report follow the time a file operation of the data folder takes through
// the installation's file access: a folder on a file server gets more rows under way.
TEST_F(InstallationTest, ReportThreadsFollowTheDataFoldersAnswers) {
  test::ScopedCurrentDirectory cd(install());
  FileAccess files;
  auto opened = Installation::Open(files, {install()});
  ASSERT_TRUE(opened);
  const Installation& installation = **opened;
  const ReportThreads local = installation.ThreadsForReports(3);
  EXPECT_EQ(local.threads, 3);
  EXPECT_EQ(local.ioThreads, 3);
  EXPECT_FALSE(local.fileServer);
  files.SetLatency(1000);
  const ReportThreads server = installation.ThreadsForReports(3);
  EXPECT_EQ(server.threads, 3);
  EXPECT_EQ(server.ioThreads, 64);
  EXPECT_TRUE(server.fileServer);
  EXPECT_EQ(installation.ThreadsForReports(3, 8).ioThreads, 8);
}

// The report's rows are computed on several threads, the site list's files read on several:
// every one of those reads is counted by the installation's file access, so the counts do not
// depend on the number of threads, and a file access of another installation sees none.
TEST_F(InstallationTest, EveryReadOfAReportGoesThroughItsFileAccess) {
  test::ScopedCurrentDirectory cd(install());
  auto count = [&](int threads) -> platform::FileOperationCounts {
    FileAccess files;
    FileAccess other;
    other.StartCounting();
    auto opened = Installation::Open(files, {install()});
    EXPECT_TRUE(opened);
    const Installation& installation = **opened;
    files.StartCounting();
    SiteListRead read = installation.ReadSiteList(threads, false);
    for (ReportSite& site : read.sites.entries()) site.selected = true;
    ReportContext context =
        installation.ContextFor(MakeDate(2024, 3, 1), MakeDate(2024, 3, 10), &read);
    context.threads = threads;
    EXPECT_EQ(context.files, &files);
    StoredChannelSource source(context);
    ReportGrid grid;
    {
      platform::ScopedFileAccess elsewhere(&other);
      BuildReport(ReportKind::FlowSummary, grid, read.sites, source, installation.words());
    }
    EXPECT_GT(grid.rowCount(), 6);
    EXPECT_EQ(other.Counts().total(), 0u);
    return files.Counts();
  };
  const platform::FileOperationCounts one = count(1);
  const platform::FileOperationCounts four = count(4);
  EXPECT_GT(one.opens, 6u);
  EXPECT_EQ(four.opens, one.opens);
  EXPECT_EQ(four.reads, one.reads);
  EXPECT_EQ(four.bytes, one.bytes);
  EXPECT_EQ(four.closes, one.closes);
}

}  // namespace
}  // namespace tallorex
