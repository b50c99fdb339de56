// The contract of tallorex-report on a demo installation: its outputs, exit statuses and error
// lines, and report configuration files giving the report of the equivalent options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <sstream>

#include "core/config/config_file_builder.h"
#include "core/exchange/report_file.h"
#include "core/platform/installation_layout.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Counts newline characters, so text after the last newline is not a line here: "a\nb" gives 1 and
// empty text gives 0. A check for exactly one line therefore also demands that the message ends in
// a newline.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The fields of one CSV line; quoted fields may hold commas and doubled quotes.
std::vector<std::string> CsvFields(const std::string& line) {
  // The list begins with one empty field, and each separating comma adds another. An empty line
  // thus gives one empty field, and "a," gives "a" and an empty second field.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the single one, or the first of the pair would end
      // the quoted part. The line "a ""b"", c",d gives two fields: a "b", c and then d.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        // Steps over the second quote of the pair; otherwise the next round would take it for the
        // closing quote.
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // Reached only outside quotes, so a comma inside a quoted part stays in its field and does
      // not raise the field count the tests compare.
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Lines without their CRLF ends; a line ending in a bare LF (or text after the last CRLF)
// makes the result empty.
std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t lf = text.find('\n', at);
    // With `lf == at` the line holds nothing before its LF, hence no CR; testing this first also
    // keeps `lf - 1` from going below zero at the start of the text. A line of just CR LF passes
    // and becomes an empty string.
    if (lf == std::string::npos || lf == at || text[lf - 1] != '\r') return {};
    // The length leaves out the CR: for "ab\r\n" read from 0, `lf` is 3 and 3 - 1 - 0 keeps the
    // two characters "ab".
    lines.push_back(text.substr(at, lf - 1 - at));
    at = lf + 1;
  }
  // Empty text gives an empty list too, the same result as a wrong line end, so callers assert the
  // number of lines before they index into the list.
  return lines;
}

// Replaces the value after `option`, or appends the option with the value.
Args With(Args args, const std::string& option, const std::string& value) {
  // `args` is a copy, so the caller's list stays as it was and calls can be nested, each changing
  // one option. Only the first occurrence of the option is looked for.
  auto it = std::find(args.begin(), args.end(), option);
  if (it != args.end() && it + 1 != args.end()) {
    *(it + 1) = value;
  } else {
    // Appending instead of failing lets tests add options that the base list lacks, such as
    // --first or --out, with the same call that replaces a date.
    args.push_back(option);
    args.push_back(value);
  }
  return args;
}

// Drops the first occurrence of the option together with the argument after it, which makes a
// command line that lacks one required option. A list without the option comes back unchanged.
Args Without(Args args, const std::string& option) {
  auto it = std::find(args.begin(), args.end(), option);
  if (it != args.end()) args.erase(it, std::min(it + 2, args.end()));
  return args;
}

// The tests of this suite share one demo installation, made once before the first of them, and the
// site names read from it. They must not damage it: a test that needs a broken or different
// installation makes its own in a temporary folder.
class ReportCliTest : public ::testing::Test {
 protected:
  // The number of days, the end date and the seed are fixed, so tests can name dates and expect
  // the same data in each run. Ten days ending on 2024-03-10 are the days 03-01 to 03-10 that
  // FlowArgs asks for.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::ProgramRun made = test::RunProgram(
        test::ToolPath("demo/tallorex-make-demo"),
        {dir_->path(), "--sites", "6", "--days", "10", "--end", "2024-03-10", "--seed", "11"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The site names are taken from a report without --first and --last instead of being written
    // down here. Later checks of names and order are thus relative to what this first report
    // showed.
    test::ProgramRun all = Report(FlowArgs());
    ASSERT_EQ(all.exitCode, 0) << all.err;
    const auto lines = CrlfLines(all.out);
    // Six site rows and three other lines: the header, the labels row of the totals and the
    // totals. The assertion also protects the indexing of the rows below.
    ASSERT_EQ(lines.size(), 6u + 3u);
    // Row 0 is the header, so the sites are rows 1 to 6. `sites_` keeps the order of the report,
    // and range tests rely on that: `sites_[1]` to `sites_[3]` is a range of three sites.
    for (std::size_t row = 1; row <= 6; ++row) sites_.push_back(CsvFields(lines[row]).front());
  }
  // Releases the folder when the suite ends, not at program exit. `install()` must not be called
  // after this, since it dereferences the pointer.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::string install() { return dir_->path(); }

  // A complete, valid command line over the whole demo period and every site. Tests derive their
  // variants from it with With and Without, so that each differs from a working call in a known
  // way.
  static Args FlowArgs() {
    return {"--install", install(), "--kind", "flow", "--from", "2024-03-01", "--to", "2024-03-10"};
  }

  // The night flow trend over the demo's last 7 nights.
  static Args TrendArgs() {
    // Both ends count: the 4th to the 10th are 7 nights, the shortest period the tests know to be
    // accepted. Starting one day later gives 6 and is refused as a command line error.
    return {"--install", install(), "--kind", "trend", "--from", "2024-03-04", "--to", "2024-03-10"};
  }

  static test::ProgramRun Report(const Args& args, const std::string& workingDirectory = "") {
    // A crash or a failed start leaves the exit code at -1, which equals none of the statuses the
    // tests expect, so it cannot pass for a refusal.
    return test::RunProgram(test::ToolPath("report/tallorex-report"), args, workingDirectory);
  }

  // A run that failed with `status` and exactly one line on standard error.
  static void ExpectFailure(const Args& args, int status, const std::string& what) {
    // The program runs once and the four checks look at that same run. They do not stop at the
    // first mismatch, so one failing case shows its status, its message and any stray output
    // together.
    test::ProgramRun run = Report(args);
    EXPECT_EQ(run.exitCode, status) << what << ": " << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << what << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with("tallorex-report: ")) << what;
    // Standard output must stay empty on failure, so that a script reading it never takes part of
    // a report for a whole one.
    EXPECT_TRUE(run.out.empty()) << what;
  }

  // A pointer, because the folder must come into being in SetUpTestSuite and go in
  // TearDownTestSuite; static, because gtest makes a new fixture object for each test.
  static std::unique_ptr<test::TempDir> dir_;
  static std::vector<std::string> sites_;
};

