// Layout of the suite configuration block: where each record of "zentar.cfg" lies in the
// 84 604-byte ConfigurationRecord, the fields this program interprets, and typed access to them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/coding.h"
#include "core/datastore/time_handling.h"

namespace tallorex {

namespace config_layout {

// Every record of the configuration file carries this tag.
inline constexpr std::uint8_t kTag = 0x40;
// Size of the whole configuration block.
inline constexpr std::size_t kBlockSize = 84604;
// Record numbers run from 0 to kRecordCount - 1.
inline constexpr int kRecordCount = 133;

namespace detail {
struct Capacity {
  int number;
  std::uint16_t size;
};
// Payload capacity of every record that has a stretch of its own. The older records that share
// a stretch with a newer one (see kOldExportRecords and the old-layout tables) have none.
inline constexpr Capacity kCapacities[] = {
    {0, 150},   {1, 2},       {2, 2},     {18, 54},     {19, 1},    {20, 192},    {21, 1},
    {22, 20},   {23, 48},     {26, 20},   {31, 11},     {32, 4},    {33, 1},      {34, 640},
    {35, 522},  {36, 96},     {37, 96},   {38, 1344},   {39, 130},  {40, 258},    {42, 1280},
    {43, 1280}, {44, 2000},   {46, 2},    {47, 52},     {49, 230},  {50, 36},     {51, 2788},
    {52, 2},    {53, 2},      {54, 2},    {55, 56},     {56, 2},    {57, 2},      {58, 960},
    {59, 102},  {61, 1},      {62, 2},    {63, 701},    {64, 24},   {65, 2},      {66, 2},
    {67, 2},    {68, 4854},   {69, 334},  {70, 334},    {71, 334},  {72, 334},    {73, 334},
    {74, 334},  {75, 334},    {76, 334},  {77, 334},    {78, 334},  {79, 334},    {80, 334},
    {81, 16},   {82, 334},    {83, 334},  {84, 334},    {85, 334},  {86, 334},    {87, 334},
    {88, 334},  {89, 334},    {90, 21},   {91, 992},    {92, 334},  {93, 51},     {94, 329},
    {95, 329},  {96, 329},    {97, 1430}, {98, 21},     {99, 508},  {100, 334},   {101, 334},
    {102, 624}, {103, 57},    {104, 62},  {105, 12032}, {106, 334}, {107, 2},     {108, 2},
    {109, 72},  {110, 756},   {111, 476}, {112, 1280},  {113, 334}, {114, 16096}, {115, 334},
    {116, 334}, {117, 334},   {118, 334}, {119, 3952},  {120, 334}, {121, 334},   {122, 334},
    {123, 334}, {124, 14592}, {125, 334}, {126, 512},   {127, 50},  {128, 334},   {129, 2},
    {130, 2},   {131, 334},   {132, 1},
};

constexpr std::array<std::uint16_t, kRecordCount> CapacityTable() {
  std::array<std::uint16_t, kRecordCount> table{};
  for (const Capacity& c : kCapacities) table[static_cast<std::size_t>(c.number)] = c.size;
  return table;
}
}  // namespace detail

// Payload capacity of each record number; 0 for a number without a stretch of its own.
inline constexpr std::array<std::uint16_t, kRecordCount> kRecordCapacity = detail::CapacityTable();

namespace detail {
// The stretches lie one after another in record-number order from the start of the block;
// entry kRecordCount is where the last one ends.
constexpr std::array<std::size_t, kRecordCount + 1> OffsetTable() {
  std::array<std::size_t, kRecordCount + 1> table{};
  for (int n = 0; n < kRecordCount; ++n)
    table[static_cast<std::size_t>(n) + 1] =
        table[static_cast<std::size_t>(n)] + kRecordCapacity[static_cast<std::size_t>(n)];
  return table;
}
inline constexpr std::array<std::size_t, kRecordCount + 1> kRecordOffset = OffsetTable();
}  // namespace detail

constexpr std::size_t RecordOffset(int number) {
  if (number <= 0) return 0;
  return detail::kRecordOffset[static_cast<std::size_t>(std::min(number, kRecordCount))];
}
constexpr std::size_t RecordCapacity(int number) {
  return number >= 0 && number < kRecordCount ? kRecordCapacity[static_cast<std::size_t>(number)]
                                              : 0;
}
// Bytes taken by the stretches; the rest of the block up to kBlockSize is spare and stays zero.
// Record 17 has no stretch: no program of the suite is known to store anything this one keeps.
inline constexpr std::size_t kUsedSize = RecordOffset(kRecordCount);
static_assert(kUsedSize <= kBlockSize);
static_assert(kUsedSize == 84596);

// Record 0: general settings.
inline constexpr int kGeneralRecord = 0;
inline constexpr std::size_t kDateStyleOffset = 0;       // u8: DateStyle 0..5
inline constexpr std::size_t kDataDirectoryOffset = 1;   // text
inline constexpr std::size_t kDataDirectoryWidth = 129;  // at most 128 characters and NUL
inline constexpr std::size_t kVolumeUnitOffset = 144;    // u8: 0 litres, 1 US, 2 imperial gallons
inline constexpr std::size_t kPersianCalendarOffset = 149;  // u8: 1 = Persian calendar

// Record 1: byte 1 is the default of byte 60 of a site record built with defaults.
inline constexpr int kSiteDefaultsRecord = 1;
inline constexpr std::size_t kSiteByte60DefaultOffset = 1;

inline constexpr int kDefaultLoggerTypeRecord = 19;  // u8
inline constexpr int kDefaultSiteTextRecord = 22;    // text, at most 19 characters
inline constexpr std::size_t kDefaultSiteTextWidth = 20;
inline constexpr int kFixedDaylightOffsetRecord = 32;  // i32 seconds
inline constexpr int kLogonPathRecord = 40;            // text, at most 257 characters
inline constexpr std::size_t kLogonPathWidth = 258;
inline constexpr int kDataFileFamiliesRecord = 62;  // u16 bit set
inline constexpr int kTimeOffsetRecord = 64;        // byte 0: i8 time offset code
inline constexpr int kDefaultLettersRecord = 65;    // two letters for site records
inline constexpr int kSplashRecord = 98;            // byte 1: short splash
inline constexpr std::size_t kShortSplashOffset = 1;

// Record 99: redirect of the data directory.
inline constexpr int kRedirectRecord = 99;
inline constexpr std::size_t kRedirectFlagOffset = 0;  // u8: 1 = redirect
inline constexpr std::size_t kRedirectNameOffset = 1;
inline constexpr std::size_t kRedirectNameWidth = 201;
inline constexpr std::size_t kRedirectFolderOffset = 202;
inline constexpr std::size_t kRedirectFolderWidth = 123;
inline constexpr std::size_t kRedirectDataCopyOffset = 325;  // the data directory as read
inline constexpr std::size_t kRedirectDataCopyWidth = 129;
inline constexpr std::size_t kRedirectSuffixOffset = 460;
inline constexpr std::size_t kRedirectSuffixWidth = 32;
inline constexpr std::size_t kRedirectOnesOffset = 456;  // bytes 456..458 default to 1
inline constexpr std::size_t kRedirectOnesCount = 3;
inline constexpr std::size_t kRedirectCountOffset = 492;  // i32, default 21

inline constexpr int kDaylightSwitchRecord = 102;  // byte 0: 1 = take offsets from the table
inline constexpr int kSystemFilesRecord = 110;     // text over the whole record
inline constexpr std::size_t kSystemFilesWidth = 756;

// Record 119: the daylight-saving table.
inline constexpr int kDaylightTableRecord = 119;
inline constexpr std::size_t kDaylightEntrySize = 28;
inline constexpr std::size_t kDaylightDayOffset = 0;    // i16
inline constexpr std::size_t kDaylightMonthOffset = 2;  // i16
inline constexpr std::size_t kDaylightYearOffset = 4;   // i16, four digits
inline constexpr std::size_t kDaylightShiftOffset = 6;  // i16 minutes; the other 20 bytes unread
// Entries DaylightOffset scans, and those the record has room for.
inline constexpr std::size_t kDaylightEntriesUsed = kDaylightTableUsed;
inline constexpr std::size_t kDaylightEntriesRoom = 3952 / kDaylightEntrySize;
static_assert(kDaylightEntriesUsed <= kDaylightEntriesRoom);

// Export destinations: 36 entries of 334 bytes, a path text first.
inline constexpr std::size_t kExportEntrySize = 334;
inline constexpr std::size_t kExportPathWidth = 130;
// Our own placement of the entry's title (word-file items 56-59 for the first four entries);
// nothing in this program reads it.
inline constexpr std::size_t kExportTitleOffset = 130;
inline constexpr std::size_t kExportTitleWidth = 40;
inline constexpr std::array<int, 36> kExportRecords{
    69, 70, 71, 72,  73,  74,  75,  76,  77,  78,  79,  80,  82,  83,  84,  85,  86,  87,
    88, 89, 92, 100, 101, 106, 113, 115, 116, 117, 118, 120, 121, 122, 123, 125, 128, 131};
// Subdirectory of the data directory each export entry defaults to.
inline constexpr std::array<std::string_view, 36> kExportSubdirectories{
    "ASCII",   "SUMMARY",    "BINARY",   "PRESSURE", "DAILYMIN",     "HOST",
    "BILLING", "FLOWSURVEY", "ASCIIALL", "XLSALL",   "DailySummary", "DEFAULT",
    "DEFAULT", "DEFAULT",    "DEFAULT",  "DEFAULT",  "DEFAULT",      "DEFAULT",
    "DEFAULT", "DEFAULT",    "DEFAULT",  "DEFAULT",  "DEFAULT",      "DEFAULT",
    "DEFAULT", "DEFAULT",    "DEFAULT",  "DEFAULT",  "DEFAULT",      "DEFAULT",
    "DEFAULT", "DEFAULT",    "DEFAULT",  "DEFAULT",  "DEFAULT",      "DEFAULT"};
// Word-file items giving the titles of the first export entries.
inline constexpr int kFirstExportTitleItem = 56;
inline constexpr int kExportTitleItems = 4;

// The older 129-byte export records, each filling the first 129 bytes of its successor.
struct SharedStretch {
  int oldNumber;
  int newNumber;
  std::size_t offsetInNew;  // where the old record's payload starts in the new record
  std::size_t size;         // the old record's capacity
};
inline constexpr std::size_t kOldExportSize = 129;
inline constexpr std::array<SharedStretch, 12> kOldExportRecords{{
    {11, 69, 0, kOldExportSize},
    {12, 70, 0, kOldExportSize},
    {13, 71, 0, kOldExportSize},
    {14, 72, 0, kOldExportSize},
    {15, 73, 0, kOldExportSize},
    {16, 74, 0, kOldExportSize},
    {24, 75, 0, kOldExportSize},
    {25, 76, 0, kOldExportSize},
    {41, 77, 0, kOldExportSize},
    {45, 78, 0, kOldExportSize},
    {48, 79, 0, kOldExportSize},
    {60, 80, 0, kOldExportSize},
}};

// The older layout of records 36-38, read only when all three are missing.
inline constexpr int kChannelSetRecordA = 36;  // 3-byte entries
inline constexpr int kChannelSetRecordB = 37;  // 3-byte entries
inline constexpr int kChannelSetRecordC = 38;  // 42-byte entries
inline constexpr std::size_t kSmallEntrySize = 3;
inline constexpr std::size_t kLargeEntrySize = 42;
inline constexpr std::array<SharedStretch, 12> kOldChannelSetRecords{{
    {3, 36, 0, 3},
    {4, 36, 3, 3},
    {5, 36, 6, 3},
    {6, 36, 9, 3},
    {7, 38, 0, 42},
    {8, 38, 42, 42},
    {9, 38, 84, 42},
    {10, 38, 126, 42},
    {27, 37, 0, 3},
    {28, 37, 3, 3},
    {29, 37, 6, 3},
    {30, 37, 9, 3},
}};
inline constexpr std::size_t kRepairedLargeEntries = 4;
inline constexpr std::size_t kLargeEntryClearedOffset = 39;  // set to 0
inline constexpr std::size_t kLargeEntryFlagOffset = 40;     // made 0 or 1
inline constexpr std::size_t kLargeEntryOneOnlyOffset = 41;  // kept only when it is 1

// Records that, when missing, take a copy of another record: {missing, source}.
struct RecordCopy {
  int missing;
  int source;
};
inline constexpr std::array<RecordCopy, 8> kMissingRecordCopies{{
    {52, 1},
    {53, 2},
    {54, 46},
    {82, 69},
    {83, 70},
    {84, 72},
    {85, 77},
    {86, 70},
}};

// Record 109 missing: its two i32 come from bytes 452 and 454 of record 63.
inline constexpr int kRecord109 = 109;
inline constexpr int kRecord63 = 63;
inline constexpr std::size_t kRecord63FirstByte = 452;
inline constexpr std::size_t kRecord63SecondByte = 454;
// Record 111 missing: the data directory followed by "Maps".
inline constexpr int kMapsRecord = 111;
inline constexpr std::size_t kMapsWidth = 476;
inline constexpr std::string_view kMapsSubdirectory = "Maps";

// Records whose every byte defaults to one value, and the two-byte defaults.
inline constexpr int kAllOnesRecordA = 18;
inline constexpr int kAllOnesRecordB = 127;
inline constexpr int kRecord132 = 132;  // default 128

}  // namespace config_layout

// The configuration contents: one flat block, each record's stretch at its layout place.
// Text getters give at most width - 1 characters of their field, so a field without a NUL
// never reads into its neighbour; text setters cut to that length and end the text with a NUL.
// Every accessor stays inside the block: the offsets are those of the layout above.
class ConfigurationRecord {
 public:
  ConfigurationRecord() : bytes_(config_layout::kBlockSize, 0) {}

