// The main toolbar's pictures, drawn in code so that nothing has to be installed with them.
#pragma once

#include <QIcon>

namespace tallorex::gui {

QIcon SaveCsvIcon();
QIcon SpreadsheetIcon();
QIcon PrintIcon();
QIcon HelpBarIcon();
QIcon ProgramIcon();

}  // namespace tallorex::gui
