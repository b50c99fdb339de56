// Encoding of word files and of the language selection file.
#include "core/config/word_file_writer.h"

#include "core/datastore/guarded_file.h"

namespace tallorex {

std::optional<Bytes> EncodeWordFile(const WordFileImage& image) {
  using namespace word_layout;
  Bytes out;
  out.reserve(kHeaderSize + image.tail.size());
  out.insert(out.end(), kSignature.begin(), kSignature.end());
  out.insert(out.end(), image.headerRest.begin(), image.headerRest.end());
  // The sum must be taken now, while the buffer holds exactly the 300 bytes it covers.
  PutI16LE(out, SignedByteSum(out));
  for (const WordRecord& record : image.records) {
    // The reader takes lengths as signed 16-bit values: 32768 would come back as -32768 and end
    // the records there.
    if (record.label.size() > kMaxFieldLength || record.text.size() > kMaxFieldLength)
      return std::nullopt;
    PutU16LE(out, static_cast<std::uint16_t>(record.label.size()));
    // Checks are computed from the contents without looking at record.intact, so a record read as
    // damaged is written with matching checks.
    PutU8(out, ByteSumCheck(record.label));
    PutU8(out, record.labelReserved);
    PutU16LE(out, static_cast<std::uint16_t>(record.text.size()));
    PutU8(out, ByteSumCheck(record.text));
    PutU8(out, record.textReserved);
    out.insert(out.end(), record.label.begin(), record.label.end());
    out.insert(out.end(), record.text.begin(), record.text.end());
  }
  // A tail of 8 bytes or more would be taken by ParseWordFile as the start of another record.
  out.insert(out.end(), image.tail.begin(), image.tail.end());
  return out;
}

std::optional<Bytes> EncodeLanguageSelection(const LanguageSelection& selection) {
  using namespace language_layout;
  // Equality is refused too, to leave room for the NUL: an extension has 3 usable characters in
  // its 4 bytes.
  if (selection.name.size() >= kNameSize || selection.extension.size() >= kExtensionSize)
    return std::nullopt;
  Bytes out(selection.reserved.begin(), selection.reserved.end());
  PutFixedText(out, kNameSize, selection.name);
  PutFixedText(out, kExtensionSize, selection.extension);
  PutI16LE(out, SignedByteSum(out));
  return out;
}

int WriteWordFile(const std::string& path, const WordFileImage& image) {
  std::optional<Bytes> bytes = EncodeWordFile(image);
  // Encoding comes first, so contents that cannot be encoded leave an existing file untouched.
  if (!bytes) return -1;
  return ReplaceFileContents(path, *bytes);
}

int WriteLanguageSelection(const std::string& path, const LanguageSelection& selection) {
  std::optional<Bytes> bytes = EncodeLanguageSelection(selection);
  if (!bytes) return -1;
  return ReplaceFileContents(path, *bytes);
}

}  // namespace tallorex