  std::span<std::uint8_t> Block() { return bytes_; }
  std::span<const std::uint8_t> Block() const { return bytes_; }
  // The stretch of a record; empty for a number without one.
  std::span<std::uint8_t> RecordBytes(int number) {
    return std::span<std::uint8_t>(bytes_).subspan(config_layout::RecordOffset(number),
                                                   config_layout::RecordCapacity(number));
  }
  std::span<const std::uint8_t> RecordBytes(int number) const {
    return std::span<const std::uint8_t>(bytes_).subspan(config_layout::RecordOffset(number),
                                                         config_layout::RecordCapacity(number));
  }

  // Fields this program interprets.
  std::uint8_t dateStyle() const {
    return At(config_layout::kGeneralRecord, config_layout::kDateStyleOffset);
  }
  std::string dataDirectory() const {
    return Text(config_layout::kGeneralRecord, config_layout::kDataDirectoryOffset,
                config_layout::kDataDirectoryWidth);
  }
  std::uint8_t volumeUnit() const {
    return At(config_layout::kGeneralRecord, config_layout::kVolumeUnitOffset);
  }
  std::uint8_t persianCalendar() const {
    return At(config_layout::kGeneralRecord, config_layout::kPersianCalendarOffset);
  }
  std::uint8_t siteByte60Default() const {
    return At(config_layout::kSiteDefaultsRecord, config_layout::kSiteByte60DefaultOffset);
  }
  std::uint8_t defaultLoggerType() const { return At(config_layout::kDefaultLoggerTypeRecord, 0); }
  std::string defaultSiteText() const {
    return Text(config_layout::kDefaultSiteTextRecord, 0, config_layout::kDefaultSiteTextWidth);
  }
  std::int32_t fixedDaylightOffset() const {
    return ReadI32LE(Pointer(config_layout::kFixedDaylightOffsetRecord, 0));
  }
  std::string logonPath() const {
    return Text(config_layout::kLogonPathRecord, 0, config_layout::kLogonPathWidth);
  }
  std::uint16_t dataFileFamilies() const {
    return ReadU16LE(Pointer(config_layout::kDataFileFamiliesRecord, 0));
  }
  std::int8_t timeOffsetCode() const {
    return ReadI8(Pointer(config_layout::kTimeOffsetRecord, 0));
  }
  std::array<std::uint8_t, 2> defaultLetters() const {
    return {At(config_layout::kDefaultLettersRecord, 0),
            At(config_layout::kDefaultLettersRecord, 1)};
  }
  std::uint8_t shortSplash() const {
    return At(config_layout::kSplashRecord, config_layout::kShortSplashOffset);
  }
  bool redirectOn() const {
    return At(config_layout::kRedirectRecord, config_layout::kRedirectFlagOffset) == 1;
  }
  std::string redirectName() const {
    return Text(config_layout::kRedirectRecord, config_layout::kRedirectNameOffset,
                config_layout::kRedirectNameWidth);
  }
  std::string redirectFolder() const {
    return Text(config_layout::kRedirectRecord, config_layout::kRedirectFolderOffset,
                config_layout::kRedirectFolderWidth);
  }
  std::string redirectDataCopy() const {
    return Text(config_layout::kRedirectRecord, config_layout::kRedirectDataCopyOffset,
                config_layout::kRedirectDataCopyWidth);
  }
  std::string redirectSuffix() const {
    return Text(config_layout::kRedirectRecord, config_layout::kRedirectSuffixOffset,
                config_layout::kRedirectSuffixWidth);
  }
  std::uint8_t daylightTableOn() const { return At(config_layout::kDaylightSwitchRecord, 0); }
  std::string systemFilesDirectory() const {
    return Text(config_layout::kSystemFilesRecord, 0, config_layout::kSystemFilesWidth);
  }
  // Entry k (below kDaylightEntriesRoom) of the daylight table, each field widened from 16 bits.
  DaylightEntry daylightEntry(std::size_t k) const {
    if (k >= config_layout::kDaylightEntriesRoom) return {};
    const std::uint8_t* p =
        Pointer(config_layout::kDaylightTableRecord, k * config_layout::kDaylightEntrySize);
    return DaylightEntry{ReadI16LE(p + config_layout::kDaylightDayOffset),
                         ReadI16LE(p + config_layout::kDaylightMonthOffset),
                         ReadI16LE(p + config_layout::kDaylightYearOffset),
                         ReadI16LE(p + config_layout::kDaylightShiftOffset)};
  }
  // Path of export entry i (0..35).
  std::string exportPath(std::size_t i) const {
    return Text(config_layout::kExportRecords[i], 0, config_layout::kExportPathWidth);
  }
  std::string mapsDirectory() const {
    return Text(config_layout::kMapsRecord, 0, config_layout::kMapsWidth);
  }

