// The desktop program's side of the Excel workbook export: its command, file dialog and
// message, and what the workbook takes from the report shown (caption, period, colours).
#pragma once

#include <QString>

#include "core/base/calendar.h"
#include "core/exchange/xlsx/xlsx_export.h"
#include "core/report/report_selection.h"

class QAction;
class QIcon;
class QObject;
class QWidget;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

class CTallorexView;

QIcon WorkbookIcon();
// The "Save as Excel workbook" command, for the menu and the main toolbar.
QAction* AddWorkbookAction(const WordFile& words, QObject* parent);

// The sheet name, caption, period and labels-row colours of the report `report` built, which
// the view shows.
XlsxReportInfo WorkbookInfo(const CTallorexView& view, const GenerateRequest& report,
                            const WordFile& words, DateStyle style);
XlsxSaveResult SaveReportWorkbook(const CTallorexView& view, const QString& path,
                                  const GenerateRequest& report, const WordFile& words,
                                  DateStyle style);

// The file to save to, empty when the user cancelled.
QString AskWorkbookFile(QWidget* parent, const WordFile& words, const QString& suggestedName);

}  // namespace tallorex::gui
