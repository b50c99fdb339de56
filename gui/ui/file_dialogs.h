// The program's file dialogs: each kind starts in the folder it last used (kept in the
// settings) with a file name suggested from the report it saves.
#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>

#include "core/base/calendar.h"
#include "core/report/report_kind.h"

class QWidget;

namespace tallorex::gui {

// One entry per dialog; each remembers its own folder, since a user keeps report configurations,
// CSV files and charts in different places.
enum class FileDialogKind {
  kOpenReport,
  kSaveReport,
  kSaveCsv,
  kSaveWorkbook,
  kSaveChartPicture,
  kSaveChartPdf,
};

// The settings key of a dialog kind's last folder ("FileDialogs/SaveCsv").
QString LastFolderKey(FileDialogKind kind);
// The folder the dialog of `kind` last chose a file in; empty when none is kept or the kept one
// no longer exists.
QString LastFolder(FileDialogKind kind);
// Keeps the folder of `chosenFile` for the dialog of `kind`.
void RememberFolder(FileDialogKind kind, const QString& chosenFile);
// Where the dialog starts: `suggestedName` in the last folder (just the name without one).
QString DialogStartPath(FileDialogKind kind, const QString& suggestedName);

// A name for the saved report: its kind and period, "flow-summary_2026-12-01_2026-12-07.csv";
// "report.csv" when no report is built.
QString SuggestedFileName(std::optional<ReportKind> kind, SuiteTime start, SuiteTime end,
                          const QString& suffix);
// A name for a site's saved chart: "flow-chart_<site>_2026-12-01_2026-12-07.png" ("trend-chart"
// after a night flow trend), the characters of the site name that file names do not take well
// replaced by '_'.
QString SuggestedChartFileName(const QString& site, SuiteTime start, SuiteTime end,
                               const QString& suffix, ReportKind kind = ReportKind::FlowSummary);

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::kOpenReport;
  QString title;
  QString filter;
  QString defaultSuffix;       // saves only
  QString suggestedName;       // saves only
  bool save = false;
};

// Shows the dialog and returns the chosen file (empty when cancelled); the folder is kept for
// the next dialog of the same kind.
QString AskFileName(QWidget* parent, const FileDialogRequest& request);

}  // namespace tallorex::gui
