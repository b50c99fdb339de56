/*
 * Tests how a logon is checked against a password file and how the rights of the logged-on user
 * are then read from profile files. Cases write files into a temporary directory, run the lookup,
 * logon or loading functions over them and compare the results with a table or with the bytes
 * written. Files come from the encoders, or are built and damaged by hand when a header or record
 * has to be wrong. Hooks that make opens or reads fail are installed after the files are written
 * and last until the end of their scope. The final test runs the demo maker as a separate program
 * and logs on with the users it prints.
 */
#include "core/config/user_rights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/password_file.h"
#include "core/datastore/tagged_record_file.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

using platform::FileSystemHooks;
using platform::ScopedFileSystemHooks;
using test::TempDir;
namespace pl = password_layout;
namespace rl = rights_layout;

// The details, kind and value are fixed, and FindUser.HandsOutTheRecordWithThePasswordInClear and
// Logon.StoresTheWholeIdentity expect exactly these, so a change here has to be made there too.
// The negative value shows that the sign survives the trip through the record.
PasswordUser User(std::string name, std::string password, std::uint8_t rightsNumber = 1) {
  PasswordUser u;
  u.name = std::move(name);
  u.password = SecretText(password);
  u.rightsNumber = rightsNumber;
  u.detail1 = "Network engineer";
  u.detail2 = "North depot";
  u.userKind = 3;
  u.userValue = -77;
  return u;
}

// Returns void because ASSERT_EQ can only be used in such a function. A failed write marks the
// test as failed but returns from this helper alone, so the calling test runs on.
void WriteUsers(const std::string& dir, std::vector<PasswordRecord> records,
                std::int32_t logonFlag = 1) {
  ASSERT_EQ(WritePasswordFile(dir + "/zentar.pwd", logonFlag, records), 0);
}

// Fails every open of the password file, counting nothing and never sleeping.
FileSystemHooks FailPasswordFileOpens() {
  FileSystemHooks h;
  // A nonzero result refuses the open with that cause, and 0 lets it go ahead. The comparison
  // minds case, so a path ending in ZENTAR.PWD would not be refused.
  h.beforeOpen = [](const std::string& path, unsigned) {
    return path.ends_with("zentar.pwd") ? static_cast<int>(platform::kCauseAccessDenied) : 0;
  };
  h.pause = [](int) {};
  return h;
}

// --- Whether a logon is required -----------------------------------------------------------

struct LogonRequiredCase {
  // Becomes the suffix of the test name, as in the other case tables here, so it must be unique
  // within its table and hold only letters and digits.
  const char* name;
  // An empty Bytes is not the same as none: it creates a file of length zero, while nullopt
  // creates nothing.
  std::optional<Bytes> file;  // none: no password file
  const char* fileName;
  bool required;
};

// Builds just the header, with no records after it. The buffer starts zeroed, so the bytes that
// neither the signature nor the flag covers are 0.
Bytes Header(std::string_view signature, std::int32_t flag) {
  Bytes b(pl::kHeaderSize, 0);
  WriteFixedText(b.data(), pl::kSignatureWidth, signature);
  WriteI32LE(b.data() + pl::kLogonFlag, flag);
  return b;
}

// Takes its argument by value, so the caller's image stays whole and can be cut again at another
// length, as the truncation test does.
Bytes Cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

class LogonRequiredTest : public ::testing::TestWithParam<LogonRequiredCase> {};

// A logon is waived only by a readable, complete, correctly signed header whose flag is 0; each
// doubtful case falls on the side of requiring one. Thus flag -1 requires a logon just as 1 does,
// and a header cut to 53 bytes requires one although its flag was written as 0.
TEST_P(LogonRequiredTest, OnlyASignedFileWithFlagZeroNeedsNone) {
  const LogonRequiredCase& c = GetParam();
  TempDir dir;
  // The call without an argument looks in the current directory, so this makes both calls below
  // read the same file.
  test::ScopedCurrentDirectory cwd(dir.path());
  if (c.file) test::WriteFile(dir / c.fileName, *c.file);
  EXPECT_EQ(LogonRequired(), c.required);
  EXPECT_EQ(LogonRequired(dir.path()), c.required);
}

// The signature is compared with case, so "Lumsat for Windows" with a small f is wrong, while the
// file name is found in either case.
INSTANTIATE_TEST_SUITE_P(
    Files, LogonRequiredTest,
    ::testing::Values(
        LogonRequiredCase{"NoFile", std::nullopt, "zentar.pwd", true},
        LogonRequiredCase{"FlagZero", Header("Lumsat For Windows", 0), "zentar.pwd", false},
        LogonRequiredCase{"FlagZeroNameInOtherCase", Header("Lumsat For Windows", 0), "ZENTAR.PWD",
                          false},
        LogonRequiredCase{"FlagOne", Header("Lumsat For Windows", 1), "zentar.pwd", true},
        LogonRequiredCase{"FlagNegative", Header("Lumsat For Windows", -1), "zentar.pwd", true},
        LogonRequiredCase{"WrongSignature", Header("Lumsat for Windows", 0), "zentar.pwd", true},
        LogonRequiredCase{"ShortHeader", Cut(Header("Lumsat For Windows", 0), 53), "zentar.pwd",
                          true},
        LogonRequiredCase{"Empty", Bytes{}, "zentar.pwd", true}),
    [](const auto& param) { return std::string(param.param.name); });

// The file has flag 0 and would waive the logon if it could be read, so the true result can come
// only from the refused open.
TEST(LogonRequired, AFileThatCannotBeOpenedRequiresALogon) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  test::WriteFile(dir / "zentar.pwd", Header("Lumsat For Windows", 0));
  ScopedFileSystemHooks hooks(FailPasswordFileOpens());
  EXPECT_TRUE(LogonRequired());
}

// --- The scramble --------------------------------------------------------------------------

class ScrambleTest : public ::testing::TestWithParam<std::string> {};

// EncodeUserRecord stores the password already scrambled, so passwordText() first shows the stored
// form. Unscrambling works in place on the record's own field, after which the same accessor gives
// the plain text.
TEST_P(ScrambleTest, RoundTripKeepsLengthAndHidesTheText) {
  const std::string& plain = GetParam();
  PasswordRecord record = EncodeUserRecord(User("ann", plain));
  const std::string stored(record.passwordText().view());
  EXPECT_EQ(stored.size(), plain.size());
  // An empty password has nothing to scramble and is stored as an empty text, so the inequality
  // would fail for it.
  if (!plain.empty()) {
    EXPECT_NE(stored, plain);
  }
  UnscramblePassword(record.passwordField());
  EXPECT_EQ(record.passwordText().view(), plain);
}

