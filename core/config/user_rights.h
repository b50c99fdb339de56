// Users and logon: whether a logon is required, the lookup of a user in the password file, the
// logon check, and the logged-on user's identity and permission bytes from the rights profiles.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/password_file.h"
#include "core/config/password_format.h"
#include "core/base/coding.h"
#include "core/base/result.h"

namespace tallorex {

class UserRights;

// True unless "zentar.pwd" in `directory` (empty: the current directory) is readable, has the
// suite's signature and a logon flag of 0. A program without a UserRights object requires none.
bool LogonRequired(const std::string& directory = "");

enum class FindUserResult : int {
  kFound = 0,
  kNoPasswordFile = 251,
  kWrongSignature = 252,
  kShortHeader = 253,  // fewer than 54 bytes
  kCannotOpen = 254,   // also a read error of the opened file
  kNoSuchUser = 255,
};

struct FoundUser {
  FindUserResult result = FindUserResult::kNoSuchUser;
  // The user's record in the current layout with the password unscrambled; zero when not found.
  PasswordRecord user;
  // The companion record carrying the user's name; zero when none.
  PasswordRecord companion;
};

// Looks the name up in "zentar.pwd" of the logon path (empty: the current directory). Names are
// compared exactly, letter case included; of several matching records the last one counts.
FoundUser FindUser(const std::string& logonPath, std::string_view name);

// What the logon of the start-up dialog's OK came to.
enum class LogonResult : int {
  kLoggedOn = 0,
  kIncomplete = 1,  // no name or no password typed: the dialog stays open without a message
  kWrongPassword = 2,
  kNoPasswordFile = 251,
  kWrongSignature = 252,
  kShortHeader = 253,
  kCannotOpen = 254,
  kNoSuchUser = 255,
};

struct LogonOutcome {
  LogonResult result = LogonResult::kIncomplete;
  // The rights number of the user's record, kept for loading the rights at start-up; 0 when the
  // user was not found.
  int rightsNumber = 0;
};

// The word-file item of the message shown for a failed logon (535-540); 0 when none is shown.
int LogonMessageItem(LogonResult result);

// The logon of the start-up dialog's OK: finds the user, compares the typed password exactly,
// and on success stores the user in `rights` and loads the suite's database list. The name is
// taken up to 42 characters and the password up to 50, what the password file can hold.
LogonOutcome TryLogon(UserRights& rights, const std::string& logonPath, std::string_view name,
                      std::string_view password);

// The start-up's check after a logon: loads the user's rights from the logon path and tells
// whether they let this program start (permission byte 0 of its slot).
bool MayStartTallorex(UserRights& rights, const std::string& logonPath, int rightsNumber);

// Name and password given on the command line as "username=" and "password=".
struct LogonArguments {
  std::optional<std::string> userName;
  std::optional<SecretText> password;
};

// The process-wide logon and permission object.
class UserRights {
 public:
  UserRights() = default;
  UserRights(const UserRights&) = delete;
  UserRights& operator=(const UserRights&) = delete;
  ~UserRights();

  // 1 from construction until the start-up dialog sets it from LogonRequired.
  bool logonRequired() const { return logonRequired_ != 0; }
  void SetLogonRequired(bool required) { logonRequired_ = required ? 1 : 0; }

  // Scans the arguments after the program name (arguments[0]); an argument beginning with
  // "username=" or "password=" (exact case) with text after it sets that value, a later one
  // overriding an earlier one. The values found replace userName and password, absent ones
  // clearing them.
  LogonArguments ParseLogonArguments(std::span<const std::string> arguments);

  // Fills the identity from a successful logon.
  void StoreUser(std::string_view name, std::string_view password, const PasswordRecord& user,
                 const PasswordRecord& companion);

  // Reads record 'W' 1 of "zentar.dbs" in the logon path into the database list (zeroed first).
  // A list that is missing or cannot be read stays zero; the failure then names the file, and
  // the cause when a read of it failed.
  Status LoadSuiteDatabases(const std::string& logonPath);

  // Zeroes the rights block and fills each program's slot from its profile file in the logon
  // path (record 'R' with the rights number, in a checked container). True when at least one
  // profile record was read; a missing file or record leaves its slot zero.
  bool LoadUserRights(const std::string& logonPath, std::uint8_t rightsNumber);

  // The 12 slots of 1000 bytes; empty before LoadUserRights.
  std::span<const std::uint8_t> RightsBlock() const { return rightsBlock_; }
  std::span<std::uint8_t> RightsBlock() { return rightsBlock_; }
  // Permission byte `index` of `slot`. Without a rights block, or for a slot outside 0..11,
  // everything is allowed (1); an index outside the slot holds no permission (0).
  std::uint8_t Right(int slot, int index) const;

  // The database list for the suite configuration library; empty before LoadSuiteDatabases.
  std::span<const std::uint8_t> SuiteDatabases() const { return suiteDatabases_; }
  std::span<std::uint8_t> SuiteDatabases() { return suiteDatabases_; }

  const std::optional<std::string>& userName() const { return userName_; }
  // The password in clear, as typed or given on the command line; kept for the suite library.
  const std::optional<SecretText>& password() const { return password_; }
  const std::optional<std::string>& userDetail1() const { return userDetail1_; }
  const std::optional<std::string>& userDetail2() const { return userDetail2_; }
  // The name part of the last profile record read.
  const std::optional<std::string>& profileName() const { return profileName_; }
  std::uint8_t userKind() const { return userKind_; }
  std::int32_t userValue() const { return userValue_; }
  // The companion record of the logged-on user, zero when none.
  const PasswordRecord& companionRecord() const { return companionRecord_; }

 private:
  std::optional<std::string> userName_;
  std::optional<SecretText> password_;
  std::optional<std::string> userDetail1_;
  std::optional<std::string> userDetail2_;
  std::optional<std::string> profileName_;
  std::uint8_t logonRequired_ = 1;
  std::uint8_t userKind_ = 0;
  std::int32_t userValue_ = 0;
  PasswordRecord companionRecord_;
  Bytes suiteDatabases_;
  Bytes rightsBlock_;
};

// Writers of the rights files, for the suite's user administration, the demo and the tests.

struct RightsProfile {
  std::uint8_t rightsNumber = 0;
  std::string name;   // at most 199 characters are kept
  Bytes permissions;  // at most 1000 bytes
};

// The payload of a profile record: the name field, then the permission bytes.
Bytes EncodeRightsProfile(const RightsProfile& profile);
// Puts the profiles as 'R' records into a container image (replacing records of the same
// number) and seals it. False, image unchanged, when a profile has more than 1000 permissions.
bool AddRightsProfiles(Bytes& image, std::span<const RightsProfile> profiles);
// The same on the profile file at `path` (created when missing), replaced crash-safely.
bool WriteRightsProfiles(const std::string& path, std::span<const RightsProfile> profiles);
// The profile file of a slot, joined to the logon path (empty: the current directory).
std::string ProfileFilePath(const std::string& logonPath, int slot);

// Writes the database list, record 'W' 1 of "zentar.dbs" at `path`; at most 19 296 bytes.
bool WriteSuiteDatabases(const std::string& path, ByteSpan block);

}  // namespace tallorex
