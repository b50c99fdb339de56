// tallorex-mutate: damages one file of an installation at a time, runs the report command on
// it and counts what must never happen: crashes, sanitizer reports, hangs, installation files
// changed, and runs that exit 0 having lost sites without a warning.
//
//   tallorex-mutate --report PROGRAM --install DIR --from YYYY-MM-DD --to YYYY-MM-DD
//                   [--minutes M | --runs N] [--seed S] [--timeout SECONDS] [--log FILE]
//
// DIR is changed while the tool runs and restored after every run. Exit status 0 when no fault
// was seen, 1 when one was, 2 for a bad command line or an installation whose own report fails.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/coding.h"
#include "core/datastore/indexed_database_format.h"

namespace {

namespace fs = std::filesystem;
using tallorex::Bytes;

// Works in rounds on a live installation: damage, report, judgement, repair. Before the first
// round main takes a snapshot of the files and a baseline of the site names in each undamaged
// report, since repair and judgement rest on these. A round draws a file, a mutation and a report
// kind through the Mutator, which edits a copy in memory; main writes the copy, and Run returns
// the program's output and end. The draws do not depend on how the reports end, so a seed repeats
// its sequence on the same files.
constexpr int kExitClean = 0;
constexpr int kExitFaults = 1;
constexpr int kExitUsage = 2;

// main draws these as numbers from 0 to 8 and uses them as indexes into kMutationNames and
// perMutation, so the order here must match the order of the names.
enum class Mutation {
  kTruncate,
  kFlipBytes,
  kFlipFixingChecksums,
  kLengthAtLimit,
  kZeroLength,
  kMissing,
  kDirectory,
  kLinkLoop,
  kOtherCase,
};
// The size of this array bounds the draw in main: a mutation added without raising it would not be
// drawn.
constexpr std::array<const char*, 9> kMutationNames = {
    "truncated", "flipped bytes", "flipped, checksums fixed", "length field at a limit",
    "zero length", "missing", "a directory", "a symlink loop", "other letter case"};

struct Options {
  std::string report;
  std::string install;
  std::string from, to;
  std::optional<double> minutes;
  // When both limits are given, runs decides and minutes is ignored; with neither, Parse sets one
  // minute.
  std::optional<long> runs;
  unsigned seed = 19;
  int timeoutSeconds = 20;
  std::string log;
};

// What it takes to put a file back as it was. The contents of the whole installation stay in
// memory for the length of the session.
struct Original {
  Bytes bytes;
  fs::perms perms;
  fs::file_time_type modified;
};

// The defaults describe a run that never started. A run that was killed keeps exitCode at -1,
// which main tells apart from a real exit status.
struct RunResult {
  bool started = false;
  bool timedOut = false;
  int signal = 0;
  int exitCode = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadAll(path.string());
  return Bytes(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs the program with its output in files, killed after the timeout.
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& scratch, int timeoutSeconds) {
  RunResult result;
  const std::string outPath = scratch + "/stdout", errPath = scratch + "/stderr";
  // argv points into these strings, so store must not change once the pointers are taken. Both are
  // built before the fork, which leaves the child only plain system calls to make.
  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    // Files rather than pipes, because the parent reads nothing until the child has ended and a
    // full pipe would block the child. Truncating them keeps the output of an earlier run out of
    // this one.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int none = ::open("/dev/null", O_RDONLY);
    // A failed redirection ends the child with 126 and a failed exec with 127. Both lie above 5,
    // so main counts them as crashes. _exit leaves the stream buffers copied from the parent
    // unflushed, which would otherwise print them twice.
    if (out < 0 || err < 0 || none < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::dup2(none, 0) < 0)
      ::_exit(126);
    ::setsid();  // no terminal to ask a password on
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  result.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    // Polled without blocking, so that the deadline can be looked at between the short sleeps.
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The blocking wait before this line collects the killed child, so no zombie is left behind.
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // After a timeout the status only tells of the SIGKILL sent above, so it is not decoded and does
  // not pass for a crash of the program.
  if (!result.timedOut) {
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  // Read after a timeout too, since main looks for a sanitizer report before it considers a hang.
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

// The site names of a CSV report: the first field of every line between the header and the
// two closing lines.
std::set<std::string> ReportSites(const std::string& csv) {
  std::vector<std::string> lines;
  std::istringstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::set<std::string> sites;
  // Written as i + 2 < size because size - 2 would wrap for a report of fewer than two lines. With
  // five lines, i takes the values 1 and 2, which gives two sites; with three lines or fewer the
  // set stays empty.
  for (std::size_t i = 1; i + 2 < lines.size(); ++i)
    sites.insert(lines[i].substr(0, lines[i].find(',')));
  return sites;
}

// extension() includes the dot, so a length of 4 means a dot and three digits: "loggerdb.001"
// qualifies, "loggerdb.idx" does not.
bool IsDataFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[1])) &&
         std::isdigit(static_cast<unsigned char>(ext[2])) &&
         std::isdigit(static_cast<unsigned char>(ext[3])) &&
         path.stem().string().starts_with("loggerdb");
}

bool IsWordFile(const fs::path& path) { return path.extension() == ".eng"; }

// Swaps each letter, so "Tallorex Help.eng" becomes "tALLOREX hELP.ENG". A name without letters
// comes back unchanged, and main then skips the mutation.
std::string SwapCase(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped)
    c = std::islower(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c))
                                                     : static_cast<char>(std::tolower(c));
  return swapped;
}

