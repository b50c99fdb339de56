// Keyboard mnemonics for menus whose texts come from the word files, which carry none: each
// entry gets the first letter or digit not yet taken in its menu, preferring word starts.
#pragma once

#include <QList>
#include <QString>

class QAction;
class QMenuBar;

namespace tallorex::gui {

// Marks one character of each text (the part before a tab) as its mnemonic, each character at
// most once in the list; an '&' already in a text is kept as a shown '&'. A text without a
// free letter or digit gets none.
QStringList WithMnemonics(const QStringList& texts);
// The menu bar's titles and every entry of each of its menus.
void AddMnemonics(QMenuBar& bar);
// A text as a menu shows it: without its mnemonic mark, "&&" as '&'.
QString WithoutMnemonic(const QString& text);

}  // namespace tallorex::gui
