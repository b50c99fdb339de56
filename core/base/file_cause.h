// The causes of a failed file operation, numbered as the suite's error log records them. The
// platform layer makes them from the operating system's errors; every layer above reads them.
#pragma once

namespace tallorex::platform {

// Failure causes of a file operation, numbered as the suite's error log records them.
enum FileCause : int {
  kCauseNone = 0,
  kCauseGeneric = 1,
  kCauseFileNotFound = 2,
  kCauseBadPath = 3,
  kCauseTooManyOpenFiles = 4,
  kCauseAccessDenied = 5,
  kCauseInvalidFile = 6,
  kCauseRemoveCurrentDir = 7,
  kCauseDirectoryFull = 8,
  kCauseBadSeek = 9,
  kCauseHardIO = 10,
  kCauseSharingViolation = 11,
  kCauseLockViolation = 12,
  kCauseDiskFull = 13,
  kCauseEndOfFile = 14,
  // This platform's own: a folder where a file was expected, and a chain of symbolic links that
  // never ends. Both are as permanent as a missing file, so an open gives up at once.
  kCauseIsDirectory = 15,
  kCauseLinkLoop = 16,
};

}  // namespace tallorex::platform
