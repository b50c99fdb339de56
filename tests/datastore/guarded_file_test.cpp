/*
 * Exercises opening, reading, finding, copying and replacing files in real temporary directories,
 * with hooks supplying injected failures, counted pauses and chosen temporary names. A test
 * creates its TempDir first, makes it the current directory where FileErrors.txt matters, and
 * installs scoped hooks after the state they capture, so destruction runs in the reverse order.
 * The open tests hold attempts, pauses, cause and log line against a retry budget without sleeping
 * through it. The replacement tests fail, nest or race whole saves, then check the target's bytes
 * and often that the directory holds nothing else.
 */
#include "core/datastore/guarded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <regex>

#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using platform::FileSystemHooks;
using platform::ScopedFileSystemHooks;
using test::TempDir;

// Fails every open of one file with a given cause for its first `failures` attempts and counts
// attempts and pauses; nothing sleeps.
struct InjectedOpens {
  int cause = 0;
  int failures = 0;
  int attempts = 0;
  int pauses = 0;
  // The returned lambdas hold this object's address, so it must stay in place and outlive the
  // scoped hooks built from them.
  FileSystemHooks Hooks() {
    FileSystemHooks h;
    // Returning 0 lets the real open go ahead; another value fails the attempt with that cause.
    // With failures = 2, calls 1 and 2 fail and call 3 opens. The path is ignored, so an open of
    // FileErrors.txt passing through here would be counted too and upset the expected totals.
    h.beforeOpen = [this](const std::string&, unsigned) {
      ++attempts;
      return attempts <= failures ? cause : 0;
    };
    h.pause = [this](int ms) {
      // Checks the wait asked for at each pause: 500 ms, so 20 pauses stand for ten seconds.
      EXPECT_EQ(ms, 500);
      ++pauses;
    };
    return h;
  }
};

struct RetryCase {
  const char* name;
  int cause;
  int failures;  // attempts that fail before success (large = always)
  bool opened;
  int attempts;
  int pauses;
  bool logged;
};

class OpenWithRetryTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(OpenWithRetryTest, FollowsTheRetryBudget) {
  const RetryCase& c = GetParam();
  TempDir dir;
  // The file is opened by a bare relative name and FileErrors.txt is looked up the same way, so
  // each case needs a current directory of its own; a log left by another case would spoil the
  // check below.
  test::ScopedCurrentDirectory cwd(dir.path());
  test::WriteTextFile(dir / "data.bin", "x");
  InjectedOpens inject{c.cause, c.failures};
  ScopedFileSystemHooks hooks(inject.Hooks());