std::unique_ptr<test::TempDir> ReportCliTest::dir_;
std::vector<std::string> ReportCliTest::sites_;

TEST_F(ReportCliTest, WritesCsvWithCrlfLinesToStandardOutput) {
  // A kind can be given by name or by number, so "0" must have the shape of "flow" and "1" that of
  // "balance". Flow has three lines besides the site rows, while balance has only its header: 6 +
  // 3 = 9 lines against 6 + 1 = 7.
  struct Case {
    const char* kind;
    std::size_t fields;
    std::size_t extraLines;  // besides the site rows
  } cases[] = {{"flow", 9, 3}, {"balance", 7, 1}, {"0", 9, 3}, {"1", 7, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    test::ProgramRun run = Report(With(FlowArgs(), "--kind", c.kind));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    const auto lines = CrlfLines(run.out);
    ASSERT_EQ(lines.size(), sites_.size() + c.extraLines) << run.out;
    // The field count is checked on the header and the totals as well, since a program reading the
    // CSV needs rows of equal width.
    for (const std::string& line : lines) EXPECT_EQ(CsvFields(line).size(), c.fields) << line;
    for (std::size_t i = 0; i < sites_.size(); ++i) {
      const auto row = CsvFields(lines[i + 1]);
      EXPECT_EQ(row[0], sites_[i]);
      // Field 0 is the site name; fields 1 to 6 exist in both kinds, 6 being the last one of the
      // balance. The demo has data for the whole period, so none of them may be the "***" of a
      // missing value. Flow's fields 7 and 8 are left out.
      for (std::size_t f = 1; f < 7; ++f) EXPECT_NE(row[f], "***") << lines[i + 1];
    }
  }
}

TEST_F(ReportCliTest, SiteRangeLimitsTheRows) {
  // Both ends belong to the range: from `sites_[1]` to `sites_[3]` are three sites, which with the
  // three other lines of a flow report makes six lines.
  test::ProgramRun run = Report(With(With(FlowArgs(), "--first", sites_[1]), "--last", sites_[3]));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto lines = CrlfLines(run.out);
  ASSERT_EQ(lines.size(), 3u + 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(CsvFields(lines[i + 1])[0], sites_[i + 1]);
  // The totals row starts with the number of sites in the report, so it must follow the range and
  // not the size of the installation.
  EXPECT_EQ(CsvFields(lines.back())[0], "3");
}

TEST_F(ReportCliTest, OutFileHoldsWhatStandardOutputWould) {
  test::TempDir out;
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "table" : "csv");
    Args args = FlowArgs();
    // --table takes no value, so it is pushed on its own; With would add an argument after it.
    if (table) args.push_back("--table");
    const test::ProgramRun shown = Report(args);
    ASSERT_EQ(shown.exitCode, 0);

    const std::string path = out / (table ? "report.txt" : "report.csv");
    // The same arguments with only --out added, so any difference between the file and the text
    // shown before comes from the way of writing.
    test::ProgramRun saved = Report(With(args, "--out", path));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(saved.out.empty());
    EXPECT_TRUE(saved.err.empty());
    EXPECT_EQ(test::ReadTextFile(path), shown.out);

    // A relative name is taken from where the program was started, not from the installation.
    test::ProgramRun relative = Report(With(args, "--out", "relative.out"), out.path());
    ASSERT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(test::ReadTextFile(out / "relative.out"), shown.out);
    // Looks in the installation as well, because a program that changed its working folder would
    // write the file there.
    EXPECT_FALSE(fs::exists(install() + "/relative.out"));
    // Takes the file away so that the table round has to create it anew and does not meet the CSV
    // of the first round.
    fs::remove(out / "relative.out");
  }
}

TEST_F(ReportCliTest, TableIsAlignedTextForATerminal) {
  Args args = FlowArgs();
  args.push_back("--table");
  test::ProgramRun run = Report(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The table uses bare LF line ends, unlike the CSV, whose lines end in CR LF.
  EXPECT_EQ(run.out.find('\r'), std::string::npos);
  std::istringstream in(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 4u + sites_.size());
  EXPECT_NE(lines[0].find(sites_.front()), std::string::npos) << "caption names the range";
  EXPECT_TRUE(lines[1].empty());
  EXPECT_EQ(lines[3].find_first_not_of('-'), std::string::npos);
  for (std::size_t i = 0; i < sites_.size(); ++i) EXPECT_TRUE(lines[4 + i].starts_with(sites_[i]));
}

TEST_F(ReportCliTest, HelpExitsWithZero) {
  for (const Args& args : {Args{"--help"}, Args{"-h"}, With(FlowArgs(), "--kind", "flow")}) {
    Args withHelp = args;
    // Two of the lists already are a lone help option. The third is a complete report command, to
    // which --help is added: help must win over a report that could have been made.
    if (withHelp.size() > 1) withHelp.push_back("--help");
    test::ProgramRun run = Report(withHelp);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.starts_with("usage: tallorex-report")) << run.out;
    EXPECT_TRUE(run.err.empty());
  }
}

