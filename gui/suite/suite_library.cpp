// Our replacement of the suite's configuration libraries: what the program calls them for,
// built on the database-location dialog and the site-location editor.
#include "gui/suite/suite_library.h"

#include <QFile>
#include <filesystem>

#include "core/config/data_directory.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/engine/site_location.h"
#include "gui/suite/database_path_dialog.h"
#include "gui/suite/location_editor.h"

#ifndef TALLOREX_VERSION
#error "TALLOREX_VERSION must name the project version"
#endif

namespace tallorex::gui {

namespace {

// The reason shown in the dialog for a failed store or save: its message, which tells the user
// what the suite's file refused.
QString FailureText(const Failure& failure) {
  return QString::fromStdString(failure.message);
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
        const Status stored = StoreDataDirectory(configurationPath, directory, config.Record());
        return stored ? QString() : FailureText(stored.failure());
      },
      parent);
  return dialog.exec() == QDialog::Accepted;
}

bool EditTallorexLocation(QWidget* parent, const SystemConfig& config, const WordFile& words,
                          const QString& siteName, Bytes& record) {
  const std::string name = siteName.toLatin1().toStdString();
  const std::string dataDirectory = config.DataDirectory();
  // A site whose record cannot be read has nothing to edit; the site list has told why.
  const Result<Bytes> current = ReadSiteRecord(config, words, name);
  if (!current) return false;

  Bytes saved;
  const QString databaseFile = QFile::decodeName(QByteArray::fromStdString(
      (std::filesystem::path(dataDirectory) / std::string(config.LoggerDatabaseName())).string()));
  LocationEditor editor(
      words, siteName, FiguresOfRecord(*current),
      [&](const LocationFigures& figures) {
        Result<Bytes> stored = SaveLocationFigures(dataDirectory, name, figures);
        if (!stored) return FailureText(stored.failure());
        saved = std::move(stored).value();
        return QString();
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
