// Layout of the suite's tagged-record container: a checksum, a header record carrying the file
// length and signature, then self-sized records of (tag, number, length, payload).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallorex::tagged_record {

// Offset of the 32-bit wrapping byte sum of everything from kChecksumSize to the end.
inline constexpr std::size_t kChecksumOffset = 0;
// Size of the checksum field; the checksum covers the file from this offset on.
inline constexpr std::size_t kChecksumSize = 4;
// Offset of the header record, which is also the first record every scan visits.
inline constexpr std::size_t kFirstRecordOffset = 4;
// Offset of the header record's 32-bit total file length (the checksum included).
inline constexpr std::size_t kFileLengthOffset = 8;
// Offset of the signature text inside the file.
inline constexpr std::size_t kSignatureOffset = 12;

// Size of every record's own header: tag, number and 16-bit total length.
inline constexpr std::size_t kRecordHeaderSize = 4;
// Offset of the tag byte inside a record.
inline constexpr std::size_t kRecordTagOffset = 0;
// Offset of the number byte inside a record.
inline constexpr std::size_t kRecordNumberOffset = 1;
// Offset of the 16-bit record length (header included) inside a record.
inline constexpr std::size_t kRecordLengthOffset = 2;
// Largest payload a 16-bit record length can describe.
inline constexpr std::size_t kMaxPayload = 0xFFFF - kRecordHeaderSize;

// Tag of the header record.
inline constexpr std::uint8_t kHeaderTag = 0x81;
// Number of the header record.
inline constexpr std::uint8_t kHeaderNumber = 0;
// Tag that marks a record as deleted; no reader asks for it.
inline constexpr std::uint8_t kDeletedTag = 0xFF;
// Tag and number reserved for the gap records of logger data files.
inline constexpr std::uint8_t kGapTag = 0x22;
inline constexpr std::uint8_t kGapNumber = 0xFF;

// Written on creation, never compared by readers.
inline constexpr std::string_view kSignature = "LUMSAT FOR WINDOWS V1.0";
// Length of the header record: its own header, the file length field and the signature.
inline constexpr std::uint16_t kHeaderRecordLength =
    static_cast<std::uint16_t>(kRecordHeaderSize + 4 + kSignature.size());
// Size of a container that holds no record besides its header (35 bytes).
inline constexpr std::size_t kEmptyContainerSize = kFirstRecordOffset + kHeaderRecordLength;

// Stored checksum taken when it cannot be read, so that it never matches a short file's sum.
inline constexpr std::uint32_t kUnreadableChecksum = 9999;

}  // namespace tallorex::tagged_record
