// tallorex-bench: times tallorex-report on demo installations of growing size against the floor
// of reading every file the report needs once from the page cache, and checks that the parallel
// reports are byte-identical to the single-threaded ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/report_files.h"
#include "core/platform/file_access.h"
#include "core/platform/file_system.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Printed to standard output for --help and to standard error after a bad command line, which ends
// with status 2. The defaults named in the text are written a second time in Options and Parse, so
// the two have to be changed together.
constexpr const char* kUsage =
    "usage: tallorex-bench [--dir DIR] [--sites N,N,...] [--runs R] [--threads T]\n"
    "                      [--report PROGRAM] [--make-demo PROGRAM] [--reference DIR]\n"
    "                      [--save-reference DIR] [--kinds flow,balance] [--days 7,90]\n"
    "                      [--latency MS] [--io-threads N] [--cold] [--trend-days N]\n"
    "\n"
    "Makes (once, then reuses) demo installations of one year of 15-minute data per site in DIR\n"
    "(default ${TMPDIR:-/tmp}/tallorex-bench), times the flow summary and the daily balance over\n"
    "7 and 90 days with one thread and with T threads (default: one per processor), best of R\n"
    "runs (default 5), and the floor: reading every file the report needs once from the page\n"
    "cache. Every parallel report is compared byte for byte with the single-threaded one, and\n"
    "with the same report in the reference folder when one is given (--save-reference writes\n"
    "such a folder). Each report's file operations (opens, listings, status queries, reads,\n"
    "bytes, closes) are counted by the report program and printed per site and in all, beside\n"
    "those of the floor and of the engine's own I/O. With --latency MS (default 1; 0: none) the\n"
    "reports are also timed on a simulated file server, every file operation waiting MS\n"
    "milliseconds, with N I/O threads (default 64), on all processors and on two, against the\n"
    "least time those operations allow: operations x latency / I/O threads, and against the\n"
    "same waits made alone by as many threads (what the machine makes of the waits).\n"
    "With --cold the page cache is dropped before each cold run (root on Linux; otherwise the\n"
    "cold rows are skipped, and said so) and each report is timed cold with T threads beside\n"
    "the engine's own I/O read cold by T threads.\n"
    "The night flow trend over N days (default 60; 0: not timed), with one thread and with T,\n"
    "is timed beside the flow summary over the same days at every site count, with the ratio.\n"
    "Exit status: 0 done, 1 a program failed or a report differs, 2 bad command\n"
    "line.\n";

// Serves as the last day of the demo data, the --to date of the reports and part of the manifest
// line. FirstDay spells the same day as a calendar literal, so a new date has to be entered in
// both places.
constexpr const char* kEndDate = "2024-12-31";
// Part of ManifestLine, so changing it makes EnsureInstallation build the demo installations again
// instead of reusing them.
constexpr int kDemoDays = 365;

// The settings of one bench run, filled by Parse and read-only afterwards. Zero has a meaning of
// its own in three fields: threads 0 stands for "not given" until Parse puts in the processor
// count, while latencyMs 0 and trendDays 0 switch their parts of the bench off.
struct Options {
  fs::path dir;
  std::vector<int> sites = {250, 1000, 4000};
  std::vector<std::string> kinds = {"flow", "balance"};
  std::vector<int> days = {7, 90};
  int runs = 5;
  int threads = 0;
  int latencyMs = 1;
  int ioThreads = 64;
  bool cold = false;
  int trendDays = 60;
  fs::path report;
  fs::path makeDemo;
  std::optional<fs::path> reference;
  std::optional<fs::path> saveReference;
};

// File operations of one report as the report program counts them.
struct Operations {
  // The total adds the five kinds of operation that the simulated server delays. The bytes are an
  // amount and not an operation, and repeated opens have a column of their own, so both stay out
  // of the sum.
  std::uint64_t opens = 0, repeatedOpens = 0, listings = 0, statuses = 0, reads = 0, bytes = 0,
                closes = 0;
  // Set by CountOperations once the number of counters read is the expected one; until then the
  // figures may be partly zero.
  bool ok = false;
  std::uint64_t total() const { return opens + listings + statuses + reads + closes; }
};

// The result of a series of runs of one report. With ok false the time means nothing: it is 0 when
// the report was never timed and may still be the 1e30 starting value when the first run failed.
struct Measure {
  double seconds = 0;  // best wall time
  long peakKiB = 0;    // largest peak resident set of the runs
  bool ok = false;
};

// Reads a list of positive whole numbers and accepts it as a whole or not at all: "250,1000" gives
// {250, 1000}, while "7,x", "7,,90", "0" and an empty text give nullopt. Parse also uses it for
// single values, by asking for a list of length one.
std::optional<std::vector<int>> ParseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    int value = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // from_chars stops quietly at the first character that is not a digit, so the end pointer must
    // be compared too, or "7x" would pass as 7. A number too large for int is reported through ec.
    if (ec != std::errc() || end != item.data() + item.size() || value < 1) return std::nullopt;
    values.push_back(value);
  }
  if (values.empty()) return std::nullopt;
  return values;
}

// Splits without judging the words: "flow,,balance" yields an empty word in the middle, which
// Parse then refuses as an unknown kind.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) words.push_back(item);
  return words;
}

// Keeps the calling thread (a process before it starts threads) on the first `cpus` processors
// it may run on.
void KeepToProcessors(int cpus) {
  // The choice starts from the present mask and not from processor 0, because the process may
  // already be confined to some processors. With 2, 3 and 5 allowed and cpus = 2, the kept ones
  // are 2 and 3. A count of zero or less leaves the mask as it is.
  cpu_set_t allowed;
  if (cpus <= 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t kept;
  CPU_ZERO(&kept);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &kept);
      ++taken;
    }
  ::sched_setaffinity(0, sizeof kept, &kept);
}

