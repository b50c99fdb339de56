// Failed saves told with their file and cause.
#include "ui/write_failure.h"

#include <QDir>
#include <QMessageBox>
#include <QWidget>

#include "datastore/guarded_file.h"
#include "ui/word_text.h"

namespace tallorex::gui {
namespace {

namespace items {
constexpr int kCannotWrite = 870;
constexpr int kPermissionDenied = 871;
constexpr int kDiskFull = 872;
constexpr int kNoSuchFolder = 873;
constexpr int kIsAFolder = 874;
constexpr int kInUse = 875;
constexpr int kWriteError = 876;
}  // namespace items

int ReasonItem(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kPermissionDenied: return items::kPermissionDenied;
    case WriteFailure::kDiskFull: return items::kDiskFull;
    case WriteFailure::kNoSuchFolder: return items::kNoSuchFolder;
    case WriteFailure::kIsAFolder: return items::kIsAFolder;
    case WriteFailure::kInUse: return items::kInUse;
    case WriteFailure::kOther: break;
  }
  return items::kWriteError;
}

}  // namespace

QString WriteFailureMessage(const WordFile& words, const QString& path, int cause) {
  const std::string native = QDir::toNativeSeparators(path).toStdString();
  const int reasonItem = ReasonItem(WriteFailureOf(cause));
  // Where the word set lacks these items (the suite's own installations), the command line's
  // words serve rather than stars.
  if (!words.HasItem(items::kCannotWrite) || !words.HasItem(reasonItem))
    return QString::fromStdString(CannotWriteMessage(native, cause));
  QString text = WordText(words, items::kCannotWrite);
  // Filled in order without taking the text as a format.
  for (const QString& value :
       {QString::fromStdString(EchoText(native)), WordText(words, reasonItem)}) {
    const auto at = text.indexOf(QLatin1String("%s"));
    if (at < 0) break;
    text.replace(at, 2, value);
  }
  return text;
}

void ShowWriteFailure(QWidget* parent, const WordFile& words, const QString& path, int cause) {
  QMessageBox::warning(parent, QStringLiteral("Tallorex"), WriteFailureMessage(words, path, cause));
}

}  // namespace tallorex::gui
