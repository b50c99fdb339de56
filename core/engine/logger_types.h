// The constant table of the suite's logger types: per type code its family (the image of the
// suite image list its sites show) and which mode indices suit which measurement kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallorex {

// Layout of the stored form of one record of the table.
namespace logger_type_layout {
inline constexpr std::size_t kRecordSize = 48;
inline constexpr std::size_t kTypeCode = 0;      // u8
inline constexpr std::size_t kFamilyCode = 5;    // u8
inline constexpr std::size_t kModeMasks = 8;     // 10 x u16, by mode index 0..9
inline constexpr std::size_t kChoiceMasks = 28;  // 10 x u16, by mode index 0..9
inline constexpr std::size_t kModeCount = 10;
inline constexpr std::size_t kRecordCount = 68;
}  // namespace logger_type_layout

struct LoggerTypeRecord {
  std::uint8_t typeCode = 0;
  // The image index of the type's sites (the fallback record 0 carries the image of every code
  // the table does not hold).
  std::uint8_t familyCode = 0;
  // Bit set of the measurement kinds each mode index can serve.
  std::array<std::uint16_t, logger_type_layout::kModeCount> modeMasks{};
  // Bit set of the measurement kinds for which a mode index is the one to switch to; always a
  // subset of its mode mask.
  std::array<std::uint16_t, logger_type_layout::kModeCount> choiceMasks{};
};

// The whole table, in record order; record 0 is the one used for codes the table lacks.
std::span<const LoggerTypeRecord, logger_type_layout::kRecordCount> LoggerTypeTable();

// The last record whose type code equals `typeCode`, or nullptr when none does.
const LoggerTypeRecord* FindLoggerType(int typeCode);
// As FindLoggerType, but record 0 when none matches.
const LoggerTypeRecord& LoggerTypeOrFallback(int typeCode);

// The record in its 48-byte stored form (bytes no field names are zero).
std::array<std::uint8_t, logger_type_layout::kRecordSize> EncodeLoggerType(
    const LoggerTypeRecord& record);

}  // namespace tallorex
