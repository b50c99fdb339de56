// Every write path of the program under injected file faults: the N-th operation of the write
// fails once or for good with each cause, or the process dies just before it. Whatever N, the
// call never reports a save that did not happen, each file is either as it was or as the write
// makes it, and a failure leaves no temporary file behind.
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/config/config_file_builder.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/exchange/csv_export.h"
#include "core/exchange/report_file.h"
#include "core/report/report_grid.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;
using test::CrashBefore;
using test::Fault;
using test::FaultInjector;
using test::TempDir;

// The files of the directory by name; a missing file has no entry.
using DirectoryState = std::map<std::string, Bytes>;

DirectoryState ReadDirectory(const std::string& dir) {
  DirectoryState state;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file())
      state[entry.path().filename().string()] = test::ReadFile(entry.path().string());
  return state;
}

bool IsTemporary(const std::string& name) {
  return name.ends_with(".tmp~");
}

std::string Describe(const Fault& fault) {
  char text[96];
  std::snprintf(text, sizeof text, "operation %d, cause %d, %s", fault.at, fault.cause,
                fault.persistent ? "persistent" : "once");
  return text;
}

// One write path: the files it starts from, the write itself (prepared outside the faults, so
// only the write's own operations are counted) and, for several files that only make sense
// together, what a reader of them sees.
struct WritePath {
  std::string name;
  std::function<void(const std::string& dir)> setUp;
  std::function<std::function<bool()>(const std::string& dir)> prepare;
  std::function<std::string(const std::string& dir)> readerView;
};

class FaultLoop {
 public:
  explicit FaultLoop(WritePath path) : path_(std::move(path)) {
    test::ScopedCurrentDirectory cwd(logDir_.path());
    Reset();
    before_ = ReadDirectory(work_.path());
    beforeView_ = View();
    {
      std::function<bool()> write = path_.prepare(work_.path());
      FaultInjector counter(Fault{});
      EXPECT_TRUE(write()) << path_.name << ": the write without faults";
      operations_ = static_cast<int>(counter.operations().size());
    }
    after_ = ReadDirectory(work_.path());
    afterView_ = View();
    EXPECT_NE(before_, after_) << path_.name << ": the write changes nothing";
  }

  int operations() const { return operations_; }

  // Fails every operation once and for good with every cause; the number of writes run.
  int RunFaults() {
    int iterations = 0;
    for (int at = 1; at <= operations_; ++at)
      for (int cause : test::kFaultCauses)
        for (bool persistent : {false, true}) {
          RunFault(Fault{at, cause, persistent});
          ++iterations;
        }
    return iterations;
  }

  // Ends the writing process before every operation and once after the last; the number of
  // writes run.
  int RunCrashes() {
    int iterations = 0;
    for (int at = 1; at <= operations_ + 1; ++at) {
      RunCrash(at);
      ++iterations;
    }
    return iterations;
  }

 private:
  void Reset() {
    for (const auto& entry : fs::directory_iterator(work_.path())) fs::remove_all(entry.path());
    path_.setUp(work_.path());
  }

  std::string View() const {
    if (path_.readerView) return path_.readerView(work_.path());
    std::string view;
    for (const auto& [name, bytes] : ReadDirectory(work_.path()))
      if (!IsTemporary(name)) view += name + ":" + std::string(bytes.begin(), bytes.end()) + ";";
    return view;
  }

