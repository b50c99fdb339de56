// Writing the report grid as comma-separated text.
#include "core/exchange/csv_export.h"

#include <cstdio>
#include <filesystem>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"

namespace tallorex {

namespace {

constexpr char kSeparator = ',';
constexpr const char* kLineEnd = "\r\n";  // as the suite's programs write text files

}  // namespace

// Takes one of two routes. An existing path is judged by opening it, a new one by looking at its
// parent folder, so checking a new name creates nothing.
int CheckTargetWritable(const std::string& fileName) {
  platform::DirEntry entry;
  if (platform::StatPath(fileName, entry)) {
    int cause = 0;
    std::string opened;
    // The exclusive open is itself the test: the stream is closed again with nothing written
    // through it, and a refusal supplies the cause to return.
    std::FILE* f = platform::OpenStream(
        fileName, platform::kModeWrite | platform::kShareExclusive | platform::kTypeBinary, cause,
        opened);
    if (!f) return cause;
    std::fclose(f);
    return 0;
  }
  // A bare name such as "grid.csv" has no folder part. It is relative to the current directory and
  // is accepted without a lookup.
  std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
  if (parent.empty()) return 0;
  if (!platform::StatPath(parent.string(), entry) || !entry.isDirectory) {
    return platform::kCauseBadPath;
  }
  return 0;
}

// Each inner quote is written twice and one more is put at either end: the three characters a"b
// become the six characters "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string RenderCsv(const ReportGrid& grid) {
  std::string text;
  if (grid.columnCount() == 0) return text;  // no cell, so no line end either
  for (int row = 0; row < grid.rowCount(); ++row) {
    for (int column = 0; column < grid.columnCount(); ++column) {
      // The separator goes before every column but the first, so a row of three empty cells still
      // gives two commas.
      if (column > 0) text += kSeparator;
      text += CsvField(grid.Text(row, column));
    }
    text += kLineEnd;
  }
  return text;
}

void WriteCsv(const ReportGrid& grid, std::ostream& out) {
  out << RenderCsv(grid);
}

CsvSaveResult SaveCsv(const ReportGrid& grid, const std::string& fileName) {
  if (fileName.empty()) return {CsvSaveStatus::NotOpened, platform::kCauseBadPath};
  // Checked before rendering, so that a refused target is reported as NotOpened and only a failed
  // replacement as WriteFailed.
  if (int cause = CheckTargetWritable(fileName)) return {CsvSaveStatus::NotOpened, cause};
  const std::string text = RenderCsv(grid);
  const ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (int cause = ReplaceFileContents(fileName, bytes)) {
    return {CsvSaveStatus::WriteFailed, cause};
  }
  return {};
}

}  // namespace tallorex