  GuardedFile f;
  EXPECT_EQ(f.OpenWithRetry("data.bin", GuardedFile::kRead), c.opened);
  EXPECT_EQ(inject.attempts, c.attempts);
  // The object's own count must agree with the opens the hook saw, so neither can drift unnoticed.
  EXPECT_EQ(f.attempts(), c.attempts);
  EXPECT_EQ(inject.pauses, c.pauses);
  EXPECT_EQ(FileExists("FileErrors.txt"), c.logged);
  if (c.logged) {
    // Kept in a named string because the match results hold iterators into it.
    std::string line = test::ReadTextFile("FileErrors.txt");
    // regex_match has to consume the whole text and `.` does not cross a newline, so this also
    // proves that one failed open writes exactly one line, however many attempts it made.
    std::regex format(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d .+: data\.bin \(tries:(\d+) cause:(\d+)\)\n$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    EXPECT_EQ(std::stoi(m[1]), c.attempts);
    EXPECT_EQ(std::stoi(m[2]), c.cause);
    EXPECT_NE(line.find(platform::ExecutablePath()), std::string::npos);
  }
}

// 1000 failures exceed every budget here, so those cases show where retrying stops: 60 attempts
// for causes 11 and 5, 6 for cause 3, one for the rest. A pause follows each failed attempt of a
// retried cause, the last included, hence 60 and 60; a success adds an attempt but no pause, hence
// 21 and 20. Cause 2 is the one that gives up without a log line. The final lambda turns the case
// name into the test name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Causes, OpenWithRetryTest,
    ::testing::Values(RetryCase{"Missing", 2, 1000, false, 1, 0, false},
                      RetryCase{"SharingHeldTenSeconds", 11, 20, true, 21, 20, false},
                      RetryCase{"SharingHeldLong", 11, 1000, false, 60, 60, true},
                      RetryCase{"BadPath", 3, 1000, false, 6, 6, true},
                      RetryCase{"AccessDenied", 5, 1000, false, 60, 60, true},
                      RetryCase{"DiskFull", 13, 1000, false, 1, 0, true},
                      RetryCase{"InvalidFile", 6, 1000, false, 1, 0, true},
                      RetryCase{"IsDirectory", 15, 1000, false, 1, 0, true},
                      RetryCase{"LinkLoop", 16, 1000, false, 1, 0, true},
                      RetryCase{"BadPathThenOpens", 3, 2, true, 3, 2, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(GuardedFileTest, MissingFileIsNotLoggedAndRealOpenReportsCause) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  // No hook is installed here, so the cause comes from a real failed open.
  GuardedFile f;
  EXPECT_FALSE(f.OpenWithRetry("absent.bin", GuardedFile::kRead));
  EXPECT_EQ(f.attempts(), 1);
  EXPECT_EQ(f.lastCause(), platform::kCauseFileNotFound);
  EXPECT_FALSE(FileExists("FileErrors.txt"));
}

// A folder or a loop of links where a file should be stays so however long one waits: one
// attempt, no pause, and the log line names the cause.
TEST(GuardedFileTest, FolderAndLinkLoopAreTriedOnceAndLogged) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  std::filesystem::create_directory(dir / "folder.idx");
  // The two links point at each other, so resolving either one never reaches a file.
  std::filesystem::create_symlink("loop-b.idx", dir / "loop-a.idx");
  std::filesystem::create_symlink("loop-a.idx", dir / "loop-b.idx");
  int pauses = 0;
  FileSystemHooks h;
  h.pause = [&](int) { ++pauses; };
  ScopedFileSystemHooks hooks(h);
  for (auto [name, cause] : {std::pair{"folder.idx", platform::kCauseIsDirectory},
                             std::pair{"loop-a.idx", platform::kCauseLinkLoop}}) {
    // Clears the previous pass's log, so the line found below belongs to this name; removing an
    // absent file is not an error.
    std::filesystem::remove(dir / "FileErrors.txt");
    GuardedFile f;
    EXPECT_FALSE(f.OpenWithRetry(name, GuardedFile::kRead)) << name;
    EXPECT_EQ(f.attempts(), 1) << name;
    EXPECT_EQ(f.lastCause(), cause) << name;
    EXPECT_NE(test::ReadTextFile("FileErrors.txt").find("(tries:1 cause:" + std::to_string(cause)),
              std::string::npos)
        << name;
    Bytes bytes;
    // Reading the whole file by name must fail for the same paths, also without a pause, as the
    // shared counter shows after the loop.
    EXPECT_FALSE(ReadWholeFile(name, bytes)) << name;
  }
  EXPECT_EQ(pauses, 0);
}

TEST(GuardedFileTest, ExclusiveHolderCausesSharingViolation) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  test::WriteTextFile("held.bin", "abc");
  int pauses = 0;
  FileSystemHooks h;
  // Replaces the real wait, so the 60 attempts below finish at once.
  h.pause = [&](int) { ++pauses; };
  ScopedFileSystemHooks hooks(h);
  GuardedFile holder;
  // The exclusive share mode is what makes the second open fail; the violation is a real one, not
  // an injected cause.
  ASSERT_TRUE(holder.OpenWithRetry("held.bin", platform::kModeReadWrite | platform::kShareExclusive));
  GuardedFile other;
  EXPECT_FALSE(other.OpenWithRetry("held.bin", GuardedFile::kRead));
  EXPECT_EQ(other.lastCause(), platform::kCauseSharingViolation);
  EXPECT_EQ(other.attempts(), 60);
  holder.Close();
  // The same object opens after its earlier failure, so a failed open must leave it reusable.
  EXPECT_TRUE(other.OpenWithRetry("held.bin", GuardedFile::kRead));
}

TEST(GuardedFileTest, OpensNamesIgnoringCase) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Data/Site");
  test::WriteTextFile(dir / "Data/Site/A0001001.01H", "header");
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(dir / "data/SITE/a0001001.01h", GuardedFile::kRead));
  // The path reported is the spelling found on disk, not the one asked for; folders are matched
  // without regard to case as well as the file name.
  EXPECT_EQ(f.path(), dir / "Data/Site/A0001001.01H");
  EXPECT_EQ(f.Length(), 6);
  EXPECT_TRUE(FileExists(dir / "DATA/site/A0001001.01H"));
}

