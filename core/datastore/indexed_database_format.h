// On-disk layout of the suite's keyed databases (index, numbered data files, name file, update
// marker): offsets, sizes and the field codecs shared by the reader and the writer.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/base/coding.h"
#include "core/datastore/block_loops.h"

namespace tallorex::dbformat {

// File name extensions beside the base name; data files are ".000" to ".999".
inline constexpr const char* kIndexExtension = ".idx";
inline constexpr const char* kNameExtension = ".nmx";
inline constexpr const char* kUpdateMarkerExtension = ".upd";
inline constexpr int kHighestDataFileNumber = 999;

// Index header at offset 0 of the .idx file.
inline constexpr std::size_t kIndexHeaderSize = 132;
inline constexpr std::size_t kHeaderFirstPartLength = 122;   // u8: first identifier part length
inline constexpr std::size_t kHeaderSecondPartLength = 123;  // u8: second identifier part length
inline constexpr std::size_t kHeaderVersion = 124;           // f32: format version, e.g. 3.10

// Index entries follow the header back to back up to the end of the .idx file.
inline constexpr std::size_t kIndexEntrySize = 24;
inline constexpr std::size_t kEntryName = 0;  // 12 bytes: key, NUL-terminated text
inline constexpr std::size_t kEntryNameWidth = 12;
inline constexpr std::size_t kEntryFileNumber = 12;    // i16: number of the data file
inline constexpr std::size_t kEntryRecordOffset = 14;  // u32: offset of the record in that file
inline constexpr std::size_t kEntryDeleted = 22;       // u8: nonzero = deleted entry

// Each record in a data file: this header, then the payload.
inline constexpr std::size_t kDataHeaderSize = 20;
inline constexpr std::size_t kDataPayloadLength = 4;      // i32: payload length in bytes
inline constexpr std::size_t kDataNameRecordOffset = 12;  // u32: offset of the .nmx record
inline constexpr std::size_t kDataDeleted = 16;           // u8: set when the record is deleted
inline constexpr std::size_t kDataChecksum = 18;          // u16: see PayloadChecksum

// One name record per data record in the .nmx file.
inline constexpr std::size_t kNameRecordSize = 68;

// Version codes are the version times 100; an unreadable header counts as version -1.0.
inline constexpr int kCurrentVersionCode = 310;
inline constexpr int kUnreadableVersionCode = -100;
// Up to this code the header's part-length bytes are not yet meaningful.
inline constexpr int kLastVersionWithFixedPartLengths = 210;
inline constexpr int kFixedFirstPartLength = 4;
inline constexpr int kFixedSecondPartLength = 3;

// The version times 100, rounded half away from zero. A value that is no number or does not
// fit a version code at all is taken as an unreadable header rather than converted undefined.
inline int VersionCode(float version) {
  double scaled = static_cast<double>(version) * 100.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) > 1e9) return kUnreadableVersionCode;
  return static_cast<int>(std::lround(scaled));
}

// The wrapping 16-bit sum of the payload bytes, each taken as a signed byte, so 0xFF adds -1.
inline std::uint16_t PayloadChecksum(ByteSpan payload) {
  return SumOfSignedBytes(payload);
}

struct IndexEntry {
  std::string name;
  std::int16_t fileNumber = 0;
  std::uint32_t recordOffset = 0;
  bool deleted = false;
};

// `p` points at kIndexEntrySize bytes.
inline IndexEntry DecodeIndexEntry(const std::uint8_t* p) {
  IndexEntry e;
  e.name = ReadFixedText(p + kEntryName, kEntryNameWidth);
  e.fileNumber = ReadI16LE(p + kEntryFileNumber);
  e.recordOffset = ReadU32LE(p + kEntryRecordOffset);
  e.deleted = p[kEntryDeleted] != 0;
  return e;
}

struct DataRecordHeader {
  std::int32_t payloadLength = 0;
  std::uint32_t nameRecordOffset = 0;
  bool deleted = false;
  std::uint16_t checksum = 0;
};

// `p` points at kDataHeaderSize bytes.
inline DataRecordHeader DecodeDataRecordHeader(const std::uint8_t* p) {
  DataRecordHeader h;
  h.payloadLength = ReadI32LE(p + kDataPayloadLength);
  h.nameRecordOffset = ReadU32LE(p + kDataNameRecordOffset);
  h.deleted = p[kDataDeleted] != 0;
  h.checksum = ReadU16LE(p + kDataChecksum);
  return h;
}

// "N.000" style data file name, three decimal digits.
inline std::string DataFileName(const std::string& name, int number) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03d", number);
  return name + suffix;
}

}  // namespace tallorex::dbformat
