// The directory cache of the operating-system layer: the same answers as the disk, each
// directory listed once, missing files known without opening them.
#include "core/platform/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <latch>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/platform/directory_listing.h"
#include "tests/support/test_support.h"

namespace tallorex::platform {
namespace {

namespace fs = std::filesystem;

// A tree as an installation copied from Windows may hold it: names in other cases, a
// directory among the files, a link to nowhere.
class DirectoryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Data/RNRTH___/RNRTH001");
    fs::create_directories(dir_ / "Data/RNRTH___/RNRTH001/M0003001.01H.d");
    for (const char* name : {"M0001001.01H", "m0002001.01h", "M0002001.01D", "A0001001.02H"})
      test::WriteTextFile(site_ + "/" + name, name);
#ifndef _WIN32  // links need a privilege on Windows: the tree there goes without one
    ASSERT_EQ(::symlink("nowhere", (site_ + "/M0009001.01H").c_str()), 0);
#endif
  }

  struct Answers {
    std::vector<std::string> resolved;
    std::vector<std::vector<std::string>> found;
    std::vector<std::vector<std::string>> names;
    std::vector<bool> stat;
    bool operator==(const Answers&) const = default;
  };

  Answers Ask() {
    Answers a;
    const std::vector<std::string> paths = {site_ + "/M0001001.01H",
                                            site_ + "/M0002001.01H",
                                            site_ + "/m0002001.01d",
                                            site_ + "/M0004001.01H",
                                            dir_ / "DATA/rnrth___/rnrth001/A0001001.02h",
                                            dir_ / "data/none/file",
                                            site_ + "/M0009001.01H",
                                            site_ + "/M0003001.01H.D",
                                            site_,
                                            dir_.path(),
                                            // Spellings the resolution writes otherwise or
                                            // settles beyond the file's own directory.
                                            site_ + "//m0001001.01h",
                                            dir_ / "Data//RNRTH___/RNRTH001/m0001001.01h",
                                            site_ + "/",
                                            site_ + "/../RNRTH001/m0002001.01D",
                                            site_ + "/./M0004001.01H",
                                            dir_ / "DATA/RNRTH___/RNRTH001/M0001001.01H",
                                            dir_ / "Data/rnrth___/RNRTH001/m0001001.01H",
                                            "/TMP"};
    for (const std::string& p : paths) {
      a.resolved.push_back(ResolvePath(p));
      DirEntry entry;
      a.stat.push_back(StatPath(p, entry));
    }
    for (const char* pattern : {"/M????001.01H", "/*", "/?0001001.0?H", "/nothing*"}) {
      std::vector<std::string> found;
      for (const DirEntry& e : FindEntries(site_ + pattern))
        found.push_back(e.name + (e.isDirectory ? "/" : "") + std::to_string(e.size));
      a.found.push_back(found);
      a.names.push_back(FindFileNames(dir_ / "data/rnrth___/RNRTH001" + pattern));
    }
    return a;
  }

  test::TempDir dir_;
  const std::string site_ = dir_ / "Data/RNRTH___/RNRTH001";
};

TEST_F(DirectoryCacheTest, AnswersAsTheDiskDoes) {
  const Answers disk = Ask();
  EXPECT_EQ(disk.resolved[1], site_ + "/m0002001.01h");
  EXPECT_EQ(disk.resolved[4], site_ + "/A0001001.02H");
  EXPECT_EQ(disk.names[0], (std::vector<std::string>{"M0001001.01H", "m0002001.01h"}));
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  EXPECT_EQ(Ask(), disk);
  // Asked again, the cache gives the same from what it holds.
  const std::size_t listed = cache.listings();
  EXPECT_EQ(Ask(), disk);
  EXPECT_EQ(cache.listings(), listed);
}

TEST_F(DirectoryCacheTest, ListsEachDirectoryOnceAndKnowsMissingFiles) {
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  std::vector<std::string> opened;
  FileSystemHooks hooks;
  hooks.beforeOpen = [&](const std::string& path, unsigned) {
    opened.push_back(path);
    return 0;
  };
  ScopedFileSystemHooks seam(hooks);
  Bytes bytes;
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", bytes));
    GuardedFile missing;
    EXPECT_FALSE(missing.OpenWithRetry(site_ + "/M0001002.01H", GuardedFile::kRead));
    EXPECT_EQ(missing.lastCause(), kCauseFileNotFound);
    EXPECT_EQ(FindFileNames(site_ + "/M????001.01H").size(), 2u);
  }
  const std::size_t listed = cache.listings();
  // The site's directory and those above it, each once.
  EXPECT_LE(listed, static_cast<std::size_t>(
                        std::distance(fs::path(site_).begin(), fs::path(site_).end())));
  EXPECT_EQ(opened.size(), 6u);
  // What the cache holds is the directory as first listed: a file written afterwards stays
  // unseen until the next report's cache.
  test::WriteTextFile(site_ + "/M0001002.01H", "late");
  EXPECT_FALSE(ReadWholeFile(site_ + "/M0001002.01H", bytes));
  EXPECT_EQ(cache.listings(), listed);
  ScopedDirectoryCache none(nullptr);
  EXPECT_TRUE(ReadWholeFile(site_ + "/M0001002.01H", bytes));
  // The next report's cache lists the directory afresh: nothing of the last one carries over.
  DirectoryCache next;
  ScopedDirectoryCache nextScope(&next);
  EXPECT_TRUE(ReadWholeFile(site_ + "/M0001002.01H", bytes));
}

