// Choosing another data directory when the logger database cannot be read: the dialog that
// checks a candidate directory with the core's data directory check and hands it on to be stored.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

#include "core/config/data_directory.h"

class QLabel;
class QLineEdit;

namespace tallorex {
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

// The version code as the version the user knows it by ("3.10"), or "none" when negative.
QString VersionCodeText(const WordFile& words, int versionCode);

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

  const WordFile& words_;
  int supportedVersion_;
  Store store_;
  QLineEdit* directoryEdit_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};

}  // namespace tallorex::gui
