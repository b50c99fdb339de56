// The installed layout: the data folder is found beside the programs' folder, so an unpacked or
// relocated package finds its own data as an installed one does.
#include "core/platform/installation_layout.h"

#include <filesystem>
#include <system_error>

#include "core/platform/file_system.h"

#ifndef TALLOREX_VERSION
#error "TALLOREX_VERSION must name the project version"
#endif
#ifndef TALLOREX_DATA_FROM_BIN
#error "TALLOREX_DATA_FROM_BIN must name the data folder relative to the programs' folder"
#endif

namespace tallorex::platform {

const char* ProjectVersion() { return TALLOREX_VERSION; }

std::string VersionLine(const std::string& program) {
  return program + " " + TALLOREX_VERSION + "\n";
}

std::string DataDirectoryFor(const std::string& programDirectory) {
  if (programDirectory.empty()) return {};
  return (std::filesystem::path(programDirectory) / TALLOREX_DATA_FROM_BIN)
      .lexically_normal()
      .string();
}

std::string InstalledDataDirectory() {
  std::string directory = DataDirectoryFor(ExecutableDirectory());
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error)) return {};
  return directory;
}

}  // namespace tallorex::platform
