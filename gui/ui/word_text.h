// Word-file texts for widgets: one decoding for every menu, bar, dialog and grid cell.
#pragma once

#include <QString>
#include <string>

#include "config/word_file.h"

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

}  // namespace tallorex::gui
