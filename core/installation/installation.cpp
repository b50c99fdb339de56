// Opening an installation once, and what the front ends take from it.
#include "core/installation/installation.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/datastore/indexed_database_format.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_context.h"
#include "core/platform/file_access.h"
#include "core/platform/file_system.h"
#include "core/platform/heap.h"
#include "core/platform/installation_layout.h"

namespace tallorex {
namespace {

Failure CannotEnter(const std::string& directory, int cause) {
  return Failure{cause, directory, "cannot enter the installation folder"};
}

}  // namespace

Installation::Installation() : rights_(std::make_unique<UserRights>()) {}

// Both own pointers stay empty here, so the destructor frees neither the words nor the
// configuration. Nothing is loaded either, so the read flag is taken from what the caller's
// configuration says of itself.
Installation::Installation(const WordFile& words, SystemConfig& config, platform::FileAccess* files)
    : words_(&words),
      config_(&config),
      rights_(std::make_unique<UserRights>()),
      files_(files),
      configurationRead_(config.loaded()) {}

Installation::~Installation() {
  // As the desktop program always let them go: the word files, the configuration, the rights.
  ownWords_.reset();
  ownConfig_.reset();
  rights_.reset();
}

Result<std::unique_ptr<Installation>> Installation::Open(platform::FileAccess& files,
                                                         const Options& options) {
  // Serves this thread until Open returns, so the word files and the configuration are both read
  // through `files`. The installation keeps the bare pointer for its later scopes, so `files` must
  // outlive it.
  platform::ScopedFileAccess serving(&files);
  std::unique_ptr<Installation> installation(new Installation());
  installation->files_ = &files;
  std::filesystem::path folder;
  if (options.directory) {
    // The current folder belongs to the whole process, so this also moves the relative paths of
    // other threads.
    if (::chdir(options.directory->c_str()) != 0)
      return CannotEnter(*options.directory, platform::CauseFromErrno(errno));
    std::error_code error;
    // Read back as an absolute path, because the given one may be relative: "suite" entered from
    // /srv gives /srv/suite, while entering "suite" a second time would look for /srv/suite/suite.
    folder = std::filesystem::current_path(error);
    if (error) return CannotEnter(*options.directory, platform::CauseFromErrno(error.value()));
  }
  installation->ownWords_ = std::make_unique<WordFile>();
  installation->ownWords_->LoadWordFiles(kTallorexWordSets);
  installation->words_ = installation->ownWords_.get();
  if (options.directory) {
    std::error_code error;
    // Loading the word files can change the current folder, so the installation folder is restored
    // before the configuration is loaded.
    std::filesystem::current_path(folder, error);
    if (error) return CannotEnter(*options.directory, platform::CauseFromErrno(error.value()));
  }
  installation->ownConfig_ = std::make_unique<SystemConfig>();
  installation->config_ = installation->ownConfig_.get();
  installation->configurationRead_ = installation->config_->Load(*installation->words_);
  return installation;
}

// Callers must keep the result in a named local: an unnamed temporary would end its scope before
// the reads that follow.
platform::ScopedFileAccess Installation::Serving() const {
  return platform::ScopedFileAccess(files_ ? files_ : platform::CurrentFileAccess());
}

const std::string& Installation::directory() const {
  return config_->StartDirectory();
}

bool Installation::configurationRead() const {
  return configurationRead_;
}

// Loads into the same SystemConfig object, so references handed out by config() stay valid and
// show the new values.
bool Installation::ReloadConfiguration() {
  const platform::ScopedFileAccess serving = Serving();
  configurationRead_ = config_->Load(*words_);
  return configurationRead_;
}

InstallationFiles Installation::Files() const {
  const platform::ScopedFileAccess serving = Serving();
  return FindInstallationFiles(directory());
}

bool Installation::LogonRequired() const {
  const platform::ScopedFileAccess serving = Serving();
  // The qualifier picks the free function; the bare name would find this member and recurse
  // without end.
  return tallorex::LogonRequired();
}

std::shared_ptr<IndexedDatabase> Installation::LoggerDatabase(bool localCopy) const {
  const platform::ScopedFileAccess serving = Serving();
  return std::make_shared<IndexedDatabase>(
      IndexedDatabase::Logger(config_->DataDirectory(), localCopy));
}

bool Installation::HasLoggerDatabase() const {
  // The version check opened the index of this data folder as a file a moment ago: it is there.
  // Only an index it could not open (missing, a directory, locked, unreadable) is looked for.
  if (config_->loggerIndexOpenedIn() == config_->DataDirectory()) return true;
  const platform::ScopedFileAccess serving = Serving();
  const std::string index =
      (std::filesystem::path(config_->DataDirectory()) /
       (std::string(SystemConfig::kLoggerDatabaseName) + dbformat::kIndexExtension))
          .string();
  platform::DirEntry entry;
  return platform::StatPath(index, entry);  // which resolves the name
}

SiteListRead Installation::ReadSiteList(int threads, bool localCopy) const {
  SiteListRead read;
  read.database = LoggerDatabase(localCopy);
  const platform::ScopedFileAccess serving = Serving();
  // The image is taken from the database set just above and the site list from that image, so the
  // three belong to one read and can go to ContextFor together.
  read.image = std::make_shared<const DatabaseImage>(*read.database);
  read.sites = BuildSiteList(*read.image, threads, read.damage);
  return read;
}

ReportThreads Installation::ThreadsForReports(int threads, int ioThreads) const {
  // Declared outside the fallback below because `timed` may point to it until the return. The
  // installation's own access is preferred, then the one serving the thread, then this one.
  platform::FileAccess plain;
  platform::FileAccess* timed = files_ ? files_ : platform::CurrentFileAccess();
  if (timed == nullptr) timed = &plain;
  return ChooseReportThreads(threads, ioThreads, timed->TimeOfOperation(config_->DataDirectory()));
}

ReportContext Installation::ContextFor(SuiteTime start, SuiteTime end,
                                       const SiteListRead* read) const {
  // With `read`, the report shares the image its site list came from; without it, only a newly
  // made database object is passed.
  ReportContext context =
      read ? MakeReportContext(*config_, *words_, start, end, read->database, read->image)
           : MakeReportContext(*config_, *words_, start, end, LoggerDatabase());
  context.files = files_;
  return context;
}

Result<SiteRecords> Installation::ReadSiteRecords(const std::string& siteName) const {
  const platform::ScopedFileAccess serving = Serving();
  // With a first part length of 3, "ABC123" gives the key "ABC", and a shorter name is used whole.
  // A negative length counts as 0, since cast directly it would become a huge size and take the
  // entire name.
  const std::string zoneKey =
      siteName.substr(0, static_cast<std::size_t>(std::max(config_->FirstPartLength(), 0)));
  try {
    const IndexedDatabase zones = IndexedDatabase::Zone(config_->DataDirectory(), false);
    const IndexedDatabase loggers = IndexedDatabase::Logger(config_->DataDirectory(), false);
    SiteRecords records;
    // Any result but 0 counts as a missing record and is reported with cause 0. The zone is read
    // first, so when both records are missing the failure names the zone.
    if (ReadZoneRecord(zones, zoneKey, records.zone) != 0)
      return Failure{0, zones.workingDirectory(), "no zone record '" + zoneKey + "'"};
    // Looked up by the full site name, not by the zone key.
    if (ReadLoggerRecord(loggers, siteName, records.logger, LoggerDefaultsOf(*config_, *words_)) != 0)
      return Failure{0, loggers.workingDirectory(), "no logger record '" + siteName + "'"};
    return records;
  } catch (const FileError& error) {
    return Failure{error.cause(), {}, error.what()};
  }
}

const char* ProgramVersion() {
  return platform::ProjectVersion();
}

std::string ProgramVersionLine(const std::string& program) {
  return platform::VersionLine(program);
}

std::string ShippedDataDirectory() {
  return platform::InstalledDataDirectory();
}

void PrepareProcessForReports() {
  platform::TuneHeapForReports();
}

}  // namespace tallorex
