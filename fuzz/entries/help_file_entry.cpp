// Fuzz entry of the help files: the line reader, the shown text with its formats and contents,
// the search rows, and the choice between the language's and the English file.
#include <string>
#include <vector>

#include "core/config/help_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {

// Parts: "Tallorex Help.fra", "Tallorex Help.eng", then the text searched for.
int RunHelpFile(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  for (const std::string& line : SplitHelpLines(parts[0]))
    TALLOREX_FUZZ_CHECK(line.size() <= help_format::kMaxLineLength + 1);
  const ParsedHelpFile parsed = ParseHelpFile(parts[0]);
  const HelpDocument& document = parsed.document;
  TALLOREX_FUZZ_CHECK(document.text.size() <= parts[0].size());
  std::int64_t covered = 0;
  for (const HelpLine& line : document.lines) {
    TALLOREX_FUZZ_CHECK(line.start == covered && line.length >= 0);
    covered += line.length;
  }
  TALLOREX_FUZZ_CHECK(covered == static_cast<std::int64_t>(document.text.size()));
  for (const HelpTopic& topic : document.topics)
    TALLOREX_FUZZ_CHECK(topic.position >= 0 &&
                        topic.position <= static_cast<std::int64_t>(document.text.size()));

  const std::string needle =
      parts.size() > 2 ? std::string(parts[2].begin(), parts[2].end()) : std::string("flow");
  std::int64_t hits = 0;
  for (std::int64_t at = FindIgnoringCase(document.text, needle, 0); at >= 0 && hits < 64;
       at = FindIgnoringCase(document.text, needle, at + 1), ++hits) {
    TALLOREX_FUZZ_CHECK(at + static_cast<std::int64_t>(needle.size()) <=
                        static_cast<std::int64_t>(document.text.size()));
    HitContextLine(document.text, at, static_cast<std::int64_t>(needle.size()));
    TALLOREX_FUZZ_CHECK(LineAt(document, at) >= 0);
  }
  for (const HelpResultRow& row : SearchHelpDocument(document, needle))
    TALLOREX_FUZZ_CHECK(row.Position() <= static_cast<std::int64_t>(document.text.size()));

  ws.Write("Tallorex Help.fra", parts[0]);
  if (parts.size() > 1) ws.Write("Tallorex Help.eng", parts[1]);
  LoadHelpDocument("Tallorex Help", "fra", ws.path());
  LoadHelpDocument("Tallorex Help", "", std::nullopt);
  return 0;
}

}  // namespace tallorex::fuzz
