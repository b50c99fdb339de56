// Layout of the suite's users files: the password file "zentar.pwd" with its two record layouts,
// the rights profile records of each program and the database-list record of "zentar.dbs".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallorex {

namespace password_layout {

inline constexpr std::string_view kFileName = "zentar.pwd";

// File header.
inline constexpr std::string_view kSignature = "Lumsat For Windows";
inline constexpr std::size_t kSignatureOffset = 0;
inline constexpr std::size_t kSignatureWidth = 50;  // NUL-terminated text, compared as a text
inline constexpr std::size_t kLogonFlag = 50;       // int32: 0 = no logon needed
inline constexpr std::size_t kHeaderSize = 54;      // records follow back to back

// Every record; a shorter tail at the end of the file is not a record.
inline constexpr std::size_t kRecordSize = 206;
inline constexpr std::size_t kKind = 0;  // kind byte, below
inline constexpr std::uint8_t kUserRecord = 0;
inline constexpr std::uint8_t kCompanionRecord = 2;  // any other kind is ignored

// User record, current layout.
inline constexpr std::size_t kLayoutMarker = 1;  // 0 here; non-zero: the older layout
inline constexpr std::size_t kUserKind = 2;      // byte
inline constexpr std::size_t kUserValue = 4;     // int32
inline constexpr std::size_t kName = 8;          // NUL-terminated text
inline constexpr std::size_t kNameWidth = 43;
inline constexpr std::size_t kMaxNameLength = 42;
inline constexpr std::size_t kDetail1 = 51;  // NUL-terminated text
inline constexpr std::size_t kDetail2 = 102;
inline constexpr std::size_t kDetailWidth = 51;
inline constexpr std::size_t kPassword = 153;  // scrambled, NUL-terminated
inline constexpr std::size_t kPasswordWidth = 51;
inline constexpr std::size_t kMaxPasswordLength = 50;
inline constexpr std::size_t kRightsNumber = 204;  // byte: record number in the profile files

// User record, older layout: the same fields one byte further on, without kind and value.
inline constexpr std::size_t kOlderName = 1;  // at most kMaxNameLength characters taken
inline constexpr std::size_t kOlderNameWidth = 51;
inline constexpr std::size_t kOlderDetail1 = 52;
inline constexpr std::size_t kOlderDetail2 = 103;
inline constexpr std::size_t kOlderPassword = 154;
inline constexpr std::size_t kOlderRightsNumber = 205;

// Companion record: the user's name, NUL-terminated up to the end of the record.
inline constexpr std::size_t kCompanionName = 7;
inline constexpr std::size_t kCompanionNameWidth = kRecordSize - kCompanionName;

}  // namespace password_layout

namespace rights_layout {

// Profile records: tag 'R', number = the user's rights number.
inline constexpr std::uint8_t kProfileTag = 0x52;
inline constexpr std::size_t kProfileCapacity = 1200;  // payload bytes read at most
inline constexpr std::size_t kProfileName = 0;         // NUL-terminated text
inline constexpr std::size_t kProfileNameWidth = 200;
inline constexpr std::size_t kPermissions = 200;  // the program's permission bytes
inline constexpr std::size_t kMaxPermissions = kProfileCapacity - kPermissions;

// The rights block: one slot per program of the suite.
inline constexpr int kSlotCount = 12;
inline constexpr std::size_t kSlotSize = 1000;
inline constexpr std::size_t kBlockSize = kSlotSize * kSlotCount;
// Permission bytes each slot takes from its profile record.
inline constexpr std::array<std::size_t, kSlotCount> kSlotBytes = {1, 45, 12, 22, 10, 5,
                                                                   1, 1,  4,  1,  1,  1};
// One profile file per program; the last is this program's.
inline constexpr std::array<std::string_view, kSlotCount> kProfileFileNames = {
    "suiteadm.prf", "setupcfg.prf", "download.prf", "dataview.prf", "loggerdb.prf", "zonedb.prf",
    "export.prf",   "import.prf",   "alarms.prf",   "mapping.prf",  "sitelist.prf", "tallorex.prf"};
inline constexpr int kTallorexSlot = 11;
// Permission byte of this program's slot that allows it to start.
inline constexpr std::size_t kStartRight = 0;

// The database list kept for the suite configuration library, uninterpreted.
inline constexpr std::string_view kDatabaseListFileName = "zentar.dbs";
inline constexpr std::uint8_t kDatabaseListTag = 0x57;  // 'W'
inline constexpr std::uint8_t kDatabaseListNumber = 1;
inline constexpr std::size_t kDatabaseListSize = 19296;

}  // namespace rights_layout

}  // namespace tallorex
