// The password file "zentar.pwd": its reader and writer, the user, older-layout and companion
// records, and the password scramble shared with the suite's other programs.
//
// The scramble only keeps a password from being read at a glance in the file; it is not
// encryption, and anybody with this source (or a little patience) can undo it. The file format
// is the suite's, so it stays as it is.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/password_format.h"
#include "core/base/coding.h"

namespace tallorex {

// Overwrites memory that held a secret in a way the compiler may not drop as a dead store.
void SecureWipe(std::span<std::uint8_t> bytes);
// Overwrites the characters of a text and empties it.
void SecureWipe(std::string& text);

// Equality of two secrets that reads both to the end instead of stopping at the first difference.
bool SecretEquals(std::string_view a, std::string_view b);

// A text that is wiped from memory when it is replaced or destroyed: for passwords.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(const SecretText& other);
  SecretText& operator=(SecretText&& other) noexcept;
  ~SecretText() { SecureWipe(text_); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  void Clear() { SecureWipe(text_); }

 private:
  std::string text_;
};

// Scrambles, or unscrambles, the NUL-terminated text of a password field in place. The text
// ends at the first NUL or at the end of the field; the result has the same length and no NUL
// inside, so it stays a NUL-terminated text of the field.
void ScramblePassword(std::span<std::uint8_t> field);
void UnscramblePassword(std::span<std::uint8_t> field);

// One 206-byte record of the password file. A user record that FindUser hands out holds the
// password in clear, so every record is wiped when it is destroyed or overwritten.
class PasswordRecord {
 public:
  using Image = std::array<std::uint8_t, password_layout::kRecordSize>;

  PasswordRecord() = default;
  explicit PasswordRecord(ByteSpan bytes);  // the first 206 bytes; missing ones stay zero
  PasswordRecord(const PasswordRecord& other) = default;
  PasswordRecord& operator=(const PasswordRecord& other) = default;
  ~PasswordRecord() { SecureWipe(bytes_); }

  const Image& bytes() const { return bytes_; }
  Image& bytes() { return bytes_; }

  std::uint8_t kind() const { return bytes_[password_layout::kKind]; }
  bool IsUser() const { return kind() == password_layout::kUserRecord; }
  bool IsCompanion() const { return kind() == password_layout::kCompanionRecord; }
  bool IsOlderLayout() const { return IsUser() && bytes_[password_layout::kLayoutMarker] != 0; }
  bool IsZero() const;

  // Fields of a user record in the current layout.
  std::uint8_t userKind() const { return bytes_[password_layout::kUserKind]; }
  std::int32_t userValue() const { return ReadI32LE(bytes_.data() + password_layout::kUserValue); }
  std::string userName() const { return Text(password_layout::kName, password_layout::kNameWidth); }
  std::string detail1() const {
    return Text(password_layout::kDetail1, password_layout::kDetailWidth);
  }
  std::string detail2() const {
    return Text(password_layout::kDetail2, password_layout::kDetailWidth);
  }
  // The password field as it stands (scrambled in the file, in clear after FindUser).
  SecretText passwordText() const {
    return SecretText(TextView(password_layout::kPassword, password_layout::kPasswordWidth));
  }
  std::uint8_t rightsNumber() const { return bytes_[password_layout::kRightsNumber]; }
  std::span<std::uint8_t> passwordField() {
    return std::span<std::uint8_t>(bytes_).subspan(password_layout::kPassword,
                                                   password_layout::kPasswordWidth);
  }

  // The name of a companion record.
  std::string companionName() const {
    return Text(password_layout::kCompanionName, password_layout::kCompanionNameWidth);
  }

 private:
  std::string_view TextView(std::size_t at, std::size_t width) const;
  std::string Text(std::size_t at, std::size_t width) const {
    return std::string(TextView(at, width));
  }

  Image bytes_{};
};

// A user as the suite's user administration stores it.
struct PasswordUser {
  std::string name;  // at most 42 characters are kept
  std::string detail1;
  std::string detail2;
  SecretText password;  // at most 50 characters are kept
  std::uint8_t userKind = 0;
  std::int32_t userValue = 0;
  std::uint8_t rightsNumber = 0;
};

// A user record in the current layout, its password scrambled.
PasswordRecord EncodeUserRecord(const PasswordUser& user);
// A user record in the older layout (kind, value and user kind are not kept there). Its name
// marks the layout, so a user without a name cannot be stored in it: false then.
bool EncodeOlderUserRecord(const PasswordUser& user, PasswordRecord& record);
PasswordRecord EncodeCompanionRecord(std::string_view userName);
// The current layout of an older-layout user record: fields moved, bytes 1, 2 and 4-7 zero.
PasswordRecord ConvertOlderLayout(const PasswordRecord& older);

// The whole file: header with the signature and the logon flag, then the records.
Bytes EncodePasswordFile(std::int32_t logonFlag, std::span<const PasswordRecord> records);
// Replaces (or creates) the file crash-safely: 0, or the cause of the failing step.
int WritePasswordFile(const std::string& path, std::int32_t logonFlag,
                      std::span<const PasswordRecord> records);

enum class PasswordFileStatus : int {
  kRead = 0,
  kMissing = 251,
  kWrongSignature = 252,
  kShortHeader = 253,  // fewer than 54 bytes
  kCannotOpen = 254,   // also a read error of the opened file
};

struct PasswordFileContents {
  PasswordFileStatus status = PasswordFileStatus::kCannotOpen;
  std::int32_t logonFlag = 0;
  std::vector<PasswordRecord> records;  // as stored: scrambled, in their own layout
  // With kCannotOpen: the cause of the failed open or read, and the file.
  Failure failure;
};

// The header is checked for length first, then for its signature; a tail shorter than a record
// is not read.
PasswordFileContents DecodePasswordFile(ByteSpan image);
// The file at `path`, its name matched ignoring case when the exact name is absent.
PasswordFileContents ReadPasswordFile(const std::string& path);

}  // namespace tallorex
