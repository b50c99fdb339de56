// The dialog that asks the user for another data directory, its texts from the word set.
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

#include "core/config/word_file.h"
#include "gui/ui/dialog_buttons.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

// This program's own words: the dialog's title, message, labels and refusals.
constexpr int kTitleItem = 919;
constexpr int kUnreadableItem = 920;
constexpr int kUnsupportedItem = 921;
constexpr int kVersionFoundItem = 922;
constexpr int kVersionSupportedItem = 923;
constexpr int kPromptItem = 924;
constexpr int kBrowseItem = 925;
constexpr int kBrowseTitleItem = 926;
// VerdictText picks from the items 927 to 930 for its refusals; 931 stands in wherever a version
// code is negative.
constexpr int kNotADirectoryItem = 927;
constexpr int kTooLongItem = 928;
constexpr int kNoDatabaseItem = 929;
constexpr int kUnsupportedVersionItem = 930;
constexpr int kNoVersionItem = 931;

// Turns a check's verdict into the reason shown to the user. Empty text means accepted, and
// accept() relies on that to decide whether to go on to storing.
QString VerdictText(const WordFile& words, const DataDirectoryCheck& check, int supportedVersion) {
  switch (check.verdict) {
    case DataDirectoryVerdict::kAccepted:
      return {};
    case DataDirectoryVerdict::kNotADirectory:
      return WordText(words, kNotADirectoryItem);
    case DataDirectoryVerdict::kTooLong:
      return WordTextWith(words, kTooLongItem, {QString::number(DataDirectoryLimit())});
    case DataDirectoryVerdict::kNoDatabase:
      return WordText(words, kNoDatabaseItem);
    case DataDirectoryVerdict::kUnsupportedVersion:
      // Both codes go through VersionCodeText, so the refusal writes versions the same way as the
      // two labels in the dialog.
      return WordTextWith(words, kUnsupportedVersionItem,
                          {VersionCodeText(words, check.versionCode),
                           VersionCodeText(words, supportedVersion)});
  }
  return {};
}

}  // namespace

// The code holds the major version times 100 plus the minor one. A negative code means no version
// is known and is caught before the arithmetic.
QString VersionCodeText(const WordFile& words, int versionCode) {
  if (versionCode < 0) return WordText(words, kNoVersionItem);
  // The minor part is padded to two digits: 310 gives "3.10" and 305 gives "3.05". Without the
  // zero fill 305 would read "3.5".
  return QStringLiteral("%1.%2").arg(versionCode / 100).arg(versionCode % 100, 2, 10, QChar('0'));
}

// `words` is kept by reference for later refusals and must outlive the dialog. `foundVersion` only
// serves the texts built here, while the supported version is kept for the check in accept().
DatabasePathDialog::DatabasePathDialog(const WordFile& words, int foundVersion,
                                       int supportedVersion, const QString& currentDirectory,
                                       Store store, QWidget* parent)
    : QDialog(parent),
      words_(words),
      supportedVersion_(supportedVersion),
      store_(std::move(store)) {
  setWindowTitle(WordText(words, kTitleItem));

  // The sign of the found version chooses the message: negative says the database was unreadable,
  // anything else that its version is unsupported.
  auto* message =
      new QLabel(WordText(words, foundVersion < 0 ? kUnreadableItem : kUnsupportedItem), this);
  message->setWordWrap(true);

  auto* versions = new QGridLayout;
  versions->addWidget(new QLabel(WordText(words, kVersionFoundItem), this), 0, 0);
  auto* found = new QLabel(VersionCodeText(words, foundVersion), this);
  found->setObjectName(QStringLiteral("foundVersion"));
  versions->addWidget(found, 0, 1);
  versions->addWidget(new QLabel(WordText(words, kVersionSupportedItem), this), 1, 0);
  auto* supported = new QLabel(VersionCodeText(words, supportedVersion), this);
  supported->setObjectName(QStringLiteral("supportedVersion"));
  versions->addWidget(supported, 1, 1);
  // Column 2 holds no widget; it takes the spare width so that the versions stay next to their
  // labels.
  versions->setColumnStretch(2, 1);

  auto* prompt = new QLabel(WordText(words, kPromptItem), this);
  prompt->setWordWrap(true);
  directoryEdit_ = new QLineEdit(currentDirectory, this);
  directoryEdit_->setObjectName(QStringLiteral("directory"));
  directoryEdit_->setMinimumWidth(360);
  auto* browse = new QPushButton(WordText(words, kBrowseItem), this);
  browse->setObjectName(QStringLiteral("browse"));
  connect(browse, &QPushButton::clicked, this, &DatabasePathDialog::Browse);
  auto* row = new QHBoxLayout;
  row->addWidget(directoryEdit_, 1);
  row->addWidget(browse);

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
  // Hidden until a refusal, and errorText() reads this hidden state, not the text, to tell whether
  // there is a reason.
  errorLabel_->hide();

  QDialogButtonBox* buttons = OkCancelButtons(words, *this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message);
  layout->addLayout(versions);
  layout->addWidget(prompt);
  layout->addLayout(row);
  layout->addWidget(errorLabel_);
  layout->addWidget(buttons);
}

// Surrounding blanks are dropped and a relative path is resolved against the process's current
// directory, so " /data/logger/ " becomes "/data/logger". A blank field stays empty and is not
// turned into a path.
QString DatabasePathDialog::directory() const {
  const QString text = directoryEdit_->text().trimmed();
  if (text.isEmpty()) return text;
  return QDir::cleanPath(QFileInfo(text).absoluteFilePath());
}

QString DatabasePathDialog::errorText() const {
  // isHidden() reports only an explicit hide, so the reason can be read even while the dialog
  // itself is not on screen; isVisible() would be false then.
  return errorLabel_->isHidden() ? QString() : errorLabel_->text();
}

// Check first, store second, close last: the dialog closes only when both steps leave the reason
// empty.
void DatabasePathDialog::accept() {
  const std::string chosen = QFile::encodeName(directory()).toStdString();
  const DataDirectoryCheck check = CheckDataDirectory(chosen, supportedVersion_);
  QString reason = VerdictText(words_, check, supportedVersion_);
  // The store runs only for a directory that passed the check. Without a store function the
  // checked directory is accepted as it is, since calling an empty std::function would throw.
  if (reason.isEmpty() && store_) reason = store_(chosen);
  if (!reason.isEmpty()) {
    errorLabel_->setText(reason);
    errorLabel_->show();
    directoryEdit_->setFocus();
    return;
  }
  // Clears a reason left from an earlier attempt, so errorText() is empty after success.
  errorLabel_->hide();
  QDialog::accept();
}

void DatabasePathDialog::Browse() {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, WordText(words_, kBrowseTitleItem), directoryEdit_->text());
  // A cancelled chooser returns an empty string, and the typed text is then kept. The choice is
  // only put in the field; checking waits for accept(), and directory() turns native separators
  // back into "/".
  if (!chosen.isEmpty()) directoryEdit_->setText(QDir::toNativeSeparators(chosen));
}

}  // namespace tallorex::gui
