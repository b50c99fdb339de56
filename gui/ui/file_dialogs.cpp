// Remembered folders and suggested names of the program's file dialogs.
#include "gui/ui/file_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace tallorex::gui {
namespace {

// Runs the file dialogs and works out where they start and which names they propose. AskFileName
// is the path through it: DialogStartPath joins the folder read back from QSettings with the
// suggested name, the dialog runs, and RememberFolder stores the folder of the chosen file for the
// next time. The text from KindName forms both the settings key and the dialog's object name, so
// changing one of its strings loses the folder stored under the old one.
QString KindName(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::kOpenReport: return QStringLiteral("OpenReport");
    case FileDialogKind::kSaveReport: return QStringLiteral("SaveReport");
    case FileDialogKind::kSaveCsv: return QStringLiteral("SaveCsv");
    case FileDialogKind::kSaveWorkbook: return QStringLiteral("SaveWorkbook");
    case FileDialogKind::kSaveChartPicture: return QStringLiteral("SaveChartPicture");
    case FileDialogKind::kSaveChartPdf: return QStringLiteral("SaveChartPdf");
  }
  return QStringLiteral("Other");
}

// Report times are midnights counted without a time zone, so they are read back as UTC.
QString IsoDay(SuiteTime t) {
  return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).date().toString(Qt::ISODate);
}

// Keeps ASCII letters, digits, '-' and '.', and turns each other UTF-16 unit into one '_': "North
// St/2" becomes "North_St_2". Two sites that differ only in replaced characters therefore get the
// same name part.
QString FileNamePart(const QString& text) {
  QString part;
  for (QChar c : text) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                       (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                       c == QLatin1Char('-') || c == QLatin1Char('.');
    part += plain ? c : QLatin1Char('_');
  }
  return part;
}

QString Period(SuiteTime start, SuiteTime end) {
  return QLatin1Char('_') + IsoDay(start) + QLatin1Char('_') + IsoDay(end);
}

QString WithSuffix(const QString& name, const QString& suffix) {
  return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

}  // namespace

QString LastFolderKey(FileDialogKind kind) {
  return QStringLiteral("FileDialogs/") + KindName(kind);
}

QString LastFolder(FileDialogKind kind) {
  const QString folder = QSettings().value(LastFolderKey(kind)).toString();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return folder;
}

void RememberFolder(FileDialogKind kind, const QString& chosenFile) {
  // An empty name carries no folder, so the stored one stays as it is.
  if (chosenFile.isEmpty()) return;
  QSettings().setValue(LastFolderKey(kind), QFileInfo(chosenFile).absolutePath());
}

QString DialogStartPath(FileDialogKind kind, const QString& suggestedName) {
  const QString folder = LastFolder(kind);
  if (folder.isEmpty()) return suggestedName;
  return suggestedName.isEmpty() ? folder : QDir(folder).filePath(suggestedName);
}

QString SuggestedFileName(std::optional<ReportKind> kind, SuiteTime start, SuiteTime end,
                          const QString& suffix) {
  if (!kind) return WithSuffix(QStringLiteral("report"), suffix);
  // A kind other than the two tested below keeps this name.
  QString what = QStringLiteral("flow-summary");
  if (*kind == ReportKind::DailyBalance) what = QStringLiteral("daily-balance");
  if (*kind == ReportKind::NightTrend) what = QStringLiteral("night-flow-trend");
  return WithSuffix(what + Period(start, end), suffix);
}

QString SuggestedChartFileName(const QString& site, SuiteTime start, SuiteTime end,
                               const QString& suffix) {
  QString name = QStringLiteral("flow-chart");
  if (!site.isEmpty()) name += QLatin1Char('_') + FileNamePart(site);
  return WithSuffix(name + Period(start, end), suffix);
}

QString AskFileName(QWidget* parent, const FileDialogRequest& request) {
  // An open dialog gets no suggested name, so it starts in the bare folder, or with an empty path
  // when none is kept.
  QFileDialog dialog(parent, request.title,
                     DialogStartPath(request.kind, request.save ? request.suggestedName : QString()),
                     request.filter);
  dialog.setObjectName(QStringLiteral("fileDialog") + KindName(request.kind));
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this suffix only when the typed name has none.
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Cancelling returns before RememberFolder, so it does not change the kept folder.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString chosen = dialog.selectedFiles().first();
  RememberFolder(request.kind, chosen);
  return chosen;
}

}  // namespace tallorex::gui