// The repeated letters and the bytes from 0x80 up matter here: a scrambled byte that came out as 0
// would end the stored text early, and the size check would catch it.
INSTANTIATE_TEST_SUITE_P(Passwords, ScrambleTest,
                         ::testing::Values(std::string(""), std::string("a"), std::string("ab"),
                                           std::string("abc"), std::string("Secret-99"),
                                           std::string("aaaaaaaaaaaa"),
                                           std::string(50, 'z'),  // the longest the field holds
                                           std::string("\xE9t\xE9\xFF\x80\x01 ~"),
                                           std::string(49, '\xFF')));

// Round trips alone would still pass if both directions changed together. These fixed bytes pin
// the stored format itself: "abc" becomes BD 1E ED, and the byte after the text stays 0.
TEST(Scramble, StoredBytesStayThoseOtherSuiteProgramsRead) {
  std::array<std::uint8_t, pl::kPasswordWidth> field{};
  WriteFixedText(field.data(), field.size(), "abc");
  ScramblePassword(field);
  EXPECT_EQ(field[0], 0xBD);
  EXPECT_EQ(field[1], 0x1E);
  EXPECT_EQ(field[2], 0xED);
  EXPECT_EQ(field[3], 0);
}

// The surplus is dropped silently, not reported: 60 characters go in and the first 50 come back.
TEST(Scramble, APasswordLongerThanTheFieldIsCutToFiftyCharacters) {
  PasswordRecord record = EncodeUserRecord(User("ann", std::string(60, 'q')));
  UnscramblePassword(record.passwordField());
  EXPECT_EQ(record.passwordText().view(), std::string(50, 'q'));
}

// With no NUL to stop at, both directions must end at the field's width. The zero count shows that
// scrambling brings in no NUL of its own, which would make the second pass stop before the end and
// leave the rest scrambled.
TEST(Scramble, AFieldWithoutNulStaysInsideTheField) {
  std::array<std::uint8_t, pl::kPasswordWidth> field;
  field.fill('x');
  const auto original = field;
  ScramblePassword(field);
  EXPECT_EQ(std::count(field.begin(), field.end(), 0), 0);
  UnscramblePassword(field);
  EXPECT_EQ(field, original);
}

// Both lengths count, so a prefix is unequal whichever side it stands on. The last line compares
// two bytes, 'a' and NUL, with one; a comparison that stopped at the NUL would wrongly find them
// equal.
TEST(SecretEquals, ComparesWholeTexts) {
  EXPECT_TRUE(SecretEquals("", ""));
  EXPECT_TRUE(SecretEquals("pass", "pass"));
  EXPECT_FALSE(SecretEquals("pass", "Pass"));
  EXPECT_FALSE(SecretEquals("pass", "pas"));
  EXPECT_FALSE(SecretEquals("pas", "pass"));
  EXPECT_FALSE(SecretEquals("", "x"));
  EXPECT_FALSE(SecretEquals(std::string_view("a\0", 2), "a"));
}

// --- The password file ---------------------------------------------------------------------

TEST(PasswordFile, EncodeDecodeEncodeIsByteIdentical) {
  PasswordRecord older;
  ASSERT_TRUE(EncodeOlderUserRecord(User("old", "pw"), older));
  std::vector<PasswordRecord> records = {EncodeUserRecord(User("ann", "one")), older,
                                         EncodeCompanionRecord("ann")};
  const Bytes image = EncodePasswordFile(5, records);
  ASSERT_EQ(image.size(), pl::kHeaderSize + 3 * pl::kRecordSize);
  const PasswordFileContents decoded = DecodePasswordFile(image);
  ASSERT_EQ(decoded.status, PasswordFileStatus::kRead);
  EXPECT_EQ(decoded.logonFlag, 5);
  EXPECT_EQ(EncodePasswordFile(decoded.logonFlag, decoded.records), image);
}

// An older record is recognised by a nonzero byte at kLayoutMarker, where its name supplies a
// character; an empty name has none to give, so the encoder returns false.
TEST(PasswordFile, AUserWithoutANameCannotBeStoredInTheOlderLayout) {
  PasswordRecord record;
  EXPECT_FALSE(EncodeOlderUserRecord(User("", "pw"), record));
}

struct FindUserCase {
  const char* name;
  // Runs before any hook is installed, so it can write zentar.pwd freely even in the case whose
  // opens are to fail.
  std::function<void(const std::string& dir)> prepare;
  bool failOpens;
  FindUserResult result;
};

class FindUserResultTest : public ::testing::TestWithParam<FindUserCase> {};