// The offsets of the records of a logger database data file, walked back to back.
std::vector<std::size_t> DataRecordOffsets(const Bytes& data) {
  using namespace tallorex::dbformat;
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  // at never passes the end, since each length is checked against the bytes that remain, so this
  // subtraction cannot wrap.
  while (data.size() - at >= kDataHeaderSize) {
    const std::int32_t length = tallorex::ReadI32LE(data.data() + at + kDataPayloadLength);
    // A negative length, or one that runs past the end, stops the walk; the records found before
    // it are kept. A length of 0 is accepted and moves on by the header alone.
    if (length < 0 || static_cast<std::size_t>(length) > data.size() - at - kDataHeaderSize) break;
    offsets.push_back(at);
    at += kDataHeaderSize + static_cast<std::size_t>(length);
  }
  return offsets;
}

// Holds the one random engine that every choice of a session is drawn from. The mutating methods
// change only the bytes they are given and return false when nothing fits; main then writes
// nothing.
class Mutator {
 public:
  explicit Mutator(unsigned seed) : random_(seed) {}

  // Gives a number from 0 to n - 1. For n = 0 it returns 0, since n - 1 would wrap, so callers
  // have to rule out an empty range before using the result as an index.
  std::size_t Below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

  // Damages the bytes in place; false when this mutation has nothing to work on.
  bool Flip(Bytes& bytes) {
    if (bytes.empty()) return false;
    // One to four single-bit flips. Two of them may hit the same bit and cancel out, so true does
    // not promise changed bytes.
    const std::size_t flips = 1 + Below(4);
    for (std::size_t i = 0; i < flips; ++i)
      bytes[Below(bytes.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
    return true;
  }

  // Flips bytes inside a record's text and makes its check match again, so only the meaning
  // is wrong: a data record's payload and checksum, or a word file's item text and check.
  bool FlipFixing(const fs::path& path, Bytes& bytes) {
    using namespace tallorex::dbformat;
    if (IsDataFile(path)) {
      const std::vector<std::size_t> records = DataRecordOffsets(bytes);
      if (records.empty()) return false;
      const std::size_t at = records[Below(records.size())];
      // DataRecordOffsets lists only records whose length is not negative and whose payload fits
      // in the file, so the cast and the accesses below stay in range.
      const auto length =
          static_cast<std::size_t>(tallorex::ReadI32LE(bytes.data() + at + kDataPayloadLength));
      if (length == 0) return false;
      bytes[at + kDataHeaderSize + Below(length)] ^= static_cast<std::uint8_t>(1u << Below(8));
      // Computed after the flip, over the payload alone. In the other order the checksum would
      // belong to the old payload and the damage would show at once.
      tallorex::WriteU16LE(bytes.data() + at + kDataChecksum,
                           PayloadChecksum(tallorex::ByteSpan(bytes.data() + at + kDataHeaderSize, length)));
      return true;
    }
    if (IsWordFile(path) && bytes.size() > 302 + 8) {
      // The first record's text: flip one byte and fix its modulo-256 check.
      const std::size_t at = 302;
      // As read here, a record holds its label length at 0, its text length at 4 and its check
      // byte at 6; the label starts at 8 and the text follows it.
      const auto label = static_cast<std::size_t>(tallorex::ReadI16LE(bytes.data() + at));
      const auto text = static_cast<std::size_t>(tallorex::ReadI16LE(bytes.data() + at + 4));
      if (text == 0 || at + 8 + label + text > bytes.size()) return false;
      const std::size_t textAt = at + 8 + label;
      bytes[textAt + Below(text)] ^= 0x01;
      // The sum wraps at 256: two bytes of 200 and 100 add up to 300 and leave 44.
      std::uint8_t sum = 0;
      for (std::size_t i = 0; i < text; ++i) sum = static_cast<std::uint8_t>(sum + bytes[textAt + i]);
      bytes[at + 6] = sum;
      return true;
    }
    // Files of other kinds, and word files too short for a first record, get plain flips with no
    // check mended.
    return Flip(bytes);
  }

  // Sets a length or offset field to one of its limits.
  bool LengthAtLimit(const fs::path& path, Bytes& bytes) {
    using namespace tallorex::dbformat;
    // In a 16-bit field only the low half of a limit is stored, so 0x7fffffff goes in as -1 and
    // 0x80000000 as 0.
    static constexpr std::array<std::int32_t, 5> kLimits = {0, -1, 0x7fffffff,
                                                            static_cast<std::int32_t>(0x80000000u), 1};
    const std::int32_t limit = kLimits[Below(kLimits.size())];
    if (IsDataFile(path)) {
      const std::vector<std::size_t> records = DataRecordOffsets(bytes);
      if (records.empty()) return false;
      tallorex::WriteI32LE(bytes.data() + records[Below(records.size())] + kDataPayloadLength, limit);
      return true;
    }
    if (path.extension() == ".idx" && bytes.size() >= kIndexHeaderSize + kIndexEntrySize) {
      // The size test above makes this at least 1. The division drops a partial entry at the end
      // of the file.
      const std::size_t entries = (bytes.size() - kIndexHeaderSize) / kIndexEntrySize;
      const std::size_t at = kIndexHeaderSize + Below(entries) * kIndexEntrySize;
      if (Below(2) == 0)
        tallorex::WriteI32LE(bytes.data() + at + kEntryRecordOffset, limit);
      else
        tallorex::WriteI16LE(bytes.data() + at + kEntryFileNumber, static_cast<std::int16_t>(limit));
      return true;
    }
    if (IsWordFile(path) && bytes.size() > 302 + 8) {
      // Offset 0 is the label length of the first record and offset 4 its text length, the fields
      // FlipFixing reads.
      tallorex::WriteI16LE(bytes.data() + 302 + (Below(2) == 0 ? 0 : 4),
                           static_cast<std::int16_t>(limit));
      return true;
    }
    if (bytes.size() < 4) return false;
    // Picks a whole group of four bytes, so the write ends inside the file: 10 bytes hold two
    // groups, at offsets 0 and 4.
    tallorex::WriteI32LE(bytes.data() + (Below(bytes.size() / 4) * 4), limit);
    return true;
  }

 private:
  std::mt19937 random_;
};

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Steps i past the value through the captured reference. Since each option here takes a value,
    // a lone last argument makes Parse fail.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v = value();
    if (!v) return std::nullopt;
    try {
      if (a == "--report") o.report = *v;
      else if (a == "--install") o.install = *v;
      else if (a == "--from") o.from = *v;
      else if (a == "--to") o.to = *v;
      else if (a == "--minutes") o.minutes = std::stod(*v);
      else if (a == "--runs") o.runs = std::stol(*v);
      else if (a == "--seed") o.seed = static_cast<unsigned>(std::stoul(*v));
      else if (a == "--timeout") o.timeoutSeconds = std::stoi(*v);
      else if (a == "--log") o.log = *v;
      else return std::nullopt;
    } catch (const std::exception&) {
      // stod, stol, stoul and stoi throw on text that is no number or is out of range, which ends
      // as a usage message.
      return std::nullopt;
    }
  }
  if (o.report.empty() || o.install.empty() || o.from.empty() || o.to.empty()) return std::nullopt;
  if (!o.minutes && !o.runs) o.minutes = 1;
  return o;
}

