// The report grid as an Excel workbook: figures as numeric cells, counts as integers, the header
// row bold and frozen, the labels row in its colours, the caption and period in the page header.
// A library of its own, so that the core library keeps no dependency beyond the standard one.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/calendar.h"

namespace tallorex {

class ReportGrid;

// How one grid cell goes into the workbook.
enum class XlsxCellKind {
  Text,     // a text cell: headers, labels, site names, anything that is not a figure
  Number,   // a numeric cell shown with three decimals
  Count,    // a numeric cell shown as an integer
  NoValue,  // a missing figure: a text cell holding kNoValue, so that a formula using it fails
};

struct XlsxCell {
  XlsxCellKind kind = XlsxCellKind::Text;
  double value = 0;  // of Number and Count
};

// What the typed cell becomes: figures numeric cells of the value they show (ShownNumber), so a
// numeric cell equals the CSV text; missing figures the placeholder; header rows always texts.
XlsxCell XlsxCellOf(const ReportGrid& grid, int row, int column);

// Colours of the labels row's cell colour roles, as 0xRRGGBB.
struct XlsxColours {
  std::uint32_t buttonFace = 0xF0F0F0;
  std::uint32_t windowText = 0x000000;
};

struct XlsxReportInfo {
  std::string sheetName;  // cut to what a sheet name may hold; "Report" when nothing is left
  std::string caption;    // centred in the page header
  std::string period;     // at the right of the page header
  XlsxColours colours;
};

// "first - last" of the report's two dates in the date style.
std::string ReportPeriodText(SuiteTime start, SuiteTime end, DateStyle style);

enum class XlsxSaveStatus {
  Saved,
  // The file cannot be opened for writing: the caller shows the standard message for `cause`.
  NotOpened,
  // Building or writing the workbook failed; the file is as it was before the save.
  WriteFailed,
};

struct XlsxSaveResult {
  XlsxSaveStatus status = XlsxSaveStatus::Saved;
  int cause = 0;
  bool saved() const { return status == XlsxSaveStatus::Saved; }
};

// Writes the grid as a workbook of one sheet, creating the file or replacing it whole. Texts of
// the grid are single-byte (Latin-1) texts of the suite's files and go in as their characters.
XlsxSaveResult SaveXlsx(const ReportGrid& grid, const std::string& fileName,
                        const XlsxReportInfo& info);

}  // namespace tallorex
