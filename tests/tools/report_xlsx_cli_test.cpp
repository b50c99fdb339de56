// tallorex-report --xlsx on a demo installation: the workbook holds the CSV's report, figures
// as numbers equal to the CSV's texts.
#include <gtest/gtest.h>

#include <map>

#include <charconv>
#include <filesystem>
#include <memory>

#include "tests/support/test_support.h"
#include "tests/support/xlsx_reader.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

using Args = std::vector<std::string>;

// The text is cut at each CRLF before quotes are looked at, so a quoted field must not hold a CRLF
// itself. The line a,"b,""c""" becomes the two fields a and b,"c". A final CRLF adds no row, an
// empty text gives no rows, and a blank line gives a row of one empty field.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = at; i < end; ++i) {
      const char c = text[i];
      // The doubled quote has to be tested before the single one. Otherwise the pair would close
      // and reopen the field, and the quote character would be lost.
      if (quoted && c == '"' && i + 1 < end && text[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(fields);
    // When the last line has no CRLF this steps past the end of the text, which the loop condition
    // takes as finished.
    at = end + 2;
  }
  return rows;
}

// The whole text must be used up by the parse: 12.5 passes, while 2024-03-01 stops at the first
// hyphen and counts as text. The value may be changed even when the answer is false, so use it
// only after true.
bool ReadsAsNumber(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  auto parsed = std::from_chars(text.data(), end, value);
  return parsed.ec == std::errc() && parsed.ptr == end;
}

class ReportXlsxCliTest : public ::testing::Test {
 protected:
  // One installation serves all the tests of the suite. Ten days ending on 2024-03-10 begin on
  // 2024-03-01, which is the very period that Report asks for, and the fixed seed is passed on
  // every run.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::ProgramRun made = test::RunProgram(
        test::ToolPath("demo/tallorex-make-demo"),
        {dir_->path(), "--sites", "8", "--days", "10", "--end", "2024-03-10", "--seed", "5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // The installation and the period come first and the caller's arguments follow, so a test can
  // end the command line with an option that lacks its value.
  static test::ProgramRun Report(Args args) {
    Args all = {"--install", dir_->path(), "--from", "2024-03-01", "--to", "2024-03-10"};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProgram(test::ToolPath("report/tallorex-report"), all);
  }

  static std::unique_ptr<test::TempDir> dir_;
};

std::unique_ptr<test::TempDir> ReportXlsxCliTest::dir_;

TEST_F(ReportXlsxCliTest, WorkbookNumbersEqualTheCsvNumbers) {
  const std::map<std::string, std::string> sheetNames = {
      {"flow", "Flow summary"}, {"balance", "Daily balance"}, {"trend", "Night flow trend"}};
  for (const char* kind : {"flow", "balance", "trend"}) {
    SCOPED_TRACE(kind);
    test::TempDir out;
    const test::ProgramRun csv = Report({"--kind", kind});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const std::string path = out / "report.xlsx";
    const test::ProgramRun run = Report({"--kind", kind, "--xlsx", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << "the workbook is the output";
    auto sheet = test::ReadWorkbook(path);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, sheetNames.at(kind));
    // The caption centred, the period in the installation's date style at the right.
    const std::string caption = csv.err.empty() ? Report({"--kind", kind, "--table"}).out : "";
    // The caption is the first line of the table output. Without a line feed, find gives npos and
    // substr keeps the whole text.
    const std::string firstLine = caption.substr(0, caption.find('\n'));
    EXPECT_EQ(sheet->pageHeader, "&C" + firstLine + "&R03/01/24 - 03/10/24");

    const auto rows = CsvRows(csv.out);
    int numbers = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const std::string& text = rows[r][c];
        SCOPED_TRACE(testing::Message() << "row " << r << " column " << c << ": " << text);
        const test::WorkbookCell* cell = sheet->Find(static_cast<int>(r), static_cast<int>(c));
        // An empty CSV field sets no demand on the workbook: the cell may be absent or present.
        if (text.empty()) continue;
        ASSERT_NE(cell, nullptr);
        double value = 0;
        // Row 0 holds the headings, and rows 1 to 8 of the first column belong to the eight demo
        // sites. These cells must be text even where a name would parse as a number.
        const bool siteName = c == 0 && r > 0 && r <= 8;
        if (r > 0 && !siteName && ReadsAsNumber(text, value)) {
          ++numbers;
          EXPECT_EQ(cell->type, 'n');
          // Exact equality is meant: the CSV text is parsed to a double, and the workbook must
          // give back the same double, not just a near one.
          EXPECT_EQ(cell->number, value);
        } else {
          EXPECT_EQ(cell->type, 's');
          EXPECT_EQ(cell->text, text);
        }
      }
    }
    // The count starts afresh for each kind, so a report with few or no figures cannot pass merely
    // because there was little to compare.
    EXPECT_GT(numbers, 40);
  }
}

TEST_F(ReportXlsxCliTest, WorkbookBesideTheOtherOutputsAndFailures) {
  test::TempDir out;
  const test::ProgramRun csv = Report({"--kind", "flow"});
  const test::ProgramRun both =
      Report({"--kind", "flow", "--xlsx", out / "a.xlsx", "--out", out / "a.csv"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(test::ReadTextFile(out / "a.csv"), csv.out);
  EXPECT_TRUE(test::ReadWorkbook(out / "a.xlsx"));

  const test::ProgramRun table = Report({"--kind", "flow", "--xlsx", out / "b.xlsx", "--table"});
  ASSERT_EQ(table.exitCode, 0);
  EXPECT_EQ(table.out, Report({"--kind", "flow", "--table"}).out);

  // A relative name is taken from where the program was started.
  const test::ProgramRun relative =
      test::RunProgram(test::ToolPath("report/tallorex-report"),
                       {"--install", dir_->path(), "--kind", "flow", "--from", "2024-03-01", "--to",
                        "2024-03-10", "--xlsx", "relative.xlsx"},
                       out.path());
  ASSERT_EQ(relative.exitCode, 0) << relative.err;
  EXPECT_TRUE(std::filesystem::exists(out / "relative.xlsx"));

  // The folders no and such are never made under the temporary folder, so the workbook cannot be
  // created. That is a failure while running, with exit code 1, whereas an --xlsx without its
  // value below is a wrong command line, with exit code 2.
  const test::ProgramRun missing = Report({"--kind", "flow", "--xlsx", out / "no/such/a.xlsx"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.starts_with("tallorex-report: cannot write")) << missing.err;
  EXPECT_EQ(Report({"--kind", "flow", "--xlsx"}).exitCode, 2);
}

}  // namespace
}  // namespace tallorex
