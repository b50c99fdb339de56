// Why a file could not be written, in the words a user can act on.
#include "core/base/write_failure.h"

#include "core/base/file_cause.h"

namespace tallorex {

// Turns a numeric file cause into a short message for the user. CannotWriteMessage passes the
// cause through WriteFailureOf, which merges related causes into one kind, and then through
// WriteFailureWords, and puts the shortened path in front. A cause without a case here, kCauseNone
// included, becomes kOther.
WriteFailure WriteFailureOf(int cause) {
  switch (cause) {
    case platform::kCauseAccessDenied: return WriteFailure::kPermissionDenied;
    case platform::kCauseDiskFull:
    case platform::kCauseDirectoryFull: return WriteFailure::kDiskFull;
    case platform::kCauseFileNotFound:
    case platform::kCauseBadPath: return WriteFailure::kNoSuchFolder;
    case platform::kCauseIsDirectory: return WriteFailure::kIsAFolder;
    case platform::kCauseSharingViolation:
    case platform::kCauseLockViolation: return WriteFailure::kInUse;
    default: return WriteFailure::kOther;
  }
}

std::string_view WriteFailureWords(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kPermissionDenied: return "permission denied";
    case WriteFailure::kDiskFull: return "disk full";
    case WriteFailure::kNoSuchFolder: return "no such folder";
    case WriteFailure::kIsAFolder: return "is a folder";
    case WriteFailure::kInUse: return "in use by another program";
    // Leaves the switch, so that kOther and a value outside the enumeration both end in the
    // general words below.
    case WriteFailure::kOther: break;
  }
  return "write error";
}

std::string CannotWriteMessage(const std::string& path, int cause) {
  return "cannot write '" + EchoText(path) + "': " +
         std::string(WriteFailureWords(WriteFailureOf(cause)));
}

std::string EchoText(std::string_view text, std::size_t limit) {
  constexpr std::string_view kCut = "...";
  if (text.size() <= limit || limit <= kCut.size() + 2) return std::string(text);
  // With the default limit of 120, keep is 117 and head 58, so 58 + 3 + 59 characters make exactly
  // 120; an odd remainder goes to the tail.
  const std::size_t keep = limit - kCut.size();
  const std::size_t head = keep / 2;
  return std::string(text.substr(0, head)) + std::string(kCut) +
         std::string(text.substr(text.size() - (keep - head)));
}

}  // namespace tallorex
