// Our replacement of the suite's configuration libraries: what the program calls them for,
// built on the database-location dialog and the site-location editor.
#include "gui/suite/suite_library.h"

#include <QFile>
#include <filesystem>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_context.h"
#include "gui/suite/database_path_dialog.h"
#include "gui/suite/location_editor.h"

#ifndef TALLOREX_VERSION
#error "TALLOREX_VERSION must name the project version"
#endif

namespace tallorex::gui {

namespace {

QString StoreFailureText(StoreDataDirectoryResult result) {
  switch (result) {
    case StoreDataDirectoryResult::kStored:
      return {};
    case StoreDataDirectoryResult::kTooLong:
      return QStringLiteral("The directory path is too long for the suite configuration.");
    case StoreDataDirectoryResult::kConfigurationUnreadable:
      return QStringLiteral(
          "The suite configuration file is damaged; the data directory "
          "cannot be stored in it.");
    case StoreDataDirectoryResult::kWriteFailed:
      return QStringLiteral("The suite configuration file could not be written.");
  }
  return {};
}

QString SaveFailureText(LocationSaveResult result) {
  switch (result) {
    case LocationSaveResult::kSaved:
      return {};
    case LocationSaveResult::kNotFound:
      return QStringLiteral("The site's record could not be read from the logger database.");
    case LocationSaveResult::kOtherVersion:
      return QStringLiteral(
          "The logger database is of an older version; its records cannot "
          "be edited here.");
    case LocationSaveResult::kWriteFailed:
      return QStringLiteral("The logger database could not be written.");
  }
  return {};
}

}  // namespace

// Every user of this installation shares the data directory of the configuration file, so
// there is nothing to adjust for the logged-on user.
void InitialiseUserDatabasePath(SystemConfig& config) {
  (void)config;
}

bool DisplayDatabasePath(QWidget* parent, SystemConfig& config, const WordFile& words) {
  const std::string configurationPath = config.ConfigurationPath(std::nullopt);
  DatabasePathDialog dialog(
      words, config.databaseVersion(), config.supportedDatabaseVersion(),
      QFile::decodeName(QByteArray::fromStdString(config.DataDirectory())),
      [&](const std::string& directory) {
        return StoreFailureText(StoreDataDirectory(configurationPath, directory, config.Record()));
      },
      parent);
  return dialog.exec() == QDialog::Accepted;
}

bool EditTallorexLocation(QWidget* parent, const SystemConfig& config, const WordFile& words,
                          const QString& siteName, Bytes& record) {
  const std::string name = siteName.toLatin1().toStdString();
  const std::string dataDirectory = config.DataDirectory();
  Bytes current;
  try {
    const IndexedDatabase database =
        IndexedDatabase::Logger(dataDirectory, false, std::string(config.LoggerDatabaseName()));
    if (ReadLoggerRecord(database, name, current, LoggerDefaultsOf(config, words)) != 0)
      return false;
  } catch (const FileError&) {
    return false;
  }

  Bytes saved;
  const QString databaseFile = QFile::decodeName(QByteArray::fromStdString(
      (std::filesystem::path(dataDirectory) / std::string(config.LoggerDatabaseName())).string()));
  LocationEditor editor(
      words, siteName, FiguresOfRecord(current),
      [&](const LocationFigures& figures) {
        return SaveFailureText(SaveLocationFigures(dataDirectory, name, figures, saved));
      },
      databaseFile, parent);
  if (editor.exec() != QDialog::Accepted) return false;
  record = std::move(saved);
  return true;
}

QString ProgramVersionText() {
  return QStringLiteral("V" TALLOREX_VERSION);
}

QString SuiteLibraryVersionText() {
  return QStringLiteral("Tallorex suite library V" TALLOREX_VERSION);
}

}  // namespace tallorex::gui