// As many directories as a large report lists, enough for the cache's tables to grow several
// times: each is listed once, found again afterwards without a listing, and holds its own name.
TEST(DirectoryCacheManyTest, ListsEachOfManyDirectoriesOnce) {
  test::TempDir dir;
  constexpr int kFolders = 4000;
  auto folder = [&](int i) { return dir / ("Folder" + std::to_string(i)); };
  for (int i = 0; i < kFolders; ++i) {
    fs::create_directory(folder(i));
    test::WriteTextFile(folder(i) + "/N" + std::to_string(i) + ".01H", "");
  }
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFolders; ++i)
      ASSERT_EQ(FindFileNames(folder(i) + "/*"),
                std::vector<std::string>{"N" + std::to_string(i) + ".01H"})
          << i << " round " << round;
    if (round == 0) {
      EXPECT_GE(cache.listings(), static_cast<std::size_t>(kFolders));
    }
  }
  const std::size_t listed = cache.listings();
  for (int i = 0; i < kFolders; i += 7) FindFileNames(folder(i) + "/*");
  EXPECT_EQ(cache.listings(), listed);
}

// An open through the cache finds the file under the name the disk spells, or fails for the
// same cause, as an open without one.
TEST_F(DirectoryCacheTest, OpensAsWithoutACache) {
  struct Open {
    bool opened;
    std::string path;
    int cause;
    bool operator==(const Open&) const = default;
  };
  const std::vector<std::string> names = {site_ + "/M0001001.01H", site_ + "/M0002001.01h",
                                          site_ + "/m0002001.01D", site_ + "/M0001002.01H",
                                          site_ + "/M0003001.01H.d", dir_ / "Data//RNRTH___/RNRTH001/m0001001.01h",
                                          dir_ / "data/RNRTH___/RNRTH001/a0001001.02h"};
  auto openAll = [&] {
    std::vector<Open> opens;
    for (const std::string& name : names) {
      GuardedFile file;
      const bool opened = file.OpenWithRetry(name, GuardedFile::kRead);
      std::string path = opened ? file.path() : std::string();
#ifdef _WIN32
      // Where the file system ignores case itself, an open without a cache succeeds with the
      // name as asked, which the cache's resolution writes as the disk does: only whether and
      // why an open fails is compared there.
      path.clear();
#endif
      opens.push_back({opened, path, file.lastCause()});
    }
    return opens;
  };
  FileSystemHooks hooks;
  hooks.pause = [](int) {};
  ScopedFileSystemHooks seam(hooks);
  const std::vector<Open> disk = openAll();
#ifndef _WIN32
  EXPECT_EQ(disk[1].path, site_ + "/m0002001.01h");
#endif
  EXPECT_EQ(disk[3].cause, kCauseFileNotFound);
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  EXPECT_EQ(openAll(), disk);
}

// Counting runs through the layer: a whole-file read is one open, one read (the size the open
// gave ends it) and one close; a second open of the same path is told apart.
TEST_F(DirectoryCacheTest, CountsEachFileOperation) {
  FileAccess access;
  ScopedFileAccess serving(&access);
  access.StartCounting();
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", bytes));
  ASSERT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", bytes));
  GuardedFile file;
  ASSERT_TRUE(file.OpenWithRetry(site_ + "/M0002001.01D", GuardedFile::kRead));
  char buffer[64];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 12u);
  EXPECT_EQ(file.Length(), 12);
  file.Close();
  EXPECT_EQ(FindFileNames(site_ + "/M????001.01H").size(), 2u);
  const FileOperationCounts counts = access.Counts();
  EXPECT_EQ(counts.opens, 3u);
  EXPECT_EQ(counts.repeatedOpens, 1u);
  EXPECT_EQ(counts.reads, 3u);
  EXPECT_EQ(counts.bytes, 3u * 12u);
  EXPECT_EQ(counts.closes, 3u);
  EXPECT_EQ(counts.listings, 1u);
  EXPECT_GE(counts.statuses, 1u);  // the size query, and whatever name matching asked
  EXPECT_EQ(counts.total(),
            counts.opens + counts.listings + counts.statuses + counts.reads + counts.closes);
}