  // Each file is either the original or the new one, and a reader sees one of the two states.
  void ExpectOldOrNew(const DirectoryState& state, const std::string& what, bool temporaryAllowed) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : before_) names.insert(name);
    for (const auto& [name, bytes] : after_) names.insert(name);
    for (const auto& [name, bytes] : state) {
      if (temporaryAllowed && IsTemporary(name)) continue;
      EXPECT_TRUE(names.count(name)) << what << ": left " << name;
    }
    for (const std::string& name : names) {
      auto now = state.find(name);
      auto old = before_.find(name);
      auto fresh = after_.find(name);
      const bool asBefore = now == state.end() ? old == before_.end()
                                               : old != before_.end() && now->second == old->second;
      const bool asAfter = now == state.end()
                               ? fresh == after_.end()
                               : fresh != after_.end() && now->second == fresh->second;
      EXPECT_TRUE(asBefore || asAfter) << what << ": " << name << " is neither old nor new";
    }
    const std::string view = View();
    EXPECT_TRUE(view == beforeView_ || view == afterView_) << what << ": readers see a mixture";
  }

  void RunFault(const Fault& fault) {
    const std::string what = path_.name + ", " + Describe(fault);
    test::ScopedCurrentDirectory cwd(logDir_.path());
    Reset();
    std::function<bool()> write = path_.prepare(work_.path());
    bool saved = false;
    std::vector<test::OperationRecord> operations;
    {
      FaultInjector injector(fault);
      saved = write();
      operations = injector.operations();
    }
    const DirectoryState state = ReadDirectory(work_.path());
    ExpectOldOrNew(state, what, /*temporaryAllowed=*/false);
    if (saved) {
      EXPECT_EQ(state, after_) << what << ": reported saved, but the new files are not whole";
      EXPECT_EQ(View(), afterView_) << what;
    }
    // Only a failed open can be overcome (by a retry, or by creating a file that was not there);
    // a failed read, write, sync or rename, or a file that stays locked, is a failed save.
    bool mustFail = false;
    for (const test::OperationRecord& op : operations) {
      if (!op.failed) continue;
      const bool existed = before_.count(fs::path(op.path).filename().string()) > 0;
      if (op.seamName != "open" || (fault.persistent && existed)) mustFail = true;
    }
    if (mustFail) {
      EXPECT_FALSE(saved) << what << ": a failed save was reported as done";
    }
  }

  void RunCrash(int at) {
    const std::string what = path_.name + ", crash before operation " + std::to_string(at);
    test::ScopedCurrentDirectory cwd(logDir_.path());
    Reset();
    std::function<bool()> write = path_.prepare(work_.path());
    const bool crashed = CrashBefore(at, [&] { write(); });
    EXPECT_EQ(crashed, at <= operations_) << what;
    ExpectOldOrNew(ReadDirectory(work_.path()), what, /*temporaryAllowed=*/true);
    // A temporary file may outlive a crash; the next run of the program repeats a write that
    // did not complete, over whatever the crash left.
    if (View() != afterView_) {
      EXPECT_TRUE(path_.prepare(work_.path())()) << what << ": the repeated write";
      EXPECT_EQ(View(), afterView_) << what;
    }
  }

  WritePath path_;
  TempDir work_;
  TempDir logDir_;  // the current directory, which receives the error log of given-up opens
  DirectoryState before_, after_;
  std::string beforeView_, afterView_;
  int operations_ = 0;
};

// Runs both loops over a write path and reports how many writes they ran.
void ExpectCrashSafe(const WritePath& path) {
  FaultLoop loop(path);
  ASSERT_GT(loop.operations(), 0);
  const int faults = loop.RunFaults();
  const int crashes = loop.RunCrashes();
  std::printf("[ fault loop ] %s: %d operations, %d faulted writes, %d crashed writes\n",
              path.name.c_str(), loop.operations(), faults, crashes);
  ::testing::Test::RecordProperty("faulted_writes", faults);
  ::testing::Test::RecordProperty("crashed_writes", crashes);
}

// ---- The configuration's logon path.

const WordFile& NoWords() {
  static const WordFile words;
  return words;
}

std::function<bool()> StoreLogonPathIn(const std::string& dir) {
  static const DaylightTable daylight = DefaultDaylightTable();
  auto config = std::make_shared<SystemConfig>();
  config->SetDaylightRules([] { return daylight; });
  config->Load(NoWords(), dir);
  return [config, dir] { return config->StoreLogonPath("/home/engineer/logon", dir); };
}

TEST(FaultInjection, LogonPathIntoAnExistingConfiguration) {
  test::ScopedEnv tz("TZ", "UTC");
  ExpectCrashSafe({"zentar.cfg (existing)",
                   [](const std::string& dir) {
                     ConfigFileBuilder().LogonPath("/old").VolumeUnit(1).DataFileFamilies(3).Write(
                         dir);
                   },
                   StoreLogonPathIn,
                   {}});
}

