// The threads a report takes on a local disk and on a file server, and the judgement of where
// a report's time goes.
#include "core/engine/report_activity.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/platform/file_access.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using namespace std::chrono_literals;

TEST(ChooseReportThreads, FileServersGetMoreRowsUnderWay) {
  struct Case {
    int threads, ioThreads;
    double operationSeconds;
    int wantThreads, wantIo;
    bool wantServer;
  };
  const int processors = DefaultReportThreads();
  for (const Case& c : {Case{2, 0, 0.00001, 2, 2, false}, Case{2, 0, 0.0002, 2, 64, true},
                        Case{2, 0, 0.0011, 2, 64, true}, Case{100, 0, 0.001, 100, 100, true},
                        Case{3, 16, 0.00001, 3, 16, false}, Case{3, 16, 0.001, 3, 16, true},
                        Case{0, 0, 0.00001, processors, processors, false}}) {
    SCOPED_TRACE(testing::Message()
                 << c.threads << " " << c.ioThreads << " " << c.operationSeconds);
    const ReportThreads chosen = ChooseReportThreads(c.threads, c.ioThreads, c.operationSeconds);
    EXPECT_EQ(chosen.threads, c.wantThreads);
    EXPECT_EQ(chosen.ioThreads, c.wantIo);
    EXPECT_EQ(chosen.fileServer, c.wantServer);
  }
}

// `rows` threads in file operations through `files` for the span of a judgement.
void ReadFor(platform::FileAccess& files, int rows, const std::string& dir) {
  const auto until = ReportActivityMeter::Clock::now() + ReportActivityMeter::kSpan + 50ms;
  std::vector<std::jthread> threads;
  for (int t = 0; t < rows; ++t)
    threads.emplace_back([&] {
      while (ReportActivityMeter::Clock::now() < until) files.TimeOfOperation(dir);
    });
}

TEST(ReportActivityMeter, TellsFileWaitsFromComputing) {
  test::TempDir dir;
  platform::FileAccess files;
  files.SetLatency(10000);
  const ReportThreads server{1, 2, true};
  ReportActivityMeter meter(&files, server);
  // Nothing is said before a span has passed.
  EXPECT_EQ(meter.Look(0, 10), std::nullopt);
  // Both rows under way in file operations all the time.
  ReadFor(files, 2, dir.path());
  EXPECT_EQ(meter.Look(0, 10), ReportActivity::kReadingFileServer);
  // Within the next span the judgement stands; a span without file operations is computing.
  EXPECT_EQ(meter.Look(1, 10), ReportActivity::kReadingFileServer);
  const auto later = ReportActivityMeter::Clock::now() + 2 * ReportActivityMeter::kSpan;
  EXPECT_EQ(meter.LookAt(later, 2, 10), ReportActivity::kComputing);

  // One row reading all the time out of four under way is computing; with one row left to
  // share the waits out, it is reading, from a disk when the folder is local.
  ReportActivityMeter local(&files, ReportThreads{4, 4, false});
  ReportActivityMeter lastRow(&files, ReportThreads{4, 4, false});
  ReadFor(files, 1, dir.path());
  EXPECT_EQ(local.Look(0, 10), ReportActivity::kComputing);
  EXPECT_EQ(lastRow.Look(9, 10), ReportActivity::kReadingDisk);

  // Without a file access nothing can be told.
  ReportActivityMeter unseen(nullptr, server);
  EXPECT_EQ(unseen.LookAt(ReportActivityMeter::Clock::now() + 1s, 0, 10), std::nullopt);
}

}  // namespace
}  // namespace tallorex