// A file of a kind read before, listed as a plain file, is read without asking its size: the
// read is sized from the last file of the kind. Whatever the file holds now (nothing, less, as
// much, more than that size, several times more, or a directory put in its place since the
// listing), the bytes and the counts are those of a read that knew the size.
TEST_F(DirectoryCacheTest, ReadsFilesOfAKnownKindWholeWithoutTheirSize) {
  struct Case {
    const char* name;
    std::size_t size;  // of the file read after one of 1000 bytes of its kind
  };
  const Case cases[] = {{"empty", 0},          {"shorter", 10},       {"as long", 1000},
                        {"at the room", 1216}, {"past the room", 1217}, {"longer", 1300},
                        {"much longer", 70000}};
  for (const Case& c : cases) {
    // A kind of its own for each case, so that only the first file sizes the next one's read.
    const std::string kind = ".0" + std::to_string(&c - cases) + "D";
    const std::string first = site_ + "/K0001001" + kind;
    const std::string next = site_ + "/K0002001" + kind;
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
    test::WriteTextFile(first, std::string(1000, 'x'));
    test::WriteTextFile(next, content);
    DirectoryCache cache;
    ScopedDirectoryCache scope(&cache);
    FileAccess access;
    ScopedFileAccess serving(&access);
    FileImageBytes image;
    ASSERT_TRUE(ReadWholeFileImage(first, image).opened) << c.name;
    access.StartCounting();
    Bytes bytes(5, 0xee);  // a buffer that held something before
    ASSERT_TRUE(ReadWholeFile(next, bytes)) << c.name;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content) << c.name;
    const WholeFileRead read = ReadWholeFileImage(next, image);
    EXPECT_TRUE(read.opened && read.readCause == 0) << c.name;
    EXPECT_EQ(std::string(image.begin(), image.end()), content) << c.name;
    const FileOperationCounts counts = access.Counts();
    EXPECT_EQ(counts.opens, 2u) << c.name;
    EXPECT_EQ(counts.reads, 2u) << c.name;
    EXPECT_EQ(counts.closes, 2u) << c.name;
    EXPECT_EQ(counts.bytes, 2 * c.size) << c.name;
    fs::remove(first);
    fs::remove(next);
  }

  // Listed as a file, a directory by the time it is opened: refused as the size query refuses
  // it, once, logged, and counted as no read of bytes.
  test::ScopedCurrentDirectory cwd(dir_.path());
  test::WriteTextFile(site_ + "/K0001001.05D", std::string(1000, 'x'));
  test::WriteTextFile(site_ + "/K0003001.05D", "swapped");
  int pauses = 0;
  FileSystemHooks noSleep;
  noSleep.pause = [&](int) { ++pauses; };
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  Bytes bytes;
  ASSERT_TRUE(ReadWholeFile(site_ + "/K0001001.05D", bytes));
  ASSERT_EQ(FindFileNames(site_ + "/K0003001.05D").size(), 1u);
  fs::remove(site_ + "/K0003001.05D");
  fs::create_directory(site_ + "/K0003001.05D");
  ScopedFileSystemHooks seam(noSleep);
  const WholeFileRead read = ReadWholeFileImage(site_ + "/K0003001.05D", bytes);
  EXPECT_FALSE(read.opened);
  EXPECT_EQ(pauses, 0);
  EXPECT_NE(test::ReadTextFile("FileErrors.txt")
                .find("K0003001.05D (tries:1 cause:" + std::to_string(kCauseIsDirectory) + ")"),
            std::string::npos);
}

#ifndef _WIN32
// Opens start from the directories a thread listed last, which its cache keeps open for it
// from one scope to the next: no more than two a thread on each cache whatever the number of
// directories, scopes, caches and threads, each file read whole from the directory it lies in,
// and none left open once the caches are dropped.
TEST_F(DirectoryCacheTest, KeepsFewDirectoriesOpenAndNoneAfterwards) {
  auto openDescriptors = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  constexpr int kThreads = 8;
  constexpr int kFoldersEach = 6;
  for (int folder = 0; folder < kThreads * kFoldersEach; ++folder) {
    const std::string site = dir_ / ("Data/RSOUT___/RSOUT" + std::to_string(100 + folder));
    fs::create_directories(site);
    test::WriteTextFile(site + "/M0001001.01H", "site " + std::to_string(folder));
  }
  const auto before = openDescriptors();
  std::atomic<int> wrong{0};
  {
    // A report's scopes come one per channel and the same thread may serve two reports in turn.
    std::array<DirectoryCache, 2> caches;
    std::latch done(kThreads + 1);
    std::latch counted(1);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        Bytes bytes;
        for (int f = t * kFoldersEach; f < (t + 1) * kFoldersEach; ++f) {
          const std::string number = std::to_string(100 + f);
          // Spelled otherwise than on disk (resolved from the listings, which lists the site's
          // folder), then as spelled (opened from that folder), each in a scope of its own on
          // each cache.
          for (const std::string& path :
               {dir_ / ("data/rsout___/RSOUT" + number + "/m0001001.01h"),
                dir_ / ("Data/RSOUT___/RSOUT" + number + "/M0001001.01H")})
            for (DirectoryCache& cache : caches) {
              ScopedDirectoryCache scope(&cache);
              if (!ReadWholeFile(path, bytes) ||
                  std::string(bytes.begin(), bytes.end()) != "site " + std::to_string(f))
                ++wrong;
            }
        }
        done.count_down();
        counted.wait();
      });
    done.arrive_and_wait();
    // Each thread still holds the last site folder it listed on each cache, its scopes ended.
    EXPECT_GE(openDescriptors(), before + kThreads * static_cast<long>(caches.size()));
    EXPECT_LE(openDescriptors(), before + 2 * kThreads * static_cast<long>(caches.size()));
    counted.count_down();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(openDescriptors(), before);
}
#endif

