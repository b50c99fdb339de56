/*
 * Saves a flow summary as a workbook, reads it back with the suite's own reader and holds the
 * result against the grid it came from. The fixture fills a site list and a canned channel source,
 * lets BuildFlowSummary turn them into the grid, and SaveAndRead writes that grid with whatever
 * info_ holds at the time of the call. Tests therefore change info_ first and save afterwards. The
 * choice between number, count, placeholder and text is also checked without a file, through
 * XlsxCellOf, and further tests cover names and headers, the locale, failed saves and the period
 * text.
 */
#include "core/exchange/xlsx/xlsx_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/config/word_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "tests/support/test_support.h"
#include "tests/support/xlsx_reader.h"

namespace tallorex {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStart = 19723 * kDay;  // 1 January 2024

// Answers from two maps keyed by site name and channel index. A pair that was never entered gives
// an empty series or no last value, which is how a site without data comes about.
class FixedSource : public ChannelSource {
 public:
  std::map<std::pair<std::string, int>, ChannelSeries> periods;
  std::map<std::pair<std::string, int>, float> lastValues;
  ChannelSeries Period(const ReportSite& site, int channel) override {
    auto it = periods.find({site.name, channel});
    return it == periods.end() ? ChannelSeries{} : it->second;
  }
  std::optional<float> LastValue(const ReportSite& site, int channel) override {
    auto it = lastValues.find({site.name, channel});
    if (it == lastValues.end()) return std::nullopt;
    return it->second;
  }
};

// One day of hourly samples from midnight, rising by 0.125 an hour: base 1 runs from 1.0 to 3.875.
// The step is exact in binary, so the samples carry no rounding of their own.
ChannelSeries HourlyDay(float base) {
  ChannelSeries series{kStart, 3600, {}, {}, {}, {}};
  for (int h = 0; h < 24; ++h) {
    series.values.push_back(base + static_cast<float>(h) * 0.125f);
    // Hour 3 is flagged missing but still has a value, which keeps both vectors at 24 entries with
    // the hour as index.
    series.flags.push_back(h == 3 ? kSampleMissing : 0);
  }
  return series;
}

class XlsxExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    words_.SetProgramDirectory("");
    words_.LoadWordFiles(kTallorexWordSets);
    // A full site, one without any data (its figures are placeholders) and one whose name reads
    // as a number.
    for (const char* name : {"A01", "B02", "123"}) {
      ReportSite site;
      site.name = name;
      site.referenceFlow = 2.5f;
      site.propertyCount1 = 40;
      // Seconds after midnight, so the window is 02:00 to 04:00 and the missing sample of 03:00
      // falls inside it.
      site.nightWindowStart = 2 * 3600;
      site.nightWindowEnd = 4 * 3600;
      // The indexes 0 and 1 are the channel numbers under which the source is filled below.
      site.channelKinds[0] = kFlowChannelKind;
      site.channelKinds[1] = kLastReadingChannelKind;
      site.selected = true;
      sites_.InsertSite(site);
    }
    source_.periods[{"A01", 0}] = HourlyDay(1.0f);
    source_.periods[{"123", 0}] = HourlyDay(-3.0f);
    source_.lastValues[{"A01", 1}] = 42.125f;
    // Comes after the words, sites and source are filled, because the grid is made from what they
    // hold at this moment.
    BuildFlowSummary(grid_, sites_, source_, words_);
    info_.sheetName = "Flow summary";
    info_.caption = "Flow summary : 01/01/2024 - 01/01/2024 : 123 - B02";
    info_.period = "01/01/2024 - 01/01/2024";
  }

  // A failed save or read is reported without ending the test, and an empty sheet is returned in
  // place of the missing one. The file name can be given so that one test can save a second
  // workbook beside the first.
  test::WorkbookSheet SaveAndRead(const std::string& name = "report.xlsx") {
    const std::string path = dir_ / name;
    const XlsxSaveResult result = SaveXlsx(grid_, path, info_);
    EXPECT_TRUE(result.saved()) << result.cause;
    auto sheet = test::ReadWorkbook(path);
    EXPECT_TRUE(sheet.has_value());
    return sheet ? *sheet : test::WorkbookSheet{};
  }

  test::TempDir dir_;
  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
  SiteList sites_;
  FixedSource source_;
  ReportGrid grid_;
  XlsxReportInfo info_;
};

