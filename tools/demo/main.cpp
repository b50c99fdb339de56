// tallorex-make-demo: writes a complete demo installation into a folder, for trying the program,
// for the tests of the command-line tools and, with its size options, for benchmarks.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/base/calendar.h"
#include "core/platform/file_system.h"
#include "core/platform/installation_layout.h"
#include "tools/demo/demo_installation.h"

namespace {

using namespace tallorex;

// Turns the command line into one DemoOptions, passes it once to MakeDemoInstallation and
// translates the outcome into text and an exit status. The parsers return nullopt for text they
// cannot use, and main answers through Usage, which prints one line and hands back status 2.
// Arguments are read from left to right; the end date and the word folder get their defaults only
// after the loop. Problems go to standard error, the help text and the closing summary to standard
// output.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The limits and defaults quoted here are plain text, not built from kMaxSites or DemoOptions, so
// a change there has to be repeated here.
constexpr const char* kUsage =
    "usage: tallorex-make-demo DIR [--sites N] [--days D] [--end YYYY-MM-DD] [--seed S]\n"
    "                          [--words DIR] [--sets mixed|weekly|monthly] [--jobs N] [--logon]\n"
    "       tallorex-make-demo --help | --version\n"
    "\n"
    "Writes a demo installation into DIR (created when missing): zentar.cfg, the word files and\n"
    "the help file, zentar.pwd, logger and zone databases and download sets of flow and\n"
    "pressure for every site. Some sites leak from a known night on, one bursts on the last\n"
    "night, and others hold what a night-flow trend must not take for a leak: more daytime\n"
    "demand, a one-night event, missing nights and a slow drift; tallorex-demo.txt names them\n"
    "with their nights.\n"
    "DIR must be new, empty or hold a previous demo, which is replaced.\n"
    "  --sites N   number of sites (default 40, at most 11988)\n"
    "  --days D    days of data (default 60)\n"
    "  --end DATE  the last day of data (default yesterday)\n"
    "  --seed S    seed of the generated figures (default 1); the same options give the same "
    "files\n"
    "  --words DIR folder holding rprtword.eng and gnrlword.eng (default: the installed\n"
    "              package's, else this build's); the help file \"Tallorex Help.eng\" and\n"
    "              tlrxword.eng are taken from there, from ../help or from ..\n"
    "  --sets L    length of the download sets: weekly, monthly or mixed (default)\n"
    "  --jobs N    worker threads (default: one per processor)\n"
    "  --logon     users must log on: writes two users (one who may run Tallorex, one who may\n"
    "              not) and tallorex.prf, and prints their names and passwords\n"
    "  --help      print this text; --version: print the version\n"
    "Exit status: 0 written, 1 a file could not be read or written, 2 bad command line or DIR\n"
    "holds files that are not a demo's.\n";

std::optional<long long> ParseNumber(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that does not fit, so "12x" leaves ptr at the x and is
  // refused. Leading spaces and a plus sign are refused as well, and a number too large for long
  // long sets ec.
  if (ec != std::errc() || ptr != end || text.empty() || value < 0) return std::nullopt;
  return value;
}

// Apart from ParseNumber so that a seed may use the full unsigned 64-bit range, above the largest
// long long. A minus sign is refused, because from_chars does not accept one for an unsigned type.
std::optional<std::uint64_t> ParseSeed(const std::string& text) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::optional<SuiteTime> ParseDate(const std::string& text) {
  const std::optional<CalendarDate> date = ParseIsoDate(text);
  // Both end years are included. The message for --end in main names the same years, so the two
  // must change together.
  if (!date || date->year < 1971 || date->year > 2049) return std::nullopt;
  return MakeDate(date->year, date->month, date->day);
}

int Usage(const std::string& message) {
  std::cerr << "tallorex-make-demo: " << message << " (see tallorex-make-demo --help)\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> args(argv + 1, argv + argc);
  demo::DemoOptions options;
  std::optional<SuiteTime> end;
  std::optional<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Acts as soon as it is reached: "--sites 0 --help" reports the bad value, while "--help
    // --sites 0" prints the help.
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (a == "--version") {
      std::cout << platform::VersionLine("tallorex-make-demo");
      return kExitOk;
    }
    if (a == "--logon") {
      options.logon = true;
      continue;
    }
    if (!a.starts_with("--")) {
      if (!options.directory.empty()) return Usage("only one folder can be given ('" + a + "')");
      options.directory = a;
      continue;
    }
    // Whatever gets this far is expected to take a value, so an unknown option as the last
    // argument is told that it needs one.
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    // The second step of i skips the value, which is taken as it stands even if it begins with two
    // dashes.
    const std::string& v = args[++i];
    if (a == "--sites" || a == "--days" || a == "--jobs") {
      auto n = ParseNumber(v);
      const long long limit = a == "--sites"  ? demo::kMaxSites
                              : a == "--days" ? demo::kMaxDays
                                              : 64;
      // The range is checked on the long long, before the cast to int. Zero is refused, so one
      // thread per processor is had by leaving --jobs out.
      if (!n || *n < 1 || *n > limit)
        return Usage("bad value for " + a + " '" + v + "': use 1 to " + std::to_string(limit));
      (a == "--sites"  ? options.sites
       : a == "--days" ? options.days
                       : options.jobs) = static_cast<int>(*n);
    } else if (a == "--end") {
      end = ParseDate(v);
      if (!end) return Usage("bad date for --end '" + v + "': use YYYY-MM-DD from 1971 to 2049");
    } else if (a == "--seed") {
      auto seed = ParseSeed(v);
      if (!seed) return Usage("bad seed '" + v + "': use a whole number");
      options.seed = *seed;
    } else if (a == "--words") {
      words = v;
    } else if (a == "--sets") {
      if (v == "mixed")
        options.setLength = demo::SetLength::kMixed;
      else if (v == "weekly")
        options.setLength = demo::SetLength::kWeekly;
      else if (v == "monthly")
        options.setLength = demo::SetLength::kMonthly;
      else
        return Usage("bad value for --sets '" + v + "': use mixed, weekly or monthly");
    } else {
      return Usage("unknown option '" + a + "'");
    }
  }
  // Tested after the loop because the folder may stand anywhere among the options.
  if (options.directory.empty()) return Usage("the folder DIR is required");
  // The default end date moves with the calendar, so files that must be the same on another day
  // need --end as well as --seed.
  options.endDate = end ? *end : demo::Yesterday();
  options.wordsDirectory = words ? *words : demo::DefaultWordsDirectory();

  demo::DemoResult result;
  try {
    result = demo::MakeDemoInstallation(options);
  } catch (const std::exception& e) {
    std::cerr << "tallorex-make-demo: " << e.what() << "\n";
    return kExitFailed;
  }
  if (result.status != demo::DemoStatus::kWritten) {
    std::cerr << "tallorex-make-demo: " << result.message << "\n";
    // A refused folder counts as a bad command line, status 2, as the help text promises; other
    // failures give 1.
    return result.status == demo::DemoStatus::kRefused ? kExitUsage : kExitFailed;
  }
  // Measured from the first line of main, so the reading of the options is included.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("tallorex-make-demo: %zu sites, %zu sets, %zu files, %llu bytes in %s (%.2f s)\n",
              result.summary.sites, result.summary.sets, result.summary.files,
              static_cast<unsigned long long>(result.summary.bytes), options.directory.c_str(),
              seconds);
  for (const demo::DemoLogonUser& user : result.logonUsers)
    std::printf("logon user %s password %s: %s\n", user.name.c_str(), user.password.c_str(),
                user.mayRunTallorex ? "may run Tallorex" : "may not run Tallorex");
  return kExitOk;
}
