// The help-file reader and the help text's search.
#include "core/config/help_file.h"

#include <algorithm>
#include <filesystem>

#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

// An explicit set keeps the result independent of the C locale and avoids passing a negative char
// to std::isspace, which is undefined for the bytes above 0x7F that help text can hold.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The help files are 8-bit text in the suite's Western code page: ASCII and Latin-1 letters
// fold, the multiplication and division signs do not.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // For example 0xC9 becomes 0xE9. The range stops at 0xDE because 0xDF + 32 is 0xFF, a different
  // letter.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

// Erases only the first occurrence, wherever it stands in the line. An empty marker would count as
// found, so markers must not be empty.
bool RemoveFirst(std::string& line, std::string_view marker) {
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return false;
  line.erase(at, marker.size());
  return true;
}

std::string TrimTrailingSpace(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

std::string_view TrimLeadingSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

// Signed, so that offset arithmetic may go below zero instead of wrapping around.
std::int64_t Size(std::string_view text) {
  return static_cast<std::int64_t>(text.size());
}

// Clamps both ends, so callers may pass a window that overhangs the text: with 10 characters, -5
// to 4 gives the first 4. Clamping `to` against the adjusted `from` makes a reversed range empty.
std::string_view Slice(std::string_view text, std::int64_t from, std::int64_t to) {
  from = std::clamp<std::int64_t>(from, 0, Size(text));
  to = std::clamp<std::int64_t>(to, from, Size(text));
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace

// A piece ends after its LF, which it keeps, or after kMaxLineLength characters; the remainder of
// a longer line then becomes a piece of its own.
std::vector<std::string> SplitHelpLines(ByteSpan bytes) {
  std::vector<std::string> lines;
  std::string piece;
  bool cut = false;  // a NUL ended the visible part of the current piece
  std::size_t taken = 0;
  auto finish = [&] {
    lines.push_back(std::move(piece));
    // A moved-from string has unspecified contents, so it must be cleared before reuse.
    piece.clear();
    cut = false;
    taken = 0;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = static_cast<char>(bytes[i]);
    // The CR of a CR LF pair is dropped before it is counted, so it uses up none of the length
    // limit. A lone CR stays in the text.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    // Characters hidden behind a NUL count too, so the limit splits the line where it would
    // without the NUL. An LF behind a NUL still ends the piece but is not stored.
    ++taken;
    if (c == '\0') cut = true;
    if (!cut) piece.push_back(c);
    if (c == '\n' || taken == help_format::kMaxLineLength) finish();
  }
  if (taken > 0) finish();
  return lines;
}

ParsedHelpFile ParseHelpFile(ByteSpan bytes) {
  ParsedHelpFile parsed;
  std::vector<std::string> lines = SplitHelpLines(bytes);
  // An input of no bytes has no lines and passes as an accepted, empty document; otherwise the
  // first line must contain the signature.
  if (!lines.empty() && lines.front().find(help_format::kSignature) == std::string::npos)
    return parsed;
  parsed.accepted = true;
  HelpDocument& doc = parsed.document;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string& line = lines[i];
    // All four markers are removed before a style is chosen, so a line carrying several shows none
    // of them and takes the first match in the order below.
    const bool title = RemoveFirst(line, help_format::kTitleMarker);
    const bool bold = RemoveFirst(line, help_format::kBoldMarker);
    const bool italic = RemoveFirst(line, help_format::kItalicMarker);
    const bool boldItalic = RemoveFirst(line, help_format::kBoldItalicMarker);
    HelpLine shown;
    // Offsets are taken before the line is appended, so topics and lines are in ascending order,
    // which the binary searches in SearchHelpDocument and LineAt depend on.
    shown.start = Size(doc.text);
    shown.length = Size(line);
    shown.style = title        ? HelpLineStyle::kTitle
                  : bold       ? HelpLineStyle::kBold
                  : italic     ? HelpLineStyle::kItalic
                  : boldItalic ? HelpLineStyle::kBoldItalic
                               : HelpLineStyle::kPlain;
    if (title) doc.topics.push_back({TrimTrailingSpace(line), shown.start});
    doc.text += line;
    // Zero-length lines are left out, so no two entries share a start.
    if (shown.length > 0) doc.lines.push_back(shown);
  }
  return parsed;
}

// The chosen language comes first, then English as the fallback. With an empty extension both
// names are the same.
std::vector<std::string> HelpFileNames(std::string_view helpName,
                                       std::string_view languageExtension) {
  std::string language(languageExtension.empty() ? help_format::kEnglishExtension
                                                 : languageExtension);
  std::string name(helpName);
  return {name + "." + language, name + "." + std::string(help_format::kEnglishExtension)};
}

std::string HelpLanguageExtension(const WordFile& words) {
  std::string languageName, extension;
  if (!words.ReadLanguageSelection(languageName, extension) || extension.empty())
    return std::string(help_format::kEnglishExtension);
  return extension;
}

HelpDocument LoadHelpDocument(std::string_view helpName, std::string_view languageExtension,
                              const std::optional<std::string>& directory) {
  // A file that cannot be read or lacks the signature gives way to the next name, while an
  // accepted one ends the search even if it is empty.
  for (const std::string& name : HelpFileNames(helpName, languageExtension)) {
    const std::string path = directory ? (std::filesystem::path(*directory) / name).string() : name;
    Bytes bytes;
    if (!ReadWholeFile(path, bytes)) continue;
    ParsedHelpFile parsed = ParseHelpFile(bytes);
    if (parsed.accepted) return std::move(parsed.document);
  }
  return {};
}

HelpDocument LoadProgramHelp(std::string_view helpName, std::string_view languageExtension,
                             const std::string& dataDirectory) {
  HelpDocument document = LoadHelpDocument(helpName, languageExtension);
  // Emptiness is judged by lines, so an accepted file that shows nothing also leads on to the data
  // directory.
  if (!document.lines.empty() || dataDirectory.empty()) return document;
  return LoadHelpDocument(helpName, languageExtension, dataDirectory);
}

std::int64_t FindIgnoringCase(std::string_view text, std::string_view needle, std::int64_t from) {
  // Comparing against the remaining length avoids an overflowing sum: in 10 characters, a needle
  // of 3 can start at 7 but not at 8.
  if (needle.empty() || from < 0 || from > Size(text) || Size(needle) > Size(text) - from)
    return -1;
  auto equal = [](char a, char b) {
    return FoldCase(static_cast<unsigned char>(a)) == FoldCase(static_cast<unsigned char>(b));
  };
  auto it = std::search(text.begin() + from, text.end(), needle.begin(), needle.end(), equal);
  return it == text.end() ? -1 : static_cast<std::int64_t>(it - text.begin());
}

std::string HitContextLine(std::string_view text, std::int64_t hit, std::int64_t length) {
  using namespace help_search;
  std::string row(kIndent);

  // May be negative near the start of the text; Slice clamps it.
  const std::int64_t windowStart = hit - kContextBefore;
  std::string_view before = Slice(text, windowStart, hit);
  // The context starts after the nearest line feed or full stop before the hit, so the row begins
  // at a line or sentence where one is in reach.
  std::size_t lastBreak = before.find_last_of("\n.");
  if (lastBreak != std::string_view::npos) {
    before.remove_prefix(lastBreak + 1);
  } else if (windowStart > 0) {
    // A window cut by the text's start is the start of a line: nothing left out to mark.
    row += kEllipsis;
  }
  row += TrimLeadingSpace(before);

  std::string_view after = Slice(text, hit, hit + length + kContextAfter);
  std::size_t lineFeed = after.find('\n');
  if (lineFeed != std::string_view::npos) {
    row += after.substr(0, lineFeed);
  } else {
    row += after;
    row += kEllipsis;
  }
  // A lone CR survives SplitHelpLines and would break the row.
  std::replace_if(
      row.begin(), row.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return row;
}

std::vector<HelpResultRow> SearchHelpDocument(const HelpDocument& document,
                                              std::string_view needle) {
  std::vector<HelpResultRow> rows;
  if (needle.empty()) return rows;
  const std::int64_t length = Size(needle);
  std::int64_t previousSection = -1;
  // The search resumes behind the whole hit, so hits do not overlap: "aa" in "aaaa" is found at 0
  // and 2.
  for (std::int64_t hit = FindIgnoringCase(document.text, needle, 0); hit >= 0;
       hit = FindIgnoringCase(document.text, needle, hit + length)) {
    auto after = std::upper_bound(
        document.topics.begin(), document.topics.end(), hit,
        [](std::int64_t position, const HelpTopic& topic) { return position < topic.position; });
    // The section is the last topic starting at or before the hit. With topics at 0, 120 and 300,
    // a hit at 150 gives index 1; a hit ahead of the first topic gives -1 and gets no heading row.
    const std::int64_t section = (after - document.topics.begin()) - 1;
    if (section != previousSection && section >= 0) {
      const HelpTopic& topic = document.topics[static_cast<std::size_t>(section)];
      // The complement marks a heading row by a negative position and stays distinct even for 0,
      // which becomes -1. Applying ~ again restores the topic's position.
      rows.push_back({topic.title, ~topic.position});
    }
    previousSection = section;
    rows.push_back({HitContextLine(document.text, hit, length), hit});
  }
  return rows;
}

// Returns the index of the line holding `position`, or -1 outside the text. With lines of length
// 12 and 8 starting at 0 and 12, position 12 gives 1 and position 20 gives -1.
std::int64_t LineAt(const HelpDocument& document, std::int64_t position) {
  auto after =
      std::upper_bound(document.lines.begin(), document.lines.end(), position,
                       [](std::int64_t p, const HelpLine& line) { return p < line.start; });
  if (after == document.lines.begin()) return -1;
  const HelpLine& line = *(after - 1);
  if (position >= line.start + line.length) return -1;
  return (after - document.lines.begin()) - 1;
}

// nullopt stands for a file that is missing or cannot be read, which keeps it apart from one read
// with no contents. The bytes are taken over unchanged, NULs included.
std::optional<std::string> ReadInstalledText(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  Bytes bytes;
  if (!ReadWholeFile(path, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace tallorex
