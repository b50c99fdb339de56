// Writing the report grid as an Excel workbook with libxlsxwriter.
#include "core/exchange/xlsx/xlsx_export.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/config/date_text.h"
#include "core/datastore/guarded_file.h"
#include "core/exchange/csv_export.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"

namespace tallorex {

namespace {

constexpr const char* kDefaultSheetName = "Report";
constexpr std::size_t kSheetNameLimit = 31;
constexpr std::size_t kHeaderLimit = 255;  // characters of a page header, codes included
// Column widths in characters of the default font: a text with spaces may wrap at this width,
// no column grows past the limit.
constexpr std::size_t kWrapWidth = 18;
constexpr std::size_t kWidthLimit = 60;
constexpr double kWidthPadding = 2;
constexpr double kLineHeight = 15;               // points, of the default font
constexpr std::uint32_t kHeaderFill = 0xE8E8E8;  // the printed report's header grey
constexpr const char* kNumberFormat = "0.000";
constexpr const char* kCountFormat = "0";

// libxlsxwriter writes numbers with the C library's printf, which follows LC_NUMERIC: under a
// locale with a decimal comma every number would be written as "1,5" and the workbook be
// broken. The writing thread uses the "C" numeric rules while a workbook is built.
class ClassicNumericLocale {
 public:
  ClassicNumericLocale() {
    locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    if (base == nullptr) return;
    classic_ = ::newlocale(LC_NUMERIC_MASK, "C", base);
    if (classic_ == nullptr) {
      ::freelocale(base);
      return;
    }
    previous_ = ::uselocale(classic_);
  }
  ~ClassicNumericLocale() {
    if (classic_ == nullptr) return;
    ::uselocale(previous_);
    ::freelocale(classic_);
  }
  ClassicNumericLocale(const ClassicNumericLocale&) = delete;
  ClassicNumericLocale& operator=(const ClassicNumericLocale&) = delete;

 private:
  locale_t classic_ = nullptr;
  locale_t previous_ = nullptr;
};

std::string Latin1ToUtf8(const std::string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// Control characters have no place in a page header or a sheet name.
std::string WithoutControls(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

std::string SheetNameOf(const std::string& wanted) {
  std::string name = WithoutControls(wanted);
  for (char& c : name) {
    if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = ' ';
  }
  if (name.size() > kSheetNameLimit) name.resize(kSheetNameLimit);
  // A name may neither start nor end with an apostrophe, nor be blank.
  while (!name.empty() && (name.back() == '\'' || name.back() == ' ')) name.pop_back();
  while (!name.empty() && (name.front() == '\'' || name.front() == ' ')) name.erase(0, 1);
  return name.empty() ? kDefaultSheetName : name;
}

std::string HeaderEscaped(const std::string& text) {
  std::string escaped;
  for (char c : WithoutControls(text)) {
    if (c == '&') escaped += '&';
    escaped += c;
  }
  return escaped;
}

// "&C caption &R period", the caption cut first and the period after it where both together
// would not fit. Each Latin-1 character is one character of the header.
std::string PageHeaderText(const XlsxReportInfo& info) {
  std::string caption = info.caption;
  std::string period = info.period;
  auto compose = [&] { return "&C" + HeaderEscaped(caption) + "&R" + HeaderEscaped(period); };
  while (compose().size() > kHeaderLimit && !caption.empty()) caption.pop_back();
  while (compose().size() > kHeaderLimit && !period.empty()) period.pop_back();
  return Latin1ToUtf8(compose());
}

std::size_t LongestWord(const std::string& text) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (char c : text) {
    current = c == ' ' ? 0 : current + 1;
    longest = std::max(longest, current);
  }
  return longest;
}

// Lines a text takes when wrapped at its spaces within `width` characters.
int WrappedLines(const std::string& text, std::size_t width) {
  int lines = 1;
  std::size_t used = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - start;
    if (word > 0) {
      if (used > 0 && used + 1 + word > width) {
        ++lines;
        used = word;
      } else {
        used += (used > 0 ? 1 : 0) + word;
      }
    }
    start = end + 1;
  }
  return lines;
}

bool IsHeaderRow(const ReportGrid& grid, int row) {
  return row < grid.fixedRowCount();
}

// Header texts and texts of several words (the labels row) wrap; figures and names do not.
bool Wraps(const ReportGrid& grid, int row, int column, const XlsxCell& cell) {
  if (IsHeaderRow(grid, row)) return true;
  return cell.kind == XlsxCellKind::Text && grid.Text(row, column).find(' ') != std::string::npos;
}

std::vector<double> ColumnWidths(const ReportGrid& grid) {
  std::vector<double> widths(static_cast<std::size_t>(grid.columnCount()), 0);
  for (int column = 0; column < grid.columnCount(); ++column) {
    std::size_t width = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
      const std::string& text = grid.Text(row, column);
      const XlsxCell cell = XlsxCellOf(grid, row, column);
      if (Wraps(grid, row, column, cell)) {
        width = std::max({width, LongestWord(text), std::min(text.size(), kWrapWidth)});
      } else {
        width = std::max(width, text.size());
      }
    }
    widths[static_cast<std::size_t>(column)] =
        static_cast<double>(std::min(width, kWidthLimit)) + kWidthPadding;
  }
  return widths;
}

// libxlsxwriter takes 0 for "no colour"; black has a value of its own.
lxw_color_t ColourValue(std::int64_t rgb) {
  if (rgb == 0) return static_cast<lxw_color_t>(LXW_COLOR_BLACK);
  return static_cast<lxw_color_t>(rgb);
}

class FormatCache {
 public:
  explicit FormatCache(lxw_workbook* workbook) : workbook_(workbook) {}

