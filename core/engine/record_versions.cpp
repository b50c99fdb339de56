// Reading logger and zone records of any stored version, the upgrade chain of logger records,
// the default logger record and the normalisation of a current record.
#include "core/engine/record_versions.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/datastore/conversion_record.h"
#include "core/engine/logger_types.h"
#include "core/engine/sample_conversion.h"

namespace tallorex {

namespace {

namespace ll = logger_layout;
namespace cl = conversion_layout;

// The old layouts keep the site text at 74, its field ending before the flag at 105.
constexpr std::size_t kOldSiteText = 74;
constexpr std::size_t kOldSiteTextWidth = 31;

constexpr ByteMove k100To120[] = {
    {0, 0, 74},                 // the fields every version keeps
    {105, 105, 1},              // the mode flag
    {214, 210, 90, 7, 90, 90},  // conversion records
};
constexpr ByteMove k120To200[] = {{0, 0, 1810}};
constexpr ByteMove k200To210[] = {
    {0, 0, 210},
    {210, 240, 90, 10, 90, 90},    // conversion records
    {1110, 1140, 32, 10, 32, 32},  // channel blocks
};
constexpr ByteMove k210To220[] = {{0, 0, 1840}};
constexpr ByteMove k220To230[] = {
    {0, 0, 70},      // the fields every version keeps, up to the value at 70
    {74, 78, 3106},  // everything after that value moves up by 4
};
constexpr ByteMove k230To240[] = {
    {0, 0, 244},
    {244, 276, 90, 10, 90, 90},    // conversion records
    {1144, 1176, 32, 10, 32, 32},  // channel blocks
    {1464, 1496, 38, 10, 38, 38},
    {1844, 1876, 130, 10, 130, 166},  // the blocks grow to 166 bytes
    {3184, 3576, 296, 10, 296, 296},
    {3144, 3536, 20},
    {3164, 3556, 20},
};
constexpr ByteMove k240To250[] = {{0, 0, 6536}};
// The ten 296-byte blocks of version 250 begin at 3576, so the run 3536-3871 carries the first
// of them and the strided row the other nine; a tenth stride would take the 41-byte blocks of
// channels 0-7 into the block of channel 10, which keeps its default instead.
constexpr ByteMove k250To300[] = {
    {0, 0, 111},
    {112, 112, 52},
    {164, 188, 4, 10, 4, 4},
    {204, 252, 1, 10, 1, 1},
    {214, 268, 1, 10, 1, 1},
    {224, 284, 1, 10, 1, 1},
    {234, 300, 1, 10, 1, 1},
    {244, 316, 31},
    {276, 348, 90, 10, 90, 90},    // conversion records
    {1176, 1788, 32, 10, 32, 32},  // channel blocks
    {1496, 2300, 38, 10, 38, 38},
    {1876, 2908, 166, 10, 166, 166},
    {3536, 5564, 336},
    {3872, 5900, 296, 9, 296, 296},
    {6536, 10340, 41, 10, 41, 41},
};
constexpr ByteMove k300To310[] = {{0, 0, 10996}};

constexpr UpgradeStep kSteps[] = {
    {100, 120, k100To120, kSiteTextToNul | kDeriveChannelKinds},
    {120, 200, k120To200, kNoExtra},
    {200, 210, k200To210, kNoExtra},
    {210, 220, k210To220, kNoExtra},
    {220, 230, k220To230, kValue70ToFloat | kClearSpanSpare},
    {230, 240, k230To240, kModeFlagRepair},
    {240, 250, k240To250, kNoExtra},
    {250, 300, k250To300, kNoExtra},
    {300, 310, k300To310, kNoExtra},
};

constexpr const RecordVersion* VersionOf(int code) {
  for (const RecordVersion& v : kRecordVersions)
    if (v.code == code) return &v;
  return nullptr;
}

constexpr bool MoveFits(const ByteMove& m, std::size_t fromSize, std::size_t toSize) {
  if (m.count == 0) return true;
  const std::size_t last = m.count - 1;
  return m.from + last * m.fromStride + m.length <= fromSize &&
         m.to + last * m.toStride + m.length <= toSize;
}

// Each step links neighbouring versions of the table and every move stays inside both
// layouts, so the copies below need no run-time range checks beyond the buffer sizes.
constexpr bool StepsAreSound() {
  if (std::size(kSteps) + 1 != kRecordVersions.size()) return false;
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const UpgradeStep& s = kSteps[i];
    if (s.from != kRecordVersions[i].code || s.to != kRecordVersions[i + 1].code) return false;
    for (const ByteMove& m : s.moves)
      if (!MoveFits(m, kRecordVersions[i].loggerSize, kRecordVersions[i + 1].loggerSize))
        return false;
  }
  return true;
}
static_assert(StepsAreSound());

void CopyMoves(std::span<const ByteMove> moves, ByteSpan from, std::span<std::uint8_t> to,
               bool backwards) {
  for (const ByteMove& m : moves) {
    for (std::size_t k = 0; k < m.count; ++k) {
      std::size_t a = m.from + k * m.fromStride;
      std::size_t b = m.to + k * m.toStride;
      if (backwards) std::swap(a, b);
      if (a + m.length > from.size() || b + m.length > to.size()) continue;
      std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(a), m.length,
                  to.begin() + static_cast<std::ptrdiff_t>(b));
    }
  }
}