// Each case asks for "ann" twice, once by explicit path and once with an empty path, and both must
// give the same code. Any result but kFound must leave the user record all zero, so a caller can't
// pick up a half-filled one.
TEST_P(FindUserResultTest, ReportsEachFailureByItsCode) {
  const FindUserCase& c = GetParam();
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  c.prepare(dir.path());
  // The optional lets the hooks be installed for some cases only and still stay active until the
  // test ends.
  std::optional<ScopedFileSystemHooks> hooks;
  if (c.failOpens) hooks.emplace(FailPasswordFileOpens());
  const FoundUser found = FindUser(dir.path(), "ann");
  EXPECT_EQ(found.result, c.result);
  EXPECT_EQ(FindUser("", "ann").result, c.result) << "empty logon path: the current directory";
  if (c.result != FindUserResult::kFound) {
    EXPECT_TRUE(found.user.IsZero());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FindUserResultTest,
    ::testing::Values(FindUserCase{"Found",
                                   [](const std::string& d) {
                                     WriteUsers(d, {EncodeUserRecord(User("ann", "pw"))});
                                   },
                                   false, FindUserResult::kFound},
                      FindUserCase{"NoPasswordFile", [](const std::string&) {}, false,
                                   FindUserResult::kNoPasswordFile},
                      FindUserCase{"WrongSignature",
                                   [](const std::string& d) {
                                     Bytes b = EncodePasswordFile(
                                         1, std::vector{EncodeUserRecord(User("ann", "pw"))});
                                     // Changes only the case of the first signature letter, so the
                                     // file is otherwise complete and holds the user being looked
                                     // for.
                                     b[0] = 'l';
                                     test::WriteFile(d + "/zentar.pwd", b);
                                   },
                                   false, FindUserResult::kWrongSignature},
                      FindUserCase{"SignatureWithoutNul",
                                   [](const std::string& d) {
                                     // Fills the whole header with one letter, so the signature
                                     // field has no terminator and reading it must stop at the
                                     // field's width.
                                     Bytes b(pl::kHeaderSize, 'L');
                                     test::WriteFile(d + "/zentar.pwd", b);
                                   },
                                   false, FindUserResult::kWrongSignature},
                      FindUserCase{"ShortHeader",
                                   [](const std::string& d) {
                                     test::WriteFile(d + "/zentar.pwd",
                                                     Cut(Header("Lumsat For Windows", 1), 53));
                                   },
                                   false, FindUserResult::kShortHeader},
                      FindUserCase{"CannotOpen",
                                   [](const std::string& d) {
                                     WriteUsers(d, {EncodeUserRecord(User("ann", "pw"))});
                                   },
                                   true, FindUserResult::kCannotOpen},
                      FindUserCase{"NoSuchUser",
                                   [](const std::string& d) {
                                     WriteUsers(d, {EncodeUserRecord(User("bob", "pw"))});
                                   },
                                   false, FindUserResult::kNoSuchUser},
                      FindUserCase{"NameInOtherCase",
                                   [](const std::string& d) {
                                     WriteUsers(d, {EncodeUserRecord(User("Ann", "pw"))});
                                   },
                                   false, FindUserResult::kNoSuchUser},
                      FindUserCase{"NameOnlyInARecordOfAnotherKind",
                                   [](const std::string& d) {
                                     PasswordRecord r = EncodeUserRecord(User("ann", "pw"));
                                     // The name matches in both records, but neither is of the
                                     // user kind: one now carries kind 1 and the other is a
                                     // companion. The kind therefore has to be checked along with
                                     // the name.
                                     r.bytes()[pl::kKind] = 1;
                                     WriteUsers(d, {r, EncodeCompanionRecord("ann")});
                                   },
                                   false, FindUserResult::kNoSuchUser}),
    [](const auto& param) { return std::string(param.param.name); });

// The file holds the password scrambled, and FindUser hands it back unscrambled. No companion
// record was written, so that part of the result stays zero while the user is still found.
TEST(FindUser, HandsOutTheRecordWithThePasswordInClear) {
  TempDir dir;
  WriteUsers(dir.path(), {EncodeUserRecord(User("bob", "other")),
                          EncodeUserRecord(User("ann", "Night-Flow", 7))});
  const FoundUser found = FindUser(dir.path(), "ann");
  ASSERT_EQ(found.result, FindUserResult::kFound);
  EXPECT_EQ(found.user.userName(), "ann");
  EXPECT_EQ(found.user.passwordText().view(), "Night-Flow");
  EXPECT_EQ(found.user.rightsNumber(), 7);
  EXPECT_EQ(found.user.detail1(), "Network engineer");
  EXPECT_EQ(found.user.detail2(), "North depot");
  EXPECT_EQ(found.user.userKind(), 3);
  EXPECT_EQ(found.user.userValue(), -77);
  EXPECT_TRUE(found.companion.IsZero());
}

// The search doesn't stop at the first match. The later record replaces the earlier one as a
// whole, so password, rights number and details all come from "second" and none are mixed in from
// "first".
TEST(FindUser, OfTwoRecordsWithOneNameTheLaterCounts) {
  TempDir dir;
  PasswordUser first = User("ann", "first", 1);
  PasswordUser second = User("ann", "second", 2);
  second.detail1 = "Second record";
  WriteUsers(dir.path(), {EncodeCompanionRecord("ann"), EncodeUserRecord(first),
                          EncodeUserRecord(User("bob", "x", 9)), EncodeUserRecord(second)});
  const FoundUser found = FindUser(dir.path(), "ann");
  ASSERT_EQ(found.result, FindUserResult::kFound);
  EXPECT_EQ(found.user.passwordText().view(), "second");
  EXPECT_EQ(found.user.rightsNumber(), 2);
  EXPECT_EQ(found.user.detail1(), "Second record");
}

TEST(FindUser, TakesTheCompanionRecordOfTheName) {
  TempDir dir;
  PasswordRecord later = EncodeCompanionRecord("ann");
  // Marks the second companion of "ann" so that it differs from the first. The final comparison
  // then shows that the later one is taken, and that the still later "Ann" is passed over for its
  // case.
  later.bytes()[100] = 0x5A;
  WriteUsers(dir.path(),
             {EncodeCompanionRecord("ann"), EncodeCompanionRecord("bob"),
              EncodeUserRecord(User("ann", "pw")), later, EncodeCompanionRecord("Ann")});
  const FoundUser found = FindUser(dir.path(), "ann");
  ASSERT_EQ(found.result, FindUserResult::kFound);
  EXPECT_EQ(found.companion.bytes(), later.bytes());
}

// FindUser returns an older record converted to the current layout, so the usual accessors work on
// it whichever layout the file used.
TEST(FindUser, FindsAnOlderLayoutRecordByTheNameFromByteOne) {
  TempDir dir;
  PasswordRecord older;
  ASSERT_TRUE(EncodeOlderUserRecord(User("veteran", "Old-Pass", 12), older));
  ASSERT_NE(older.bytes()[pl::kLayoutMarker], 0);
  WriteUsers(dir.path(), {older});
  const FoundUser found = FindUser(dir.path(), "veteran");
  ASSERT_EQ(found.result, FindUserResult::kFound);
  const auto& b = found.user.bytes();
  EXPECT_EQ(found.user.userName(), "veteran");
  EXPECT_EQ(found.user.passwordText().view(), "Old-Pass");
  EXPECT_EQ(found.user.rightsNumber(), 12);
  EXPECT_EQ(found.user.detail1(), "Network engineer");
  EXPECT_EQ(found.user.detail2(), "North depot");
  // In the older layout the seven letters of "veteran" fill bytes 1 to 7. Zeros at these places
  // show that the converted record carries no remains of the old name, whose nonzero marker would
  // make it look like an older record again.
  for (std::size_t i : {1u, 2u, 4u, 5u, 6u, 7u}) EXPECT_EQ(b[i], 0) << "byte " << i;
}

TEST(FindUser, TextsWithoutNulStayInsideTheirFields) {
  TempDir dir;
  // Current layout: every field full; older layout: a name running into the details.
  PasswordRecord full;
  // Fills every byte first and then sets the kind and the layout marker, so no field is terminated
  // and each text runs right up against the next one.
  full.bytes().fill('A');
  full.bytes()[pl::kKind] = pl::kUserRecord;
  full.bytes()[pl::kLayoutMarker] = 0;
  PasswordRecord older;
  // The marker byte stays 'B' and is therefore nonzero, which makes this an older record.
  older.bytes().fill('B');
  older.bytes()[pl::kKind] = pl::kUserRecord;
  PasswordRecord companion;
  companion.bytes().fill('C');
  companion.bytes()[pl::kKind] = pl::kCompanionRecord;
  WriteUsers(dir.path(), {full, older, companion});

  // Each accessor must cut its text at its own field width. The lookup works only if the name is
  // read as exactly kNameWidth letters, since a longer reading would not equal the name asked for.
  const FoundUser a = FindUser(dir.path(), std::string(pl::kNameWidth, 'A'));
  ASSERT_EQ(a.result, FindUserResult::kFound);
  EXPECT_EQ(a.user.passwordText().size(), pl::kPasswordWidth);
  EXPECT_EQ(a.user.detail1(), std::string(pl::kDetailWidth, 'A'));

  // An older name without a terminator is cut at kMaxNameLength, so it is found under that many
  // letters even though the same letter goes on after it.
  const FoundUser b = FindUser(dir.path(), std::string(pl::kMaxNameLength, 'B'));
  ASSERT_EQ(b.result, FindUserResult::kFound);
  EXPECT_EQ(b.user.passwordText().size(), pl::kPasswordWidth);

  // The companion is looked up independently of the user: there is no user record of this name,
  // yet its companion is filled in beside kNoSuchUser.
  const FoundUser c = FindUser(dir.path(), std::string(pl::kCompanionNameWidth, 'C'));
  EXPECT_EQ(c.result, FindUserResult::kNoSuchUser);
  EXPECT_EQ(c.companion.bytes(), companion.bytes());
}

// Cuts the file at every length from 0 to its full size. Below kHeaderSize the header is short,
// even at length 0, since the file exists; from there on a user is found only once the last byte
// of the record is present.
TEST(FindUser, EveryTruncationOfTheFileReadsOnlyWholeRecords) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  const Bytes image = EncodePasswordFile(
      1, std::vector{EncodeUserRecord(User("ann", "a")), EncodeUserRecord(User("bob", "b"))});
  for (std::size_t n = 0; n <= image.size(); ++n) {
    SCOPED_TRACE(n);
    test::WriteFile(dir / "zentar.pwd", Cut(image, n));
    const FindUserResult ann = FindUser("", "ann").result;
    const FindUserResult bob = FindUser("", "bob").result;
    if (n < pl::kHeaderSize) {
      EXPECT_EQ(ann, FindUserResult::kShortHeader);
      EXPECT_EQ(bob, FindUserResult::kShortHeader);
      continue;
    }
    EXPECT_EQ(ann, n >= pl::kHeaderSize + pl::kRecordSize ? FindUserResult::kFound
                                                          : FindUserResult::kNoSuchUser);
    // Bob's is the last record, so a file just one byte short still holds ann but no longer holds
    // bob.
    EXPECT_EQ(bob, n == image.size() ? FindUserResult::kFound : FindUserResult::kNoSuchUser);
  }
}