// Searches the text because the exit status is not enough: the undefined behaviour sanitizer can
// print "runtime error:" and let the program carry on to a normal exit.
bool HasSanitizerReport(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                           "runtime error:"})
    if (err.find(mark) != std::string::npos) return true;
  return false;
}

// Files the report command itself may write: its log of given-up opens.
bool IsOwnOutput(const fs::path& relative) {
  // A match is left out of the snapshot, so it is neither damaged nor compared. The first part of
  // the path decides for localdbs, which covers everything below that folder.
  return relative == "FileErrors.txt" || relative.begin()->string() == "localdbs";
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = Parse(argc, argv);
  if (!parsed) {
    std::cerr << "usage: tallorex-mutate --report PROGRAM --install DIR --from YYYY-MM-DD --to "
                 "YYYY-MM-DD [--minutes M | --runs N] [--seed S] [--timeout SECONDS] [--log FILE]\n";
    return kExitUsage;
  }
  const Options& o = *parsed;
  const fs::path root = fs::absolute(o.install);
  // A sorted map, so the order of the file lists, and with it the meaning of a seed, does not hang
  // on the order in which the directory is read.
  std::map<fs::path, Original> originals;  // by path relative to the installation
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), root);
    if (IsOwnOutput(relative)) continue;
    originals[relative] = {ReadBytes(entry.path()), fs::status(entry.path()).permissions(),
                           fs::last_write_time(entry.path())};
  }
  // Half the runs damage a file of the installation's own (configuration, word files, users,
  // the logger and zone databases), which a report reads whole; the rest any file, mostly
  // the sites' logger data.
  std::vector<fs::path> files, ownFiles;
  for (const auto& [path, original] : originals) {
    files.push_back(path);
    // Counts the parts of the path, file name included: "zentar.cfg" has 1, a file one folder down
    // 2, and one two folders down 3, which is no longer an own file.
    const auto depth = std::distance(path.begin(), path.end());
    if (depth <= 2) ownFiles.push_back(path);
  }
  // Keeps the draw in the loop from indexing an empty list; the next test ends the program if
  // there are no files at all.
  if (ownFiles.empty()) ownFiles = files;
  if (files.empty()) {
    std::cerr << "tallorex-mutate: no files in " << root << "\n";
    return kExitUsage;
  }
  // The process number keeps the output files of two sessions running at once apart.
  const fs::path scratch = fs::temp_directory_path() / ("tallorex-mutate-" + std::to_string(::getpid()));
  fs::create_directories(scratch);

  const std::array<std::string, 2> kinds = {"flow", "balance"};
  auto argsFor = [&](const std::string& kind) {
    return std::vector<std::string>{"--install", root.string(), "--kind", kind,
                                    "--from", o.from, "--to", o.to};
  };
  std::array<std::set<std::string>, 2> baseline;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const RunResult run = Run(o.report, argsFor(kinds[k]), scratch.string(), o.timeoutSeconds);
    baseline[k] = ReportSites(run.out);
    // The undamaged reports must also be silent: a warning already there would make later losses
    // look announced. An empty baseline could never show a loss.
    if (run.exitCode != 0 || !run.err.empty() || baseline[k].empty()) {
      std::cerr << "tallorex-mutate: the undamaged installation's " << kinds[k]
                << " report fails: exit " << run.exitCode << " " << run.err;
      fs::remove_all(scratch);
      return kExitUsage;
    }
  }

  std::ofstream log;
  if (!o.log.empty()) log.open(o.log);
  Mutator mutator(o.seed);
  std::array<long, kMutationNames.size()> perMutation{};
  std::map<int, long> exitCodes;
  long runs = 0, crashes = 0, sanitizer = 0, hangs = 0, silentLosses = 0, changed = 0,
       warnedLosses = 0;
  const auto start = std::chrono::steady_clock::now();
  auto timeLeft = [&] {
    // Only rounds whose mutation applied count towards --runs. The time is looked at between
    // rounds, so the last one may end after the limit.
    if (o.runs) return runs < *o.runs;
    return std::chrono::steady_clock::now() - start <
           std::chrono::duration<double, std::ratio<60>>(*o.minutes);
  };
  while (timeLeft()) {
    // files contains the own files too, so they are hit in more than half the rounds: with 10 own
    // files among 100, in 1/2 + 1/2 * 10/100 = 55 percent.
    const std::vector<fs::path>& from = mutator.Below(2) == 0 ? ownFiles : files;
    const fs::path relative = from[mutator.Below(from.size())];
    const fs::path target = root / relative;
    const auto mutation = static_cast<Mutation>(mutator.Below(kMutationNames.size()));
    const Original& original = originals.at(relative);
    // A fresh copy of the saved bytes, so damage does not build up from round to round.
    Bytes bytes = original.bytes;
    bool applied = true;
    fs::path placed = target;  // where the damaged entry is, for the restore
    std::error_code ec;
    switch (mutation) {
      case Mutation::kTruncate:
        if (bytes.empty()) {
          applied = false;
          break;
        }
        // The new size is at most one less than the old, so the file does get shorter: 100 bytes
        // become 0 to 99.
        bytes.resize(mutator.Below(bytes.size()));
        WriteBytes(target, bytes);
        break;
      case Mutation::kFlipBytes:
        applied = mutator.Flip(bytes);
        if (applied) WriteBytes(target, bytes);
        break;
      case Mutation::kFlipFixingChecksums:
        applied = mutator.FlipFixing(relative, bytes);
        if (applied) WriteBytes(target, bytes);
        break;
      case Mutation::kLengthAtLimit:
        applied = mutator.LengthAtLimit(relative, bytes);
        if (applied) WriteBytes(target, bytes);
        break;
      case Mutation::kZeroLength: WriteBytes(target, {}); break;
      case Mutation::kMissing: fs::remove(target, ec); break;
      case Mutation::kDirectory:
        fs::remove(target, ec);
        fs::create_directory(target, ec);
        break;
      case Mutation::kLinkLoop:
        fs::remove(target, ec);
        // The link names its own file name, which is resolved in its own folder, so following it
        // leads back to itself.
        fs::create_symlink(target.filename(), target, ec);
        break;
      case Mutation::kOtherCase: {
        const fs::path swapped = target.parent_path() / SwapCase(target.filename().string());
        if (swapped == target) {
          applied = false;
          break;
        }
        fs::rename(target, swapped, ec);
        // The damaged entry now has another name, and the restore has to remove it there.
        placed = swapped;
        break;
      }
    }
    // Nothing has been written at this point, so there is nothing to restore, and the loop draws
    // again.
    if (!applied) continue;
    ++runs;
    ++perMutation[static_cast<std::size_t>(mutation)];
    const std::size_t k = mutator.Below(kinds.size());
    const RunResult run = Run(o.report, argsFor(kinds[k]), scratch.string(), o.timeoutSeconds);

    std::string fault;
    // A run gets one of these faults at most, and the order matters: a sanitizer may end the
    // program with a status that would pass for a crash, and a run killed at the timeout has
    // exitCode -1, which the crash test would also match.
    if (HasSanitizerReport(run.err)) {
      ++sanitizer;
      fault = "sanitizer report";
    } else if (run.timedOut) {
      ++hangs;
      fault = "hang";
    } else if (run.signal != 0 || run.exitCode < 0 || run.exitCode > 5) {
      // Statuses 0 to 5 are taken as the program's own answers; a signal, a run that never started
      // or any other status lands here.
      ++crashes;
      fault = "crash (signal " + std::to_string(run.signal) + ", exit " +
              std::to_string(run.exitCode) + ")";
    } else {
      ++exitCodes[run.exitCode];
      if (run.exitCode == 0) {
        // A record whose name was changed (its checksum fixed) shows its site under another
        // name: lost are the sites missing beyond the names that are new.
        const std::set<std::string> sites = ReportSites(run.out);
        const auto missing = std::count_if(baseline[k].begin(), baseline[k].end(),
                                           [&](const std::string& s) { return !sites.contains(s); });
        const auto added = std::count_if(sites.begin(), sites.end(),
                                         [&](const std::string& s) { return !baseline[k].contains(s); });
        // One site renamed gives missing 1 and added 1, so nothing is lost; one site gone with no
        // new name gives 1 and 0, a loss.
        const bool lost = missing > added;
        const bool warned = run.err.find("warning:") != std::string::npos;
        if (lost && !warned) {
          ++silentLosses;
          fault = "lost sites without a warning";
        } else if (lost) {
          // A loss that was announced is counted for the summary but is no fault.
          ++warnedLosses;
        }
      }
    }
    // Restore the damaged file, then check that nothing else of the installation changed.
    fs::remove_all(placed, ec);
    if (placed != target) fs::remove_all(target, ec);
    // The damaged entry has to be gone first, since a directory or a link loop at this path could
    // not be opened for writing. The time is set last because writing changes it.
    WriteBytes(target, original.bytes);
    fs::permissions(target, original.perms, ec);
    fs::last_write_time(target, original.modified, ec);
    for (const auto& [path, kept] : originals) {
      if (path == relative) continue;
      const fs::path other = root / path;
      // symlink_status does not follow links, so a file replaced by a link counts as changed even
      // if the contents agree. Contents are read only for regular files.
      if (!fs::is_regular_file(fs::symlink_status(other, ec)) || ReadBytes(other) != kept.bytes) {
        ++changed;
        if (fault.empty()) fault = "installation file changed: " + path.string();
        // Put back at once, so that the same change is not counted again in the next round. The
        // count is of files, not of rounds, and a fault found earlier keeps its text.
        WriteBytes(other, kept.bytes);
      }
    }
    if (!fault.empty() && log.is_open())
      log << fault << ": " << relative.string() << ", " << kMutationNames[static_cast<std::size_t>(mutation)]
          << ", " << kinds[k] << " report, exit " << run.exitCode << "\n"
          << run.err << "\n";
  }
  fs::remove_all(scratch);

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld runs in %.0f s over %zu installation files\n", runs, seconds, files.size());
  for (std::size_t m = 0; m < kMutationNames.size(); ++m)
    std::printf("  %-26s %8ld\n", kMutationNames[m], perMutation[m]);
  std::printf("exit statuses:");
  for (const auto& [code, count] : exitCodes) std::printf(" %d: %ld", code, count);
  std::printf("\nlost sites with a warning: %ld\n", warnedLosses);
  std::printf("crashes: %ld\nsanitizer reports: %ld\nhangs: %ld\n", crashes, sanitizer, hangs);
  std::printf("exit 0 with sites lost and no warning: %ld\ninstallation files changed: %ld\n",
              silentLosses, changed);
  // The counters only grow, so the sum is 0 just when each of them is. Losses with a warning do
  // not affect the exit status.
  return crashes + sanitizer + hangs + silentLosses + changed == 0 ? kExitClean : kExitFaults;
}