// A stored float as the integer the older layouts keep there; values no 32-bit integer holds
// become 0 rather than an undefined conversion.
std::int32_t FloatToStoredInteger(float v) {
  if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return 0;
  return static_cast<std::int32_t>(v);
}

// The defaults of `step.from`'s layout taken from those of `step.to`: every byte the step
// carries forward is carried back, the rest stays zero.
void DeriveOlderDefaults(const UpgradeStep& step, ByteSpan newer, std::span<std::uint8_t> older) {
  CopyMoves(step.moves, newer, older, true);
  if (step.extras & kSiteTextToNul)
    std::copy_n(newer.begin() + kOldSiteText, kOldSiteTextWidth, older.begin() + kOldSiteText);
  if (step.extras & kValue70ToFloat)
    WriteI32LE(&older[ll::kValue70], FloatToStoredInteger(ReadF32LE(&newer[ll::kValue70])));
}

std::size_t VersionIndex(int code) {
  for (std::size_t i = 0; i < kRecordVersions.size(); ++i)
    if (kRecordVersions[i].code == code) return i;
  return kRecordVersions.size();
}

void WriteChannel(std::span<std::uint8_t> record, int channel, std::int16_t kind,
                  const std::string& name, const ConversionRecord& conversion) {
  const auto c = static_cast<std::size_t>(channel);
  conversion.WriteTo(record, ll::kConversionRecords + cl::kRecordSize * c);
  std::uint8_t* block = &record[ll::kChannelBlocks + ll::kChannelBlockSize * c];
  WriteFixedText(block, ll::kChannelNameWidth, name);
  WriteI16LE(block + ll::kChannelKindInBlock, kind);
}

std::uint16_t RequiredModeBit(std::int8_t selector, std::uint8_t modeFlag) {
  switch (selector) {
    case 0:
      return modeFlag != 0 ? 8 : 2;
    case 1:
      return 1;
    case 2:
      return 4;
    case 3:
      return 16;
    case 4:
      return 32;
    case 5:
      return 64;
    case 6:
      return 128;
    case 7:
      return 256;
    default:
      return 1;
  }
}

void CheckModeIndex(std::span<std::uint8_t> record) {
  const LoggerTypeRecord& type = LoggerTypeOrFallback(record[ll::kLoggerType]);
  const std::uint16_t m =
      RequiredModeBit(ReadI8(&record[ll::kModeSelector]), record[ll::kModeFlag]);
  const std::uint8_t mode = record[ll::kModeIndex];
  if (mode < logger_type_layout::kModeCount && (type.modeMasks[mode] & m) == m) return;
  for (std::size_t i = logger_type_layout::kModeCount; i-- > 0;) {
    if ((type.choiceMasks[i] & m) == m) {
      record[ll::kModeIndex] = static_cast<std::uint8_t>(i);
      return;
    }
  }
}

// Copies the text of a field of `fromWidth` bytes into one of `toWidth` bytes with its NUL when
// there is room; the destination's bytes after it are left alone.
void CopyText(const std::uint8_t* from, std::size_t fromWidth, std::uint8_t* to,
              std::size_t toWidth) {
  std::size_t n = 0;
  while (n < fromWidth && from[n] != 0) ++n;
  n = std::min(n, toWidth);
  std::copy_n(from, n, to);
  if (n < toWidth) to[n] = 0;
}

void Overlay(ByteSpan delivered, Bytes& record) {
  std::copy_n(delivered.begin(), std::min(delivered.size(), record.size()), record.begin());
}

}  // namespace

const RecordVersion* FindRecordVersion(int versionCode) {
  return VersionOf(versionCode);
}