// --- The logon -----------------------------------------------------------------------------

TEST(Logon, MessageItemsFollowTheResults) {
  // Success and an incomplete entry have no message, which is given as 0. The other items are
  // fixed numbers, so giving two results each other's message would show up here.
  const std::vector<std::pair<LogonResult, int>> table = {
      {LogonResult::kLoggedOn, 0},         {LogonResult::kIncomplete, 0},
      {LogonResult::kWrongPassword, 535},  {LogonResult::kNoSuchUser, 536},
      {LogonResult::kCannotOpen, 537},     {LogonResult::kShortHeader, 538},
      {LogonResult::kWrongSignature, 539}, {LogonResult::kNoPasswordFile, 540}};
  for (const auto& [result, item] : table)
    EXPECT_EQ(LogonMessageItem(result), item) << static_cast<int>(result);
  // Lookup failures are carried over into logon results by number. Both enums must be able to hold
  // 251 to 255; in a signed 8-bit type, 251 would come back as -5.
  for (int code : {251, 252, 253, 254, 255})
    EXPECT_EQ(static_cast<int>(static_cast<LogonResult>(static_cast<FindUserResult>(code))), code);
}

struct LogonCase {
  const char* name;
  const char* user;
  std::string password;
  LogonResult result;
  // The number of the user record that was found, even when the password was wrong; 0 when no
  // record was looked up or none matched.
  int rightsNumber;
};

class LogonTest : public ::testing::TestWithParam<LogonCase> {
 protected:
  // The second user has the longest name and password that can be stored, which the boundary cases
  // compare against. Only the first and last byte of the database list are nonzero, so the test
  // can tell that it was read over its whole length.
  void SetUp() override {
    PasswordUser longest = User(std::string(pl::kMaxNameLength, 'n'), std::string(50, 'p'), 9);
    WriteUsers(dir_.path(), {EncodeUserRecord(User("ann", "Night-Flow", 4)),
                             EncodeCompanionRecord("ann"), EncodeUserRecord(longest)});
    Bytes databases(rl::kDatabaseListSize, 0);
    databases[0] = 0x11;
    databases.back() = 0x22;
    ASSERT_TRUE(WriteSuiteDatabases(dir_ / "zentar.dbs", databases));
  }
  TempDir dir_;
};

// A failed logon must leave the UserRights object as new: no name, no password and an empty
// database list, even where a record was found and its rights number is reported. A successful one
// stores the name cut to kMaxNameLength and loads the list from the logon path.
TEST_P(LogonTest, ChecksNameAndPasswordExactly) {
  const LogonCase& c = GetParam();
  UserRights rights;
  const LogonOutcome outcome = TryLogon(rights, dir_.path(), c.user, c.password);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.rightsNumber, c.rightsNumber);
  if (c.result != LogonResult::kLoggedOn) {
    EXPECT_FALSE(rights.userName());
    EXPECT_FALSE(rights.password());
    EXPECT_TRUE(rights.SuiteDatabases().empty());
    return;
  }
  ASSERT_TRUE(rights.userName());
  EXPECT_EQ(*rights.userName(), std::string(c.user).substr(0, pl::kMaxNameLength));
  ASSERT_TRUE(rights.password());
  EXPECT_EQ(rights.password()->view(), c.password);
  ASSERT_EQ(rights.SuiteDatabases().size(), rl::kDatabaseListSize);
  EXPECT_EQ(rights.SuiteDatabases()[0], 0x11);
  EXPECT_EQ(rights.SuiteDatabases().back(), 0x22);
}

