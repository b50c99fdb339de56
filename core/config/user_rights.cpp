// Users and logon: the password-file lookup, the logon check and the rights profiles.
#include "core/config/user_rights.h"

#include <algorithm>

#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"

namespace tallorex {
namespace {

constexpr std::string_view kUserNameArgument = "username=";
constexpr std::string_view kPasswordArgument = "password=";

// An empty directory gives the bare name, a path relative to the current directory and not to the
// root.
std::string JoinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

// Only a password file that was read and whose flag is 0 lets the logon be skipped. A missing or
// unreadable file still requires it.
bool LogonRequired(const std::string& directory) {
  const PasswordFileContents file =
      ReadPasswordFile(JoinPath(directory, password_layout::kFileName));
  return file.status != PasswordFileStatus::kRead || file.logonFlag != 0;
}

FoundUser FindUser(const std::string& logonPath, std::string_view name) {
  FoundUser found;
  const PasswordFileContents file =
      ReadPasswordFile(JoinPath(logonPath, password_layout::kFileName));
  if (file.status != PasswordFileStatus::kRead) {
    // The cast relies on both enumerations giving the same number to the same failure, so they
    // must be changed together.
    found.result = static_cast<FindUserResult>(file.status);
    return found;
  }
  found.result = FindUserResult::kNoSuchUser;
  // Runs through all records without stopping at a match, because the companion may stand before
  // or after the user. If a name occurs twice, the later record wins. A companion can be filled in
  // even when no user is found.
  for (const PasswordRecord& stored : file.records) {
    if (stored.IsUser()) {
      // Works on a copy: the name is compared only after an older record is brought to the current
      // layout, and the password is unscrambled only for the matching user. The returned user thus
      // carries its password ready for TryLogon to compare.
      PasswordRecord record = stored.IsOlderLayout() ? ConvertOlderLayout(stored) : stored;
      if (record.userName() != name) continue;
      UnscramblePassword(record.passwordField());
      found.user = record;
      found.result = FindUserResult::kFound;
    } else if (stored.IsCompanion() && stored.companionName() == name) {
      found.companion = stored;
    }
  }
  return found;
}

int LogonMessageItem(LogonResult result) {
  switch (result) {
    case LogonResult::kWrongPassword:
      return 535;
    case LogonResult::kNoSuchUser:
      return 536;
    case LogonResult::kCannotOpen:
      return 537;
    case LogonResult::kShortHeader:
      return 538;
    case LogonResult::kWrongSignature:
      return 539;
    case LogonResult::kNoPasswordFile:
      return 540;
    case LogonResult::kLoggedOn:
    case LogonResult::kIncomplete:
      break;
  }
  // Zero stands for "no message"; both a successful and an incomplete logon end here.
  return 0;
}

// Nothing in `rights` changes until the password matches, so a failed attempt leaves the
// previously stored user in place.
LogonOutcome TryLogon(UserRights& rights, const std::string& logonPath, std::string_view name,
                      std::string_view password) {
  LogonOutcome outcome;
  // Name and password are cut to the password file's maximum lengths before the lookup and the
  // comparison.
  name = name.substr(0, password_layout::kMaxNameLength);
  password = password.substr(0, password_layout::kMaxPasswordLength);
  // An empty name or password ends the attempt before the password file is read.
  if (name.empty() || password.empty()) return outcome;
  const FoundUser found = FindUser(logonPath, name);
  outcome.rightsNumber = found.user.rightsNumber();
  if (found.result != FindUserResult::kFound) {
    // Another cast by number: FindUserResult and LogonResult must agree on every failure value.
    outcome.result = static_cast<LogonResult>(found.result);
    return outcome;
  }
  if (!SecretEquals(password, found.user.passwordText().view())) {
    outcome.result = LogonResult::kWrongPassword;
    return outcome;
  }
  rights.StoreUser(name, password, found.user, found.companion);
  // The status is dropped on purpose of the flow: a missing database list leaves the list zeroed
  // and does not undo the logon.
  rights.LoadSuiteDatabases(logonPath);
  outcome.result = LogonResult::kLoggedOn;
  return outcome;
}

bool MayStartTallorex(UserRights& rights, const std::string& logonPath, int rightsNumber) {
  // Checked before narrowing to a byte, where 256 would turn into 0 and -1 into 255 and load
  // another profile.
  if (rightsNumber < 0 || rightsNumber > 255) return false;
  if (!rights.LoadUserRights(logonPath, static_cast<std::uint8_t>(rightsNumber))) return false;
  return rights.Right(rights_layout::kTallorexSlot, static_cast<int>(rights_layout::kStartRight)) !=
         0;
}

UserRights::~UserRights() {
  // Overwritten explicitly, as merely freeing the vector would leave its bytes in memory.
  SecureWipe(suiteDatabases_);
}

LogonArguments UserRights::ParseLogonArguments(std::span<const std::string> arguments) {
  LogonArguments found;
  // Starts at 1 because the first argument is the program's own name. A prefix with nothing behind
  // it is ignored, and of repeated arguments the last one counts.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view a = arguments[i];
    if (a.starts_with(kUserNameArgument) && a.size() > kUserNameArgument.size())
      found.userName = std::string(a.substr(kUserNameArgument.size()));
    else if (a.starts_with(kPasswordArgument) && a.size() > kPasswordArgument.size())
      found.password = SecretText(a.substr(kPasswordArgument.size()));
  }
  // Stored even when an argument was absent, so parsing clears a user name or password held from
  // before.
  userName_ = found.userName;
  password_ = found.password;
  return found;
}

void UserRights::StoreUser(std::string_view name, std::string_view password,
                           const PasswordRecord& user, const PasswordRecord& companion) {
  userName_ = std::string(name);
  password_ = SecretText(password);
  userDetail1_ = user.detail1();
  userDetail2_ = user.detail2();
  userKind_ = user.userKind();
  userValue_ = user.userValue();
  companionRecord_ = companion;
}

Status UserRights::LoadSuiteDatabases(const std::string& logonPath) {
  // Sized and zeroed before the read, which writes straight into it. The list thus has its full
  // size whatever happens, and a shorter record leaves zeros behind it.
  suiteDatabases_.assign(rights_layout::kDatabaseListSize, 0);
  const std::string path = JoinPath(logonPath, rights_layout::kDatabaseListFileName);
  std::int32_t read = 0;
  try {
    read = TaggedRecordFile::ReadRecord(path, rights_layout::kDatabaseListTag,
                                        rights_layout::kDatabaseListNumber, suiteDatabases_.data(),
                                        1, static_cast<std::int32_t>(suiteDatabases_.size()), false);
  } catch (const FileError& error) {
    // A list that cannot be read stays zero, as a missing one does.
    std::fill(suiteDatabases_.begin(), suiteDatabases_.end(), 0);
    return error.ToFailure();
  }
  if (read > 0) return {};
  return Failure{0, path, "no database list in '" + EchoText(path) + "'"};
}

// Gathers one block from the profile files of all slots, each slot at its own multiple of
// kSlotSize. True means at least one slot had a profile for the number; slots without one stay
// zero, so Right answers 0 for them.
bool UserRights::LoadUserRights(const std::string& logonPath, std::uint8_t rightsNumber) {
  rightsBlock_.assign(rights_layout::kBlockSize, 0);
  Bytes record(rights_layout::kProfileCapacity);
  bool any = false;
  for (int slot = 0; slot < rights_layout::kSlotCount; ++slot) {
    // The buffer is shared by all slots; without clearing it, a short profile would keep bytes of
    // the one read before it.
    std::fill(record.begin(), record.end(), 0);
    std::int32_t read = 0;
    try {
      read = TaggedRecordFile::ReadRecord(ProfileFilePath(logonPath, slot),
                                          rights_layout::kProfileTag, rightsNumber, record.data(),
                                          1, static_cast<std::int32_t>(record.size()), true);
    } catch (const FileError&) {
      read = 0;  // an unreadable profile counts as a missing one
    }
    if (read <= 0) continue;
    any = true;
    const std::size_t slotIndex = static_cast<std::size_t>(slot);
    std::copy_n(
        record.begin() + rights_layout::kPermissions, rights_layout::kSlotBytes[slotIndex],
        rightsBlock_.begin() + static_cast<std::ptrdiff_t>(slotIndex * rights_layout::kSlotSize));
    // Every profile found overwrites the name, so the one from the highest slot remains.
    profileName_ = ReadFixedText(record.data() + rights_layout::kProfileName,
                                 rights_layout::kProfileNameWidth);
  }
  return any;
}

// The answers outside the block differ: 1 before any LoadUserRights call or for an unknown slot,
// but 0 for an index beyond the slot. Once LoadUserRights has run the block is never empty, so a
// missing profile then reads as 0.
std::uint8_t UserRights::Right(int slot, int index) const {
  if (rightsBlock_.empty() || slot < 0 || slot >= rights_layout::kSlotCount) return 1;
  if (index < 0 || static_cast<std::size_t>(index) >= rights_layout::kSlotSize) return 0;
  return rightsBlock_[static_cast<std::size_t>(slot) * rights_layout::kSlotSize +
                      static_cast<std::size_t>(index)];
}

// Puts the name and the permissions at the offsets where LoadUserRights looks for them. The
// payload is only as long as its permissions need.
Bytes EncodeRightsProfile(const RightsProfile& profile) {
  Bytes payload(rights_layout::kPermissions + profile.permissions.size(), 0);
  WriteFixedText(payload.data() + rights_layout::kProfileName, rights_layout::kProfileNameWidth,
                 profile.name);
  std::copy(profile.permissions.begin(), profile.permissions.end(),
            payload.begin() + rights_layout::kPermissions);
  return payload;
}

namespace {

// Checks every profile before touching the outputs, so one with too many permissions refuses the
// whole batch. The payloads belong to the caller so that their bytes still exist when the
// descriptors are written.
bool ProfileDescriptors(std::span<const RightsProfile> profiles, std::vector<Bytes>& payloads,
                        std::vector<RecordDescriptor>& descriptors) {
  for (const RightsProfile& p : profiles)
    if (p.permissions.size() > rights_layout::kMaxPermissions) return false;
  payloads.clear();
  for (const RightsProfile& p : profiles) payloads.push_back(EncodeRightsProfile(p));
  descriptors.clear();
  for (std::size_t i = 0; i < profiles.size(); ++i)
    descriptors.push_back(RecordDescriptor::Source(rights_layout::kProfileTag,
                                                   profiles[i].rightsNumber, payloads[i]));
  return true;
}

}  // namespace

// Changes an image held in memory, whereas WriteRightsProfiles applies the same descriptors to a
// file.
bool AddRightsProfiles(Bytes& image, std::span<const RightsProfile> profiles) {
  std::vector<Bytes> payloads;
  std::vector<RecordDescriptor> descriptors;
  if (!ProfileDescriptors(profiles, payloads, descriptors)) return false;
  return TaggedRecordFile::ApplyWrites(image, descriptors, WriteMode::Replace);
}

// Refuses an oversized profile before the file is touched. A FileError from the write is not
// caught here and reaches the caller.
bool WriteRightsProfiles(const std::string& path, std::span<const RightsProfile> profiles) {
  std::vector<Bytes> payloads;
  std::vector<RecordDescriptor> descriptors;
  if (!ProfileDescriptors(profiles, payloads, descriptors)) return false;
  return TaggedRecordFile::WriteRecords(path, descriptors, WriteMode::Replace);
}

std::string ProfileFilePath(const std::string& logonPath, int slot) {
  // An unknown slot gives an empty path, which also keeps the array of file names from being
  // indexed out of range.
  if (slot < 0 || slot >= rights_layout::kSlotCount) return {};
  return JoinPath(logonPath, rights_layout::kProfileFileNames[static_cast<std::size_t>(slot)]);
}

bool WriteSuiteDatabases(const std::string& path, ByteSpan block) {
  // A larger block would not fit the fixed list that LoadSuiteDatabases reads into. A shorter one
  // is accepted, and its remainder reads back as zeros.
  if (block.size() > rights_layout::kDatabaseListSize) return false;
  const RecordDescriptor descriptor = RecordDescriptor::Source(
      rights_layout::kDatabaseListTag, rights_layout::kDatabaseListNumber, block);
  return TaggedRecordFile::WriteRecords(path, std::span(&descriptor, 1), WriteMode::Replace);
}

}  // namespace tallorex
