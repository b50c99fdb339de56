// Logger and zone records of every database version the suite has written: their sizes and
// layouts, the chain of steps that brings an older logger record up to the current layout, the
// default logger record and the normalisation of a current record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/coding.h"
#include "core/base/result.h"

namespace tallorex {

class DatabaseImage;
class IndexedDatabase;
class WordFile;

// Fields of the logger record of the current layout beyond those the site list reads.
namespace logger_layout {
inline constexpr std::size_t kRecordSize = 12476;
inline constexpr std::size_t kLoggerType = 0;  // u8
inline constexpr std::size_t kName = 1;        // 7 characters
inline constexpr std::size_t kNameWidth = 7;
inline constexpr std::size_t kModeIndex = 60;     // u8: mode index 0..9 of the logger type
inline constexpr std::size_t kModeSelector = 61;  // s8: measurement kind the mode must serve
inline constexpr std::size_t kValue62 = 62;       // s32: first property count
inline constexpr std::size_t kValue66 = 66;       // s32
inline constexpr std::size_t kValue70 = 70;       // f32 (s32 up to version 220)
inline constexpr std::size_t kValue74 = 74;       // f32, new in version 230
inline constexpr std::size_t kSiteText = 78;      // text, at 74 up to version 220
inline constexpr std::size_t kSiteTextWidth = 31;
inline constexpr std::size_t kModeFlag = 109;           // u8, at 105 up to version 220
inline constexpr std::size_t kConversionRecords = 348;  // 16 x 90 bytes
inline constexpr std::size_t kChannelBlocks = 1788;     // 16 x 32 bytes: name text, then kind
inline constexpr std::size_t kChannelBlockSize = 32;
inline constexpr std::size_t kChannelNameWidth = 30;
inline constexpr std::size_t kChannelKindInBlock = 30;  // s16
inline constexpr std::size_t kSiteFigures = 5832;       // 24 bytes: counts, volumes, reference
inline constexpr std::size_t kSiteFiguresSize = 24;
inline constexpr std::size_t kNightWindowStart = 5856;  // s32 seconds after midnight
inline constexpr std::size_t kNightWindowEnd = 5860;    // s32
inline constexpr std::size_t kTrailerBlocks = 10340;    // 16 x 41 bytes
inline constexpr std::size_t kTrailerBlockSize = 41;
inline constexpr std::size_t kTrailerBlockFlag = 40;  // u8, always cleared on reading
inline constexpr std::size_t kCountA = 11578;         // s16, at least 1
inline constexpr std::size_t kCountB = 11580;         // s16, at least 1
inline constexpr std::size_t kLetters = 12322;        // two characters from the configuration
inline constexpr std::size_t kUnitScale = 12460;      // f32, above 0
inline constexpr std::size_t kMarks = 12470;          // the characters '0' and '1'
inline constexpr int kChannelCount = 16;
}  // namespace logger_layout

// Fields of the zone record: two texts, moved apart in version 220.
namespace zone_layout {
inline constexpr std::size_t kRecordSize = 49;
inline constexpr std::size_t kOldRecordSize = 46;
inline constexpr std::size_t kKey = 0;
inline constexpr std::size_t kOldKeyWidth = 5;
inline constexpr std::size_t kKeyWidth = 8;
inline constexpr std::size_t kOldText = 5;
inline constexpr std::size_t kOldTextWidth = 41;
inline constexpr std::size_t kText = 8;
inline constexpr std::size_t kTextWidth = 41;
}  // namespace zone_layout

inline constexpr int kCurrentRecordVersion = 310;

// Sizes and channel layout of one database version (version code = version x 100).
struct RecordVersion {
  int code;
  std::size_t loggerSize;
  std::size_t zoneSize;
  int channelCount;
  std::size_t conversionRecords;  // of channel 0; 90 bytes a channel
  std::size_t channelBlocks;      // of channel 0; 32 bytes a channel; 0 = the layout has none
};

inline constexpr std::array<RecordVersion, 10> kRecordVersions{{
    {100, 844, 46, 7, 214, 0},
    {120, 1810, 46, 10, 210, 1110},
    {200, 1820, 46, 10, 210, 1110},
    {210, 1840, 46, 10, 240, 1140},
    {220, 3180, 49, 10, 240, 1140},
    {230, 6144, 49, 10, 244, 1144},
    {240, 6536, 49, 10, 276, 1176},
    {250, 6946, 49, 10, 276, 1176},
    {300, 10996, 49, 16, 348, 1788},
    {kCurrentRecordVersion, logger_layout::kRecordSize, zone_layout::kRecordSize, 16, 348, 1788},
}};

// The version of that code, or nullptr for a code no release wrote.
const RecordVersion* FindRecordVersion(int versionCode);
// Record sizes of a version; a code outside the table reads with the current sizes.
std::size_t LoggerRecordSize(int versionCode);
std::size_t ZoneRecordSize(int versionCode);

// One run of bytes a step carries unchanged: `count` runs of `length` bytes, the k-th from
// from + k x fromStride to to + k x toStride.
struct ByteMove {
  std::size_t from;
  std::size_t to;
  std::size_t length;
  std::size_t count = 1;
  std::size_t fromStride = 0;
  std::size_t toStride = 0;
};

// What a step does besides its moves.
enum StepExtra : unsigned {
  kNoExtra = 0,
  kSiteTextToNul = 1u << 0,       // the text at 74 up to its NUL, bounded by its field
  kDeriveChannelKinds = 1u << 1,  // channel kinds from the conversion kinds
  kValue70ToFloat = 1u << 2,      // the integer at 70 becomes a float of the same value
  kClearSpanSpare = 1u << 3,      // byte 16 of moved conversions of kinds 3 and 4 cleared
  kModeFlagRepair = 1u << 4,      // byte 109 folded into byte 61
};

struct UpgradeStep {
  int from;
  int to;
  std::span<const ByteMove> moves;
  unsigned extras;
};

// The chain from version 100 to the current version, in order.
std::span<const UpgradeStep> UpgradeSteps();

// Runs one step from a buffer of its source version into one of its target version (the target
// pre-filled with that version's defaults). False, with nothing written, when a buffer is not
// of its version's size.
bool RunUpgradeStep(const UpgradeStep& step, ByteSpan source, std::span<std::uint8_t> target);

// What the default logger record takes from the suite configuration and the word files.
struct LoggerRecordDefaults {
  std::uint8_t defaultLoggerType = 56;    // configuration record 19
  std::uint8_t modeDefault = 4;           // configuration record 1, byte 1
  std::string defaultSiteText;            // configuration record 22, at most 19 characters
  std::array<char, 2> letters{'A', 'W'};  // configuration record 65
  int volumeUnit = 0;                     // 0 litres, 1 US gallons, 2 imperial gallons
  std::string startDirectory;             // where "defloctn.cfg" lies; empty = current directory
  std::string channel0Name;               // word item 60
  std::string otherChannelName;           // word item 61
};

inline constexpr const char* kDefaultLocationFile = "defloctn.cfg";
inline constexpr std::uint8_t kDefaultLocationTag = 'p';
inline constexpr std::uint8_t kDefaultLocationNumber = 0;
inline constexpr int kChannel0NameItem = 60;
inline constexpr int kOtherChannelNameItem = 61;

// Takes the two channel names from word items 60 and 61.
void SetChannelNames(LoggerRecordDefaults& defaults, const WordFile& words);

// The built-in default logger record (12476 bytes).
Bytes BuiltInLoggerRecord(const LoggerRecordDefaults& defaults);
// The built-in record overlaid by record 'p'/0 of "defloctn.cfg" in the start directory; a
// missing or unreadable file, or a record longer than the logger record, leaves the built-in
// values, and a shorter record overlays only its own length.
Bytes DefaultLoggerRecord(const LoggerRecordDefaults& defaults);

// Makes the fields of a current record valid: the trailer flags, the unit scale (4.0 for volume
// units 1 and 2, else 100.0, when it is 0 or less), the channel-0 conversion, the mode index
// against the logger type's masks, the two counts and the two marks. False, with nothing
// changed, when the record is shorter than the current layout.
bool NormaliseLoggerRecord(std::span<std::uint8_t> record, int volumeUnit);

// Brings `oldRecord` of `versionCode` up to the current layout in `destination` (resized to
// 12476 bytes). A current-version code leaves the destination alone; a code no release wrote
// gives `defaultRecord` as it is. A record shorter than its version's size reads as if its
// missing bytes held that version's defaults; bytes beyond that size are not looked at.
void UpgradeLoggerRecord(ByteSpan oldRecord, int versionCode, Bytes& destination,
                         ByteSpan defaultRecord, int volumeUnit);
// The same with DefaultLoggerRecord(defaults) as the default record.
void UpgradeLoggerRecord(ByteSpan oldRecord, int versionCode, Bytes& destination,
                         const LoggerRecordDefaults& defaults);

// Reads the site's logger record into `record` (resized to 12476 bytes; bytes the stored
// record does not deliver keep what the caller put there) in the current layout, converting an
// older one. 0 delivered, -1 not found or unreadable. FileError on an I/O error of an open file.
int ReadLoggerRecord(const IndexedDatabase& database, std::string_view siteName, Bytes& record,
                     const LoggerRecordDefaults& defaults);
// The same on a database image taken for a report.
int ReadLoggerRecord(const DatabaseImage& database, std::string_view siteName, Bytes& record,
                     const LoggerRecordDefaults& defaults);

// Whether the site's logger record reads as ReadLoggerRecord reads it: done, or the failure (a
// record not found, or the cause of an I/O error). What turns a readable record of any layout
// into the current one cannot fail, so the defaults it would take are not needed.
Status CheckLoggerRecord(const IndexedDatabase& database, std::string_view siteName);
Status CheckLoggerRecord(const DatabaseImage& database, std::string_view siteName);

// Reads a zone record into `record` (resized to 49 bytes) in the current layout; of an older
// record only its two texts are written, the caller's other bytes stay. 0 or -1.
int ReadZoneRecord(const IndexedDatabase& database, std::string_view name, Bytes& record);

}  // namespace tallorex
