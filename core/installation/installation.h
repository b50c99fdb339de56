// One installation of the suite, opened once: the word files, the configuration, the user
// rights and the logger database of its folder, and the file-access object through which all of
// it is read. Every front end (the desktop program, the report command, the benchmark) opens
// one and takes its site list and its report contexts from it, instead of wiring the pieces
// itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/base/result.h"
#include "core/config/installation_files.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/channel_reader.h"
#include "core/engine/report_context.h"
#include "core/engine/site_list.h"
#include "core/platform/file_access.h"

namespace tallorex {

class SystemConfig;
class UserRights;
class WordFile;

// The file-access object a front end creates and hands to the installations it opens.
using FileAccess = platform::FileAccess;

// One read of the logger database for a report: the image its site list was read from, which
// the report's channel calls then share, and what of the database could not be read.
struct SiteListRead {
  std::shared_ptr<IndexedDatabase> database;
  std::shared_ptr<const DatabaseImage> image;
  SiteList sites;
  DatabaseDamage damage;
};

// A site's two records as the location editor starts from them.
struct SiteRecords {
  Bytes zone;    // the zone record of the site's first identifier part
  Bytes logger;  // the logger record, converted to the current layout
};

class Installation {
 public:
  struct Options {
    // The installation folder, entered before anything is read and made current again once
    // the word files are loaded (word files found only beside the program make that folder
    // current). None: the folder current when the word files are loaded is the installation,
    // as the desktop program takes it after its start-up chose one.
    std::optional<std::string> directory;
  };

  // Loads the word files of our sets, then the configuration over its defaults (a folder
  // without a readable one goes on with them: configurationRead() says so), with `files`
  // serving every read. Fails only when the folder cannot be entered.
  static Result<std::unique_ptr<Installation>> Open(platform::FileAccess& files,
                                                    const Options& options);

  // Over word files and a configuration loaded elsewhere, which must outlive it.
  Installation(const WordFile& words, SystemConfig& config, platform::FileAccess* files = nullptr);
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const WordFile& words() const { return *words_; }
  SystemConfig& config() const { return *config_; }
  UserRights& rights() const { return *rights_; }
  // nullptr: plain reads of the disk, nothing counted.
  platform::FileAccess* files() const { return files_; }
  // The installation folder (the configuration's start directory).
  const std::string& directory() const;

  // Whether the configuration file was read when the installation was opened or last reloaded.
  bool configurationRead() const;
  // Reads the configuration again (after the data directory was moved); as configurationRead.
  bool ReloadConfiguration();
  // What the folder holds of the configuration and the word files, and which cannot be read.
  InstallationFiles Files() const;
  // Whether a logon is required here (the password file says so).
  bool LogonRequired() const;

  // The logger database of the configuration's data directory, its index file there or not.
  // `localCopy`: read through a local working copy of it.
  std::shared_ptr<IndexedDatabase> LoggerDatabase(bool localCopy = false) const;
  // Whether the data directory holds the logger database's index (name matched ignoring case).
  // An index the configuration's last load opened for its version check counts as there without
  // asking again: ask right after opening or reloading, as the report command does.
  bool HasLoggerDatabase() const;

  // The site list read from an image of the logger database taken now, its files read on
  // `threads` threads.
  SiteListRead ReadSiteList(int threads, bool localCopy) const;

  // The threads of a report here: `threads` computing (0: one per processor) and `ioThreads`
  // under way at once (0: as the time of a file operation in the data folder calls for, more
  // than compute when it answers as a file server).
  ReportThreads ThreadsForReports(int threads = 0, int ioThreads = 0) const;

  // The context of one report over the days from `start` to `end` (00:00 of each), with fresh
  // report caches and this installation's file access. `read`: the database read the report's
  // site list came from, which its channel calls then use; none: the database opened anew.
  ReportContext ContextFor(SuiteTime start, SuiteTime end, const SiteListRead* read = nullptr) const;

  // The records the location editor starts from; the failure keeps the cause of a file that
  // could not be read, or says which record is missing.
  Result<SiteRecords> ReadSiteRecords(const std::string& siteName) const;

 private:
  Installation();
  // Makes this installation's file access serve the calling thread for the scope (without one,
  // whichever serves it already).
  platform::ScopedFileAccess Serving() const;

  std::unique_ptr<WordFile> ownWords_;
  std::unique_ptr<SystemConfig> ownConfig_;
  const WordFile* words_ = nullptr;
  SystemConfig* config_ = nullptr;
  std::unique_ptr<UserRights> rights_;
  platform::FileAccess* files_ = nullptr;
  bool configurationRead_ = false;
};

// Runs `read`; a FileError it raises comes back as the failure with its cause kept.
template <class Read>
auto CatchFileFailure(Read&& read) -> Result<std::invoke_result_t<Read>> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Read>>) {
      read();
      return {};
    } else {
      return read();
    }
  } catch (const FileError& error) {
    return Failure{error.cause(), {}, error.what()};
  }
}

// The programs' own installed copy, asked before any installation is opened.
// The version of this build ("0.1.0"), and what `PROGRAM --version` prints.
const char* ProgramVersion();
std::string ProgramVersionLine(const std::string& program);
// The data folder shipped with the programs (help file, our own word set); empty when the
// program runs from its build folder.
std::string ShippedDataDirectory();
// Heap settings for a process that computes reports; first thing in main.
void PrepareProcessForReports();

}  // namespace tallorex
