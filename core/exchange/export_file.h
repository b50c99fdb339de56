// Files the desktop program writes at the user's request (a chart's picture or document): the
// target checked at once, then the bytes replacing the file whole.
#pragma once

#include <string>

#include "core/base/coding.h"
#include "core/base/result.h"

namespace tallorex {

// Done for cause 0; else the failure of writing `path` with that cause and the message
// "cannot write 'PATH': REASON".
Status WriteStatusOf(const std::string& path, int cause);
// Whether `path` can be written: an empty path, a missing folder or a file or folder that
// cannot be written is told at once, without the retries of an open.
Status CheckExportTarget(const std::string& path);
// After that check, replaces (or creates) the file with `bytes` crash-safely; on failure the
// file is as it was.
Status WriteExportFile(const std::string& path, ByteSpan bytes);
// The file could not be made (its contents could not be produced): the generic cause.
Failure ExportNotMade(const std::string& path);

}  // namespace tallorex