// Counts and latency belong to one file-access object: a thread counts into the one serving it,
// the previous one serves again when its scope ends, and a thread without one reads the disk
// plainly, unseen and undelayed.
TEST_F(DirectoryCacheTest, EachFileAccessCountsOnlyWhatItServed) {
  FileAccess outer, inner;
  outer.StartCounting();
  inner.StartCounting();
  Bytes bytes;
  {
    ScopedFileAccess serving(&outer);
    ASSERT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", bytes));
    {
      ScopedFileAccess nested(&inner);
      ASSERT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", bytes));
      EXPECT_EQ(CurrentFileAccess(), &inner);
    }
    EXPECT_EQ(CurrentFileAccess(), &outer);
    // Each of its operations would wait a second; the other thread's do not.
    outer.SetLatency(1000000);
    std::jthread unserved([&] {
      EXPECT_EQ(CurrentFileAccess(), nullptr);
      const auto started = std::chrono::steady_clock::now();
      Bytes own;
      EXPECT_TRUE(ReadWholeFile(site_ + "/M0001001.01H", own));
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    });
    unserved.join();
    outer.SetLatency(0);
  }
  EXPECT_EQ(CurrentFileAccess(), nullptr);
  EXPECT_EQ(outer.Counts().opens, 1u);
  EXPECT_EQ(outer.Counts().repeatedOpens, 0u);
  EXPECT_EQ(inner.Counts().opens, 1u);
  EXPECT_EQ(inner.Counts().bytes, 12u);
  outer.StartCounting();
  EXPECT_EQ(outer.Counts().total(), 0u);
}

// On a slow file server many threads miss the same directory together; it is still listed once,
// and every thread gets the whole listing.
TEST_F(DirectoryCacheTest, ThreadsWaitingForOneListingShareIt) {
  DirectoryCache cache;
  FileAccess access;
  access.SetLatency(20000);
  access.StartCounting();
  std::vector<std::size_t> found(16);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < found.size(); ++t)
      threads.emplace_back([&, t] {
        ScopedFileAccess serving(&access);
        ScopedDirectoryCache scope(&cache);
        found[t] = FindFileNames(site_ + "/*").size();
      });
  }
  for (std::size_t n : found) EXPECT_EQ(n, 4u);
  EXPECT_EQ(access.Counts().listings, cache.listings());
  EXPECT_LE(cache.listings(), static_cast<std::size_t>(
                                  std::distance(fs::path(site_).begin(), fs::path(site_).end())));
}

// More threads than slots: never more than the slots compute at once, and a thread waiting for
// the file system lets another compute meanwhile (with one slot and every thread inside a file
// operation at once, that is the only way they all get there).
TEST(ComputeSlotsTest, ThreadsWaitingForFilesGiveTheirSlotBack) {
  ComputeSlots slots(1);
  FileAccess access;
  access.SetLatency(1000);
  std::atomic<int> computing{0}, most{0}, waiting{0}, mostWaiting{0};
  auto note = [](std::atomic<int>& counter, std::atomic<int>& peak) {
    const int now = ++counter;
    int seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
  };
  // A slot never given back would hold every other thread; then the test fails here, once.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        ScopedFileAccess serving(&access);
        ScopedComputeSlot slot(&slots);
        for (int round = 0; round < 5; ++round) {
          note(computing, most);
          --computing;
          FileOperationScope operation(FileOperation::kRead);
          note(waiting, mostWaiting);
          // Until a second thread waits as well, which it can only once this one's slot went
          // back: no guess at how long the machine takes to start the others.
          while (mostWaiting.load() < 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
          --waiting;
        }
      });
  }
  EXPECT_EQ(most.load(), 1);
  EXPECT_GT(mostWaiting.load(), 1);
}