  void SetDateStyle(std::uint8_t style) {
    Set(config_layout::kGeneralRecord, config_layout::kDateStyleOffset, style);
  }
  void SetDataDirectory(std::string_view text) {
    SetText(config_layout::kGeneralRecord, config_layout::kDataDirectoryOffset,
            config_layout::kDataDirectoryWidth, text);
  }
  void SetVolumeUnit(std::uint8_t unit) {
    Set(config_layout::kGeneralRecord, config_layout::kVolumeUnitOffset, unit);
  }
  void SetPersianCalendar(std::uint8_t flag) {
    Set(config_layout::kGeneralRecord, config_layout::kPersianCalendarOffset, flag);
  }
  void SetSiteByte60Default(std::uint8_t value) {
    Set(config_layout::kSiteDefaultsRecord, config_layout::kSiteByte60DefaultOffset, value);
  }
  void SetDefaultLoggerType(std::uint8_t type) {
    Set(config_layout::kDefaultLoggerTypeRecord, 0, type);
  }
  void SetDefaultSiteText(std::string_view text) {
    SetText(config_layout::kDefaultSiteTextRecord, 0, config_layout::kDefaultSiteTextWidth, text);
  }
  void SetFixedDaylightOffset(std::int32_t seconds) {
    WriteI32LE(Pointer(config_layout::kFixedDaylightOffsetRecord, 0), seconds);
  }
  void SetLogonPath(std::string_view text) {
    SetText(config_layout::kLogonPathRecord, 0, config_layout::kLogonPathWidth, text);
  }
  void SetDataFileFamilies(std::uint16_t families) {
    WriteU16LE(Pointer(config_layout::kDataFileFamiliesRecord, 0), families);
  }
  void SetTimeOffsetCode(std::int8_t code) {
    Set(config_layout::kTimeOffsetRecord, 0, static_cast<std::uint8_t>(code));
  }
  void SetDefaultLetters(std::uint8_t first, std::uint8_t second) {
    Set(config_layout::kDefaultLettersRecord, 0, first);
    Set(config_layout::kDefaultLettersRecord, 1, second);
  }
  void SetShortSplash(std::uint8_t value) {
    Set(config_layout::kSplashRecord, config_layout::kShortSplashOffset, value);
  }
  void SetRedirect(bool on, std::string_view name, std::string_view folder,
                   std::string_view suffix) {
    using namespace config_layout;
    Set(kRedirectRecord, kRedirectFlagOffset, on ? 1 : 0);
    SetText(kRedirectRecord, kRedirectNameOffset, kRedirectNameWidth, name);
    SetText(kRedirectRecord, kRedirectFolderOffset, kRedirectFolderWidth, folder);
    SetText(kRedirectRecord, kRedirectSuffixOffset, kRedirectSuffixWidth, suffix);
  }
  void SetRedirectDataCopy(std::string_view text) {
    SetText(config_layout::kRedirectRecord, config_layout::kRedirectDataCopyOffset,
            config_layout::kRedirectDataCopyWidth, text);
  }
  void SetDaylightTableOn(std::uint8_t on) { Set(config_layout::kDaylightSwitchRecord, 0, on); }
  void SetSystemFilesDirectory(std::string_view text) {
    SetText(config_layout::kSystemFilesRecord, 0, config_layout::kSystemFilesWidth, text);
  }
  // Stores the four fields of entry k, each cut to 16 bits; the entry's other bytes stay.
  void SetDaylightEntry(std::size_t k, const DaylightEntry& entry) {
    using namespace config_layout;
    if (k >= kDaylightEntriesRoom) return;
    std::uint8_t* p = Pointer(kDaylightTableRecord, k * kDaylightEntrySize);
    WriteI16LE(p + kDaylightDayOffset, static_cast<std::int16_t>(entry.day));
    WriteI16LE(p + kDaylightMonthOffset, static_cast<std::int16_t>(entry.month));
    WriteI16LE(p + kDaylightYearOffset, static_cast<std::int16_t>(entry.year));
    WriteI16LE(p + kDaylightShiftOffset, static_cast<std::int16_t>(entry.shiftMinutes));
  }
  void SetExportPath(std::size_t i, std::string_view text) {
    SetText(config_layout::kExportRecords[i], 0, config_layout::kExportPathWidth, text);
  }
  void SetMapsDirectory(std::string_view text) {
    SetText(config_layout::kMapsRecord, 0, config_layout::kMapsWidth, text);
  }

