// Parsing and checking of tallorex-report's command line.
#include "tools/report/report_options.h"

#include <charconv>

#include "core/datastore/guarded_file.h"

namespace tallorex::cli {

// Turns the command line into a ReportOptions, or into one line of error text with no options at
// all. A single pass over the arguments checks each value by itself, and checks of how the options
// fit together follow once all are known, so their order on the command line does not matter. What
// needs the installation, such as whether a site exists, is left to the run. The usage text
// repeats in words the ranges, defaults and exit codes that the code holds, so a change to one
// needs the same change in the other.
const char* const kReportUsage =
    "usage: tallorex-report --install DIR --kind flow|balance|trend --from YYYY-MM-DD --to YYYY-MM-DD\n"
    "                       [--first NAME] [--last NAME] [--out FILE] [--table] [--xlsx FILE]\n"
    "                       [--rise-ls X] [--rise-pct Y] [--order sites]\n"
    "                       [--threads N] [--strict] [--user NAME [--password-file FILE]]\n"
    "                       [--io-threads N] [--latency MS] [--io-counts FILE]\n"
    "       tallorex-report --install DIR --rpt FILE [--out FILE] [--table] [--xlsx FILE]\n"
    "                       [--threads N] [--strict] [--user NAME [--password-file FILE]]\n"
    "                       [--io-threads N] [--latency MS] [--io-counts FILE]\n"
    "       tallorex-report --help | --version\n"
    "\n"
    "Builds a flow summary, daily balance or night flow trend report of the installation in DIR\n"
    "and writes it as CSV to FILE or to standard output (--table: an aligned text table instead).\n"
    "  --install DIR   the installation: the folder holding zentar.cfg and the word files\n"
    "  --kind K        flow (or 0) for the flow summary, balance (or 1) for the daily balance,\n"
    "                  trend (or 2) for the night flow trend over 7 to 62 nights\n"
    "  --rise-ls X     trend: a night flow rises when it is at least X l/s (default 0.5) ...\n"
    "  --rise-pct Y    ... and at least Y % (default 20) above the baseline\n"
    "  --order sites   trend: rows in site-list order instead of rising sites first\n"
    "  --from, --to    the first and last day of the report, inclusive (swapped if reversed)\n"
    "  --first, --last the first and last site of the range (default: all sites); a last site\n"
    "                  listed before the first selects none, with a warning\n"
    "  --rpt FILE      take kind, dates and site range from a saved report configuration\n"
    "  --out FILE      write the report to FILE instead of standard output\n"
    "  --table         print an aligned table for reading in a terminal\n"
    "  --xlsx FILE     also write the report as an Excel workbook to FILE; standard output then\n"
    "                  gets the report only with --table\n"
    "  --threads N     compute N rows at once (default: one per processor); the report is the\n"
    "                  same whatever N\n"
    "  --io-threads N  let up to N rows wait for files at once, N above the processor count\n"
    "                  being for a file server (default: as --threads on a local disk, 64 when a\n"
    "                  file operation takes 0.2 ms or more); the report is the same whatever N\n"
    "  --latency MS    simulate a file server: every open, listing, status query, read and\n"
    "                  close of a file waits MS milliseconds (0 to 1000, default 0)\n"
    "  --io-counts FILE  write the file operations the run made (opens, listings, status\n"
    "                  queries, reads, bytes, closes) to FILE as NAME VALUE lines\n"
    "  --strict        fail (exit 4, nothing written) when the logger database has entries that\n"
    "                  cannot be read, whose sites would be missing; without it a warning on\n"
    "                  standard error names them and the report is written\n"
    "  --user NAME     log on as NAME where the installation requires a logon; the password is\n"
    "                  asked for on the terminal (not shown)\n"
    "  --password-file FILE  read the password from the first line of FILE instead\n"
    "  --help          print this text; --version: print the version\n"
    "Without a readable zentar.cfg the report takes the defaults and standard error says so.\n"
    "Exit status: 0 done, 1 output not written, 2 bad command line, a trend period outside 7 to 62\n"
    "nights, or DIR holds none of an installation's files (zentar.cfg, word files, logger\n"
    "database), 3 report configuration\n"
    "unreadable, of an unknown kind or naming sites not in the list, 4 sites missing from a\n"
    "damaged logger database (with --strict), 5 logon refused.\n";

namespace {

// Bounds both --threads and --io-threads.
constexpr int kMaxThreads = 256;
// The caller multiplies the latency by 1000 in an int; at this limit that gives 1000000, well
// within range.
constexpr int kMaxLatencyMs = 1000;
// Far above any night flow (l/s) or rise in percent a threshold would be set to.
constexpr double kMaxRise = 100000;

}  // namespace

// Both end years are included: 2049-12-31 is accepted, while 1969-12-31 and 2050-01-01 are refused
// just like text that is no date.
std::optional<CalendarDate> ParseCalendarDate(const std::string& text) {
  const std::optional<CalendarDate> date = ParseIsoDate(text);
  if (!date || date->year < 1970 || date->year > 2049) return std::nullopt;
  return date;
}

std::optional<ReportOptions> ParseReportOptions(const std::vector<std::string>& args,
                                                std::string& error) {
  ReportOptions o;
  // Counted by index because the value lambda moves i past the argument it takes; the loop's own
  // step then lands on the next option.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--out --table" names a file "--table"
    // and prints no table. When the option is the last argument, it sets the error and the caller
    // has only to return.
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // Parsing goes on after --help and --version, so a bad argument later on the line is still
    // reported as an error.
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--table") {
      o.table = true;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--user" || a == "--password-file") {
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      // An empty name is refused here, where the message can still say which of the two options
      // lacked it.
      if (v->empty()) {
        error = a + " needs a value";
        return std::nullopt;
      }
      (a == "--user" ? o.user : o.passwordFile) = *v;
    } else if (a == "--install") {
      // An empty folder name passes here and is refused after the loop, with the same message as a
      // missing --install.
      auto v = value("--install");
      if (!v) return std::nullopt;
      o.install = *v;
    } else if (a == "--kind") {
      auto v = value("--kind");
      if (!v) return std::nullopt;
      if (*v == "flow" || *v == "0")
        o.kind = 0;
      else if (*v == "balance" || *v == "1")
        o.kind = 1;
      else if (*v == "trend" || *v == "2")
        o.kind = 2;
      else {
        error = "unknown report kind '" + EchoText(*v, 40) +
                "': use flow, balance, trend, 0, 1 or 2";
        return std::nullopt;
      }
    } else if (a == "--rise-ls" || a == "--rise-pct") {
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      double x = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), x);
      // The whole text must be a number: "5x" stops before its end and an empty value fails to
      // convert. The test is written as !(x >= 0) because "nan" converts and compares false with
      // everything, so x < 0 would let it through; "inf" is caught by the upper limit.
      if (ec != std::errc() || end != v->data() + v->size() || !(x >= 0) || x > kMaxRise) {
        // The limit is cast to int so that it prints as 100000, without decimals.
        error = "bad value for " + a + " '" + EchoText(*v, 40) + "': use a number from 0 to " +
                std::to_string(static_cast<int>(kMaxRise));
        return std::nullopt;
      }
      (a == "--rise-ls" ? o.riseLs : o.risePct) = x;
    } else if (a == "--order") {
      auto v = value("--order");
      if (!v) return std::nullopt;
      // The default order, rising sites first, has no name to give here; it is chosen by leaving
      // the option out.
      if (*v != "sites") {
        error = "unknown order '" + EchoText(*v, 40) + "': use sites";
        return std::nullopt;
      }
      o.siteOrder = true;
    } else if (a == "--from" || a == "--to") {
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      auto d = ParseCalendarDate(*v);
      if (!d) {
        error = "bad date for " + a + " '" + EchoText(*v, 40) + "': use YYYY-MM-DD from 1970-01-01 to 2049-12-31";
        return std::nullopt;
      }
      (a == "--from" ? o.from : o.to) = *d;
    } else if (a == "--xlsx") {
      auto v = value("--xlsx");
      if (!v) return std::nullopt;
      o.xlsx = *v;
    } else if (a == "--threads") {
      auto v = value("--threads");
      if (!v) return std::nullopt;
      int n = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      // A fraction such as "4.5" is refused because conversion stops at the point, and a number
      // too large for an int because ec reports it.
      if (ec != std::errc() || end != v->data() + v->size() || n < 1 || n > kMaxThreads) {
        error = "bad value for --threads '" + EchoText(*v, 40) + "': use 1 to " + std::to_string(kMaxThreads);
        return std::nullopt;
      }
      o.threads = n;
    } else if (a == "--io-threads" || a == "--latency") {
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      const bool io = a == "--io-threads";
      // The two options differ in their lower end: a latency of 0 means no wait and is allowed,
      // but at least one thread is needed.
      const int low = io ? 1 : 0, high = io ? kMaxThreads : kMaxLatencyMs;
      int n = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size() || n < low || n > high) {
        error = "bad value for " + a + " '" + EchoText(*v, 40) + "': use " + std::to_string(low) +
                " to " + std::to_string(high);
        return std::nullopt;
      }
      if (io)
        o.ioThreads = n;
      else
        o.latencyMs = n;
    } else if (a == "--io-counts") {
      auto v = value("--io-counts");
      if (!v) return std::nullopt;
      o.ioCounts = *v;
    } else if (a == "--first" || a == "--last" || a == "--rpt" || a == "--out") {
      // Names are stored as typed. Whether a site is in the list can be told only after the
      // database is read, so the run checks that.
      auto v = value(a.c_str());
      if (!v) return std::nullopt;
      if (a == "--first")
        o.first = *v;
      else if (a == "--last")
        o.last = *v;
      else if (a == "--rpt")
        o.reportFile = *v;
      else
        o.out = *v;
    } else {
      // An argument without leading dashes ends up here too, as the program takes no positional
      // arguments.
      error = "unknown option '" + EchoText(a, 40) + "'";
      return std::nullopt;
    }
  }
  // Must come before the checks for required options, or --help alone would fail for want of
  // --install.
  if (o.help || o.version) return o;
  if (o.install.empty()) {
    error = "--install DIR is required";
    return std::nullopt;
  }
  // The reverse is allowed: --user without a file has the password asked for on the terminal.
  if (o.passwordFile && !o.user) {
    error = "--password-file needs --user NAME";
    return std::nullopt;
  }
  // The trend options are not checked on this path, because the kind is known only once the file
  // is read; the run refuses them then if the kind is another.
  if (o.reportFile) {
    if (o.kind || o.from || o.to || o.first || o.last) {
      error = "--rpt takes kind, dates and sites from the file: do not combine it with --kind, --from, --to, --first or --last";
      return std::nullopt;
    }
    return o;
  }
  // Has to precede the next check, which dereferences kind.
  if (!o.kind) {
    error = "--kind is required (flow, balance or trend)";
    return std::nullopt;
  }
  // 2 is the value stored for trend above.
  if ((o.riseLs || o.risePct || o.siteOrder) && *o.kind != 2) {
    error = "--rise-ls, --rise-pct and --order are options of the trend report (--kind trend)";
    return std::nullopt;
  }
  // The run dereferences kind, from and to without testing them when there is no report file, and
  // relies on these checks for that. A first day after the last is let through, as reversed dates
  // are swapped.
  if (!o.from || !o.to) {
    error = "--from and --to are required";
    return std::nullopt;
  }
  return o;
}

}  // namespace tallorex::cli
