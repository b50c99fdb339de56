// Writing a file the user asked for, with the cause of a failure kept.
#include "core/exchange/export_file.h"

#include "core/datastore/guarded_file.h"
#include "core/exchange/csv_export.h"

namespace tallorex {

Status WriteStatusOf(const std::string& path, int cause) {
  if (cause == 0) return {};
  return Failure{cause, path, CannotWriteMessage(path, cause)};
}

Status CheckExportTarget(const std::string& path) {
  if (path.empty()) return WriteStatusOf(path, platform::kCauseBadPath);
  return WriteStatusOf(path, CheckTargetWritable(path));
}

Status WriteExportFile(const std::string& path, ByteSpan bytes) {
  if (Status target = CheckExportTarget(path); !target) return target;
  return WriteStatusOf(path, ReplaceFileContents(path, bytes));
}

Failure ExportNotMade(const std::string& path) {
  return WriteStatusOf(path, platform::kCauseGeneric).failure();
}

}  // namespace tallorex
