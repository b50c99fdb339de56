// The report grid as comma-separated text: header row first, then every row in order, one line
// each with CRLF line ends.
#pragma once

#include <ostream>
#include <string>

namespace tallorex {

class ReportGrid;

// The text of one cell in a line: as shown, except that a text holding a comma, a double quote
// or a line break is quoted with its quotes doubled, so that it stays one field.
std::string CsvField(const std::string& text);

// The whole grid as CSV text.
std::string RenderCsv(const ReportGrid& grid);
void WriteCsv(const ReportGrid& grid, std::ostream& out);

enum class CsvSaveStatus {
  Saved,
  // The file cannot be opened for writing (read-only, held by another program, no such
  // directory): the caller shows the standard message for `cause`. Nothing was changed.
  NotOpened,
  // Writing the new contents failed: the caller shows "Unable to save grid list". The file is
  // as it was before the save.
  WriteFailed,
};

struct CsvSaveResult {
  CsvSaveStatus status = CsvSaveStatus::Saved;
  int cause = 0;  // file failure cause, 0 when saved
  bool saved() const { return status == CsvSaveStatus::Saved; }
};

// 0 when `fileName` can be written by a whole-file replacement, else the failure cause: an
// existing file must be writable by us, as an in-place save would need (the replacement itself
// would otherwise overwrite read-only files and ones another program holds locked); a new one
// needs an existing folder.
int CheckTargetWritable(const std::string& fileName);

// Writes the grid to a file, creating it or replacing its contents whole: a failed save leaves
// the previous file (or none) in place.
CsvSaveResult SaveCsv(const ReportGrid& grid, const std::string& fileName);

}  // namespace tallorex
