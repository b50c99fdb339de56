// The password file "zentar.pwd": records, scramble, reader and writer.
#include "core/config/password_file.h"

#include <algorithm>

#include "core/datastore/guarded_file.h"

namespace tallorex {
namespace {

using namespace password_layout;

// Byte values 1..255 form the alphabet of the shift, so that no character becomes a NUL.
constexpr unsigned kAlphabet = 255;

// Shift of the character at plain position i: never 0 and never the whole alphabet.
unsigned ShiftAt(std::size_t i) {
  return 1 + static_cast<unsigned>((0x5B + 0x2F * i) % 254);
}

// The plain position stored at place j of a text of n characters: first the characters at even
// positions in order, then those at odd positions from the last one back.
std::size_t PlainPositionAt(std::size_t j, std::size_t n) {
  const std::size_t evens = (n + 1) / 2;
  if (j < evens) return 2 * j;
  const std::size_t k = j - evens;  // 0 = the last odd position
  const std::size_t lastOdd = n % 2 == 0 ? n - 1 : n - 2;
  return lastOdd - 2 * k;
}

std::size_t TextLength(std::span<const std::uint8_t> field) {
  return static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin());
}

void CopyText(std::span<const std::uint8_t> from, std::size_t maxLength, std::uint8_t* to,
              std::size_t width) {
  const std::size_t n = std::min(TextLength(from), std::min(maxLength, width - 1));
  std::copy_n(from.begin(), n, to);
  std::fill(to + n, to + width, 0);
}

}  // namespace

void SecureWipe(std::span<std::uint8_t> bytes) {
  volatile std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
}

void SecureWipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

bool SecretEquals(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    difference |= x ^ y;
  }
  return difference == 0;
}

SecretText::SecretText(SecretText&& other) noexcept : text_(other.text_) {
  other.Clear();
}

SecretText& SecretText::operator=(const SecretText& other) {
  if (this != &other) {
    SecureWipe(text_);
    text_ = other.text_;
  }
  return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    SecureWipe(text_);
    text_ = other.text_;
    other.Clear();
  }
  return *this;
}

void ScramblePassword(std::span<std::uint8_t> field) {
  const std::size_t n = TextLength(field);
  Bytes plain(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t i = PlainPositionAt(j, n);
    const unsigned value = plain[i] - 1u;  // 0..254
    field[j] = static_cast<std::uint8_t>((value + ShiftAt(i)) % kAlphabet + 1);
  }
  SecureWipe(plain);
}

void UnscramblePassword(std::span<std::uint8_t> field) {
  const std::size_t n = TextLength(field);
  Bytes stored(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t i = PlainPositionAt(j, n);
    const unsigned value = stored[j] - 1u;
    field[i] = static_cast<std::uint8_t>((value + kAlphabet - ShiftAt(i)) % kAlphabet + 1);
  }
  SecureWipe(stored);
}

PasswordRecord::PasswordRecord(ByteSpan bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), bytes_.size()), bytes_.begin());
}

bool PasswordRecord::IsZero() const {
  return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0; });
}

std::string_view PasswordRecord::TextView(std::size_t at, std::size_t width) const {
  const auto field = ByteSpan(bytes_).subspan(at, width);
  return std::string_view(reinterpret_cast<const char*>(field.data()), TextLength(field));
}

PasswordRecord EncodeUserRecord(const PasswordUser& user) {
  PasswordRecord record;
  std::uint8_t* p = record.bytes().data();
  p[kKind] = kUserRecord;
  p[kUserKind] = user.userKind;
  WriteI32LE(p + kUserValue, user.userValue);
  WriteFixedText(p + kName, kNameWidth, user.name);
  WriteFixedText(p + kDetail1, kDetailWidth, user.detail1);
  WriteFixedText(p + kDetail2, kDetailWidth, user.detail2);
  WriteFixedText(p + kPassword, kPasswordWidth, user.password.view());
  ScramblePassword(record.passwordField());
  p[kRightsNumber] = user.rightsNumber;
  return record;
}

bool EncodeOlderUserRecord(const PasswordUser& user, PasswordRecord& record) {
  if (user.name.empty() || user.name.front() == '\0') return false;
  record = PasswordRecord();
  std::uint8_t* p = record.bytes().data();
  p[kKind] = kUserRecord;
  WriteFixedText(p + kOlderName, kMaxNameLength + 1, user.name);
  WriteFixedText(p + kOlderDetail1, kDetailWidth, user.detail1);
  WriteFixedText(p + kOlderDetail2, kDetailWidth, user.detail2);
  WriteFixedText(p + kOlderPassword, kPasswordWidth, user.password.view());
  ScramblePassword(std::span<std::uint8_t>(record.bytes()).subspan(kOlderPassword, kPasswordWidth));
  p[kOlderRightsNumber] = user.rightsNumber;
  return true;
}

