// The one message of a save that failed, naming the file and the reason, for every file the
// desktop program writes (CSV, workbook, report configuration, chart).
#pragma once

#include <QString>

class QWidget;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// "Cannot write 'PATH': REASON." from the word set; `cause` is the file failure cause.
QString WriteFailureMessage(const WordFile& words, const QString& path, int cause);
// Shows that message in a warning box.
void ShowWriteFailure(QWidget* parent, const WordFile& words, const QString& path, int cause);

}  // namespace tallorex::gui