// A wrong password still reports the rights number of the user found, so "Night" for ann gives
// kWrongPassword with 4, while "ANN" matches no record and gives 0. An empty name or password ends
// as kIncomplete with 0, although ann exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogonTest,
    ::testing::Values(
        LogonCase{"Right", "ann", "Night-Flow", LogonResult::kLoggedOn, 4},
        LogonCase{"PasswordInOtherCase", "ann", "night-flow", LogonResult::kWrongPassword, 4},
        LogonCase{"PasswordPrefix", "ann", "Night", LogonResult::kWrongPassword, 4},
        LogonCase{"PasswordLonger", "ann", "Night-Flow!", LogonResult::kWrongPassword, 4},
        LogonCase{"NoName", "", "Night-Flow", LogonResult::kIncomplete, 0},
        LogonCase{"NoPassword", "ann", "", LogonResult::kIncomplete, 0},
        LogonCase{"NameInOtherCase", "ANN", "Night-Flow", LogonResult::kNoSuchUser, 0},
        LogonCase{"LongestNameAndPassword", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
                  std::string(50, 'p'), LogonResult::kLoggedOn, 9},
        // A 41-character cut would have found this name as a prefix of the longest one.
        LogonCase{"NameOneShorterThanTheLongest", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
                  std::string(50, 'p'), LogonResult::kNoSuchUser, 0},
        LogonCase{"PasswordOneShorterThanTheLongest", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
                  std::string(49, 'p'), LogonResult::kWrongPassword, 9}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Logon, StoresTheWholeIdentity) {
  TempDir dir;
  PasswordRecord companion = EncodeCompanionRecord("ann");
  // Sets a byte of the companion apart, so the comparison below shows that the record is kept with
  // its contents and not rebuilt from the name alone.
  companion.bytes()[150] = 0x42;
  WriteUsers(dir.path(), {EncodeUserRecord(User("ann", "pw", 4)), companion});
  UserRights rights;
  ASSERT_EQ(TryLogon(rights, dir.path(), "ann", "pw").result, LogonResult::kLoggedOn);
  EXPECT_EQ(rights.userDetail1(), "Network engineer");
  EXPECT_EQ(rights.userDetail2(), "North depot");
  EXPECT_EQ(rights.userKind(), 3);
  EXPECT_EQ(rights.userValue(), -77);
  EXPECT_EQ(rights.companionRecord().bytes(), companion.bytes());
  // No database list in the logon path: the logon still succeeds with a zero list.
  ASSERT_EQ(rights.SuiteDatabases().size(), rl::kDatabaseListSize);
  EXPECT_EQ(std::count(rights.SuiteDatabases().begin(), rights.SuiteDatabases().end(), 0),
            static_cast<std::ptrdiff_t>(rl::kDatabaseListSize));
}

// One directory goes through the failures in turn, each step replacing the password file of the
// one before. The refused open comes last because its hooks stay active until the test ends, and
// the file under them is a good one that would otherwise log ann on.
TEST(Logon, FailuresOfThePasswordFileComeThrough) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  UserRights rights;
  EXPECT_EQ(TryLogon(rights, dir.path(), "ann", "pw").result, LogonResult::kNoPasswordFile);
  test::WriteFile(dir / "zentar.pwd", Header("Other", 1));
  EXPECT_EQ(TryLogon(rights, dir.path(), "ann", "pw").result, LogonResult::kWrongSignature);
  test::WriteFile(dir / "zentar.pwd", Cut(Header("Lumsat For Windows", 1), 10));
  EXPECT_EQ(TryLogon(rights, dir.path(), "ann", "pw").result, LogonResult::kShortHeader);
  WriteUsers(dir.path(), {EncodeUserRecord(User("ann", "pw"))});
  ScopedFileSystemHooks hooks(FailPasswordFileOpens());
  EXPECT_EQ(TryLogon(rights, dir.path(), "ann", "pw").result, LogonResult::kCannotOpen);
  // The file's reading keeps why it could not be opened.
  const PasswordFileContents read = ReadPasswordFile(dir / "zentar.pwd");
  EXPECT_EQ(read.status, PasswordFileStatus::kCannotOpen);
  EXPECT_EQ(read.failure.cause, platform::kCauseAccessDenied);
  EXPECT_EQ(read.failure.path, dir / "zentar.pwd");
}

// --- Reading the password file on odd input ------------------------------------------------

struct PasswordReadCase {
  const char* name;
  std::function<void(const std::string& dir)> make;
  bool failOpens = false;
  // Unlike failOpens, this lets the open succeed and fails only the reading that follows.
  int failReadsWith = 0;  // a cause every read of the open file fails with; 0: none
  PasswordFileStatus status;
  std::size_t records = 0;
  // With -1 the cause is not compared, as for the directory case, where only the presence of a
  // path in the failure is checked.
  int failureCause = -1;  // with kCannotOpen, when it is known
  // With nullopt the count is not compared, whereas 0 demands that the read made no status query
  // at all.
  std::optional<std::uint64_t> statuses = std::nullopt;  // status queries of the read
};

// Names run from user0 up, so no two records share one.
std::vector<PasswordRecord> Users(std::size_t count) {
  std::vector<PasswordRecord> records;
  for (std::size_t i = 0; i < count; ++i)
    records.push_back(EncodeUserRecord(User("user" + std::to_string(i), "pw")));
  return records;
}

class PasswordReadTest : public ::testing::TestWithParam<PasswordReadCase> {};

