// The scratch directory of the fuzz entries: one per process, emptied for every input, with the
// input split into the files a target lays out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"

namespace tallorex::fuzz {

// Separates the files of one input; the seed generator makes sure no seed file holds it.
inline constexpr std::string_view kPartSeparator = "#=PART=#";

// The pieces of an input between separators, in order (at least one, possibly empty).
std::vector<ByteSpan> SplitParts(ByteSpan input);
// The pieces joined back with separators: the seed generator's side of SplitParts.
Bytes JoinParts(const std::vector<Bytes>& parts);

class Workspace {
 public:
  // The process's workspace, created on first use under $TALLOREX_FUZZ_DIR, /dev/shm or the
  // system's temporary directory and removed at exit. Open retries do not pause here: their
  // budget is the suite's, and sleeping would only slow the search.
  static Workspace& Get();

  // Empties the directory and makes it the current directory again (code under test may move
  // elsewhere, and writes its error log and temporary files here).
  void Reset();
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes a file below the workspace, creating its directories.
  void Write(std::string_view relativePath, ByteSpan bytes);
  // As Write, for a file that is the same for every input and that the code under test only
  // reads: written once and left by Reset.
  void WriteKept(std::string_view relativePath, ByteSpan bytes);

 private:
  Workspace();
  std::string path_;
  std::vector<std::string> written_;
  std::set<std::string> directories_;  // kept between inputs, emptied by Reset
  std::set<std::string> kept_;         // files left by Reset
};

// A property of the code under test that must hold for every input: its failure is a finding.
[[noreturn]] inline void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", condition, file, line);
  std::abort();
}
#define TALLOREX_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::tallorex::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

}  // namespace tallorex::fuzz
