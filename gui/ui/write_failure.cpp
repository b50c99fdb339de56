// Failed saves told with their file and cause.
#include "gui/ui/write_failure.h"

#include <QDir>
#include <QStringList>
#include <QMessageBox>
#include <QWidget>

#include "core/base/database_damage.h"
#include "core/base/write_failure.h"
#include "core/exchange/report_file.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

namespace items {
// Keys into the word set. A word set may lack them, so each message function asks for its
// sentence's item before using it and otherwise takes its whole text from the core's own wording.
constexpr int kCannotWrite = 870;
constexpr int kPermissionDenied = 871;
constexpr int kDiskFull = 872;
constexpr int kNoSuchFolder = 873;
constexpr int kIsAFolder = 874;
constexpr int kInUse = 875;
constexpr int kWriteError = 876;
constexpr int kEntriesUnreadable = 877;
constexpr int kIndexUnreadable = 878;
constexpr int kReadFailed = 879;
constexpr int kCutEntry = 880;
constexpr int kMissingDataFile = 881;
constexpr int kCutRecord = 882;
constexpr int kOversizedRecord = 883;
constexpr int kChecksum = 884;
constexpr int kUnlisted = 885;
constexpr int kSiteNotInList = 886;
}  // namespace items

// The switch has no default: kUnlisted, and a value outside the enumeration, both leave it and get
// the kUnlisted item, so a caller has an item to look up whatever the reason.
int ReasonItem(DatabaseDamage::Reason reason) {
  switch (reason) {
    case DatabaseDamage::Reason::kCutEntry: return items::kCutEntry;
    case DatabaseDamage::Reason::kMissingDataFile: return items::kMissingDataFile;
    case DatabaseDamage::Reason::kCutRecord: return items::kCutRecord;
    case DatabaseDamage::Reason::kOversizedRecord: return items::kOversizedRecord;
    case DatabaseDamage::Reason::kChecksum: return items::kChecksum;
    case DatabaseDamage::Reason::kUnlisted: break;
  }
  return items::kUnlisted;
}

// kOther and values outside the enumeration end at the general write error, so an unusual cause
// still gives a complete sentence.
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

// The raw cause goes through WriteFailureOf to a class of failure and through ReasonItem to an
// item. Sentence and reason must both be in the word set; if one is missing, the whole message
// falls back, so the two wordings never mix in one sentence.
QString WriteFailureMessage(const WordFile& words, const QString& path, int cause) {
  const std::string native = QDir::toNativeSeparators(path).toStdString();
  const int reasonItem = ReasonItem(WriteFailureOf(cause));
  // Where the word set lacks these items (the suite's own installations), the command line's
  // words serve rather than stars.
  if (!words.HasItem(items::kCannotWrite) || !words.HasItem(reasonItem))
    return QString::fromStdString(CannotWriteMessage(native, cause));
  // Path first, reason second: the order in which the sentence names them.
  return FillPlaces(WordText(words, items::kCannotWrite),
                {QString::fromStdString(EchoText(native)), WordText(words, reasonItem)});
}

QString DatabaseDamageMessage(const WordFile& words, const DatabaseDamage& damage) {
  const QString database =
      QDir::toNativeSeparators(QString::fromStdString(EchoText(damage.database)));
  // indexUnreadable is tested first and wins if readFailed is set too; with neither flag, the
  // message is the one about unreadable entries.
  const int item = damage.indexUnreadable ? items::kIndexUnreadable
                   : damage.readFailed    ? items::kReadFailed
                                          : items::kEntriesUnreadable;
  if (!words.HasItem(item)) return QString::fromStdString(damage.Warning());
  QStringList reasons;
  // One part for each count, so 3 entries of one reason and 1 of another read "3 REASON, 1
  // REASON". The number is put in before the words because digits cannot form a new place marker,
  // while a percent sign in the words could.
  for (const DatabaseDamage::Count& c : damage.Counts())
    reasons << QStringLiteral("%1 %2").arg(c.entries).arg(WordText(words, ReasonItem(c.reason)));
  return FillPlaces(WordText(words, item), {database, QString::number(damage.unreadableEntries()),
                                        reasons.join(QStringLiteral(", "))});
}

QString SiteNotInListMessage(const WordFile& words, const QString& path, const std::string& site) {
  const QString file = QDir::toNativeSeparators(QString::fromStdString(EchoText(path.toStdString())));
  const QString name = WordText(EchoText(site, 40));
  // The fallback call needs its tallorex:: prefix: without it the name would mean this function,
  // which hides the core's one inside the gui namespace.
  if (!words.HasItem(items::kSiteNotInList))
    return QString::fromStdString(tallorex::SiteNotInListMessage(path.toStdString(), site));
  return FillPlaces(WordText(words, items::kSiteNotInList), {file, name});
}

// The box is modal, so the call returns only after the user has closed it.
void ShowWriteFailure(QWidget* parent, const WordFile& words, const QString& path, int cause) {
  QMessageBox::warning(parent, QStringLiteral("Tallorex"), WriteFailureMessage(words, path, cause));
}

}  // namespace tallorex::gui