// ReadPasswordFile has to tell a missing file, a short one and an unreadable one apart. A failed
// read counts as kCannotOpen with its own cause and no records, and a directory of that name is
// kCannotOpen rather than kMissing.
TEST_P(PasswordReadTest, TellsEachOddFileApart) {
  const PasswordReadCase& c = GetParam();
  TempDir dir;
  c.make(dir.path());
  std::optional<ScopedFileSystemHooks> hooks;
  if (c.failOpens) hooks.emplace(FailPasswordFileOpens());
  std::optional<platform::ScopedFileIoHook> ioHook;
  if (c.failReadsWith != 0)
    ioHook.emplace([cause = c.failReadsWith](std::string_view operation, const std::string&) {
      // Only reads are failed; any other operation gets 0 and proceeds.
      return operation == "read" ? cause : 0;
    });
  platform::FileAccess files;
  files.StartCounting();
  PasswordFileContents read;
  {
    // The inner scope limits the counting to the one read, so nothing done before or after it
    // enters the status count. The result is declared outside so that it outlives the scope.
    platform::ScopedFileAccess counted(&files);
    read = ReadPasswordFile(dir / "zentar.pwd");
  }
  EXPECT_EQ(read.status, c.status);
  EXPECT_EQ(read.records.size(), c.records);
  if (c.failureCause >= 0) {
    EXPECT_EQ(read.failure.cause, c.failureCause);
  }
  if (c.status == PasswordFileStatus::kCannotOpen) {
    EXPECT_FALSE(read.failure.path.empty());
  }
  if (c.statuses) {
    EXPECT_EQ(files.Counts().statuses, *c.statuses);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PasswordFile, PasswordReadTest,
    ::testing::Values(
        PasswordReadCase{"Missing", [](const std::string&) {}, false, 0,
                         PasswordFileStatus::kMissing},
        PasswordReadCase{"ReadableNeedsNoStatusQuery",
                         [](const std::string& d) { WriteUsers(d, Users(3)); }, false, 0,
                         PasswordFileStatus::kRead, 3, -1, 0},
        // More records than the first read takes: the rest is read on to the end.
        PasswordReadCase{"LongerThanTheFirstRead",
                         [](const std::string& d) { WriteUsers(d, Users(700)); }, false, 0,
                         PasswordFileStatus::kRead, 700, -1, 0},
        PasswordReadCase{"NameInOtherCase",
                         [](const std::string& d) {
                           WriteUsers(d, Users(2));
                           // Writes the file under its usual name first and then renames it,
                           // because WriteUsers has the lower-case name built in.
                           std::filesystem::rename(d + "/zentar.pwd", d + "/ZENTAR.PWD");
                         },
                         false, 0, PasswordFileStatus::kRead, 2},
        PasswordReadCase{"Empty",
                         [](const std::string& d) { test::WriteFile(d + "/zentar.pwd", Bytes{}); },
                         false, 0, PasswordFileStatus::kShortHeader},
        PasswordReadCase{"DirectoryInItsPlace",
                         [](const std::string& d) {
                           std::filesystem::create_directory(d + "/zentar.pwd");
                         },
                         false, 0, PasswordFileStatus::kCannotOpen},
        PasswordReadCase{"OpenRefused",
                         [](const std::string& d) { WriteUsers(d, Users(1)); }, true, 0,
                         PasswordFileStatus::kCannotOpen, 0, platform::kCauseAccessDenied},
        PasswordReadCase{"ReadFails",
                         [](const std::string& d) { WriteUsers(d, Users(1)); }, false,
                         platform::kCauseHardIO, PasswordFileStatus::kCannotOpen, 0,
                         platform::kCauseHardIO}),
    [](const ::testing::TestParamInfo<PasswordReadCase>& param) { return param.param.name; });

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> userName;
  std::optional<std::string> password;
};

class LogonArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// The first parse leaves "old" values behind on purpose. The second must replace both, even with
// nothing when its arguments give none, and what it returns must agree with what the object then
// holds.
TEST_P(LogonArgumentsTest, TakesTheLastNonEmptyValues) {
  const ArgumentsCase& c = GetParam();
  UserRights rights;
  rights.ParseLogonArguments(std::vector<std::string>{"tallorex", "username=old", "password=old"});
  const LogonArguments found = rights.ParseLogonArguments(c.arguments);
  EXPECT_EQ(found.userName, c.userName);
  EXPECT_EQ(rights.userName(), c.userName);
  // These two checks end the test on a mismatch, so the optionals below are dereferenced only when
  // they hold a value.
  ASSERT_EQ(found.password.has_value(), c.password.has_value());
  ASSERT_EQ(rights.password().has_value(), c.password.has_value());
  if (c.password) {
    EXPECT_EQ(found.password->view(), *c.password);
    EXPECT_EQ(rights.password()->view(), *c.password);
  }
}

// The first element counts as the program name and is skipped, so a lone "username=ann" yields
// nothing. An empty value neither sets nor clears: "username=ann" followed by "username=" keeps
// ann. Only the first equals sign divides, so "password=a=b" gives "a=b".
INSTANTIATE_TEST_SUITE_P(
    Arguments, LogonArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {"tallorex"}, std::nullopt, std::nullopt},
        ArgumentsCase{"Both", {"tallorex", "username=ann", "password=p w"}, "ann", "p w"},
        ArgumentsCase{"ProgramNameIsNotAnArgument", {"username=ann"}, std::nullopt, std::nullopt},
        ArgumentsCase{"LaterOverrides",
                      {"tallorex", "username=ann", "password=1", "username=bob", "password=2"},
                      "bob",
                      "2"},
        ArgumentsCase{"EmptyValueIsIgnored",
                      {"tallorex", "username=ann", "username=", "password="},
                      "ann",
                      std::nullopt},
        ArgumentsCase{
            "CaseMatters", {"tallorex", "UserName=ann", "PASSWORD=x"}, std::nullopt, std::nullopt},
        ArgumentsCase{"ValueKeepsEqualsSigns", {"tallorex", "password=a=b"}, std::nullopt, "a=b"}),
    [](const auto& param) { return std::string(param.param.name); });

// --- Rights profiles -----------------------------------------------------------------------

