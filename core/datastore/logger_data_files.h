// The logger data file sets of the suite: their names, the channel and gap records that carry a
// channel's samples, and the reads of one channel across all part files of a sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/coding.h"
#include "core/datastore/tagged_record_format.h"

namespace tallorex {

class FileImageCache;

namespace logger_data {

// A data file name ends in twelve characters: family letter, four set digits, three part digits,
// '.', two channel digits and the kind letter. Positions are counted from the end of the name.
inline constexpr std::size_t kNameSuffixLength = 12;
// The set number's four digits start this many characters before the end.
inline constexpr std::size_t kSetDigitsFromEnd = 11;
inline constexpr std::size_t kSetDigits = 4;
// The part number's three digits start this many characters before the end.
inline constexpr std::size_t kPartDigitsFromEnd = 7;
inline constexpr std::size_t kPartDigits = 3;
// Channel digits and kind letter, rewritten together.
inline constexpr std::size_t kChannelAndKindLength = 3;
inline constexpr int kFirstPart = 1;
inline constexpr int kLastPart = 999;

inline constexpr char kHeaderKind = 'H';
inline constexpr char kDataKind = 'D';
inline constexpr char kStatusKind = 'S';

// Channel records carry samples; the number is the channel (0..254).
inline constexpr std::uint8_t kChannelTag = tagged_record::kGapTag;
// A channel record numbered 255 is a gap record.
inline constexpr std::uint8_t kGapNumber = tagged_record::kGapNumber;
inline constexpr std::size_t kGapPayloadSize = 6;
inline constexpr std::size_t kGapChannelOffset = 0;   // u8: channel the gap belongs to
inline constexpr std::size_t kGapReservedOffset = 1;  // u8: unused
inline constexpr std::size_t kGapLengthOffset = 2;    // u32: bytes of sample data not recorded

// Header file records.
inline constexpr std::uint8_t kIntervalTag = 'A';  // 3 bytes: seconds, minutes, hours
inline constexpr std::uint8_t kIntervalNumber = 31;
inline constexpr std::size_t kIntervalSize = 3;
inline constexpr std::uint8_t kFirstSampleTag = 'B';  // 6 bytes: packed date and time
inline constexpr std::uint8_t kFirstSampleNumber = 0;
inline constexpr std::uint8_t kFamilyAFirstSampleTag = 'A';  // the same for family 'A' sets
inline constexpr std::uint8_t kFamilyAFirstSampleNumber = 16;
inline constexpr std::size_t kPackedDateSize = 6;
inline constexpr std::uint8_t kBlockTag = 'A';  // one marked block, many per header
inline constexpr std::uint8_t kBlockNumber = 48;
inline constexpr std::size_t kBlockSize = 10;
inline constexpr std::size_t kBlockStartOffset = 0;  // packed date and time of the first sample
inline constexpr std::size_t kBlockCountOffset = 6;  // u32: samples in the block
inline constexpr std::uint8_t kInputTypeTag = 'A';   // 1 byte: input type
inline constexpr std::uint8_t kInputTypeNumber = 199;
inline constexpr std::uint8_t kCountTag = 'A';  // u32: samples in the set
inline constexpr std::uint8_t kCountNumber = 0;
inline constexpr std::uint8_t kConversionTag = 'C';  // 90 bytes: the conversion record
inline constexpr std::uint8_t kConversionNumber = 1;
inline constexpr std::uint8_t kChannelSetupTag = 6;  // 32 bytes; the settings number at 30
inline constexpr std::uint8_t kChannelSetupNumber = 128;
inline constexpr std::size_t kChannelSetupSize = 32;
inline constexpr std::size_t kSettingsNumberOffset = 30;
inline constexpr std::uint8_t kDataTypeTag = 'A';  // 1 byte: data type code of the data file
inline constexpr std::uint8_t kDataTypeNumber = 64;
inline constexpr std::uint8_t kDefaultDataTypeCode = 4;

// Status files: 16-bit words in channel records numbered 4, or 84 when there are none of those.
inline constexpr std::uint8_t kStatusNumber = 4;
inline constexpr std::uint8_t kAlternateStatusNumber = 84;
inline constexpr std::uint16_t kStatusMissing = 0x0001;  // no usable reading
inline constexpr std::uint16_t kStatusSecondKind = 0x0002;

// Channel settings file "S%04d001.SOR": record 6/131 holds the fill settings.
inline constexpr std::uint8_t kFillSettingsTag = 6;
inline constexpr std::uint8_t kFillSettingsNumber = 131;
inline constexpr std::size_t kFillSettingsSize = 70;
inline constexpr std::size_t kFillModeOffset = 0;   // u16
inline constexpr std::size_t kFillValueOffset = 2;  // f32

// Largest channel ReadChannelAll assembles in memory (1 Mi samples of four bytes, the positions
// DataAvailability holds); a gap length is a 32-bit field, so a damaged file could otherwise ask
// for gigabytes of zeros.
inline constexpr std::int64_t kMaxAssembledBytes = std::int64_t{1} << 22;

}  // namespace logger_data

// How the samples of a data file are stored, by the header's data type code.
enum class SampleEncoding { Int16, Int32, Float32 };
SampleEncoding DataTypeEncoding(std::uint8_t dataTypeCode);
// 2 or 4 bytes.
int DataTypeElementSize(std::uint8_t dataTypeCode);

// Name rewrites in place of the characters they replace. A name too short for the rewrite, or a
// value that does not fit its digits, gives an empty name, which names no file.
std::string WithKindLetter(std::string name, char kind);
// Channel 0..99 as two digits, then the kind letter, over the last three characters.
std::string WithChannelAndKind(std::string name, int channel, char kind);
// Part 0..999 as three digits.
std::string WithPartNumber(std::string name, int part);
// Set 0..9999 as four digits.
std::string WithSetNumber(std::string name, int set);
// The name of a file of a set: directory, family letter, "%04d%03d.%02d%c".
std::string LoggerDataFileName(const std::string& directory, char family, int set, int part,
                               int channel, char kind);

// The channel settings file "S%04d001.SOR" of a settings number, in `directory`.
std::string ChannelSettingsFileName(const std::string& directory, int settingsNumber);

// The four set digits of a data file name; -1 when the name is shorter than twelve characters or
// those characters are not four decimal digits.
int ParseSetNumber(std::string_view name);
// The three part digits, or -1.
int ParsePartNumber(std::string_view name);

// A gap record's payload.
Bytes GapPayload(std::uint8_t channel, std::uint32_t lengthBytes);

// The channel operations take the first part file of a sequence (usually part 001); each later
// part has the part number one higher, and the sequence ends at the first part that cannot be
// opened. A channel is the record number 0..254. Read errors on an opened file raise FileError.
// Given a FileImageCache, they read each part through it, so that several operations on the
// same files read them once.

// Bytes of the channel's samples in all parts, gaps included. Parts are not verified. None when
// the first part cannot be opened.
std::optional<std::int64_t> ChannelByteCount(const std::string& firstPart, int channel,
                                             FileImageCache* files = nullptr);
// The same for two channels from one walk of the parts (each part read once even without a
// cache).
std::optional<std::array<std::int64_t, 2>> ChannelByteCounts(const std::string& firstPart,
                                                             std::array<int, 2> channels,
                                                             FileImageCache* files = nullptr);

// Copies `count` elements of `elementSize` bytes, after skipping `skip` elements of the channel,
// into destination (never more than it holds); gaps deliver elements of `fill` bytes. Reading
// stops at the first part that cannot be opened or fails verification. Returns the elements
// delivered; destination elements after them are untouched.
std::int64_t ReadChannelRange(const std::string& firstPart, int channel,
                              std::span<std::uint8_t> destination, int elementSize,
                              std::int64_t skip, std::int64_t count, std::uint8_t fill,
                              FileImageCache* files = nullptr);

// The elements ReadChannelRange delivers from a call's images: viewed where they lie when one
// record of a part holds all `count` of them (valid for the cache's life), or else copied as it
// copies them into the room `room` gives, asked for once and holding `count` elements (less
// gives nothing). Empty when none is delivered.
ByteSpan ReadChannelRangeInPlace(const std::string& firstPart, int channel, int elementSize,
                                 std::int64_t skip, std::int64_t count, std::uint8_t fill,
                                 FileImageCache& files,
                                 const std::function<std::span<std::uint8_t>()>& room);

struct ChannelContents {
  // 1 = samples delivered; 0 = none, or a part failed verification (whose records, and those
  // before it, are still in `bytes`).
  int result = 0;
  // The channel's samples in order, gaps as zero bytes.
  Bytes bytes;
};
ChannelContents ReadChannelAll(const std::string& firstPart, int channel);

}  // namespace tallorex
