// The process-wide table of numbered user-visible texts, loaded from the suite's language word
// files, with the layouts of those files and of the language selection file "default.lan".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"

namespace tallorex {

// Layout of a binary word file: a 302-byte header, then item records back to back.
namespace word_layout {
inline constexpr std::string_view kSignature{"Vexmor Binary Word File\0", 24};  // compared whole
inline constexpr std::size_t kSignatureSize = 24;          // signature text and its NUL
inline constexpr std::size_t kHeaderRestSize = 276;        // bytes 24..299: not interpreted
inline constexpr std::size_t kHeaderChecksumOffset = 300;  // int16: signed-byte sum of 0..299
inline constexpr std::size_t kHeaderSize = 302;            // the first record starts here
// Item record: label length, label check, reserved, text length, text check, reserved, then
// the label and the text, both without terminator.
inline constexpr std::size_t kRecordHeaderSize = 8;
inline constexpr std::size_t kRecordLabelLengthOffset = 0;  // int16, 0..32767
inline constexpr std::size_t kRecordLabelCheckOffset = 2;   // label byte sum modulo 256
inline constexpr std::size_t kRecordLabelReservedOffset = 3;
inline constexpr std::size_t kRecordTextLengthOffset = 4;  // int16, 0..32767
inline constexpr std::size_t kRecordTextCheckOffset = 6;   // text byte sum modulo 256
inline constexpr std::size_t kRecordTextReservedOffset = 7;
inline constexpr std::size_t kMaxFieldLength = 32767;
}  // namespace word_layout

// Layout of "default.lan", the installation's language selection (206 bytes).
namespace language_layout {
inline constexpr std::size_t kReservedSize = 100;  // bytes 0..99: not read, summed
inline constexpr std::size_t kNameOffset = 100;    // NUL-terminated language name
inline constexpr std::size_t kNameSize = 100;
inline constexpr std::size_t kExtensionOffset = 200;  // NUL-terminated extension, at most 3
inline constexpr std::size_t kExtensionSize = 4;
inline constexpr std::size_t kChecksumOffset = 204;  // int16: signed-byte sum of 0..203
inline constexpr std::size_t kFileSize = 206;
}  // namespace language_layout

// Sum of the bytes taken as signed 8-bit values, wrapping at 16 bits: the checksum of the word
// file header and of "default.lan".
std::int16_t SignedByteSum(ByteSpan bytes);
// Sum of the bytes modulo 256: the check of a record's label and text.
std::uint8_t ByteSumCheck(std::string_view text);

struct WordRecord {
  std::string label;  // checked, otherwise unused
  std::string text;   // the item text before its escapes are applied
  // Bytes 3 and 7 of the record; never read, kept so that a rewritten file is unchanged.
  std::uint8_t labelReserved = 0;
  std::uint8_t textReserved = 0;
  // Whether the label and the text match their checks; a record read from a file that fails
  // them is damaged, and its text is never used.
  bool intact = true;
};

// A word file as it lies on disk. The record at position p is item p of the file.
struct WordFileImage {
  std::array<std::uint8_t, word_layout::kHeaderRestSize> headerRest{};
  std::vector<WordRecord> records;
  Bytes tail;  // bytes after the last complete record (fewer than 8 in a sound file)
};

struct ParsedWordFile {
  bool headerValid = false;  // long enough, signature and header checksum match
  // Every record's checks match and no record's lengths point past the end of the file.
  bool recordsIntact = false;
  WordFileImage image;  // with a valid header: every complete record, damaged ones included
};

// Splits a word file into its records without reading past the end: a record whose lengths are
// negative or reach past the end ends the records and leaves the file not intact.
ParsedWordFile ParseWordFile(ByteSpan bytes);

struct LanguageSelection {
  std::array<std::uint8_t, language_layout::kReservedSize> reserved{};
  std::string name;       // at most 99 characters
  std::string extension;  // at most 3 characters
};

// The selection held by the bytes of "default.lan"; none when the file is short, its checksum
// differs, or its extension field has no NUL.
std::optional<LanguageSelection> ParseLanguageSelection(ByteSpan bytes);

// One set of items loaded from one word file: its record p becomes item firstItem + p for the
// first `count` records.
struct WordSet {
  std::string_view baseName;
  int firstItem;
  int count;
  // Found only beside the program, the suite's sets make that directory the current one, where
  // the suite's programs then also take their configuration from. Our own set is read from there
  // as it is: an installation lacking it must not read another installation's configuration.
  bool entersProgramDirectory = true;
};

// The sets of this program, in loading order: its report words, the suite's general words, then
// the words of its own additions, which the suite's installations do not ship.
inline constexpr std::array<WordSet, 3> kTallorexWordSets{
    {{"rprtword", 788, 45}, {"gnrlword", 0, 788}, {"tlrxword", 833, 181, false}}};

// Applies the escapes of a stored item text: the first '&' goes, every "<TAB>" becomes a tab,
// every "<CR>" a carriage return and line feed. The text ends at a NUL, as the suite's own
// readers see it.
std::string ExpandItemEscapes(std::string_view raw);

class WordFile {
 public:
  static constexpr std::string_view kMissingItem = "*****";
  static constexpr std::string_view kEnglishExtension = "eng";
  static constexpr std::string_view kLanguageSelectionFile = "default.lan";

