// The data directory check, its storing into the configuration file, and the dialog that asks
// the user for another directory.
#include "gui/suite/database_path_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <filesystem>

#include "core/config/configuration_record.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

namespace cl = config_layout;

// Word-file items whose texts fit the dialog's buttons.
constexpr int kOkItem = 95;
constexpr int kCancelItem = 96;

// The data directory field holds at most this many characters before its NUL.
constexpr std::size_t kDataDirectoryLimit = cl::kDataDirectoryWidth - 1;

QString VerdictText(const DataDirectoryCheck& check, int supportedVersion) {
  switch (check.verdict) {
    case DataDirectoryVerdict::kAccepted:
      return {};
    case DataDirectoryVerdict::kNotADirectory:
      return QStringLiteral("There is no such directory.");
    case DataDirectoryVerdict::kTooLong:
      return QStringLiteral(
                 "The directory path is longer than %1 characters, which the suite "
                 "configuration cannot hold.")
          .arg(kDataDirectoryLimit);
    case DataDirectoryVerdict::kNoDatabase:
      return QStringLiteral("No readable logger database was found in this directory.");
    case DataDirectoryVerdict::kUnsupportedVersion:
      return QStringLiteral(
                 "The logger database in this directory is of version %1; this "
                 "program reads versions up to %2.")
          .arg(VersionCodeText(check.versionCode), VersionCodeText(supportedVersion));
  }
  return {};
}

}  // namespace

DataDirectoryCheck CheckDataDirectory(const std::string& directory, int supportedVersion) {
  DataDirectoryCheck check;
  if (directory.size() > kDataDirectoryLimit || directory.find('\0') != std::string::npos) {
    check.verdict = DataDirectoryVerdict::kTooLong;
    return check;
  }
  std::error_code error;
  if (directory.empty() || !std::filesystem::is_directory(directory, error)) {
    check.verdict = DataDirectoryVerdict::kNotADirectory;
    return check;
  }
  IndexHeaderInfo header;
  try {
    header =
        IndexedDatabase::Logger(directory, false, std::string(SystemConfig::kLoggerDatabaseName))
            .ReadIndexHeader();
  } catch (const FileError&) {
    header = IndexHeaderInfo{};
  }
  check.versionCode = header.read ? header.versionCode : -1;
  if (!header.read)
    check.verdict = DataDirectoryVerdict::kNoDatabase;
  else if (header.versionCode < 0 || header.versionCode > supportedVersion)
    check.verdict = DataDirectoryVerdict::kUnsupportedVersion;
  else
    check.verdict = DataDirectoryVerdict::kAccepted;
  return check;
}

StoreDataDirectoryResult StoreDataDirectory(const std::string& configurationPath,
                                            std::string_view directory,
                                            const ConfigurationRecord& current) {
  // Cutting the path would point the whole suite at some other directory.
  if (directory.size() > kDataDirectoryLimit || directory.find('\0') != std::string_view::npos)
    return StoreDataDirectoryResult::kTooLong;

  // The file's own records over a copy of the loaded configuration: what the file does not
  // hold comes from the configuration the program runs with.
  ConfigurationRecord record = current;
  std::array<RecordDescriptor, 2> read{
      RecordDescriptor(cl::kTag, cl::kGeneralRecord, record.RecordBytes(cl::kGeneralRecord)),
      RecordDescriptor(cl::kTag, cl::kRedirectRecord, record.RecordBytes(cl::kRedirectRecord))};
  if (FileExists(configurationPath)) {
    int result = -1;
    try {
      result = TaggedRecordFile::ReadRecords(configurationPath, read);
    } catch (const FileError&) {
      result = -1;
    }
    // Rewriting a damaged file would seal its damage as valid contents.
    if (result != 0) return StoreDataDirectoryResult::kConfigurationUnreadable;
  }
  const RecordDescriptor& general = read[0];
  const RecordDescriptor& redirect = read[1];

  record.SetDataDirectory(directory);
  // The general record keeps the size the file holds it at, so it is rewritten in place; one
  // too short for the field (or none) is written whole.
  const std::size_t fieldEnd = cl::kDataDirectoryOffset + cl::kDataDirectoryWidth;
  std::span<const std::uint8_t> generalBytes = record.RecordBytes(cl::kGeneralRecord);
  if (general.bytesRead >= static_cast<std::int32_t>(fieldEnd))
    generalBytes = generalBytes.first(static_cast<std::size_t>(general.bytesRead));

  std::vector<RecordDescriptor> writes{
      RecordDescriptor::Source(cl::kTag, cl::kGeneralRecord, generalBytes)};
  std::span<std::uint8_t> redirectBytes = record.RecordBytes(cl::kRedirectRecord);
  if (redirect.bytesRead > 0 && redirectBytes[cl::kRedirectFlagOffset] == 1) {
    redirectBytes[cl::kRedirectFlagOffset] = 0;
    writes.push_back(RecordDescriptor::Source(
        cl::kTag, cl::kRedirectRecord,
        redirectBytes.first(static_cast<std::size_t>(redirect.bytesRead))));
  }
  bool written = false;
  try {
    written = TaggedRecordFile::WriteRecords(configurationPath, writes, WriteMode::Replace);
  } catch (const FileError&) {
    written = false;
  }
  return written ? StoreDataDirectoryResult::kStored : StoreDataDirectoryResult::kWriteFailed;
}