TEST(ReadWholeFileTest, DeliversEveryLengthExactly) {
  test::TempDir dir;
  for (std::size_t length : {0u, 1u, 4095u, 4096u, 4097u, 70000u}) {
    Bytes written(length);
    for (std::size_t i = 0; i < length; ++i) written[i] = static_cast<std::uint8_t>(i * 7);
    test::WriteFile(dir / "f", written);
    Bytes read{9, 9};
    WholeFileRead result = ReadWholeFileImage(dir / "f", read);
    EXPECT_TRUE(result.opened) << length;
    EXPECT_EQ(result.readCause, 0) << length;
    EXPECT_EQ(read, written) << length;
    // A report's image buffer, not zero-filled before the read, holds the file's bytes and no
    // more, also where it held a longer file before.
    FileImageBytes image(length + 5000, 0xEE);
    result = ReadWholeFileImage(dir / "f", image);
    EXPECT_TRUE(result.opened && result.readCause == 0) << length;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), written.begin(), written.end())) << length;
  }
  Bytes read;
  EXPECT_FALSE(ReadWholeFileImage(dir / "missing", read).opened);
  // A directory is refused as the original refuses it, with its retries (not waited for here)
  // and a line in the error log.
  test::ScopedCurrentDirectory cd(dir.path());
  FileSystemHooks hooks;
  hooks.pause = [](int) {};
  ScopedFileSystemHooks noPauses(hooks);
  fs::create_directory(dir / "sub");
  EXPECT_FALSE(ReadWholeFileImage(dir / "sub", read).opened);
}

// The status of a path that exists as spelled is one status query; a name the disk spells
// otherwise is still found, and a missing one is not.
TEST(StatPathTest, AnExactNameCostsOneStatusQuery) {
  test::TempDir dir;
  test::WriteFile(dir / "Zentar.CFG", Bytes(7));
  FileAccess access;
  ScopedFileAccess serving(&access);
  DirEntry entry;
  access.StartCounting();
  ASSERT_TRUE(StatPath(dir / "Zentar.CFG", entry));
  EXPECT_EQ(access.Counts().statuses, 1u);
  EXPECT_EQ(entry.size, 7);
  ASSERT_TRUE(StatPath(dir / "zentar.cfg", entry));
#ifndef _WIN32
  // Where the file system ignores case itself, the name comes back as asked.
  EXPECT_EQ(entry.path, dir / "Zentar.CFG");
  EXPECT_EQ(entry.name, "Zentar.CFG");
#endif
  EXPECT_FALSE(StatPath(dir / "missing.cfg", entry));
}

