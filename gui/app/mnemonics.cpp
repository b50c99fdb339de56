// Keyboard mnemonics for menus built from word-file texts.
#include "gui/app/mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace tallorex::gui {
namespace {

// The position in `label` of the character to mark: a free word start, else any free letter
// or digit; -1 when none is free.
qsizetype MnemonicAt(const QString& label, const QSet<QChar>& taken) {
  // Taken letters are compared in lower case, so with F used by "File" the f of "format" is not
  // free either.
  auto free = [&](qsizetype i) {
    const QChar c = label[i];
    return c.isLetterOrNumber() && !taken.contains(c.toLower());
  };
  // Word starts are tried across the whole label first: with F taken, "File open" gets its o, not
  // the earlier i.
  for (qsizetype i = 0; i < label.size(); ++i)
    if ((i == 0 || !label[i - 1].isLetterOrNumber()) && free(i)) return i;
  for (qsizetype i = 0; i < label.size(); ++i)
    if (free(i)) return i;
  return -1;
}

void MarkActions(const QList<QAction*>& actions) {
  QStringList texts;
  QList<QAction*> marked;
  for (QAction* a : actions) {
    if (a->isSeparator() || a->text().isEmpty()) continue;
    texts << a->text();
    marked << a;
  }
  // The result has one text for each text passed in, in the same order, so the index finds the
  // action again.
  const QStringList withMnemonics = WithMnemonics(texts);
  for (qsizetype i = 0; i < marked.size(); ++i) marked[i]->setText(withMnemonics[i]);
}

}  // namespace

QStringList WithMnemonics(const QStringList& texts) {
  QSet<QChar> taken;
  QStringList result;
  for (const QString& text : texts) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    QString label = tab < 0 ? text : text.left(tab);
    // The rest keeps its tab and is appended unchanged, so shortcut text neither supplies a
    // mnemonic nor takes a letter.
    const QString rest = tab < 0 ? QString() : text.mid(tab);
    const qsizetype at = MnemonicAt(label, taken);
    if (at >= 0) taken.insert(label[at].toLower());
    QString shown;
    for (qsizetype i = 0; i < label.size(); ++i) {
      if (i == at) shown += QLatin1Char('&');
      shown += label[i];
      // Qt draws "&&" as one '&', so "R&D" becomes "&R&&D".
      if (label[i] == QLatin1Char('&')) shown += QLatin1Char('&');
    }
    result << shown + rest;
  }
  return result;
}

// Call once on unmarked texts: a second pass would double the mark, turning "&File" into
// "&&&File".
void AddMnemonics(QMenuBar& bar) {
  MarkActions(bar.actions());
  for (QAction* top : bar.actions())
    if (QMenu* menu = top->menu()) MarkActions(menu->actions());
}

QString WithoutMnemonic(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skips a mark but keeps the character after it, so "&R&&D" gives "R&D"; a lone '&' at the end
    // stays.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

}  // namespace tallorex::gui
