// Our own replacement of what the program needs of the suite's two configuration libraries:
// database path set-up and display, the site-location editor and the version texts.
#pragma once

#include <QString>
#include <QWidget>

#include "core/base/coding.h"

namespace tallorex {
class SystemConfig;
class WordFile;
}  // namespace tallorex

namespace tallorex::gui {

// Prepares the user database path before the configuration is used. Nothing to adjust here.
void InitialiseUserDatabasePath(SystemConfig& config);

// Tells the user that the logger database could not be read or is of an unsupported version
// and lets them choose another data directory. The choice is stored into the data directory
// field of the configuration file (crash-safely) and accepted only when a readable database of
// a supported version lies there. True when a new directory was stored; the caller then loads
// the configuration again.
bool DisplayDatabasePath(QWidget* parent, SystemConfig& config, const WordFile& words);

// Edits the report figures of a site's logger record (reference flow, annual volumes, property
// counts, exceptional night use, night window, channel kinds) and saves the edited record into
// the logger database of the configuration's data directory. True with `record` holding the
// saved record when the user confirmed and the save succeeded.
bool EditTallorexLocation(QWidget* parent, const SystemConfig& config, const WordFile& words,
                          const QString& siteName, Bytes& record);

// Version texts for the about form.
QString ProgramVersionText();
QString SuiteLibraryVersionText();

}  // namespace tallorex::gui