// The simulated server's waits alone: `operations` waits of `latencyMs` each through the
// platform's file access (the waits a report's file operations make), taken in turn by
// `ioThreads` threads as a report's rows take their files, kept to the first `cpus` processors
// when cpus > 0, with nothing else done; in seconds. The least time counts every wait as exactly
// its latency; this is what the machine makes of them at that moment: the report can be judged
// against both.
double TimeWaitsAlone(std::uint64_t operations, int latencyMs, int ioThreads, int cpus) {
  tallorex::platform::FileAccess access;
  access.SetLatency(latencyMs * 1000);
  // A ticket counter shared by the threads. With 3 operations and 2 threads, tickets 0, 1 and 2
  // are waits, and tickets 3 and 4 send the two threads home, so exactly the requested number of
  // waits is made however they are divided.
  std::atomic<std::uint64_t> next{0};
  const auto started = Clock::now();
  {
    // The inner block matters: the jthreads join when it closes, so the clock below is read after
    // the last wait has ended.
    std::vector<std::jthread> threads;
    for (int t = 0; t < std::max(1, ioThreads); ++t)
      threads.emplace_back([&] {
        // Processor affinity belongs to a thread on Linux, so each worker restricts itself, and
        // the bench's main thread keeps all its processors for the measurements that follow.
        KeepToProcessors(cpus);
        tallorex::platform::ScopedFileAccess serving(&access);
        while (next.fetch_add(1) < operations) {
          tallorex::platform::FileOperationScope wait(tallorex::platform::FileOperation::kStatus);
        }
      });
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

// Empties the page cache, so that the next run reads from the disk; false where that is not
// allowed (not root, not Linux).
bool DropPageCache() {
  ::sync();
  // The kernel drops only clean pages, which is why the sync comes first: it writes the dirty ones
  // out so that they can go as well. Opening this file for writing is what fails without root or
  // on another system.
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The value 3 asks for the page cache and also for the cached directory entries and inodes, so
  // opens and listings start cold along with the reads.
  const bool dropped = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return dropped;
}

// Runs a program with its output to files; exit status or -1, with wall time and peak RSS.
int RunChild(const std::vector<std::string>& args, const fs::path& outFile, double& seconds,
             long& peakKiB, int cpus = 0) {
  // execv wants pointers to writable characters, so the arguments are copied and argv points into
  // the copies. The vector must not change once the pointers are taken. All of it is prepared
  // before the fork, which leaves the child little to do before it becomes the program.
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const std::string out = outFile.string();
  const auto started = Clock::now();
  const pid_t child = ::fork();
  // Here the caller's seconds and peakKiB are left untouched; they are written only after a wait.
  if (child < 0) return -1;
  if (child == 0) {
    // Only standard output goes to the file, which is emptied first. Standard error stays that of
    // the bench, so messages of the program appear on the terminal.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves through _exit because a normal exit would flush the stdio buffers copied
    // from the parent and print their text twice. Status 126 means the output could not be set up
    // and 127 that the program could not be started.
    if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
    // Done between fork and exec because the mask survives execv and passes to the threads the
    // program starts, so the whole report is confined and the bench itself is not.
    KeepToProcessors(cpus);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // wait4 fills this with the usage of the one child waited for. The sum over children from
  // getrusage would give the largest peak of all children so far, which would hide a smaller
  // report behind a larger earlier one.
  rusage usage{};
  pid_t waited;
  do {
    waited = ::wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  // The time runs from just before the fork to the end of the wait, so it includes starting the
  // program.
  seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // Linux gives ru_maxrss in KiB, the unit the RSS column of main converts from.
  peakKiB = usage.ru_maxrss;
  // A child ended by a signal has no exit status and counts as -1. Callers treat anything but 0 as
  // failure, which also covers 126 and 127.
  if (waited != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Reads in binary mode, since the CSV files are compared byte for byte. A file that cannot be
// opened gives an empty text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The files of a report, found in a child process: running the engine here would grow this
// process, and every report forked from it would count that memory in its peak.
tallorex::bench::ReportFiles FilesOfReportApart(const fs::path& install, bool flowSummary, int days,
                                                const fs::path& list) {
  // The child hands its findings back through the list file, one path a line after a one-letter
  // tag: D for database files, S for sets, E for files of the engine's own I/O and L for
  // directories it lists. Writer and reader below have to agree on the tags. If the child fails,
  // the caller gets empty lists.
  const pid_t child = ::fork();
  if (child == 0) {
    tallorex::bench::ReportFiles files =
        tallorex::bench::FilesOfReport(install.string(), flowSummary, days, kEndDate);
    std::ofstream out(list, std::ios::trunc);
    for (const auto& f : files.database) out << "D " << f << "\n";
    for (const auto& f : files.sets) out << "S " << f << "\n";
    for (const auto& f : files.engineFiles) out << "E " << f << "\n";
    for (const auto& f : files.engineDirectories) out << "L " << f << "\n";
    // Closing flushes the stream, so a write that fails at the last moment still shows in its
    // state and reaches the parent as exit status 1. It has to be explicit because _exit runs no
    // destructors.
    out.close();
    ::_exit(out ? 0 : 1);
  }
  tallorex::bench::ReportFiles files;
  int status = 0;
  // The test for a failed fork comes first: waitpid with -1 would wait for any child instead.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return files;
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    // A usable line has a tag, a space and at least one character of path; the path is what
    // follows from the third character on.
    if (line.size() < 3) continue;
    const std::string path = line.substr(2);
    switch (line[0]) {
      case 'D':
        files.database.push_back(path);
        break;
      case 'S':
        files.sets.push_back(path);
        break;
      case 'E':
        files.engineFiles.push_back(path);
        break;
      case 'L':
        files.engineDirectories.push_back(path);
        break;
    }
  }
  return files;
}

// The exact text expected as the second line of an installation's manifest. For 250 sites it is
// "seed 1; sites 250; days 365; end 2024-12-31; sets monthly". Any difference, even a space, makes
// the installation count as another one.
std::string ManifestLine(int sites) {
  return "seed 1; sites " + std::to_string(sites) + "; days " + std::to_string(kDemoDays) +
         "; end " + kEndDate + "; sets monthly";
}

// The installation of `sites` sites, made when missing or made with other options.
bool EnsureInstallation(const Options& o, int sites, const fs::path& where) {
  // The first line is read merely to get past it; the second decides on reuse. A missing file, a
  // short file and a different line all lead on to making the installation.
  std::ifstream manifest(where / "tallorex-demo.txt");
  std::string signature, line;
  if (manifest && std::getline(manifest, signature) && std::getline(manifest, line) &&
      line == ManifestLine(sites)) {
    std::printf("reusing %s\n", where.c_str());
    return true;
  }
  double seconds = 0;
  long peak = 0;
  // These arguments and ManifestLine describe the same installation. An option changed here but
  // not there would make the bench reuse old data, or rebuild it on each start.
  const int status =
      RunChild({o.makeDemo.string(), where.string(), "--sites", std::to_string(sites), "--days",
                std::to_string(kDemoDays), "--sets", "monthly", "--end", kEndDate},
               o.dir / "make-demo.log", seconds, peak);
  if (status != 0) {
    std::fprintf(stderr, "tallorex-bench: making %s failed (see %s)\n", where.c_str(),
                 (o.dir / "make-demo.log").c_str());
    return false;
  }
  std::printf("made %s in %.1f s\n", where.c_str(), seconds);
  return true;
}

// Whether the report program's help names the option (an older build may lack it).
bool SupportsOption(const fs::path& report, const fs::path& scratch, const std::string& option) {
  // Asks the program itself by searching its --help output for the text. The search is for a plain
  // substring, so main can also ask for "trend", which is a report kind and not an option. A
  // program whose --help fails is taken to lack the option.
  double seconds = 0;
  long peak = 0;
  const fs::path help = scratch / "report-help.txt";
  if (RunChild({report.string(), "--help"}, help, seconds, peak) != 0) return false;
  return ReadText(help).find(option) != std::string::npos;
}

std::string FirstDay(int days) {
  // The report covers `days` days up to and including the end date.
  const auto end = std::chrono::sys_days{std::chrono::year{2024} / 12 / 31};
  // One day less is subtracted because both ends count: 7 days start on 2024-12-25, 60 days on
  // 2024-11-02 and 90 days on 2024-10-03.
  const auto first = end - std::chrono::days{days - 1};
  const std::chrono::year_month_day ymd{first};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

Measure TimeReport(const Options& o, const fs::path& install, const std::string& kind, int days,
                   std::optional<int> threads, const fs::path& csv, int runs = 0,
                   const std::vector<std::string>& extra = {}, int cpus = 0, bool cold = false) {
  // The one place where the report program's command line is put together; the warm, server, cold,
  // trend and growth timings all come through here. Each run overwrites the same CSV, so the file
  // left for comparison is that of the last run.
  std::vector<std::string> args = {
      o.report.string(), "--install", install.string(), "--kind", kind,        "--from",
      FirstDay(days),    "--to",      kEndDate,         "--out",  csv.string()};
  // Without a value the option is left out altogether, for report programs that do not know
  // --threads.
  if (threads) {
    args.push_back("--threads");
    args.push_back(std::to_string(*threads));
  }
  args.insert(args.end(), extra.begin(), extra.end());
  Measure m;
  // A starting value above any real time, so that the first finished run replaces it in the
  // minimum below.
  m.seconds = 1e30;
  // A positive `runs` overrides the --runs setting; the paired, server, cold and counting runs use
  // that to run once.
  for (int run = 0; run < (runs > 0 ? runs : o.runs); ++run) {
    double seconds = 0;
    long peak = 0;
    // Dropped before each run and not once before the series, because every run fills the cache
    // again. Failure returns with ok false and no message; main then gives up the cold rows.
    if (cold && !DropPageCache()) return m;
    if (RunChild(args, o.dir / "report-stdout.txt", seconds, peak, cpus) != 0) {
      std::fprintf(stderr, "tallorex-bench: %s failed on %s\n", o.report.c_str(), install.c_str());
      return m;
    }
    // The shortest time is kept because other load on the machine can only lengthen a run. For
    // memory the largest peak is kept, since it is held against a limit.
    m.seconds = std::min(m.seconds, seconds);
    m.peakKiB = std::max(m.peakKiB, peak);
  }
  m.ok = true;
  return m;
}

// One single-threaded run of the report with its file operations counted.
Operations CountOperations(const Options& o, const fs::path& install, const std::string& kind,
                           int days, const fs::path& csv) {
  Operations counts;
  const fs::path file = o.dir / "io-counts.txt";
  std::error_code error;
  // Removes the counts of the report before, which could otherwise be read as this one's if the
  // program wrote no file.
  fs::remove(file, error);
  if (!TimeReport(o, install, kind, days, 1, csv, 1, {"--io-counts", file.string()}).ok)
    return counts;
  std::ifstream in(file);
  std::string name;
  std::uint64_t value = 0;
  int seen = 0;
  // Reads pairs of a name and a number until the first thing that is not such a pair.
  while (in >> name >> value) {
    ++seen;
    if (name == "opens") counts.opens = value;
    else if (name == "repeated-opens") counts.repeatedOpens = value;
    else if (name == "listings") counts.listings = value;
    else if (name == "statuses") counts.statuses = value;
    else if (name == "reads") counts.reads = value;
    else if (name == "bytes") counts.bytes = value;
    else if (name == "closes") counts.closes = value;
  }
  // Unknown names are counted in `seen` too, so both a missing counter and an additional one make
  // the result not ok. A counter added to the report program needs a branch above and a new number
  // here.
  counts.ok = seen == 7;
  return counts;
}

// Opens, reads whole and closes a file with the plain reader of the floor; the bytes read.
std::uint64_t ReadFileOnce(const std::string& file, std::vector<char>& buffer) {
  // The caller's buffer is reused from file to file, so the cost of growing it is not paid for
  // each one. A file that cannot be opened adds 0 bytes.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  // Grows the buffer to the file's size so that one read normally takes the whole file and the
  // next finds its end. It never shrinks, and a failed fstat leaves its present size, with the
  // loop below reading in pieces.
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > buffer.size())
    buffer.resize(static_cast<std::size_t>(st.st_size));
  std::uint64_t total = 0;
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::uint64_t>(n);
  ::close(fd);
  return total;
}

// Lists each directory once (open, read all entries, close) and reads every file once (open,
// read whole, close); the best of `runs` passes, in seconds.
double TimeFloor(const std::vector<std::string>& files, int runs, std::uint64_t& bytes,
                 const std::vector<std::string>& directories = {}) {
  // Allocated before the clock starts. It begins at 1 MiB and a larger file makes it grow during
  // the first pass, a cost that later passes do not have.
  std::vector<char> buffer(1 << 20);
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    std::uint64_t total = 0;
    const auto started = Clock::now();
    for (const std::string& dir : directories) {
      DIR* d = ::opendir(dir.c_str());
      // A directory that cannot be opened is passed over without ending the measurement.
      if (!d) continue;
      while (::readdir(d)) ++total;
      ::closedir(d);
    }
    for (const std::string& file : files) total += ReadFileOnce(file, buffer);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - started).count());
    // Holds the figure of the last pass; for a call with directories it includes the number of
    // entries besides the bytes of the files.
    bytes = total;
  }
  return best;
}

// The engine's own I/O read once from a cold cache by `threads` threads taking files in turn,
// in seconds; negative when the cache cannot be dropped.
double TimeColdFloor(const std::vector<std::string>& files,
                     const std::vector<std::string>& directories, int threads) {
  if (!DropPageCache()) return -1;
  // Two ticket counters, one for directories and one for files. A thread turns to files once no
  // directory is left to take, even if another is still listing its last one, so nobody stands
  // idle between the two stages.
  std::atomic<std::size_t> nextDirectory{0}, nextFile{0};
  const auto started = Clock::now();
  {
    // As in TimeWaitsAlone, the block's end joins the threads before the time is taken.
    std::vector<std::jthread> readers;
    for (int t = 0; t < std::max(1, threads); ++t)
      readers.emplace_back([&] {
        // Each index is handed out once. A thread whose index lies past the end stops there, so
        // the counter may finish above the size without harm.
        for (std::size_t i = nextDirectory++; i < directories.size(); i = nextDirectory++) {
          std::uint64_t entries = 0;
          // Borrows a single pass of TimeFloor over no files and one directory, just for its
          // listing; the time it returns is ignored, as the whole is timed outside.
          TimeFloor({}, 1, entries, {directories[i]});
        }
        // Each thread has its own buffer because ReadFileOnce writes into it and may resize it.
        std::vector<char> buffer(1 << 20);
        for (std::size_t i = nextFile++; i < files.size(); i = nextFile++)
          ReadFileOnce(files[i], buffer);
      });
  }
  return std::chrono::duration<double>(Clock::now() - started).count();
}

std::uint64_t DatabaseBytes(const std::vector<std::string>& databaseFiles) {
  std::uint64_t total = 0;
  for (const std::string& f : databaseFiles) {
    std::error_code error;
    // The error_code form does not throw, so a file that has gone or cannot be queried simply adds
    // nothing to the sum.
    const auto size = fs::file_size(f, error);
    if (!error) total += size;
  }
  return total;
}

// All that is measured for one site count, kind and number of days. Main fills it in one go and
// the tables are printed from it at the end, so parts not measured keep their defaults, which
// Ratio mostly shows as "-".
struct Row {
  int sites = 0;
  std::string kind;
  int days = 0;
  Measure single;
  Measure parallel;
  double floor = 0;
  double engineFloor = 0;  // the engine's own files and directory listings
  double listings = 0;     // the directory listings alone
  std::size_t floorFiles = 0;
  std::size_t engineFiles = 0;
  std::size_t engineListings = 0;
  std::uint64_t floorBytes = 0;
  std::uint64_t databaseBytes = 0;
  Operations operations;      // of the report, single-threaded
  Measure server;             // on the simulated file server, all processors
  Measure serverTwo;          // the same on two processors
  double waits = 0;           // the server's waits alone, all processors (TimeWaitsAlone)
  double waitsTwo = 0;        // the same on two processors
  Measure cold;               // all threads, from a cold page cache
  // Negative means not measured, the same sign TimeColdFloor gives when the cache cannot be
  // dropped.
  double coldEngine = -1;     // the engine's own I/O read cold by as many threads
  bool identical = true;      // parallel and file-server CSVs equal the single-threaded one
  std::string referenceNote;  // "same", "DIFFERS", "missing" or empty
};

// Reads the command line into Options, a later option replacing an earlier one. On an error it
// prints one line and returns nullopt; main adds the usage text and the exit status.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  std::error_code noTemp;
  o.dir = fs::temp_directory_path(noTemp) / "tallorex-bench";
  // The default programs are looked for relative to the bench's own executable, so the current
  // directory does not matter for them.
  const fs::path self = tallorex::platform::ExecutableDirectory();
  o.report = self / ".." / "tools" / "report" / "tallorex-report";
  o.makeDemo = self / ".." / "tools" / "demo" / "tallorex-make-demo";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    // Handled before the check for a value, since this flag has none; the options below all take
    // the next argument.
    if (a == "--cold") {
      o.cold = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "tallorex-bench: " << a << " needs a value\n";
      return std::nullopt;
    }
    const std::string v = argv[++i];
    if (a == "--dir") {
      o.dir = v;
    } else if (a == "--sites" || a == "--days") {
      auto list = ParseList(v);
      if (!list) {
        std::cerr << "tallorex-bench: bad list for " << a << " '" << v << "'\n";
        return std::nullopt;
      }
      (a == "--sites" ? o.sites : o.days) = *list;
    } else if (a == "--kinds") {
      o.kinds = SplitWords(v);
      // Checked here so that a misspelt kind is refused before any installation is made.
      for (const auto& k : o.kinds)
        if (k != "flow" && k != "balance") {
          std::cerr << "tallorex-bench: unknown kind '" << k << "'\n";
          return std::nullopt;
        }
    } else if (a == "--runs" || a == "--threads" || a == "--io-threads") {
      // ParseList admits nothing below 1, so 0 cannot come from the command line for --threads and
      // can stand for "not given".
      auto list = ParseList(v);
      if (!list || list->size() != 1) {
        std::cerr << "tallorex-bench: bad value for " << a << " '" << v << "'\n";
        return std::nullopt;
      }
      (a == "--runs" ? o.runs : a == "--threads" ? o.threads : o.ioThreads) = list->front();
    } else if (a == "--trend-days") {
      // ParseList refuses 0, but here it switches the trend off, so it is let through by hand.
      // Otherwise 7 to 62 is accepted: 60 passes, while 6, 63 and "7,60" do not.
      auto list = v == "0" ? std::optional<std::vector<int>>(std::vector<int>{0}) : ParseList(v);
      if (!list || list->size() != 1 || (list->front() != 0 && (list->front() < 7 ||
                                                                list->front() > 62))) {
        std::cerr << "tallorex-bench: bad value for --trend-days '" << v << "': use 0 or 7 to 62\n";
        return std::nullopt;
      }
      o.trendDays = list->front();
    } else if (a == "--latency") {
      // Zero is let through in the same way, to turn the simulated server off.
      auto list = v == "0" ? std::optional<std::vector<int>>(std::vector<int>{0}) : ParseList(v);
      if (!list || list->size() != 1 || list->front() > 1000) {
        std::cerr << "tallorex-bench: bad value for --latency '" << v << "': use 0 to 1000\n";
        return std::nullopt;
      }
      o.latencyMs = list->front();
    } else if (a == "--report") {
      o.report = v;
    } else if (a == "--make-demo") {
      o.makeDemo = v;
    } else if (a == "--reference") {
      o.reference = fs::path(v);
    } else if (a == "--save-reference") {
      o.saveReference = fs::path(v);
    } else {
      std::cerr << "tallorex-bench: unknown option '" << a << "'\n";
      return std::nullopt;
    }
  }
  // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
  if (o.threads == 0)
    o.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::error_code error;
  o.dir = fs::absolute(o.dir, error);
  // execv does not search PATH, so a bare program name means a file in the current directory.
  // Normalising takes out the ".." of the defaults as text:
  // /b/bench/../tools/report/tallorex-report becomes /b/tools/report/tallorex-report.
  o.report = fs::absolute(o.report, error).lexically_normal();
  o.makeDemo = fs::absolute(o.makeDemo, error).lexically_normal();
  if (o.reference) o.reference = fs::absolute(*o.reference, error);
  if (o.saveReference) o.saveReference = fs::absolute(*o.saveReference, error);
  return o;
}