// --version answers alone, even beside a complete report's options, and writes no report.
TEST_F(ReportCliTest, VersionPrintsTheProjectVersionOnly) {
  Args complete = FlowArgs();
  complete.push_back("--version");
  for (const Args& args : {Args{"--version"}, complete}) {
    test::ProgramRun run = Report(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compares the whole output, so a report written after the version line would fail the test
    // too.
    EXPECT_EQ(run.out, std::string("tallorex-report ") + platform::ProjectVersion() + "\n");
    EXPECT_TRUE(run.err.empty());
  }
  // --version does not hide a bad command line: an unknown option after it still gives status 2.
  EXPECT_EQ(Report({"--version", "--bogus"}).exitCode, 2);
}

TEST_F(ReportCliTest, DatesInEitherOrderGiveTheSameReport) {
  for (const char* kind : {"flow", "balance"}) {
    SCOPED_TRACE(kind);
    const Args ordered = With(FlowArgs(), "--kind", kind);
    // The inner call moves the start to the 10th, the outer one the end to the 1st, which gives
    // the same ten days with the dates exchanged.
    const Args reversed = With(With(ordered, "--from", "2024-03-10"), "--to", "2024-03-01");
    test::ProgramRun a = Report(ordered);
    test::ProgramRun b = Report(reversed);
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_EQ(a.out, b.out);
  }
}

TEST_F(ReportCliTest, AnyNumberOfThreadsGivesTheSameReport) {
  // Threads, I/O threads and a simulated file server change when files are read, never what.
  const std::vector<Args> variants = {{"--threads", "1"},
                                      {"--threads", "3"},
                                      {"--threads", "64"},
                                      {"--threads", "1", "--io-threads", "16"},
                                      {"--threads", "2", "--latency", "1"},
                                      {"--threads", "3", "--io-threads", "64", "--latency", "2"}};
  for (const char* kind : {"flow", "balance"}) {
    SCOPED_TRACE(kind);
    const Args args = With(FlowArgs(), "--kind", kind);
    // The run without any of these options is the reference, so the variants are compared with the
    // default behaviour and not just with each other.
    test::ProgramRun plain = Report(args);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const Args& variant : variants) {
      Args threaded = args;
      // A variant can hold several options, so it is appended as a whole; With changes only one at
      // a time.
      threaded.insert(threaded.end(), variant.begin(), variant.end());
      test::ProgramRun run = Report(threaded);
      ASSERT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, plain.out) << ::testing::PrintToString(variant);
    }
  }
}