TEST(XlsxCellKinds, FiguresBecomeNumbersOfTheValueTheyShowAndTextsStayTexts) {
  ReportGrid grid;
  grid.SetFixedRowCount(1);
  grid.Resize(3, 2);
  grid.SetValue(0, 1, ReportValue::Number(1));  // a header row is texts whatever it holds
  struct Case {
    const char* name;
    ReportValue value;
    XlsxCellKind kind;
    double number;
  };
  // The number column is what the cell must hold after rounding to three decimals. 0.0625 is exact
  // in binary and lies halfway between 0.062 and 0.063, and the even last digit wins.
  const Case cases[] = {
      {"number", ReportValue::Number(1.5), XlsxCellKind::Number, 1.5},
      // The cell holds the figure as its three decimals show it, as the CSV has it.
      {"rounded", ReportValue::Number(2.0 / 3), XlsxCellKind::Number, 0.667},
      {"tie", ReportValue::Number(0.0625), XlsxCellKind::Number, 0.062},
      {"negative zero", ReportValue::Number(-0.0004), XlsxCellKind::Number, 0},
      {"count", ReportValue::Count(-7), XlsxCellKind::Count, -7},
      {"missing", ReportValue::Missing(NoValueReason::kNoReadingOnEndDate), XlsxCellKind::NoValue,
       0},
      // Not a figure a double shows again: its text goes in.
      {"infinite", ReportValue::Number(HUGE_VAL), XlsxCellKind::Text, 0},
      // A text stays a text, however much it reads like a figure.
      {"figure-like text", ReportValue::Text("1.500"), XlsxCellKind::Text, 0},
      {"count-like text", ReportValue::Text("12"), XlsxCellKind::Text, 0},
      {"placeholder text", ReportValue::Text(kNoValue), XlsxCellKind::Text, 0},
      {"empty", ReportValue(), XlsxCellKind::Text, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same body cell, so the kind can depend only on the value and not on
    // the position.
    grid.SetValue(2, 1, c.value);
    const XlsxCell cell = XlsxCellOf(grid, 2, 1);
    EXPECT_EQ(cell.kind, c.kind);
    EXPECT_EQ(cell.value, c.number);
  }
  // Row 0 is the fixed row: its Number(1) from above still comes out as text.
  EXPECT_EQ(XlsxCellOf(grid, 0, 1).kind, XlsxCellKind::Text);
  // Row 5, column 5 lies outside the 3 by 2 grid and is answered as text.
  EXPECT_EQ(XlsxCellOf(grid, 5, 5).kind, XlsxCellKind::Text);
}

TEST_F(XlsxExportTest, EveryCellReadsBackWithTheGridsTypeAndValue) {
  const test::WorkbookSheet sheet = SaveAndRead();
  int numbers = 0, counts = 0, placeholders = 0;
  for (int row = 0; row < grid_.rowCount(); ++row) {
    for (int column = 0; column < grid_.columnCount(); ++column) {
      SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
      const std::string& text = grid_.Text(row, column);
      const test::WorkbookCell* cell = sheet.Find(row, column);
      // An empty body cell in the default colour is left out of the file. Header cells and
      // coloured cells are written even when they have no text.
      if (text.empty() && row != 0 && grid_.Cell(row, column).background == CellColour::Default) {
        EXPECT_EQ(cell, nullptr);
        continue;
      }
      ASSERT_NE(cell, nullptr);
      if (row == 0) {
        EXPECT_EQ(cell->type, 's');
        EXPECT_EQ(cell->text, text);
        EXPECT_TRUE(cell->bold);
        EXPECT_TRUE(cell->wrap);
      } else if (text == kNoValue) {
        ++placeholders;
        EXPECT_EQ(cell->type, 's');
        EXPECT_EQ(cell->text, "***");
      } else if (column == 0 && grid_.RowSite(row) != nullptr) {
        // This branch has to stand before those for figures: the site name "123" has neither a
        // point nor a space and would otherwise be taken for a count.
        EXPECT_EQ(cell->type, 's');
        EXPECT_EQ(cell->text, text);
      } else if (text.find('.') != std::string::npos) {
        // A point in the text marks a figure with three decimals. The stored number is formatted
        // again and must give the grid's text, so 2.5 has to come back as "2.500".
        ++numbers;
        EXPECT_EQ(cell->type, 'n');
        EXPECT_EQ(cell->numberFormat, "0.000");
        EXPECT_EQ(FormatReportNumber(cell->number), text);
      } else if (!text.empty() && text.find(' ') == std::string::npos) {
        ++counts;
        EXPECT_EQ(cell->type, 'n');
        EXPECT_EQ(cell->numberFormat, "0");
        EXPECT_EQ(FormatReportCount(static_cast<long long>(cell->number)), text);
      } else {
        // What is left is text with spaces, stored as a string, or an empty cell that exists only
        // for its colour, stored as a blank.
        EXPECT_EQ(cell->type, text.empty() ? 'b' : 's');
        EXPECT_EQ(cell->text, text);
      }
      EXPECT_FALSE(row > 0 && cell->bold);
    }
  }
  // The fixture reaches every kind of cell.
  EXPECT_GT(numbers, 10);
  EXPECT_EQ(counts, 1);
  EXPECT_GT(placeholders, 5);
  // The numeric-looking site name stays the name.
  EXPECT_EQ(sheet.Find(1, 0)->text, "123");
}

TEST_F(XlsxExportTest, HeaderFrozenLabelsColouredWidthsFittedCaptionInThePageHeader) {
  // The background comes first and the text colour second, both as 0xRRGGBB, as the fill and font
  // colours read back below show.
  info_.colours = {0xD4D0C8, 0x000080};
  info_.caption = "Flow & summary";
  const test::WorkbookSheet sheet = SaveAndRead();
  EXPECT_EQ(sheet.frozenRows, 1);
  EXPECT_EQ(sheet.name, "Flow summary");
  EXPECT_EQ(sheet.title, "Flow & summary");
  // In a page header &C opens the centre part and &R the right one, so an ampersand of the caption
  // itself is doubled. The title has no such codes and keeps it single.
  EXPECT_EQ(sheet.pageHeader, "&CFlow && summary&R01/01/2024 - 01/01/2024");
  const int labelsRow = grid_.rowCount() - 2;
  for (int column = 0; column < grid_.columnCount(); ++column) {
    SCOPED_TRACE(column);
    const test::WorkbookCell* cell = sheet.Find(labelsRow, column);
    if (column < flow_summary::kColouredLabelColumns) {
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->fill, "D4D0C8");
      EXPECT_EQ(cell->fontColour, "000080");
    } else {
      EXPECT_EQ(cell, nullptr);
    }
    // Wide enough for every figure and name on one line, and for the longest header word.
    ASSERT_TRUE(sheet.columnWidths.count(column));
    // Starts below the header, whose cells wrap. Texts with a space are passed over too, since
    // only unbroken ones have to fit on one line.
    for (int row = 1; row < grid_.rowCount(); ++row) {
      const std::string& text = grid_.Text(row, column);
      if (text.find(' ') == std::string::npos) {
        EXPECT_GE(sheet.columnWidths.at(column), static_cast<double>(text.size()));
      }
    }
    // The upper bound keeps a long text from stretching its column without limit.
    EXPECT_LE(sheet.columnWidths.at(column), 62.0);
  }
  // Black, the classic window text, is a colour of its own and not "automatic".
  info_.colours = {0xF0F0F0, 0x000000};
  const test::WorkbookSheet black = SaveAndRead("black.xlsx");
  EXPECT_EQ(black.Find(labelsRow, 0)->fontColour, "000000");
  EXPECT_EQ(black.Find(labelsRow, 0)->fill, "F0F0F0");
}

