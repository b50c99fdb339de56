// What a folder holds of an installation's own files: the suite configuration and the word
// files, whether each can be read, so that a program started elsewhere, or on a damaged copy,
// can say so before it reads anything else.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/config/word_file.h"

namespace tallorex {

struct InstallationFiles {
  std::string directory;
  bool folderExists = false;
  bool folderEmpty = false;        // exists and holds no entry at all
  std::string configuration;       // path of "zentar.cfg" (any case); empty when absent
  std::vector<std::string> wordFiles;         // the English word files of the sets present
  std::vector<std::string> damagedWordFiles;  // of those, the ones that cannot be read whole

  // A folder holding neither the configuration nor any word file is not an installation.
  bool IsInstallation() const { return !configuration.empty() || !wordFiles.empty(); }
};

// Looks at `directory` only (names matched ignoring case); creates nothing. A word file counts
// as damaged when it cannot be read or its header or one of its records fails its check, as
// the word file loader tells them.
InstallationFiles FindInstallationFiles(const std::string& directory,
                                        std::span<const WordSet> sets = kTallorexWordSets);

}  // namespace tallorex
