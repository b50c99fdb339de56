// Why a file could not be written, in the words a user can act on, from its file cause.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallorex {

// Why a file could not be written, in the few kinds a user can act on.
enum class WriteFailure {
  kPermissionDenied,  // access denied: a read-only file or folder
  kDiskFull,
  kNoSuchFolder,      // the folder to write in is missing (or is not a folder)
  kIsAFolder,         // the name is that of a folder
  kInUse,             // held or locked by another program
  kOther,
};
WriteFailure WriteFailureOf(int cause);
// The reason as the command line says it: "permission denied", "disk full", ...
std::string_view WriteFailureWords(WriteFailure failure);
// "cannot write 'PATH': REASON", the path cut to a readable length.
std::string CannotWriteMessage(const std::string& path, int cause);
// A text from outside (a path, an argument) as a message repeats it: at most `limit`
// characters, longer ones cut in the middle with "..." so both ends stay readable.
std::string EchoText(std::string_view text, std::size_t limit = 120);

}  // namespace tallorex