// A thread that must go on answering gives its slot back for the scope; while another thread
// holds it afterwards, it calls its idle function between tries instead of blocking, and has
// the slot once the other gives it back.
TEST(ComputeSlotsTest, AnAnsweringThreadIdlesUntilItHasItsSlotBack) {
  ComputeSlots slots(1);
  ScopedComputeSlot held(&slots);
  std::atomic<bool> holding{false}, release{false};
  std::jthread other;
  int idles = 0;
  {
    ScopedAnsweringWait wait(
        [&] {
          if (++idles == 5) release = true;
        },
        std::chrono::milliseconds(5));
    other = std::jthread([&] {
      ScopedComputeSlot slot(&slots);
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(idles, 5);
  other.join();
  EXPECT_FALSE(slots.TryAcquireFor(std::chrono::milliseconds(1)));
}

// Patterns without '*' are judged by length and fixed characters alone: the bytes next to the
// letters, bytes above ASCII (never folded, matched by '?') and names one byte longer or
// shorter, with and without a directory cache.
TEST(FindFileNamesTest, FixedLengthPatternsMatchAsTheWildcardRulesSay) {
  test::TempDir dir;
  const std::string high4 = "\xE9\xE9\xE9\xE9";
  const std::vector<std::string> files = {
      "M0001001.01H", "m0002001.01h", "M0003001.01D", "M0004001.01HH", "M005001.01H",
      "@0006001.01H", "`0007001.01H", "[0008001.01H", "{0009001.01H", "M" + high4 + "001.01H",
      "\xC9" "0010001.01H", "\xE9" "0011001.01H", "LONGNAME0013.01H", "LONGNAME0014.01H1",
      "LONGNAME0015.01H.abcdefghijklmno", "LONGNAME0016.01H.abcdefghijklmnop"};
  for (const std::string& name : files) test::WriteTextFile(dir / name, "x");
  fs::create_directories(dir / "M0012001.01H");  // a directory is not a file name
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"M????001.01H", {"M0001001.01H", "M" + high4 + "001.01H", "m0002001.01h"}},
      {"m????001.01h", {"M0001001.01H", "M" + high4 + "001.01H", "m0002001.01h"}},
      {"M0001001.01H", {"M0001001.01H"}},
      {"m0001001.01h", {"M0001001.01H"}},
      {"M0003001.01?", {"M0003001.01D"}},
      {"M0004001.01H?", {"M0004001.01HH"}},
      {"M???001.01H", {"M005001.01H"}},
      {"@????001.01H", {"@0006001.01H"}},
      {"`????001.01H", {"`0007001.01H"}},
      {"[????001.01H", {"[0008001.01H"}},
      {"{????001.01H", {"{0009001.01H"}},
      {"\xC9????001.01H", {"\xC9" "0010001.01H"}},
      {"\xE9????001.01H", {"\xE9" "0011001.01H"}},
      {"????????.??H",
       {"@0006001.01H", "M0001001.01H", "[0008001.01H", "`0007001.01H", "m0002001.01h",
        "{0009001.01H", "M" + high4 + "001.01H", "\xC9" "0010001.01H", "\xE9" "0011001.01H"}},
      {"M0001001.01", {}},
      {"N????001.01H", {}},
      // Sixteen characters, and one more, past whole words of eight.
      {"longname????.01h", {"LONGNAME0013.01H"}},
      {"LONGNAMe0014.01H?", {"LONGNAME0014.01H1"}},
      {"????????????????", {"LONGNAME0013.01H"}},
      {"LONGNAME0014.01?H", {}},
      // Thirty-two characters, the most taken apart in words, and one more.
      {"longname0015.01h.ABCDEFGHIJKLMN?", {"LONGNAME0015.01H.abcdefghijklmno"}},
      {"?ONGNAME0016.01H.ABCDEFGHIJKLMNOP", {"LONGNAME0016.01H.abcdefghijklmnop"}},
      {"LONGNAME0016.01H.ABCDEFGHIJKLMNO?", {"LONGNAME0016.01H.abcdefghijklmnop"}},
      {"LONGNAME0016.01H.ABCDEFGHIJKLMNOQ", {}},
      {"LONGNAME0016.01H.ABCDEFGHIJKLMNOP?", {}},
      {"M*.01H", {"M0001001.01H", "M005001.01H", "M" + high4 + "001.01H", "m0002001.01h"}},
  };
  DirectoryCache cache;
  for (DirectoryCache* serving : {static_cast<DirectoryCache*>(nullptr), &cache}) {
    ScopedDirectoryCache scope(serving);
    for (const Case& c : cases) {
      std::vector<std::string> expected = c.names;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(FindFileNames(dir / c.pattern), expected) << c.pattern << (serving ? " cached" : "");
    }
  }
}

// The lookup of a listing by exact name, at sizes around those where its table grows: every
// name found at its own position, a name in another case or one byte off not found, and of
// two equal names (as a listing of a case-sensitive share may deliver after a rename) the
// first; whether the listing took its room as it grew or all at once.
TEST(DirectoryCacheLookupTest, AListingFindsItsNamesAtEverySize) {
  for (bool reserved : {false, true}) {
    for (std::size_t count : {0u, 1u, 63u, 64u, 65u, 96u, 97u, 192u, 193u, 1000u}) {
      listing::Listing names;
      if (reserved) names.Reserve(count);
      for (std::size_t i = 0; i < count; ++i)
        names.Add("N" + std::to_string(i) + ".dat", listing::kEntryFile);
      for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "N" + std::to_string(i) + ".dat";
        EXPECT_EQ(names.Find(name), &names.items[i]) << count << " " << name;
        EXPECT_EQ(names.Find("n" + std::to_string(i) + ".dat"), nullptr) << count;
        EXPECT_EQ(names.Find(name + "x"), nullptr) << count;
      }
      EXPECT_EQ(names.Find(""), nullptr);
      names.Add("N0.dat", listing::kEntryDirectory);
      EXPECT_EQ(names.Find("N0.dat"), &names.items.front()) << count;
    }
  }
}

// Eight bytes folded at once fold each byte as LowerAscii does, whatever stands beside it: every
// byte value at every position, among neighbours that are capitals, small letters, the bytes
// next to the letters and bytes above ASCII.
TEST(DirectoryCacheLookupTest, WordFoldingMatchesByteFolding) {
  const std::array<std::uint8_t, 8> neighbours = {'A', 'Z', 'a', 'z', '@', '[', 0xC1, 0xFF};
  for (int at = 0; at < 8; ++at) {
    for (int value = 0; value < 256; ++value) {
      for (std::uint8_t beside : neighbours) {
        std::array<char, 8> bytes;
        bytes.fill(static_cast<char>(beside));
        bytes[at] = static_cast<char>(value);
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data(), 8);
        const std::uint64_t folded = listing::LowerAsciiWord(word);
        std::array<char, 8> out;
        std::memcpy(out.data(), &folded, 8);
        for (int i = 0; i < 8; ++i)
          ASSERT_EQ(out[i], listing::LowerAscii(bytes[i])) << at << " " << value << " " << i;
      }
    }
  }
}