std::size_t LoggerRecordSize(int versionCode) {
  const RecordVersion* v = VersionOf(versionCode);
  return v ? v->loggerSize : ll::kRecordSize;
}

std::size_t ZoneRecordSize(int versionCode) {
  const RecordVersion* v = VersionOf(versionCode);
  return v ? v->zoneSize : zone_layout::kRecordSize;
}

std::span<const UpgradeStep> UpgradeSteps() {
  return kSteps;
}

bool RunUpgradeStep(const UpgradeStep& step, ByteSpan source, std::span<std::uint8_t> target) {
  const RecordVersion* from = VersionOf(step.from);
  const RecordVersion* to = VersionOf(step.to);
  if (!from || !to || source.size() != from->loggerSize || target.size() != to->loggerSize)
    return false;
  CopyMoves(step.moves, source, target, false);
  if (step.extras & kSiteTextToNul) {
    for (std::size_t i = 0; i < kOldSiteTextWidth; ++i) {
      target[kOldSiteText + i] = source[kOldSiteText + i];
      if (source[kOldSiteText + i] == 0) break;
    }
  }
  if (step.extras & kDeriveChannelKinds) {
    for (int i = 0; i < from->channelCount; ++i) {
      const auto c = static_cast<std::size_t>(i);
      const int kind = ReadI8(&source[from->conversionRecords + cl::kRecordSize * c + cl::kKind]);
      const bool lastReading = kind == conversion_kind::kScaled ||
                               kind == conversion_kind::kCurrentLoop ||
                               kind == conversion_kind::kVoltageRange;
      WriteI16LE(&target[to->channelBlocks + ll::kChannelBlockSize * c + ll::kChannelKindInBlock],
                 lastReading ? 1 : 2);
    }
  }
  if (step.extras & kValue70ToFloat)
    WriteF32LE(&target[ll::kValue70], static_cast<float>(ReadI32LE(&source[ll::kValue70])));
  if (step.extras & kClearSpanSpare) {
    for (int i = 0; i < to->channelCount; ++i) {
      std::uint8_t* r =
          &target[to->conversionRecords + cl::kRecordSize * static_cast<std::size_t>(i)];
      const int kind = ReadI8(r + cl::kKind);
      if (kind == conversion_kind::kCurrentLoop || kind == conversion_kind::kVoltageRange)
        r[cl::kSpanSpare] = 0;
    }
  }
  if (step.extras & kModeFlagRepair) {
    if (source[ll::kModeFlag] == 1 && source[ll::kModeSelector] == 0) target[ll::kModeSelector] = 2;
    target[ll::kModeFlag] = 0;
  }
  return true;
}

void SetChannelNames(LoggerRecordDefaults& defaults, const WordFile& words) {
  defaults.channel0Name = words.GetItem(kChannel0NameItem);
  defaults.otherChannelName = words.GetItem(kOtherChannelNameItem);
}

Bytes BuiltInLoggerRecord(const LoggerRecordDefaults& defaults) {
  Bytes r(ll::kRecordSize, 0);
  r[ll::kLoggerType] = defaults.defaultLoggerType;
  std::fill_n(r.begin() + ll::kName, ll::kNameWidth, static_cast<std::uint8_t>(' '));
  r[ll::kModeIndex] = defaults.modeDefault;
  WriteI32LE(&r[ll::kValue62], 1);
  WriteI32LE(&r[ll::kValue66], 1);
  WriteF32LE(&r[ll::kValue70], 0.0f);
  WriteF32LE(&r[ll::kValue74], 1.0f);
  WriteFixedText(&r[ll::kSiteText], ll::kSiteTextWidth, defaults.defaultSiteText);
  WriteI32LE(&r[ll::kNightWindowStart], 7200);
  WriteI32LE(&r[ll::kNightWindowEnd], 10800);
  WriteI16LE(&r[ll::kCountA], 1);
  WriteI16LE(&r[ll::kCountB], 1);
  r[ll::kLetters] = static_cast<std::uint8_t>(defaults.letters[0]);
  r[ll::kLetters + 1] = static_cast<std::uint8_t>(defaults.letters[1]);
  WriteF32LE(&r[ll::kUnitScale], 100.0f);
  r[ll::kMarks] = '0';
  r[ll::kMarks + 1] = '1';
  WriteChannel(r, 0, 1, defaults.channel0Name, DefaultConversion(conversion_kind::kScaled));
  const ConversionRecord other = DefaultConversion(conversion_kind::kLinear);
  for (int i = 1; i < ll::kChannelCount; ++i)
    WriteChannel(r, i, 2, defaults.otherChannelName, other);
  return r;
}