  // Results of LoadWordFile.
  static constexpr int kLoaded = 0;
  static constexpr int kEnglishOnly = 254;  // English loaded, no valid "default.lan"
  static constexpr int kFailed = 255;

  // `directory` holds the word files and "default.lan"; none means the search places below.
  explicit WordFile(std::optional<std::string> directory = std::nullopt);

  // Sizes the table for the sets (all items absent), then loads each set from the first place
  // that gives a result other than 255: the directory member, the current directory, the
  // program's own directory. A set found only beside the program makes that directory the
  // current directory and is loaded again from there, so that the language selection and the
  // configuration beside the program are found as well, unless the set is one that does not
  // enter it. Last comes the installed package's data folder, which holds only the program's own
  // set and leaves the current directory alone. The items that the first copy of such an own
  // set lacks (a copy older than the program) are taken from the places after it. Returns the
  // number of sets.
  int LoadWordFiles(std::span<const WordSet> sets);

  // Loads the English file of a set, then the selected language's file over it: 0, 254 or 255.
  int LoadWordFile(const std::optional<std::string>& directory, std::string_view baseName,
                   int firstItem, int count);

  // True when "default.lan" (in the directory member, else the current directory) was read and
  // its checksum matches.
  bool ReadLanguageSelection(std::string& languageName, std::string& extension) const;

  // Replaces the item's text with the escaped copy of `text`; numbers outside the table are
  // ignored.
  void StoreItem(std::string_view text, int item);

  // The item's text, or "*****" when the number is outside the table or the item is absent.
  // The reference stays valid until the item is stored again or the object is destroyed.
  const std::string& GetItem(int item) const;
  // GetItem with every backslash-t pair turned into a tab (menu texts with accelerators).
  std::string GetItemTabbed(int item) const;

  bool HasItem(int item) const;
  int itemCount() const { return static_cast<int>(items_.size()); }
  // The word files found but damaged (a header or a record failing its check), in the order
  // they were read: distinct from files that are not there at all.
  const std::vector<std::string>& damagedFiles() const { return damagedFiles_; }
  const std::optional<std::string>& directory() const { return directory_; }

  // The third search place; the running program's directory unless set (front ends and tests
  // that start the program from elsewhere set it).
  void SetProgramDirectory(std::string directory) { programDirectory_ = std::move(directory); }
  std::string ProgramDirectory() const;
  // The fourth search place; the installed data folder unless set.
  void SetDataDirectory(std::string directory) { dataDirectory_ = std::move(directory); }
  std::string DataDirectory() const;

 private:
  int LoadOneFile(const std::string& path, int firstItem, int count);
  int LoadSet(const WordSet& set);
  // A set that does not enter the program's folder: from the first place that has it, with the
  // items that copy lacks taken from the places after it.
  int LoadOwnSet(const WordSet& set);

  std::vector<std::optional<std::string>> items_;
  std::vector<std::string> damagedFiles_;
  std::optional<std::string> directory_;
  std::optional<std::string> programDirectory_;
  std::optional<std::string> dataDirectory_;
  // The language selection while LoadWordFiles runs, read at the first set that needs it.
  struct SelectionOfLoad {
    bool read = false;
    std::optional<std::string> extension;  // of the language selected; none: English only
  };
  std::optional<SelectionOfLoad> selectionOfLoad_;
  // While a set is completed from a later place: the items that may be stored (by number).
  const std::vector<bool>* fillOnly_ = nullptr;
};

}  // namespace tallorex
