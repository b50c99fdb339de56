// Word-file texts for widgets: one decoding for every menu, bar, dialog and grid cell.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <string>

#include "core/config/word_file.h"

namespace tallorex::gui {

// The suite's word files hold 8-bit text, read as Latin-1 as the report grid reads it, so a text
// with letters outside ASCII looks the same in the menus as in the grid.
inline QString WordText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString WordText(const WordFile& words, int item) {
  return WordText(words.GetItem(item));
}
inline QString WordTextTabbed(const WordFile& words, int item) {
  return WordText(words.GetItemTabbed(item));
}
// For a text this program can do without: `fallback` when the word files lack the item.
inline QString WordTextOr(const WordFile& words, int item, const QString& fallback) {
  return words.HasItem(item) ? WordText(words, item) : fallback;
}

// `text` with its "%d" and "%s" places filled in order by `values`; the text is never used as a
// format string, so a stray "%" in a word file cannot reach printf, and a value holding "%s"
// itself stays as it is.
inline QString FillPlaces(QString text, const QStringList& values) {
  qsizetype from = 0;
  for (const QString& value : values) {
    const auto s = text.indexOf(QLatin1String("%s"), from);
    const auto d = text.indexOf(QLatin1String("%d"), from);
    const auto at = s < 0 ? d : d < 0 ? s : std::min(s, d);
    if (at < 0) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}
inline QString WordTextWith(const WordFile& words, int item, const QStringList& values) {
  return FillPlaces(WordText(words, item), values);
}

}  // namespace tallorex::gui