Bytes DefaultLoggerRecord(const LoggerRecordDefaults& defaults) {
  Bytes r = BuiltInLoggerRecord(defaults);
  const std::string path =
      defaults.startDirectory.empty()
          ? std::string(kDefaultLocationFile)
          : (std::filesystem::path(defaults.startDirectory) / kDefaultLocationFile).string();
  RecordDescriptor overlay(kDefaultLocationTag, kDefaultLocationNumber, std::span(r));
  try {
    TaggedRecordFile::ReadRecords(path, std::span(&overlay, 1));
  } catch (const FileError&) {
    // An unreadable file leaves the built-in values; the read fails before it copies anything.
  }
  return r;
}

bool NormaliseLoggerRecord(std::span<std::uint8_t> record, int volumeUnit) {
  if (record.size() < ll::kRecordSize) return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(ll::kChannelCount); ++i)
    record[ll::kTrailerBlocks + ll::kTrailerBlockSize * i + ll::kTrailerBlockFlag] = 0;
  if (ReadF32LE(&record[ll::kUnitScale]) <= 0.0f)
    WriteF32LE(&record[ll::kUnitScale], volumeUnit == 1 || volumeUnit == 2 ? 4.0f : 100.0f);
  if (auto conversion = ConversionRecord::Parse(record, ll::kConversionRecords)) {
    NormaliseConversion(*conversion);
    conversion->WriteTo(record, ll::kConversionRecords);
  }
  CheckModeIndex(record);
  for (std::size_t at : {ll::kCountA, ll::kCountB})
    if (ReadI16LE(&record[at]) <= 0) WriteI16LE(&record[at], 1);
  if (record[ll::kMarks] == 0) record[ll::kMarks] = '0';
  if (record[ll::kMarks + 1] == 0) record[ll::kMarks + 1] = '1';
  return true;
}

void UpgradeLoggerRecord(ByteSpan oldRecord, int versionCode, Bytes& destination,
                         ByteSpan defaultRecord, int volumeUnit) {
  if (versionCode == kCurrentRecordVersion) return;
  destination.assign(ll::kRecordSize, 0);
  Overlay(defaultRecord, destination);
  const std::size_t start = VersionIndex(versionCode);
  const std::size_t current = kRecordVersions.size() - 1;
  if (start >= current) return;

  // Buffers of the versions from the record's own up to the one before the current, each
  // holding its version's defaults: those of the current default record carried back.
  std::array<Bytes, kRecordVersions.size() - 1> buffers;
  for (std::size_t i = current; i-- > start;) {
    buffers[i].assign(kRecordVersions[i].loggerSize, 0);
    ByteSpan newer = i + 1 == current ? ByteSpan(destination) : ByteSpan(buffers[i + 1]);
    DeriveOlderDefaults(kSteps[i], newer, buffers[i]);
  }
  Bytes& own = buffers[start];
  std::copy_n(oldRecord.begin(), std::min(oldRecord.size(), own.size()), own.begin());
  for (std::size_t i = start; i < current; ++i) {
    std::span<std::uint8_t> target = i + 1 == current ? std::span<std::uint8_t>(destination)
                                                      : std::span<std::uint8_t>(buffers[i + 1]);
    RunUpgradeStep(kSteps[i], buffers[i], target);
  }
  NormaliseLoggerRecord(destination, volumeUnit);
}

void UpgradeLoggerRecord(ByteSpan oldRecord, int versionCode, Bytes& destination,
                         const LoggerRecordDefaults& defaults) {
  if (versionCode == kCurrentRecordVersion) return;
  const Bytes defaultRecord = DefaultLoggerRecord(defaults);
  UpgradeLoggerRecord(oldRecord, versionCode, destination, defaultRecord, defaults.volumeUnit);
}