TEST(FaultInjection, LogonPathIntoANewConfiguration) {
  test::ScopedEnv tz("TZ", "UTC");
  ExpectCrashSafe({"zentar.cfg (new)", [](const std::string&) {}, StoreLogonPathIn, {}});
}

TEST(FaultInjection, LogonPathFailedOnceIsWrittenByTheNextStore) {
  test::ScopedEnv tz("TZ", "UTC");
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  ConfigFileBuilder().LogonPath("/old").Write(dir.path());
  SystemConfig config;
  config.Load(NoWords(), dir.path());
  {
    FaultInjector injector(Fault{1, platform::kCauseHardIO, true});
    EXPECT_FALSE(config.StoreLogonPath("/new", dir.path()));
  }
  EXPECT_EQ(config.Record().logonPath(), "/old");
  {
    // The read of the existing file fails: reported, not raised.
    int reads = 0;
    platform::ScopedFileIoHook failFirstRead(
        [&reads](std::string_view operation, const std::string&) {
          return operation == "read" && ++reads == 1 ? platform::kCauseHardIO : 0;
        });
    EXPECT_FALSE(config.StoreLogonPath("/new", dir.path()));
  }
  EXPECT_TRUE(config.StoreLogonPath("/new", dir.path()));
  SystemConfig again;
  again.Load(NoWords(), dir.path());
  EXPECT_EQ(again.Record().logonPath(), "/new");
}

// ---- Report configuration files.

ReportFileContents Report(std::uint16_t kind, const char* first) {
  ReportFileContents c;
  c.kind = kind;
  c.start = PickerDate{1, 3, 24};
  c.end = PickerDate{7, 3, 24};
  c.firstSite = first;
  c.lastSite = "STH0099";
  return c;
}

std::function<bool()> SaveReportIn(const std::string& dir) {
  return [dir] { return WriteReportFile(dir + "/north.rpt", Report(1, "NRTH002")).ok(); };
}

TEST(FaultInjection, ReportFileOverAnExistingOne) {
  ExpectCrashSafe({"north.rpt (existing)",
                   [](const std::string& dir) {
                     ASSERT_TRUE(WriteReportFile(dir + "/north.rpt", Report(0, "NRTH001")));
                     const Bytes other{'k', 'e', 'p', 't'};
                     const RecordDescriptor d = RecordDescriptor::Source('Y', 0, other);
                     ASSERT_TRUE(TaggedRecordFile::WriteRecords(
                         dir + "/north.rpt", std::span(&d, 1), WriteMode::Append));
                   },
                   SaveReportIn,
                   {}});
}

TEST(FaultInjection, NewReportFile) {
  ExpectCrashSafe({"north.rpt (new)", [](const std::string&) {}, SaveReportIn, {}});
}

// ---- CSV export.

