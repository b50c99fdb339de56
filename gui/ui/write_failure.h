// The messages of files that failed the user: a save that failed, naming the file and the
// reason, for every file the desktop program writes (CSV, workbook, report configuration,
// chart); and a logger database that lost sites.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace tallorex {
class WordFile;
struct DatabaseDamage;
}

namespace tallorex::gui {

// "Cannot write 'PATH': REASON." from the word set; `cause` is the file failure cause.
QString WriteFailureMessage(const WordFile& words, const QString& path, int cause);
// Shows that message in a warning box.
void ShowWriteFailure(QWidget* parent, const WordFile& words, const QString& path, int cause);

// What a damaged logger database cost the site list, from the word set: the database, the
// number of unreadable entries and why.
QString DatabaseDamageMessage(const WordFile& words, const DatabaseDamage& damage);
// A report configuration file whose range names a site the list lacks.
QString SiteNotInListMessage(const WordFile& words, const QString& path, const std::string& site);

}  // namespace tallorex::gui