TEST_F(XlsxExportTest, SheetNameAndPageHeaderAreCutToWhatTheFormatHolds) {
  // Characters a sheet name may not hold become spaces, and those at the end are trimmed: ": ["
  // turns into the three spaces before 01, while "]*?" disappears.
  info_.sheetName = "Flow/summary: [01/01]*?";
  // The caption alone is longer than the 255 characters allowed for the page header. It is the
  // caption that gets cut, so the period after &R survives whole.
  info_.caption = std::string(300, 'c');
  info_.period = "p";
  test::WorkbookSheet sheet = SaveAndRead();
  EXPECT_EQ(sheet.name, "Flow summary   01 01");
  EXPECT_LE(sheet.pageHeader.size(), 255u);
  EXPECT_EQ(sheet.pageHeader.substr(0, 4), "&Ccc");
  EXPECT_EQ(sheet.pageHeader.substr(sheet.pageHeader.size() - 3), "&Rp");

  // Nothing usable is left of a name made of apostrophes alone, so the fallback name is used.
  info_.sheetName = "'''";
  info_.caption = "Caf\xE9";  // single-byte text of the suite's files
  sheet = SaveAndRead("b.xlsx");
  EXPECT_EQ(sheet.name, "Report");
  EXPECT_EQ(sheet.title, "Caf\xC3\xA9");
}

