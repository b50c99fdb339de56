// Choosing another data directory when the logger database cannot be read: the check of a
// candidate directory, storing the choice into the configuration file, and the dialog.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;

namespace tallorex {
class ConfigurationRecord;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

enum class DataDirectoryVerdict {
  kAccepted,            // a readable logger database of a supported version lies there
  kNotADirectory,       // no such directory
  kTooLong,             // the path does not fit the configuration's data directory field
  kNoDatabase,          // no logger database index, or one whose header cannot be read
  kUnsupportedVersion,  // the database is newer than this program reads (or negative)
};

struct DataDirectoryCheck {
  DataDirectoryVerdict verdict = DataDirectoryVerdict::kNoDatabase;
  // Version code of the database found (version x 100); negative when none could be read.
  int versionCode = -1;
};

// Whether `directory` can serve as the data directory: the logger database "loggerdb" there
// must be readable and of a version code from 0 to `supportedVersion`.
DataDirectoryCheck CheckDataDirectory(const std::string& directory, int supportedVersion);

enum class StoreDataDirectoryResult {
  kStored,
  kTooLong,                  // the directory does not fit the field; nothing written
  kConfigurationUnreadable,  // the file is there but damaged; nothing written
  kWriteFailed,              // the file could not be written; it is unchanged
};

// Stores `directory` into the data directory field of the configuration file at
// `configurationPath`, rewriting only the general record (at the size the file holds it) and,
// when the file redirects the data directory, the redirect switch, which would otherwise
// override the choice at the next load. `current` supplies the general record when the file
// has none of its own (or one too short for the field). A missing file is created.
StoreDataDirectoryResult StoreDataDirectory(const std::string& configurationPath,
                                            std::string_view directory,
                                            const ConfigurationRecord& current);

// The version code as the version the user knows it by ("3.10"), or "none" when negative.
QString VersionCodeText(int versionCode);

// Says that the logger database could not be used, shows the found and supported versions and
// lets the user choose another data directory. Accepting checks the directory and stores it
// through `store`; the dialog stays open with the reason when either refuses.
class DatabasePathDialog : public QDialog {
 public:
  // Stores the accepted directory; an empty text means stored, anything else is the reason
  // shown to the user.
  using Store = std::function<QString(const std::string& directory)>;

  DatabasePathDialog(const WordFile& words, int foundVersion, int supportedVersion,
                     const QString& currentDirectory, Store store, QWidget* parent = nullptr);

  // The directory of the edit, made absolute and without a trailing separator.
  QString directory() const;
  QLineEdit* directoryEdit() const { return directoryEdit_; }
  // The reason the last accept was refused; empty when none.
  QString errorText() const;

  void accept() override;

 private:
  void Browse();

  int supportedVersion_;
  Store store_;
  QLineEdit* directoryEdit_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};

}  // namespace tallorex::gui
