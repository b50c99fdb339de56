// The installation's own files in a folder, and whether each can be read.
#include "core/config/installation_files.h"

#include <filesystem>
#include <system_error>

#include "core/config/system_config.h"
#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"

namespace tallorex {
namespace {

// The path of `name` in `directory` when a plain file of that name (ignoring case) is there.
std::string FileIn(const std::string& directory, const std::string& name) {
  platform::DirEntry entry;
  const std::string path = (std::filesystem::path(directory) / name).string();
  if (!platform::StatPath(path, entry) || entry.isDirectory) return {};
  return entry.path;  // as resolved
}

bool WordFileReadable(const std::string& path) {
  Bytes bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  const ParsedWordFile parsed = ParseWordFile(bytes);
  return parsed.headerValid && parsed.recordsIntact;
}

}  // namespace

InstallationFiles FindInstallationFiles(const std::string& directory,
                                        std::span<const WordSet> sets) {
  InstallationFiles files;
  files.directory = directory;
  std::error_code error;
  files.folderExists = std::filesystem::is_directory(directory, error);
  if (!files.folderExists) return files;
  files.folderEmpty = std::filesystem::is_empty(directory, error) && !error;
  files.configuration = FileIn(directory, std::string(SystemConfig::kConfigurationFileName));
  for (const WordSet& set : sets) {
    const std::string path = FileIn(
        directory, std::string(set.baseName) + "." + std::string(WordFile::kEnglishExtension));
    if (path.empty()) continue;
    files.wordFiles.push_back(path);
    if (!WordFileReadable(path)) files.damagedWordFiles.push_back(path);
  }
  return files;
}

}  // namespace tallorex