// Formats a / b for the tables: 3 and 2 give "1.50". A divisor of zero or less, as from a run
// never made, gives "-". Called with a divisor of 1 it just formats a number in the same style.
std::string Ratio(double a, double b) {
  if (b <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", a / b);
  return text;
}

// The night flow trend beside the flow summary over the same days.
struct TrendRow {
  int sites = 0;
  Measure flowSingle, flowParallel, trendSingle, trendParallel;
  // Median of the ratios trend / flow of runs taken in turn, which a machine whose load drifts
  // moves far less than the best times.
  std::string pairedSingle = "-", pairedParallel = "-";
  bool identical = true;  // each report the same with one thread and with T
};

// The median of the ratios trend / flow summary over `pairs` runs of the two taken in turn.
std::string PairedTrendRatio(const Options& o, const fs::path& install, std::optional<int> threads,
                             int pairs) {
  // Both reports write over this one file; its content is not looked at, only the times count
  // here.
  const fs::path scratch = o.dir / "csv" / "paired.csv";
  std::vector<double> ratios;
  for (int run = 0; run < pairs; ++run) {
    // The two runs of a pair follow each other directly, so a slow spell of the machine lengthens
    // both and largely cancels out in their ratio.
    const Measure flow = TimeReport(o, install, "flow", o.trendDays, threads, scratch, 1);
    const Measure trend = TimeReport(o, install, "trend", o.trendDays, threads, scratch, 1);
    // A pair with a failed run is left out and the others still count, so the number of ratios can
    // be smaller than `pairs`, and even.
    if (flow.ok && trend.ok && flow.seconds > 0) ratios.push_back(trend.seconds / flow.seconds);
  }
  if (ratios.empty()) return "-";
  std::sort(ratios.begin(), ratios.end());
  const std::size_t h = ratios.size() / 2;
  // The middle ratio, or the mean of the middle two: {1.1, 1.2, 1.4} gives 1.20 and {1.1, 1.3}
  // also gives 1.20.
  return Ratio(ratios.size() % 2 ? ratios[h] : (ratios[h - 1] + ratios[h]) / 2, 1);
}

// Times both reports over o.trendDays at one site count, first as best times with their CSVs
// compared, then as paired ratios. Expects the installation to exist already, which main's first
// loop has seen to.
TrendRow TimeTrend(const Options& o, const fs::path& install, int sites, bool parallel) {
  TrendRow row;
  row.sites = sites;
  const std::optional<int> one = parallel ? std::optional<int>(1) : std::nullopt;
  const fs::path csv = o.dir / "csv";
  const std::string stem = "sites-" + std::to_string(sites) + "-";
  for (const char* kind : {"flow", "trend"}) {
    // Compared as a string, because two character pointers would be compared by address.
    const bool trend = kind == std::string("trend");
    // The "-beside-" in the name keeps these files apart from those of the main loop, which have
    // the number of days in that place.
    const fs::path single = csv / (stem + kind + "-beside-t1.csv");
    const fs::path many = csv / (stem + kind + "-beside-tN.csv");
    (trend ? row.trendSingle : row.flowSingle) = TimeReport(o, install, kind, o.trendDays, one, single);
    if (!parallel) continue;
    (trend ? row.trendParallel : row.flowParallel) =
        TimeReport(o, install, kind, o.trendDays, o.threads, many);
    row.identical = row.identical && ReadText(single) == ReadText(many);
  }
  // An odd number, 11 with the default of 5 runs, so that when no run fails the median is a ratio
  // actually measured.
  const int pairs = 2 * o.runs + 1;
  row.pairedSingle = PairedTrendRatio(o, install, one, pairs);
  if (parallel) row.pairedParallel = PairedTrendRatio(o, install, o.threads, pairs);
  return row;
}

// Returns nullptr for a combination whose report failed, since main stores no row for it. The
// pointer leads into the vector and holds only while no row is added; main calls this after the
// last one.
const Row* FindRow(const std::vector<Row>& rows, int sites, const std::string& kind, int days) {
  for (const Row& r : rows)
    if (r.sites == sites && r.kind == kind && r.days == days) return &r;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const auto benchStarted = Clock::now();
  auto parsed = Parse(argc, argv);
  if (!parsed) {
    std::cerr << kUsage;
    return 2;
  }
  const Options& o = *parsed;
  std::error_code error;
  // Creates o.dir as well, and has to come before SupportsOption, which writes the help text
  // there.
  fs::create_directories(o.dir / "csv", error);
  if (o.saveReference) fs::create_directories(*o.saveReference, error);
  const bool parallel = SupportsOption(o.report, o.dir, "--threads");
  // Counting and the simulated file server: not in older builds of the report program.
  const bool counted = SupportsOption(o.report, o.dir, "--io-counts");
  // The server part depends on the counts: both the least time and the waits made alone are
  // computed from the number of operations.
  const bool onServer = parallel && counted && o.latencyMs > 0;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::printf("report program: %s%s\n", o.report.c_str(),
              parallel ? "" : " (no --threads: single-threaded only)");
  std::printf("processors: %d; parallel runs with %d threads; best of %d runs\n", cores, o.threads,
              o.runs);

  // Once set it stays set. Most failures only mark the run, so the remaining reports are still
  // measured and the exit status tells at the end.
  bool failed = false;
  std::vector<Row> rows;
  // Tried once at the start, so that the user learns at once when cold rows are impossible. It is
  // cleared again if a later cold run fails.
  bool coldAllowed = o.cold && DropPageCache();
  if (o.cold && !coldAllowed)
    std::printf("cold rows skipped: the page cache cannot be dropped here (needs root on Linux)\n");
  for (int sites : o.sites) {
    const fs::path install = o.dir / ("sites-" + std::to_string(sites));
    // Without its data none of the reports at this size could run, so this ends the bench at once,
    // unlike a failed report.
    if (!EnsureInstallation(o, sites, install)) return 1;
    for (const std::string& kind : o.kinds) {
      for (int days : o.days) {
        Row row;
        row.sites = sites;
        row.kind = kind;
        row.days = days;
        // The stem, such as sites-250-flow-7, names the CSVs here and in the reference folder. A
        // reference saved earlier is found by this name, so changing the pattern orphans existing
        // references.
        const std::string stem =
            "sites-" + std::to_string(sites) + "-" + kind + "-" + std::to_string(days);
        const fs::path single = o.dir / "csv" / (stem + "-t1.csv");
        const fs::path many = o.dir / "csv" / (stem + "-tN.csv");
        row.single = TimeReport(o, install, kind, days,
                                parallel ? std::optional<int>(1) : std::nullopt, single);
        if (parallel) row.parallel = TimeReport(o, install, kind, days, o.threads, many);
        // A report that fails gets no row: it is missing from the tables, and FindRow makes the
        // growth section pass over it.
        if (!row.single.ok || (parallel && !row.parallel.ok)) {
          failed = true;
          continue;
        }
        // The single-threaded text is what the parallel, server, cold and reference versions are
        // all compared with.
        const std::string singleText = ReadText(single);
        if (parallel) row.identical = ReadText(many) == singleText;
        if (counted) {
          row.operations = CountOperations(o, install, kind, days, o.dir / "csv" / (stem + "-io.csv"));
          if (!row.operations.ok) failed = true;
        }
        if (onServer) {
          const std::vector<std::string> server = {"--latency", std::to_string(o.latencyMs),
                                                   "--io-threads", std::to_string(o.ioThreads)};
          const fs::path remote = o.dir / "csv" / (stem + "-server.csv");
          const fs::path remoteTwo = o.dir / "csv" / (stem + "-server2.csv");
          row.server = TimeReport(o, install, kind, days, o.threads, remote, 1, server);
          // Two computing threads on two processors, but with the full number of I/O threads, so
          // the waiting is spread as widely as in the run above.
          row.serverTwo = TimeReport(o, install, kind, days, 2, remoteTwo, 1, server, 2);
          if (!row.server.ok || !row.serverTwo.ok) failed = true;
          // Made right after the two server runs, so that the machine is in about the same state
          // for both sides of the "/ waits" ratios.
          row.waits = TimeWaitsAlone(row.operations.total(), o.latencyMs, o.ioThreads, 0);
          row.waitsTwo = TimeWaitsAlone(row.operations.total(), o.latencyMs, o.ioThreads, 2);
          row.identical = row.identical && ReadText(remote) == singleText &&
                          ReadText(remoteTwo) == singleText;
        }
        if (!row.identical) failed = true;
        // A reference file that is missing is just noted in the table; one that differs makes the
        // bench fail.
        if (o.reference) {
          const fs::path ref = *o.reference / (stem + ".csv");
          if (!fs::exists(ref))
            row.referenceNote = "missing";
          else if (ReadText(ref) == singleText)
            row.referenceNote = "same";
          else {
            row.referenceNote = "DIFFERS";
            failed = true;
          }
        }
        if (o.saveReference)
          fs::copy_file(single, *o.saveReference / (stem + ".csv"),
                        fs::copy_options::overwrite_existing, error);

        tallorex::bench::ReportFiles files =
            FilesOfReportApart(install, kind == "flow", days, o.dir / "files.txt");
        row.databaseBytes = DatabaseBytes(files.database);
        // The floor takes the database and set files alone and no directory listings; the engine's
        // own file list is timed separately below.
        std::vector<std::string> all = files.database;
        all.insert(all.end(), files.sets.begin(), files.sets.end());
        row.floorFiles = all.size();
        row.floor = TimeFloor(all, o.runs, row.floorBytes);
        std::uint64_t engineBytes = 0;
        row.engineFiles = files.engineFiles.size();
        row.engineListings = files.engineDirectories.size();
        row.engineFloor =
            TimeFloor(files.engineFiles, o.runs, engineBytes, files.engineDirectories);
        std::uint64_t entries = 0;
        // With no files given, the same function times the listings by themselves.
        row.listings = TimeFloor({}, o.runs, entries, files.engineDirectories);
        // Comes after the warm timings of this report, because dropping the cache would make them
        // read from the disk.
        if (o.cold && coldAllowed) {
          const fs::path coldCsv = o.dir / "csv" / (stem + "-cold.csv");
          row.cold = TimeReport(o, install, kind, days, o.threads, coldCsv, 1, {}, 0, true);
          row.coldEngine = TimeColdFloor(files.engineFiles, files.engineDirectories, o.threads);
          if (row.cold.ok) row.identical = row.identical && ReadText(coldCsv) == singleText;
          if (!row.cold.ok || row.coldEngine < 0) coldAllowed = false;
        }
        rows.push_back(row);
        std::printf(
            "  %5d %-7s %3d d: %7.3f s (1 thread) floor %.3f s%s\n", sites, kind.c_str(), days,
            row.single.seconds, row.floor,
            parallel ? (", " + Ratio(row.single.seconds, row.parallel.seconds) + "x with threads")
                           .c_str()
                     : "");
        // Brings the progress line out at once even when the output goes to a pipe or file, where
        // stdio would hold it back.
        std::fflush(stdout);
      }
    }
  }

  std::vector<TrendRow> trendRows;
  if (o.trendDays > 0 && SupportsOption(o.report, o.dir, "trend")) {
    for (int sites : o.sites) {
      TrendRow row = TimeTrend(o, o.dir / ("sites-" + std::to_string(sites)), sites, parallel);
      if (!row.flowSingle.ok || !row.trendSingle.ok || (parallel && !row.trendParallel.ok) ||
          !row.identical)
        failed = true;
      trendRows.push_back(row);
    }
  }

  // "eng io": the engine's own I/O read plainly; "io/floor" is thus the least report / floor
  // ratio its algorithm allows. "lists s": the listings of the site folders alone, part of it.
  std::printf(
      "\n%5s %-7s %4s | %8s %8s | %8s %7s %6s | %8s %7s %6s %8s %7s | %8s %7s | %8s %5s | %s\n",
      "sites", "report", "days", "1 thr s", "RSS MiB", "floor s", "files", "ratio", "eng io s",
      "files", "ratio", "io/floor", "lists s", "N thr s", "speedup", "RSS lim", "RSSok", "CSV");
  for (const Row& r : rows) {
    // The larger peak of the one-thread and N-thread runs; without parallel runs the second is 0
    // and drops out. The server and cold runs are not considered.
    const double rssMiB =
        static_cast<double>(std::max(r.single.peakKiB, r.parallel.peakKiB)) / 1024;
    // One and a half times the database files plus a fixed 64 MiB: for 100 MiB of database files
    // the limit is 214 MiB. A "NO" in the column informs the reader and does not change the exit
    // status.
    const double limitMiB = 1.5 * static_cast<double>(r.databaseBytes) / (1024 * 1024) + 64;
    std::string csv = parallel ? (r.identical ? "1=N" : "1!=N") : "-";
    if (!r.referenceNote.empty()) csv += ", reference " + r.referenceNote;
    std::printf(
        "%5d %-7s %4d | %8.3f %8.1f | %8.3f %7zu %6s | %8.3f %7zu %6s %8s %7.3f | %8s %7s | "
        "%8.1f %5s | %s\n",
        r.sites, r.kind.c_str(), r.days, r.single.seconds, rssMiB, r.floor, r.floorFiles,
        Ratio(r.single.seconds, r.floor).c_str(), r.engineFloor, r.engineFiles,
        Ratio(r.single.seconds, r.engineFloor).c_str(), Ratio(r.engineFloor, r.floor).c_str(),
        r.listings,
        parallel ? std::to_string(r.parallel.seconds).substr(0, 8).c_str() : "-",
        parallel ? Ratio(r.single.seconds, r.parallel.seconds).c_str() : "-", limitMiB,
        rssMiB <= limitMiB ? "yes" : "NO", csv.c_str());
  }

  // File operations per report, counted by the report program through the file-system layer,
  // beside those of the floor and of the engine's own I/O read plainly (an open, a read and a
  // close per file, a listing per directory).
  if (!counted) std::printf("\nfile operations: not counted (the report program has no --io-counts)\n");
  else std::printf("\nfile operations (1 thread), in all and per site:\n");
  if (counted)
    std::printf("%5s %-7s %4s | %7s %6s %7s %6s %7s %8s %7s | %8s %7s | %8s %8s %8s\n", "sites",
              "report", "days", "opens", "again", "lists", "status", "reads", "MiB", "closes",
              "all ops", "/ site", "floor", "eng io", "ops/eng");
  for (const Row& r : rows) {
    if (!counted) break;
    const Operations& c = r.operations;
    // Three operations a file. With 100 files the floor is 300; an engine with 200 files and 10
    // listings comes to 610.
    const std::uint64_t floorOps = 3 * r.floorFiles;
    const std::uint64_t engineOps = 3 * r.engineFiles + r.engineListings;
    std::printf("%5d %-7s %4d | %7llu %6llu %7llu %6llu %7llu %8.1f %7llu | %8llu %7.1f | %8llu %8llu %8s\n",
                r.sites, r.kind.c_str(), r.days, static_cast<unsigned long long>(c.opens),
                static_cast<unsigned long long>(c.repeatedOpens),
                static_cast<unsigned long long>(c.listings),
                static_cast<unsigned long long>(c.statuses),
                static_cast<unsigned long long>(c.reads),
                static_cast<double>(c.bytes) / (1024 * 1024),
                static_cast<unsigned long long>(c.closes),
                static_cast<unsigned long long>(c.total()),
                static_cast<double>(c.total()) / r.sites, static_cast<unsigned long long>(floorOps),
                static_cast<unsigned long long>(engineOps),
                Ratio(static_cast<double>(c.total()), static_cast<double>(engineOps)).c_str());
  }

  // The simulated file server: each operation waits the latency, so with the I/O threads all
  // busy the report cannot take less than operations x latency / I/O threads.
  if (onServer) {
    std::printf("\nsimulated file server (%d ms a file operation, %d I/O threads, one run):\n",
                o.latencyMs, o.ioThreads);
    std::printf("%5s %-7s %4s | %8s | %8s %8s %7s %7s | %8s %8s %7s %7s\n", "sites", "report",
                "days", "least s", "N thr s", "waits s", "/ least", "/ waits", "2 cpu s",
                "waits s", "/ least", "/ waits");
    for (const Row& r : rows) {
      // Operations times milliseconds, turned into seconds and shared among the I/O threads: 64000
      // operations at 1 ms with 64 threads cannot take less than 1 second.
      const double least = static_cast<double>(r.operations.total()) * o.latencyMs / 1000.0 /
                           o.ioThreads;
      std::printf("%5d %-7s %4d | %8.3f | %8.3f %8.3f %7s %7s | %8.3f %8.3f %7s %7s\n", r.sites,
                  r.kind.c_str(), r.days, least, r.server.seconds, r.waits,
                  Ratio(r.server.seconds, least).c_str(), Ratio(r.server.seconds, r.waits).c_str(),
                  r.serverTwo.seconds, r.waitsTwo, Ratio(r.serverTwo.seconds, least).c_str(),
                  Ratio(r.serverTwo.seconds, r.waitsTwo).c_str());
    }
    std::printf("(waits s: the same number of waits of the same latency made by as many threads"
                " with\nnothing else to do, the machine's own cost of the simulation at that"
                " moment)\n");
  }

  // Cold rows appear only if every cold run succeeded; after one failure those measured before are
  // not shown either, and the line below says so.
  if (o.cold && coldAllowed) {
    std::printf("\ncold page cache (%d threads, one run each):\n", o.threads);
    std::printf("%5s %-7s %4s | %8s %10s %7s\n", "sites", "report", "days", "report s",
                "eng io s", "ratio");
    for (const Row& r : rows)
      std::printf("%5d %-7s %4d | %8.3f %10.3f %7s\n", r.sites, r.kind.c_str(), r.days,
                  r.cold.seconds, r.coldEngine, Ratio(r.cold.seconds, r.coldEngine).c_str());
  } else if (o.cold) {
    std::printf("\ncold rows skipped: the page cache could not be dropped\n");
  }

  if (!trendRows.empty()) {
    std::printf("\nnight flow trend beside the flow summary, %d days (best of %d runs; \"in turn\":\n"
                "median ratio of %d runs of the two taken in turn):\n",
                o.trendDays, o.runs, 2 * o.runs + 1);
    std::printf("%5s | %8s %8s %6s %7s | %8s %8s %6s %7s | %s\n", "sites", "flow 1 s",
                "trend 1 s", "ratio", "in turn", "flow N s", "trend N s", "ratio", "in turn", "CSV");
    for (const TrendRow& r : trendRows)
      std::printf("%5d | %8.3f %9.3f %6s %7s | %8.3f %9.3f %6s %7s | %s\n", r.sites,
                  r.flowSingle.seconds, r.trendSingle.seconds,
                  Ratio(r.trendSingle.seconds, r.flowSingle.seconds).c_str(), r.pairedSingle.c_str(),
                  r.flowParallel.seconds, r.trendParallel.seconds,
                  Ratio(r.trendParallel.seconds, r.flowParallel.seconds).c_str(),
                  r.pairedParallel.c_str(), parallel ? (r.identical ? "1=N" : "1!=N") : "-");
  } else if (o.trendDays > 0) {
    std::printf("\nnight flow trend: not timed (the report program has no trend report)\n");
  }

  // Growth from one size to the next, single-threaded: the ratio of the best times above, and
  // the median of the ratios of runs of the two sizes taken in turn, which a machine whose speed
  // drifts between the two measurements above moves far less.
  const int pairRuns = 2 * o.runs + 1;
  std::printf("\ngrowth (1 thread; best times, and median of %d runs taken in turn):\n", pairRuns);
  // Compares each size with the one before it in the order given: the default list yields 1000
  // against 250 and 4000 against 1000. A single size yields no lines.
  for (std::size_t i = 1; i < o.sites.size(); ++i) {
    for (const std::string& kind : o.kinds)
      for (int days : o.days) {
        const Row* small = FindRow(rows, o.sites[i - 1], kind, days);
        const Row* large = FindRow(rows, o.sites[i], kind, days);
        if (!small || !large) continue;
        const fs::path smallInstall = o.dir / ("sites-" + std::to_string(o.sites[i - 1]));
        const fs::path largeInstall = o.dir / ("sites-" + std::to_string(o.sites[i]));
        const fs::path scratch = o.dir / "csv" / "growth.csv";
        const std::optional<int> one = parallel ? std::optional<int>(1) : std::nullopt;
        std::vector<double> pairs;
        for (int run = 0; run < pairRuns; ++run) {
          // The small and the large installation alternate run by run, on the same principle as
          // PairedTrendRatio, and the CSV is again just overwritten.
          const Measure a = TimeReport(o, smallInstall, kind, days, one, scratch, 1);
          const Measure b = TimeReport(o, largeInstall, kind, days, one, scratch, 1);
          if (a.ok && b.ok && a.seconds > 0) pairs.push_back(b.seconds / a.seconds);
        }
        std::string median = "-";
        if (!pairs.empty()) {
          std::sort(pairs.begin(), pairs.end());
          const std::size_t h = pairs.size() / 2;
          const double m = pairs.size() % 2 ? pairs[h] : (pairs[h - 1] + pairs[h]) / 2;
          median = Ratio(m, 1);
        }
        std::printf("  time(%d)/time(%d) %-7s %3d d: %s, in turn %s\n", o.sites[i],
                    o.sites[i - 1], kind.c_str(), days,
                    Ratio(large->single.seconds, small->single.seconds).c_str(), median.c_str());
      }
  }
  // The targets are printed for the reader to hold against the tables; the code does not test
  // them. The speed-up target follows the thread count up to 8: 4 threads give 2.4, and 8 or more
  // give 4.8.
  std::printf(
      "\ntargets: ratio <= 1.5 (1 thread), speed-up >= %.1f, time(4000)/time(1000) <= 4.4;\n"
      "cold report / cold engine I/O <= 1.3; file server at 1 ms with 64 I/O threads: / least <=\n"
      "1.3, the 7-day flow summary on 2 processors <= 3 s; night flow trend / flow summary <= 1.3\n",
      0.6 * std::min(8, o.threads));
  std::printf("bench run: %.1f s\n",
              std::chrono::duration<double>(Clock::now() - benchStarted).count());
  return failed ? 1 : 0;
}