namespace {

// How a site's stored logger record read: 0 when it reads, and whether it is of the current
// layout (else of `stored`'s).
struct StoredRead {
  int result = -1;
  bool current = true;
  int stored = kCurrentRecordVersion;
};

// Reads a site's stored record by the layout its database's version gives it:
// `readCurrent(stored, current)` reads it as the current layout (0 when it reads) and reports
// the stored and the current version code; `readOld(size)` reads it at an older layout's size.
template <typename ReadCurrent, typename ReadOld>
StoredRead ReadByVersion(ReadCurrent readCurrent, ReadOld readOld) {
  StoredRead read;
  // An unreadable header leaves both codes alone: it then counts as current and reads as -1.
  int current = kCurrentRecordVersion;
  read.result = readCurrent(read.stored, current);
  read.current = read.stored == current;
  if (!read.current) read.result = readOld(LoggerRecordSize(read.stored)) != 0 ? -1 : 0;
  return read;
}

// A site's stored logger record as the database delivers it, with its bytes.
struct StoredLoggerRecord : StoredRead {
  Bytes delivered;
};

template <typename Database>
StoredLoggerRecord ReadStoredLoggerRecord(const Database& database, std::string_view siteName) {
  StoredLoggerRecord read;
  static_cast<StoredRead&>(read) = ReadByVersion(
      [&](int& stored, int& current) {
        return database.ReadCurrentRecord(siteName, ll::kRecordSize, read.delivered, stored,
                                          current);
      },
      [&](std::size_t size) { return database.ReadRecord(siteName, size, read.delivered); });
  return read;
}

// One reading for the disk database and its image.
template <typename Database>
int ReadLoggerRecordFrom(const Database& database, std::string_view siteName, Bytes& record,
                         const LoggerRecordDefaults& defaults) {
  record.resize(ll::kRecordSize, 0);
  const StoredLoggerRecord read = ReadStoredLoggerRecord(database, siteName);
  if (read.current) {
    if (read.result == 0) {
      Overlay(read.delivered, record);
      NormaliseLoggerRecord(record, defaults.volumeUnit);
    }
    return read.result;
  }
  if (read.result != 0) return -1;
  UpgradeLoggerRecord(read.delivered, read.stored, record, defaults);
  return 0;
}

// Whether `reads()` finds the site's stored record readable, as a status. A record that reads is
// readable whatever its layout: what turns it into the current one cannot fail, so it is not
// built.
template <typename Reads>
Status CheckLoggerRecordWith(std::string_view siteName, Reads reads) {
  try {
    if (reads()) return {};
  } catch (const FileError& error) {
    return Failure{error.cause(), "", error.what()};
  }
  return Failure{0, "", "the logger database holds no readable record of site " +
                            std::string(siteName)};
}

}  // namespace

Status CheckLoggerRecord(const IndexedDatabase& database, std::string_view siteName) {
  return CheckLoggerRecordWith(
      siteName, [&] { return ReadStoredLoggerRecord(database, siteName).result == 0; });
}

Status CheckLoggerRecord(const DatabaseImage& database, std::string_view siteName) {
  // The same reads, the record looked at where it lies in the image rather than copied out.
  return CheckLoggerRecordWith(siteName, [&] {
    return ReadByVersion(
               [&](int& stored, int& current) {
                 return database.FindCurrentRecord(siteName, ll::kRecordSize, stored, current)
                            ? 0
                            : -1;
               },
               [&](std::size_t size) { return database.FindRecord(siteName, size) ? 0 : -1; })
               .result == 0;
  });
}

int ReadLoggerRecord(const IndexedDatabase& database, std::string_view siteName, Bytes& record,
                     const LoggerRecordDefaults& defaults) {
  return ReadLoggerRecordFrom(database, siteName, record, defaults);
}

int ReadLoggerRecord(const DatabaseImage& database, std::string_view siteName, Bytes& record,
                     const LoggerRecordDefaults& defaults) {
  return ReadLoggerRecordFrom(database, siteName, record, defaults);
}

int ReadZoneRecord(const IndexedDatabase& database, std::string_view name, Bytes& record) {
  namespace zl = zone_layout;
  record.resize(zl::kRecordSize, 0);
  int stored = kCurrentRecordVersion;
  int current = kCurrentRecordVersion;
  Bytes delivered;
  const int result = database.ReadCurrentRecord(name, zl::kRecordSize, delivered, stored, current);
  if (stored == current) {
    if (result == 0) Overlay(delivered, record);
    return result;
  }
  const std::size_t size = ZoneRecordSize(stored);
  if (database.ReadRecord(name, size, delivered) != 0) return -1;
  if (size != zl::kOldRecordSize) {
    Overlay(delivered, record);
    return 0;
  }
  Bytes old(zl::kOldRecordSize, 0);
  Overlay(delivered, old);
  CopyText(&old[zl::kKey], zl::kOldKeyWidth, &record[zl::kKey], zl::kKeyWidth);
  CopyText(&old[zl::kOldText], zl::kOldTextWidth, &record[zl::kText], zl::kTextWidth);
  return 0;
}

}  // namespace tallorex
