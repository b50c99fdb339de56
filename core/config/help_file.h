// The suite's help files: 8-bit text whose first line carries the help-file marker and whose
// other lines are shown as they stand, formatted by the markers inside them; and the full-text
// search that the help bar shows as title rows and hit rows in context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"

namespace tallorex {

class WordFile;

namespace help_format {
inline constexpr std::string_view kSignature = "<VEXMOR HELP FILE>";  // anywhere in line 1
// A line is read in pieces of at most this many characters, each taken as a line of its own.
inline constexpr std::size_t kMaxLineLength = 998;
// Line markers, removed (first occurrence only) before the line is shown; the first one present
// in this order decides the line's format.
inline constexpr std::string_view kTitleMarker = "<T>";
inline constexpr std::string_view kBoldMarker = "<B>";
inline constexpr std::string_view kItalicMarker = "<I>";
inline constexpr std::string_view kBoldItalicMarker = "<BI>";
inline constexpr std::string_view kEnglishExtension = "eng";
}  // namespace help_format

namespace help_search {
inline constexpr std::string_view kIndent = "      ";  // starts every hit row
inline constexpr std::string_view kEllipsis = "...";
inline constexpr std::int64_t kContextBefore = 20;  // characters looked at before a hit
inline constexpr std::int64_t kContextAfter = 20;   // characters shown after a hit
}  // namespace help_search

enum class HelpLineStyle { kPlain, kTitle, kBold, kItalic, kBoldItalic };

// One line of the shown text: [start, start + length), its line end included when it has one.
struct HelpLine {
  std::int64_t start = 0;
  std::int64_t length = 0;
  HelpLineStyle style = HelpLineStyle::kPlain;
};

// An entry of the contents list: the title without its marker and trailing white space, and the
// position in the text where its line starts.
struct HelpTopic {
  std::string title;
  std::int64_t position = 0;
};

// The text as the help bar shows it: one character per byte of the file (after "\r\n" became
// "\n", as a text-mode read gives it), so positions are the same in the text box.
struct HelpDocument {
  std::string text;
  std::vector<HelpLine> lines;    // in text order, covering the whole text
  std::vector<HelpTopic> topics;  // in text order
};

struct ParsedHelpFile {
  // The first line holds the marker, or the file is empty: the file is taken.
  bool accepted = false;
  HelpDocument document;  // empty unless accepted
};

// The lines a reader of at most kMaxLineLength characters per read sees, each with its line
// end when it has one. "\r\n" is read as "\n"; a line holding a NUL ends at it.
std::vector<std::string> SplitHelpLines(ByteSpan bytes);

// Builds the shown text, its line formats and the contents from the bytes of a help file.
ParsedHelpFile ParseHelpFile(ByteSpan bytes);

// The file names tried, in order: the help name with the language's extension, then with
// "eng" ("eng" also when no extension is given).
std::vector<std::string> HelpFileNames(std::string_view helpName,
                                       std::string_view languageExtension);

// The extension of the language selected in "default.lan" as the word files see it; "eng" when
// none is selected.
std::string HelpLanguageExtension(const WordFile& words);

// Reads the first file of HelpFileNames (in `directory`, else the current directory) that opens
// and is taken; a language file that is not taken gives way to the English one. Nothing taken:
// an empty document.
HelpDocument LoadHelpDocument(std::string_view helpName, std::string_view languageExtension,
                              const std::optional<std::string>& directory = std::nullopt);

// The program's help: from the current directory (the installation) when a file there is
// taken, else from `dataDirectory`, where an installed package keeps its own copy (none when
// empty).
HelpDocument LoadProgramHelp(std::string_view helpName, std::string_view languageExtension,
                             const std::string& dataDirectory);

// Position of the next occurrence of `needle` at or after `from`, ignoring the case of ASCII
// and Latin-1 letters; -1 when none (or when the needle is empty).
std::int64_t FindIgnoringCase(std::string_view text, std::string_view needle, std::int64_t from);

// The row shown for a hit of `length` characters at `hit`: six spaces, the part of the 20
// characters before it after the last line feed or full stop (else "..." and all 20, or the
// text's start when it is nearer), without leading white space; then the hit and the 20
// characters after it, cut before a line feed, else followed by "...". Line feeds and carriage
// returns left become spaces.
std::string HitContextLine(std::string_view text, std::int64_t hit, std::int64_t length);

// A row of the results list. Title rows carry the one's complement of the title's position
// (so they are negative), hit rows the hit's position.
struct HelpResultRow {
  std::string text;
  std::int64_t data = 0;
  bool IsTitle() const { return data < 0; }
  std::int64_t Position() const { return data < 0 ? ~data : data; }
};

// Every occurrence of `needle` in the text, front to back, continuing after each hit; a title
// row comes before the first hit of each section (the last topic at or before the hit). Hits
// before the first topic have no title row. An empty needle finds nothing.
std::vector<HelpResultRow> SearchHelpDocument(const HelpDocument& document,
                                              std::string_view needle);

// Index of the line holding `position`, or -1 when it lies outside the text.
std::int64_t LineAt(const HelpDocument& document, std::int64_t position);

// The whole of an installed text file shown beside the help (the technical-support text); none
// when it is missing or cannot be read.
std::optional<std::string> ReadInstalledText(const std::string& path);

}  // namespace tallorex