  lxw_format* Get(XlsxCellKind kind, bool header, bool wrap, std::int64_t fill,
                  std::int64_t fontColour) {
    const auto key = std::make_tuple(static_cast<int>(kind), header, wrap, fill, fontColour);
    auto found = formats_.find(key);
    if (found != formats_.end()) return found->second;
    lxw_format* format = workbook_add_format(workbook_);
    if (format == nullptr) return nullptr;
    if (kind == XlsxCellKind::Number) format_set_num_format(format, kNumberFormat);
    if (kind == XlsxCellKind::Count) format_set_num_format(format, kCountFormat);
    // The placeholder stands where a figure would, at the right of its cell.
    if (kind == XlsxCellKind::NoValue) format_set_align(format, LXW_ALIGN_RIGHT);
    if (header) {
      format_set_bold(format);
      format_set_align(format, LXW_ALIGN_CENTER);
      format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
      format_set_bottom(format, LXW_BORDER_THIN);
      fill = fill < 0 ? kHeaderFill : fill;
    }
    if (wrap) {
      format_set_text_wrap(format);
      format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    }
    if (fill >= 0) {
      format_set_pattern(format, LXW_PATTERN_SOLID);
      format_set_bg_color(format, ColourValue(fill));
    }
    if (fontColour >= 0) format_set_font_color(format, ColourValue(fontColour));
    formats_.emplace(key, format);
    return format;
  }

 private:
  lxw_workbook* workbook_;
  std::map<std::tuple<int, bool, bool, std::int64_t, std::int64_t>, lxw_format*> formats_;
};

std::int64_t ColourOf(CellColour colour, const XlsxColours& colours) {
  switch (colour) {
    case CellColour::ButtonFace:
      return colours.buttonFace & 0xFFFFFF;
    case CellColour::WindowText:
      return colours.windowText & 0xFFFFFF;
    case CellColour::Default:
      break;
  }
  return -1;
}

// Fills the workbook; false when libxlsxwriter refused any part of it.
bool FillWorkbook(lxw_workbook* workbook, const ReportGrid& grid, const XlsxReportInfo& info) {
  std::string sheetName = Latin1ToUtf8(SheetNameOf(info.sheetName));
  if (workbook_validate_sheet_name(workbook, sheetName.c_str()) != LXW_NO_ERROR)
    sheetName = kDefaultSheetName;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.c_str());
  if (sheet == nullptr) return false;
  bool ok = true;
  auto check = [&ok](lxw_error error) { ok = ok && error == LXW_NO_ERROR; };

  const std::string title = Latin1ToUtf8(WithoutControls(info.caption));
  lxw_doc_properties properties{};
  properties.title = const_cast<char*>(title.c_str());
  check(workbook_set_properties(workbook, &properties));

