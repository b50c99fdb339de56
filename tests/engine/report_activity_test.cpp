// The threads a report takes on a local disk and on a file server, and the judgement of where
// a report's time goes.
#include "core/engine/report_activity.h"

#include <gtest/gtest.h>

#include <thread>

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

TEST(ReportActivityMeter, TellsFileWaitsFromComputing) {
  test::TempDir dir;
  platform::FileAccess files;
  ReportThreads server{1, 2, true};
  ReportActivityMeter meter(&files, server);
  // Two rows under way, both in file operations nearly all the time.
  files.SetLatency(40000);
  {
    std::jthread second([&] { files.TimeOfOperation(dir.path()); });
    files.TimeOfOperation(dir.path());
  }
  EXPECT_GT(files.OperationSeconds(), 0.2);
  // The first look judges at once, over the time since the start.
  EXPECT_EQ(meter.Look(0, 10), ReportActivity::kReadingFileServer);
  // Within the span the judgement stands.
  EXPECT_EQ(meter.Look(1, 10), ReportActivity::kReadingFileServer);
  // Then a span without file operations: computing. The same waits with only one row left
  // to share them out are reading again, and from a disk when the folder is local.
  files.SetLatency(0);
  const auto later = ReportActivityMeter::Clock::now() + 2 * ReportActivityMeter::kSpan;
  EXPECT_EQ(meter.LookAt(later, 2, 10), ReportActivity::kComputing);

  ReportActivityMeter local(&files, ReportThreads{4, 4, false});
  files.SetLatency(30000);
  files.TimeOfOperation(dir.path());
  const auto now = ReportActivityMeter::Clock::now();
  EXPECT_EQ(local.LookAt(now, 9, 10), ReportActivity::kReadingDisk);
  EXPECT_EQ(local.LookAt(now + 4 * ReportActivityMeter::kSpan, 0, 10), ReportActivity::kComputing);

  // Without a file access nothing can be told.
  ReportActivityMeter unseen(nullptr, server);
  EXPECT_EQ(unseen.Look(0, 10), std::nullopt);
}

}  // namespace
}  // namespace tallorex