PasswordRecord EncodeCompanionRecord(std::string_view userName) {
  PasswordRecord record;
  std::uint8_t* p = record.bytes().data();
  p[kKind] = kCompanionRecord;
  WriteFixedText(p + kCompanionName, kNameWidth, userName.substr(0, kMaxNameLength));
  return record;
}

PasswordRecord ConvertOlderLayout(const PasswordRecord& older) {
  const auto in = ByteSpan(older.bytes());
  PasswordRecord record;
  std::uint8_t* p = record.bytes().data();
  p[kKind] = older.kind();
  CopyText(in.subspan(kOlderName, kOlderNameWidth), kMaxNameLength, p + kName, kNameWidth);
  std::copy_n(in.begin() + kOlderDetail1, kDetailWidth, p + kDetail1);
  std::copy_n(in.begin() + kOlderDetail2, kDetailWidth, p + kDetail2);
  std::copy_n(in.begin() + kOlderPassword, kPasswordWidth, p + kPassword);
  p[kRightsNumber] = in[kOlderRightsNumber];
  return record;
}

Bytes EncodePasswordFile(std::int32_t logonFlag, std::span<const PasswordRecord> records) {
  Bytes image(kHeaderSize, 0);
  WriteFixedText(image.data() + kSignatureOffset, kSignatureWidth, kSignature);
  WriteI32LE(image.data() + kLogonFlag, logonFlag);
  image.reserve(kHeaderSize + records.size() * kRecordSize);
  for (const PasswordRecord& r : records) PutBytes(image, r.bytes());
  return image;
}

int WritePasswordFile(const std::string& path, std::int32_t logonFlag,
                      std::span<const PasswordRecord> records) {
  Bytes image = EncodePasswordFile(logonFlag, records);
  const int result = ReplaceFileContents(path, image);
  SecureWipe(image);
  return result;
}

PasswordFileContents DecodePasswordFile(ByteSpan image) {
  PasswordFileContents contents;
  ByteReader reader(image);
  std::string signature;
  if (!reader.Text(kSignatureWidth, signature) || !reader.I32(contents.logonFlag)) {
    contents.status = PasswordFileStatus::kShortHeader;
    contents.logonFlag = 0;
    return contents;
  }
  if (signature != kSignature) {
    contents.status = PasswordFileStatus::kWrongSignature;
    return contents;
  }
  contents.status = PasswordFileStatus::kRead;
  ByteSpan record;
  while (reader.Span(kRecordSize, record)) contents.records.emplace_back(record);
  return contents;
}

namespace {

// The rest of an open file, read until a read delivers less than it asked for (the end of the
// file, however it grew or shrank since it was opened), without asking its length first: a
// password file is far smaller than the first read. Room outgrown is wiped before it is given
// back, as the image is after decoding.
Bytes ReadToEnd(GuardedFile& file) {
  constexpr std::size_t kFirstRead = 64 * 1024;
  Bytes out(kFirstRead);
  std::size_t have = 0;
  for (;;) {
    have += file.Read(out.data() + have, out.size() - have);
    if (have < out.size()) break;
    Bytes larger(out.size() * 2);
    std::copy(out.begin(), out.end(), larger.begin());
    SecureWipe(out);
    out.swap(larger);
  }
  out.resize(have);
  return out;
}

}  // namespace

PasswordFileContents ReadPasswordFile(const std::string& path) {
  PasswordFileContents contents;
  // The open comes first: a file that is there needs no status query beside it. Only one that
  // cannot be opened is looked for, to tell a missing file from one that cannot be read.
  GuardedFile file;
  if (!file.OpenWithRetry(path, GuardedFile::kRead)) {
    if (!FileExists(path)) {
      contents.status = PasswordFileStatus::kMissing;
      return contents;
    }
    contents.failure = {file.lastCause(), path, "cannot open '" + EchoText(path) + "'"};
    return contents;  // kCannotOpen
  }
  Bytes image;
  try {
    image = ReadToEnd(file);
  } catch (const FileError& error) {
    contents.failure = error.ToFailure();
    return contents;
  }
  contents = DecodePasswordFile(image);
  SecureWipe(image);
  return contents;
}

}  // namespace tallorex