  FormatCache formats(workbook);
  const std::vector<double> widths = ColumnWidths(grid);
  for (int column = 0; column < grid.columnCount(); ++column) {
    check(worksheet_set_column(sheet, static_cast<lxw_col_t>(column),
                               static_cast<lxw_col_t>(column),
                               widths[static_cast<std::size_t>(column)], nullptr));
  }
  for (int row = 0; row < grid.rowCount(); ++row) {
    const auto r = static_cast<lxw_row_t>(row);
    const bool header = IsHeaderRow(grid, row);
    int lines = 1;
    for (int column = 0; column < grid.columnCount(); ++column) {
      const auto c = static_cast<lxw_col_t>(column);
      const ReportCell& content = grid.Cell(row, column);
      const XlsxCell cell = XlsxCellOf(grid, row, column);
      const bool wrap = Wraps(grid, row, column, cell);
      if (wrap) {
        const auto room =
            static_cast<std::size_t>(widths[static_cast<std::size_t>(column)] - kWidthPadding);
        lines = std::max(lines, WrappedLines(content.text(), std::max<std::size_t>(room, 1)));
      }
      const std::int64_t fill = ColourOf(content.background, info.colours);
      const std::int64_t fontColour = ColourOf(content.foreground, info.colours);
      // An empty cell is written only where it has something to show: a fill or a header.
      if (content.text().empty() && !header && fill < 0 && fontColour < 0) continue;
      lxw_format* format = formats.Get(cell.kind, header, wrap, fill, fontColour);
      if (format == nullptr) return false;
      if (cell.kind == XlsxCellKind::Number || cell.kind == XlsxCellKind::Count) {
        check(worksheet_write_number(sheet, r, c, cell.value, format));
      } else if (content.text().empty()) {
        check(worksheet_write_blank(sheet, r, c, format));
      } else {
        check(worksheet_write_string(sheet, r, c, Latin1ToUtf8(content.text()).c_str(), format));
      }
    }
    if (lines > 1) check(worksheet_set_row(sheet, r, kLineHeight * lines, nullptr));
  }
  if (grid.fixedRowCount() > 0) {
    worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(grid.fixedRowCount()), 0);
    check(worksheet_repeat_rows(sheet, 0, static_cast<lxw_row_t>(grid.fixedRowCount() - 1)));
  }
  check(worksheet_set_header(sheet, PageHeaderText(info).c_str()));
  worksheet_set_landscape(sheet);
  worksheet_fit_to_pages(sheet, 1, 0);
  return ok;
}

// The library reports its own failures on standard error; ours name the file and the cause,
// so its lines reach the terminal only when TALLOREX_XLSX_DIAGNOSTICS asks for them.
class QuietLibraryErrors {
 public:
  QuietLibraryErrors() : lock_(mutex_) {
    if (std::getenv("TALLOREX_XLSX_DIAGNOSTICS") != nullptr) return;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || sink < 0 || ::dup2(sink, STDERR_FILENO) < 0) Restore();
    if (sink >= 0) ::close(sink);
  }
  ~QuietLibraryErrors() { Restore(); }
  QuietLibraryErrors(const QuietLibraryErrors&) = delete;
  QuietLibraryErrors& operator=(const QuietLibraryErrors&) = delete;

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  static inline std::mutex mutex_;
  std::lock_guard<std::mutex> lock_;
  int saved_ = -1;
};

// A new, empty file in the temporary folder that no one else has taken.
std::string ReserveTemporaryFile() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "tallorex-%08x%08x.xlsx", random(), random());
    const std::string path = (folder / name).string();
    if (std::FILE* f = std::fopen(path.c_str(), "wx")) {
      std::fclose(f);
      return path;
    }
  }
  return {};
}

}  // namespace

XlsxCell XlsxCellOf(const ReportGrid& grid, int row, int column) {
  if (!grid.IsValid(row, column) || IsHeaderRow(grid, row)) return {};
  const ReportValue& value = grid.Value(row, column);
  if (value.kind() == CellKind::Missing) return {XlsxCellKind::NoValue, 0};
  const std::optional<double> shown = ShownNumber(value);
  if (!shown) return {};
  return {value.kind() == CellKind::Count ? XlsxCellKind::Count : XlsxCellKind::Number, *shown};
}

std::string ReportPeriodText(SuiteTime start, SuiteTime end, DateStyle style) {
  return FormatDate(start, style).text + " - " + FormatDate(end, style).text;
}

XlsxSaveResult SaveXlsx(const ReportGrid& grid, const std::string& fileName,
                        const XlsxReportInfo& info) {
  if (fileName.empty()) return {XlsxSaveStatus::NotOpened, platform::kCauseBadPath};
  if (int cause = CheckTargetWritable(fileName)) return {XlsxSaveStatus::NotOpened, cause};
  const std::string temporary = ReserveTemporaryFile();
  if (temporary.empty()) return {XlsxSaveStatus::WriteFailed, platform::kCauseGeneric};

  bool built = false;
  {
    ClassicNumericLocale numbers;
    QuietLibraryErrors quiet;
    lxw_workbook* workbook = workbook_new(temporary.c_str());
    if (workbook != nullptr) {
      built = FillWorkbook(workbook, grid, info);
      // Closing writes the file and frees the workbook, whether or not it was filled.
      built = workbook_close(workbook) == LXW_NO_ERROR && built;
    }
  }
  Bytes bytes;
  const bool read = built && ReadWholeFile(temporary, bytes) && !bytes.empty();
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  if (!read) return {XlsxSaveStatus::WriteFailed, platform::kCauseGeneric};
  if (int cause = ReplaceFileContents(fileName, bytes)) return {XlsxSaveStatus::WriteFailed, cause};
  return {};
}

}  // namespace tallorex