QString VersionCodeText(int versionCode) {
  if (versionCode < 0) return QStringLiteral("none");
  return QStringLiteral("%1.%2").arg(versionCode / 100).arg(versionCode % 100, 2, 10, QChar('0'));
}

DatabasePathDialog::DatabasePathDialog(const WordFile& words, int foundVersion,
                                       int supportedVersion, const QString& currentDirectory,
                                       Store store, QWidget* parent)
    : QDialog(parent), supportedVersion_(supportedVersion), store_(std::move(store)) {
  setWindowTitle(QStringLiteral("Logger database location"));

  auto* message = new QLabel(
      foundVersion < 0
          ? QStringLiteral("The logger database could not be read.")
          : QStringLiteral("The logger database is of a version this program does not read."),
      this);
  message->setWordWrap(true);

  auto* versions = new QGridLayout;
  versions->addWidget(new QLabel(QStringLiteral("Version found:"), this), 0, 0);
  auto* found = new QLabel(VersionCodeText(foundVersion), this);
  found->setObjectName(QStringLiteral("foundVersion"));
  versions->addWidget(found, 0, 1);
  versions->addWidget(new QLabel(QStringLiteral("Newest version supported:"), this), 1, 0);
  auto* supported = new QLabel(VersionCodeText(supportedVersion), this);
  supported->setObjectName(QStringLiteral("supportedVersion"));
  versions->addWidget(supported, 1, 1);
  versions->setColumnStretch(2, 1);

  auto* prompt = new QLabel(QStringLiteral("Choose the data directory that holds the logger "
                                           "database:"),
                            this);
  prompt->setWordWrap(true);
  directoryEdit_ = new QLineEdit(currentDirectory, this);
  directoryEdit_->setObjectName(QStringLiteral("directory"));
  directoryEdit_->setMinimumWidth(360);
  auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
  browse->setObjectName(QStringLiteral("browse"));
  connect(browse, &QPushButton::clicked, this, &DatabasePathDialog::Browse);
  auto* row = new QHBoxLayout;
  row->addWidget(directoryEdit_, 1);
  row->addWidget(browse);

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
  errorLabel_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(WordTextOr(words, kOkItem, QStringLiteral("OK")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(WordTextOr(words, kCancelItem, QStringLiteral("Cancel")));
  connect(buttons, &QDialogButtonBox::accepted, this, &DatabasePathDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &DatabasePathDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message);
  layout->addLayout(versions);
  layout->addWidget(prompt);
  layout->addLayout(row);
  layout->addWidget(errorLabel_);
  layout->addWidget(buttons);
}

QString DatabasePathDialog::directory() const {
  const QString text = directoryEdit_->text().trimmed();
  if (text.isEmpty()) return text;
  return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

QString DatabasePathDialog::errorText() const {
  return errorLabel_->isHidden() ? QString() : errorLabel_->text();
}

void DatabasePathDialog::accept() {
  const std::string chosen = QFile::encodeName(directory()).toStdString();
  const DataDirectoryCheck check = CheckDataDirectory(chosen, supportedVersion_);
  QString reason = VerdictText(check, supportedVersion_);
  if (reason.isEmpty() && store_) reason = store_(chosen);
  if (!reason.isEmpty()) {
    errorLabel_->setText(reason);
    errorLabel_->show();
    directoryEdit_->setFocus();
    return;
  }
  errorLabel_->hide();
  QDialog::accept();
}

void DatabasePathDialog::Browse() {
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Data directory"),
                                                           directoryEdit_->text());
  if (!chosen.isEmpty()) directoryEdit_->setText(QDir::toNativeSeparators(chosen));
}

}  // namespace tallorex::gui