std::function<bool()> SaveCsvIn(const std::string& dir) {
  auto grid = std::make_shared<ReportGrid>();
  grid->Resize(3, 3);
  const char* texts[3][3] = {
      {"Site", "Flow", "Note"}, {"NRTH001", "1.250", "a, b"}, {"NRTH002", "***", "say \"hi\""}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid->SetText(r, c, texts[r][c]);
  return [grid, dir] { return SaveCsv(*grid, dir + "/report.csv").saved(); };
}

TEST(FaultInjection, CsvOverAnExistingFile) {
  ExpectCrashSafe(
      {"report.csv (existing)",
       [](const std::string& dir) { test::WriteTextFile(dir + "/report.csv", "old,contents\r\n"); },
       SaveCsvIn,
       {}});
}

TEST(FaultInjection, NewCsvFile) {
  ExpectCrashSafe({"report.csv (new)", [](const std::string&) {}, SaveCsvIn, {}});
}

// ---- The database writer.

Bytes Payload(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

void ThreeRecordDatabase(const std::string& dir) {
  std::vector<NewDatabaseRecord> records;
  for (int i = 0; i < 3; ++i) {
    NewDatabaseRecord r;
    r.key = std::string(1, static_cast<char>('A' + i));
    r.payload = Payload(49, static_cast<std::uint8_t>(i));
    r.dataFile = i == 2 ? 1 : 0;
    records.push_back(r);
  }
  ASSERT_EQ(DatabaseWriter(dir, "zonedb").Create({}, records), 0);
}

// What every reader of the database gets: the keyed records and the iteration.
std::string DatabaseView(const std::string& dir) {
  IndexedDatabase db = IndexedDatabase::Zone(dir, false);
  std::string view;
  for (const char* key : {"A", "B", "C", "D"}) {
    Bytes record;
    view += key;
    view += db.ReadRecord(key, 49, record) == 0 ? std::string(record.begin(), record.end()) : "-";
    view += ';';
  }
  Bytes record;
  for (int r = db.ReadFirst(49, record); r == 1; r = db.ReadNext(49, record))
    view += std::string(record.begin(), record.end()) + "|";
  return view;
}

TEST(FaultInjection, DatabaseRecordReplacedInPlace) {
  ExpectCrashSafe({"zonedb ReplaceRecord", ThreeRecordDatabase,
                   [](const std::string& dir) -> std::function<bool()> {
                     return [dir] {
                       return DatabaseWriter(dir, "zonedb").ReplaceRecord("C", Payload(49, 90)).ok();
                     };
                   },
                   DatabaseView});
}

TEST(FaultInjection, DatabaseRecordAdded) {
  ExpectCrashSafe({"zonedb AddRecord", ThreeRecordDatabase,
                   [](const std::string& dir) -> std::function<bool()> {
                     return [dir] {
                       return DatabaseWriter(dir, "zonedb").AddRecord("D", Payload(49, 60)) == 0;
                     };
                   },
                   DatabaseView});
}

// ---- The layer itself.

TEST(FaultInjection, CountsAndFailsTheChosenOperation) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  const Bytes bytes{1, 2, 3};
  {
    FaultInjector counter(Fault{});
    ASSERT_EQ(ReplaceFileContents(dir / "f", bytes), 0);
    std::vector<std::string> names;
    for (const auto& op : counter.operations()) names.push_back(op.seamName);
    EXPECT_EQ(names, (std::vector<std::string>{"create", "write", "sync", "rename", "syncdir"}));
  }
  {
    FaultInjector injector(Fault{3, platform::kCauseDiskFull, false});
    EXPECT_EQ(ReplaceFileContents(dir / "f", Bytes{9}), platform::kCauseDiskFull);
    EXPECT_TRUE(injector.InjectedInto({test::FaultOperation::Sync}));
  }
  EXPECT_EQ(test::ReadFile(dir / "f"), bytes);
  {
    // A lasting sharing violation outlasts the open's retries; a single one does not.
    FaultInjector injector(Fault{1, platform::kCauseSharingViolation, true});
    GuardedFile file;
    EXPECT_FALSE(file.OpenWithRetry(dir / "f", GuardedFile::kRead));
    EXPECT_EQ(file.attempts(), 60);
  }
  {
    FaultInjector injector(Fault{1, platform::kCauseSharingViolation, false});
    GuardedFile file;
    EXPECT_TRUE(file.OpenWithRetry(dir / "f", GuardedFile::kRead));
    EXPECT_EQ(file.attempts(), 2);
  }
  {
    FaultInjector injector(Fault{2, platform::kCauseHardIO, false});
    GuardedFile file;
    ASSERT_TRUE(file.OpenWithRetry(dir / "f", GuardedFile::kRead));
    std::uint8_t b[3];
    try {
      file.Read(b, 3);
      ADD_FAILURE() << "the injected read error was not raised";
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), platform::kCauseHardIO);
    }
  }
  EXPECT_TRUE(CrashBefore(4, [&] { ReplaceFileContents(dir / "f", Bytes{7}); }));
  EXPECT_EQ(test::ReadFile(dir / "f"), bytes);  // died before the rename
  EXPECT_FALSE(CrashBefore(6, [&] { ReplaceFileContents(dir / "f", Bytes{7}); }));
  EXPECT_EQ(test::ReadFile(dir / "f"), Bytes{7});
}

}  // namespace
}  // namespace tallorex