// Names that differ only in their last bytes (a region's folders, a site's files) spread over
// the low bits that pick a listing's slot, whatever their length: a thousand names take most
// of 1024 slots rather than a few.
TEST(DirectoryCacheLookupTest, NamesDifferingAtTheirEndSpreadOverTheSlots) {
  for (const char* format : {"RCNTR%03d", "A0001001.%03d", "S%03d", "Site-with-a-long-name-%03d"}) {
    std::set<std::uint32_t> slots;
    for (int i = 0; i < 1000; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, format, i);
      slots.insert(listing::HashIgnoringCase(name) & 1023);
    }
    EXPECT_GT(slots.size(), 550u) << format;  // about 630 for a hash spread evenly
  }
}

// The search for two '/' in a row, eight bytes at a time, answers as a search for "//" does:
// strings of '/', 'a' and a byte differing from '/' only in its top bit, every one up to nine
// bytes and many drawn at random up to three words, so that pairs fall at every position and
// across each boundary of words.
TEST(DirectoryCacheLookupTest, DoubledSlashesAreFoundAnywhere) {
  const std::array<char, 3> bytes = {'/', 'a', static_cast<char>('/' | 0x80)};
  auto check = [](const std::string& path) {
    ASSERT_EQ(listing::HasDoubledSlash(path), path.find("//") != std::string::npos) << path;
  };
  for (std::size_t length = 0, combinations = 1; length <= 9; ++length, combinations *= 3) {
    for (std::size_t n = 0; n < combinations; ++n) {
      std::string path(length, 'a');
      for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 3) path[i] = bytes[rest % 3];
      check(path);
    }
  }
  std::mt19937 random(21);
  for (std::size_t length = 10; length <= 24; ++length) {
    for (int n = 0; n < 5000; ++n) {
      std::string path(length, 'a');
      for (char& c : path) c = bytes[random() % 3];
      check(path);
    }
  }
}

// Names equal ignoring ASCII case are found from one another at lengths on both sides of the
// eight bytes hashed at a time; bytes above ASCII and the bytes next to the letters are not
// letters.
TEST(DirectoryCacheLookupTest, AListingFindsNamesIgnoringAsciiCase) {
  listing::Listing names;
  const std::vector<std::string> listed = {"a", "ABCDEFG", "abcdefgh", "AbCdEfGhI",
                                           "M0001001.01H", "@[`{", "\xC9t\xC9", "x0123456789ABCDEF"};
  for (const std::string& name : listed) names.Add(name, listing::kEntryFile);
  struct Case {
    std::string asked;
    const char* found;  // nullptr: none
  };
  const std::vector<Case> cases = {
      {"A", "a"}, {"abcdefg", "ABCDEFG"}, {"ABCDEFGH", "abcdefgh"}, {"aBcDeFgHi", "AbCdEfGhI"},
      {"m0001001.01h", "M0001001.01H"}, {"@[`{", "@[`{"}, {"`{@[", nullptr},
      {"\xE9T\xE9", nullptr}, {"\xC9T\xC9", "\xC9t\xC9"}, {"X0123456789abcdef", "x0123456789ABCDEF"},
      {"abcdefg ", nullptr}, {"abcdef", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    const listing::Listing::Item* item = names.FindIgnoringCase(c.asked);
    EXPECT_EQ(item ? item->name : std::string("(none)"), c.found ? c.found : "(none)") << c.asked;
  }
}

// Of several names equal ignoring case (a case-sensitive share), the first one spelled exactly
// so, else the last one listed; at sizes around those where the lookup tables grow.
TEST(DirectoryCacheLookupTest, OfNamesEqualIgnoringCaseTheExactFirstElseTheLast) {
  for (std::size_t filler : {0u, 60u, 100u, 700u}) {
    listing::Listing names;
    auto add = [&](const std::string& name) { names.Add(name, listing::kEntryFile); };
    for (std::size_t i = 0; i < filler; ++i) add("F" + std::to_string(i));
    const std::size_t first = names.items.size();
    for (const char* name : {"Site", "SITE", "site", "SITE", "sItE"}) add(name);
    for (std::size_t i = 0; i < filler; ++i) add("G" + std::to_string(i));
    struct Case {
      std::string asked;
      std::size_t at;  // from `first`
    };
    for (const Case& c : std::vector<Case>{{"SITE", 1}, {"site", 2}, {"sItE", 4}, {"SiTe", 4},
                                            {"Site", 0}}) {
      const listing::Listing::Item* item = names.FindIgnoringCase(c.asked);
      ASSERT_NE(item, nullptr) << c.asked << " " << filler;
      EXPECT_EQ(item, &names.items[first + c.at]) << c.asked << " " << filler;
    }
    EXPECT_EQ(names.FindIgnoringCase("sites"), nullptr);
    EXPECT_EQ(names.FindIgnoringCase("F" + std::to_string(filler)), nullptr);
    if (filler > 0) {
      EXPECT_EQ(names.FindIgnoringCase("g0"), &names.items[first + 5]);
    }
  }
}

// A listing keeps its names in room of its own, taken a block at a time: names of every length
// around the block's size (and an empty one), added one by one, keep their bytes and are found,
// also after the listing has been moved.
TEST(DirectoryCacheLookupTest, AListingKeepsEveryNameItWasGiven) {
  listing::Listing names;
  std::vector<std::string> given;
  for (std::size_t length : {0u, 1u, 7u, 8u, 300u, 2047u, 2048u, 2049u, 5000u, 12u, 12u, 12u})
    given.push_back(std::string(length, 'a') + std::to_string(given.size()));
  for (std::size_t i = 0; i < 200; ++i) given.push_back("F" + std::to_string(i) + ".dat");
  for (const std::string& name : given) names.Add(name, listing::kEntryFile);
  const listing::Listing moved = std::move(names);
  ASSERT_EQ(moved.items.size(), given.size());
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(moved.items[i].name, given[i]) << i;
    EXPECT_EQ(moved.Find(given[i]), &moved.items[i]) << i;
  }
}