  bool operator==(const ConfigurationRecord&) const = default;

 private:
  std::uint8_t* Pointer(int number, std::size_t offset) {
    return bytes_.data() + config_layout::RecordOffset(number) + offset;
  }
  const std::uint8_t* Pointer(int number, std::size_t offset) const {
    return bytes_.data() + config_layout::RecordOffset(number) + offset;
  }
  std::uint8_t At(int number, std::size_t offset) const { return *Pointer(number, offset); }
  void Set(int number, std::size_t offset, std::uint8_t value) { *Pointer(number, offset) = value; }
  std::string Text(int number, std::size_t offset, std::size_t width) const {
    return ReadFixedText(Pointer(number, offset), width - 1);
  }
  // As the suite's own programs copy a text into its field: the characters and a NUL, the
  // bytes after the NUL left as they were. A longer text is cut to the field, which keeps the
  // program running where refusing would leave it without the setting.
  void SetText(int number, std::size_t offset, std::size_t width, std::string_view text) {
    const std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::uint8_t* p = Pointer(number, offset);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(text[i]);
    p[n] = 0;
  }

  std::vector<std::uint8_t> bytes_;
};

// The defaults that do not depend on the installation: every record not named here, and the
// directories, texts and daylight table, are the caller's to fill.
inline void StoreFixedDefaults(ConfigurationRecord& record) {
  using namespace config_layout;
  auto fill = [&record](int number, std::uint8_t value) {
    for (std::uint8_t& b : record.RecordBytes(number)) b = value;
  };
  auto pair = [&record](int number, std::uint8_t first, std::uint8_t second) {
    record.RecordBytes(number)[0] = first;
    record.RecordBytes(number)[1] = second;
  };
  record.SetVolumeUnit(0);
  record.SetPersianCalendar(0);
  pair(kSiteDefaultsRecord, 0, 4);
  pair(2, 1, 0);
  pair(46, 2, 3);
  fill(kAllOnesRecordA, 1);
  fill(kAllOnesRecordB, 1);
  record.SetDefaultLoggerType(56);
  record.SetFixedDaylightOffset(0);
  record.SetLogonPath("");
  record.SetDataFileFamilies(1);
  fill(kTimeOffsetRecord, 0);
  record.SetDefaultLetters('A', 'W');
  pair(kSplashRecord, 1, 0);
  fill(kRedirectRecord, 0);
  std::span<std::uint8_t> redirect = record.RecordBytes(kRedirectRecord);
  for (std::size_t i = 0; i < kRedirectOnesCount; ++i) redirect[kRedirectOnesOffset + i] = 1;
  WriteI32LE(redirect.data() + kRedirectCountOffset, 21);
  record.SetDaylightTableOn(0);
  record.RecordBytes(kRecord132)[0] = 128;
}

}  // namespace tallorex