// The counts name every kind of operation; a report reads each file it opens and closes it, and
// a file server's latency and more threads ask for no file twice.
TEST_F(ReportCliTest, CountsTheFileOperationsOfTheRun) {
  const std::string counts = install() + "/../io-counts.txt";
  // Runs a flow report that also writes its counts, then reads them back as pairs of name and
  // number. Both runs use the same path, so each file is read before the next run starts. The
  // status is checked with EXPECT because gtest's ASSERT cannot be used in a function that returns
  // a value.
  auto Counted = [&](const Args& extra) {
    Args args = With(FlowArgs(), "--io-counts", counts);
    args.insert(args.end(), extra.begin(), extra.end());
    test::ProgramRun run = Report(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, long long> values;
    std::ifstream in(counts);
    std::string name;
    long long value = 0;
    while (in >> name >> value) values[name] = value;
    return values;
  };
  // One thread gives the reference counts that the run with many threads is compared with below.
  const auto single = Counted({"--threads", "1"});
  for (const char* name :
       {"opens", "repeated-opens", "listings", "statuses", "reads", "bytes", "closes"})
    EXPECT_EQ(single.count(name), 1u) << name;
  // The limits are loose on purpose of staying valid when the demo data changes slightly; `at`
  // throws for a missing name, which fails the test.
  EXPECT_GT(single.at("opens"), 10);
  EXPECT_GT(single.at("listings"), 0);
  // Each file that is closed was read at least once, so there cannot be fewer reads than closes.
  // Opens may outnumber closes, but not the other way round.
  EXPECT_GE(single.at("reads"), single.at("closes"));
  EXPECT_GE(single.at("opens"), single.at("closes"));
  EXPECT_GT(single.at("bytes"), 1000);
  const auto server = Counted({"--threads", "4", "--io-threads", "32", "--latency", "1"});
  // "statuses" is missing from this list although it is required above, so the number of status
  // calls may differ between the two runs. The other six counts must match exactly.
  for (const char* name : {"opens", "repeated-opens", "listings", "reads", "bytes", "closes"})
    EXPECT_EQ(server.at(name), single.at(name)) << name;
}

TEST_F(ReportCliTest, CommandLineErrorsGiveOneLineAndStatusTwo) {
  // Each case spoils one thing in a command line that otherwise works. Several sit just past a
  // limit: 257 I/O threads, a latency of 1001, 6 nights from 03-05 to 03-10, and 63 nights from
  // 01-08, which are 24 in January, 29 in the leap year's February and 10 in March.
  const struct {
    const char* what;
    Args args;
  } cases[] = {
      {"unknown option", With(FlowArgs(), "--bogus", "1")},
      {"stray argument",
       [] {
         // An argument without an option cannot be made with With, which adds pairs, so it is
         // pushed by hand.
         Args a = FlowArgs();
         a.push_back("extra");
         return a;
       }()},
      {"date beyond 2049", With(FlowArgs(), "--from", "2050-01-01")},
      {"day not in the month", With(FlowArgs(), "--to", "2024-02-30")},
      {"two-digit year", With(FlowArgs(), "--from", "24-01-01")},
      {"month 13", With(FlowArgs(), "--to", "2024-13-01")},
      {"bad kind", With(FlowArgs(), "--kind", "weekly")},
      {"unknown first site", With(FlowArgs(), "--first", "NOPE001")},
      {"unknown last site", With(FlowArgs(), "--last", "NOPE999")},
      {"no kind", Without(FlowArgs(), "--kind")},
      {"no end date", Without(FlowArgs(), "--to")},
      {"no installation", Without(FlowArgs(), "--install")},
      {"missing installation folder", With(FlowArgs(), "--install", install() + "/nowhere")},
      {"value missing at the end",
       [] {
         // Takes --to away with its date and puts back only the name as the last argument, so that
         // the parser finds the option but nothing after it.
         Args a = Without(FlowArgs(), "--to");
         a.push_back("--to");
         return a;
       }()},
      {"report file with dates", With(FlowArgs(), "--rpt", install() + "/any.rpt")},
      {"no threads", With(FlowArgs(), "--threads", "0")},
      {"threads not a number", With(FlowArgs(), "--threads", "many")},
      {"no I/O threads", With(FlowArgs(), "--io-threads", "0")},
      {"too many I/O threads", With(FlowArgs(), "--io-threads", "257")},
      {"negative latency", With(FlowArgs(), "--latency", "-1")},
      {"latency beyond a second", With(FlowArgs(), "--latency", "1001")},
      {"latency not a number", With(FlowArgs(), "--latency", "1ms")},
      {"trend over 6 nights", With(TrendArgs(), "--from", "2024-03-05")},
      {"trend over 63 nights", With(TrendArgs(), "--from", "2024-01-08")},
      {"negative rise", With(TrendArgs(), "--rise-ls", "-1")},
      {"rise not a number", With(TrendArgs(), "--rise-pct", "20%")},
      {"unknown order", With(TrendArgs(), "--order", "rise")},
      {"rise of another kind", With(FlowArgs(), "--rise-ls", "1")},
      {"order of another kind", With(FlowArgs(), "--order", "sites")},
  };
  // `what` goes into each message, since the cases share one test and the status alone would not
  // tell which one failed.
  for (const auto& c : cases) ExpectFailure(c.args, 2, c.what);
}

TEST_F(ReportCliTest, TrendGivesItsColumnsOrderAndThresholds) {
  const test::ProgramRun run = Report(TrendArgs());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The trend can be asked for by its number 2 as well, and must then give the same text.
  EXPECT_EQ(Report(With(TrendArgs(), "--kind", "2")).out, run.out);
  const auto lines = CrlfLines(run.out);
  ASSERT_EQ(lines.size(), sites_.size() + 3);
  const auto header = CsvFields(lines[0]);
  // The expected header is built up in order: the site, 7 dates and 8 fixed names, 16 columns in
  // all.
  Args expected = {"Site"};
  // Days below 10 need the leading zero, so the heads run from "03/04/24" to "03/10/24", with the
  // month first.
  for (int day = 4; day <= 10; ++day)
    expected.push_back((day < 10 ? "03/0" : "03/") + std::to_string(day) + "/24");
  for (const char* name : {"Baseline MNF (l/s)", "Latest MNF (l/s)", "Rise (l/s)", "Rise (%)",
                           "Net night flow per property (l/prop/h)", "Readings (%)",
                           "Watch since", "Rising since"})
    expected.push_back(name);
  EXPECT_EQ(header, expected);
  for (const std::string& line : lines) EXPECT_EQ(CsvFields(line).size(), expected.size()) << line;
  // Counted from 0 in the header above: the site is 0, the nights are 1 to 7, baseline and latest
  // are 8 and 9, so the rise in l/s is 10 and "Rising since" is 15. Both change when a column is
  // added before them or the period gets longer.
  const std::size_t riseColumn = 10, risingColumn = 15;
  // Rising sites first, each group by rise, highest first, rows without a rise last.
  std::vector<std::string> order;
  // Empty until the first row is done, because that row has nothing before it to be compared with.
  std::optional<std::tuple<bool, bool, double>> previous;
  for (std::size_t row = 1; row <= sites_.size(); ++row) {
    const auto fields = CsvFields(lines[row]);
    order.push_back(fields[0]);
    const bool hasRise = fields[riseColumn] != "***";
    // Tuples compare from left to right and false is less than true, so a rising site with 0.4
    // ranks above a site that is not rising with 2.0. The number is converted only when there is
    // one, as `std::stod` throws on "***".
    const std::tuple<bool, bool, double> key{!fields[risingColumn].empty(), hasRise,
                                             hasRise ? std::stod(fields[riseColumn]) : 0};
    if (previous) {
      // Less or equal, so that two rows with the same key may follow each other in either order.
      EXPECT_LE(key, *previous) << lines[row];
    }
    previous = key;
  }
  // The order alone would also hold if a site appeared twice and another not at all; this makes
  // sure that each site appears exactly once.
  EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), sites_.begin()));
  EXPECT_EQ(CsvFields(lines.back())[0], std::to_string(sites_.size()));

  // With --order sites the rows return to the order of `sites_`, which shows that sorting by rise
  // is the default only.
  const auto inSiteOrder = CrlfLines(Report(With(TrendArgs(), "--order", "sites")).out);
  ASSERT_EQ(inSiteOrder.size(), lines.size());
  for (std::size_t i = 0; i < sites_.size(); ++i)
    EXPECT_EQ(CsvFields(inSiteOrder[i + 1])[0], sites_[i]);

  // Thresholds no rise reaches leave no site rising; none at all make every rise count.
  const auto risingCount = [&](const Args& args) {
    // In the totals row the "Rising since" column holds the number of rising sites. Empty output
    // is caught first, because `back` on an empty list is undefined.
    const auto out = CrlfLines(Report(args).out);
    return out.empty() ? std::string("no output") : CsvFields(out.back())[risingColumn];
  };
  // A percentage limit of 0 holds no site back, yet the count is 0: a rise has to reach both
  // limits, and 1000 l/s stops them here.
  EXPECT_EQ(risingCount(With(With(TrendArgs(), "--rise-ls", "1000"), "--rise-pct", "0")), "0");
  // With both limits at 0 some site must count as rising. This also shows that the 0 above came
  // from the limit and not from data without rises.
  EXPECT_NE(risingCount(With(With(TrendArgs(), "--rise-ls", "0"), "--rise-pct", "0")), "0");
}

// The demo's last download comes on the morning after its end date: a report ending that day
// ends in hours without readings, whose positions hold 0 (or a fill value), not readings.
TEST_F(ReportCliTest, ReportEndingOnTheDayOfTheLastDownloadShowsRealLastReadings) {
  // The report up to the 10th, where the readings are complete, tells what the same sites look
  // like without an unfinished last day.
  test::ProgramRun complete = Report(FlowArgs());
  test::ProgramRun today = Report(With(FlowArgs(), "--to", "2024-03-11"));
  ASSERT_EQ(complete.exitCode, 0);
  ASSERT_EQ(today.exitCode, 0) << today.err;
  const auto completeLines = CrlfLines(complete.out);
  const auto todayLines = CrlfLines(today.out);
  ASSERT_EQ(todayLines.size(), completeLines.size());
  std::size_t shown = 0;
  for (std::size_t row = 1; row <= sites_.size(); ++row) {
    const auto before = CsvFields(completeLines[row]);
    const auto after = CsvFields(todayLines[row]);
    // Fields 7 and 8 are the last two of the nine in a flow row.
    for (std::size_t f : {7u, 8u}) {
      SCOPED_TRACE(todayLines[row]);
      // One more day without full readings may change the values, but must neither hide one that
      // was there nor invent one for a site that had none.
      EXPECT_EQ(after[f] == "***", before[f] == "***");
      if (after[f] == "***") continue;
      // A plain zero here would be the content of an hour not yet read, passed off as a reading.
      EXPECT_NE(after[f], "0.000");
      ++shown;
    }
  }
  // If each field were "***", the loop would skip them all and prove nothing, so at least one real
  // value must have been compared.
  EXPECT_GT(shown, 0u);
}