// A directory whose entries the system delivers in several blocks: every name of every block is
// listed whole, found as spelled and in another case.
TEST(DirectoryCacheLookupTest, ADirectoryListedInSeveralBlocksKeepsEveryName) {
  test::TempDir dir;
  constexpr int kNames = 1500;  // 64-byte entries: about three blocks
  std::vector<std::string> written;
  for (int i = 0; i < kNames; ++i) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "Site%04d-with-a-longer-name-past-a-word.01H", i);
    written.push_back(buffer);
    test::WriteTextFile(dir / buffer, "");
  }
  std::sort(written.begin(), written.end());
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  EXPECT_EQ(FindFileNames(dir / "*"), written);
  for (int i = 0; i < kNames; i += 97) {
    std::string lower = written[i];
    lower.front() = 's';
    EXPECT_EQ(ResolvePath(dir / lower), dir / written[i]);
  }
}

// A directory of many more names than a site's, so that its listing's lookup table grows past
// its first size several times: every name is still found as spelled and in another case, and
// the names it lacks are still missing.
TEST(DirectoryCacheLookupTest, ALargeDirectoryFindsEveryName) {
  test::TempDir dir;
  constexpr int kNames = 700;
  auto name = [](int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "F%04d001.01H", i);
    return std::string(buffer);
  };
  for (int i = 0; i < kNames; i += 2) test::WriteTextFile(dir / name(i), name(i));
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  for (int i = 0; i < kNames; ++i) {
    std::string lower = name(i);
    lower.front() = 'f';
    Bytes bytes;
    GuardedFile missing;
    if (i % 2 == 0) {
      EXPECT_TRUE(ReadWholeFile(dir / name(i), bytes)) << name(i);
      EXPECT_EQ(ResolvePath(dir / lower), dir / name(i));
    } else {
      EXPECT_FALSE(missing.OpenWithRetry(dir / name(i), GuardedFile::kRead)) << name(i);
      EXPECT_EQ(missing.lastCause(), kCauseFileNotFound) << name(i);
      EXPECT_EQ(ResolvePath(dir / lower), dir / lower);
    }
  }
  EXPECT_EQ(FindFileNames(dir / "F???0001.01H").size(), 70u);  // 0000, 0010, ..., 0690
}

// A folder made after its parent was listed: the parent's listing, kept for the report, does
// not name it, so the names looked for in it are resolved as the disk's status calls would have
// it then; asked again and again, the cache answers as it did first.
TEST(DirectoryCacheLookupTest, AFolderMadeAfterItsParentWasListedKeepsItsFirstAnswers) {
  test::TempDir dir;
  DirectoryCache cache;
  ScopedDirectoryCache scope(&cache);
  EXPECT_EQ(ResolvePath(dir / "none"), dir / "none");  // lists the parent
  fs::create_directories(dir / "late");
  test::WriteTextFile(dir / "late/a", "a");
  const std::vector<std::string> asked = {dir / "late/A", dir / "late/b", dir / "late/a"};
  std::vector<std::string> first;
  for (const std::string& path : asked) first.push_back(ResolvePath(path));
  EXPECT_EQ(first[2], dir / "late/a");
  for (int round = 0; round < 3; ++round)
    for (std::size_t i = 0; i < asked.size(); ++i)
      EXPECT_EQ(ResolvePath(asked[i]), first[i]) << asked[i] << " round " << round;
}

}  // namespace
}  // namespace tallorex::platform