TEST_F(XlsxExportTest, NumbersAreWrittenWithAPointUnderADecimalCommaLocale) {
  const std::string path = dir_ / "comma.xlsx";
  // Declared outside the block because only the save runs under the comma locale; the reading and
  // the checks follow once the locale is restored.
  XlsxSaveResult result;
  {
    test::ScopedDecimalCommaLocale comma;
    // A machine without such a locale skips the test instead of failing it.
    if (!comma.active()) GTEST_SKIP() << comma.why();
    ASSERT_TRUE(comma.decimalComma());
    result = SaveXlsx(grid_, path, info_);
  }
  ASSERT_TRUE(result.saved());
  auto sheet = test::ReadWorkbook(path);
  ASSERT_TRUE(sheet);
  const test::WorkbookCell* cell = sheet->Find(1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text, "2.5");
  for (int column = 1; column < grid_.columnCount(); ++column) {
    const XlsxCell expected = XlsxCellOf(grid_, 1, column);
    if (expected.kind != XlsxCellKind::Number) continue;
    // Compared exactly: the digits in the file must read back as the very same double.
    EXPECT_EQ(sheet->Find(1, column)->number, expected.value) << column;
  }
}

TEST_F(XlsxExportTest, ASaveReplacesTheFileWholeOrLeavesIt) {
  // The workbook is built in the temporary folder: one of this test's own, so that another
  // program's save at the same moment is not taken for a file this one left behind.
  const test::TempDir scratch;
  // Declared after scratch and so undone before it: the variable is restored while the folder
  // still exists.
  const test::ScopedEnv temporaryFolder("TMPDIR", scratch.path().c_str());
  const std::string path = dir_ / "report.xlsx";
  // The old content is long, so that remains of it behind a shorter workbook would spoil the
  // reading.
  test::WriteTextFile(path, std::string(100000, 'x'));
  ASSERT_TRUE(SaveXlsx(grid_, path, info_).saved());
  EXPECT_TRUE(test::ReadWorkbook(path).has_value());

  const XlsxSaveResult noFolder = SaveXlsx(grid_, dir_ / "missing/report.xlsx", info_);
  EXPECT_EQ(noFolder.status, XlsxSaveStatus::NotOpened);
  EXPECT_EQ(noFolder.cause, platform::kCauseBadPath);
  EXPECT_EQ(SaveXlsx(grid_, "", info_).status, XlsxSaveStatus::NotOpened);

  // More rows than a sheet holds: nothing is written over the previous workbook.
  const std::vector<std::uint8_t> before = test::ReadFile(path);
  ReportGrid huge;
  // A sheet holds 1048576 rows. The grid has one more, and the text in its last row, index
  // 1048576, makes that row one that needs writing.
  huge.Resize(1048577, 1);
  huge.SetText(1048576, 0, "past the last row");
  const XlsxSaveResult tooLarge = SaveXlsx(huge, path, info_);
  EXPECT_EQ(tooLarge.status, XlsxSaveStatus::WriteFailed);
  EXPECT_EQ(test::ReadFile(path), before);
  // No temporary workbook is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("tallorex-") && name.ends_with(".xlsx")) << name;
  }
}

TEST(XlsxPeriod, BothDatesInTheDateStyle) {
  EXPECT_EQ(ReportPeriodText(kStart, kStart + 6 * kDay, DateStyle::kYearMonthDay),
            "2024/01/01 - 2024/01/07");
  // A period of one day still shows both dates, and the end is the last day itself, not the
  // midnight after it.
  EXPECT_EQ(ReportPeriodText(kStart, kStart, DateStyle::kDayMonthYear), "01/01/2024 - 01/01/2024");
}

}  // namespace
}  // namespace tallorex