TEST_F(ReportCliTest, LastSiteBeforeTheFirstSelectsNoSite) {
  // The two ends are exchanged. Unlike dates, which are put in order, sites in reverse select
  // nothing: the run succeeds with an empty report and a warning.
  test::ProgramRun run = Report(With(With(FlowArgs(), "--first", sites_[3]), "--last", sites_[1]));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto lines = CrlfLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;  // the header, the labels row of the totals, totals
  EXPECT_EQ(CsvFields(lines.back())[0], "0");
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_TRUE(run.err.starts_with("tallorex-report: warning: ")) << run.err;
  // Both names must appear in quotes, so that the user can see which two options contradict each
  // other.
  EXPECT_NE(run.err.find("'" + sites_[1] + "'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("'" + sites_[3] + "'"), std::string::npos) << run.err;

  // The caption names the range as asked for.
  Args table = With(With(FlowArgs(), "--first", sites_[3]), "--last", sites_[1]);
  table.push_back("--table");
  test::ProgramRun shown = Report(table);
  ASSERT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find(" : " + sites_[3] + " - " + sites_[1] + "\n"), std::string::npos)
      << shown.out;

  // A range of one site and a range in order give no warning.
  for (const auto& [first, last] :
       {std::pair{sites_[2], sites_[2]}, std::pair{sites_[1], sites_[3]}}) {
    // Covers the limit of the rule: first and last being the same site is a valid range of one and
    // must stay silent.
    test::ProgramRun ordered = Report(With(With(FlowArgs(), "--first", first), "--last", last));
    ASSERT_EQ(ordered.exitCode, 0);
    EXPECT_TRUE(ordered.err.empty()) << ordered.err;
  }
}

// Without a readable zentar.cfg the report is made with the defaults, and standard error says
// so; a folder holding nothing of an installation is refused. Nothing is written into the folder.
TEST_F(ReportCliTest, FolderWithoutAReadableConfigurationReportsWithTheDefaults) {
  const std::vector<std::string> wordFiles = {"rprtword.eng", "gnrlword.eng", "tlrxword.eng"};
  // Each row says what the folder holds and what must follow. Any one of word files, logger
  // database or zentar.cfg, even an unreadable one, is enough for a report; only the empty folder
  // gives status 2. Without the database the run still succeeds, but with 0 site rows. The
  // messages are listed in the order in which they must appear.
  const struct {
    const char* what;
    bool wordFiles;
    bool database;
    std::function<void(const std::string&)> config;  // none: no zentar.cfg
    int status;
    std::vector<std::string> messages;  // expected on standard error, one line each
    std::size_t siteRows;
  } cases[] = {
      {"empty folder", false, false, nullptr, 2, {"holds no installation"}, 0},
      {"word files only", true, false, nullptr, 0,
       {"warning: no zentar.cfg", "warning: logger database"}, 0},
      {"logger database only", false, true, nullptr, 0,
       {"warning: no zentar.cfg", "warning: no word files"}, 6},
      {"no zentar.cfg", true, true, nullptr, 0, {"warning: no zentar.cfg"}, 6},
      {"truncated zentar.cfg", true, true,
       [](const std::string& path) { test::Truncate(path, 100); }, 0,
       {"warning: cannot read zentar.cfg"}, 6},
      {"zentar.cfg failing its checksum", true, true,
       [](const std::string& path) { test::FlipByte(path, fs::file_size(path) / 2); }, 0,
       {"warning: cannot read zentar.cfg"}, 6},
      {"unreadable zentar.cfg alone", false, false,
       [](const std::string& path) { test::Truncate(path, 100); }, 0,
       {"warning: cannot read zentar.cfg", "warning: no word files", "warning: logger database"},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that files of an earlier case cannot make a later one pass.
    test::TempDir folder;
    if (c.wordFiles)
      for (const std::string& name : wordFiles) fs::copy_file(install() + "/" + name, folder / name);
    if (c.database) fs::copy(install() + "/DATA", folder / "DATA", fs::copy_options::recursive);
    // An empty `std::function` counts as false, which stands for the cases without a zentar.cfg.
    if (c.config) {
      // Starts from the valid file and damages the copy, so the damage is the only thing wrong
      // with it.
      fs::copy_file(install() + "/zentar.cfg", folder / "zentar.cfg");
      c.config(folder / "zentar.cfg");
    }
    // The installation's users file, which asks for no logon: without it the report would
    // rightly ask for one.
    if (c.wordFiles || c.database || c.config)
      fs::copy_file(install() + "/zentar.pwd", folder / "zentar.pwd");
    // Taken after the folder is prepared and right before the run, so that any path that differs
    // afterwards comes from the report program.
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
      before.push_back(entry.path().string());

    test::ProgramRun run = Report(With(FlowArgs(), "--install", folder.path()));
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    // The number of lines is checked first, because the loop below reads only as many lines as
    // there are messages and would not notice an extra one.
    EXPECT_EQ(Lines(run.err), c.messages.size()) << run.err;
    std::istringstream err(run.err);
    for (const std::string& message : c.messages) {
      std::string line;
      std::getline(err, line);
      EXPECT_TRUE(line.starts_with("tallorex-report: ")) << line;
      EXPECT_NE(line.find(message), std::string::npos) << line;
      // Each message names the folder, so a user with several installations knows which one is
      // meant.
      EXPECT_NE(line.find(folder.path()), std::string::npos) << line;
    }
    if (c.status == 0) {
      // The default data folder is named, so a report from it is not taken for the configured.
      EXPECT_NE(run.err.find("data folder '" + folder.path() + "/DATA'"), std::string::npos)
          << run.err;
      const auto lines = CrlfLines(run.out);
      // The header and the two totals lines are there even with no sites: 0 + 3 lines without the
      // database, 6 + 3 with it.
      ASSERT_EQ(lines.size(), c.siteRows + 3u) << run.out;
      EXPECT_EQ(CsvFields(lines.back())[0], std::to_string(c.siteRows));
    } else {
      EXPECT_TRUE(run.out.empty());
    }
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
      after.push_back(entry.path().string());
    EXPECT_EQ(after, before);
  }
}

// A word file that is there but damaged is named as damaged, not as missing; the report is made
// as without word files.
TEST_F(ReportCliTest, DamagedWordFileIsNamedAsDamaged) {
  test::TempDir damaged;
  // The copied configuration still names the data folder of the shared installation by its full
  // path. That does no harm here, where only a word file is damaged, but damage to the copy's DATA
  // would not reach the report.
  fs::copy(install(), damaged.path(), fs::copy_options::recursive);
  test::FlipByte(damaged / "rprtword.eng", 10);
  test::ProgramRun run = Report(With(FlowArgs(), "--install", damaged.path()));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Comparing the whole text proves that this is the only message: the damaged file must not be
  // reported a second time as missing.
  EXPECT_EQ(run.err,
            "tallorex-report: warning: the word file 'rprtword.eng' is damaged: the report's texts "
            "show as *****\n");
}

TEST_F(ReportCliTest, WordFilesBesideTheProgramDoNotReplaceTheInstallation) {
  // An installed layout: the program with its word files and a configuration of its own.
  test::TempDir program, copy;
  // The program itself is copied, so that it runs from a folder that has word files and a
  // configuration, as it would after an installation.
  const std::string binary = program / "tallorex-report";
  fs::copy_file(test::ToolPath("report/tallorex-report"), binary);
  for (const char* name : {"rprtword.eng", "gnrlword.eng"})
    fs::copy_file(install() + "/" + name, program / name);
  fs::create_directories(program / "DATA");
  // This configuration points to an empty data folder. If the program took it instead of the one
  // in --install, the report would have no sites and the last comparison would fail.
  ASSERT_TRUE(ConfigFileBuilder().DataDirectory(program / "DATA").Write(program.path()));
  // The installation without word files of its own.
  fs::copy(install(), copy.path(), fs::copy_options::recursive);
  // Without these files in the copy, the texts can only come from those beside the program;
  // otherwise they would show as asterisks.
  for (const char* name : {"rprtword.eng", "gnrlword.eng"}) fs::remove(copy / name);

  test::ProgramRun expected = Report(FlowArgs());
  test::ProgramRun run =
      test::RunProgram(binary, With(FlowArgs(), "--install", copy.path()), program.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Equality shows both halves at once: the texts came from beside the program, while the data
  // came from the installation given on the command line. The program's folder is also the working
  // folder, so that one is not preferred either.
  EXPECT_EQ(run.out, expected.out);
}

// Every output names the file it could not write and why, in the one line of the failure.
TEST_F(ReportCliTest, UnwritableOutputGivesStatusOneNamingFileAndCause) {
  test::TempDir out;
  const std::string missing = out / "no/such/folder/report.csv";
  // A folder with the name of a CSV file: the path exists but cannot be opened for writing, which
  // must give another reason than a missing parent folder.
  const std::string folder = out / "a-folder.csv";
  fs::create_directory(folder);
  const struct {
    const char* what;
    Args extra;
    std::string path;
    const char* reason;
  } cases[] = {
      {"csv into a missing folder", {"--out", missing}, missing, "no such folder"},
      {"table into a missing folder", {"--out", missing, "--table"}, missing, "no such folder"},
      {"csv onto a folder", {"--out", folder}, folder, "is a folder"},
      {"table onto a folder", {"--out", folder, "--table"}, folder, "is a folder"},
      {"workbook into a missing folder", {"--xlsx", missing}, missing, "no such folder"},
      {"workbook onto a folder", {"--xlsx", folder}, folder, "is a folder"},
  };
  for (const auto& c : cases) {
    Args args = FlowArgs();
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ExpectFailure(args, 1, c.what);
    // ExpectFailure checks only the shape of the message, so a second run compares its full text.
    // Running twice is possible because a refused run leaves nothing behind.
    const test::ProgramRun run = Report(args);
    EXPECT_EQ(run.err, "tallorex-report: cannot write '" + c.path + "': " + c.reason + "\n")
        << c.what;
  }
  // The program must not create the missing folders on its own, not even the first of them.
  EXPECT_FALSE(fs::exists(out / "no"));
  // Nor may it leave a partly written file inside the folder that stood in its way.
  EXPECT_TRUE(fs::is_empty(folder));
}

// A logger database that lost sites: the report is written with one warning naming the
// database, the number of entries and why; --strict makes it exit 4 with nothing written.
TEST_F(ReportCliTest, DamagedLoggerDatabaseWarnsAndStrictGivesStatusFour) {
  // `damage` gets the path of the data folder. The cut inside an entry leaves 132 + 5 * 24 + 7 =
  // 259 bytes: five whole entries of 24 bytes and 7 bytes of the sixth, hence 5 rows and 1 entry
  // lost. One flipped byte also costs one site, while a missing data file costs all six.
  const struct {
    const char* what;
    std::function<void(const std::string& data)> damage;
    std::size_t rows;  // site rows of the report written without --strict
    const char* says;
  } cases[] = {
      {"index cut at 27 bytes", [](const std::string& d) { test::Truncate(d + "/loggerdb.idx", 27); },
       0, "the index is missing or cut short"},
      {"index missing", [](const std::string& d) { fs::remove(d + "/loggerdb.idx"); }, 0,
       "the index is missing or cut short"},
      {"index cut inside an entry",
       [](const std::string& d) { test::Truncate(d + "/loggerdb.idx", 132 + 5 * 24 + 7); }, 5,
       "1 entry could not be read (1 cut off the end of the index)"},
      {"flipped payload byte", [](const std::string& d) { test::FlipByte(d + "/loggerdb.000", 20 + 300); },
       5, "1 entry could not be read (1 failing their checksum)"},
      {"data file missing", [](const std::string& d) { fs::remove(d + "/loggerdb.000"); }, 0,
       "6 entries could not be read (6 in a missing or unreadable data file)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An installation of its own: the configuration names its data folder by its full path.
    test::TempDir copy;
    ASSERT_EQ(test::RunProgram(test::ToolPath("demo/tallorex-make-demo"),
                               {copy.path(), "--sites", "6", "--days", "10", "--end",
                                "2024-03-10", "--seed", "11"})
                  .exitCode,
              0);
    // The damage is done after the demo is complete and before the first report, so both runs
    // below see the same broken database.
    c.damage(copy / "DATA");
    const Args args = With(FlowArgs(), "--install", copy.path());
    const test::ProgramRun run = Report(args);
    // Lost sites alone do not make the run fail; without --strict only the warning tells that the
    // report is incomplete.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("tallorex-report: warning: logger database '")) << run.err;
    EXPECT_NE(run.err.find("DATA/loggerdb'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(CrlfLines(run.out).size(), c.rows + 3u);

    // Works on a copy of the arguments and adds --strict as a lone switch, so the two runs differ
    // in nothing but that and the output file.
    Args strict = args;
    strict.push_back("--strict");
    const std::string out = copy / "report.csv";
    // ExpectFailure makes sure that nothing goes to standard output, and the next line that no
    // file was made, so no incomplete report is left in either place.
    ExpectFailure(With(strict, "--out", out), 4, "strict");
    EXPECT_FALSE(fs::exists(out));
  }
  Args strict = FlowArgs();
  strict.push_back("--strict");
  // On an undamaged database --strict changes nothing: status 0 and no message.
  EXPECT_EQ(Report(strict).exitCode, 0);
  EXPECT_EQ(Report(strict).err, "");
}

// Names compare exactly; one differing from a site only in letter case gets that site as hint,
// and an argument of any length is echoed cut to a readable length.
TEST_F(ReportCliTest, SiteNamesDifferingInCaseGetAHint) {
  std::string lower = sites_.front();
  // The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
  // which a plain char can have.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  test::ProgramRun run = Report(With(FlowArgs(), "--first", lower));
  EXPECT_EQ(run.exitCode, 2);
  // The site is not accepted in lower case, only suggested; the run still ends with status 2.
  EXPECT_EQ(run.err, "tallorex-report: no site named '" + lower + "' (did you mean '" +
                         sites_.front() + "'?)\n");
  // A value of 5000 characters must not fill the terminal: the message stays below 200 bytes, and
  // "..." shows that the value was cut.
  run = Report(With(FlowArgs(), "--kind", std::string(5000, 'k')));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_LT(run.err.size(), 200u) << run.err;
  EXPECT_NE(run.err.find("..."), std::string::npos);
}

TEST_F(ReportCliTest, ReportFileNamingSitesNotInTheListSaysSo) {
  test::TempDir files;
  std::string lower = sites_.back();
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // Names inside a report file follow the same exact comparison as names on the command line, but
  // the failure belongs to the file, so the status is 3 and not 2. In each case one end of the
  // range is valid, and the message must name the other.
  const struct {
    const char* what;
    std::string first, last;
    std::string says;
  } cases[] = {
      {"unknown first", "GONE001", sites_.back(), "names the site 'GONE001', which is not in the list"},
      {"unknown last", sites_.front(), "GONE999", "names the site 'GONE999', which is not in the list"},
      {"last in other case", sites_.front(), lower,
       "names the site '" + lower + "', which is not in the list (did you mean '" + sites_.back() + "'?)"},
  };
  for (const auto& c : cases) {
    const std::string file = files / "range.rpt";
    // The contents are kind 0, the flow report, then the two dates as day, month and two-digit
    // year: {10, 3, 24} is 2024-03-10. The file itself is valid, so only the site name can cause
    // the refusal.
    ASSERT_TRUE(WriteReportFile(file, ReportFileContents{0, {1, 3, 24}, {10, 3, 24}, c.first, c.last}));
    ExpectFailure({"--install", install(), "--rpt", file}, 3, c.what);
    EXPECT_NE(Report({"--install", install(), "--rpt", file}).err.find(c.says), std::string::npos)
        << c.what;
  }
}

// On an installation that requires a logon the command line does too, checked as the desktop
// program checks it; a refusal is one line and status 5, and the password shows nowhere.
TEST_F(ReportCliTest, LogonIsRequiredWhereTheInstallationRequiresOne) {
  // The password files have a folder of their own, apart from the installation that is being
  // tested.
  test::TempDir logon, secrets;
  const test::ProgramRun made = test::RunProgram(
      test::ToolPath("demo/tallorex-make-demo"),
      {logon.path(), "--sites", "3", "--days", "10", "--end", "2024-03-10", "--seed", "11", "--logon"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The demo prints its two users: "logon user NAME password PASSWORD: ...".
  std::vector<std::pair<std::string, std::string>> users;
  std::istringstream lines(made.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string logonWord, userWord, name, passwordWord, password;
    // A line counts only if it has at least five words, begins with "logon" and its fifth word
    // ends in a colon; other lines of the demo's output are passed over. The colon is then cut
    // off, so "PASSWORD:" gives "PASSWORD".
    if (words >> logonWord >> userWord >> name >> passwordWord >> password && logonWord == "logon" &&
        password.ends_with(":"))
      users.emplace_back(name, password.substr(0, password.size() - 1));
  }
  // Must come before the two bindings below, which would read past the end of a shorter list.
  ASSERT_EQ(users.size(), 2u) << made.out;
  const auto& [engineer, engineerPassword] = users[0];  // may run Tallorex
  const auto& [surveyor, surveyorPassword] = users[1];  // may not
  // Writes the text unchanged and returns the path. Each caller uses a name of its own, because
  // the files stay: "good" is used again near the end of the test.
  auto passwordFile = [&](const std::string& name, const std::string& text) {
    test::WriteTextFile(secrets / name, text);
    return secrets / name;
  };
  const Args base = With(FlowArgs(), "--install", logon.path());
  auto as = [&](const std::string& user, const std::string& file) {
    return With(With(base, "--user", user), "--password-file", file);
  };
  // A password file may end in LF, as editors write it, or in CR LF, as tried below; the line end
  // is not part of the password.
  const test::ProgramRun ok = Report(as(engineer, passwordFile("good", engineerPassword + "\n")));
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(CrlfLines(ok.out).size(), 3u + 3u);
  EXPECT_EQ(Report(as(engineer, passwordFile("crlf", engineerPassword + "\r\n"))).exitCode, 0);

  // Each reason for a refusal gives the same status 5, from no user at all to a correct password
  // of a user without the right. Letter case matters in the password and in the user name.
  const struct {
    const char* what;
    Args args;
  } refusals[] = {
      {"no user", base},
      {"wrong password", as(engineer, passwordFile("wrong", engineerPassword + "x\n"))},
      {"password of another case", as(engineer, passwordFile("case", "n" + engineerPassword.substr(1)))},
      {"user without the right to run Tallorex",
       as(surveyor, passwordFile("surveyor", surveyorPassword + "\n"))},
      {"unknown user", as("nobody", passwordFile("nobody", engineerPassword))},
      {"user name of another case", as("ENGINEER", passwordFile("upper", engineerPassword))},
      {"empty password file", as(engineer, passwordFile("empty", ""))},
      {"missing password file", as(engineer, secrets / "absent")},
  };
  for (const auto& r : refusals) {
    ExpectFailure(r.args, 5, r.what);
    // ExpectFailure does not return its run, so the program runs again to search its message.
    // Standard output needs no search, as it was already found empty.
    const test::ProgramRun run = Report(r.args);
    EXPECT_EQ(run.err.find(engineerPassword), std::string::npos) << r.what;
    EXPECT_EQ(run.err.find(surveyorPassword), std::string::npos) << r.what;
  }
  // --password-file alone is a bad command line.
  ExpectFailure(With(base, "--password-file", secrets / "good"), 2, "password file without user");
  // An installation without a logon takes none.
  EXPECT_EQ(Report(With(With(FlowArgs(), "--user", engineer), "--password-file", secrets / "good"))
                .exitCode,
            0);
}

TEST_F(ReportCliTest, UnusableReportConfigurationGivesStatusThree) {
  test::TempDir files;
  // The intact file is the control: the last line of the test shows that it works, so the refusals
  // come from what was changed in the others.
  const std::string good = files / "good.rpt";
  ReportFileContents contents{0, {1, 3, 24}, {10, 3, 24}, sites_.front(), sites_.back()};
  ASSERT_TRUE(WriteReportFile(good, contents));
  const std::string damaged = files / "damaged.rpt";
  fs::copy_file(good, damaged);
  test::FlipByte(damaged, fs::file_size(damaged) / 2);
  const std::string unknownKind = files / "kind.rpt";
  ReportFileContents other = contents;
  // The file is written in the regular way with another kind, so it is undamaged and the refusal
  // must come from the kind itself. The kinds used by the reports here are 0, 1 and 2.
  other.kind = 7;
  ASSERT_TRUE(WriteReportFile(unknownKind, other));

  const Args base = {"--install", install()};
  ExpectFailure(With(base, "--rpt", files / "missing.rpt"), 3, "missing file");
  ExpectFailure(With(base, "--rpt", damaged), 3, "flipped byte");
  ExpectFailure(With(base, "--rpt", unknownKind), 3, "unknown kind");
  EXPECT_EQ(Report(With(base, "--rpt", good)).exitCode, 0);
}

TEST_F(ReportCliTest, ReportFileGivesTheReportOfTheSameOptions) {
  // Each case pairs a report file with the options that mean the same. The balance case stores the
  // 9th before the 2nd, while its options give them in order, so dates from a file must be put in
  // order as well.
  const struct {
    const char* what;
    ReportFileContents contents;
    Args equivalent;
  } cases[] = {
      {"flow summary of every site",
       {0, {1, 3, 24}, {10, 3, 24}, sites_.front(), sites_.back()},
       {"--kind", "flow", "--from", "2024-03-01", "--to", "2024-03-10", "--first", sites_.front(),
        "--last", sites_.back()}},
      {"daily balance of some sites, dates stored in reverse",
       {1, {9, 3, 24}, {2, 3, 24}, sites_[1], sites_[4]},
       {"--kind", "balance", "--from", "2024-03-02", "--to", "2024-03-09", "--first", sites_[1],
        "--last", sites_[4]}},
      {"night flow trend",
       {2, {4, 3, 24}, {10, 3, 24}, sites_.front(), sites_.back()},
       {"--kind", "trend", "--from", "2024-03-04", "--to", "2024-03-10", "--first", sites_.front(),
        "--last", sites_.back()}},
      {"one day of one site",
       {0, {5, 3, 24}, {5, 3, 24}, sites_[2], sites_[2]},
       {"--kind", "flow", "--from", "2024-03-05", "--to", "2024-03-05", "--first", sites_[2],
        "--last", sites_[2]}},
  };
  test::TempDir files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round writes over the same file, so the next case also replaces what the case before it
    // saved.
    ASSERT_TRUE(WriteReportFile(files / "saved.rpt", c.contents));
    Args direct = {"--install", install()};
    direct.insert(direct.end(), c.equivalent.begin(), c.equivalent.end());
    test::ProgramRun expected = Report(direct);
    ASSERT_EQ(expected.exitCode, 0) << expected.err;
    // Only the installation and the file are given: kind, dates and sites must come from the file,
    // and giving dates beside it would be refused.
    test::ProgramRun fromFile = Report({"--install", install(), "--rpt", files / "saved.rpt"});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, expected.out);
    // A relative name of the file is taken from where the program was started.
    test::ProgramRun relative =
        Report({"--install", install(), "--rpt", "saved.rpt"}, files.path());
    ASSERT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(relative.out, expected.out);
  }
}

}  // namespace
}  // namespace tallorex
