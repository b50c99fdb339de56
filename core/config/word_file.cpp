// Reading of the language word files and of "default.lan" into the process-wide text table.
#include "core/config/word_file.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"
#include "core/platform/installation_layout.h"

namespace tallorex {
namespace {

// Without a directory the bare name comes back, so the file is looked for in the directory that is
// current when it is opened. LoadSet depends on this after it has changed that directory.
std::string JoinName(const std::optional<std::string>& directory, const std::string& name) {
  if (!directory || directory->empty()) return name;
  return (std::filesystem::path(*directory) / name).string();
}

std::string WordFileName(std::string_view baseName, std::string_view extension) {
  std::string name(baseName);
  name += '.';
  name += extension;
  return name;
}

// The search resumes behind the inserted text, so a replacement containing the searched text is
// not expanded again. The searched text must not be empty: it would match at every position and
// the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

// Bytes from 0x80 up count as negative: FF 02 sums to 1, not 257. The running sum is unsigned so
// that its wrap at 16 bits is well defined.
std::int16_t SignedByteSum(ByteSpan bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes)
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(static_cast<std::int8_t>(b)));
  return static_cast<std::int16_t>(sum);
}

std::uint8_t ByteSumCheck(std::string_view text) {
  std::uint8_t sum = 0;
  for (char c : text) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

ParsedWordFile ParseWordFile(ByteSpan bytes) {
  using namespace word_layout;
  ParsedWordFile parsed;
  // The size test comes first because the signature and checksum tests read at fixed offsets
  // within the 302 header bytes. A file failing here returns with both flags false and no records.
  if (bytes.size() < kHeaderSize) return parsed;
  if (!std::equal(kSignature.begin(), kSignature.end(), bytes.begin(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
    return parsed;
  if (SignedByteSum(bytes.first(kHeaderChecksumOffset)) !=
      ReadI16LE(bytes.data() + kHeaderChecksumOffset))
    return parsed;
  parsed.headerValid = true;
  std::copy_n(bytes.begin() + kSignatureSize, kHeaderRestSize, parsed.image.headerRest.begin());

  ByteReader reader(bytes);
  reader.Seek(kHeaderSize);
  bool intact = true;
  // Fewer than 8 leftover bytes cannot hold a record header and go into the tail. A file of just
  // the header is intact, with no records.
  while (reader.Has(kRecordHeaderSize)) {
    const std::uint8_t* head = reader.current();
    std::int16_t labelLength = ReadI16LE(head + kRecordLabelLengthOffset);
    std::int16_t textLength = ReadI16LE(head + kRecordTextLengthOffset);
    // The loop condition guarantees the 8 bytes subtracted here, so the unsigned difference cannot
    // wrap. With 20 bytes remaining and lengths 5 and 8, 12 is less than 13 and the record is
    // refused.
    if (labelLength < 0 || textLength < 0 ||
        reader.remaining() - kRecordHeaderSize <
            static_cast<std::size_t>(labelLength) + static_cast<std::size_t>(textLength)) {
      // A length that cannot be right: nothing after it can be trusted to start a record.
      intact = false;
      break;
    }
    // The reader moves on after the lengths have passed. When they do not, it still stands at the
    // record's header, and the tail begins with that record. The head pointer keeps pointing at
    // the header for the checks below.
    reader.Skip(kRecordHeaderSize);
    ByteSpan label, text;
    reader.Span(static_cast<std::size_t>(labelLength), label);
    reader.Span(static_cast<std::size_t>(textLength), text);
    WordRecord record;
    record.label.assign(label.begin(), label.end());
    record.text.assign(text.begin(), text.end());
    record.labelReserved = head[kRecordLabelReservedOffset];
    record.textReserved = head[kRecordTextReservedOffset];
    record.intact = ByteSumCheck(record.label) == head[kRecordLabelCheckOffset] &&
                    ByteSumCheck(record.text) == head[kRecordTextCheckOffset];
    // A record failing its checks is still added to the list, because item numbers follow from
    // positions: dropping it would shift the texts behind it down by one.
    if (!record.intact) intact = false;
    parsed.image.records.push_back(std::move(record));
  }
  parsed.image.tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(reader.position()),
                           bytes.end());
  parsed.recordsIntact = intact;
  return parsed;
}

std::optional<LanguageSelection> ParseLanguageSelection(ByteSpan bytes) {
  using namespace language_layout;
  // A longer file is accepted; bytes after the first 206 are ignored.
  if (bytes.size() < kFileSize) return std::nullopt;
  if (SignedByteSum(bytes.first(kChecksumOffset)) != ReadI16LE(bytes.data() + kChecksumOffset))
    return std::nullopt;
  const std::uint8_t* extension = bytes.data() + kExtensionOffset;
  // The extension becomes part of a file name; one that runs into the checksum is no name.
  if (std::find(extension, extension + kExtensionSize, 0) == extension + kExtensionSize)
    return std::nullopt;
  LanguageSelection selection;
  std::copy_n(bytes.begin(), kReservedSize, selection.reserved.begin());
  selection.name = ReadFixedText(bytes.data() + kNameOffset, kNameSize);
  selection.extension = ReadFixedText(extension, kExtensionSize);
  return selection;
}

std::string ExpandItemEscapes(std::string_view raw) {
  std::string text(raw.substr(0, raw.find('\0')));
  // One ampersand is removed, so a doubled one leaves a single visible one: "A && B" becomes "A &
  // B".
  if (std::size_t amp = text.find('&'); amp != std::string::npos) text.erase(amp, 1);
  ReplaceAll(text, "<TAB>", "\t");
  ReplaceAll(text, "<CR>", "\r\n");
  return text;
}

WordFile::WordFile(std::optional<std::string> directory) : directory_(std::move(directory)) {}

std::string WordFile::ProgramDirectory() const {
  // Trailing slashes are dropped, but a lone "/" stays, since an empty result would mean that
  // there is no program directory to search.
  std::string dir = programDirectory_ ? *programDirectory_ : platform::ExecutableDirectory();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string WordFile::DataDirectory() const {
  return dataDirectory_ ? *dataDirectory_ : platform::InstalledDataDirectory();
}

int WordFile::LoadWordFiles(std::span<const WordSet> sets) {
  // The table reaches to the highest end of the sets, not to the sum of their counts: for
  // kTallorexWordSets that is the largest of 833, 788 and 1014. The 64-bit sum keeps a large
  // firstItem plus count from overflowing an int.
  std::int64_t slots = 0;
  for (const WordSet& set : sets)
    if (set.firstItem >= 0 && set.count > 0)
      slots = std::max(slots, std::int64_t{set.firstItem} + set.count);
  // Item numbers are ints; a table beyond them could not be asked for.
  slots = std::min<std::int64_t>(slots, std::numeric_limits<int>::max());
  // Texts of an earlier load are dropped here, so references obtained from GetItem before this
  // call are no longer valid.
  items_.assign(static_cast<std::size_t>(slots), std::nullopt);
  // Every set of one load follows the same "default.lan": it is read once for them all.
  selectionOfLoad_.emplace();
  for (const WordSet& set : sets) LoadSet(set);
  selectionOfLoad_.reset();
  return static_cast<int>(sets.size());
}

int WordFile::LoadSet(const WordSet& set) {
  if (!set.entersProgramDirectory) return LoadOwnSet(set);
  int result =
      directory_ ? LoadWordFile(directory_, set.baseName, set.firstItem, set.count) : kFailed;
  // kEnglishOnly ends the search just as kLoaded does; kFailed alone leads on to the next place.
  if (result != kFailed) return result;
  result = LoadWordFile(std::nullopt, set.baseName, set.firstItem, set.count);
  if (result != kFailed) return result;
  std::string programDir = ProgramDirectory();
  if (!programDir.empty())
    result = LoadWordFile(programDir, set.baseName, set.firstItem, set.count);
  if (result == kFailed) {
    const std::string dataDir = DataDirectory();
    return dataDir.empty() ? result : LoadWordFile(dataDir, set.baseName, set.firstItem, set.count);
  }
  if (!set.entersProgramDirectory) return result;
  std::error_code ec;
  // This changes the current directory of the whole process, so relative paths used afterwards
  // resolve there too. If the change fails, the texts already loaded from the program directory
  // stay and their result is returned.
  std::filesystem::current_path(programDir, ec);
  if (ec) return result;
  // A selection without a folder of its own was read in the folder that was current.
  if (selectionOfLoad_) selectionOfLoad_.emplace();
  // The second load stores over the texts of the first, now with a "default.lan" beside the
  // program taken into account when no directory member is set.
  return LoadWordFile(std::nullopt, set.baseName, set.firstItem, set.count);
}

int WordFile::LoadOwnSet(const WordSet& set) {
  std::vector<std::optional<std::string>> places;
  if (directory_) places.push_back(directory_);
  places.push_back(std::nullopt);
  if (std::string programDir = ProgramDirectory(); !programDir.empty())
    places.push_back(std::move(programDir));
  if (std::string dataDir = DataDirectory(); !dataDir.empty()) places.push_back(std::move(dataDir));
  std::size_t place = 0;
  int result = kFailed;
  // The increment also runs after the successful place, so the loop below starts at the one behind
  // it: a set found in places[0] leaves place at 1. When no place succeeds, place equals the size
  // and nothing is filled in.
  for (; place < places.size() && result == kFailed; ++place)
    result = LoadWordFile(places[place], set.baseName, set.firstItem, set.count);
  // An installation keeps the copy of this set that was current when it was made. A program
  // newer than that copy asks for items it lacks, which would show as "*****": those alone
  // are taken from the later places (the program's own copy beside it or in the installed data
  // folder), in English and in the selected language as for any set. The texts the first copy
  // gives, perhaps translated or reworded for the installation, stay as they are.
  for (; place < places.size(); ++place) {
    // The list is rebuilt for each place, so an item filled from one place is not replaced by a
    // later one. Within one place it stays fixed while items are stored, which lets the selected
    // language's text replace the English one just filled in.
    std::vector<bool> absent(items_.size(), false);
    bool anyAbsent = false;
    const std::int64_t end =
        std::min<std::int64_t>(std::int64_t{set.firstItem} + set.count, itemCount());
    for (std::int64_t item = std::max(set.firstItem, 0); item < end; ++item) {
      if (HasItem(static_cast<int>(item))) continue;
      absent[static_cast<std::size_t>(item)] = true;
      anyAbsent = true;
    }
    if (!anyAbsent) break;
    fillOnly_ = &absent;
    // The guard is declared after the list and so destroyed before it: fillOnly_ is cleared while
    // the list still exists, even when loading throws.
    struct EndFill {
      WordFile* words;
      ~EndFill() { words->fillOnly_ = nullptr; }
    } endFill{this};
    // The result is ignored on purpose: the set counts as loaded from its first copy, whatever the
    // later places yield.
    LoadWordFile(places[place], set.baseName, set.firstItem, set.count);
  }
  return result;
}

int WordFile::LoadWordFile(const std::optional<std::string>& directory, std::string_view baseName,
                           int firstItem, int count) {
  int result =
      LoadOneFile(JoinName(directory, WordFileName(baseName, kEnglishExtension)), firstItem, count);
  if (result != kLoaded) return result;
  std::string languageName, extension;
  if (!selectionOfLoad_) {
    // The selection is looked for in the directory member or the current directory, even when the
    // word files come from another place passed as the argument.
    if (!ReadLanguageSelection(languageName, extension)) return kEnglishOnly;
  } else {
    if (!selectionOfLoad_->read) {
      if (ReadLanguageSelection(languageName, extension)) selectionOfLoad_->extension = extension;
      // The flag is set after a failed read too, so the remaining sets do not try a missing or
      // invalid "default.lan" again.
      selectionOfLoad_->read = true;
    }
    if (!selectionOfLoad_->extension) return kEnglishOnly;
    extension = *selectionOfLoad_->extension;
  }
  // If the selected language's file is missing, the result is kFailed although the English texts
  // are already in the table. The callers then try the next place, and those texts stay unless it
  // overwrites them.
  return LoadOneFile(JoinName(directory, WordFileName(baseName, extension)), firstItem, count);
}

int WordFile::LoadOneFile(const std::string& path, int firstItem, int count) {
  Bytes bytes;
  const WholeFileRead read = ReadWholeFileImage(path, bytes);
  if (!read.opened) {
    if (FileExists(path)) damagedFiles_.push_back(path);  // there, but no file to read
    return kFailed;
  }
  ParsedWordFile parsed = ParseWordFile(bytes);
  if (read.readCause != 0 || !parsed.headerValid || !parsed.recordsIntact)
    damagedFiles_.push_back(path);
  if (read.readCause != 0 || !parsed.headerValid) return kFailed;
  // A negative count is raised to 0 before the cast; as an unsigned size it would become huge and
  // take every record.
  std::size_t take =
      std::min(parsed.image.records.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t p = 0; p < take; ++p) {
    std::int64_t item = std::int64_t{firstItem} + static_cast<std::int64_t>(p);
    if (item >= itemCount()) break;
    // A text failing its check is not this item's text: the item stays as it was, missing or
    // (for a language file) in English.
    if (!parsed.image.records[p].intact) continue;
    if (fillOnly_ && !(*fillOnly_)[static_cast<std::size_t>(item)]) continue;
    StoreItem(parsed.image.records[p].text, static_cast<int>(item));
  }
  // With a damaged record the sound ones have been stored, yet kFailed makes the callers search on
  // for a better copy.
  return parsed.recordsIntact ? kLoaded : kFailed;
}

bool WordFile::ReadLanguageSelection(std::string& languageName, std::string& extension) const {
  Bytes bytes;
  if (!ReadWholeFile(JoinName(directory_, std::string(kLanguageSelectionFile)), bytes))
    return false;
  std::optional<LanguageSelection> selection = ParseLanguageSelection(bytes);
  if (!selection) return false;
  // Both outputs are assigned after the checks, so a failed call leaves the caller's strings
  // untouched.
  languageName = std::move(selection->name);
  extension = std::move(selection->extension);
  return true;
}

void WordFile::StoreItem(std::string_view text, int item) {
  if (item < 0 || item >= itemCount()) return;
  // An empty text still makes the item present: GetItem then returns an empty string, not the
  // placeholder.
  items_[static_cast<std::size_t>(item)] = ExpandItemEscapes(text);
}

bool WordFile::HasItem(int item) const {
  return item >= 0 && item < itemCount() && items_[static_cast<std::size_t>(item)].has_value();
}

const std::string& WordFile::GetItem(int item) const {
  // The placeholder is static because GetItem returns a reference, which must outlive the call.
  static const std::string missing(kMissingItem);
  return HasItem(item) ? *items_[static_cast<std::size_t>(item)] : missing;
}

std::string WordFile::GetItemTabbed(int item) const {
  // The replacement works on a copy; the stored text keeps its backslash-t pairs, and GetItem
  // returns them as they are.
  std::string text = GetItem(item);
  ReplaceAll(text, "\\t", "\t");
  return text;
}

}  // namespace tallorex
