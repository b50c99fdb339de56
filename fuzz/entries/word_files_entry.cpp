// Fuzz entry of the language word files and "default.lan": the parsers with their writers'
// round trips, and the loading of the program's two word sets from a laid-out directory.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/config/word_file.h"
#include "core/config/word_file_writer.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

// The record counts are compared first, so the loop can index both lists by the size of one.
// Reserved bytes count as well: a writer that cleared them would fail the round trip.
bool SameImage(const WordFileImage& a, const WordFileImage& b) {
  if (a.headerRest != b.headerRest || a.tail != b.tail || a.records.size() != b.records.size())
    return false;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const WordRecord& x = a.records[i];
    const WordRecord& y = b.records[i];
    if (x.label != y.label || x.text != y.text || x.labelReserved != y.labelReserved ||
        x.textReserved != y.textReserved)
      return false;
  }
  return true;
}

void CheckWordFile(ByteSpan bytes) {
  const ParsedWordFile parsed = ParseWordFile(bytes);
  if (!parsed.headerValid) return;
  std::optional<Bytes> encoded = EncodeWordFile(parsed.image);
  TALLOREX_FUZZ_CHECK(encoded.has_value());
  // The four-iterator form also compares lengths, so an intact file must come back byte for byte.
  // A damaged one may be encoded differently, but parsing the result must give the same image, as
  // checked next.
  if (parsed.recordsIntact)
    TALLOREX_FUZZ_CHECK(std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()));
  const ParsedWordFile again = ParseWordFile(*encoded);
  TALLOREX_FUZZ_CHECK(again.headerValid);
  TALLOREX_FUZZ_CHECK(SameImage(again.image, parsed.image));
  for (const WordRecord& record : parsed.image.records) {
    const std::string text = ExpandItemEscapes(record.text);
    // Expanding escapes may shorten a text but not lengthen it.
    TALLOREX_FUZZ_CHECK(text.size() <= record.text.size());
  }
}

// The extension as a plain file name part, or nothing: the layout writes no file elsewhere.
std::optional<std::string> SafeExtension(const std::optional<LanguageSelection>& selection) {
  // Only letters and digits pass. A dot or slash would let an extension such as "a/../../x" lead
  // out of the words directory.
  if (!selection || selection->extension.empty()) return std::nullopt;
  for (char c : selection->extension)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  std::string lower = selection->extension;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // In any letter case, "eng" would name the English files written from the first two parts. The
  // lowered copy serves this test only; the caller gets the original spelling.
  if (lower == "eng") return std::nullopt;
  return selection->extension;
}

}  // namespace

// Parts: rprtword.eng, gnrlword.eng, default.lan, then the two word files of the selected
// language.
int RunWordFiles(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : ByteSpan(); };

  // Part 2 is the language selection, which has its own format and is checked below.
  for (std::size_t i = 0; i < parts.size() && i < 5; ++i)
    if (i != 2) CheckWordFile(parts[i]);
  const std::optional<LanguageSelection> selection = ParseLanguageSelection(part(2));
  if (selection) {
    TALLOREX_FUZZ_CHECK(selection->name.size() <= language_layout::kNameSize);
    TALLOREX_FUZZ_CHECK(selection->extension.size() < language_layout::kExtensionSize);
    // The encoder may refuse a selection; the round trip is checked only when it gives bytes.
    if (std::optional<Bytes> encoded = EncodeLanguageSelection(*selection)) {
      std::optional<LanguageSelection> again = ParseLanguageSelection(*encoded);
      TALLOREX_FUZZ_CHECK(again && again->name == selection->name &&
                          again->extension == selection->extension &&
                          again->reserved == selection->reserved);
    }
  }

  // A part that is absent leaves its file absent, while an empty part makes an empty file, so the
  // loader meets both cases.
  if (parts.size() > 0) ws.Write("words/rprtword.eng", part(0));
  if (parts.size() > 1) ws.Write("words/gnrlword.eng", part(1));
  if (parts.size() > 2) ws.Write("words/default.lan", part(2));
  if (std::optional<std::string> extension = SafeExtension(selection)) {
    if (parts.size() > 3) ws.Write("words/rprtword." + *extension, part(3));
    if (parts.size() > 4) ws.Write("words/gnrlword." + *extension, part(4));
  }

  WordFile words(ws / "words");
  // An empty program directory: a set that fails here is not looked for beside the fuzzer.
  words.SetProgramDirectory(ws / "program");
  words.LoadWordFiles(kTallorexWordSets);
  std::size_t total = 0;
  // The loop also asks for one index below the range and one past it, itemCount() + 2 calls in
  // all. The bound below allows six bytes for each of these besides twice the input: 10 items
  // allow 72 bytes more.
  for (int item = -1; item <= words.itemCount(); ++item) total += words.GetItem(item).size();
  total += words.GetItemTabbed(0).size() + words.GetItemTabbed(788).size();
  TALLOREX_FUZZ_CHECK(total <=
                      2 * input.size() + 6 * static_cast<std::size_t>(words.itemCount() + 2));
  std::string name, extension;
  words.ReadLanguageSelection(name, extension);
  // This loads into the object that already holds the two sets, so it also exercises loading over
  // existing words.
  TALLOREX_FUZZ_CHECK(words.LoadWordFile(ws / "words", "rprtword", 788, 45) >= 0);
  return 0;
}

}  // namespace tallorex::fuzz