Bytes Permissions(std::size_t n, std::uint8_t first) {
  // Each byte is one more than the last and wraps after 255: starting at 0xE0, index 31 holds 255
  // and index 32 holds 0.
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Until rights are loaded there is no block, and Right answers 1 for any slot and index, even for
// slot -1. This is the reverse of a loaded block, where an index out of range gives 0.
TEST(UserRights, WithoutARightsBlockEverythingIsAllowed) {
  UserRights rights;
  EXPECT_TRUE(rights.logonRequired());
  EXPECT_TRUE(rights.RightsBlock().empty());
  EXPECT_EQ(rights.Right(11, 0), 1);
  EXPECT_EQ(rights.Right(0, 999), 1);
  EXPECT_EQ(rights.Right(-1, 0), 1);
  EXPECT_EQ(rights.Right(12, 0), 1);
  rights.SetLogonRequired(false);
  EXPECT_FALSE(rights.logonRequired());
}

// Every slot gets its own run of values, so a byte from the wrong file, record or offset shows up:
// slot 2 starts at 21, and its byte 3 is 24 if the slot takes that many. The one missing file does
// not make the load fail.
TEST(UserRights, LoadUserRightsFillsEachSlotWithItsOwnBytes) {
  TempDir dir;
  const std::uint8_t number = 3;
  // Every profile file but that of slot 5 has the user's record, with more bytes than its slot
  // takes; records of other numbers must not be taken.
  for (int slot = 0; slot < rl::kSlotCount; ++slot) {
    if (slot == 5) continue;
    std::vector<RightsProfile> profiles = {
        {2, "Other profile", Permissions(40, 0xC0)},
        {number, "Profile " + std::to_string(slot),
         Permissions(60, static_cast<std::uint8_t>(10 * slot + 1))},
        {4, "Later profile", Permissions(40, 0xE0)}};
    ASSERT_TRUE(WriteRightsProfiles(ProfileFilePath(dir.path(), slot), profiles));
  }
  UserRights rights;
  ASSERT_TRUE(rights.LoadUserRights(dir.path(), number));
  const auto block = rights.RightsBlock();
  ASSERT_EQ(block.size(), rl::kBlockSize);
  for (int slot = 0; slot < rl::kSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    const std::size_t taken = rl::kSlotBytes[static_cast<std::size_t>(slot)];
    for (std::size_t i = 0; i < rl::kSlotSize; ++i) {
      const int index = static_cast<int>(i);
      // The condition covers both tests before the question mark: slot 5 has no file, and bytes
      // from taken onward stay 0 although the file offers 60.
      const int expected = slot == 5 || i >= taken ? 0 : 10 * slot + 1 + index;
      ASSERT_EQ(rights.Right(slot, index), expected) << "byte " << i;
      ASSERT_EQ(block[static_cast<std::size_t>(slot) * rl::kSlotSize + i], expected);
    }
  }
  // The name kept is that of slot 11, though each profile read had a name of its own.
  EXPECT_EQ(rights.profileName(), "Profile 11");
  EXPECT_EQ(rights.Right(11, -1), 0);
  EXPECT_EQ(rights.Right(11, 1000), 0);
}

// Slots 1, 2 and 3 each have a file damaged in a different way, and only slot 11 has a good one.
// One readable profile is enough for the load to succeed, and the damaged slots simply grant
// nothing.
TEST(UserRights, DamagedOrMissingProfilesLeaveTheirSlotsZero) {
  TempDir dir;
  const std::vector<RightsProfile> profile = {{1, "Engineer", Permissions(45, 1)}};
  ASSERT_TRUE(WriteRightsProfiles(ProfileFilePath(dir.path(), 1), profile));
  ASSERT_TRUE(WriteRightsProfiles(ProfileFilePath(dir.path(), 11), profile));
  ASSERT_TRUE(WriteRightsProfiles(ProfileFilePath(dir.path(), 2), profile));
  test::FlipByte(ProfileFilePath(dir.path(), 1), 40);  // fails the container check
  test::Truncate(ProfileFilePath(dir.path(), 2), 30);
  test::WriteFile(ProfileFilePath(dir.path(), 3), Bytes{1, 2, 3});

  UserRights rights;
  ASSERT_TRUE(rights.LoadUserRights(dir.path(), 1));
  EXPECT_EQ(rights.Right(1, 0), 0);
  EXPECT_EQ(rights.Right(2, 0), 0);
  EXPECT_EQ(rights.Right(3, 0), 0);
  EXPECT_EQ(rights.Right(11, 0), 1);

  // Nothing left to read: false, and the block is zeroed rather than kept from before.
  std::filesystem::remove(ProfileFilePath(dir.path(), 11));
  EXPECT_FALSE(rights.LoadUserRights(dir.path(), 1));
  ASSERT_EQ(rights.RightsBlock().size(), rl::kBlockSize);
  EXPECT_EQ(rights.Right(11, 0), 0);
  EXPECT_FALSE(rights.LoadUserRights(dir.path(), 2));
}

// The record is added directly by tag and number, so its payload is just these five letters and
// ends inside the name field. It still counts as read: the load succeeds, the name is taken as far
// as it goes and the permissions are 0.
TEST(UserRights, AProfileRecordShorterThanItsNameFieldGivesZeroPermissions) {
  TempDir dir;
  Bytes image = TaggedRecordFile::NewContainer();
  const Bytes shortPayload = {'S', 'h', 'o', 'r', 't'};
  const RecordDescriptor d = RecordDescriptor::Source(rl::kProfileTag, 1, shortPayload);
  ASSERT_TRUE(TaggedRecordFile::ApplyWrites(image, std::span(&d, 1), WriteMode::Replace));
  test::WriteFile(ProfileFilePath(dir.path(), 11), image);
  UserRights rights;
  EXPECT_TRUE(rights.LoadUserRights(dir.path(), 1));
  EXPECT_EQ(rights.Right(11, 0), 0);
  EXPECT_EQ(rights.profileName(), "Short");
}

// 1000 permission bytes are the most a profile takes, and 1001 are refused. A refusal has no side
// effects: the image in memory stays as it was and no file appears on disk.
TEST(UserRights, ProfileWritersAgreeAndRefuseTooManyPermissions) {
  TempDir dir;
  const std::vector<RightsProfile> profiles = {{1, "One", Permissions(3, 1)},
                                               {2, "Two", Permissions(1000, 0)}};
  ASSERT_TRUE(WriteRightsProfiles(dir / "a.prf", profiles));
  Bytes image = TaggedRecordFile::NewContainer();
  ASSERT_TRUE(AddRightsProfiles(image, profiles));
  EXPECT_EQ(test::ReadFile(dir / "a.prf"), image);
  auto payload = TaggedRecordFile::FindPayload(image, rl::kProfileTag, 2);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->size(), rl::kProfileCapacity);
  EXPECT_EQ(ReadFixedText(payload->data(), rl::kProfileNameWidth), "Two");

  const std::vector<RightsProfile> tooMany = {{1, "One", Permissions(1001, 0)}};
  const Bytes before = image;
  EXPECT_FALSE(AddRightsProfiles(image, tooMany));
  EXPECT_EQ(image, before);
  EXPECT_FALSE(WriteRightsProfiles(dir / "b.prf", tooMany));
  EXPECT_FALSE(std::filesystem::exists(dir / "b.prf"));
}