TEST(GuardedFileTest, ReadWriteSeekAndLines) {
  TempDir dir;
  GuardedFile f;
  ASSERT_TRUE(f.OpenWithRetry(dir / "t.txt", GuardedFile::kCreate));
  // Fourteen bytes with both line endings and an unterminated last line. ReadLine has to drop
  // "\r\n" and "\n" alike and still return "three" before reporting the end.
  f.WriteText("one\r\ntwo\nthree");
  f.Seek(0, GuardedFile::Origin::Begin);
  std::string line;
  std::vector<std::string> lines;
  while (f.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
  // Seek returns the new absolute position: 14 - 5 = 9. The read of 16 bytes that follows gets
  // just the 5 that remain, so a short count at the end is not an error.
  EXPECT_EQ(f.Seek(-5, GuardedFile::Origin::End), 9);
  char buf[16];
  EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
  try {
    f.Seek(-100, GuardedFile::Origin::Begin);
    ADD_FAILURE() << "a seek before the start must throw";
  } catch (const FileError& e) {
    // The failure a module hands on keeps the cause, the file and the message.
    Failure failure = e.ToFailure();
    EXPECT_EQ(failure.cause, platform::kCauseBadSeek);
    EXPECT_EQ(failure.path, f.path());
    EXPECT_EQ(failure.message, e.what());
  }
  f.Close();
  f.Close();  // closing a closed file does nothing
  // Reading a closed file throws, unlike a second Close.
  EXPECT_THROW(f.Read(buf, 1), FileError);
}

// `*` may take no characters and `?` takes exactly one. In the first case `*` takes "001" and `?`
// takes "0"; in "a*b*c" against "aXbYbZc" the second `*` must run past a further b to reach the
// final c.
TEST(FileHelpersTest, WildcardMatchIgnoresCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"A0001*.?1H", "a0001001.01h", true}, {"*.rpt", "Report.RPT", true},
      {"*.rpt", "report.rpt~", false},      {"S????001.SOR", "S0012001.sor", true},
      {"S????001.SOR", "S012001.SOR", false}, {"*", "", true},
      {"a*b*c", "aXbYbZc", true},           {"a*b*c", "aXbYbZ", false},
      // Patterns without '*': one name character for each pattern character.
      {"M????001.01H", "m0042001.01h", true}, {"M????001.01H", "M0042001.01D", false},
      {"M????001.01H", "N0042001.01H", false}, {"M????001.01H", "M0042001.01HH", false},
      {"M????001.01H", "M042001.01H", false}, {"", "", true},
      {"", "a", false},                      {"?", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// Files of one kind share an extension in their last component, in either separator; a dot of a
// folder, a missing extension and one too long to be kept are told apart.
TEST(FileHelpersTest, FileKindsFollowTheLastComponentsExtension) {
  struct Case {
    std::string a, b;
    bool sameKind;
  };
  // Kinds compare with case, so ".01H" and ".01h" differ, unlike the name lookups elsewhere. A
  // name without an extension still has a kind, shared with other such names, and a lone trailing
  // dot is not the same kind as ".x".
  const std::vector<Case> cases = {
      {"site/M0001001.01H", "other/A0002001.01H", true},
      {"M0001001.01H", "C:\\data\\A0002001.01H", true},
      {"site/M0001001.01H", "site/M0001001.01D", false},
      {"site/M0001001.01H", "site/M0001001.01h", false},
      {"site/M0001001.01H", "site/M0001001.1H", false},
      {"folder.d/name", "name", true},  // no extension: the dot is the folder's
      {"folder.d\\name", "other/name", true},
      {"name.", "name.x", false},
      {"a.123456", "b.123456", true},  // seven characters with the dot
  };
  for (const Case& c : cases) {
    // Both must hold a value before they are dereferenced below.
    ASSERT_TRUE(FileKindOf(c.a).has_value()) << c.a;
    ASSERT_TRUE(FileKindOf(c.b).has_value()) << c.b;
    EXPECT_EQ(*FileKindOf(c.a) == *FileKindOf(c.b), c.sameKind) << c.a << " " << c.b;
  }
  EXPECT_FALSE(FileKindOf("site/name.1234567"));  // eight
  // An overlong extension gives no kind at all; the folder's ".d" is not used in its place.
  EXPECT_EQ(FileKindOf("site/name.d/file.12345678"), std::nullopt);
}

TEST(FileHelpersTest, FinderListsMatchesIgnoringCase) {
  TempDir dir;
  for (const char* n : {"a0001001.01h", "A0001001.02H", "B0001001.01H", "a0001001.01d"})
    test::WriteTextFile(dir / n, n);
  FileFinder finder;
  // Find reports whether anything matched, and Next must be called before the first Current.
  ASSERT_TRUE(finder.Find(dir / "A0001001.??H"));
  std::vector<std::string> names;
  while (finder.Next()) names.push_back(finder.Current().name);
  // The order is by byte value, not by case-folded name: 'A' sorts before 'a', so the 02H file
  // comes ahead of the 01h one.
  EXPECT_EQ(names, (std::vector<std::string>{"A0001001.02H", "a0001001.01h"}));
  EXPECT_FALSE(finder.Find(dir / "Z*"));
}

TEST(FileHelpersTest, RemoveIfExists) {
  TempDir dir;
  // The second argument is the answer for a file that is not there. An existing file is found
  // ignoring case, as "F" removes "f" below.
  EXPECT_TRUE(RemoveIfExists(dir / "none", true));
  EXPECT_FALSE(RemoveIfExists(dir / "none", false));
  test::WriteTextFile(dir / "f", "x");
  EXPECT_TRUE(RemoveIfExists(dir / "F", true));
  EXPECT_FALSE(FileExists(dir / "f"));
}

TEST(FileHelpersTest, CopyFileOverKeepsModificationTimeAndClearsReadOnly) {
  TempDir dir;
  test::WriteTextFile(dir / "src", "payload");
  ::chmod((dir / "src").c_str(), 0444);
  auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  // Two days back, so a copy stamped with the current time could not pass for one that kept the
  // source's time.
  std::filesystem::last_write_time(dir / "src", old);
  // Longer than "payload", so a copy that failed to cut the old file would leave a visible tail.
  test::WriteTextFile(dir / "dst", "previous contents");
  ASSERT_EQ(CopyFileOver(dir / "src", dir / "dst"), 0);
  EXPECT_EQ(test::ReadTextFile(dir / "dst"), "payload");
  EXPECT_EQ(std::filesystem::last_write_time(dir / "dst"), old);
  struct stat st;
  ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
  // The source is 0444, yet the copy must be writable by its owner.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(CopyFileOver(dir / "missing", dir / "dst"), -1);
}

TEST(FileHelpersTest, MakeDirectoryTree) {
  TempDir dir;
  std::string existing = dir.path();
  EXPECT_EQ(MakeDirectoryTree(existing), 0);
  EXPECT_EQ(existing, dir.path());

  // The argument is also an output: on success it becomes the canonical path, here without the
  // trailing slash.
  std::string nested = dir / "a/b/c/";
  EXPECT_EQ(MakeDirectoryTree(nested), 0);
  EXPECT_EQ(nested, std::filesystem::canonical(dir / "a/b/c").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));

  std::string file = dir / "x/report.csv";
  // The path ending in report.csv and the relative one below share the refusal code 255; a plain
  // file standing where a parent folder is needed gives 253.
  EXPECT_EQ(MakeDirectoryTree(file), 255);
  std::string relative = "relative/dir";
  EXPECT_EQ(MakeDirectoryTree(relative), 255);

  test::WriteTextFile(dir / "plain", "not a directory");
  std::string blocked = dir / "plain/sub";
  EXPECT_EQ(MakeDirectoryTree(blocked), 253);
}

TEST(ReplaceFileContentsTest, FailureAtEachStepLeavesOriginalWhole) {
  TempDir dir;
  std::string name = dir / "shared.cfg";
  test::WriteTextFile(name, "original");
  for (const char* failing : {"create", "write", "sync", "rename"}) {
    FileSystemHooks h;
    // The hook is asked before each named step, and a nonzero answer fails that step with that
    // cause.
    h.beforeWriteStep = [&](std::string_view step, const std::string&) {
      return step == failing ? platform::kCauseDiskFull : 0;
    };
    ScopedFileSystemHooks hooks(h);
    EXPECT_EQ(ReplaceFileContents(name, Bytes{'n', 'e', 'w'}), platform::kCauseDiskFull) << failing;
    EXPECT_EQ(test::ReadTextFile(name), "original") << failing;
    // One entry means the temporary file was removed too, even when the failure came as late as
    // the rename.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << failing;
  }
  // The hooks ended with the loop body, so this save runs unhindered and shows the failures left
  // nothing in its way.
  EXPECT_EQ(ReplaceFileContents(name, Bytes{'n', 'e', 'w'}), 0);
  EXPECT_EQ(test::ReadTextFile(name), "new");
}

// Two saves of one path at the same moment: the second runs whole while the first is between
// creating its temporary file and writing it. With one shared temporary name the second's
// rename would hand the first's still-open file to the target, which the first then overwrites
// from the start: the head of one report and the tail of the other.
TEST(ReplaceFileContentsTest, SaveInsideAnotherSaveLeavesOneWholeFile) {
  TempDir dir;
  const std::string name = dir / "report.csv";
  const Bytes shorter(1000, 'a'), longer(5000, 'b');
  bool nested = false;
  // Starts at -1, so a nested save that never ran cannot pass for a success.
  int inner = -1;
  FileSystemHooks h;
  h.beforeWriteStep = [&](std::string_view step, const std::string&) {
    if (step == "write" && !nested) {
      // Set before the nested call, because that save reaches this same hook and would otherwise
      // start another without end.
      nested = true;
      inner = ReplaceFileContents(name, longer);
    }
    return 0;
  };
  ScopedFileSystemHooks hooks(h);
  EXPECT_EQ(ReplaceFileContents(name, shorter), 0);
  EXPECT_EQ(inner, 0);
  Bytes result;
  ASSERT_TRUE(ReadWholeFile(name, result));
  // The outer save renames last, so its 1000 bytes replace the 5000 the inner one had already put
  // in place.
  EXPECT_EQ(result, shorter);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Writers of different lengths racing on one path, a bounded number of rounds: whatever the
// interleaving, every round leaves exactly one writer's bytes.
TEST(ReplaceFileContentsTest, RacingWritersAlwaysLeaveOneWholeFile) {
  TempDir dir;
  const std::string name = dir / "shared.rpt";
  constexpr int kWriters = 8;
  constexpr int kRounds = 40;
  // Writer w has 4096 * (w + 1) bytes of its own letter, from 4096 of 'A' to 32768 of 'H'. Length
  // and fill both differ, so a mixture equals none of them.
  std::vector<Bytes> contents;
  for (int w = 0; w < kWriters; ++w)
    contents.emplace_back(static_cast<std::size_t>(4096 * (w + 1)), static_cast<std::uint8_t>('A' + w));
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> ready{0};
    std::vector<int> results(kWriters, -1);
    {
      // Leaving this block joins the threads, so the results and the file are read only after
      // every writer has finished.
      std::vector<std::jthread> writers;
      for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
          // A starting gate: each writer spins until all eight have arrived, which makes the saves
          // overlap instead of running one by one.
          ready.fetch_add(1);
          while (ready.load() < kWriters) std::this_thread::yield();
          // Each thread writes only its own element and contents stays unchanged, so no lock is
          // needed.
          results[static_cast<std::size_t>(w)] = ReplaceFileContents(name, contents[static_cast<std::size_t>(w)]);
        });
    }
    for (int w = 0; w < kWriters; ++w) ASSERT_EQ(results[static_cast<std::size_t>(w)], 0) << round;
    Bytes result;
    ASSERT_TRUE(ReadWholeFile(name, result));
    ASSERT_NE(std::find(contents.begin(), contents.end(), result), contents.end())
        << "round " << round << ": " << result.size() << " bytes of mixed contents";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Links and files planted at the names the save tries: none is followed, written or removed,
// and the save takes the first free name. With every name taken the save fails, touching none.
TEST(ReplaceFileContentsTest, PlantedLinksAndFilesAreNeitherFollowedNorRemoved) {
  TempDir dir;
  const std::string name = dir / "zentar.cfg";
  const std::string victim = dir / "victim";
  test::WriteTextFile(victim, "keep");
  test::WriteTextFile(name, "old");
  std::filesystem::permissions(name, std::filesystem::perms(0640));
  auto candidate = [&](int attempt) { return name + ".planted" + std::to_string(attempt) + ".tmp~"; };
  // Numbers 0 to 2 are occupied by a link to a real file, a dangling link and a plain file,
  // leaving 3 as the first free name. Following the dangling link while creating would bring
  // "absent" into being, which is checked below.
  std::filesystem::create_symlink(victim, candidate(0));
  std::filesystem::create_symlink(dir / "absent", candidate(1));
  test::WriteTextFile(candidate(2), "someone else's");
  {
    platform::ScopedTemporaryNameHook names([&](const std::string& target, int attempt) {
      EXPECT_EQ(target, name);
      return candidate(attempt);
    });
    ASSERT_EQ(ReplaceFileContents(name, Bytes{'n', 'e', 'w'}), 0);
  }
  EXPECT_EQ(test::ReadTextFile(name), "new");
  // The replacement is a new file under the old name, so the target's 0640 has to be carried over
  // to it.
  EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(test::ReadTextFile(victim), "keep");
  EXPECT_EQ(std::filesystem::read_symlink(candidate(0)), victim);
  EXPECT_TRUE(std::filesystem::is_symlink(candidate(1)));
  EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
  EXPECT_EQ(test::ReadTextFile(candidate(2)), "someone else's");
  // The name that was used is gone because the rename moved it onto the target.
  EXPECT_FALSE(std::filesystem::exists(candidate(3)));

  // Each attempt gets the same occupied name, so the save must stop trying after a limited number
  // and report a cause.
  platform::ScopedTemporaryNameHook taken([&](const std::string&, int) { return candidate(0); });
  EXPECT_NE(ReplaceFileContents(name, Bytes{'x'}), 0);
  EXPECT_EQ(test::ReadTextFile(name), "new");
  EXPECT_EQ(test::ReadTextFile(victim), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(candidate(0)));
}

// A failed save says which of the causes a user can act on stopped it.
TEST(WriteFailureTest, ReplacementFailuresNameTheirCause) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  // Rows without a step fail for real, through the path itself; the others have a cause injected
  // at the named step. The last row shows the general wording for a cause without its own phrase.
  const struct {
    const char* what;
    std::string path;
    const char* failingStep;  // the step failed by the seam, or none
    int injected;
    const char* reason;
  } cases[] = {
      {"missing folder", dir / "none/out.csv", nullptr, 0, "no such folder"},
      {"a folder", dir / "folder", nullptr, 0, "is a folder"},
      {"read-only folder", dir / "out.csv", "create", platform::kCauseAccessDenied,
       "permission denied"},
      {"full disk", dir / "out.csv", "write", platform::kCauseDiskFull, "disk full"},
      {"held elsewhere", dir / "out.csv", "rename", platform::kCauseSharingViolation,
       "in use by another program"},
      {"anything else", dir / "out.csv", "sync", platform::kCauseHardIO, "write error"},
  };
  for (const auto& c : cases) {
    FileSystemHooks h;
    h.beforeWriteStep = [&](std::string_view step, const std::string&) {
      // The null check comes first because a string_view cannot be compared with a null pointer.
      return c.failingStep != nullptr && step == c.failingStep ? c.injected : 0;
    };
    ScopedFileSystemHooks hooks(h);
    const int cause = ReplaceFileContents(c.path, Bytes{'x'});
    ASSERT_NE(cause, 0) << c.what;
    EXPECT_EQ(CannotWriteMessage(c.path, cause), "cannot write '" + c.path + "': " + c.reason)
        << c.what;
  }
}

TEST(WriteFailureTest, EchoedTextsAreCutInTheMiddle) {
  EXPECT_EQ(EchoText("short"), "short");
  // 308 characters, cut to 120 with the dots counted in; the start and the file name at the end
  // both survive. The last check pins the limit: exactly 120 characters come back uncut.
  const std::string longName = std::string(300, 'a') + "/end.csv";
  const std::string echoed = EchoText(longName);
  EXPECT_EQ(echoed.size(), 120u);
  EXPECT_TRUE(echoed.starts_with("aaaa"));
  EXPECT_TRUE(echoed.ends_with("/end.csv"));
  EXPECT_NE(echoed.find("..."), std::string::npos);
  EXPECT_EQ(EchoText(std::string(120, 'b')), std::string(120, 'b'));
}

}  // namespace
}  // namespace tallorex