// Unlike the profiles, the database list is taken even when its container fails the check. When
// there is no file, the load reports a failure but still leaves a full-size list, and a list
// loaded earlier is zeroed rather than kept.
TEST(UserRights, TheDatabaseListIsReadWithoutTheContainerCheck) {
  TempDir dir;
  UserRights rights;
  const Status missing = rights.LoadSuiteDatabases(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().path, dir / "zentar.dbs");
  ASSERT_EQ(rights.SuiteDatabases().size(), rl::kDatabaseListSize);

  Bytes block(rl::kDatabaseListSize);
  // Neighbouring bytes differ by 7, modulo 256, so a list read from a shifted position would not
  // compare equal.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(WriteSuiteDatabases(dir / "zentar.dbs", block));
  test::FlipByte(dir / "zentar.dbs", 20);  // the stored checksum no longer matches
  EXPECT_TRUE(rights.LoadSuiteDatabases(dir.path()));
  EXPECT_TRUE(std::equal(block.begin(), block.end(), rights.SuiteDatabases().begin()));

  EXPECT_FALSE(WriteSuiteDatabases(dir / "big.dbs", Bytes(rl::kDatabaseListSize + 1)));
  std::filesystem::remove(dir / "zentar.dbs");
  EXPECT_FALSE(rights.LoadSuiteDatabases(dir.path()));
  EXPECT_EQ(std::count(rights.SuiteDatabases().begin(), rights.SuiteDatabases().end(), 0),
            static_cast<std::ptrdiff_t>(rl::kDatabaseListSize));
}

// The right to start is byte 0 of the program's slot, and failing to load the rights counts as a
// refusal. Number 2 has a record but its byte is 0, number 3 has no record, and 256 does not fit
// the single byte that holds a rights number.
TEST(UserRights, MayStartTallorexNeedsByteZeroOfItsSlot) {
  TempDir dir;
  ASSERT_TRUE(WriteRightsProfiles(
      ProfileFilePath(dir.path(), rl::kTallorexSlot),
      std::vector<RightsProfile>{{1, "Reports", Bytes{1}}, {2, "No reports", Bytes{0}}}));
  UserRights rights;
  EXPECT_TRUE(MayStartTallorex(rights, dir.path(), 1));
  EXPECT_FALSE(MayStartTallorex(rights, dir.path(), 2));
  EXPECT_FALSE(MayStartTallorex(rights, dir.path(), 3));  // no record: the rights fail to load
  EXPECT_FALSE(MayStartTallorex(rights, dir.path(), 256));
  EXPECT_EQ(ProfileFilePath(dir.path(), 11), dir / "tallorex.prf");
}

// --- The demo installation with logon ------------------------------------------------------

struct PrintedUser {
  std::string name;
  std::string password;
  bool mayRun = false;
};

// Picks out the lines that match the pattern as a whole and skips all other output. Neither name
// nor password may contain white space, or the line would not match. The captures refer to the
// current line, so they are copied into the result before the next one is read.
std::vector<PrintedUser> PrintedUsers(const std::string& out) {
  std::vector<PrintedUser> users;
  static const std::regex kLine(R"(^logon user (\S+) password (\S+): (may|may not) run Tallorex$)");
  std::istringstream in(out);
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, kLine)) users.push_back({m[1], m[2], m[3] == "may"});
  return users;
}

// Site count, day count and end date are fixed, so the installation does not depend on the day the
// test runs. Without the logon switch the tool is expected to print no users.
test::ProgramRun MakeDemo(const std::string& dir, bool logon) {
  std::vector<std::string> args = {dir, "--sites", "1", "--days", "2", "--end", "2024-03-10"};
  if (logon) args.push_back("--logon");
  return test::RunProgram(test::ToolPath("demo/tallorex-make-demo"), args);
}

TEST(DemoLogon, OneUserMayRunTallorexAndTheOtherMayNot) {
  TempDir dir;
  test::ScopedCurrentDirectory cwd(dir.path());
  const std::string demo = dir / "demo";
  const test::ProgramRun run = MakeDemo(demo, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(LogonRequired(demo));

  const std::vector<PrintedUser> users = PrintedUsers(run.out);
  ASSERT_EQ(users.size(), 2u) << run.out;
  // There are exactly two users, so unequal flags mean that one may run the program and the other
  // may not.
  EXPECT_NE(users[0].mayRun, users[1].mayRun);
  for (const PrintedUser& u : users) {
    SCOPED_TRACE(u.name);
    UserRights rights;
    // Adding one letter to the printed password must already fail. The same UserRights object is
    // then used for the right password, so a failed try must not get in the way of the next one.
    EXPECT_EQ(TryLogon(rights, demo, u.name, u.password + "x").result, LogonResult::kWrongPassword);
    const LogonOutcome outcome = TryLogon(rights, demo, u.name, u.password);
    ASSERT_EQ(outcome.result, LogonResult::kLoggedOn);
    EXPECT_EQ(MayStartTallorex(rights, demo, outcome.rightsNumber), u.mayRun);
    // Relies on the call above having loaded the rights block; without a block Right would answer
    // 1 for either user.
    EXPECT_EQ(rights.Right(rl::kTallorexSlot, 0) != 0, u.mayRun);
    // The password is shown once, and no file of the installation holds it in clear.
    std::size_t shown = 0;
    // Moves on by one character after each hit, so overlapping occurrences would be counted too.
    for (std::size_t at = run.out.find(u.password); at != std::string::npos;
         at = run.out.find(u.password, at + 1))
      ++shown;
    EXPECT_EQ(shown, 1u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(demo))
      if (entry.is_regular_file()) {
        const std::string text = test::ReadTextFile(entry.path().string());
        EXPECT_EQ(text.find(u.password), std::string::npos) << entry.path();
      }
  }

  // Generated again without logon over the same folder: nobody has to log on.
  const test::ProgramRun plain = MakeDemo(demo, false);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_TRUE(PrintedUsers(plain.out).empty());
  // It is not enough for the second run to delete the password file, because a missing one
  // requires a logon. It has to leave a signed file whose flag is 0.
  EXPECT_FALSE(LogonRequired(demo));
  EXPECT_FALSE(std::filesystem::exists(demo + "/tallorex.prf"));
}

}  // namespace
}  // namespace tallorex
